#pragma once
// The script object "text" that scripts of templates write RTF through, and
// the formatting of its Format member.
#include <string>
#include <vector>

#include "PropertyLists.h"
#include "ScriptFormat.h"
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

using kor::ScriptFormat;

}  // namespace report
