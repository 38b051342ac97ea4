/*
 * Tests for FieldAnalyzer and three text helpers. FieldAnalyzer splits a field instruction, read
 * from an RTF string stream with optional case data, into words, "letter=value" switches, raw
 * formatted words, form-field details and resolved "@" references. The helpers are BalanceBraces,
 * EscapeMergeValue and NormalizeQuotes. Every analyzer test builds its object through Analyse,
 * then reads it back through WordCount/Argument, the Switches vector or the switch lookups.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/objects/PropertyLists.h"
#include "report/fields/FieldAnalyzer.h"

namespace report {
namespace {

// The constructor reads from a stream, so the text is wrapped in one first; only the reference
// test passes a data object, the others leave it null.
FieldAnalyzer Analyse(const std::string& instruction, kor::IDispatch* data = nullptr) {
  rtf::TRtfStringStream stream(instruction);
  return FieldAnalyzer(stream, data);
}

// Switches are compared as "letter=value" strings, so "\\* MERGEFORMAT" is "*=MERGEFORMAT" and a
// switch without a value is "w=".
struct Case {
  const char* instruction;
  std::vector<std::string> words;     // arguments without quotes
  std::vector<std::string> switches;  // "letter=value"
};

// The cases cover quoted words with blanks, a value stuck to its letter ("\\dn" gives d=n),
// valueless switches, an escaped quote inside a word, quote control words and hex-escaped quote
// bytes as word delimiters, groups reduced to their text, an empty instruction and a repeated
// switch letter.
TEST(FieldAnalyzer, WordsAndSwitches) {
  const Case cases[] = {
      {" MERGEFIELD \"Kunde navn\" \\\\* MERGEFORMAT ", {"MERGEFIELD", "Kunde navn"}, {"*=MERGEFORMAT"}},
      {"DATE \\\\@ \"dd.MM.yyyy\"", {"DATE"}, {"@=dd.MM.yyyy"}},
      {"FILLIN \"Navn\" \\\\dn", {"FILLIN", "Navn"}, {"d=n"}},  // one letter a switch
      {"FILLIN \"P\" \\\\w \\\\d \"x\"", {"FILLIN", "P"}, {"w=", "d=x"}},
      {"QUOTE \"say \\\\\"hi\\\\\"\"", {"QUOTE", "say \"hi\""}, {}},  // an escaped quote stays in the word
      {"IF \\ldblquote a b\\rdblquote  = x", {"IF", "a b", "=", "x"}, {}},
      {"IF \\'93a\\'94 = \\'abb\\'bb", {"IF", "a", "=", "b"}, {}},
      {"QUOTE {\\b bold} text", {"QUOTE", "bold", "text"}, {}},
      {"", {}, {}},
      {"MERGEFIELD navn \\\\* Upper \\\\* MERGEFORMAT", {"MERGEFIELD", "navn"}, {"*=Upper", "*=MERGEFORMAT"}},
  };
  for (const Case& c : cases) {
    FieldAnalyzer a = Analyse(c.instruction);
    std::vector<std::string> words;
    // Argument gives each word without its quotes or formatting, which is the form the expected
    // lists use.
    for (int i = 0; i < a.WordCount(); ++i) words.push_back(a.Argument(i));
    EXPECT_EQ(words, c.words) << c.instruction;
    // The whole vector is compared, so switch order matters and both "*" switches of the last case
    // must appear.
    EXPECT_EQ(a.Switches, c.switches) << c.instruction;
  }
}

TEST(FieldAnalyzer, SwitchLookups) {
  // The keyword is written in lower case here, but Keyword reports it upper-cased.
  FieldAnalyzer a = Analyse("mergefield navn \\\\* Upper \\\\# \"0,00\" \\\\X");
  EXPECT_EQ(a.Keyword(), "MERGEFIELD");
  // A switch value matches regardless of case ("Upper" against "UPPER"), while the switch letter
  // must match exactly.
  EXPECT_TRUE(a.HasSwitch('*', "UPPER"));
  EXPECT_FALSE(a.HasSwitch('*', "LOWER"));
  EXPECT_TRUE(a.HasSwitch('X', ""));
  EXPECT_FALSE(a.HasSwitch('x', ""));  // HasSwitch counts case
  EXPECT_EQ(a.SwitchValue('x', "none"), "none");  // empty value gives the fallback
  EXPECT_EQ(a.SwitchValue('#', ""), "0,00");
  // With false the letter matches in either case; with true only the exact letter counts, so 'x'
  // does not find "\\X".
  EXPECT_TRUE(a.HasSwitchLetter('x', false));
  EXPECT_FALSE(a.HasSwitchLetter('x', true));
  // The rest after the word comes back with a trailing blank, and an absent word gives an empty
  // string.
  EXPECT_EQ(Analyse("PRIVATE SET a b c").TextAfterWord("SET"), "a b c ");
  EXPECT_EQ(Analyse("PRIVATE SET").TextAfterWord("GET"), "");
}

TEST(FieldAnalyzer, FormattingAndRawWords) {
  // Six words: IF, 1, =, 1, ja, nei; the bold group opened before the keyword is kept as
  // LeadingFormatting.
  FieldAnalyzer a = Analyse("{\\b IF} 1 = 1 \"{\\i ja}\" nei");
  EXPECT_EQ(a.LeadingFormatting, "{\\b ");
  ASSERT_EQ(a.WordCount(), 6);
  // The formatting in force, then the word with its own formatting.
  EXPECT_EQ(a.RawWord(4).Text, "{\\b }{\\i ja}");
  EXPECT_EQ(a.Argument(4), "ja");
  // The form-field destination is parsed into FormField, taking its name from the ffname group.
  FieldAnalyzer f = Analyse("FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Kunde}}}");
  ASSERT_TRUE(f.FormField);
  EXPECT_EQ(f.FormField->Name, "Kunde");
}

TEST(FieldAnalyzer, ReferencesBecomeTextMarkedAsValues) {
  // Navn holds text that looks like a field, and Peker holds a reference, to test that values are
  // not resolved again.
  kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
  data->SetProperty("Navn", kor::Variant("{\\field x}"));
  data->SetProperty("Peker", kor::Variant("@Navn"));
  // Words: the keyword, @Navn, a quoted lower-case "@navn" that still resolves, an unknown name
  // that gives an empty word, and @Peker.
  FieldAnalyzer a = Analyse("QUOTE @Navn \"@navn\" @Ukjent @Peker", data.get());
  ASSERT_EQ(a.WordCount(), 5);
  EXPECT_EQ(a.Words[1], "{\\field x}");
  // WordMarks has one mark byte per byte of the substituted value: "{\\field x}" has 10 bytes, so
  // 10 marks.
  EXPECT_EQ(a.WordMarks[1], std::string(10, '\1'));
  EXPECT_EQ(a.Words[2], "{\\field x}");
  EXPECT_EQ(a.Words[3], "");
  EXPECT_EQ(a.Words[4], "@Navn");  // a value's "@" is text: one level only
  // In RTF form the value is escaped.
  EXPECT_EQ(a.RawWord(1).Text, "\\{\\\\field x\\}");
  // The keyword itself is never a reference.
  EXPECT_EQ(Analyse("@Navn", data.get()).Words[0], "@Navn");
}

// Each unmatched closing brace gets an opener prepended and each unmatched opener gets a closer
// appended. For example, "}}a" has two unmatched closers and becomes "{{}}a".
TEST(FieldText, BalanceBraces) {
  const std::pair<const char*, const char*> cases[] = {
      {"}abc{", "{}abc{}"},
      {"a{b", "a{b}"},
      {"}}a", "{{}}a"},
      {"{a}", "{a}"},
      {"\\{a\\}}", "{\\{a\\}}"},  // escaped braces are text
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(BalanceBraces(in), out) << in;
}

// Backslashes are doubled, braces get a backslash, and each line break ("\r\n" counted as one) is
// preceded by a backslash.
TEST(FieldText, EscapeMergeValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\data", "C:\\\\data"},
      {"{\\field}", "\\{\\\\field\\}"},
      {"a\r\nb", "a\\\r\nb"},
      {"a\nb", "a\\\nb"},
      {"a\rb", "a\\\rb"},
      {"\\rtf1 {\\b x}", "\\\\rtf1 \\{\\\\b x\\}"},  // case data is never RTF
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EscapeMergeValue(in), out) << in;
  // With true, a leading "\\rtf1 " or a bare "\\rtf" is dropped and the rest passes as RTF. A
  // following digit other than 1 stays in the text, and text without the prefix is still escaped.
  EXPECT_EQ(EscapeMergeValue("\\rtf1 {\\b x}", true), "{\\b x}");
  EXPECT_EQ(EscapeMergeValue("\\rtf{\\b x}", true), "{\\b x}");
  EXPECT_EQ(EscapeMergeValue("\\rtf5 x", true), "5 x");
  EXPECT_EQ(EscapeMergeValue("a\\b", true), "a\\\\b");
  // Each pair of quote bytes around a word becomes plain apostrophes.
  EXPECT_EQ(NormalizeQuotes("\x93" "0,00\x94 \x91x\x92 \xABy\xBB"), "'0,00' 'x' 'y'");
}

}  // namespace
}  // namespace report
