#pragma once
// The one small interface between the script site and a language's engine.
// Each engine lives in a folder of its own (jscript/, vbscript/) and talks
// back to its site: the budgets it runs under, the locale it converts with,
// and the errors it reports through OnScriptError.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/objects/PropertyLists.h"
#include "library/objects/Variant.h"
#include "library/script/ScriptHost.h"

namespace kor {

// How a text that reads both ways is read: as an expression ("=" fields:
// "x = y" compares) or as statements (script fields: "x = y" assigns, and
// "f (1) + 2" calls f with 3).
enum class ScriptReading { Expression, Statements };

class ScriptEngine {
 public:
  virtual ~ScriptEngine() = default;
  virtual void AddNamedItem(const std::string& name, IDispatch* object, uint32_t flags) = 0;
  // Runs a text as an expression (its value in `result`) or as statements,
  // the reading asked for first where both fit; S_OK, or a failure after the
  // site heard of the error.
  virtual HRESULT ParseScriptText(const std::string& text, ScriptReading reading, Variant* result) = 0;
  // The engine's global names for the host; nullptr once abandoned.
  virtual IDispatch* GlobalDispatch() = 0;
  // The text of a result as the language writes it.
  virtual std::string ResultText(const Variant& value) = 0;
  // A stopped evaluation (time or memory) leaves no usable engine.
  virtual bool Abandoned() const = 0;
  // The global names the script has made, for an engine that can be
  // abandoned: they are told as lost after it.
  virtual std::vector<std::string> ScriptNames() { return {}; }
};

// A script's global names as the host reads them: each name the script
// knows gets a dispatch id, kept for a name asked for again; members are
// only read, writes are dropped.
class TScriptGlobalNames : public TAbstractPropertyList {
 public:
  HRESULT GetDispID(const std::string& name, uint32_t flags, DISPID& dispid) override;
  HRESULT InvokeEx(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params, Variant* result,
                   ExcepInfo* excepInfo, IDispatch* caller) override;
  void SetProperty(const std::string&, const Variant&) override {}

 protected:
  // Whether the script has a global of that name.
  virtual bool Knows(const std::string& name) = 0;

 private:
  std::vector<std::string> names_;
};

std::unique_ptr<ScriptEngine> CreateJScriptEngine(TActiveScriptSite& site);
std::unique_ptr<ScriptEngine> CreateVBScriptEngine(TActiveScriptSite& site);

// The descriptions both engines give when a budget stops an evaluation.
std::string TimeBudgetText(int32_t budgetMs);
std::string MemoryBudgetText(int32_t budgetMb);
// The description of an evaluation not run: its document's scripts used their time.
std::string DocumentBudgetText(int32_t budgetMs);
// The description of a script not run, or a name not read, after a stopped
// script or read took the script's state.
std::string LostStateText();
// A host object's failure as a script error: in Norwegian as the languages'
// own errors are, the object's own words in parentheses after it.
std::string HostErrorText(const std::exception& error);

}  // namespace kor
