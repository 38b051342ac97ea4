#pragma once
// The instruction of a field split into words and switches, and the text
// helpers that put computed values into RTF.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/text/MarkedText.h"
#include "rtf/parse/RtfParser.h"

namespace report {

// The name of a form field (\ffname); the group's other words are read over.
class TFormFieldReader : public rtf::TRtfGroupParser {
 public:
  bool HandleDestination(rtf::TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;

  std::string Name;
};

// Splits an instruction such as  MERGEFIELD "Kunde navn" \* MERGEFORMAT  into
// the keyword, its arguments and its switches. The copier output (FOutput)
// collects every token that is not text: braces, control words and symbols.
// Bytes that came from values (a nested field's result, an "@Name"
// reference) keep their mark beside the words: such a byte is a character of
// the word it stands in, never a quote, a blank between words, an escape or
// a switch.
class FieldAnalyzer : public rtf::TRtfCopier {
 public:
  // appData may be null; with it, arguments written "@Name" become the text
  // of that member, marked as a value.
  FieldAnalyzer(kor::Stream& instruction, kor::IDispatch* appData);

  void HandleToken(rtf::TRtfTokenizer& tokenizer) override;
  void GroupOpen(rtf::TRtfTokenizer& tokenizer) override;
  void GroupClose(rtf::TRtfTokenizer& tokenizer) override;
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;
  void HandleText(rtf::TRtfTokenizer& tokenizer) override;

  int WordCount() const { return static_cast<int>(Words.size()); }
  // Word n; a quoted word without its quotes, doubled quotes read as one.
  std::string Argument(int n) const;
  // Argument(n) with the marks of its bytes.
  kor::MarkedText MarkedArgument(int n) const;
  // Word n as it stands, quotes kept, with its marks.
  kor::MarkedText MarkedWord(int n) const;
  // Word 0 in upper case.
  std::string Keyword() const;
  // The first switch of that letter (any case); fallback when absent or empty.
  std::string SwitchValue(char letter, const std::string& fallback) const;
  // SwitchValue with the marks of its bytes; empty when absent.
  kor::MarkedText MarkedSwitchValue(char letter) const;
  // A switch of exactly that letter whose value in upper case is `value`.
  bool HasSwitch(char letter, const std::string& value) const;
  // Any switch of that letter, with or without a value.
  bool HasSwitchLetter(char letter, bool exactCase) const;
  // Whether the template's own line end (\par, \line) stands before word n.
  bool LineBreakBefore(int n) const;
  // The words after the first one equal to `word` (in upper case), each followed by a blank.
  std::string TextAfterWord(const std::string& word) const;
  // The instruction's text after word n as it is written, for script code:
  // blanks, quotes and backslashes kept (neither switches nor escapes), the
  // template's line ends as line feeds, an "@Name" word as its value.
  kor::MarkedText WrittenTextAfter(int n) const;
  // WrittenTextAfter(n) as the code of a script or a formula: from its first
  // character that is not a blank or a line end, without the general
  // switches that end the instruction (Word's field dialog writes
  // \* MERGEFORMAT after every field it inserts), each run of backslashes
  // one backslash, as a field's text writes one "\\".
  kor::MarkedText CodeAfter(int n) const;

  // 0 between words, 1 after a switch mark, 2 in a plain word, 3 in a
  // quoted word, 4 in a nested QUOTE field's result (\internquote).
  uint8_t State = 0;
  bool Escape = false;
  std::unique_ptr<TFormFieldReader> FormField;
  std::string LeadingFormatting;
  // "letter=value" lines, and beside each the marks of its value.
  std::vector<std::string> Switches;
  std::vector<std::string> SwitchMarks;
  std::vector<std::string> Words;
  std::vector<std::string> WordMarks;
  // Word n as RTF again, with its marks: the formatting in force where it
  // began, then the word with the formatting inside it (quotes left out).
  kor::MarkedText RawWord(size_t n) const;

 private:
  // A character of the instruction, from the text or from a \uN.
  void Character(unsigned char c, bool marked);
  void UnicodeCharacter(int32_t param, bool marked);
  void StartWord(bool isSwitch);
  void Ordinary(unsigned char c, bool marked);
  void AppendRaw(unsigned char c, bool marked);
  void ResolveReferences(kor::IDispatch* appData);
  void SplitSwitches();
  void EraseWord(size_t index);

  // Per word: it began with a switch mark; and the length of the formatting
  // in front of its raw form.
  std::vector<char> switchWords_;
  std::vector<size_t> rawPrefix_;
  // Per word: its raw form after the formatting in front of it, which is
  // the output's start and is not copied for each word (a field of many
  // lines took memory by the square of its length).
  std::vector<std::string> rawTails_;
  std::vector<std::string> rawTailMarks_;
  std::vector<char> lineBreaks_;
  bool lineBreak_ = false;
  // Inside a run a recorded change deleted (\deleted), per open group.
  bool deleted_ = false;
  std::vector<char> deletedOuter_;
  // The substitutes a \uN has (\ucN), per open group, and how many of
  // them are still to come.
  int32_t unicodeSkip_ = 1;
  std::vector<int32_t> unicodeSkipOuter_;
  int32_t pendingSkip_ = 0;
  // The quoted word being read began with a straight quote (").
  bool straightQuote_ = false;
  // The instruction's characters as written, and per word where it starts
  // and ends in them and whether it became a member's value.
  kor::MarkedText written_;
  size_t writtenAt_ = 0;
  std::vector<size_t> writtenStarts_;
  std::vector<size_t> writtenEnds_;
  std::vector<char> resolved_;
};

// A quoted text without its quotes, doubled quotes read as one; other texts unchanged.
std::string Unquote(const std::string& word);
// Unquote for a text with marks: a value's quote characters are text.
kor::MarkedText Unquote(const kor::MarkedText& word);
// The text of a value; empty for Empty, Null and values without a text form.
std::string VariantText(const kor::Variant& value);

// One "{" in front for each level the text closes too many, one "}" at the
// end for each level it leaves open. Escaped braces do not count.
std::string BalanceBraces(const std::string& text);
kor::MarkedText BalanceBraces(const kor::MarkedText& text);
// A value for an RTF result: "\", "{", "}", CR and a lone LF are escaped, so a
// CR LF becomes a paragraph mark. With trustedRtf a value that begins with
// "\rtf" is RTF already and goes in without that word.
std::string EscapeMergeValue(const std::string& text, bool trustedRtf = false);
// EscapeMergeValue, the result marked as a value; RTF that the template
// itself stored (trusted) goes in unmarked.
kor::MarkedText MergeValueAsRtf(const std::string& text, bool trustedRtf = false);
// A text for an RTF result: its value bytes escaped as EscapeMergeValue does
// (and marked), the template's own bytes as they stand.
kor::MarkedText ValueBytesAsRtf(const kor::MarkedText& text);
// The language script code is written in: strings, escapes and comments differ.
enum class ScriptDialect { JScript, VBScript };
// A value for script code, as a literal and never as code: a plain number
// (decimal comma or point) as a number, any other text as a quoted string.
std::string ScriptLiteral(const std::string& value, ScriptDialect dialect = ScriptDialect::JScript);
// Script code of a template in which values stand: each value enters as a
// literal (inside a quoted string of the code, as characters of it; inside
// a comment, as text that cannot end the comment). With decimalCommas a
// comma between digits of the template's own numbers is a decimal point,
// as Norwegian formulas write numbers.
std::string ScriptCode(const kor::MarkedText& code, bool decimalCommas,
                       ScriptDialect dialect = ScriptDialect::JScript);
// Typographic quotes and guillemets become apostrophes.
std::string NormalizeQuotes(const std::string& text);

}  // namespace report
