/*
 * Adapts a `QLineEdit` to the `TFilterEdit` interface that an edit filter drives, converting text
 * between Windows-1252 and Qt strings. The free functions handle each way text can arrive: number
 * and date pastes, drops, the context menu's paste, and key presses. The paste functions compute
 * the new line and write it only when it is accepted. When the text is refused they show an error
 * box, return false and leave the line as it was. `FilterKeyPress` gives the owner's hooks the
 * first look at a key, then the filter, and reports whether the key was consumed.
 */
#include "screen/controls/LineEditAdapter.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

#include "platform/ui/DialogService.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/KeyMap.h"
#include "library/text/Win1252.h"
#include "screen/core/FastEditRules.h"
#include "screen/forms/KorForm.h"

namespace screen {

namespace {
QString ToQt(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }
}  // namespace

std::string TLineEditFilterEdit::GetText() const { return platform::ui::ToText1252(edit_->text()); }

// The line is rewritten only when the text differs, so an unchanged text keeps its caret and
// selection.
void TLineEditFilterEdit::SetText(const std::string& text) {
  QString qt = ToQt(text);
  if (qt != edit_->text()) edit_->setText(qt);
}

// With no selection, the start is the caret and the length is 0.
int TLineEditFilterEdit::GetSelStart() const {
  return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
}

int TLineEditFilterEdit::GetSelLength() const { return edit_->hasSelectedText() ? edit_->selectionLength() : 0; }

// Values are clamped to the text: with 5 characters, start 7 becomes 5, the length becomes 0, and
// only the caret is set. With `caretAtStart`, start 1 and length 3 become `setSelection(4, -3)`:
// the same characters are selected, with the caret at 1.
void TLineEditFilterEdit::SetSelection(int start, int length, bool caretAtStart) {
  int size = static_cast<int>(edit_->text().size());
  start = std::clamp(start, 0, size);
  length = std::clamp(length, 0, size - start);
  if (length == 0) {
    edit_->setCursorPosition(start);
  } else if (caretAtStart) {
    edit_->setSelection(start + length, -length);
  } else {
    edit_->setSelection(start, length);
  }
}

void TLineEditFilterEdit::SetReadOnly(bool readOnly) { edit_->setReadOnly(readOnly); }

int TLineEditFilterEdit::ClientWidth() const { return edit_->contentsRect().width(); }

int TLineEditFilterEdit::AverageCharWidth() const { return QFontMetrics(edit_->font()).averageCharWidth(); }

void TLineEditFilterEdit::CopySelection() { edit_->copy(); }

void TLineEditFilterEdit::ContentChanged() {
  if (OnContentChanged) OnContentChanged();
}

// A typed text that has no room gets the same box as a refused paste.
void TLineEditFilterEdit::RefuseTyped(TMaskKind kind, const std::string& typed) { RefusePasted(kind, typed); }

void RefusePasted(TMaskKind kind, const std::string& pasted) {
  // A date field is recognised by `mkLiteral`; every kind other than amount and date uses the
  // number wording.
  const char* what = kind == mkAmount ? "Bel\xF8p" : kind == mkLiteral ? "Dato" : "Tall";
  ShowErrorMessage("Feil", std::string(what) + " er ikke korrekt: \"" + pasted + "\"");
}

bool PasteNumber(QLineEdit& edit, std::string_view mask, bool signAllowed, const std::string& pasted,
                 int maxLength) {
  // Pasting nothing counts as success and leaves the line untouched.
  if (pasted.empty()) return true;
  const std::string text = platform::ui::ToText1252(edit.text());
  // The figure is the text before the first blank, and the rest is the postfix. With no blank, the
  // whole text is the figure.
  const std::size_t blank = std::min(text.find(' '), text.size());
  std::string figure = text.substr(0, blank);
  const int start = edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition();
  const int length = edit.hasSelectedText() ? edit.selectionLength() : 0;
  const int figureEnd = static_cast<int>(figure.size());
  // The selection is clipped to the figure. For example, "12,50 kr" with start 3 and length 5
  // gives from 3 and clamp(8, 3, 5) - 3 = 2, so the postfix is never replaced.
  const int from = std::min(start, figureEnd);
  int caret = 0;
  const bool read =
      PasteIntoNumber(mask, signAllowed, figure, caret, from, std::clamp(start + length, from, figureEnd) - from, pasted);
  const std::string shown = figure + text.substr(blank);
  // The field cuts its text to its length once it writes the figure out with
  // all its decimals: a figure that has no room then is refused now.
  const TMaskInfo info = AnalyzeMask(mask);
  const int decimals = std::max(info.decimals, 0);
  // The written length is the integer digits, plus the comma and every decimal, plus the postfix.
  // For "1234,5" with two decimals and " kr", that is 4 + 3 + 3 = 10, which a `maxLength` of 9
  // refuses.
  const std::size_t written = std::min(figure.find(','), figure.size()) + (decimals > 0 ? 1 + decimals : 0) +
                              (text.size() - blank);
  if (!read || (maxLength > 0 && written > static_cast<std::size_t>(maxLength))) {
    RefusePasted(info.kind, pasted);
    return false;
  }
  // The caret `PasteIntoNumber` gives is measured from the start of the line, so it falls inside
  // the figure.
  edit.setText(ToQt(shown));
  edit.setCursorPosition(caret);
  return true;
}

std::string DateFormatOfLine(const std::string& mask) {
  std::string format;
  // Empty both when the mask yields no format and when the format is not a date mask.
  if (!DateFormatOfMask(mask, format) || !IsDateMask(format)) return {};
  return format;
}

bool PasteDate(QLineEdit& edit, const std::string& format, const std::string& pasted) {
  if (pasted.empty()) return true;
  std::string date = pasted;
  if (!ReadPastedDate(date, format)) {
    RefusePasted(mkLiteral, pasted);
    return false;
  }
  edit.setText(ToQt(date));
  // The pasted date replaces the whole line, and the caret goes after it.
  edit.setCursorPosition(static_cast<int>(date.size()));
  return true;
}

std::string DroppedText(QLineEdit& edit, QDropEvent& event) {
  const QMimeData* data = event.mimeData();
  // A drag from this same line, or a drop on a read-only line, returns empty and leaves the event
  // for the line itself.
  if (!data || !data->hasText() || event.source() == &edit || edit.isReadOnly()) return {};
  edit.deselect();
  edit.setCursorPosition(edit.cursorPositionAt(event.position().toPoint()));
  event.acceptProposedAction();
  return platform::ui::ToText1252(data->text());
}

bool IsMiddleClick(const QMouseEvent& event) { return event.button() == Qt::MiddleButton; }

// The menu deletes itself when closed. The paste action is found by its translated text, with any
// shortcut after a tab stripped. Its connection to the line is dropped and replaced by `paste`,
// run through `GuardEvent`.
void ShowEditMenu(QLineEdit& edit, QContextMenuEvent& event, const std::function<void()>& paste) {
  QMenu* menu = edit.createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu's "Lim inn" would put the text in as it stands: it pastes as
  // the keys do. The line's own menu names it as the line's paste.
  const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* action : menu->actions()) {
    if (action->text().section(QLatin1Char('\t'), 0, 0) != pasteText) continue;
    action->disconnect(&edit);
    QObject::connect(action, &QAction::triggered, &edit, [paste] { platform::ui::GuardEvent(paste); });
  }
  menu->popup(event.globalPos());
  event.accept();
}

// A non-zero virtual key goes first to `onKeyDown` and then to the filter. Either one that sets it
// to 0 consumes the event, and the character step is skipped.
bool FilterKeyPress(TEditFilter& filter, QKeyEvent& event, const std::function<void(int&, unsigned char)>& onKeyDown,
                    const std::function<void(char&)>& onKeyPress) {
  int key = platform::ui::VirtualKeyOf(event);
  unsigned char shift = platform::ui::ShiftStateOf(event.modifiers());
  if (key != 0) {
    if (onKeyDown) onKeyDown(key, shift);
    if (key != 0) filter.KeyDown(key, shift);
    if (key == 0) return true;
  }
  char c = platform::ui::CharOf(event);
  // An event with neither a consumed key nor a character is left to the line edit.
  if (c == 0) return false;
  if (onKeyPress) onKeyPress(c);
  if (c != 0) filter.KeyPress(c);
  // Control characters the filter leaves alone (Ctrl+C, Enter, Escape ...)
  // are the edit's own.
  return c == 0;
}

}  // namespace screen
