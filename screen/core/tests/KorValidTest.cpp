/*
 * Checks the mask-driven filters and free mask functions by asserting exact strings for given
 * inputs: stored values to display text and back, mask analysis, typed and pasted characters,
 * choice lists and their windows, and calculator keys. Most tests build a filter, call SetMask
 * first, then feed values, since each mask call replaces the analysis the later formatting reads.
 * Table tests print the mask and input on failure so a broken case can be found among many. A
 * small in-memory window stands in for a list control so the choice edit filter can be checked
 * without a real screen.
 */
#include "screen/core/KorValid.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keys/VirtualKeys.h"

using namespace screen;
using namespace platform::ui;

namespace {

// One row of a format table: the mask, the value as stored, and the text as shown; a test may
// leave the shown text empty when only the stored value matters.
struct FormatCase {
  const char* mask;
  const char* stored;
  const char* shown;
};

// Formats one stored value with a fresh text filter, so no earlier mask can leak into the result.
std::string Shown(const std::string& mask, const std::string& stored) {
  TTextFilter filter;
  filter.SetMask(mask);
  return filter.FormatStr(stored);
}

}  // namespace

// Worked example: "T2" turns "1234,5" into "1.234,50" with point grouping and two padded decimals,
// while "N2" pads without grouping. "H0" hides a zero only for whole masks: "N2H0" still shows
// "0,00". A factor multiplies before showing: "N2;100;%" makes 0,055 into "5,50 %", the postfix
// following a space.
TEST(FilterFormat, StoredValueToDisplayText) {
  const FormatCase cases[] = {
      {"T2", "1234,5", "1.234,50"},
      {"N2", "1234,5", "1234,50"},
      {"T0", "001234", "1.234"},
      {"T0", "-1234567", "-1.234.567"},
      {"T0H0", "0", ""},
      {"N0H0", "0", ""},
      {"N2H0", "0", "0,00"},
      {"N0", "17", "17"},
      {"N2;100;%", "0,055", "5,50 %"},
      {"N2;%", "5", "5,00 %"},
      {"N0;1000;kr", "2", "2000 kr"},
      {"N2;100", "0,5", "50,00"},
      {"T0;1000;kr", "1234", "1.234.000 kr"},
      {"##.##.####", "01022025", "01.02.2025"},
      {"DD.MM.YYYY", "1234", "12.34."},
      {"####.##.#####", "12345678903", "1234.56.78903"},
      {"{ABCDEF}###", "ABC", "ABC"},
      {"___-__", "12 34", "12-34"},
      {"A", "fritt", "fritt"},
      {"T2", "", ""},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Shown(c.mask, c.stored), c.shown) << c.mask << " " << c.stored;
}

// The reverse direction: the display text is read back into the stored form. A factor divides and
// adds its digits to the decimals, so "5,50 %" under "N2;100;%" stores "0,0550" with four
// decimals. "N2" keeps "12,5" as typed, without padding.
TEST(FilterFormat, DisplayTextBackToStoredValue) {
  const FormatCase cases[] = {
      {"T2", "1234,50", "1.234,50"},
      {"N2;100;%", "0,0550", "5,50 %"},
      {"##.##.####", "01022025", "01.02.2025"},
      {"T0;1000;kr", "1,234", "1.234 kr"},
      {"{*}####", "AB12", "A-B 12"},
      {"N2", "12,5", "12,5"},
  };
  for (const FormatCase& c : cases) {
    TTextFilter filter;
    filter.SetMask(c.mask);
    EXPECT_EQ(filter.UnformatStr(c.shown), c.stored) << c.mask << " " << c.shown;
  }
}

// Formatting then unformatting through SetStr and GetStr must give back exactly the stored text,
// sign and padded decimals included.
TEST(FilterFormat, RoundTripKeepsTheStoredValue) {
  const FormatCase cases[] = {
      {"T2", "1234,50", ""}, {"T0", "1234567", ""}, {"N2", "-12,25", ""},
      {"##.##.####", "31122024", ""}, {"N2;100;%", "0,1250", ""}, {"____", "1234", ""},
  };
  for (const FormatCase& c : cases) {
    TTextFilter filter;
    filter.SetMask(c.mask);
    filter.SetStr(c.stored);
    EXPECT_EQ(filter.GetStr(), c.stored) << c.mask;
  }
}

// One filter is reused, so each SetMask must fully replace the previous analysis. "T2-H0" gives
// both signs with hidden zero and thousands; "N0--" gives negative only and no grouping. A bare
// "N" counts as a whole number with zero decimals.
TEST(FilterMask, AnalysisOfTheObjectForm) {
  TFilter f;
  f.SetMask("T2-H0");
  EXPECT_EQ(f.Kind(), mkAmount);
  EXPECT_EQ(f.Decimals(), 2);
  EXPECT_EQ(f.SignMode(), smBoth);
  EXPECT_TRUE(f.HideZero());
  EXPECT_TRUE(f.Thousands());
  f.SetMask("N0--");
  EXPECT_EQ(f.Kind(), mkWholeNumber);
  EXPECT_EQ(f.SignMode(), smNegative);
  EXPECT_FALSE(f.HideZero());
  EXPECT_FALSE(f.Thousands());
  f.SetMask("N2;100;%");
  EXPECT_EQ(f.Kind(), mkScaled);
  EXPECT_DOUBLE_EQ(f.Factor(), 100);
  EXPECT_EQ(f.Postfix(), "%");
  f.SetMask("N");
  EXPECT_EQ(f.Kind(), mkWholeNumber);
  EXPECT_EQ(f.Decimals(), 0);
}

// An empty mask on a filter is ignored: the "T2" analysis still formats the value.
TEST(FilterMask, EmptyMaskKeepsThePreviousAnalysis) {
  TTextFilter f;
  f.SetMask("T2");
  f.SetMask("");
  EXPECT_EQ(f.FormatStr("1234,5"), "1.234,50");
}

// Unlike a filter, the free function has no previous mask, so an empty mask returns the value
// untouched.
TEST(FormatWithMask, EmptyMaskShowsTheValueWhateverCameBefore) {
  EXPECT_EQ(FormatWithMask("1234,5", "T2"), "1.234,50");
  EXPECT_EQ(FormatWithMask("1234,5", ""), "1234,5");
}

// A mask of "text[code]" items joined by backslashes shows the text of a matching code; an unknown
// code such as "7" is shown as it is. Without brackets each text is its own code.
TEST(FormatWithMask, ChoiceListShowsTheTextOfTheCode) {
  EXPECT_EQ(FormatWithMask("0", "Ja[1]\\Nei[0]"), "Nei");
  EXPECT_EQ(FormatWithMask("7", "Ja[1]\\Nei[0]"), "7");
  EXPECT_EQ(FormatWithMask("Gr\xF8nn", "R\xF8" "d\\Gr\xF8nn"), "Gr\xF8nn");
}

// Fixed length counts the mask's input positions: "##:##" gives 5, and a braced set before "####"
// is not counted, giving 4. "{AB}x#" gives 0. A postfix alone makes "T1;%" scaled with factor 1.
TEST(FreeMaskFunctions, AnalyzeMask) {
  struct Case {
    const char* mask;
    TMaskKind kind;
    int decimals;
    bool sign;
    double factor;
    const char* postfix;
    int fixed;
  } cases[] = {
      {"A", mkFreeText, 0, false, 1, "", 0},
      {"N2", mkNumber, 2, false, 1, "", 0},
      {"N0", mkWholeNumber, 0, false, 1, "", 0},
      {"N2-", mkNumber, 2, true, 1, "", 0},
      {"N2-;100;%", mkScaled, 2, true, 100, "%", 0},
      {"T0", mkAmount, 0, false, 1, "", 0},
      {"T1;%", mkScaled, 1, false, 1, "%", 0},
      {"##:##", mkLiteral, 0, false, 1, "", 5},
      {"__.__", mkTemplate, 0, false, 1, "", 5},
      {"{*}####", mkLiteral, 0, false, 1, "", 4},
      {"{ABCDEF}###", mkLiteral, 0, false, 1, "", 3},
      {"{AB}x#", mkLiteral, 0, false, 1, "", 0},
  };
  for (const Case& c : cases) {
    TMaskInfo info = AnalyzeMask(c.mask);
    EXPECT_EQ(info.kind, c.kind) << c.mask;
    EXPECT_EQ(info.decimals, c.decimals) << c.mask;
    EXPECT_EQ(info.sign, c.sign) << c.mask;
    EXPECT_DOUBLE_EQ(info.factor, c.factor) << c.mask;
    EXPECT_EQ(info.postfix, c.postfix) << c.mask;
    EXPECT_EQ(info.fixedLength, c.fixed) << c.mask;
  }
}

// Scaled unformatting divides and widens: "1.250,00 %" under "T2;100;%" becomes "12,5000".
// UnformatDisplayText drops points only for amounts; under "N2" "1.234" stays as typed.
TEST(FreeMaskFunctions, FormatAndUnformatByKind) {
  EXPECT_EQ(FormatValue(mkAmount, "T2", "1234,5"), "1.234,50");
  EXPECT_EQ(FormatValue(mkAmount, "T0", "001234"), "1.234");
  EXPECT_EQ(FormatValue(mkScaled, "T0;1000", "1234"), "1.234.000");
  EXPECT_EQ(FormatValue(mkLiteral, "##.##.####", "01022025"), "01.02.2025");
  EXPECT_EQ(UnformatValue(mkNumber, "N2", "1.234,5"), "1234,50");
  EXPECT_EQ(UnformatValue(mkAmount, "T0", "1.234"), "1234");
  EXPECT_EQ(UnformatValue(mkScaled, "T2;100;%", "1.250,00 %"), "12,5000");
  EXPECT_EQ(UnformatValue(mkLiteral, "##.##", "12.34"), "1234");
  EXPECT_EQ(UnformatValue(mkLiteral, "{AB}##", "A.B"), "A.B");
  EXPECT_EQ(UnformatDisplayText(mkAmount, "T0", "1.234"), "1234");
  EXPECT_EQ(UnformatDisplayText(mkNumber, "N2", "1.234"), "1.234");
  // Blanks and no-break spaces between digits group them; øre in whole
  // kroner are rounded.
  EXPECT_EQ(UnformatDisplayText(mkAmount, "T2", "1 000 000"), "1000000");
  EXPECT_EQ(UnformatDisplayText(mkAmount, "T2", "12\xA0" "345,67"), "12345,67");
  EXPECT_EQ(UnformatDisplayText(mkAmount, "T0", "12.345,67"), "12346");
  EXPECT_EQ(UnformatDisplayText(mkAmount, "T0-", "-1.500,50"), "-1501");
  EXPECT_EQ(UnformatDisplayText(mkWholeNumber, "N0", " 1 000 "), "1000");
  EXPECT_EQ(UnformatDisplayText(mkAmount, "T0", "1000 kr"), "1000 kr");
}

// CharAllowedByMask takes the character by reference and may change it: under "N2" a typed '.'
// becomes ','. A whole-kroner amount accepts ',' or '.' as ',' so øre can be rounded later, while
// "N0" refuses both comma and minus.
TEST(FreeMaskFunctions, CharAllowedByMask) {
  struct Case {
    const char* mask;
    char typed;
    bool allowed;
    char after;
  } cases[] = {
      {"####", '5', true, '5'},     {"####", 'a', false, 'a'},   {"{*}####", '-', true, '-'},
      {"{ABCDEF}###", 'b', true, 'b'}, {"{ABCDEF}###", 'G', false, 'G'}, {"A", ' ', true, ' '},
      {"A", '\x1f', false, '\x1f'}, {"N2", '.', true, ','},      {"N0", ',', false, ','},
      {"N0", '-', false, '-'},     {"DD.MM.YYYY", '1', true, '1'}, {"DD.MM.YYYY", '.', false, '.'},
      {"X", '1', false, '1'},      {"__-__", '7', true, '7'},
      // An amount in whole kroner takes the øre typed, to round them.
      {"T0", ',', true, ','},      {"T0", '.', true, ','},      {"T0-", ',', true, ','},
  };
  // ch is copied per case because the call may rewrite it; the second check confirms the rewrite
  // or that none happened.
  for (const Case& c : cases) {
    char ch = c.typed;
    EXPECT_EQ(CharAllowedByMask(c.mask, ch), c.allowed) << c.mask << " " << c.typed;
    EXPECT_EQ(ch, c.after);
  }
}

// "{*}" keeps letters and digits and drops the dash and blank; a byte above 127 in the input is
// kept too. A braced letter set drops digits: "ABCXF1" keeps only "ABCF".
TEST(FreeMaskFunctions, MaskCharSetOfStarSetKeepsLettersAndDigits) {
  EXPECT_EQ(kor::KeepChars("ab-1 Z\xE6", MaskCharSet("{*}####")), "ab1Z\xE6");
  EXPECT_EQ(kor::KeepChars("a1b2", MaskCharSet("##")), "12");
  EXPECT_EQ(kor::KeepChars("ABCXF1", MaskCharSet("{ABCDEF}###")), "ABCF");
}

// FormatLiteral inserts the mask's literals between the typed characters and stops after the
// literal that follows the last one typed, so "1234" gives "12.34."; characters past the mask are
// appended. FormatTemplate and NormalizeTemplate work on '_' placeholders, each case showing how
// blanks and unfilled positions are collapsed.
TEST(FreeMaskFunctions, LiteralAndTemplateFormatting) {
  struct Case {
    const char* mask;
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"##.##.####", "12345678", "12.34.5678"}, Case{"##.##.####", "1234", "12.34."},
                        Case{"##.##.####", "123456789", "12.34.56789"}, Case{"##:##", "", ""}}) {
    std::string t = c.in;
    FormatLiteral(t, c.mask);
    EXPECT_EQ(t, c.out) << c.mask << " " << c.in;
  }
  for (const Case& c : {Case{"___-__", "12 34", "12-34"}, Case{"___-__", "1_ 3", "10-3"}, Case{"___-__", "12 __", "12-"},
                        Case{"__ __ __", "  12 34", "12 34"}, Case{"___-__", "", ""}}) {
    std::string t = c.in;
    FormatTemplate(t, c.mask);
    EXPECT_EQ(t, c.out) << "template " << c.mask << " '" << c.in << "'";
  }
  for (const Case& c : {Case{"___-__", "", "_-_"}, Case{"___-__", "12", "12-_"}, Case{"___-__", "1_-34", "1_-34"}}) {
    std::string t = c.in;
    NormalizeTemplate(t, c.mask);
    EXPECT_EQ(t, c.out) << "normalize " << c.mask << " '" << c.in << "'";
  }
}

// Grouping drops leading zeros ("0012" gives "12") but keeps a lone "0", and groups only the whole
// part. PadDecimals adds a leading zero to ",5", leaves an empty string empty, and with zero
// decimals still appends a bare comma.
TEST(FreeMaskFunctions, ThousandsAndDecimals) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"1234567,5", "1.234.567,5"}, Case{"-1234", "-1.234"}, Case{"-123", "-123"},
                        Case{"0012", "12"}, Case{"0,5", "0,5"}, Case{"0", "0"}, Case{"123", "123"}}) {
    std::string t = c.in;
    InsertThousandSeparators(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
  for (const Case& c : {Case{"5", "5,00"}, Case{",5", "0,5"}, Case{"1,5", "1,50"}, Case{"", ""}}) {
    std::string t = c.in;
    PadDecimals(t, 2);
    EXPECT_EQ(t, c.out) << c.in;
  }
  std::string bare = "5";
  PadDecimals(bare, 0);
  EXPECT_EQ(bare, "5,");
}

// What a field must be wide enough to show, from its mask and maximum length.
// An amount as letters, web pages, spreadsheets and calculators write it
// reads as the same figures typed: a currency word or sign around it left
// out; what is no one amount the field takes is refused.
TEST(FreeMaskFunctions, ReadPastedNumber) {
  // Worked rules for amounts: one point followed by three digits is grouping ("1.500" gives
  // "1500"), otherwise a decimal point ("7.5" gives "7,5"). "1,500" is read as "1,50", but "1,505"
  // and "0.125" are refused for a third non-zero decimal, as are mixed separators like "1,000.50".
  // A minus is refused when the mask has no "-".
  const struct Case {
    const char* mask;
    const char* text;
    const char* value;  // nullptr: refused
  } cases[] = {
      {"T2-", "500", "500"},
      {"T2-", "500\n", "500"},
      {"T2-", "kr 1 000", "1000"},
      {"T2-", "kr 1.000,-", "1000"},
      {"T2-", "NOK 1 000", "1000"},
      {"T2-", "kr 12 345,67", "12345,67"},
      {"T2-", "kr\xA0" "12\xA0" "345,67", "12345,67"},
      {"T2-", "1 000 kr", "1000"},
      {"T2-", "Kr. 250", "250"},
      {"T2-", "1500.50", "1500,50"},
      {"T2-", "7.5", "7,5"},
      {"T2-", "1.500", "1500"},
      {"T2-", "12.345.678,9", "12345678,9"},
      {"T2-", "1,500", "1,50"},
      {"T2-", ",5", "0,5"},
      {"T2-", "-2500", "-2500"},
      {"T2-", "kr -1 000", "-1000"},
      {"T0", "12 345,67", "12345,67"},
      {"T2-", "1,505", nullptr},
      {"T2-", "0.125", nullptr},
      {"T2-", "1,000.50", nullptr},
      {"T2-", "1.000 000", nullptr},
      {"T2-", "12 34", nullptr},
      {"T2-", "kr", nullptr},
      {"T2-", "abc", nullptr},
      {"T2-", "1 000 EUR", nullptr},
      {"T2-", "500 + 200", nullptr},
      {"T2", "-500", nullptr},
      {"T2-", "", nullptr},
      // A rate reads "." as its comma, as typed, and leaves a "%" out; a
      // whole number groups its thousands with points.
      {"N3", "2.5", "2,5"},
      {"N3", "2,5", "2,5"},
      {"N3", "2,50 %", "2,50"},
      {"N3", "2.5%", "2,5"},
      {"N3", "1.250", "1,250"},
      {"N3", "2,5000", "2,500"},
      {"N0", "1.000", "1000"},
      {"N0", "12 000", "12000"},
      {"N3", "2,5001", nullptr},
      {"N3", "1.000.000", "1000000"},
      {"N2", "1.234,5", "1234,5"},
      {"N3", "2.5.1", nullptr},
      {"N3", "kr 2,5", nullptr},
      {"N3", "-2,5", nullptr},
      {"N3", "%", nullptr},
      {"N0", "2.5", nullptr},
      {"T2", "50 %", nullptr},
  };
  for (const Case& c : cases) {
    // A sentinel that shows whether a refused paste left the output value alone; only read values
    // are compared.
    std::string value = "(untouched)";
    // The sign flag passed is whether the mask ends with "-", the same rule the mask analysis
    // uses.
    const bool read = ReadPastedNumber(c.mask, std::string_view(c.mask).ends_with("-"), c.text, value);
    EXPECT_EQ(read, c.value != nullptr) << c.mask << " [" << c.text << "]";
    if (c.value) {
      EXPECT_EQ(value, c.value) << c.mask << " [" << c.text << "]";
    }
  }
  // Pasted over a selection, or into the figure at the caret.
  std::string text = "1.000,00";
  int caret = 0;
  EXPECT_TRUE(PasteIntoNumber("T2", false, text, caret, 0, 8, "kr 4 000"));
  EXPECT_EQ(text, "4.000");
  EXPECT_EQ(caret, 5);
  text = "12";
  EXPECT_TRUE(PasteIntoNumber("T2", false, text, caret, 2, 0, "345"));
  EXPECT_EQ(text, "12.345");
  EXPECT_EQ(caret, 6);
  text = "1,5";
  EXPECT_FALSE(PasteIntoNumber("T2", false, text, caret, 3, 0, "55"));
  EXPECT_EQ(text, "1,5");
  // A rate's figure, pasted over the whole of it or after its comma.
  text = "1,000";
  EXPECT_TRUE(PasteIntoNumber("N3", false, text, caret, 0, 5, "2,50 %"));
  EXPECT_EQ(text, "2,50");
  EXPECT_EQ(caret, 4);
  text = "1,";
  EXPECT_TRUE(PasteIntoNumber("N3", false, text, caret, 2, 0, "25"));
  EXPECT_EQ(text, "1,25");
  text = "1,000";
  EXPECT_FALSE(PasteIntoNumber("N3", false, text, caret, 5, 0, "2.5"));
  EXPECT_EQ(text, "1,000");
}

// The widest texts use the digit 8 as far as the maximum length allows with its separators: "T0"
// at 12 gives "888.888.888", 11 characters, since one more digit would need 13. A choice list
// gives every item text; free text, an empty mask and a zero length give none.
TEST(FreeMaskFunctions, WidestTextsOfAField) {
  struct Case {
    const char* mask;
    int maxLen;
    std::vector<std::string> widest;
  } cases[] = {
      {"DD.MM.YYYY", 10, {"88.88.8888"}},
      {"##:##", 0, {"88:88"}},
      {"T2", 14, {"888.888.888,00"}},
      {"T0", 12, {"888.888.888"}},
      {"T2-", 12, {"-888.888,00"}},
      {"N3", 7, {"888,000"}},
      {"N0", 3, {"888"}},
      {"N2;100;%", 8, {"800,00 %"}},
      {"M\xE5nedlig[1]\\Kvartalsvis[3]\\Bare ved slutt[13]", 16, {"M\xE5nedlig", "Kvartalsvis", "Bare ved slutt"}},
      {"A", 40, {}},
      {"", 30, {}},
      {"N2", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WidestMaskTexts(c.mask, c.maxLen), c.widest) << c.mask;
}

// Minutes written "mm" after hours become "nn", date letters become upper case, and an "HHMM" time
// is moved after the date as "hh:nn".
TEST(FreeMaskFunctions, DateTimeFormatToPlatform) {
  EXPECT_EQ(DateTimeFormatToPlatform("dd.mm.yyyy hh:mm"), "DD.MM.YYYY hh:nn");
  EXPECT_EQ(DateTimeFormatToPlatform("HHMM dd.mm.yy"), "DD.MM.YY hh:nn");
  EXPECT_EQ(DateTimeFormatToPlatform("mm:ss"), "nn:ss");
  EXPECT_EQ(DateTimeFormatToPlatform("YYYY.MM.DD"), "YYYY.MM.DD");
}

// Each key needs Ctrl: "+" without it is not recognised, nor is Ctrl itself or a letter. Several
// keys give the same operator, and F12 is recognised with an empty one. The operator is checked
// only when the key is recognised.
TEST(FreeMaskFunctions, CalculatorKeys) {
  struct Case {
    int key;
    unsigned char shift;
    bool recognised;
    const char* op;
  } cases[] = {
      {VK_DIVIDE, ssCtrl, true, "/"},      {VK_7, ssCtrl, true, "/"},        {47, ssCtrl, true, "/"},
      {VK_MULTIPLY, ssCtrl, true, "*"},    {VK_OEM_2, ssCtrl, true, "*"},    {VK_ADD, ssCtrl, true, "+"},
      {VK_OEM_PLUS, ssCtrl | ssShift, true, "+"}, {VK_SUBTRACT, ssCtrl, true, "-"}, {VK_OEM_MINUS, ssCtrl, true, "-"},
      {VK_F12, ssCtrl, true, ""},          {VK_ADD, 0, false, ""},           {VK_CONTROL, ssCtrl, false, ""},
      {VK_A, ssCtrl, false, ""},
  };
  for (const Case& c : cases) {
    std::string op = "?";
    EXPECT_EQ(CalculatorKeyOp(c.key, c.shift, op), c.recognised) << c.key;
    if (c.recognised) {
      EXPECT_EQ(op, c.op) << c.key;
    }
  }
}

// The base choice filter throws EFilterError for operations a derived filter must supply, with the
// method named in the message; FAIL runs only if no exception came.
TEST(Filters, BaseOperationsMustBeOverridden) {
  TChoiceFilter f;
  try {
    f.GetStr();
    FAIL();
  } catch (const EFilterError& e) {
    EXPECT_STREQ(e.what(), "GetStr must be overridden");
  }
  EXPECT_THROW(f.GetDecimals(), EFilterError);
}

// With SaveLiterals on, the stored value read back includes the mask's literals.
TEST(Filters, SaveLiteralsStoresTheDisplayText) {
  TTextFilter f;
  f.SetMask("##.##.####");
  f.SetStr("01022025");
  EXPECT_EQ(f.GetStr(), "01022025");
  f.SetSaveLiterals(true);
  EXPECT_EQ(f.GetStr(), "01.02.2025");
}

// Changing the mask reformats the value already held, so "1234" under "N0" shows "1.234,00" under
// "T2". A negative integer passes through the "N0-" filter both as integer and as float.
TEST(Filters, NewMaskShowsTheCurrentTextAgain) {
  TTextFilter f;
  f.SetMask("N0");
  f.SetStr("1234");
  f.SetMask("T2");
  EXPECT_EQ(f.GetFmtStr(), "1.234,00");
  f.SetMask("N0-");
  f.SetAsInteger(-5);
  EXPECT_EQ(f.GetAsInteger(), -5);
  EXPECT_DOUBLE_EQ(f.GetAsFloat(), -5);
}

// Codes are matched by UnformatStr regardless of case, and an unknown code formats to "" here,
// unlike FormatWithMask. ItemIndex counts from 0, while ChoiceIndexOf counts from 1 and returns 0
// when nothing matches.
TEST(ChoiceList, CodesAndTexts) {
  TChoiceTextFilter f;
  f.GetList().SetText("Ja[1]\\Nei[0]");
  EXPECT_EQ(f.GetList().Count(), 2);
  EXPECT_EQ(f.FormatStr("0"), "Nei");
  EXPECT_EQ(f.UnformatStr("ja"), "1");
  EXPECT_EQ(f.FormatStr("9"), "");
  f.SetStr("0");
  EXPECT_EQ(f.GetFmtStr(), "Nei");
  EXPECT_EQ(f.ItemIndex(), 1);
  f.SetItemIndex(0);
  EXPECT_EQ(f.GetStr(), "1");
  EXPECT_EQ(ChoiceIndexOf("Ja[1]\\Nei[0]", "0"), 2);
  EXPECT_EQ(ChoiceIndexOf("Ja[1]\\Nei[0]", "kanskje"), 0);
}

// Without codes, unformatting matches the text regardless of case and returns the list's own
// spelling; any other value formats unchanged. ItemCode past the end gives "".
TEST(ChoiceList, WithoutCodesTheTextIsTheCode) {
  TChoiceFilter f;
  f.GetList().SetText("R\xF8" "d\\Gr\xF8nn");
  EXPECT_EQ(f.UnformatStr("GR\xD8NN"), "Gr\xF8nn");
  EXPECT_EQ(f.FormatStr("hva som helst"), "hva som helst");
  EXPECT_EQ(f.ItemCode(1), "Gr\xF8nn");
  EXPECT_EQ(f.ItemCode(5), "");
}

// "text=code" is stored as "text[code]". Add returns the new count, and an empty item adds nothing
// and returns 0. A backslash inside an item survives Get and IndexOf, which matches text or code
// regardless of case. Put out of range throws and leaves the count at 3.
TEST(ChoiceList, PutGetAddAndIndexErrors) {
  TChoiceList list;
  EXPECT_EQ(list.Add("Privat=P"), 1);
  EXPECT_EQ(list.Get(0), "Privat[P]");
  EXPECT_EQ(list.Add(""), 0);
  list.Add("C:\\mappe[M]");
  list.Add("\xFF" "rlig[Y]");
  EXPECT_EQ(list.Get(1), "C:\\mappe[M]");
  EXPECT_EQ(list.Get(2), "\xFF" "rlig[Y]");
  EXPECT_EQ(list.IndexOf("c:\\MAPPE"), 1);
  EXPECT_EQ(list.IndexOf("y"), 2);
  EXPECT_THROW(list.Put(5, "x"), EChoiceListError);
  EXPECT_EQ(list.Count(), 3);
  list.Put(0, "Bedrift=B");
  EXPECT_EQ(list.Get(0), "Bedrift[B]");
  list.Insert(0, "Alle=A");
  list.Delete(1);
  EXPECT_EQ(list.GetText(), "Alle[A]\\C:\\mappe[M]\\\xFF" "rlig[Y]");
}

// SetText splits at CR, LF, CRLF and backslash; empty pieces, including a trailing separator, add
// no items.
TEST(ChoiceList, SetTextFromLinesOrBuffer) {
  TChoiceList list;
  list.SetText("En=1\r\nTo=2\n\n");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(1), "To[2]");
  list.SetText("A\rB\\C\\\r");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(2), "C");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// The callback receives the user pointer given with it. Between BeginUpdate and EndUpdate no call
// is made; EndUpdate makes one, and SetText makes exactly one more.
TEST(ChoiceList, ChangeCallbackAfterUpdates) {
  TChoiceList list;
  int calls = 0;
  int marker = 0;
  list.SetOnChange([&](void* user, TChoiceList&) {
    EXPECT_EQ(user, &marker);
    ++calls;
  }, &marker);
  list.BeginUpdate();
  list.Add("a");
  list.Add("b");
  EXPECT_EQ(calls, 0);
  list.EndUpdate();
  EXPECT_EQ(calls, 1);
  list.SetText("x\\y");
  EXPECT_EQ(calls, 2);
}

// Starting at "Beta", 'b' skips to the last matching item after it, "Bingo". At "Bingo" nothing
// follows, so the search wraps over the items up to and including the current one and again takes
// the last match. A letter with no item gives "".
TEST(ChoiceList, FindByFirstLetterTakesTheLastAfterTheCurrent) {
  TChoiceTextFilter f;
  f.GetList().SetText("Alfa[1]\\Beta[2]\\Bravo[3]\\Bingo[4]\\Charlie[5]");
  f.SetStr("2");
  EXPECT_EQ(f.FindByFirstLetter('b'), "4");
  f.SetStr("4");
  EXPECT_EQ(f.FindByFirstLetter('b'), "4");  // wraps to the items up to the current one
  f.SetStr("5");
  EXPECT_EQ(f.FindByFirstLetter('a'), "1");
  EXPECT_EQ(f.FindByFirstLetter('z'), "");
}

namespace {
// Keeps rows and the selection in memory so tests can read what the filter put in the window and
// set a selection for it to read back; clearing resets the selection to -1.
struct FakeListWindow : TChoiceWindow {
  std::vector<std::string> rows;
  int selected = -1;
  void ClearRows() override {
    rows.clear();
    selected = -1;
  }
  void AddRow(const std::string& text) override { rows.push_back(text); }
  int SelectedRow() const override { return selected; }
  void SelectRow(int row) override { selected = row; }
  std::string RowText(int row) const override { return rows[static_cast<std::size_t>(row)]; }
};
}  // namespace

// Attaching fills the window with the item texts and selects the current item's row.
// ReadFromWindow takes the selected row back as the item's code. Switching to cmCurrentOnly
// refills the window with the current item alone, selected at row 0.
TEST(ChoiceEditFilter, FillsShowsAndReadsItsWindow) {
  FakeListWindow window;
  TChoiceEditFilter f(nullptr, cmListBox);
  f.GetList().SetText("Ja[1]\\Nei[0]");
  f.SetStr("0");
  f.AttachWindow(&window);
  EXPECT_EQ(window.rows, (std::vector<std::string>{"Ja", "Nei"}));
  EXPECT_EQ(window.selected, 1);
  window.selected = 0;
  f.ReadFromWindow();
  EXPECT_EQ(f.GetStr(), "1");
  f.SetMode(cmCurrentOnly);
  EXPECT_EQ(window.rows, (std::vector<std::string>{"Ja"}));
  EXPECT_EQ(window.selected, 0);
}
