#pragma once
// The thread the script engines run on. A caller may convert on a thread of
// any stack (a program's worker threads are often 256 KB) and with any
// signals blocked (programs that take their signals with sigwait block them
// in every thread). The engines recurse as deep as their own limits let
// them and stop a script by a timer's signal, so they run on a thread of the
// library's own: a stack far larger than those limits need, and a signal
// mask that lets the timer through and nothing else. The caller waits while
// the work runs, so it is done as if on the caller's thread, one step at a
// time. Each script site has one, started with its first script and ended
// with the site, so no thread of the library outlives the caller's use of it.
// The work runs under the caller's locale too (a caller may give its
// converting thread the C locale while the process has the desktop's), so
// whatever in it still asks the C library's locale sees what the caller's
// own code sees.
#include <locale.h>
#include <pthread.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

namespace kor {

// The stack a script thread has.
inline constexpr size_t kScriptStackBytes = size_t{64} << 20;

// The stack the script threads started from now on get. The program keeps
// kScriptStackBytes; a test of a fault of depth gives a small one, so that a
// frame per part of a value shows with a value of a few thousand parts.
size_t& ScriptStackBytes();

// The signal the time budget's timer sends to the thread that runs a script.
int ScriptBudgetSignal();

// Whether the calling thread is a script thread.
bool OnScriptThread();

class TScriptThread {
 public:
  TScriptThread() = default;
  ~TScriptThread();
  TScriptThread(const TScriptThread&) = delete;
  TScriptThread& operator=(const TScriptThread&) = delete;

  // Runs `work` on the script thread and returns when it is done; what it
  // throws is thrown here. Work already on a script thread (a script that
  // calls the host, which runs a script) runs in place, as does all work
  // where no thread can be started.
  void Run(const std::function<void()>& work);

 private:
  static void* Main(void* self);
  bool Start();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* job_ = nullptr;
  locale_t jobLocale_ = LC_GLOBAL_LOCALE;  // a copy of the caller's, or the process's
  std::exception_ptr failure_;
  bool finished_ = false;
  bool stopping_ = false;
  bool started_ = false;
  pid_t process_ = 0;  // the thread is of this process (a forked child has none)
  pthread_t thread_{};
};

}  // namespace kor
