#include "library/script/ScriptHost.h"

#include <chrono>
#include <string>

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
// The site

TActiveScriptSite::TActiveScriptSite() = default;


TActiveScriptSite::~TActiveScriptSite() { CloseEngine(); }

IDispatch* TActiveScriptSite::ScriptDispatch() { return engine_ ? engine_->GlobalDispatch() : nullptr; }

void TActiveScriptSite::AddNamedItem(const std::string& name, IDispatch* object, uint32_t flags) {
  globalObjects_.Add(name, object, flags);
}

namespace {

bool IsJScript(const std::string& language) {
  return CompareText1252(language, "JScript") == 0 || CompareText1252(language, "JavaScript") == 0 ||
         CompareText1252(language, "ECMAScript") == 0;
}

}  // namespace

std::string TimeBudgetText(int32_t budgetMs) {
  const std::string ms = std::to_string(budgetMs);
  return "Skriptet ble stoppet etter " + ms + " ms (script stopped after " + ms + " ms)";
}

std::string DocumentBudgetText(int32_t budgetMs) {
  const std::string ms = std::to_string(budgetMs);
  return "Skriptet ble ikke kj\xF8rt: dokumentets skript har brukt sine " + ms +
         " ms (script not run: the document's scripts used their " + ms + " ms)";
}

std::string MemoryBudgetText(int32_t budgetMb) {
  const std::string mb = std::to_string(budgetMb);
  return "Skriptet ble stoppet: mer enn " + mb + " MB minne (script stopped: more than " + mb + " MB of memory)";
}

void TActiveScriptSite::CreateEngine(const std::string& language) {
  if (CompareText1252(language, "VBScript") == 0)
    engine_ = CreateVBScriptEngine(*this);
  else if (IsJScript(language))
    engine_ = CreateJScriptEngine(*this);
  else
    throw EScriptEngineError("Klassen er ikke registrert (class not registered), ProgID: \"" + language + "\"");
}

void TActiveScriptSite::Start() {
  if (engine_) return;
  CreateEngine(Language);
  engineIsVBScript_ = CompareText1252(Language, "VBScript") == 0;
  for (int32_t i = 0; i < globalObjects_.Count(); ++i)
    engine_->AddNamedItem(globalObjects_.NameAt(i), globalObjects_.ObjectAt(i), globalObjects_.FlagsAt(i));
}

void TActiveScriptSite::Evaluate(const std::string& text, Variant& value) {
  Start();
  evaluationBudgetMs_ = TimeBudgetMs;
  if (Allowance) {
    if (Allowance->LeftMs() <= 0) {
      OnScriptError(DocumentBudgetText(Allowance->BudgetMs()), "", 0, 0);
      throw EActiveScript("Scriptfeil: " + LastError, ErrorPos, ErrorLine);
    }
    evaluationBudgetMs_ = std::min(TimeBudgetMs, Allowance->LeftMs());
  }
  const auto started = std::chrono::steady_clock::now();
  const HRESULT hr = engine_->ParseScriptText(text, &value);
  if (Allowance)
    Allowance->Spend(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  if (hr != S_OK) {
    // A stopped evaluation leaves no usable engine behind.
    if (engine_->Abandoned()) engine_.reset();
    throw EActiveScript("Scriptfeil: " + LastError, ErrorPos, ErrorLine);
  }
}

std::string TActiveScriptSite::EvaluateToString(const std::string& expression) {
  Variant value;
  Evaluate(expression, value);
  return engine_->ResultText(value);
}

void TActiveScriptSite::EvaluateToVariant(const std::string& expression, Variant& value) {
  value.Clear();
  Evaluate(expression, value);
}

bool TActiveScriptSite::SpeaksVBScript() const {
  return engine_ ? engineIsVBScript_ : CompareText1252(Language, "VBScript") == 0;
}

void TActiveScriptSite::CloseEngine() { engine_.reset(); }

void TActiveScriptSite::Reset() {
  CloseEngine();
  globalObjects_.Clear();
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
  TActiveScriptSite& site = ScriptSiteOf(v);
  site.Language = language;
  site.EvaluateToVariant(expression, result);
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

