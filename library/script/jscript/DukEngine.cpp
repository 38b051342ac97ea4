// JScript on the Duktape engine, behind the script site. Duktape has no
// file, process or network bindings; what a script reaches besides the
// language is the site's named objects.
#include <duktape.h>
#include <dlfcn.h>
#include <link.h>
#include <setjmp.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "library/dates/KorDates.h"
#include "library/script/ScriptEngine.h"
#include "library/script/ScriptThread.h"
#include "library/text/Win1252.h"


namespace kor {

// ---------------------------------------------------------------------------
// The time budget. Duktape as shipped has no execution-timeout hook, so a
// POSIX timer signals the evaluating thread; when the signal finds the thread
// inside Duktape's own code (never inside ours or the C library, which may
// hold locks), it jumps back to the evaluation, and the engine's heap is then
// abandoned whole: every block of it comes from the engine's own allocator
// and is freed as a unit.

namespace {

struct CodeRange {
  uintptr_t begin = 0, end = 0;
};

CodeRange DuktapeCode() {
  static CodeRange range = [] {
    struct Search {
      uintptr_t target;
      CodeRange range;
    } search{reinterpret_cast<uintptr_t>(&duk_create_heap), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* phdr, size_t, void* data) {
          auto* s = static_cast<Search*>(data);
          for (int i = 0; i < phdr->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = phdr->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
            const uintptr_t begin = phdr->dlpi_addr + ph.p_vaddr;
            if (s->target >= begin && s->target < begin + ph.p_memsz) {
              s->range = {begin, begin + ph.p_memsz};
              return 1;
            }
          }
          return 0;
        },
        &search);
    return search.range;
  }();
  return range;
}

struct Watch {
  sigjmp_buf jump;
  // Where the budget's jump lands: the evaluation's own point, or the
  // innermost point where host code handed control to the script's.
  sigjmp_buf* volatile target = &jump;
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t inHost = 0;
  volatile sig_atomic_t expired = 0;
  // A jump left the heap in any state: nothing may touch it any more.
  volatile sig_atomic_t lost = 0;
  int64_t deadlineNs = 0;
};

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

thread_local Watch* currentWatch = nullptr;

uintptr_t InterruptedPc(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

void OnBudgetSignal(int, siginfo_t*, void* context) {
  Watch* watch = currentWatch;
  // A signal still queued from an earlier timer finds no deadline passed.
  if (!watch || !watch->armed || MonotonicNs() < watch->deadlineNs) return;
  watch->expired = 1;
  if (watch->inHost) return;
  const CodeRange code = DuktapeCode();
  const uintptr_t pc = InterruptedPc(context);
  if (pc >= code.begin && pc < code.end) {
    watch->armed = 0;
    watch->lost = 1;
    siglongjmp(*watch->target, 1);
  }
  // Elsewhere (the C library, our allocator): the next tick tries again.
}

int BudgetSignal() { return ScriptBudgetSignal(); }

void InstallBudgetHandler() {
  static bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = &OnBudgetSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(BudgetSignal(), &action, nullptr);
    return true;
  }();
  (void)installed;
}

class BudgetTimer {
 public:
  explicit BudgetTimer(int32_t budgetMs) {
    InstallBudgetHandler();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = BudgetSignal();
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    created_ = true;
    itimerspec timeout{};
    const int32_t ms = budgetMs > 0 ? budgetMs : 1;
    timeout.it_value.tv_sec = ms / 1000;
    timeout.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    timeout.it_interval.tv_nsec = 10 * 1000000L;
    timer_settime(timer_, 0, &timeout, nullptr);
  }
  ~BudgetTimer() {
    if (created_) timer_delete(timer_);
  }
  BudgetTimer(const BudgetTimer&) = delete;
  BudgetTimer& operator=(const BudgetTimer&) = delete;

 private:
  timer_t timer_{};
  bool created_ = false;
};

// Host code runs with the jump held back. A budget that ran out meanwhile
// jumps as the host code is left, back into the engine's: a script that
// spends its time in the host (copying what it hands over, say) stops as
// one that spends it in the engine does.
struct HostScope {
  HostScope() {
    if (currentWatch) currentWatch->inHost = currentWatch->inHost + 1;
  }
  ~HostScope() {
    Watch* watch = currentWatch;
    if (!watch) return;
    watch->inHost = watch->inHost - 1;
    if (watch->inHost == 0 && (watch->lost || (watch->armed && watch->expired))) {
      watch->armed = 0;
      watch->lost = 1;
      siglongjmp(*watch->target, 1);
    }
  }
};

// Thrown by the host's long loops (converting a big array) once the budget
// has run out: the host code is left at once, and its scope jumps.
struct TimeSpent : std::exception {
  const char* what() const noexcept override { return "time"; }
};

void CheckClock() {
  if (currentWatch && (currentWatch->expired || currentWatch->lost)) throw TimeSpent();
}

// Thrown by host code whose call into the script's code failed: the value
// the script threw waits in the heap's stash, for the host to throw on into
// the script or to report once its own objects are let go.
struct ScriptThrew : std::exception {
  const char* what() const noexcept override { return "thrown"; }
};

// Runs script code for host code in protected mode, on the clock: a getter,
// a trap, a toString or a finalizer the host's read or release sets off. The
// clock's jump lands here, not past the host's frames: the heap is then
// given up, and TimeSpent leaves the host code, whose scope jumps on. A
// failure leaves the thrown value on the stack.
duk_int_t RunScriptCode(duk_context* ctx, duk_safe_call_function code, void* udata, duk_idx_t nargs,
                        duk_idx_t nrets) {
  Watch* watch = currentWatch;
  if (!watch || watch->inHost == 0) return duk_safe_call(ctx, code, udata, nargs, nrets);
  if (watch->expired || watch->lost) throw TimeSpent();
  sigjmp_buf here;
  sigjmp_buf* const outer = watch->target;
  const sig_atomic_t depth = watch->inHost;
  volatile duk_int_t rc = DUK_EXEC_ERROR;
  if (sigsetjmp(here, 0) == 0) {
    watch->target = &here;
    watch->inHost = 0;
    rc = duk_safe_call(ctx, code, udata, nargs, nrets);
    watch->inHost = depth;
    watch->target = outer;
    // A budget that ran out while the script's code held a lock of the C
    // library is noticed here.
    if (watch->expired) throw TimeSpent();
    return rc;
  }
  watch->inHost = depth;
  watch->target = outer;
  throw TimeSpent();
}

// Every block of one engine's heap, so an abandoned heap can be freed whole.
// While an evaluation runs, the heap has a ceiling: past it an allocation
// fails, which the engine turns into an error of the evaluation.
struct Arena {
  struct alignas(16) Header {
    Header* prev;
    Header* next;
    size_t size;
  };
  Header head{&head, &head, 0};
  class DukEngine* engine = nullptr;
  size_t used = 0;
  // What the script keeps in the host's objects, outside the heap: it counts under the ceiling too.
  size_t outside = 0;
  size_t limit = 0;  // 0 = none
  bool exceeded = false;

  // False (and the ceiling marked as reached) when `more` bytes would pass it.
  bool Allows(size_t more) {
    if (limit == 0 || more <= limit - std::min(used + outside, limit)) return true;
    exceeded = true;
    return false;
  }

  void Link(Header* h) {
    h->next = head.next;
    h->prev = &head;
    head.next->prev = h;
    head.next = h;
  }
  static void Unlink(Header* h) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
  }
  void* Alloc(size_t size) {
    if (size == 0 || !Allows(size)) return nullptr;
    HostScope scope;
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->size = size;
    used += size;
    Link(h);
    return h + 1;
  }
  void* Realloc(void* p, size_t size) {
    if (!p) return Alloc(size);
    HostScope scope;
    Header* h = static_cast<Header*>(p) - 1;
    if (size == 0) {
      Release(h);
      return nullptr;
    }
    if (size > h->size && !Allows(size - h->size)) return nullptr;
    const size_t old = h->size;
    Unlink(h);
    auto* n = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
    if (!n) {
      Link(h);
      return nullptr;
    }
    n->size = size;
    used = used - old + size;
    Link(n);
    return n + 1;
  }
  void Free(void* p) {
    if (!p) return;
    HostScope scope;
    Release(static_cast<Header*>(p) - 1);
  }
  void Release(Header* h) {
    used -= h->size;
    Unlink(h);
    std::free(h);
  }
  void FreeAll() {
    while (head.next != &head) Release(head.next);
  }
};

void* ArenaAlloc(void* udata, duk_size_t size) { return static_cast<Arena*>(udata)->Alloc(size); }
void* ArenaRealloc(void* udata, void* p, duk_size_t size) { return static_cast<Arena*>(udata)->Realloc(p, size); }
void ArenaFree(void* udata, void* p) { static_cast<Arena*>(udata)->Free(p); }

void FatalHandler(void*, const char* message) {
  std::fprintf(stderr, "script engine fatal error: %s\n", message ? message : "");
  std::abort();
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine


namespace {

constexpr const char* kDispKey = DUK_HIDDEN_SYMBOL("disp");
constexpr const char* kDispIdKey = DUK_HIDDEN_SYMBOL("dispid");
constexpr const char* kObjectsKey = DUK_HIDDEN_SYMBOL("objects");
// The global name of the object whose traps answer for the global members.
constexpr const char* kMembersName = "__penvikNamedItems";

std::string FromEngineText(duk_context* ctx, duk_idx_t index) {
  duk_size_t length = 0;
  const char* text = duk_get_lstring(ctx, index, &length);
  return text ? Utf8ToWin1252(std::string_view(text, length)) : std::string();
}

void PushText(duk_context* ctx, const std::string& text) {
  const std::string utf8 = Win1252ToUtf8(text);
  duk_push_lstring(ctx, utf8.data(), utf8.size());
}

struct HostError {
  char message[512] = {0};
  bool raised = false;
  bool badParamCount = false;
  // The script's own code, run for the host, threw: its value goes on.
  bool rethrow = false;
  void Set(const std::string& text) {
    raised = true;
    const std::string utf8 = Win1252ToUtf8(text);
    std::snprintf(message, sizeof message, "%s", utf8.c_str());
  }
  void Set(const std::exception& e) {
    if (dynamic_cast<const ScriptThrew*>(&e)) rethrow = true;
    else Set(HostErrorText(e));
  }
};

// Throws an error of the script from a host function. Its line is the
// script's own, where the script called the host: duk_error would name the
// line of this file instead.
duk_ret_t ThrowScriptError(duk_context* ctx, duk_errcode_t code, const char* message) {
  duk_error_raw(ctx, code, nullptr, 0, "%s", message);
  return 0;
}

class DukEngine;
DukEngine* EngineOf(duk_context* ctx);

void PushThrown(duk_context* ctx);

// Throws on into the script what its own code threw at the host.
duk_ret_t RethrowScripts(duk_context* ctx) {
  PushThrown(ctx);
  return duk_throw(ctx);
}

duk_ret_t GetPropUnsafe(duk_context* ctx, void*) {
  duk_get_prop(ctx, -2);
  return 1;
}

// Reads property `utf8Name` of the object at `index` onto the stack; a
// failing getter leaves nothing and gives false.
bool ProtectedGet(duk_context* ctx, duk_idx_t index, const std::string& utf8Name) {
  index = duk_normalize_index(ctx, index);
  duk_dup(ctx, index);
  duk_push_lstring(ctx, utf8Name.data(), utf8Name.size());
  if (duk_safe_call(ctx, &GetPropUnsafe, nullptr, 2, 1) != DUK_EXEC_SUCCESS) {
    duk_pop(ctx);
    return false;
  }
  return true;
}

// The value the script last threw at the host, kept in the heap's stash.
constexpr const char* kThrownKey = DUK_HIDDEN_SYMBOL("thrown");

// Keeps the value on the top of the stack as the one the script threw.
[[noreturn]] void KeepThrown(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  duk_swap_top(ctx, -2);
  duk_put_prop_string(ctx, -2, kThrownKey);
  duk_pop(ctx);
  throw ScriptThrew();
}

// Pushes the value KeepThrown kept, and lets the stash's hold on it go.
void PushThrown(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kThrownKey);
  duk_push_undefined(ctx);
  duk_put_prop_string(ctx, -3, kThrownKey);
  duk_remove(ctx, -2);
}

duk_ret_t GetIndexUnsafe(duk_context* ctx, void* index) {
  duk_get_prop_index(ctx, -1, *static_cast<duk_uarridx_t*>(index));
  return 1;
}

duk_ret_t DropUnsafe(duk_context*, void*) { return 0; }

// (object, key): deletes the key.
duk_ret_t DeleteIndexUnsafe(duk_context* ctx, void*) {
  duk_del_prop(ctx, -2);
  return 0;
}

// Pushes element `i` of the array at `array` for host code: a getter of
// the element runs as the script's code, and what it throws raises
// ScriptThrew.
void PushElement(duk_context* ctx, duk_idx_t array, duk_uarridx_t i) {
  duk_dup(ctx, array);
  if (RunScriptCode(ctx, &GetIndexUnsafe, &i, 1, 1) != DUK_EXEC_SUCCESS) KeepThrown(ctx);
}

duk_ret_t LengthUnsafe(duk_context* ctx, void*) {
  duk_push_number(ctx, static_cast<double>(duk_get_length(ctx, -1)));
  return 1;
}

// The length of the array at `array` for host code: the array may be the
// script's proxy, whose trap answers.
duk_size_t ArrayLength(duk_context* ctx, duk_idx_t array) {
  duk_dup(ctx, array);
  if (RunScriptCode(ctx, &LengthUnsafe, nullptr, 1, 1) != DUK_EXEC_SUCCESS) KeepThrown(ctx);
  const double length = duk_get_number(ctx, -1);
  duk_pop(ctx);
  return length > 0 && length < 9007199254740992.0 ? static_cast<duk_size_t>(length) : 0;
}

// Pops a value host code read: letting go of the last hold on an object
// runs its finalizer, the script's code.
void PopRead(duk_context* ctx) {
  RunScriptCode(ctx, &DropUnsafe, nullptr, 1, 1);
  duk_pop(ctx);
}

// The thrown value an evaluation failed with, read for its message: its
// line (a getter may answer) and its text (its toString may run).
duk_ret_t ErrorLineUnsafe(duk_context* ctx, void*) {
  int line = 0;
  if (duk_is_error(ctx, -1)) {
    duk_get_prop_string(ctx, -1, "lineNumber");
    line = duk_get_int(ctx, -1);
  }
  duk_push_int(ctx, line);
  return 1;
}

duk_ret_t ErrorTextUnsafe(duk_context* ctx, void*) {
  duk_safe_to_string(ctx, -1);
  return 1;
}

struct NameArg {
  const char* data;
  size_t size;
};

duk_ret_t HasNameUnsafe(duk_context* ctx, void* name) {
  const auto* n = static_cast<const NameArg*>(name);
  duk_push_lstring(ctx, n->data, n->size);
  duk_push_boolean(ctx, duk_has_prop(ctx, -2));
  return 1;
}

// A JScript object that crosses into the host as a dispatch object.
class TScriptObjectDispatch;

class DukEngine final : public ScriptEngine {
 public:
  DukEngine(TActiveScriptSite& site) : site_(site) {
    arena_.engine = this;
    ctx_ = duk_create_heap(&ArenaAlloc, &ArenaRealloc, &ArenaFree, &arena_, &FatalHandler);
    if (!ctx_) throw EScriptEngineError("Script engine could not be created");
    SetUpGlobals();
  }

  ~DukEngine() override;

  void AddNamedItem(const std::string& name, IDispatch* object, uint32_t flags) override {
    if (!object || abandoned_) return;
    if (flags & SCRIPTITEM_GLOBALMEMBERS) {
      globalMembers_.push_back(object);
      object->AddRef();
    }
    // A visible item is a global name of its own.
    if (flags & SCRIPTITEM_ISVISIBLE || !(flags & SCRIPTITEM_GLOBALMEMBERS)) {
      duk_push_global_object(ctx_);
      PushDispatch(object);
      const std::string utf8 = Win1252ToUtf8(name);
      duk_put_prop_lstring(ctx_, -2, utf8.data(), utf8.size());
      duk_pop(ctx_);
    }
  }

  // JScript's eval reads expressions and statements alike.
  HRESULT ParseScriptText(const std::string& text, ScriptReading, Variant* result) override;
  IDispatch* GlobalDispatch() override;
  std::string ResultText(const Variant& value) override { return value.IsNull() ? "null" : value.ToString(); }

  // Reads a global name; false when the engine has no such name.
  bool GetGlobal(const std::string& name, Variant& value);
  // Whether the engine has a global of that name, found without running a getter.
  bool HasGlobal(const std::string& name);
  std::vector<std::string> ScriptNames() override;
  // Reads property `utf8Name` of the object at `target` under the budgets
  // of an evaluation: a getter of the script's runs on a clock of its own,
  // within what the document has left, and the host's copy of the value is
  // counted before it is made. False when there is no such property or its
  // getter fails. A budget that stops the read raises its message; the time
  // budget gives the heap up whole.
  bool WatchedGet(duk_idx_t target, const std::string& utf8Name, Variant& value);
  bool Abandoned() const override { return abandoned_; }

  void PushVariant(const Variant& value, int depth = 0);
  Variant ToVariant(duk_idx_t index, int depth = 0);
  void PushDispatch(IDispatch* object);

  void Hold(IDispatch* d) {
    d->AddRef();
    ++held_[d];
  }
  void Drop(IDispatch* d) {
    auto found = held_.find(d);
    if (found == held_.end()) return;
    if (--found->second == 0) held_.erase(found);
    d->Release();
  }
  const std::vector<IDispatch*>& GlobalMembers() const { return globalMembers_; }
  duk_context* Context() { return ctx_; }
  TActiveScriptSite& Site() { return site_; }

  // What the script writes into a host's member is copied there, while the
  // text converted for it is held: both count before they are made. False,
  // the budget reached, when they do not fit; `Stored` once the host holds it.
  bool MayStore(IDispatch* d, DISPID id, size_t bytes);
  void Stored(IDispatch* d, DISPID id, size_t bytes);
  // What the script last wrote into the member; a read of it makes the
  // host's copy, its text and the heap's string of that size.
  size_t Written(IDispatch* d, DISPID id) const;
  bool MayRead(size_t bytes) { return arena_.Allows(3 * bytes); }
  // Values handed to the host for one call, held while it runs.
  bool MayHand(size_t bytes) { return arena_.Allows(bytes); }
  // The bytes the value at `index` takes once handed to the host (past the
  // ceiling, a count that is past it).
  size_t HostBytes(duk_idx_t index, int depth = 0);
  std::string MemoryText() const { return MemoryBudgetText(site_.MemoryBudgetMb); }
  // The engine is ending: no script code reaches the host's objects any more.
  bool HostsDetached() const { return hostsDetached_; }
  void Forget(TScriptObjectDispatch* object);
  void Remember(TScriptObjectDispatch* object) { objects_.push_back(object); }
  // The host let go of the script's object kept under `key`. Letting it go
  // in the heap runs its finalizer, the script's code: that waits for the
  // next evaluation, on the script thread and its clock.
  void ReleaseLater(uint32_t key) {
    if (!abandoned_) pending_.push_back(key);
  }

 private:
  void SetUpGlobals();
  // Gives the global object an accessor for each global member the code
  // reads through "this", the global object.
  void ExposeMembers(const std::string& code);
  void ReleaseHeld();
  // What a read of property `utf8Name` of the object at `object` meets,
  // found without running any of the script's code: a value stored as it
  // is, the script's code (a getter, or an object at the chain's end that
  // may be a proxy, whose trap answers for every name), or no such name.
  enum class Reach { Value, Code, None };
  Reach Reaches(duk_idx_t object, const std::string& utf8Name);
  // The script's error on the top of the stack as the site reports it.
  struct ErrorRead {
    int32_t line = 0;
    std::string description;
  };
  // Compiles and runs `utf8` (the field's `text` wrapped) under the time
  // and memory budgets, with all the host does for it: its values' copies,
  // its error's text, the names it left, what it lets go. Sets *timedOut
  // when the time budget ended it.
  duk_int_t EvaluateWatched(const std::string& text, const std::string& utf8, Variant* result, bool* timedOut,
                            ErrorRead* error);
  // Reads the error on the top of the stack, its getters and toString run
  // as the script's code.
  void ReadError(ErrorRead* error);
  // Lets go of the objects the host no longer holds.
  void ReleasePending();
  // Lists the script's global names (ScriptNames) while the evaluation's clock runs.
  void ListNames();
  enum TakeOutcome { kTaken, kPastMemory, kThrew };
  // The value on the top of the stack as the host's, counted before it is
  // made and clocked as it is: the script's value is made under its budgets.
  // kThrew when the script's code the copy runs threw (the value is kept
  // for PushThrown).
  TakeOutcome TakeResult(Variant* result);
  // Gives the heap up whole, after the time budget's jump left it in any state.
  void Abandon();
  // Ends the heap, which runs the script's finalizers, on an evaluation's
  // clock; past it the heap is given up whole.
  void DestroyWatched();

  TActiveScriptSite& site_;
  Arena arena_;
  duk_context* ctx_ = nullptr;
  bool abandoned_ = false;
  bool hostsDetached_ = false;
  std::unordered_map<IDispatch*, int> held_;
  std::vector<IDispatch*> globalMembers_;
  // What the script wrote into the host's objects, by member.
  std::map<std::pair<IDispatch*, DISPID>, size_t> written_;
  std::vector<TScriptObjectDispatch*> objects_;
  TRef<TAbstractPropertyList> globalDispatch_;
  uint32_t nextObjectKey_ = 1;
  // Keys of the stash's objects the host let go of.
  std::vector<uint32_t> pending_;
  // Texts looked up by a view of their bytes, with no copy made.
  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using NameSet = std::unordered_set<std::string, ViewHash, std::equal_to<>>;
  // The global names the engine starts with, those of the script's it has
  // told, and those it made since.
  NameSet builtins_, told_;
  std::vector<std::string> names_;
  void* objectPrototype_ = nullptr;

 public:
  uint32_t NewObjectKey() { return nextObjectKey_++; }
};

DukEngine* EngineOf(duk_context* ctx) {
  duk_memory_functions funcs;
  duk_get_memory_functions(ctx, &funcs);
  return static_cast<Arena*>(funcs.udata)->engine;
}

// -- dispatch objects seen from scripts ----------------------------------------

bool LookUpMember(IDispatch* d, const std::string& name, DISPID& dispid) {
  std::vector<DISPID> ids;
  try {
    if (!Succeeded(d->GetIDsOfNames({name}, ids)) || ids.empty()) return false;
  } catch (const EKorError&) {
    return false;
  }
  dispid = ids[0];
  return true;
}

IDispatch* DispatchOfThis(duk_context* ctx, duk_idx_t index) {
  if (!duk_is_object(ctx, index) || EngineOf(ctx)->HostsDetached()) return nullptr;
  duk_get_prop_string(ctx, index, kDispKey);
  IDispatch* d = static_cast<IDispatch*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return d;
}

duk_ret_t DispatchFinalizer(duk_context* ctx) {
  HostScope scope;
  if (IDispatch* d = DispatchOfThis(ctx, 0)) {
    EngineOf(ctx)->Drop(d);
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_string(ctx, 0, kDispKey);
  }
  return 0;
}

// Calls member `dispid` of the function's object with the script's arguments.
duk_ret_t CallMember(duk_context* ctx) {
  HostError error;
  {
    HostScope scope;
    DukEngine* engine = EngineOf(ctx);
    duk_push_current_function(ctx);
    IDispatch* d = DispatchOfThis(ctx, -1);
    duk_get_prop_string(ctx, -1, kDispIdKey);
    const DISPID dispid = duk_get_int(ctx, -1);
    duk_pop_2(ctx);
    if (!d) {
      error.Set("Objektet finnes ikke lenger (object is no longer available)");
    } else {
      try {
        std::vector<Variant> args;
        const duk_idx_t count = duk_get_top(ctx);
        // The host's copies of the arguments count before they are made.
        size_t bytes = 0;
        for (duk_idx_t i = 0; i < count; ++i) bytes += engine->HostBytes(i);
        if (!engine->MayHand(bytes)) throw EKorError(engine->MemoryText());
        for (duk_idx_t i = 0; i < count; ++i) args.push_back(engine->ToVariant(i));
        DispParams params = DispParams::FromSourceOrder(args);
        Variant result;
        const HRESULT hr = d->Invoke(dispid, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, &result, nullptr);
        if (hr == DISP_E_BADPARAMCOUNT) error.badParamCount = true;
        else if (!Succeeded(hr)) error.Set("Kallet til objektet mislyktes (invoke error)");
        else engine->PushVariant(result);
      } catch (const std::exception& e) {
        error.Set(e);
      }
    }
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.badParamCount)
    return ThrowScriptError(ctx, DUK_ERR_RANGE_ERROR,
                            "Feil antall argumenter eller ugyldig egenskapstilordning (Wrong number of arguments or "
                            "invalid property assignment)");
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  return 1;
}

void PushMemberFunction(DukEngine* engine, IDispatch* d, DISPID dispid) {
  duk_context* ctx = engine->Context();
  duk_push_c_function(ctx, &CallMember, DUK_VARARGS);
  engine->Hold(d);
  duk_push_pointer(ctx, d);
  duk_put_prop_string(ctx, -2, kDispKey);
  duk_push_int(ctx, dispid);
  duk_put_prop_string(ctx, -2, kDispIdKey);
  duk_push_c_function(ctx, &DispatchFinalizer, 2);
  duk_set_finalizer(ctx, -2);
}

duk_ret_t ObjectToText(duk_context* ctx) {
  HostError error;
  {
    HostScope scope;
    duk_push_current_function(ctx);
    IDispatch* d = DispatchOfThis(ctx, -1);
    duk_pop(ctx);
    try {
      if (auto* list = dynamic_cast<TAbstractPropertyList*>(d)) PushText(ctx, list->AsText());
      else duk_push_string(ctx, "[object]");
    } catch (const std::exception& e) {
      error.Set(e);
    }
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  return 1;
}

// Pushes a member's value: a callable member becomes a script function, a
// property is read; one that wants arguments is handed over as a function too.
// Returns false (with `error` set) when the read fails.
bool PushMemberValue(DukEngine* engine, IDispatch* d, DISPID dispid, HostError& error) {
  auto* published = dynamic_cast<TCustomPublishedPropertyList*>(d);
  if (published && published->IsCallableMember(dispid - 1)) {
    PushMemberFunction(engine, d, dispid);
    return true;
  }
  if (!engine->MayRead(engine->Written(d, dispid))) {
    error.Set(engine->MemoryText());
    return false;
  }
  DispParams none;
  Variant value;
  const HRESULT hr =
      d->Invoke(dispid, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &value, nullptr);
  if (hr == DISP_E_BADPARAMCOUNT) {
    PushMemberFunction(engine, d, dispid);
  } else if (!Succeeded(hr)) {
    error.Set("Kallet til objektet mislyktes (invoke error)");
    return false;
  } else {
    engine->PushVariant(value);
  }
  return true;
}

// Writes the value at `value` into member `dispid` of `d`; `error` says why not.
void PutMember(DukEngine* engine, IDispatch* d, DISPID dispid, duk_idx_t value, HostError& error) {
  const size_t bytes = engine->HostBytes(value);
  if (!engine->MayStore(d, dispid, bytes)) {
    error.Set(engine->MemoryText());
    return;
  }
  DispParams params;
  params.args.push_back(engine->ToVariant(value));
  if (!Succeeded(d->Invoke(dispid, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, params, nullptr, nullptr))) {
    error.Set("Kallet til objektet mislyktes (invoke error)");
    return;
  }
  engine->Stored(d, dispid, bytes);
}

// get trap: (target, key, receiver)
duk_ret_t HostGet(duk_context* ctx) {
  HostError error;
  {
    HostScope scope;
    DukEngine* engine = EngineOf(ctx);
    IDispatch* d = DispatchOfThis(ctx, 0);
    if (!d || !duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
      duk_push_undefined(ctx);
      return 1;
    }
    const std::string name = FromEngineText(ctx, 1);
    if (name == "toString" || name == "valueOf") {
      duk_push_c_function(ctx, &ObjectToText, 0);
      duk_push_pointer(ctx, d);  // lives no longer than the object it reads
      duk_put_prop_string(ctx, -2, kDispKey);
      return 1;
    }
    try {
      DISPID dispid;
      if (!LookUpMember(d, name, dispid)) {
        duk_push_undefined(ctx);
        return 1;
      }
      PushMemberValue(engine, d, dispid, error);
    } catch (const std::exception& e) {
      error.Set(e);
    }
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  return 1;
}

// set trap: (target, key, value, receiver)
duk_ret_t HostSet(duk_context* ctx) {
  HostError error;
  bool done = false;
  {
    HostScope scope;
    DukEngine* engine = EngineOf(ctx);
    IDispatch* d = DispatchOfThis(ctx, 0);
    if (d && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
      try {
        DISPID dispid;
        if (LookUpMember(d, FromEngineText(ctx, 1), dispid)) {
          PutMember(engine, d, dispid, 2, error);
          done = true;
        }
      } catch (const std::exception& e) {
        error.Set(e);
      }
    }
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  duk_push_boolean(ctx, done);
  return 1;
}

// has trap: (target, key)
duk_ret_t HostHas(duk_context* ctx) {
  bool found = false;
  {
    HostScope scope;
    IDispatch* d = DispatchOfThis(ctx, 0);
    DISPID dispid;
    if (d && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) found = LookUpMember(d, FromEngineText(ctx, 1), dispid);
  }
  duk_push_boolean(ctx, found);
  return 1;
}

// The named objects' global members. The global object stays the engine's
// own, so the script's functions and variables are JScript's; the code runs
// inside "with" of an object whose traps answer for the global members, and
// only for names the global object does not hold, so the script's own names
// and the built-ins come first. A direct eval inside that "with" gives the
// functions the script declares the same scope.
bool GlobalHolds(duk_context* ctx, duk_idx_t key) {
  duk_push_global_object(ctx);
  duk_dup(ctx, key);
  const bool held = duk_has_prop(ctx, -2);
  duk_pop(ctx);
  return held;
}

bool IsMemberKey(duk_context* ctx) { return duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1) && !GlobalHolds(ctx, 1); }

// has trap: (target, key)
duk_ret_t MembersHas(duk_context* ctx) {
  bool found = false;
  if (IsMemberKey(ctx)) {
    HostScope scope;
    DukEngine* engine = EngineOf(ctx);
    const std::string name = FromEngineText(ctx, 1);
    for (IDispatch* d : engine->GlobalMembers()) {
      DISPID dispid;
      if (LookUpMember(d, name, dispid)) {
        found = true;
        break;
      }
    }
  }
  duk_push_boolean(ctx, found);
  return 1;
}

// Pushes the value of the global member `name`; false (nothing pushed) when
// no object has it or its read fails (then `error` says why).
bool PushGlobalMember(duk_context* ctx, const std::string& name, HostError& error) {
  DukEngine* engine = EngineOf(ctx);
  try {
    for (IDispatch* d : engine->GlobalMembers()) {
      DISPID dispid;
      if (LookUpMember(d, name, dispid)) return PushMemberValue(engine, d, dispid, error);
    }
  } catch (const std::exception& e) {
    error.Set(e);
  }
  return false;
}

// Writes the value at `value` into the global member `name`; false when no
// object has it.
bool PutGlobalMember(duk_context* ctx, const std::string& name, duk_idx_t value, HostError& error) {
  DukEngine* engine = EngineOf(ctx);
  try {
    for (IDispatch* d : engine->GlobalMembers()) {
      DISPID dispid;
      if (!LookUpMember(d, name, dispid)) continue;
      PutMember(engine, d, dispid, value, error);
      return true;
    }
  } catch (const std::exception& e) {
    error.Set(e);
  }
  return false;
}

// get trap: (target, key, receiver)
duk_ret_t MembersGet(duk_context* ctx) {
  HostError error;
  bool pushed = false;
  if (IsMemberKey(ctx)) {
    HostScope scope;
    pushed = PushGlobalMember(ctx, FromEngineText(ctx, 1), error);
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  if (!pushed) duk_push_undefined(ctx);
  return 1;
}

// set trap: (target, key, value, receiver)
duk_ret_t MembersSet(duk_context* ctx) {
  HostError error;
  bool written = false;
  if (IsMemberKey(ctx)) {
    HostScope scope;
    written = PutGlobalMember(ctx, FromEngineText(ctx, 1), 2, error);
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  if (!written) {
    // Not a member (any more): the name becomes the script's own global.
    duk_push_global_object(ctx);
    duk_dup(ctx, 1);
    duk_dup(ctx, 2);
    duk_put_prop(ctx, -3);
    duk_pop(ctx);
  }
  duk_push_true(ctx);
  return 1;
}

// The global members as properties of the global object too, so "this.Kunde"
// reads what "Kunde" reads: a getter and a setter that know their name.
constexpr const char* kMemberNameKey = DUK_HIDDEN_SYMBOL("member");

std::string AccessorName(duk_context* ctx) {
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kMemberNameKey);
  std::string name = FromEngineText(ctx, -1);
  duk_pop_2(ctx);
  return name;
}

duk_ret_t MemberGetter(duk_context* ctx) {
  HostError error;
  bool pushed = false;
  {
    HostScope scope;
    pushed = PushGlobalMember(ctx, AccessorName(ctx), error);
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  if (!pushed) duk_push_undefined(ctx);
  return 1;
}

duk_ret_t MemberSetter(duk_context* ctx) {
  HostError error;
  bool written = false;
  {
    HostScope scope;
    written = PutGlobalMember(ctx, AccessorName(ctx), 0, error);
  }
  if (error.rethrow) return RethrowScripts(ctx);
  if (error.raised) return ThrowScriptError(ctx, DUK_ERR_ERROR, error.message);
  if (!written) {
    // The member is gone: the name becomes the script's own global.
    duk_push_global_object(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kMemberNameKey);
    duk_remove(ctx, -2);
    duk_dup(ctx, 0);
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                              DUK_DEFPROP_SET_CONFIGURABLE);
    duk_pop(ctx);
  }
  return 0;
}

// -- script objects seen from the host ---------------------------------------

// The dispatch id of a name asked for before keeps its number, so repeated
// look-ups of one name do not grow the table.
DISPID NameId(std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<DISPID>(i + 1);
  names.push_back(name);
  return static_cast<DISPID>(names.size());
}

// Something of the engine that the host reads by member name: each name asked
// for gets a dispatch id, members are only read (writes are dropped), and once
// the engine is gone no member answers.
class TScriptNamedDispatch : public TAbstractPropertyList {
 public:
  explicit TScriptNamedDispatch(DukEngine* engine) : engine_(engine) {}
  void Detach() { engine_ = nullptr; }

  HRESULT InvokeEx(DISPID dispid, uint32_t, uint16_t flags, DispParams&, Variant* result, ExcepInfo*,
                   IDispatch*) override {
    if (!engine_ || dispid < 1 || static_cast<size_t>(dispid) > names_.size()) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    Variant value;
    GetProperty(names_[static_cast<size_t>(dispid - 1)], value);
    if (result) *result = value;
    return S_OK;
  }
  void SetProperty(const std::string&, const Variant&) override {}

 protected:
  DISPID IdOf(const std::string& name) { return NameId(names_, name); }

  DukEngine* engine_;

 private:
  std::vector<std::string> names_;
};

// A JScript object kept in the engine's stash under a key; its members are
// read by name. It outlives its engine safely: then every member is empty.
class TScriptObjectDispatch final : public TScriptNamedDispatch {
 public:
  TScriptObjectDispatch(DukEngine* engine, uint32_t key) : TScriptNamedDispatch(engine), key_(key) {
    engine->Remember(this);
  }
  ~TScriptObjectDispatch() override {
    if (engine_) {
      engine_->Forget(this);
      // On whatever thread and stack the host lets the value go: the heap
      // lets go of it later, on the script's.
      engine_->ReleaseLater(key_);
    }
  }

  HRESULT GetDispID(const std::string& name, uint32_t, DISPID& dispid) override {
    if (!engine_) return DISP_E_UNKNOWNNAME;
    dispid = IdOf(name);
    return S_OK;
  }
  void GetProperty(const std::string& name, Variant& value) override {
    value.Clear();
    if (!engine_ || engine_->Abandoned()) return;
    try {
      engine_->Site().RunScriptWork([&] { Read(name, value); });
    } catch (const EActiveScript& e) {
      // The host's readers take a failed read as an empty value: a read
      // its budget stopped reads as the budget's message, so a merge field
      // says why.
      value = Variant(std::string(e.what()));
    }
  }

 private:
  void Read(const std::string& name, Variant& value) {
    DukEngine* engine = engine_;
    duk_context* ctx = engine->Context();
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kObjectsKey);
    duk_get_prop_index(ctx, -1, key_);
    if (duk_is_object(ctx, -1)) {
      // A getter of the script could fail or never end: read in protected
      // mode, on the script's clock.
      const std::string utf8 = Win1252ToUtf8(name);
      try {
        engine->WatchedGet(-1, utf8, value);
      } catch (const EActiveScript&) {
        if (!engine->Abandoned()) duk_pop_3(ctx);
        throw;
      }
    }
    duk_pop_3(ctx);
  }

  uint32_t key_;
};

void DukEngine::Forget(TScriptObjectDispatch* object) {
  for (auto& o : objects_)
    if (o == object) o = nullptr;
}

// The engine's global names as a dispatch object for the host.
class TScriptGlobalDispatch final : public TScriptNamedDispatch {
 public:
  explicit TScriptGlobalDispatch(DukEngine* engine) : TScriptNamedDispatch(engine) {}
  // Whether the name exists is asked without reading it: a getter runs once a read.
  HRESULT GetDispID(const std::string& name, uint32_t, DISPID& dispid) override {
    if (!engine_ || !engine_->HasGlobal(name)) return DISP_E_UNKNOWNNAME;
    dispid = IdOf(name);
    return S_OK;
  }
  void GetProperty(const std::string& name, Variant& value) override {
    value.Clear();
    if (engine_) engine_->GetGlobal(name, value);
  }
};

// -- the engine itself ---------------------------------------------------------

// Replaces the target on the top of the stack by a proxy whose get, set and
// has traps are the given functions.
void PushProxyOf(duk_context* ctx, duk_c_function get, duk_c_function set, duk_c_function has) {
  duk_push_object(ctx);
  duk_push_c_function(ctx, get, 3);
  duk_put_prop_string(ctx, -2, "get");
  duk_push_c_function(ctx, set, 4);
  duk_put_prop_string(ctx, -2, "set");
  duk_push_c_function(ctx, has, 2);
  duk_put_prop_string(ctx, -2, "has");
  duk_push_proxy(ctx, 0);
}

void DukEngine::SetUpGlobals() {
  duk_context* ctx = ctx_;
  duk_push_heap_stash(ctx);
  duk_push_object(ctx);
  duk_put_prop_string(ctx, -2, kObjectsKey);
  // Made now, so that keeping a thrown value later needs no new room.
  duk_push_undefined(ctx);
  duk_put_prop_string(ctx, -2, kThrownKey);
  duk_pop(ctx);

  duk_get_global_string(ctx, "Object");
  duk_get_prop_string(ctx, -1, "prototype");
  objectPrototype_ = duk_get_heapptr(ctx, -1);
  duk_pop_2(ctx);

  duk_push_global_object(ctx);
  duk_push_string(ctx, kMembersName);
  duk_push_object(ctx);
  PushProxyOf(ctx, &MembersGet, &MembersSet, &MembersHas);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                            DUK_DEFPROP_CLEAR_CONFIGURABLE);
  duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_NONENUMERABLE);
  while (duk_next(ctx, -1, 0)) {
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, -1, &length);
    if (key) builtins_.emplace(std::string_view(key, length));
    duk_pop(ctx);
  }
  duk_pop_2(ctx);
}

bool DukEngine::MayStore(IDispatch* d, DISPID id, size_t bytes) {
  const size_t outside = arena_.outside;
  arena_.outside = outside - Written(d, id) + bytes;
  const bool fits = arena_.Allows(bytes);
  arena_.outside = outside;
  return fits;
}

void DukEngine::Stored(IDispatch* d, DISPID id, size_t bytes) {
  size_t& kept = written_[{d, id}];
  arena_.outside = arena_.outside - kept + bytes;
  kept = bytes;
}

size_t DukEngine::Written(IDispatch* d, DISPID id) const {
  const auto kept = written_.find({d, id});
  return kept == written_.end() ? 0 : kept->second;
}

size_t DukEngine::HostBytes(duk_idx_t index, int depth) {
  duk_context* ctx = ctx_;
  index = duk_normalize_index(ctx, index);
  size_t bytes = sizeof(Variant);
  if (duk_is_string(ctx, index)) {
    duk_size_t length = 0;
    duk_get_lstring(ctx, index, &length);
    bytes += length;
  } else if (duk_is_array(ctx, index) && depth < 32) {
    // Each place becomes a value of the host's, however sparse the array:
    // a length of billions is past the ceiling at once, and the count stops
    // where it passes it.
    const duk_size_t n = ArrayLength(ctx, index);
    if (arena_.limit != 0 && n > arena_.limit / sizeof(Variant)) return arena_.limit + 1;
    for (duk_size_t i = 0; i < n && (arena_.limit == 0 || bytes <= arena_.limit); ++i) {
      if (i % 4096 == 0) CheckClock();
      PushElement(ctx, index, static_cast<duk_uarridx_t>(i));
      bytes += HostBytes(-1, depth + 1);
      PopRead(ctx);
    }
  }
  return bytes;
}

void DukEngine::PushDispatch(IDispatch* object) {
  duk_context* ctx = ctx_;
  duk_push_object(ctx);  // target
  Hold(object);
  duk_push_pointer(ctx, object);
  duk_put_prop_string(ctx, -2, kDispKey);
  duk_push_c_function(ctx, &DispatchFinalizer, 2);
  duk_set_finalizer(ctx, -2);
  PushProxyOf(ctx, &HostGet, &HostSet, &HostHas);
}

void DukEngine::PushVariant(const Variant& value, int depth) {
  duk_context* ctx = ctx_;
  switch (value.Type()) {
    case varEmpty: duk_push_undefined(ctx); return;
    case varNull: duk_push_null(ctx); return;
    case varBoolean: duk_push_boolean(ctx, value.RawInteger() != 0); return;
    case varString: case varOleStr: PushText(ctx, value.RawText()); return;
    case varDate: {
      // A date is a day and a time of the desktop's clock, so the script's
      // Date is made of its parts, which Date reads as local time. Made of
      // its milliseconds as if they counted from midnight UTC, a case's
      // date was 01:00 in Oslo (02:00 in summer) and the day before west
      // of Greenwich.
      double days = std::floor(value.RawDouble());
      int64_t ms = std::llround((value.RawDouble() - days) * 86400000.0);
      if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
      }
      int year = 0, month = 0, day = 0;
      DecodeDate(days, year, month, day);
      duk_get_global_string(ctx, "Date");
      for (int64_t part : {int64_t{year}, int64_t{month - 1}, int64_t{day}, ms / 3600000, ms / 60000 % 60,
                           ms / 1000 % 60, ms % 1000})
        duk_push_number(ctx, static_cast<double>(part));
      duk_new(ctx, 7);
      // Date takes a year below 100 as one of the 1900s.
      if (year >= 0 && year < 100) {
        duk_push_string(ctx, "setFullYear");
        duk_push_int(ctx, year);
        duk_push_int(ctx, month - 1);
        duk_push_int(ctx, day);
        duk_call_prop(ctx, -5, 3);
        duk_pop(ctx);
      }
      return;
    }
    case varDispatch:
      if (value.RawDispatch()) PushDispatch(value.RawDispatch());
      else duk_push_null(ctx);
      return;
    case varArray: {
      duk_push_array(ctx);
      if (depth > 32) return;
      duk_uarridx_t i = 0;
      for (const Variant& e : value.Elements()) {
        PushVariant(e, depth + 1);
        duk_put_prop_index(ctx, -2, i++);
      }
      return;
    }
    default:
      break;
  }
  if (value.IsNumeric()) {
    duk_push_number(ctx, value.ToDouble());
  } else if (value.IsCustom()) {
    if (VarIsPropertyList(value) && value.CustomObject()) PushDispatch(value.ToDispatch());
    else PushText(ctx, value.ToString());
  } else {
    duk_push_undefined(ctx);
  }
}

Variant DukEngine::ToVariant(duk_idx_t index, int depth) {
  duk_context* ctx = ctx_;
  index = duk_normalize_index(ctx, index);
  switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED: return Variant();
    case DUK_TYPE_NULL: return Variant::Null();
    case DUK_TYPE_BOOLEAN: return Variant(static_cast<bool>(duk_get_boolean(ctx, index)));
    case DUK_TYPE_NUMBER: {
      const double d = duk_get_number(ctx, index);
      if (std::nearbyint(d) == d && d >= std::numeric_limits<int32_t>::min() &&
          d <= std::numeric_limits<int32_t>::max() && !(d == 0 && std::signbit(d)))
        return Variant(static_cast<int32_t>(d));
      return Variant(d);
    }
    case DUK_TYPE_STRING: return Variant(FromEngineText(ctx, index));
    case DUK_TYPE_OBJECT: {
      IDispatch* d = DispatchOfThis(ctx, index);
      if (d && !duk_is_function(ctx, index)) return Variant(d);
      if (duk_is_array(ctx, index) && depth < 32) {
        std::vector<Variant> elements;
        const duk_size_t n = ArrayLength(ctx, index);
        // Counted before (HostBytes): the places are made once. A proxy's
        // trap or an element's getter may answer another length now.
        elements.reserve(std::min<duk_size_t>(n, duk_size_t{1} << 20));
        for (duk_size_t i = 0; i < n; ++i) {
          if (i % 4096 == 0) CheckClock();
          PushElement(ctx, index, static_cast<duk_uarridx_t>(i));
          elements.push_back(ToVariant(-1, depth + 1));
          PopRead(ctx);
        }
        return Variant(std::move(elements));
      }
      if (duk_is_function(ctx, index)) return Variant();
      // Any other object is kept in the stash and read by name.
      const uint32_t key = NewObjectKey();
      duk_push_heap_stash(ctx);
      duk_get_prop_string(ctx, -1, kObjectsKey);
      duk_dup(ctx, index);
      duk_put_prop_index(ctx, -2, key);
      duk_pop_2(ctx);
      auto* object = new TScriptObjectDispatch(this, key);
      return Variant(static_cast<IDispatch*>(object));
    }
    default:
      return Variant();
  }
}

bool DukEngine::GetGlobal(const std::string& name, Variant& value) {
  value.Clear();
  if (abandoned_) return false;
  duk_push_global_object(ctx_);
  const std::string utf8 = Win1252ToUtf8(name);
  bool found = false;
  try {
    found = Reaches(-1, utf8) != Reach::None && WatchedGet(-1, utf8, value);
  } catch (const EActiveScript&) {
    if (!abandoned_) duk_pop(ctx_);
    throw;
  }
  duk_pop(ctx_);
  if (found) return true;
  for (IDispatch* d : globalMembers_) {
    DISPID dispid;
    if (!LookUpMember(d, name, dispid)) continue;
    DispGetByID(d, dispid, value);
    return true;
  }
  return false;
}

bool DukEngine::HasGlobal(const std::string& name) {
  if (abandoned_) return false;
  duk_push_global_object(ctx_);
  const bool found = Reaches(-1, Win1252ToUtf8(name)) != Reach::None;
  duk_pop(ctx_);
  if (found) return true;
  for (IDispatch* d : globalMembers_) {
    DISPID dispid;
    if (LookUpMember(d, name, dispid)) return true;
  }
  return false;
}

// The script's own names: what it made on the global object; of the
// built-in names, those it set (enumerable) or gave a getter. Listed with
// the clock running; a name told before is passed over without a copy.
// Its own frame: the jump of the evaluation that calls it lands past it.
[[gnu::noinline]] void DukEngine::ListNames() {
  HostScope scope;
  struct Lifted {
    Arena& arena;
    size_t limit;
    ~Lifted() { arena.limit = limit; }
  } lifted{arena_, arena_.limit};
  arena_.limit = 0;
  try {
    duk_context* ctx = ctx_;
    duk_push_global_object(ctx);
    duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_NONENUMERABLE);
    for (size_t n = 1; duk_next(ctx, -1, 0); ++n) {
      if (n % 4096 == 0) CheckClock();
      duk_size_t length = 0;
      const char* key = duk_get_lstring(ctx, -1, &length);
      if (!key || told_.contains(std::string_view(key, length))) {
        duk_pop(ctx);
        continue;
      }
      bool own = !builtins_.contains(std::string_view(key, length));
      if (!own) {
        duk_dup(ctx, -1);
        duk_get_prop_desc(ctx, -4, 0);
        if (duk_is_object(ctx, -1)) {
          duk_get_prop_string(ctx, -1, "enumerable");
          own = duk_to_boolean(ctx, -1) || duk_has_prop_string(ctx, -2, "get");
          duk_pop(ctx);
        }
        duk_pop(ctx);
      }
      if (own) {
        told_.emplace(std::string_view(key, length));
        names_.push_back(FromEngineText(ctx, -1));
      }
      duk_pop(ctx);
    }
    duk_pop_2(ctx);
  } catch (const TimeSpent&) {
    // The scope's end jumps.
  }
}

std::vector<std::string> DukEngine::ScriptNames() {
  std::vector<std::string> names;
  names.swap(names_);
  return names;
}

IDispatch* DukEngine::GlobalDispatch() {
  if (!globalDispatch_) globalDispatch_ = TRef<TAbstractPropertyList>(new TScriptGlobalDispatch(this));
  return globalDispatch_.get();
}

bool IsNameByte(unsigned char c, bool first) {
  return std::isalpha(c) || c == '_' || c == '$' || c >= 0x80 || (!first && std::isdigit(c));
}

// The names the code reads as members of "this" ("this.Kunde").
std::vector<std::string> NamesAfterThis(const std::string& code) {
  std::vector<std::string> names;
  auto skipBlanks = [&](size_t i) {
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    return i;
  };
  for (size_t i = 0; i < code.size();) {
    if (!IsNameByte(static_cast<unsigned char>(code[i]), true)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < code.size() && IsNameByte(static_cast<unsigned char>(code[end]), false)) ++end;
    const bool isThis = code.compare(i, end - i, "this") == 0 && (i == 0 || code[i - 1] != '.');
    i = end;
    if (!isThis) continue;
    size_t dot = skipBlanks(end);
    if (dot >= code.size() || code[dot] != '.') continue;
    size_t start = skipBlanks(dot + 1);
    if (start >= code.size() || !IsNameByte(static_cast<unsigned char>(code[start]), true)) continue;
    size_t stop = start + 1;
    while (stop < code.size() && IsNameByte(static_cast<unsigned char>(code[stop]), false)) ++stop;
    std::string name = code.substr(start, stop - start);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    i = stop;
  }
  return names;
}

duk_ret_t DefineMemberUnsafe(duk_context* ctx, void* name) {
  const auto* n = static_cast<const NameArg*>(name);
  duk_push_global_object(ctx);
  duk_push_lstring(ctx, n->data, n->size);
  for (duk_c_function accessor : {&MemberGetter, &MemberSetter}) {
    duk_push_c_function(ctx, accessor, accessor == &MemberGetter ? 0 : 1);
    duk_push_lstring(ctx, n->data, n->size);
    duk_put_prop_string(ctx, -2, kMemberNameKey);
  }
  duk_def_prop(ctx, -4, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                            DUK_DEFPROP_CLEAR_ENUMERABLE);
  return 0;
}

// The global object's prototype may be the script's proxy, and the object
// may be closed to new names: each look and each accessor made runs as the
// script's code does, protected and on the clock.
// Its own frame: the jump of the evaluation that calls it lands past it.
[[gnu::noinline]] void DukEngine::ExposeMembers(const std::string& code) {
  if (globalMembers_.empty()) return;
  HostScope scope;
  try {
    duk_context* ctx = ctx_;
    for (const std::string& name : NamesAfterThis(code)) {
      const std::string utf8 = Win1252ToUtf8(name);
      NameArg arg{utf8.data(), utf8.size()};
      duk_push_global_object(ctx);
      const bool held = RunScriptCode(ctx, &HasNameUnsafe, &arg, 1, 1) != DUK_EXEC_SUCCESS || duk_get_boolean(ctx, -1);
      PopRead(ctx);
      // The script's own names and the built-ins come first.
      if (held) continue;
      bool member = false;
      for (IDispatch* d : globalMembers_) {
        DISPID dispid;
        if ((member = LookUpMember(d, name, dispid))) break;
      }
      if (!member) continue;
      RunScriptCode(ctx, &DefineMemberUnsafe, &arg, 0, 1);
      PopRead(ctx);
    }
  } catch (const std::exception&) {
    // Past the clock the scope's end jumps; a name not exposed reads as
    // the script's own.
  }
}

// The script's text as a string literal for the direct eval that runs it
// inside the global members' "with".
std::string WrappedCode(const std::string& utf8) {
  std::string code = std::string("with(") + kMembersName + "){eval(\"";
  code.reserve(code.size() + utf8.size() + 16);
  for (char c : utf8) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      code += '\\';
      code += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      code += escape;
    } else {
      code += c;
    }
  }
  return code + "\")}";
}

// The jump back from the budget's signal lands in this frame, so it holds no
// object a jump could leave half-changed (the caller keeps the strings).
// Its own frame: the jump of the evaluation that calls it lands past it.
[[gnu::noinline]] DukEngine::TakeOutcome DukEngine::TakeResult(Variant* result) {
  HostScope scope;
  try {
    if (!arena_.Allows(HostBytes(-1))) return kPastMemory;
    // What the conversion asks of the heap was counted with it.
    struct Lifted {
      Arena& arena;
      size_t limit;
      ~Lifted() { arena.limit = limit; }
    } lifted{arena_, arena_.limit};
    arena_.limit = 0;
    *result = ToVariant(-1);
  } catch (const ScriptThrew&) {
    return kThrew;
  } catch (const TimeSpent&) {
    // The scope's end jumps.
  }
  return kTaken;
}

DukEngine::Reach DukEngine::Reaches(duk_idx_t object, const std::string& utf8Name) {
  duk_context* ctx = ctx_;
  duk_dup(ctx, object);
  Reach reach = Reach::Code;
  for (int depth = 0; depth < 1000; ++depth) {
    duk_push_lstring(ctx, utf8Name.data(), utf8Name.size());
    duk_get_prop_desc(ctx, -2, 0);
    if (duk_is_object(ctx, -1)) {
      reach = duk_has_prop_string(ctx, -1, "get") ? Reach::Code : Reach::Value;
      duk_pop(ctx);
      break;
    }
    duk_pop(ctx);
    duk_get_prototype(ctx, -1);
    if (!duk_is_object(ctx, -1)) {
      // Every chain of the language's own objects ends at Object.prototype.
      duk_pop(ctx);
      reach = duk_get_heapptr(ctx, -1) == objectPrototype_ ? Reach::None : Reach::Code;
      break;
    }
    duk_remove(ctx, -2);
  }
  duk_pop(ctx);
  return reach;
}

// Its own frame: the jump of the evaluation that calls it lands past it.
[[gnu::noinline]] void DukEngine::ReleasePending() {
  if (pending_.empty()) return;
  HostScope scope;
  try {
    duk_context* ctx = ctx_;
    // A finalizer may let go of more: they are let go of too.
    for (size_t i = 0; i < pending_.size(); ++i) {
      duk_push_heap_stash(ctx);
      duk_get_prop_string(ctx, -1, kObjectsKey);
      duk_push_uint(ctx, pending_[i]);
      // The finalizer the deletion runs is the script's code.
      RunScriptCode(ctx, &DeleteIndexUnsafe, nullptr, 2, 1);
      duk_pop_2(ctx);
    }
  } catch (const TimeSpent&) {
    // The scope's end jumps.
  }
  pending_.clear();
}

// Its own frame: the jump of the evaluation that calls it lands past it.
[[gnu::noinline]] void DukEngine::ReadError(ErrorRead* error) {
  HostScope scope;
  try {
    duk_context* ctx = ctx_;
    duk_dup(ctx, -1);
    if (RunScriptCode(ctx, &ErrorLineUnsafe, nullptr, 1, 1) == DUK_EXEC_SUCCESS) error->line = duk_get_int(ctx, -1);
    duk_pop(ctx);
    duk_dup(ctx, -1);
    if (RunScriptCode(ctx, &ErrorTextUnsafe, nullptr, 1, 1) == DUK_EXEC_SUCCESS)
      error->description = FromEngineText(ctx, -1);
    else
      error->description = "Error";
    PopRead(ctx);
  } catch (const TimeSpent&) {
    // The scope's end jumps.
  }
}

bool DukEngine::WatchedGet(duk_idx_t target, const std::string& utf8Name, Variant& value) {
  const duk_idx_t object = duk_normalize_index(ctx_, target);
  Watch watch;
  Watch* previous = currentWatch;
  volatile int outcome = 0;  // 0 none, 1 read, 2 past the memory budget
  bool timedOut = false;
  // A getter or a proxy's trap runs the script's code: within the
  // document's budget, and spent from it. A value stored as it is takes no
  // time.
  const bool getter = Reaches(object, utf8Name) == Reach::Code;
  const int32_t budgetMs = getter ? site_.ReadBudgetMs() : site_.TimeBudgetMs;
  const int64_t started = MonotonicNs();
  struct Spent {
    TActiveScriptSite& site;
    bool getter;
    int64_t started;
    ~Spent() {
      if (getter) site.SpendRead((MonotonicNs() - started) / 1000000);
    }
  } spent{site_, getter, started};
  BudgetTimer timer(budgetMs);
  watch.deadlineNs = started + static_cast<int64_t>(budgetMs) * 1000000;
  currentWatch = &watch;
  arena_.exceeded = false;
  arena_.limit = site_.MemoryBudgetMb > 0 ? static_cast<size_t>(site_.MemoryBudgetMb) << 20 : 0;
  if (sigsetjmp(watch.jump, 1) == 0) {
    watch.armed = 1;
    if (ProtectedGet(ctx_, object, utf8Name)) {
      const TakeOutcome taken = TakeResult(&value);
      outcome = taken == kPastMemory || arena_.exceeded ? 2 : taken == kTaken ? 1 : 0;
      // A value whose copy threw reads as a getter that failed.
      if (taken == kThrew) {
        PushThrown(ctx_);
        duk_pop(ctx_);
      }
      duk_pop(ctx_);
    } else if (arena_.exceeded) {
      outcome = 2;
    }
    watch.armed = 0;
  } else {
    timedOut = true;
  }
  arena_.limit = 0;
  currentWatch = previous;
  if (timedOut) {
    Abandon();
    const std::string text = TimeBudgetText(static_cast<int32_t>((MonotonicNs() - started) / 1000000));
    site_.OnScriptStopped(text);
    throw EActiveScript("Scriptfeil: " + text, 0, 0, true);
  }
  if (outcome == 2) {
    value.Clear();
    site_.OnScriptStopped(MemoryText());
    throw EActiveScript("Scriptfeil: " + MemoryText(), 0, 0, true);
  }
  return outcome == 1;
}

void DukEngine::Abandon() {
  abandoned_ = true;
  ctx_ = nullptr;
  pending_.clear();
  names_.clear();
  arena_.FreeAll();
  ReleaseHeld();
}

void DukEngine::DestroyWatched() {
  Watch watch;
  Watch* previous = currentWatch;
  BudgetTimer timer(site_.TimeBudgetMs);
  watch.deadlineNs = MonotonicNs() + static_cast<int64_t>(site_.TimeBudgetMs) * 1000000;
  currentWatch = &watch;
  if (sigsetjmp(watch.jump, 1) == 0) {
    watch.armed = 1;
    duk_destroy_heap(ctx_);
    watch.armed = 0;
  }
  // After the jump the arena's blocks are freed whole by the caller.
  ctx_ = nullptr;
  currentWatch = previous;
}

duk_int_t DukEngine::EvaluateWatched(const std::string& text, const std::string& utf8, Variant* result,
                                     bool* timedOut, ErrorRead* error) {
  Watch watch;
  Watch* previous = currentWatch;
  volatile duk_int_t rc = DUK_EXEC_ERROR;
  BudgetTimer timer(site_.EvaluationBudgetMs());
  watch.deadlineNs = MonotonicNs() + static_cast<int64_t>(site_.EvaluationBudgetMs()) * 1000000;
  currentWatch = &watch;
  // Only the evaluation has a ceiling: the host's own calls into the engine
  // outside it are not protected against a failing allocation.
  arena_.exceeded = false;
  // What the script left in the host's names stays there, and counted, for
  // as long as it is given those names; what it wrote into other objects
  // counts for the evaluation that wrote it.
  std::erase_if(written_, [this](const auto& kept) {
    return std::find(globalMembers_.begin(), globalMembers_.end(), kept.first.first) == globalMembers_.end();
  });
  arena_.outside = 0;
  for (const auto& kept : written_) arena_.outside += kept.second;
  arena_.limit = site_.MemoryBudgetMb > 0 ? static_cast<size_t>(site_.MemoryBudgetMb) << 20 : 0;
  const duk_idx_t top = duk_get_top(ctx_);
  if (sigsetjmp(watch.jump, 1) == 0) {
    watch.armed = 1;
    ReleasePending();
    ExposeMembers(text);
    rc = duk_pcompile_lstring(ctx_, DUK_COMPILE_EVAL, utf8.data(), utf8.size());
    if (rc == 0) rc = duk_pcall(ctx_, 0);
    if (rc == 0 && result && TakeResult(result) == kThrew) {
      // What the copy of the value threw is the evaluation's error.
      result->Clear();
      PushThrown(ctx_);
      rc = DUK_EXEC_ERROR;
    }
    if (rc != 0 && !arena_.exceeded) ReadError(error);
    if (rc == 0 && !arena_.exceeded) ListNames();
    // The values let go of here run their finalizers on the clock.
    duk_set_top(ctx_, top);
    // Duktape fails an allocation as an error of its own, whatever the
    // script catches, and its heap stays whole: what earlier fields set stays.
    if (arena_.exceeded) duk_gc(ctx_, 0);
    watch.armed = 0;
  } else {
    *timedOut = true;
    rc = DUK_EXEC_ERROR;
  }
  arena_.limit = 0;
  currentWatch = previous;
  return rc;
}

HRESULT DukEngine::ParseScriptText(const std::string& text, ScriptReading, Variant* result) {
  if (abandoned_) return E_FAIL;
  const std::string utf8 = WrappedCode(Win1252ToUtf8(text));
  bool timedOut = false;
  ErrorRead error;
  const int64_t started = MonotonicNs();
  const duk_int_t rc = EvaluateWatched(text, utf8, result, &timedOut, &error);
  if (timedOut) {
    // The jump left the heap in any state: give it up whole.
    Abandon();
    // The time the script really ran.
    site_.OnScriptStopped(TimeBudgetText(static_cast<int32_t>((MonotonicNs() - started) / 1000000)));
    return E_FAIL;
  }
  if (arena_.exceeded) {
    site_.OnScriptStopped(MemoryBudgetText(site_.MemoryBudgetMb));
    return E_FAIL;
  }
  if (rc != 0) {
    site_.OnScriptError(error.description, "", error.line, 0);
    return E_FAIL;
  }
  return S_OK;
}

void DukEngine::ReleaseHeld() {
  for (TScriptObjectDispatch* o : objects_)
    if (o) o->Detach();
  objects_.clear();
  if (globalDispatch_) static_cast<TScriptGlobalDispatch*>(globalDispatch_.get())->Detach();
  auto held = std::move(held_);
  held_.clear();
  for (auto& [d, count] : held)
    for (int i = 0; i < count; ++i) d->Release();
  auto members = std::move(globalMembers_);
  globalMembers_.clear();
  for (IDispatch* d : members) d->Release();
}

DukEngine::~DukEngine() {
  if (!abandoned_ && ctx_) {
    // The script's finalizers (Duktape.fin) run as the heap ends. By then
    // the host's objects may be gone, or their owners half gone (a letter's
    // "text" once its merge is over): they are let go of first, and a
    // finalizer that calls one meets an object that is no longer there.
    ReleaseHeld();
    hostsDetached_ = true;
    DestroyWatched();
  }
  arena_.FreeAll();
  ReleaseHeld();
}

}  // namespace

std::unique_ptr<ScriptEngine> CreateJScriptEngine(TActiveScriptSite& site) { return std::make_unique<DukEngine>(site); }

}  // namespace kor
