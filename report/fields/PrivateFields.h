#pragma once
// The script object "text" that scripts of templates write RTF through, and
// the formatting of its Format member.
#include <cstdint>
#include <string>

#include "library/objects/PropertyLists.h"
#include "library/script/ScriptFormat.h"
#include "library/script/ScriptText.h"
#include "library/objects/Variant.h"

namespace report {

class TKHFieldComputer;

// The object scripts see as "text": writes RTF into its computer's output.
class tscripttext : public kor::TScriptTextObject {
  KOR_CLASS(tscripttext, kor::TScriptTextObject)
 public:
  tscripttext() = default;
  explicit tscripttext(TKHFieldComputer* computer) : computer_(computer) {}

 protected:
  // The font of that exact name in the document's font table, added when missing.
  int32_t FontIndex(const std::string& name) override;
  std::string EscapeText(const std::string& text) const override;
  void AppendOutput(const std::string& rtf) override;

 private:
  TKHFieldComputer* computer_ = nullptr;  // not owned
};

using kor::ScriptFormat;

}  // namespace report
