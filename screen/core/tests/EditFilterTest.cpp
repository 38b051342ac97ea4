/*
 * Checks TEditFilter through EditedField, which pairs a filter with a FakeEdit. Type feeds keys
 * one at a time and returns the edit's text after each key. Key and Backspace send virtual keys
 * and return what the filter left of the key, and filter.Exit reformats the text as when the field
 * is left. Each case reads the shown text, the caret and GetStr, which is the value without
 * grouping. The masks cover amounts (T), numbers (N, with sign, factor and postfix parts), dates
 * and other literal masks, underscore templates and free text (A), and CalculatorHook and
 * FilterCalculatorHook are globals that the calculator cases set.
 */
#include "screen/core/EditFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/screen/FakeEdit.h"
#include "platform/keys/VirtualKeys.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

using Shown = std::vector<std::string>;

// The point appears only with the fourth digit ("123" becomes "1.234"). Caret 6 is the end of
// "12.345", and GetStr gives the digits without the point.
TEST(EditTyping, AmountGetsThousandsWhileTyping) {
  EditedField field("T0");
  EXPECT_EQ(field.Type("12345"), (Shown{"1", "12", "123", "1.234", "12.345"}));
  EXPECT_EQ(field.edit.Caret(), 6);
  EXPECT_EQ(field.filter.GetStr(), "12345");
}

// An amount takes øre even in whole kroner, rounded to the krone when the
// field is left; a "." is the decimal comma until a third digit shows it
// was a thousands point. A "," is the decimal comma: a third decimal after
// it is refused (it used to turn the comma into a thousands point, so
// "1,234" was 1234 and a digit typed after the øre of 1.000,00 made 100.000
// times the amount).
TEST(EditTyping, AmountsTakeOreAndThousandsPoints) {
  // Each row types its keys, then compares the last shown text, the text after Exit and GetStr
  // after Exit.
  const struct Case {
    const char* mask;
    const char* keys;
    const char* shown;  // when the last key is typed
    const char* left;   // when the field is left
    const char* value;
  } cases[] = {
      {"T0", "12345,67", "12.345,67", "12.346", "12346"},
      {"T0", "12.345,67", "12.345,67", "12.346", "12346"},
      {"T0-", "-1500,50", "-1.500,50", "-1.501", "-1501"},
      {"T0", "0,5", "0,5", "1", "1"},
      {"T0", "1,505", "1,50", "2", "2"},
      {"T0", "1.505", "1.505", "1.505", "1505"},
      {"T2", "1,2,3", "1,23", "1,23", "1,23"},
      {"T0", "1.000.000", "1.000.000", "1.000.000", "1000000"},
      {"T2", "12.345,67", "12.345,67", "12.345,67", "12345,67"},
      {"T2", "1.500", "1.500", "1.500,00", "1500,00"},
      {"T2", "7.5", "7,5", "7,50", "7,50"},
      {"T2", "1,234", "1,23", "1,23", "1,23"},
      {"T2", "1.234", "1.234", "1.234,00", "1234,00"},
      {"T2", "0,125", "0,12", "0,12", "0,12"},
      {"T2", "0.125", "0,12", "0,12", "0,12"},
      {"T2", "1500.50", "1.500,50", "1.500,50", "1500,50"},
      {"T2", "1.000,004000", "1.000,00", "1.000,00", "1000,00"},
  };
  // Tracing {"T0", "1,505"}: the "5" after two decimals is refused, so "1,50" stands, and Exit
  // rounds it to "2". With {"T0", "1.505"}, the third digit after "." makes it a thousands point,
  // so the value is 1505.
  for (const Case& c : cases) {
    EditedField field(c.mask);
    EXPECT_EQ(field.Type(c.keys).back(), c.shown) << c.mask << " " << c.keys;
    // For T0, Exit is what rounds to the whole krone; for T2 it pads to two decimals, as in
    // "1.500" becoming "1.500,00".
    field.filter.Exit();
    EXPECT_EQ(field.edit.GetText(), c.left) << c.mask << " " << c.keys;
    EXPECT_EQ(field.filter.GetStr(), c.value) << c.mask << " " << c.keys;
  }
  // Whole numbers that are no amounts take no comma.
  EditedField days("N0");
  // N0 takes no comma, so the "," of "1,5" is dropped and the digits join as "15".
  EXPECT_EQ(days.Type("1,5").back(), "15");
}

// Pasted text reaches the filter as the edit's text: blanks and no-break
// spaces between the digits group them.
TEST(EditTyping, PastedGroupsOfDigitsAreOneNumber) {
  const struct Case {
    const char* mask;
    const char* pasted;
    const char* read;  // while the text stands as pasted
    const char* left;  // shown when the field is left
    const char* value;
  } cases[] = {
      {"T2", "1 000 000", "1000000", "1.000.000,00", "1000000,00"},
      {"T2", "1\xA0" "000\xA0" "000", "1000000", "1.000.000,00", "1000000,00"},
      {"T2", " 12 345,67 ", "12345,67", "12.345,67", "12345,67"},
      {"T0", "250 000", "250000", "250.000", "250000"},
      {"T0", "12 345,67", "12346", "12.346", "12346"},
      {"N0", "1 000", "1000", "1000", "1000"},
  };
  // SetText puts the whole text in at once, as a paste does, with no key going through the filter.
  for (const Case& c : cases) {
    EditedField field(c.mask);
    field.edit.SetText(c.pasted);
    // Before Exit, GetStr already drops the blanks, no-break spaces and edge blanks, and a T0
    // value is already rounded: "12 345,67" reads "12346".
    EXPECT_EQ(field.filter.GetStr(), c.read) << c.mask << " " << c.pasted;
    field.filter.Exit();
    EXPECT_EQ(field.edit.GetText(), c.left) << c.mask << " " << c.pasted;
    EXPECT_EQ(field.filter.GetStr(), c.value) << c.mask << " " << c.pasted;
  }
}

TEST(EditTyping, DecimalCommaOnceAndNoMoreDecimalsThanTheMask) {
  EditedField field("N2");
  // The second "," leaves "1," as it was, and the "4" after two decimals is refused, so N2 ends at
  // "1,23".
  EXPECT_EQ(field.Type("1,,234"), (Shown{"1", "1,", "1,", "1,2", "1,23", "1,23"}));
  EditedField dot("N2");
  // In N2 a typed "." becomes the decimal comma.
  EXPECT_EQ(dot.Type("7.5"), (Shown{"7", "7,", "7,5"}));
}

TEST(EditTyping, SignModes) {
  EditedField both("N0-");
  // "N0-" takes a leading minus, and a second "-" after the digits changes nothing. Plain N0
  // refuses "-", so the first shown text is empty.
  EXPECT_EQ(both.Type("-5-"), (Shown{"-", "-5", "-5"}));
  EditedField positive("N0");
  EXPECT_EQ(positive.Type("-5"), (Shown{"", "5"}));
  EditedField negative("N0--");
  // "N0--" makes every value negative: typing "5" shows "-5", with the caret after the digit at 2.
  EXPECT_EQ(negative.Type("5"), (Shown{"-5"}));
  EXPECT_EQ(negative.edit.Caret(), 2);
}

TEST(EditTyping, DateSeparatorsArePaddedAndInserted) {
  EditedField field("DD.MM.YYYY");
  // Typing "." after a single day digit pads it to "01." at once.
  EXPECT_EQ(field.Type("1."), (Shown{"1", "01."}));
  // The second month digit brings the next separator with it, so the caret stands at 6, after
  // "01.12.".
  EXPECT_EQ(field.Type("12"), (Shown{"01.1", "01.12."}));
  EXPECT_EQ(field.edit.Caret(), 6);
  // A typed separator where one was just inserted adds nothing.
  EXPECT_EQ(field.Type("."), (Shown{"01.12."}));
  EXPECT_EQ(field.Type("2025"), (Shown{"01.12.2", "01.12.20", "01.12.202", "01.12.2025"}));
  EXPECT_EQ(field.Type("9"), (Shown{"01.12.2025"}));  // the mask's length is the limit
  // GetStr gives the date without its separators.
  EXPECT_EQ(field.filter.GetStr(), "01122025");
}

TEST(EditTyping, LiteralMaskWithSetKeepsOnlyItsCharacters) {
  EditedField field("{*}####");
  // Of "a- 1Z", the "-" and the blank are refused while "a", "1" and "Z" are taken.
  EXPECT_EQ(field.Type("a- 1Z"), (Shown{"a", "a", "a", "a1", "a1Z"}));
}

TEST(EditTyping, ScaledNumberKeepsItsPostfix) {
  EditedField field("N2;100;%");
  // The postfix " %" stays behind the number while typing. Caret 3 is after "5,5", in front of "
  // %".
  EXPECT_EQ(field.Type("5,5"), (Shown{"5 %", "5, %", "5,5 %"}));
  EXPECT_EQ(field.edit.Caret(), 3);
  field.filter.Exit();
  EXPECT_EQ(field.edit.GetText(), "5,50 %");
  // GetStr divides the shown 5,50 by the factor 100 and gives 0,0550.
  EXPECT_EQ(field.filter.GetStr(), "0,0550");
  // Selection start 6 with length 0 puts the caret after "%", at the end of "5,50 %".
  field.edit.SetSelection(6, 0);
  field.Backspace();  // the caret stays in front of the blank before "%"
  EXPECT_EQ(field.edit.GetText(), "5,50 %");
  EXPECT_EQ(field.edit.Caret(), 4);
}

TEST(EditTyping, TemplateFillsItsGroups) {
  EditedField field("___-__");
  // Each group of underscores shows as one "_" until it is filled, so "___-__" starts as "_-_".
  EXPECT_EQ(field.edit.GetText(), "_-_");
  field.edit.SetSelection(0, 0);
  // Digits fill the group at the caret, and the placeholder stays until the next group.
  // SetSelection(3, 0) puts the caret after "-".
  EXPECT_EQ(field.Type("12"), (Shown{"1-_", "12-_"}));
  field.edit.SetSelection(3, 0);
  EXPECT_EQ(field.Type("3"), (Shown{"12-3"}));
  field.filter.Exit();
  // The template value keeps its literal "-".
  EXPECT_EQ(field.filter.GetStr(), "12-3");
}

TEST(EditTyping, FreeTextAndReadOnly) {
  EditedField field("A");
  // Free text "A" takes letters and blanks as typed.
  EXPECT_EQ(field.Type("Ola N"), (Shown{"O", "Ol", "Ola", "Ola ", "Ola N"}));
  field.filter.SetEditable(false);
  EXPECT_TRUE(field.edit.ReadOnly());
  char c = 'x';
  // When the filter is not editable, KeyPress zeroes the character, backspace included, so the
  // text stays.
  field.filter.KeyPress(c);
  EXPECT_EQ(c, 0);
  c = '\b';
  field.filter.KeyPress(c);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(field.edit.GetText(), "Ola N");
  // Navigation keys come back unchanged for the edit to handle, while Ctrl+Delete is swallowed.
  EXPECT_EQ(field.Key(VK_LEFT), VK_LEFT);
  EXPECT_EQ(field.Key(VK_HOME), VK_HOME);
  EXPECT_EQ(field.Key(VK_DELETE, ssCtrl), 0);
}

TEST(EditTyping, TypingOverASelectionReplacesIt) {
  EditedField field("T0");
  field.Type("123456");
  // SetSelection takes a start and a length.
  field.edit.SetSelection(0, 3);  // "123" of "123.456"
  field.Type("9");
  // The 9 replaces "123", and "9456" is grouped again as "9.456".
  EXPECT_EQ(field.edit.GetText(), "9.456");
  EXPECT_EQ(field.edit.Caret(), 1);
}

TEST(EditDeleting, NumbersAreRebuilt) {
  EditedField field("T0");
  field.Type("12345");
  // Backspace removes the "5", and "1234" is grouped again as "1.234" with the caret at its end.
  field.Backspace();
  EXPECT_EQ(field.edit.GetText(), "1.234");
  EXPECT_EQ(field.edit.Caret(), 5);
  field.edit.SetSelection(0, 0);
  // A Key result of 0 means the filter handled the key. Delete at the start removes the "1", and
  // "234" needs no point.
  EXPECT_EQ(field.Key(VK_DELETE), 0);
  EXPECT_EQ(field.edit.GetText(), "234");
  EXPECT_EQ(field.edit.Caret(), 0);
}

TEST(EditDeleting, SelectionCaretStaysWhereTheSelectionWas) {
  EditedField field("A");
  field.Type("abcdef");
  // Backspace over the selection "cd" removes it, and the caret stays at the selection's start.
  field.edit.SetSelection(2, 2);
  field.Backspace();
  EXPECT_EQ(field.edit.GetText(), "abef");
  EXPECT_EQ(field.edit.Caret(), 2);
}

TEST(EditDeleting, ShiftDeleteCutsToTheClipboard) {
  EditedField field("A");
  field.Type("abcdef");
  field.edit.SetSelection(1, 3);
  // Shift+Delete on the selection "bcd" (start 1, length 3) copies it to the clipboard and removes
  // it.
  EXPECT_EQ(field.Key(VK_DELETE, ssShift), 0);
  EXPECT_EQ(field.edit.clipboard, "bcd");
  EXPECT_EQ(field.edit.GetText(), "aef");
}

TEST(EditDeleting, TemplateDigitsAndPlaceholders) {
  EditedField field("___-__");
  field.edit.SetSelection(0, 0);
  field.Type("1");
  field.edit.SetSelection(1, 0);
  // The caret at 1 is after the lone "1".
  field.Backspace();  // the only digit of its group leaves "_"
  EXPECT_EQ(field.edit.GetText(), "_-_");
  EXPECT_EQ(field.edit.Caret(), 0);

  field.edit.SetSelection(0, 0);
  field.Type("12");
  field.edit.SetSelection(3, 0);
  field.Type("3");
  EXPECT_EQ(field.edit.GetText(), "12-3");
  field.edit.SetSelection(3, 0);
  field.Backspace();  // a literal before the caret: the caret only moves
  EXPECT_EQ(field.edit.GetText(), "12-3");
  EXPECT_EQ(field.edit.Caret(), 2);
  field.Backspace();
  EXPECT_EQ(field.edit.GetText(), "1-3");
  EXPECT_EQ(field.edit.Caret(), 1);
  field.edit.SetSelection(1, 0);
  field.Key(VK_DELETE);  // a literal after the caret: the digit to the left goes
  EXPECT_EQ(field.edit.GetText(), "_-3");
}

TEST(EditKeys, TemplateTabAndArrowsMoveBetweenGroups) {
  EditedField field("__.__.__");
  field.edit.SetSelection(0, 0);
  field.Type("12");
  EXPECT_EQ(field.edit.GetText(), "12._._");
  field.edit.SetSelection(1, 0);
  // Tab is wanted while a later group exists. Shift+Tab is not wanted.
  EXPECT_TRUE(field.filter.WantsTab(0));
  EXPECT_FALSE(field.filter.WantsTab(ssShift));
  EXPECT_EQ(field.Key(VK_TAB), 0);
  // Tab jumps from inside the first group to 3, the start of the second group.
  EXPECT_EQ(field.edit.Caret(), 3);
  EXPECT_EQ(field.Key(VK_LEFT), 0);
  // Left at a group's start jumps to 2, the end of the group before it.
  EXPECT_EQ(field.edit.Caret(), 2);
  EXPECT_EQ(field.Key(VK_RIGHT), 0);
  EXPECT_EQ(field.edit.Caret(), 3);
  EXPECT_EQ(field.Key(VK_TAB), 0);
  // The second Tab reaches 5, the start of the last group, where Tab is no longer wanted.
  EXPECT_EQ(field.edit.Caret(), 5);
  EXPECT_FALSE(field.filter.WantsTab(0));
  EXPECT_EQ(field.Key(VK_TAB), VK_TAB);  // to the end: the Tab goes on
  // A selection of the whole text does not want Tab either.
  field.edit.SetSelection(0, 6);
  EXPECT_FALSE(field.filter.WantsTab(0));
}

TEST(EditKeys, CalculatorOnCtrlOperator) {
  EditedField field("N2");
  field.filter.SetStr("10");
  int key = VK_OEM_PLUS;
  {
    // The hook is cleared here so that Ctrl+= passes through unchanged.
    TCalculatorHook saved = CalculatorHook;
    CalculatorHook = nullptr;
    field.filter.KeyDown(key, ssCtrl);
    EXPECT_EQ(key, VK_OEM_PLUS);  // nothing special without a calculator
  }
  double seen = 0;
  std::string seenOp;
  // The hook gets the value, 10, and the operator text. The value it writes back is shown in the
  // mask's format, so 15 becomes "15,00".
  CalculatorHook = [&](double& value, const std::string& op, int, int) {
    seen = value;
    seenOp = op;
    value = 15;
    return true;
  };
  EXPECT_EQ(field.Key(VK_OEM_PLUS, ssCtrl), 0);
  EXPECT_DOUBLE_EQ(seen, 10);
  EXPECT_EQ(seenOp, "+");
  EXPECT_EQ(field.edit.GetText(), "15,00");
  // A hook that returns false leaves the text as it was, but the Ctrl key is still swallowed.
  CalculatorHook = [](double&, const std::string&, int, int) { return false; };
  EXPECT_EQ(field.Key(VK_F12, ssCtrl), 0);
  EXPECT_EQ(field.edit.GetText(), "15,00");
  CalculatorHook = nullptr;
  EXPECT_EQ(field.Key(VK_TAB, ssCtrl), 0);
}

TEST(EditKeys, FilterCalculatorHookTakesNumberFieldsCalculatorHookLeaves) {
  const TCalculatorHook savedHook = CalculatorHook;
  const TFilterCalculatorHook savedFilterHook = FilterCalculatorHook;
  // Static, so the hook without a capture can reach it.
  static std::vector<std::string> seen;
  seen.clear();
  FilterCalculatorHook = [](TEditFilter& filter, int& key, unsigned char shift) {
    seen.push_back(filter.Mask() + " " + std::to_string(key) + (HasCtrl(shift) ? " ctrl" : ""));
    key = 0;
  };
  CalculatorHook = nullptr;
  struct Case {
    const char* mask;
    bool reached;
  } cases[] = {{"N2", true}, {"N0", true}, {"T2", true}, {"N2;100", true}, {"", false}, {"##.##.####", false}};
  for (const Case& c : cases) {
    EditedField field(c.mask);
    seen.clear();
    EXPECT_EQ(field.Key('5', ssCtrl), c.reached ? 0 : '5') << c.mask;
    EXPECT_EQ(seen.size(), c.reached ? 1u : 0u) << c.mask;
    if (c.reached && !seen.empty()) {
      // '5' arrives as key code 53, with "ctrl" for the Ctrl shift state.
      EXPECT_EQ(seen[0], std::string(c.mask) + " 53 ctrl");
    }
  }
  // With the program's hook set too, its fields keep going to it; a field
  // with a factor, which it does not take, reaches the filter hook.
  bool programHook = false;
  CalculatorHook = [&](double&, const std::string&, int, int) {
    programHook = true;
    return false;
  };
  EditedField plain("N2");
  seen.clear();
  EXPECT_EQ(plain.Key(VK_OEM_PLUS, ssCtrl), 0);
  EXPECT_TRUE(programHook);
  EXPECT_TRUE(seen.empty());
  EditedField scaled("N2;100");
  EXPECT_EQ(scaled.Key(VK_OEM_PLUS, ssCtrl), 0);
  EXPECT_EQ(seen.size(), 1u);
  // A read-only field opens nothing.
  scaled.filter.SetEditable(false);
  seen.clear();
  scaled.Key(VK_OEM_PLUS, ssCtrl);
  EXPECT_TRUE(seen.empty());
  // Both globals are put back so later cases see the hooks they had.
  CalculatorHook = savedHook;
  FilterCalculatorHook = savedFilterHook;
}

TEST(EditExit, PastedTextIsReformattedOnExit) {
  EditedField amount("T2");
  // A pasted text is not grouped while it stands. Exit groups it and pads it to two decimals.
  amount.edit.Paste("1234,5");
  EXPECT_EQ(amount.edit.GetText(), "1234,5");
  amount.filter.Exit();
  EXPECT_EQ(amount.edit.GetText(), "1.234,50");
  EXPECT_EQ(amount.filter.GetStr(), "1234,50");

  EditedField hidden("N2H0");
  hidden.edit.Paste("0,00");
  hidden.filter.Exit();
  // Under "N2H0", a zero value shows as empty text after Exit.
  EXPECT_EQ(hidden.edit.GetText(), "");
}

TEST(EditLength, FixedLengthAndWidth) {
  EditedField field("A");
  // Free text gets 49 as its length.
  EXPECT_EQ(field.filter.MaxLen(), 400 / 8 - 1);
  field.filter.SetMask("##:##");
  // A literal mask takes its own length, 5 for "##:##".
  EXPECT_EQ(field.filter.MaxLen(), 5);
  field.filter.SetMaxLen(3);
  field.filter.SetStr("1234");
  // SetMaxLen(3) cuts the text to three characters, counting the literal ":".
  EXPECT_EQ(field.edit.GetText(), "12:");
}

TEST(EditAttach, AttachShowsAndSelectsTheText) {
  TEditFilter filter;
  filter.SetMask("T0");
  filter.SetStr("1234");
  FakeEdit edit;
  // The change callback is wired before AttachEdit, so the text the attach writes flows back into
  // the filter.
  edit.onChange = [&] { filter.SyncFromEdit(); };
  filter.SetNotify(true);
  filter.AttachEdit(&edit);
  // Attaching shows the formatted text, selects all of it (0 to 5) and raises change notices
  // because notifying is on.
  EXPECT_EQ(edit.GetText(), "1.234");
  EXPECT_EQ(edit.GetSelStart(), 0);
  EXPECT_EQ(edit.GetSelLength(), 5);
  EXPECT_GT(edit.changeNotices, 0);
}
