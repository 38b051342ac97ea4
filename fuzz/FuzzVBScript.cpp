// Feeds text to the VBScript engine: parsed as the site parses it (an
// expression where it reads as one, else statements) and run under a short
// time budget and a small memory budget. Syntax and run-time errors are
// answers; crashes, hangs, sanitizer reports and a budget that does not
// hold are faults. Seeded with fuzz/corpus/vbscript.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/objects/PropertyLists.h"
#include "library/script/ScriptHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kor::Variant script;
  kor::TActiveScriptSite& site = kor::ScriptCreate(script);
  site.TimeBudgetMs = 200;
  site.MemoryBudgetMb = 32;
  kor::TRef<kor::TListDispatch> values = kor::MakeRef<kor::TListDispatch>();
  values->SetProperty("Kunde", kor::Variant("Kari"));
  values->SetProperty("Belop", kor::Variant("1234,5"));
  kor::ScriptAddObject(script, "$$$$$GLOBALS", values.get(), true);
  try {
    kor::Variant result;
    kor::ScriptEvaluate(script, text, "VBScript", result);
    kor::ScriptEvalText(script, text, result);
  } catch (const kor::EKorError&) {
  }
  return 0;
}
