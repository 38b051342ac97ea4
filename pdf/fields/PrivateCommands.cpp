// PRIVATE commands, script fields and DATABASE tables.
#include "FieldCalc.h"
#include "KorError.h"
#include "ScriptHost.h"

namespace pagrin {

void TCompatibleFieldCalculator::ShareConversionState(const TCompatibleFieldCalculator& parent) {
  AllowScripts = parent.AllowScripts;
  AllowDatabase = parent.AllowDatabase;
}

void TCompatibleFieldCalculator::RunScript(const std::string& language, const std::string& code,
                                           std::string& result) {
  if (language != "JSCRIPT" && language != "VBSCRIPT") return;
  if (!AllowScripts) throw kor::EKorError("Skript er ikke tillatt i denne konverteringen");
  try {
    kor::Variant value;
    kor::ScriptEvaluate(ScriptEngine, code, language == "JSCRIPT" ? "JScript" : "VBScript", value);
    result = "{}";
  } catch (const kor::EActiveScript& e) {
    result = e.what();
  }
}

}  // namespace pagrin
