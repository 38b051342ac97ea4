#include "library/script/ScriptThread.h"

#include <signal.h>
#include <unistd.h>

namespace kor {

namespace {

thread_local bool scriptThread = false;

// The C locale, which changes no figure: the work's where the caller's
// cannot be copied. Made once for the run, never freed.
locale_t PlainLocale() {
  static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return plain ? plain : LC_GLOBAL_LOCALE;
}

}  // namespace

int ScriptBudgetSignal() { return SIGRTMAX - 2; }

size_t& ScriptStackBytes() {
  static size_t bytes = kScriptStackBytes;
  return bytes;
}

bool OnScriptThread() { return scriptThread; }

void* TScriptThread::Main(void* self) {
  scriptThread = true;
  // Only the budget's timer reaches this thread; the faults of its own code
  // are never blocked, so the sanitizers and the program's handlers see them.
  sigset_t open;
  sigemptyset(&open);
  sigaddset(&open, ScriptBudgetSignal());
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigaddset(&open, fault);
  pthread_sigmask(SIG_UNBLOCK, &open, nullptr);
  auto* thread = static_cast<TScriptThread*>(self);
  std::unique_lock<std::mutex> lock(thread->mutex_);
  for (;;) {
    thread->wake_.wait(lock, [thread] { return thread->job_ || thread->stopping_; });
    if (!thread->job_) break;
    const std::function<void()>* job = thread->job_;
    uselocale(thread->jobLocale_);
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*job)();
    } catch (...) {
      failure = std::current_exception();
    }
    // Off the caller's copy before the caller frees it.
    uselocale(LC_GLOBAL_LOCALE);
    lock.lock();
    thread->job_ = nullptr;
    thread->failure_ = failure;
    thread->finished_ = true;
    thread->done_.notify_all();
  }
  return nullptr;
}

bool TScriptThread::Start() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, ScriptStackBytes());
  // The thread starts with every signal blocked, so none meant for the
  // caller's program is ever taken on it; it opens the budget's own itself.
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  const bool created = pthread_create(&thread_, &attr, &TScriptThread::Main, this) == 0;
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  pthread_attr_destroy(&attr);
  if (!created) return false;
  started_ = true;
  process_ = getpid();
  return true;
}

void TScriptThread::Run(const std::function<void()>& work) {
  if (scriptThread) {
    work();
    return;
  }
  // A forked child has none of its parent's threads: it starts its own.
  if (started_ && process_ != getpid()) started_ = false;
  if (!started_ && !Start()) {
    work();
    return;
  }
  // The caller's locale, copied so the work leans on nothing the caller owns;
  // the copy is freed when the work ends.
  const locale_t callers = uselocale(static_cast<locale_t>(nullptr));
  const locale_t copy = callers == LC_GLOBAL_LOCALE ? static_cast<locale_t>(nullptr) : duplocale(callers);
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    jobLocale_ = callers == LC_GLOBAL_LOCALE ? LC_GLOBAL_LOCALE : copy ? copy : PlainLocale();
    job_ = &work;
    finished_ = false;
    wake_.notify_one();
    done_.wait(lock, [this] { return finished_; });
    failure = failure_;
    failure_ = nullptr;
    jobLocale_ = LC_GLOBAL_LOCALE;
  }
  if (copy) freelocale(copy);
  if (failure) std::rethrow_exception(failure);
}

TScriptThread::~TScriptThread() {
  if (!started_ || process_ != getpid()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  pthread_join(thread_, nullptr);
}

}  // namespace kor
