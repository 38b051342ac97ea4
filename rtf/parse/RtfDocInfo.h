#pragma once
// The document information (\info) and the user properties (\userprops).
#include <cstdint>
#include <string>

#include "rtf/parse/RtfParser.h"

namespace rtf {

// Date-times are -1 when invalid, 0 when absent. (`operator` is a C++ word.)
struct TDocInfoRec {
  std::string title, subject, author, operator_, keywords, comment, doccomm;
  kor::TDateTime creatim = 0, revtim = 0, printim = 0, buptim = 0;
};

class TInfoGroupParser : public TRtfGroupParser {
 public:
  bool HandleControl(TRtfTokenizer& tokenizer) override;

  TDocInfoRec Info;
};

// Collects the static user properties as a comma-separated list of quoted
// Name=Value items and keeps the two the field computation acts on.
class TUserPropsParser : public TRtfGroupParser {
 public:
  bool HandleControl(TRtfTokenizer& tokenizer) override;

  std::string Props;
  std::string PropName;
  std::string IncludeFile;
  std::string ExecSql;
  int32_t PropType = 0;
};

}  // namespace rtf
