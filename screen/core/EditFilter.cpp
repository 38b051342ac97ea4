/*
 * Connects a text filter's formatting rules to an edit control. Typed characters and editing keys
 * are applied to a copy of the edit's text, checked and reformatted for the mask's kind, and only
 * then written back with a new caret. KeyPress builds the candidate text and hands it to
 * AcceptKey, which handles numbers, literal masks and digit-group templates. KeyDown sends Ctrl
 * keys to the calculator hooks, Delete to DeleteKey, and Tab or arrows in templates to
 * TemplateCaretKey. fmtStr_ holds the last formatted text and maxLen_ its limit, where 0 means it
 * is derived from the edit's width when first needed; edit_ may be null, and the methods that
 * touch the control check it.
 */
#include "screen/core/EditFilter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/keys/VirtualKeys.h"
#include "screen/core/FastEditRules.h"

namespace screen {

using namespace platform::ui;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsGroupChar(char c) { return IsDigit(c) || c == '_'; }
bool IsPlaceholder(char c) {
  return c == '#' || c == 'D' || c == 'M' || c == 'Y' || c == 'h' || c == 'm' || c == 'n' || c == 's';
}
int Size(const std::string& s) { return static_cast<int>(s.size()); }

const kor::TCharSet& NumberChars() {
  static const kor::TCharSet set = kor::CharSetOf("0123456789,-");
  return set;
}

// The digit groups of a template's display text, as [start, end) pairs.
std::vector<std::pair<int, int>> GroupsOf(const std::string& text) {
  std::vector<std::pair<int, int>> groups;
  int i = 0;
  // A group is a run of digits and '_' placeholders: for "12.3_" the groups are [0,2) and [3,5).
  while (i < Size(text)) {
    if (!IsGroupChar(text[static_cast<std::size_t>(i)])) {
      ++i;
      continue;
    }
    int start = i;
    while (i < Size(text) && IsGroupChar(text[static_cast<std::size_t>(i)])) ++i;
    groups.emplace_back(start, i);
  }
  return groups;
}

// Only a group starting strictly after the caret counts, so inside or at the start of the last
// group the result is -1.
int NextGroupStart(const std::string& text, int caret) {
  for (auto [start, end] : GroupsOf(text))
    if (start > caret) return start;
  return -1;
}

// The start of the group before the one the caret stands in (or, between
// groups, the one before the caret).
int PreviousGroupStart(const std::string& text, int caret) {
  // For "12.34.56" with the caret at 7 or at 6 the result is 3; at 5, still touching the second
  // group, it is 0.
  int previous = -1;
  for (auto [start, end] : GroupsOf(text)) {
    if (start >= caret) break;
    if (caret <= end) break;  // the caret's own group
    previous = start;
  }
  return previous;
}

}  // namespace

// Null until set; KeyDown calls it for Ctrl keys on number fields when the plain-number calculator
// hook does not apply.
TFilterCalculatorHook FilterCalculatorHook = nullptr;

TEditFilter::TEditFilter(TFilterEdit* edit) {
  // The class's own Clear runs first; the edit is then stored without showing text or selecting,
  // unlike AttachEdit.
  TEditFilter::Clear();
  edit_ = edit;
}

void TEditFilter::Clear() {
  TTextFilter::Clear();
  SetEditable(true);
  SetMaxLen(0);
  SetMask("A");
}

void TEditFilter::SetEditable(bool editable) {
  editable_ = editable;
  if (edit_) edit_->SetReadOnly(!editable);
}

std::string TEditFilter::CutToMaxLen(const std::string& text) const {
  if (maxLen_ > 0 && Size(text) > maxLen_) return text.substr(0, static_cast<std::size_t>(maxLen_));
  return text;
}

void TEditFilter::SetMaxLen(int n) {
  maxLen_ = std::max(n, 0);
  // 0 means "from the edit's width when needed", never "nothing fits".
  if (maxLen_ > 0 && Size(fmtStr_) > maxLen_) {
    fmtStr_ = CutToMaxLen(fmtStr_);
    if (edit_) ShowText(fmtStr_);
  }
}

void TEditFilter::MaxLenFromWidth() {
  if (!edit_) return;
  // One character per average width plus one, less one: a client width of 200 with characters of 7
  // gives 200 / 8 - 1 = 24.
  int maxLen = edit_->ClientWidth() / (edit_->AverageCharWidth() + 1) - 1;
  maxLen_ = std::max(maxLen, 0);
}

void TEditFilter::SetStr(const std::string& value) {
  std::string text = FormatStr(value);
  // The limit is derived once, on the first non-empty text while it is still 0. The edit is
  // rewritten only when the formatted text differs, so an unchanged value raises no change notice.
  if (maxLen_ == 0 && !text.empty()) MaxLenFromWidth();
  text = CutToMaxLen(text);
  if (text != fmtStr_) {
    fmtStr_ = text;
    if (edit_) ShowText(text);
  }
}

void TEditFilter::MaskChanged(int fixedLength) {
  if (fixedLength != 0) maxLen_ = fixedLength;
  TTextFilter::MaskChanged(fixedLength);
}

int TEditFilter::GetSelStart() const { return edit_ ? edit_->GetSelStart() : 0; }
void TEditFilter::SetSelStart(int position) {
  if (edit_) edit_->SetSelection(std::max(position, 0), 0);
}
int TEditFilter::GetSelLength() const { return edit_ ? edit_->GetSelLength() : 0; }
void TEditFilter::SetSelLength(int length) {
  if (edit_) edit_->SetSelection(edit_->GetSelStart(), length);
}
void TEditFilter::SelectAll() {
  if (edit_) edit_->SetSelection(0, std::min(255, Size(edit_->GetText())), true);
}
void TEditFilter::NotifyChange() {
  if (notify_ && edit_) edit_->ContentChanged();
}

void TEditFilter::AttachEdit(TFilterEdit* edit) {
  if (edit == edit_) return;
  edit_ = edit;
  if (edit_) {
    ShowText(fmtStr_);
    SelectAll();
  }
}

void TEditFilter::ShowText(const std::string& text) {
  if (!edit_) return;
  edit_->SetText(CutToMaxLen(text));
  NotifyChange();
}

std::string TEditFilter::ReadText() {
  if (!edit_) return fmtStr_;
  std::string text = edit_->GetText();
  std::string cut = CutToMaxLen(text);
  // Over-long text is cut in the edit too, so fmtStr_ and the control agree after SyncFromEdit.
  if (cut != text) edit_->SetText(cut);
  return cut;
}

void TEditFilter::SyncFromEdit() { fmtStr_ = ReadText(); }

void TEditFilter::CopyToClipboard() {
  if (edit_) edit_->CopySelection();
}

void TEditFilter::Enter() {
  // Entering fixes the limit and shows a template in its normalized form; quiet_ is set only while
  // that text is shown.
  if (maxLen_ == 0) MaxLenFromWidth();
  if (Kind() == mkTemplate) {
    std::string text = fmtStr_;
    NormalizeTemplate(text, Mask());
    fmtStr_ = text;
    quiet_ = true;
    ShowText(text);
    quiet_ = false;
  }
}

void TEditFilter::Exit() {
  if (fmtStr_.empty()) return;
  if (HideZero() && kor::TextToFloat(GetStr()) == 0) {
    SetStr("");
  } else if (Decimals() > 0 || Kind() == mkAmount || Kind() == mkWholeNumber) {
    // A number is left in its own form: øre typed into whole kroner
    // rounded, digits pasted in groups joined.
    std::string text = Reformat(fmtStr_);
    if (text != fmtStr_) SetFmtStr(text);
  } else if (Kind() == mkTemplate) {
    SetStr(fmtStr_);
  }
}

bool TEditFilter::WantsTab(unsigned char shift) const {
  if (Kind() != mkTemplate || !edit_) return false;
  std::string text = edit_->GetText();
  // With the whole text selected, Tab is left to move on; otherwise the field keeps it only while
  // another group lies in that direction.
  if (!text.empty() && edit_->GetSelStart() == 0 && edit_->GetSelLength() >= Size(text)) return false;
  int caret = edit_->GetSelStart();
  return HasShift(shift) ? PreviousGroupStart(text, caret) >= 0 : NextGroupStart(text, caret) >= 0;
}

// ---- Typing ----------------------------------------------------------------

void TEditFilter::KeyPress(char& c) {
  // Return only collapses the selection; the character is left for the edit.
  if (c == '\r') {
    SetSelLength(0);
    return;
  }
  // Backspace goes through DeleteKey and is consumed, also in a read-only field, where nothing is
  // removed.
  if (c == '\b') {
    if (editable_) DeleteKey(VK_BACK, 0);
    c = 0;
    return;
  }
  // Other control characters are the edit's own (its clipboard keys); what
  // they change reaches the filter through SyncFromEdit.
  if (static_cast<unsigned char>(c) < 32) return;
  if (editable_ && edit_) {
    std::string text = ReadText();
    // The candidate text is the edit's text with the selection replaced by the character; caret is
    // the position just after it.
    int start = std::clamp(GetSelStart(), 0, Size(text));
    int length = std::clamp(GetSelLength(), 0, Size(text) - start);
    // A digit typed into a whole date (the user clicked into it) replaces
    // the next digit from the caret on: there is no room to put one in.
    if (length == 0 && IsDigit(c) && maxLen_ > 0 && Size(text) >= maxLen_ && Kind() == mkLiteral &&
        IsDateMask(Mask())) {
      while (start < Size(text) && !IsDigit(text[static_cast<std::size_t>(start)])) ++start;
      // Separators are skipped to overwrite the next digit; with no digit left the character is
      // inserted, and AcceptKey's length check refuses it.
      if (start < Size(text)) length = 1;
    }
    text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    text.insert(static_cast<std::size_t>(start), 1, c);
    int caret = start + 1;
    // The flag carries over from the last accepted key only while the edit still shows exactly the
    // text that key produced, which pointText_ keeps.
    commaTypedAsPoint_ = !pointText_.empty() && ReadText() == pointText_;
    if (AcceptKey(c, caret, text)) {
      pointText_ = commaTypedAsPoint_ ? text : std::string();
      ShowText(text);
      SetSelStart(std::clamp(caret, 0, Size(text)));
      SetSelLength(0);
    }
  }
  // Always consumed: the edit never inserts the character itself, whether the filter took it,
  // refused it or the field is read-only.
  c = 0;
}

std::string TEditFilter::FormatNumberEdit(const std::string& text, bool withPostfix) const {
  // Only digits, ',' and '-' are kept, so an old postfix and other characters drop out before
  // separators and the postfix are written again.
  std::string result = kor::KeepChars(text, NumberChars());
  if (Thousands()) InsertThousandSeparators(result);
  if (withPostfix && !Postfix().empty()) result += " " + Postfix();
  return result;
}

bool TEditFilter::AcceptKey(char& c, int& caret, std::string& text) {
  const char typed = c;
  // The text already holds the new character, so one over the limit is refused whole.
  if (maxLen_ != 0 && Size(text) > maxLen_) return false;
  if (!CharAllowed(c)) return false;
  std::size_t at = static_cast<std::size_t>(caret - 1);
  text[at] = c;  // the check may have turned "." into ","

  if (IsNumber()) {
    // A minus is taken only as the first character and only once; a second comma is refused.
    if (c == '-' && (caret != 1 || kor::CountChar('-', text) != 1)) return false;
    if (c == ',' && kor::CountChar(',', text) > 1) return false;
    std::string kept = kor::KeepChars(text, NumberChars());
    std::size_t comma = kept.find(',');
    if (comma != std::string::npos) {
      int typedDecimals = 0;
      for (std::size_t i = comma + 1; i < kept.size(); ++i) typedDecimals += IsDigit(kept[i]) ? 1 : 0;
      // "," is the decimal comma: a third decimal is refused. Only a "."
      // shows by a third digit that it grouped the thousands.
      if (c == ',') commaTypedAsPoint_ = typed == '.';
      // Example: with two decimals allowed, "1,234" is refused after a typed ',' but kept after a
      // typed '.' when CommaWasThousands judges the comma a thousands mark.
      if (typedDecimals > TypedDecimals(Mask()) && !(commaTypedAsPoint_ && CommaWasThousands(Mask(), text, caret)))
        return false;
    }
    if (text.find(',') == std::string::npos) commaTypedAsPoint_ = false;
    // The first word leaves the postfix out; a negative-only field gets its '-' here unless the
    // word is empty or "0".
    std::string word = text.substr(0, text.find(' '));
    int wordLength = Size(word);
    if (SignMode() == smNegative && !word.empty() && word != "0" && word[0] != '-') word.insert(0, 1, '-');
    std::string rebuilt = FormatNumberEdit(word, false);
    // The field cuts its text to its length once the figure is written out
    // with all its decimals and its postfix: a digit that leaves it no room
    // then is refused now, with a word, as a paste is, not cut later to
    // another figure.
    const int decimals = std::max(AnalyzeMask(Mask()).decimals, 0);
    // Example: a whole part of 5 characters, 2 decimals and a 2-character postfix take 5 + 3 + 3 =
    // 11 characters, so with a limit of 10 the digit is refused and RefuseTyped is told.
    const int written = static_cast<int>(std::min(rebuilt.find(','), rebuilt.size())) +
                        (decimals > 0 ? 1 + decimals : 0) + (Postfix().empty() ? 0 : 1 + Size(Postfix()));
    if (maxLen_ != 0 && written > maxLen_) {
      if (edit_) edit_->RefuseTyped(Kind(), rebuilt);
      return false;
    }
    // The caret shifts by the length formatting added or removed and is clamped to the number's
    // end, so it never lands in the postfix.
    caret = std::clamp(caret + Size(rebuilt) - wordLength, 0, Size(rebuilt));
    text = FormatNumberEdit(word, true);
    return true;
  }

  if (Kind() == mkLiteral) {
    const std::string& mask = Mask();
    // Masks with '#' or '{' keep only the mask's characters, are laid out by FormatLiteral, and
    // the caret follows the change in length.
    if (mask.find('#') != std::string::npos || mask.find('{') != std::string::npos) {
      int before = Size(text);
      text = kor::KeepChars(text, MaskCharSet(mask));
      FormatLiteral(text, mask);
      caret += Size(text) - before;
      return true;
    }
    if (!mask.empty() && IsPlaceholder(mask[0])) {
      c = kor::UpperChar(c);
      text[at] = c;
      // Letters are upper-cased; a non-digit found in the mask counts as a separator and needs a
      // digit right before it.
      bool literal = !IsDigit(c) && mask.find(c) != std::string::npos;
      if (literal) {
        if (caret == 1 || !IsDigit(text[at - 1])) return false;
        // "1." becomes "01.": a lone digit before a separator is padded.
        text.insert(at - 1, 1, '0');
        ++caret;
      }
      int before = Size(text);
      text = Reformat(text);
      caret += Size(text) - before;
      return true;
    }
    return false;
  }

  if (Kind() == mkTemplate) {
    // A character is taken only next to a group, or at the very start of a mask opening with '_'.
    // Example: 5 typed at the start of "__.__" gives "5__.__"; the '_' after it goes, keeping the
    // length: "5_.__".
    bool after = at + 1 < text.size() && IsGroupChar(text[at + 1]);
    bool before = at > 0 && IsGroupChar(text[at - 1]);
    bool first = at == 0 && !Mask().empty() && Mask()[0] == '_';
    if (!after && !before && !first) return false;
    if (at + 1 < text.size() && text[at + 1] == '_') text.erase(at + 1, 1);
    if (at > 0 && text[at - 1] == '_') {
      text.erase(at - 1, 1);
      --caret;
    }
    NormalizeTemplate(text, Mask());
    return true;
  }

  return true;
}

// ---- Keys ------------------------------------------------------------------

void TEditFilter::KeyDown(int& key, unsigned char shift) {
  if (HasCtrl(shift)) {
    // Ctrl with Tab or Return, and Ctrl+Delete in a read-only field, are swallowed; every Ctrl key
    // ends in this branch.
    if (key == VK_TAB || key == VK_RETURN || (key == VK_DELETE && !editable_)) {
      key = 0;
      return;
    }
    bool plainNumber = Kind() == mkNumber || Kind() == mkWholeNumber || Kind() == mkAmount;
    if (plainNumber && CalculatorHook) {
      std::string op;
      // Once CalculatorKeyOp maps the key it is consumed whatever the hook returns; only a true
      // return writes the value back with the field's decimals.
      if (editable_ && CalculatorKeyOp(key, shift, op)) {
        double value = GetAsFloat();
        if (CalculatorHook(value, op, 0, 0)) SetStr(kor::FormatDecimal(Decimals(), value));
        key = 0;
      }
    } else if (IsNumber() && editable_ && FilterCalculatorHook) {
      FilterCalculatorHook(*this, key, shift);
    }
    return;
  }
  // Delete is always consumed and removes something only when editable.
  if (key == VK_DELETE) {
    if (editable_) DeleteKey(VK_DELETE, shift);
    key = 0;
    return;
  }
  if (Kind() == mkTemplate && (key == VK_TAB || key == VK_LEFT || key == VK_RIGHT)) {
    if (TemplateCaretKey(key, shift)) key = 0;
  }
}

bool TEditFilter::TemplateCaretKey(int key, unsigned char shift) {
  if (!edit_) return false;
  std::string text = edit_->GetText();
  int caret = std::clamp(GetSelStart(), 0, Size(text));
  int target = caret;
  if (key == VK_TAB) {
    // Tab jumps to the next or previous group start, or to the text's end or start when there is
    // none; Left and Right only skip separators up to a group.
    int start = HasShift(shift) ? PreviousGroupStart(text, caret) : NextGroupStart(text, caret);
    target = start >= 0 ? start : (HasShift(shift) ? 0 : Size(text));
  } else if (key == VK_LEFT) {
    while (target > 0 && !IsGroupChar(text[static_cast<std::size_t>(target - 1)])) --target;
  } else {
    while (target < Size(text) && !IsGroupChar(text[static_cast<std::size_t>(target)])) ++target;
  }
  // Qt delivers a Tab once, as the key event; no character follows it.
  if (target == caret) return false;
  SetSelStart(target);
  // At either end of the text the key is not swallowed, though the caret was already set.
  return target != 0 && target != Size(text);
}

void TEditFilter::DeleteKey(int key, unsigned char shift) {
  if (!edit_) return;
  std::string text = ReadText();
  int start = std::clamp(GetSelStart(), 0, Size(text));
  int length = std::clamp(GetSelLength(), 0, Size(text) - start);
  // Shift+Delete with a selection copies it first, so it acts as a cut.
  if (key == VK_DELETE && HasShift(shift) && length > 0) CopyToClipboard();

  // Outside templates, or with a selection, characters are really removed; a template without
  // selection goes to DeleteInTemplate to keep its layout.
  if (length > 0 || Kind() != mkTemplate) {
    int pos = start;
    if (length > 0) {
      text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    } else if (key == VK_BACK) {
      if (start > 0) {
        text.erase(static_cast<std::size_t>(start - 1), 1);
        pos = start - 1;
      }
    } else if (start < Size(text)) {
      text.erase(static_cast<std::size_t>(start), 1);
    }
    int removedLength = Size(text);
    if (Kind() == mkAmount || Kind() == mkScaled)
      text = FormatNumberEdit(text, true);
    else if (Kind() == mkTemplate)
      NormalizeTemplate(text, Mask());
    pos += Size(text) - removedLength;
    ShowText(text);
    // The caret stays before the blank that precedes the postfix.
    if (!Postfix().empty()) pos = std::min(pos, Size(text) - Size(Postfix()) - 1);
    if (text.empty()) pos = 0;
    SetSelStart(std::clamp(pos, 0, Size(text)));
  } else {
    DeleteInTemplate(key);
  }
  SetSelLength(0);
}

void TEditFilter::DeleteInTemplate(int key) {
  std::string text = ReadText();
  int caret = std::clamp(GetSelStart(), 0, Size(text));
  auto at = [&](int i) { return text[static_cast<std::size_t>(i)]; };
  int taken = -1;
  if (key == VK_BACK) {
    // Backspace takes the digit before the caret; after a separator or '_' it only moves the caret
    // back to the previous digit.
    if (caret > 0 && IsDigit(at(caret - 1)))
      taken = caret - 1;
    else
      while (caret > 0 && !IsDigit(at(caret - 1))) --caret;
  } else if (caret < Size(text)) {
    // Delete on '_' moves to the next digit, on a digit takes it, and on a separator takes the
    // nearest digit before the caret.
    if (at(caret) == '_') {
      while (caret < Size(text) && !IsDigit(at(caret))) ++caret;
    } else if (IsDigit(at(caret))) {
      taken = caret;
    } else {
      for (int i = caret - 1; i >= 0 && taken < 0; --i)
        if (IsDigit(at(i))) taken = i;
    }
  }
  if (taken >= 0) {
    bool digitLeft = taken > 0 && IsDigit(at(taken - 1));
    bool digitRight = taken + 1 < Size(text) && IsDigit(at(taken + 1));
    // A digit with no digit beside it becomes '_' so the group keeps its width; otherwise it is
    // removed and the template normalized again. The caret goes to where the digit stood.
    if (!digitLeft && !digitRight) {
      text[static_cast<std::size_t>(taken)] = '_';
    } else {
      text.erase(static_cast<std::size_t>(taken), 1);
      NormalizeTemplate(text, Mask());
    }
    caret = taken;
  }
  ShowText(text);
  SetSelStart(caret);
}

}  // namespace screen
