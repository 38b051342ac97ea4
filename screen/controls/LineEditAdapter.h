#pragma once
// The edit filter's view of a Qt line edit. Every single-line edit that a
// TEditFilter drives (the formatted edits, the grids' cell editors) talks to
// its filter through one of these: texts cross as Windows-1252 here, the
// widget holds UTF-8. Positions count characters from 0; every
// Windows-1252 character is one UTF-16 unit, so they need no mapping.
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMouseEvent>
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
  // The box a paste with no room gets.
  void RefuseTyped(TMaskKind kind, const std::string& typed) override;

  QLineEdit* Edit() const { return edit_; }
  // Called by ContentChanged: the owner's change handling.
  std::function<void()> OnContentChanged;

 private:
  QLineEdit* edit_;
};

// Every road text is pasted by into a field or an open cell (Ctrl+V,
// Shift+Insert, "Rediger" > "Lim inn", the line's own menu, the middle
// click, a drop) comes here with the text it brings.
//
// Pastes the text into the line edit of a number (an amount, a rate, a
// whole number) as the same figures typed would go in, over the selection
// (ReadPastedNumber: "kr 1 000", "1500.50", "2,50 %"); the text after its
// first blank (a postfix) stays. A text that is no figure of the field is
// refused with a box, and the line stays as it was: false then. So is a
// figure that, written with all its decimals, is longer than the field's
// `maxLength` characters (0: no limit): the field would cut it.
bool PasteNumber(QLineEdit& edit, std::string_view mask, bool signAllowed, const std::string& pasted,
                 int maxLength = 0);
// The date format of a line whose mask holds a date ("DD.MM.YYYY"); empty
// for any other mask.
std::string DateFormatOfLine(const std::string& mask);
// Pastes a date into the line of a date (`format` as DateFormatOfLine gives
// it): the text pasted is read as the same date typed ("1.9.27", "15") and
// replaces the line's whole date, since a date is one word, as a figure is.
// A text that is no date is refused with a box, and the line stays as it
// was: false then.
bool PasteDate(QLineEdit& edit, const std::string& format, const std::string& pasted);
// Tells the clerk that the pasted text is no figure (no date) of a field
// of the kind: nothing was pasted.
void RefusePasted(TMaskKind kind, const std::string& pasted);
// The text dropped on the line from elsewhere, the caret put where it
// lands and the drop accepted; empty, and the event untouched, for a drop
// that is none of text from elsewhere: the line handles that itself.
std::string DroppedText(QLineEdit& edit, QDropEvent& event);
// Whether the release is the middle click that pastes the primary selection.
bool IsMiddleClick(const QMouseEvent& event);
// The line's own menu ("Angre", "Klipp ut", "Kopier", "Lim inn" ...), its
// "Lim inn" running `paste`.
void ShowEditMenu(QLineEdit& edit, QContextMenuEvent& event, const std::function<void()>& paste);

// Hands a key press of `edit` to its filter: key-down first, then the typed
// character. True when the filter consumed the key; otherwise the line edit
// handles the event itself. `onKeyDown` and `onKeyPress`, when set, see the
// key first and may consume it by setting it to 0.
bool FilterKeyPress(TEditFilter& filter, QKeyEvent& event,
                    const std::function<void(int& key, unsigned char shift)>& onKeyDown = {},
                    const std::function<void(char& c)>& onKeyPress = {});

}  // namespace screen
