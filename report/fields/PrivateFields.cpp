// PRIVATE fields (the program's own commands in templates) and scripts.
#include "KorLog.h"
#include "ScriptHost.h"
#include "Win1252.h"
#include "fields/FieldComputer.h"

namespace report {

std::string TKHFieldComputer::RunScript(const std::string& language, const std::string& code) {
  kor::Variant value;
  try {
    kor::ScriptEvaluate(ScriptHost, code, language, value);
  } catch (const std::exception& e) {
    return e.what();
  }
  const std::string output = BalanceBraces(ScriptOutput);
  ScriptOutput.clear();
  return "{" + output + "}";
}

}  // namespace report
