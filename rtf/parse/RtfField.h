#pragma once
// Field groups (\field) and the contract between every document reader and
// the field computation.
#include <memory>

#include "parse/RtfParser.h"

namespace rtf {

class TRtfFileParser;
class TRtfFieldParser;

// Computes the fields a document reader meets. The computer reads the
// instruction from FieldParser.Instruction and may replace or refill
// FieldParser.Result; the reader then puts Result at the field's place.
class TFieldComputer {
 public:
  virtual ~TFieldComputer() = default;
  virtual void ComputeField(TRtfFileParser& parser, TRtfFieldParser& fieldParser) = 0;
};

class TRtfFieldParser : public TRtfGroupParser {
 public:
  TRtfFieldParser();
  bool HandleControl(TRtfTokenizer& tokenizer) override;

  bool Dirty = false, Edit = false, Lock = false, Priv = false;
  // The instruction and the result groups verbatim (empty until read).
  std::unique_ptr<TRtfStringStream> Instruction;
  std::unique_ptr<TRtfStringStream> Result;
};

}  // namespace rtf
