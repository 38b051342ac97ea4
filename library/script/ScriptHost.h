#pragma once
// The script host: one site per script Variant, with named objects that
// scripts reach through the dispatch interface, and an engine of its own for
// each language the site is asked for, all given the same named objects, so
// code always runs in the language it is written in. VBScript, the language
// of a new site, runs on our own interpreter (library/script/vbscript);
// JScript ("JScript", "JavaScript") on the embedded Duktape engine
// (library/script/jscript). Neither has file, process or network bindings
// nor creates objects; every evaluation has a time and a memory budget.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/core/KorError.h"
#include "library/objects/PropertyLists.h"
#include "library/objects/Variant.h"
#include "library/script/ScriptThread.h"

namespace kor {

inline constexpr uint32_t SCRIPTITEM_ISVISIBLE = 2;
inline constexpr uint32_t SCRIPTITEM_GLOBALMEMBERS = 8;

class EActiveScript : public EKorError {
 public:
  EActiveScript(const std::string& message, int32_t pos, int32_t line, bool stopped = false)
      : EKorError(message), pos_(pos), line_(line), stopped_(stopped) {}
  int32_t Pos() const { return pos_; }
  int32_t Line() const { return line_; }
  // The script was stopped by a budget, or not run at all (its document's
  // time used, its state lost): no fault of its text.
  bool Stopped() const { return stopped_; }

 private:
  int32_t pos_;
  int32_t line_;
  bool stopped_;
};

// A language whose engine does not exist here.
KOR_ERROR_CLASS(EScriptEngineError, EKorError);

// The named objects that are handed to the engine when it starts.
class TScriptGlobalObjects {
 public:
  TScriptGlobalObjects() = default;
  TScriptGlobalObjects(const TScriptGlobalObjects&) = delete;
  TScriptGlobalObjects& operator=(const TScriptGlobalObjects&) = delete;
  ~TScriptGlobalObjects() { Clear(); }

  void Add(const std::string& name, IDispatch* object, uint32_t flags);
  void Clear();
  // The object of the first entry of that name (case-insensitive), nullptr when none.
  IDispatch* Find(const std::string& name) const;
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const std::string& NameAt(int32_t index) const { return entries_.at(static_cast<size_t>(index)).name; }
  uint32_t FlagsAt(int32_t index) const { return entries_.at(static_cast<size_t>(index)).flags; }
  IDispatch* ObjectAt(int32_t index) const { return entries_.at(static_cast<size_t>(index)).object; }

 private:
  struct Entry {
    std::string name;
    uint32_t flags;
    IDispatch* object;  // one reference held
  };
  std::vector<Entry> entries_;
};

class ScriptEngine;

// What a thread does while it waits for a script to end: by default it
// blocks. A program with a window sets this, so that its window thread keeps
// its window painted meanwhile, the user's keys and clicks left till after.
// `here` says whether the calling thread is one that pauses so; `pause` is
// then called again and again, a short while apart, until the script is done.
void SetScriptWaitPause(std::function<bool()> here, std::function<void()> pause);

// The time budgets new sites and new documents start with. The program
// keeps them as they are; a test about memory gives time it cannot reach,
// so that a loaded machine's clock does not stop its script first.
struct TScriptBudgets {
  int32_t evaluationMs = 5000;
  int32_t documentMs = 10000;
};
TScriptBudgets& DefaultScriptBudgets();

// The time all the scripts of one document may take together, shared by
// its sites: twice what one evaluation may take, so the fields after one
// that was stopped still run, and a document of many slow scripts takes
// seconds, not minutes.
class TScriptAllowance {
 public:
  explicit TScriptAllowance(int32_t budgetMs = DefaultScriptBudgets().documentMs) : budgetMs_(budgetMs) {}
  int32_t BudgetMs() const { return budgetMs_; }
  int32_t LeftMs() const { return budgetMs_ - static_cast<int32_t>(std::min<int64_t>(spentMs_, budgetMs_)); }
  void Spend(int64_t ms) { spentMs_ += ms; }

 private:
  int32_t budgetMs_;
  int64_t spentMs_ = 0;
};

class TActiveScriptSite {
 public:
  using ErrorEvent = std::function<void(TActiveScriptSite& sender, int32_t line, int32_t pos,
                                        const std::string& sourceLine, const std::string& description)>;

  TActiveScriptSite();
  ~TActiveScriptSite();
  TActiveScriptSite(const TActiveScriptSite&) = delete;
  TActiveScriptSite& operator=(const TActiveScriptSite&) = delete;

  // The site's language, which EvaluateToString and EvaluateToVariant run
  // in ("=" fields): the first language the site starts with.
  std::string Language = "VBScript";
  std::string LastError;
  int32_t ErrorLine = 0;
  int32_t ErrorPos = 0;
  ErrorEvent OnError;
  // Wall time one evaluation may take before it is stopped.
  int32_t TimeBudgetMs = DefaultScriptBudgets().evaluationMs;
  // Engine heap one evaluation may grow to before it is stopped.
  int32_t MemoryBudgetMb = 256;
  // The document's allowance this site's evaluations draw on; none: only their own budget.
  std::shared_ptr<TScriptAllowance> Allowance;
  // The time the running evaluation may take: its own budget, or less when
  // the document's allowance has less left.
  int32_t EvaluationBudgetMs() const { return evaluationBudgetMs_; }
  // The clock of a read of the script's names that runs the script's own
  // code (a getter, a function): a budget of its own, within what the
  // document has left. Past that, the read is not run: the site hears why
  // and EActiveScript (stopped) is raised.
  int32_t ReadBudgetMs();
  // What such a read took, spent from the document's allowance.
  void SpendRead(int64_t ms) {
    if (Allowance) Allowance->Spend(ms);
  }
  // Raises EActiveScript (stopped) for a read the budget stopped, or a read
  // of a name the script had before its state was lost; the site has heard
  // why.
  [[noreturn]] void RaiseStopped(const std::string& description);
  // Whether `name` was one of the script's global names in an engine that
  // has since been lost (a stopped script or read gave it up).
  bool LostName(const std::string& name) const;

  TScriptGlobalObjects& GlobalObjects() { return globalObjects_; }
  // Whether an engine of any language runs.
  bool Started() const;
  // Whether the site's language is VBScript.
  bool SpeaksVBScript() const;
  // The locale the engines convert numbers and dates with: Norwegian, as
  // the program writes its own figures ("2,5", "16.12.2026").
  uint32_t GetLCID() const { return 1044; }
  // The global names of the running engines as one dispatch object (the
  // site's language first); nullptr while not started.
  IDispatch* ScriptDispatch();

  // Recorded now, given to each engine as it starts.
  void AddNamedItem(const std::string& name, IDispatch* object, uint32_t flags);
  // Starts the engine of the site's language.
  void Start();
  // The first two run a text that reads as one expression as that
  // expression (in VBScript "x = y" compares), any other as statements, in
  // the site's language.
  std::string EvaluateToString(const std::string& expression);
  void EvaluateToVariant(const std::string& expression, Variant& value);
  // A script in the engine of `language`: a text that reads as statements
  // is statements (in VBScript "x = y" assigns), any other an expression. A
  // site not started yet takes the language as its own.
  void EvaluateIn(const std::string& language, const std::string& expression, Variant& value);
  void CloseEngine();
  void Reset();

  // Runs work of the engines (a script, a getter of the script's the host
  // reads) on the site's script thread; a caller that pauses while it waits
  // (SetScriptWaitPause) pauses meanwhile.
  void RunScriptWork(const std::function<void()>& work);

  // The engine reports an error (description, source line, line, position).
  void OnScriptError(const std::string& description, const std::string& sourceLine, int32_t line, int32_t pos);
  // The engine reports that a budget stopped the evaluation.
  void OnScriptStopped(const std::string& description);

 private:
  struct Slot {
    std::unique_ptr<ScriptEngine> engine;
    // A stopped evaluation took the engine and what its scripts had set.
    bool lost = false;
    // The global names the script had after its last evaluation.
    std::unordered_set<std::string> names;
  };
  Slot& SlotOf(const std::string& language);
  ScriptEngine& StartIn(Slot& slot, bool vbscript);
  void Evaluate(Slot& slot, const std::string& text, bool statements, Variant& value);
  // The host's view of the global names lets go of the engines.
  void ForgetEngines();

  // First, so that it ends last, after the engines it ran.
  TScriptThread thread_;
  // The caller is pausing while the script thread works.
  bool pausing_ = false;
  TScriptGlobalObjects globalObjects_;
  Slot vbscript_, jscript_;
  TRef<TAbstractPropertyList> dispatch_;
  int32_t evaluationBudgetMs_ = 5000;
  // The running evaluation was stopped or not run.
  bool stopped_ = false;
};

// The payload of a script Variant: owns one site.
class TActiveScriptVariantData : public TRefCountedObject {
  KOR_CLASS(TActiveScriptVariantData, TRefCountedObject)
 public:
  TActiveScriptSite& Site() { return site_; }

 private:
  TActiveScriptSite site_;
};

// The registered Variant type of script Variants: late-bound member access
// reaches the script's global names.
class TActiveScriptVariantType : public TCustomVariantType {
 public:
  IDispatch* CastToDispatch(const Variant& v) const override;
  void DispInvoke(Variant* result, const Variant& v, CallKind kind, const std::string& name,
                  const std::vector<Variant>& args) const override;
};

const TActiveScriptVariantType& ActiveScriptVariantType();
bool VarIsScript(const Variant& v);

TActiveScriptSite& ScriptCreate(Variant& v);
TActiveScriptSite& ScriptSiteOf(const Variant& v);
void ScriptAddObject(const Variant& v, const std::string& name, IDispatch* object, bool global);
void ScriptEvaluate(const Variant& v, const std::string& expression, const std::string& language, Variant& result);
void ScriptEvalText(const Variant& v, const std::string& expression, Variant& result);
bool ScriptIsEmpty(const Variant& v);
void ScriptReset(const Variant& v);

}  // namespace kor
