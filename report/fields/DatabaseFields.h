#pragma once
// DATABASE fields: a sample table in the field's result is filled with the
// rows of a record set.
#include <array>
#include <cstdint>
#include <string>

#include "library/text/MarkedText.h"
#include "rtf/parse/RtfParser.h"

namespace report {

// "{\b ### Feil i DATABASE: " + the message + "!!!!}"; the message is text.
kor::MarkedText DatabaseErrorText(const std::string& message);

// Splits a sample table into its parts: 0 what comes before the sample rows
// (the fixed rows included), 1 the first sample row, then the next rows, the
// last complete row, and the control words after the table.
class TabellFlettar : public rtf::TRtfParser {
 public:
  TabellFlettar(kor::Stream& sample, bool keepLastRow, int32_t fixedRows);

  void HandleToken(rtf::TRtfTokenizer& tokenizer) override;
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;
  void HandleText(rtf::TRtfTokenizer& tokenizer) override;

  std::array<std::string, 6> TemplateParts;
  int32_t RowCounter;
  int32_t PartIndex = 0;
  int32_t PartLimit;
};

}  // namespace report
