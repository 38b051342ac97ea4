#pragma once
// The edit filter's view of a Qt line edit. Every single-line edit that a
// TEditFilter drives (the formatted edits, the grids' cell editors) talks to
// its filter through one of these: texts cross as Windows-1252 here, the
// widget holds UTF-8. Positions count characters from 0; every
// Windows-1252 character is one UTF-16 unit, so they need no mapping.
#include <QDropEvent>
#include <QLineEdit>
#include <functional>
#include <string>
#include <string_view>

#include "screen/core/EditFilter.h"

namespace screen {

class TLineEditFilterEdit : public TFilterEdit {
 public:
  explicit TLineEditFilterEdit(QLineEdit* edit) : edit_(edit) {}

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  int GetSelStart() const override;
  int GetSelLength() const override;
  void SetSelection(int start, int length, bool caretAtStart = false) override;
  void SetReadOnly(bool readOnly) override;
  int ClientWidth() const override;
  int AverageCharWidth() const override;
  void CopySelection() override;
  void ContentChanged() override;

  QLineEdit* Edit() const { return edit_; }
  // Called by ContentChanged: the owner's change handling.
  std::function<void()> OnContentChanged;

 private:
  QLineEdit* edit_;
};

// Pastes the clipboard's text into the line edit of an amount as the same
// figures typed would go in, over the selection, with a currency word or
// sign around them left out ("kr 1 000", "1500.50"); the text after its
// first blank (a postfix) stays. A text that is no amount is refused with a
// box, and the line stays as it was: false then.
bool PasteAmount(QLineEdit& edit, std::string_view mask, bool signAllowed);
// The same with a text dropped on the line, at the place it lands. False
// when the drop is none of text from elsewhere: the line handles it.
bool DropAmount(QLineEdit& edit, QDropEvent& event, std::string_view mask, bool signAllowed);
// Tells the clerk that the pasted text is no amount: nothing was pasted.
void RefusePastedAmount(const std::string& pasted);

// Hands a key press of `edit` to its filter: key-down first, then the typed
// character. True when the filter consumed the key; otherwise the line edit
// handles the event itself. `onKeyDown` and `onKeyPress`, when set, see the
// key first and may consume it by setting it to 0.
bool FilterKeyPress(TEditFilter& filter, QKeyEvent& event,
                    const std::function<void(int& key, unsigned char shift)>& onKeyDown = {},
                    const std::function<void(char& c)>& onKeyPress = {});

}  // namespace screen
