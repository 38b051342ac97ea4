/*
 * Tests the text and number helpers: decimal output with ',' as the decimal sign and '.' grouping
 * thousands, lenient and strict parsing, case-blind comparing and searching that also folds
 * one-byte Norwegian letters, trimming, fields and parts, and error texts. Most tests are tables
 * whose failing input is streamed into the message, so a broken case names itself. Positions and
 * field numbers are 1-based throughout, and 0 means not found.
 */
#include "library/KorUtils.h"
#include "library/script/ScriptFormat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kor;

// Halves round away from zero, as in 0.125 → 0,13 and -0.5 → -1. 2.675 and 1.005, whose doubles
// lie just under the half, still round down, while 999.995 rounds up to 1000,00, so these cases
// fix the exact digit handling. A result that rounds to zero loses its sign, as in -0.001 → 0,00.
TEST(KorText, FormatDecimalRoundsHalvesAwayOnEighteenDigits) {
  struct Case {
    int decimals;
    double value;
    const char* expected;
  } cases[] = {
      {2, 0.125, "0,13"},        {0, 2.5, "3"},          {0, -2.5, "-3"},
      {2, 2.675, "2,67"},        {2, 1.005, "1,00"},     {3, 0, "0,000"},
      {2, -0.001, "0,00"},       {1, 1234567.5, "1234567,5"}, {0, 0.4, "0"},
      {2, 999.995, "1000,00"},   {4, 1e-5, "0,0000"},    {4, 5e-5, "0,0001"},
      {2, 1e20, "100000000000000000000,00"}, {5, 0.1, "0,10000"}, {0, -0.5, "-1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDecimal(c.decimals, c.value), c.expected) << c.value << " at " << c.decimals;
}

TEST(KorText, FormatVariantsTrimBlankAndGroup) {
  // The first two arguments are the fewest and most decimals: trailing zeros are dropped down to
  // the minimum, so 100 → 100 but 2 with a minimum of 1 → 2,0.
  EXPECT_EQ(FormatDecimalTrimmed(0, 2, 100), "100");
  EXPECT_EQ(FormatDecimalTrimmed(0, 2, 1.5), "1,5");
  EXPECT_EQ(FormatDecimalTrimmed(1, 2, 2), "2,0");
  EXPECT_EQ(FormatDecimalOrBlank(2, 0.004), "");
  EXPECT_EQ(FormatDecimalOrBlank(0, 0.5), "");  // halves to even for the blank test
  // 0.5 rounds to 0 for the blank test and so gives blank, while 1.5 rounds to 2 and is written.
  EXPECT_EQ(FormatDecimalOrBlank(0, 1.5), "2");
  EXPECT_EQ(FormatAmount(2, 1234.5), "1.234,50");
  EXPECT_EQ(FormatAmount(0, -123), "-123");
  // The minus sign goes before the groups, and short values get no separator.
  EXPECT_EQ(FormatAmount(0, -1234), "-1.234");
  EXPECT_EQ(FormatAmount(1, 1234567.5), "1.234.567,5");
  EXPECT_EQ(FormatAmount(0, 123456), "123.456");
  EXPECT_EQ(FormatAmountInt64(-1234), "-1.234");
  EXPECT_EQ(FormatAmountInt64(0), "0");
  // The most negative 64-bit value is grouped in full without overflowing.
  EXPECT_EQ(FormatAmountInt64(INT64_MIN), "-9.223.372.036.854.775.808");
  EXPECT_EQ(IntToTextOrBlank(0), "");
  EXPECT_EQ(IntToTextPadded(7, 3), "007");
  EXPECT_EQ(CountDecimals(1.25), 2);
  EXPECT_EQ(CountDecimals(3), 0);
  // 0.1234567 has seven decimals but counts as 5.
  EXPECT_EQ(CountDecimals(0.1234567), 5);
}

// The amount writers and the script's number formats group digits alike.
TEST(KorText, ScriptNumberFormatsGroupAsAmountsDo) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"%.2n", 1234567.891, "1.234.567,89"}, {"%.0n", 999, "999"},     {"%.0n", 1000, "1.000"},
      {"%.1n", -123456.7, "-123.456,7"},    {"%.2m", -1234.5, "kr -1.234,50"}, {"%.2f", 1234567, "1234567,00"},
  };
  // %n and %m group thousands as FormatAmount does, %m puts "kr " before the sign, and %f does not
  // group.
  for (const Case& c : cases) EXPECT_EQ(ScriptFormat(c.format, {Variant(c.value)}), c.text) << c.format;
}

// Leading blanks and one sign are skipped, and digits are read up to the first other character,
// with '$' or 'x' marking hex. The table pins the oddities: "-12a" loses its minus and gives 12,
// "-x10" gives -16, "99999999999" keeps its first nine digits, and "$FFFFFFFF" wraps to -1.
TEST(KorText, TextToIntReadsDigitsBeforeTheFirstStrangeCharacter) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"", 0},       {"  42", 42},   {"+7", 7},          {"-12", -12},       {"15.", 15},
      {"-12a", 12},  {"$1F", 31},    {"0x10", 16},       {"-x10", -16},      {"12 ", 12},
      {"abc", 0},    {"-", 0},       {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"99999999999", 999999999},  {"$FFFFFFFF", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(KorText, TextToFloatTakesCommaOrPoint) {
  EXPECT_DOUBLE_EQ(TextToFloat("12,5"), 12.5);
  EXPECT_DOUBLE_EQ(TextToFloat("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(TextToFloat(" -0,25 "), -0.25);
  EXPECT_DOUBLE_EQ(TextToFloat("1e3"), 1000);
  EXPECT_DOUBLE_EQ(TextToFloat(""), 0);
  // With ',' given as the decimal sign, the currency text and grouping blanks are skipped, so "kr
  // 1 234,50" reads as 1234.5.
  EXPECT_DOUBLE_EQ(TextToFloatKeep("kr 1 234,50", ','), 1234.5);

  double value = -1;
  EXPECT_TRUE(TryTextToFloat("  3,75", value));
  EXPECT_DOUBLE_EQ(value, 3.75);
  // Empty text counts as success with 0.
  EXPECT_TRUE(TryTextToFloat("", value));
  EXPECT_DOUBLE_EQ(value, 0);
  value = 9;
  // Grouped numbers, trailing text and "nan" fail, and a failure leaves the value at 9 as it was.
  EXPECT_FALSE(TryTextToFloat("1.234,5", value));
  EXPECT_FALSE(TryTextToFloat("12kr", value));
  EXPECT_FALSE(TryTextToFloat("nan", value));
  EXPECT_DOUBLE_EQ(value, 9);
}

// The whole text may only be optional blanks, one sign and decimal digits that fit in 32 bits. On
// failure the output keeps the 99 it had.
TEST(KorText, TryTextToInt32TakesOnlyAWholeNumber) {
  const struct {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"42", true, 42},          {" -7 ", true, -7},        {"+3", true, 3},
      {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},  {"", false, 0},            {"-", false, 0},
      {"+-5", false, 0},         {"++5", false, 0},         {"12kr", false, 0},
      {"1,5", false, 0},         {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t value = 99;
    EXPECT_EQ(TryTextToInt32(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
  }
}

TEST(KorText, TextToBoolAndRounding) {
  // Yes-like words and "x" give true, no-like words and "U" give false, and empty or unknown text
  // returns the given default.
  EXPECT_TRUE(TextToBool("ja", false));
  EXPECT_TRUE(TextToBool("x", false));
  EXPECT_FALSE(TextToBool("nei", true));
  EXPECT_FALSE(TextToBool("U", true));
  EXPECT_TRUE(TextToBool("", true));
  EXPECT_FALSE(TextToBool("?", false));
  EXPECT_TRUE(TextToBool("?", true));

  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  // 0.25 rounds away from zero to 0.3.
  EXPECT_DOUBLE_EQ(RoundDecimals(1, 0.25), 0.3);
  EXPECT_EQ(ClampInt64(0, 1, 10), 1);
  EXPECT_EQ(ClampInt64(11, 1, 10), 10);
  EXPECT_EQ(ClampInt64(5, 1, 10), 5);
  double mantissa = 0, exponent = 0;
  // 2500 splits into 2.5 and the power of ten 3.
  SplitMantissaExponent(2500, mantissa, exponent);
  EXPECT_DOUBLE_EQ(exponent, 3);
  EXPECT_DOUBLE_EQ(mantissa, 2.5);
}

TEST(KorText, ComparesWithoutRegardToCaseIncludingNorwegianLetters) {
  // Case-blind equality covers the one-byte Norwegian letters as well as ASCII.
  EXPECT_TRUE(TextEquals("bl\xE5" "b\xE6r", "BL\xC5" "B\xC6R"));
  EXPECT_FALSE(TextEquals("a", "ab"));
  EXPECT_TRUE(TextEqualsFirstN("Abcx", "aBcy", 3));
  // A count past both lengths compares the whole texts.
  EXPECT_TRUE(TextEqualsFirstN("ab", "AB", 5));
  EXPECT_TRUE(TextStartsWith("\xD8stlandet", "\xF8st"));
  EXPECT_TRUE(TextEndsWith("rapport.RTF", ".rtf"));
  EXPECT_FALSE(TextEndsWith("rtf", "x.rtf"));
  // The part to find comes first, and the result is its 1-based position, or 0 for an empty part.
  EXPECT_EQ(PosText("\xE5", "BL\xC5"), 3);
  EXPECT_EQ(PosText("", "abc"), 0);
  EXPECT_EQ(PosTextFrom("a", "abca", 2), 4);
  EXPECT_EQ(PosTextFrom("a", "abca", 1), 1);
  int position = -1;
  // PosOf matches case exactly, so "B" is not in "abc", and on success it stores the 1-based
  // position.
  EXPECT_FALSE(PosOf("B", "abc", position));
  EXPECT_TRUE(PosOf("b", "abc", position));
  EXPECT_EQ(position, 2);
  // The index is 1-based, and 0 means the text is not in the list.
  EXPECT_EQ(IndexOfText("TO", {"en", "to", "tre"}), 2);
  EXPECT_EQ(IndexOfText("fire", {"en", "to"}), 0);
}

// The text is 18 characters, with matches of "sum" at 1, 8 and 16, where the one at 8 begins
// "summen". Backward search finds the last match starting before the start position: from 16 it
// finds 8, from 17 it finds 16. With stWholeWord, 8 is skipped. A forward match must fit inside
// the text, so "SUM" from 17 gives 0.
TEST(KorText, SearchTextHonoursOptionsAndTextEnd) {
  const std::string text = "Sum og summen, SUM";
  struct Case {
    const char* part;
    int start;
    TSearchOptions options;
    int expected;
  } cases[] = {
      {"sum", 1, 0, 1},
      {"sum", 2, 0, 8},
      {"sum", 1, stMatchCase, 8},
      {"sum", 2, stWholeWord, 16},
      {"SUM", 16, stBackward, 8},
      {"SUM", 17, stBackward, 16},
      {"sum", 19, stBackward, 0},              // start beyond the end
      {"sum", 16, stBackward | stWholeWord, 1},
      {"sum", 0, 0, 0},
      {"", 1, 0, 0},
      {"SUM", 17, 0, 0},                       // would run past the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchText(c.part, text, c.start, c.options), c.expected) << c.part << " from " << c.start;
}

TEST(KorText, ReplaceTextLeavesInsertedTextAndPlaceholderSignAlone) {
  // Matching ignores case and inserted text is not searched again, so "ab" → "xaby" on "ABab" ends
  // after two replacements.
  EXPECT_EQ(ReplaceText("ab", "xaby", "ABab"), "xabyxaby");
  EXPECT_EQ(ReplaceText("kr", "NOK", "10 \xA4 og 20 KR"), "10 \xA4 og 20 NOK");
  // An empty pattern leaves the text as is, and matches do not overlap, so "aaa" holds one "aa".
  EXPECT_EQ(ReplaceText("", "x", "abc"), "abc");
  EXPECT_EQ(ReplaceText("aa", "b", "aaa"), "ba");
}

TEST(KorText, TrimmingStrippingAndFiltering) {
  // TrimSpaces removes only spaces and leaves the tab, while TrimText removes all surrounding
  // whitespace.
  EXPECT_EQ(TrimSpaces("  a b \t "), "a b \t");
  EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
  // stripAll trims both ends and collapses each inner run to one character.
  EXPECT_EQ(GetStripStr("--a--b---", '-', stripAll), "a-b");
  EXPECT_EQ(GetStripStr("--a--b---", '-', stripLeft), "a--b---");
  EXPECT_EQ(GetStripStr("----", '-', stripAll), "");
  EXPECT_EQ(GetStripStrSet(" .a. ", CharSetOf(" ."), stripRight | stripLeft), "a");
  // stripMultiple given without any end to strip is refused with EKorError.
  EXPECT_THROW(GetStripStrSet("a", CharSetOf(" "), stripMultiple), EKorError);
  EXPECT_EQ(KeepChars("a1b2", CharRange('0', '9')), "12");
  EXPECT_EQ(FilterChars("a1b2", CharRange('0', '9'), true), "ab");
  // Blank grouping and one comma are allowed, and empty text counts as numeric.
  EXPECT_TRUE(IsNumericText("-1 234,5"));
  EXPECT_TRUE(IsNumericText(""));
  EXPECT_FALSE(IsNumericText("1.234.5"));
  EXPECT_FALSE(IsNumericText("12a"));
  std::string text = "abc";
  // Dropping more characters than the text holds leaves it empty.
  DropLastChars(text, 5);
  EXPECT_EQ(text, "");
  EXPECT_EQ(LastCharCode(""), 0);
  EXPECT_EQ(PenultimateCharCode("ab"), 'a');
  EXPECT_EQ(PenultimateCharCode("a"), 0);
  // The position is 1-based, and a position past the end leaves the text unchanged.
  EXPECT_EQ(DeleteCharAt("abc", 2), "ac");
  EXPECT_EQ(DeleteCharAt("abc", 4), "abc");
  EXPECT_EQ(ReplaceChar(',', '.', "1,5,6"), "1.5.6");
  EXPECT_EQ(PadLeft("5", "", 3), "5");
  // Whole copies of the padding are added, so the result can pass the requested width: "abab5" has
  // 5 characters against 4. An empty padding adds nothing.
  EXPECT_EQ(PadLeft("5", "ab", 4), "abab5");
  EXPECT_EQ(FirstNonBlank({"", "   ", " x "}), "x");
  EXPECT_EQ(JoinNonEmpty(", ", {"a", "", "b"}), "a, b");
  EXPECT_EQ(ConvertDosLetters("\x86\x91\x92\x9B"), "\xE5\xE6\xC6\xF8");
  const char buffer[] = {'a', 'b', 'c', '\0', 'x'};
  // Copying stops at the maximum or at the first zero byte, whichever comes first.
  EXPECT_EQ(CopyPCharMax(buffer, 2), "ab");
  EXPECT_EQ(CopyPCharMax(buffer, 10), "abc");
  // Within the 3 bytes searched, FindChar gives nullptr on a miss and FindCharOrEnd gives the end
  // pointer. ScanToChar stops at the zero byte.
  EXPECT_EQ(FindChar('x', buffer, 3), nullptr);
  EXPECT_EQ(FindCharOrEnd('x', buffer, 3), buffer + 3);
  EXPECT_EQ(ScanToChar(buffer, 'b'), buffer + 1);
  EXPECT_EQ(ScanToChar(buffer, 'x'), buffer + 3);
  EXPECT_TRUE(IsZeroBytes(buffer, 0));
}

TEST(KorText, ProperCaseName) {
  // Words in capitals get a leading capital, while words already in mixed case and the company
  // forms AS, ASA and IL keep theirs.
  EXPECT_EQ(ProperCaseName("OLA NORDMANN AS", false), "Ola Nordmann AS");
  EXPECT_EQ(ProperCaseName("Ola NORDMANN", false), "Ola NORDMANN");
  // With true, blank runs are collapsed and the ends are trimmed, and "og" is lowered.
  EXPECT_EQ(ProperCaseName("  PER  OG  P\xC5L   ASA ", true), "Per og P\xE5l ASA");
  // A hyphen starts a new word, and "v/" is lowered.
  EXPECT_EQ(ProperCaseName("BYGG-OG ANLEGG V/ KARI", false), "Bygg-Og Anlegg v/ Kari");
  EXPECT_EQ(ProperCaseName("\xD8RSTA IL", false), "\xD8rsta IL");
}

TEST(KorText, FieldsAndParts) {
  // Empty fields count, field 0 gives empty text, and a trailing separator makes an empty last
  // field.
  EXPECT_EQ(GetFieldByChar("a;;b", 2, ';'), "");
  EXPECT_EQ(GetFieldByChar("a;;b", 3, ';'), "b");
  EXPECT_EQ(GetFieldByChar("a;b;", 3, ';'), "");
  EXPECT_EQ(GetFieldByChar("a;b", 0, ';'), "");
  EXPECT_EQ(GetFieldByCharP("x,y", 2, ','), "y");
  EXPECT_EQ(GetFieldByCharP(nullptr, 1, ','), "");
  // The text separator ignores case, and an empty separator gives back the whole text.
  EXPECT_EQ(GetFieldByText("enOGtoogtre", 3, "og"), "tre");
  EXPECT_EQ(GetFieldByText("enOGto", 2, "og"), "to");
  EXPECT_EQ(GetFieldByText("abc", 2, ""), "abc");
  // CopyRange takes both ends inclusively and clips to the text, and a reversed or out-of-range
  // span gives empty text.
  EXPECT_EQ(CopyRange("abcdef", 2, 4), "bcd");
  EXPECT_EQ(CopyRange("abcdef", 5, 10), "ef");
  EXPECT_EQ(CopyRange("abcdef", 4, 3), "");
  EXPECT_EQ(CopyRange("abc", 7, 9), "");
  // The markers ignore case. A missing start gives empty text, an empty start reads from the
  // beginning, and a missing end reads to the end of the text.
  EXPECT_EQ(TextBetween("<b>fet</B>", "<B>", "</b>"), "fet");
  EXPECT_EQ(TextBetween("abc", "x", "c"), "");
  EXPECT_EQ(TextBetween("abc", "", "c"), "ab");
  EXPECT_EQ(TextBetween("abc", "a", "x"), "bc");
  // A trailing separator does not make an empty last line.
  EXPECT_EQ(LastLine("en;to;tre;", ";"), "tre");
  EXPECT_EQ(LastLine("", ";"), "");
}

// Each successful split moves the trimmed head into head and removes it and the separator from
// list. When no separator is left, the call returns false, the last item stays in list and head
// keeps the previous item.
TEST(KorText, SplitAtTextEatsAListItemByItem) {
  std::string list = " a ; b ;c";
  std::string head = "keep";
  std::vector<std::string> items;
  while (SplitAtText(list, ";", head, true)) items.push_back(head);
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list, "c");
  EXPECT_EQ(head, "b");
}

// On success the part is cut out of the text. Its markers stay in the text unless ebRemoveMarkers
// is given, and ebWithMarkers copies them into the part. Any listed start may open the part, an
// empty start or no starts at all means the beginning, and an empty end means the end of the text.
// On failure the text is unchanged and part becomes empty.
TEST(KorText, ExtractBetweenAnyCases) {
  struct Case {
    const char* text;
    std::vector<std::string> starts, ends;
    TExtractOptions options;
    bool result;
    const char* part;
    const char* rest;
  } cases[] = {
      {"a[b]c", {"["}, {"]"}, 0, true, "b", "a[]c"},
      {"a[b]c", {"["}, {"]"}, ebWithMarkers, true, "[b]", "a[]c"},
      {"a[b]c", {"["}, {"]"}, ebRemoveMarkers, true, "b", "ac"},
      {"a{b]c", {"[", "{"}, {"]"}, ebRemoveMarkers | ebWithMarkers, true, "{b]", "ac"},
      {"a[b c", {"["}, {"]"}, ebTrim, false, "", "a[b c"},
      {"a[b c", {"["}, {"]", ""}, ebRemoveMarkers, true, "b c", "a"},
      {"abc", {"x"}, {}, ebTrim, false, "", "abc"},
      {"abc", {"", "x"}, {"b"}, 0, true, "a", "bc"},
      {"ab;cd", {}, {";"}, ebRemoveMarkers, true, "ab", "cd"},
      {" ab;cd ", {}, {";"}, ebTrim | ebRemoveMarkers, true, "ab", "cd"},
      {"", {}, {}, 0, false, "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text, part = "old";
    EXPECT_EQ(ExtractBetweenAny(text, c.starts, c.options, part, c.ends), c.result) << c.text;
    EXPECT_EQ(part, c.part) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
  std::string text = "x<a>y";
  std::string part;
  EXPECT_TRUE(ExtractBetween(text, "<", ">", 0, part));
  EXPECT_EQ(part, "a");
}

TEST(KorText, SplitToListKeepsInnerEmptyPartsOnly) {
  std::vector<std::string> list = {"old"};
  // The list is replaced rather than added to, and '|' ends the split. The inner empty part is
  // kept, but the empty part just before '|' is dropped.
  SplitToList(list, "a;;b;|rest", ';', '|');
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
  SplitToList(list, "", ';', '|');
  EXPECT_TRUE(list.empty());
}

namespace sample {
// Polymorphic, so the error text can read the object's class name at run time.
struct TWidget {
  virtual ~TWidget() = default;
};
}  // namespace sample

TEST(KorText, ErrorsNameTheClassAndTheCurrentException) {
  sample::TWidget widget;
  try {
    // The class name appears without its namespace.
    RaiseMissingOverride(&widget, "Paint");
    FAIL();
  } catch (const EKorError& e) {
    EXPECT_STREQ(e.what(), "Manglende overstyring av Paint i klasse TWidget");
  }
  try {
    RaiseMissingOverride("", "");
  } catch (const EKorError& e) {
    EXPECT_STREQ(e.what(), "Manglende overstyring av metode");
  }
  // Outside a handler there is no current exception, so the text is empty.
  EXPECT_EQ(CurrentExceptionText(), "");
  try {
    throw EAbort("stopp");
  } catch (...) {
    // EAbort gives a fixed text rather than its own message.
    EXPECT_EQ(CurrentExceptionText(), "Avbrudd");
  }
  try {
    throw EKorError("Feil i fil");
  } catch (...) {
    EXPECT_EQ(CurrentExceptionText(), "Feil i fil");
  }
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(CurrentExceptionText(), "Ukjent Exception-klasse. Kan ikke hente ut feilmelding");
  }
  std::unique_ptr<int> owned = std::make_unique<int>(1);
  // Ownership moves and the source is left null, and FreeAndClear both frees and nulls.
  std::unique_ptr<int> taken = TakeObject(owned);
  EXPECT_EQ(owned, nullptr);
  FreeAndClear(taken);
  EXPECT_EQ(taken, nullptr);
}

TEST(KorText, IfThenPicksTheReturnOfTheFirstMatchingCase) {
  // Texts are compared without regard to case and numbers across types, so 3 matches 3.0.
  EXPECT_EQ(IfThen(Variant("NEI"), {Variant("ja"), Variant("nei")}, {Variant(1), Variant(2)}).ToInt32(), 2);
  EXPECT_EQ(IfThen(Variant(3), {Variant(1), Variant(3.0)}, {Variant("en"), Variant("tre")}).ToString(), "tre");
  // One extra return serves as the result when no case matches, and without it the result is
  // empty.
  EXPECT_EQ(IfThen(Variant(9), {Variant(1)}, {Variant("en"), Variant("annet")}).ToString(), "annet");
  EXPECT_TRUE(IfThen(Variant(9), {Variant(1)}, {Variant("en")}).IsEmpty());
  try {
    // Fewer returns than cases is refused with EKorError.
    IfThen(Variant(1), {Variant(1), Variant(2)}, {Variant(1)});
    FAIL();
  } catch (const EKorError& e) {
    EXPECT_STREQ(e.what(), "Ikke samsvarende antall i cases og caseReturns i kall til ifthen");
  }
}
