#pragma once
// The script object "text" that scripts of templates write RTF through, and
// the formatting of its Format member.
#include <string>
#include <vector>

#include "PropertyLists.h"
#include "Variant.h"

namespace report {

class TKHFieldComputer;

class tscripttext : public kor::TDispatchObjectNew {
  KOR_CLASS(tscripttext, kor::TDispatchObjectNew)
 public:
  tscripttext() = default;
  explicit tscripttext(TKHFieldComputer* computer) : computer_(computer) {}

  // The number of a font of the document by its exact name, added when missing.
  kor::Variant FontId();
  // Text, then wrapping words ("b") and font numbers; appended to the output.
  kor::Variant Add();
  kor::Variant Format();
  kor::Variant AddFormat();

 private:
  std::vector<kor::Variant> Arguments();

  TKHFieldComputer* computer_ = nullptr;  // not owned
};

// Formats like the run-time Format of scripts: %[index:][-][width][.prec]type
// with d u x e f g n m p s and %%. A missing argument or one of the wrong kind
// raises EKorError; the format text never reaches a C formatting function.
std::string ScriptFormat(const std::string& format, const std::vector<kor::Variant>& args);

}  // namespace report
