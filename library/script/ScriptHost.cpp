#include "library/script/ScriptHost.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <locale.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "library/objects/Published.h"
#include "library/script/ScriptEngine.h"
#include "library/text/Win1252.h"

namespace kor {

// ---------------------------------------------------------------------------
// Named objects

void TScriptGlobalObjects::Add(const std::string& name, IDispatch* object, uint32_t flags) {
  if (object) object->AddRef();
  entries_.push_back({name, flags, object});
}

void TScriptGlobalObjects::Clear() {
  std::vector<Entry> entries;
  entries.swap(entries_);
  for (Entry& e : entries)
    if (e.object) e.object->Release();
}

IDispatch* TScriptGlobalObjects::Find(const std::string& name) const {
  for (const Entry& e : entries_)
    if (CompareText1252(e.name, name) == 0) return e.object;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The global names the host reads

HRESULT TScriptGlobalNames::GetDispID(const std::string& name, uint32_t, DISPID& dispid) {
  if (!Knows(name)) return DISP_E_UNKNOWNNAME;
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) {
      dispid = static_cast<DISPID>(i + 1);
      return S_OK;
    }
  names_.push_back(name);
  dispid = static_cast<DISPID>(names_.size());
  return S_OK;
}

HRESULT TScriptGlobalNames::InvokeEx(DISPID dispid, uint32_t, uint16_t flags, DispParams&, Variant* result,
                                     ExcepInfo*, IDispatch*) {
  if (dispid < 1 || static_cast<size_t>(dispid) > names_.size()) return DISP_E_MEMBERNOTFOUND;
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  Variant value;
  GetProperty(names_[static_cast<size_t>(dispid - 1)], value);
  if (result) *result = value;
  return S_OK;
}

// ---------------------------------------------------------------------------
// The site

// The global names of a site's running engines for the host, which only
// reads them: the site's language is asked first, then the other engine.
class TSiteGlobals final : public TScriptGlobalNames {
 public:
  explicit TSiteGlobals(TActiveScriptSite* site) : site_(site) {}
  void Detach() { site_ = nullptr; }
  void SetEngines(IDispatch* first, IDispatch* second) {
    engines_[0] = first;
    engines_[1] = second;
  }

  // A read may run the script's own code (a getter): on the script thread.
  // A name the script had before its state was lost says so.
  void GetProperty(const std::string& name, Variant& value) override {
    value.Clear();
    if (!site_) return;
    bool owned = false;
    site_->RunScriptWork([&] {
      IDispatch* owner = Owner(name);
      std::vector<DISPID> ids;
      if (!owner || !Succeeded(owner->GetIDsOfNames({name}, ids)) || ids.empty()) return;
      owned = true;
      // A read a budget stopped says so; any other failed read is empty.
      try {
        DispParams none;
        Variant result;
        owner->Invoke(ids[0], LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &result, nullptr);
        VarUnknownToDispatch(result, value);
      } catch (const EActiveScript& e) {
        if (e.Stopped()) throw;
      } catch (const EKorError&) {
      }
    });
    if (!owned && site_->LostName(name)) site_->RaiseStopped(LostStateText());
  }

 protected:
  bool Knows(const std::string& name) override {
    bool known = false;
    if (site_) site_->RunScriptWork([&] { known = Owner(name) != nullptr; });
    return known || (site_ && site_->LostName(name));
  }

 private:
  // The engine that knows the name.
  IDispatch* Owner(const std::string& name) {
    if (!site_) return nullptr;
    for (IDispatch* engine : engines_) {
      if (!engine) continue;
      std::vector<DISPID> ids;
      if (Succeeded(engine->GetIDsOfNames({name}, ids))) return engine;
    }
    return nullptr;
  }

  TActiveScriptSite* site_;
  IDispatch* engines_[2] = {nullptr, nullptr};
};

IDispatch* TActiveScriptSite::ScriptDispatch() {
  IDispatch* vb = vbscript_.engine ? vbscript_.engine->GlobalDispatch() : nullptr;
  IDispatch* js = jscript_.engine ? jscript_.engine->GlobalDispatch() : nullptr;
  // Names of a lost engine are still answered: with the loss.
  if (!vb && !js && vbscript_.names.empty() && jscript_.names.empty()) return nullptr;
  if (!dispatch_) dispatch_ = TRef<TAbstractPropertyList>(new TSiteGlobals(this));
  auto* globals = static_cast<TSiteGlobals*>(dispatch_.get());
  if (SpeaksVBScript()) globals->SetEngines(vb, js);
  else globals->SetEngines(js, vb);
  return globals;
}

TActiveScriptSite::TActiveScriptSite() = default;

TActiveScriptSite::~TActiveScriptSite() {
  if (dispatch_) static_cast<TSiteGlobals*>(dispatch_.get())->Detach();
  CloseEngine();
}

void TActiveScriptSite::AddNamedItem(const std::string& name, IDispatch* object, uint32_t flags) {
  globalObjects_.Add(name, object, flags);
}

namespace {

bool IsVBScript(const std::string& language) { return CompareText1252(language, "VBScript") == 0; }

bool IsJScript(const std::string& language) {
  return CompareText1252(language, "JScript") == 0 || CompareText1252(language, "JavaScript") == 0 ||
         CompareText1252(language, "ECMAScript") == 0;
}

struct TWaitPause {
  std::mutex mutex;
  std::function<bool()> here;
  std::function<void()> pause;
};

TWaitPause& WaitPause() {
  static TWaitPause* wait = new TWaitPause;
  return *wait;
}

}  // namespace

void SetScriptWaitPause(std::function<bool()> here, std::function<void()> pause) {
  TWaitPause& wait = WaitPause();
  std::lock_guard<std::mutex> lock(wait.mutex);
  wait.here = std::move(here);
  wait.pause = std::move(pause);
}

void TActiveScriptSite::RunScriptWork(const std::function<void()>& work) {
  std::function<void()> pause;
  if (!OnScriptThread()) {
    TWaitPause& wait = WaitPause();
    std::lock_guard<std::mutex> lock(wait.mutex);
    if (wait.here && wait.pause && wait.here()) pause = wait.pause;
  }
  if (!pause) {
    thread_.Run(work);
    return;
  }
  // What the pause handles must not run this site's scripts: the script
  // thread takes one piece of work at a time.
  if (pausing_)
    throw EActiveScript("Scriptfeil: Skriptet venter p\xE5 et annet skript (the script waits for another)", 0, 0,
                        true);
  // The script thread's Run waits without a pause: a helper waits there,
  // under the caller's locale, while the caller pauses.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
  } shared;
  const locale_t callers = uselocale(static_cast<locale_t>(nullptr));
  std::thread helper;
  try {
    helper = std::thread([&] {
      uselocale(callers);
      std::exception_ptr failure;
      try {
        thread_.Run(work);
      } catch (...) {
        failure = std::current_exception();
      }
      uselocale(LC_GLOBAL_LOCALE);
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.failure = failure;
      shared.finished = true;
      shared.done.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to wait in: the caller waits without a pause.
    thread_.Run(work);
    return;
  }
  pausing_ = true;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      if (shared.done.wait_for(lock, std::chrono::milliseconds(20), [&] { return shared.finished; })) break;
    }
    try {
      pause();
    } catch (...) {
      // A failure of the pause is the pause's own; the script goes on.
    }
  }
  helper.join();
  pausing_ = false;
  if (shared.failure) std::rethrow_exception(shared.failure);
}

TScriptBudgets& DefaultScriptBudgets() {
  static TScriptBudgets budgets;
  return budgets;
}

std::string TimeBudgetText(int32_t budgetMs) {
  const std::string ms = std::to_string(budgetMs);
  return "Skriptet ble stoppet etter " + ms + " ms (script stopped after " + ms + " ms)";
}

std::string DocumentBudgetText(int32_t budgetMs) {
  const std::string ms = std::to_string(budgetMs);
  return "Skriptet ble ikke kj\xF8rt: dokumentets skript har brukt sine " + ms +
         " ms (script not run: the document's scripts used their " + ms + " ms)";
}

std::string HostErrorText(const std::exception& error) {
  const std::string own = error.what();
  // Our objects' own failures are in Norwegian already; those of the values
  // and properties they convert speak English.
  if (dynamic_cast<const EVariantTypeCastError*>(&error) || dynamic_cast<const EPropertyConvertError*>(&error))
    return "Typene passer ikke sammen (" + own + ")";
  if (dynamic_cast<const EVariantDispatchError*>(&error) || dynamic_cast<const EUnknownNameError*>(&error))
    return "Objektet st\xF8tter ikke denne egenskapen eller metoden (" + own + ")";
  if (dynamic_cast<const EVariantError*>(&error)) return "Ugyldig bruk av verdien (" + own + ")";
  return own;
}

std::string MemoryBudgetText(int32_t budgetMb) {
  const std::string mb = std::to_string(budgetMb);
  return "Skriptet ble stoppet: mer enn " + mb + " MB minne (script stopped: more than " + mb + " MB of memory)";
}

int32_t TActiveScriptSite::ReadBudgetMs() {
  if (!Allowance) return TimeBudgetMs;
  if (Allowance->LeftMs() <= 0) RaiseStopped(DocumentBudgetText(Allowance->BudgetMs()));
  return std::min(TimeBudgetMs, Allowance->LeftMs());
}

void TActiveScriptSite::RaiseStopped(const std::string& description) {
  OnScriptStopped(description);
  throw EActiveScript("Scriptfeil: " + LastError, ErrorPos, ErrorLine, true);
}

bool TActiveScriptSite::LostName(const std::string& name) const {
  for (const Slot* slot : {&vbscript_, &jscript_}) {
    const bool lost = slot->lost || (slot->engine && slot->engine->Abandoned());
    if (lost && slot->names.contains(name)) return true;
  }
  return false;
}

std::string LostStateText() {
  return "Skriptets variabler og funksjoner gikk tapt da et tidligere felt ble stoppet (the script's state was lost "
         "when an earlier field was stopped)";
}

bool TActiveScriptSite::Started() const { return vbscript_.engine || jscript_.engine; }

bool TActiveScriptSite::SpeaksVBScript() const { return IsVBScript(Language); }

TActiveScriptSite::Slot& TActiveScriptSite::SlotOf(const std::string& language) {
  if (IsVBScript(language)) return vbscript_;
  if (IsJScript(language)) return jscript_;
  throw EScriptEngineError("Klassen er ikke registrert (class not registered), ProgID: \"" + language + "\"");
}

ScriptEngine& TActiveScriptSite::StartIn(Slot& slot, bool vbscript) {
  if (!slot.engine) {
    slot.engine = vbscript ? CreateVBScriptEngine(*this) : CreateJScriptEngine(*this);
    for (int32_t i = 0; i < globalObjects_.Count(); ++i)
      slot.engine->AddNamedItem(globalObjects_.NameAt(i), globalObjects_.ObjectAt(i), globalObjects_.FlagsAt(i));
  }
  return *slot.engine;
}

void TActiveScriptSite::Start() {
  Slot& slot = SlotOf(Language);
  StartIn(slot, &slot == &vbscript_);
}

void TActiveScriptSite::Evaluate(Slot& slot, const std::string& text, bool statements, Variant& value) {
  stopped_ = false;
  // A read of the script's names that its time budget stopped gave the
  // engine up, as a stopped evaluation does.
  if (slot.engine && slot.engine->Abandoned()) {
    ForgetEngines();
    thread_.Run([&] { slot.engine.reset(); });
    slot.lost = true;
  }
  // An expression ("=" fields) after the language's engine was lost runs in
  // a new one: it prints its value when it needs nothing the lost state
  // held, and says that the state was lost when it fails or reads a name
  // the new engine does not have (undefined, or NaN computed from it).
  // Statements would go on with names that are gone, without a word.
  const bool afterLoss = slot.lost;
  if (slot.lost && statements) {
    OnScriptStopped(LostStateText());
    throw EActiveScript("Scriptfeil: " + LastError, ErrorPos, ErrorLine, true);
  }
  evaluationBudgetMs_ = TimeBudgetMs;
  if (Allowance) {
    if (Allowance->LeftMs() <= 0) {
      OnScriptStopped(DocumentBudgetText(Allowance->BudgetMs()));
      throw EActiveScript("Scriptfeil: " + LastError, ErrorPos, ErrorLine, true);
    }
    evaluationBudgetMs_ = std::min(TimeBudgetMs, Allowance->LeftMs());
  }
  const auto started = std::chrono::steady_clock::now();
  ScriptEngine* running = nullptr;
  HRESULT hr = E_FAIL;
  RunScriptWork([&] {
    running = &StartIn(slot, &slot == &vbscript_);
    hr = running->ParseScriptText(text, statements ? ScriptReading::Statements : ScriptReading::Expression, &value);
    // The names a stop could take with the engine; those of the lost one stay told.
    if (hr == S_OK && !running->Abandoned()) {
      for (std::string& name : running->ScriptNames()) slot.names.insert(std::move(name));
    }
  });
  ScriptEngine& engine = *running;
  if (Allowance) {
    // A stop its caller notices late (a busy machine, a window painted while
    // it waited) costs the document no more than the evaluation's budget:
    // the fields after a stopped one still run, however busy the machine.
    const int64_t spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    Allowance->Spend(std::min<int64_t>(spent, evaluationBudgetMs_));
  }
  if (hr != S_OK) {
    // A stopped evaluation that leaves no usable engine behind takes the
    // letter's script state with it: the fields after it are told so.
    if (engine.Abandoned()) {
      ForgetEngines();
      slot.engine.reset();
      slot.lost = true;
    }
    if (afterLoss && !stopped_) OnScriptStopped(LostStateText());
    throw EActiveScript("Scriptfeil: " + LastError, ErrorPos, ErrorLine, stopped_);
  }
  if (afterLoss && (value.IsEmpty() || (value.Type() == varDouble && std::isnan(value.ToDouble())))) {
    OnScriptStopped(LostStateText());
    throw EActiveScript("Scriptfeil: " + LastError, ErrorPos, ErrorLine, true);
  }
}

std::string TActiveScriptSite::EvaluateToString(const std::string& expression) {
  Slot& slot = SlotOf(Language);
  Variant value;
  Evaluate(slot, expression, false, value);
  return slot.engine->ResultText(value);
}

void TActiveScriptSite::EvaluateToVariant(const std::string& expression, Variant& value) {
  value.Clear();
  Evaluate(SlotOf(Language), expression, false, value);
}

void TActiveScriptSite::EvaluateIn(const std::string& language, const std::string& expression, Variant& value) {
  value.Clear();
  Slot& slot = SlotOf(language);
  if (!Started()) Language = language;
  Evaluate(slot, expression, true, value);
}

void TActiveScriptSite::ForgetEngines() {
  if (dispatch_) static_cast<TSiteGlobals*>(dispatch_.get())->SetEngines(nullptr, nullptr);
}

void TActiveScriptSite::CloseEngine() {
  ForgetEngines();
  // An engine's heap runs the script's finalizers as it goes.
  if (!vbscript_.engine && !jscript_.engine) return;
  thread_.Run([this] {
    vbscript_.engine.reset();
    jscript_.engine.reset();
  });
}

void TActiveScriptSite::Reset() {
  CloseEngine();
  vbscript_.lost = jscript_.lost = false;
  vbscript_.names.clear();
  jscript_.names.clear();
  globalObjects_.Clear();
}

void TActiveScriptSite::OnScriptStopped(const std::string& description) {
  stopped_ = true;
  OnScriptError(description, "", 0, 0);
}

void TActiveScriptSite::OnScriptError(const std::string& description, const std::string& sourceLine, int32_t line,
                                      int32_t pos) {
  ErrorLine = line;
  ErrorPos = pos;
  LastError = description + " i linje " + std::to_string(line) + " pos. " + std::to_string(pos);
  if (OnError) OnError(*this, line, pos, sourceLine, description);
}

// ---------------------------------------------------------------------------
// Script Variants

KOR_PUBLISH(TActiveScriptVariantData) {}

IDispatch* TActiveScriptVariantType::CastToDispatch(const Variant& v) const {
  auto* data = dynamic_cast<TActiveScriptVariantData*>(v.CustomObject());
  IDispatch* d = data ? data->Site().ScriptDispatch() : nullptr;
  if (!d) RaiseCastError(v, varDispatch);
  return d;
}

void TActiveScriptVariantType::DispInvoke(Variant* result, const Variant& v, CallKind kind, const std::string& name,
                                          const std::vector<Variant>& args) const {
  auto* data = dynamic_cast<TActiveScriptVariantData*>(v.CustomObject());
  IDispatch* d = data ? data->Site().ScriptDispatch() : nullptr;
  if (!d) throw EVariantDispatchError("Method '" + name + "' not supported by automation object");
  std::vector<DISPID> ids;
  if (!Succeeded(d->GetIDsOfNames({name}, ids)))
    throw EVariantDispatchError("Unknown name: " + name);
  DispParams params = DispParams::FromSourceOrder(args);
  uint16_t flags = kind == CallKind::PropertyPut ? DISPATCH_PROPERTYPUT
                   : kind == CallKind::PropertyGet ? DISPATCH_PROPERTYGET
                                                   : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  Variant value;
  const HRESULT hr = d->Invoke(ids[0], LOCALE_USER_DEFAULT, flags, params, &value, nullptr);
  if (!Succeeded(hr)) throw EVariantDispatchError("Method '" + name + "' not supported by automation object");
  if (result) *result = value;
}

const TActiveScriptVariantType& ActiveScriptVariantType() {
  static const TActiveScriptVariantType* type = new TActiveScriptVariantType;
  return *type;
}

bool VarIsScript(const Variant& v) { return (v.Type() & varTypeMask) == ActiveScriptVariantType().VarType(); }

TActiveScriptSite& ScriptCreate(Variant& v) {
  v.Clear();
  auto* data = new TActiveScriptVariantData;
  ActiveScriptVariantType().WrapObject(data, v);
  return data->Site();
}

TActiveScriptSite& ScriptSiteOf(const Variant& v) {
  auto* data = VarIsScript(v) ? dynamic_cast<TActiveScriptVariantData*>(v.CustomObject()) : nullptr;
  if (!data) throw EVariantTypeCastError("Invalid variant type: not a script");
  return data->Site();
}

void ScriptAddObject(const Variant& v, const std::string& name, IDispatch* object, bool global) {
  ScriptSiteOf(v).AddNamedItem(name, object, global ? SCRIPTITEM_GLOBALMEMBERS : SCRIPTITEM_ISVISIBLE);
}

void ScriptEvaluate(const Variant& v, const std::string& expression, const std::string& language, Variant& result) {
  ScriptSiteOf(v).EvaluateIn(language, expression, result);
}

void ScriptEvalText(const Variant& v, const std::string& expression, Variant& result) {
  result = Variant(ScriptSiteOf(v).EvaluateToString(expression));
}

bool ScriptIsEmpty(const Variant& v) {
  if (v.IsEmptyOrNull()) return true;
  return !ScriptSiteOf(v).Started();
}

void ScriptReset(const Variant& v) { ScriptSiteOf(v).Reset(); }

}  // namespace kor

