#pragma once
// Field groups (\field) and the contract between every document reader and
// the field computation.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtf/parse/RtfParser.h"

namespace rtf {

class TRtfFileParser;
class TRtfFieldParser;
class TUserPropsParser;

// One FILLIN prompt of a template. Answer holds the default before the
// dialog and the answer after it, as the user typed it (the field computer
// makes it RTF); Key names the application-data member that gave the
// default and receives the answer (empty when none).
struct TFillinRec {
  std::string Prompt;
  std::string Answer;
  std::string Key;
  int16_t Lines = 1;
  bool WrapPrompt = false;
  bool CheckBox = false;
  bool Checked = false;
  bool AddPar = false;
};

// Shows every prompt of a template at once and writes the answers into the
// records; a cancelled dialog raises kor::EAbort with an empty message.
using TFillInCallback = std::function<void(const std::string& caption, std::vector<TFillinRec>& items)>;

// The dialog the program installs for template reading; none (the default)
// leaves the defaults as the answers.
void SetFillInDialog(TFillInCallback dialog);
const TFillInCallback& FillInDialog();

// Computes the fields a document reader meets. The computer reads the
// instruction from FieldParser.Instruction and may replace or refill
// FieldParser.Result; the reader then puts Result at the field's place.
class TFieldComputer {
 public:
  virtual ~TFieldComputer() = default;
  virtual void ComputeField(TRtfFileParser& parser, TRtfFieldParser& fieldParser) = 0;
  // A document's user properties, as the document reader read them; the
  // report merge runs an EXECSQL property here. Nothing by default.
  virtual void RunExecSqlProperty(TUserPropsParser& userProps, TRtfFileParser& parser) {
    (void)userProps;
    (void)parser;
  }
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
