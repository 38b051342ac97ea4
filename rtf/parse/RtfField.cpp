/*
 * Keeps one FILLIN dialog for the whole program behind a setter and a getter, and reads a \field
 * group. The four flag words set their booleans, and \fldinst and \fldrslt each replace a stream
 * with a verbatim copy of their group.
 */
#include "rtf/parse/RtfField.h"

namespace rtf {

namespace {
TFillInCallback& InstalledDialog() {
  // Built on first use, and an empty function until SetFillInDialog stores one.
  static TFillInCallback dialog;
  return dialog;
}
}  // namespace

void SetFillInDialog(TFillInCallback dialog) { InstalledDialog() = std::move(dialog); }

const TFillInCallback& FillInDialog() { return InstalledDialog(); }

TRtfFieldParser::TRtfFieldParser()
    : Instruction(std::make_unique<TRtfStringStream>()), Result(std::make_unique<TRtfStringStream>()) {}

bool TRtfFieldParser::HandleControl(TRtfTokenizer& tokenizer) {
  if (tokenizer.IsControlWord("flddirty"))
    Dirty = true;
  else if (tokenizer.IsControlWord("fldedit"))
    Edit = true;
  else if (tokenizer.IsControlWord("fldlock"))
    Lock = true;
  else if (tokenizer.IsControlWord("fldpriv"))
    Priv = true;
  else if (tokenizer.IsControlWord("fldinst"))
    Instruction = CopyRtfGroup(tokenizer);
  else if (tokenizer.IsControlWord("fldrslt"))
    Result = CopyRtfGroup(tokenizer);
  else
    return false;
  return true;
}

}  // namespace rtf
