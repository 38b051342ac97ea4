#pragma once
// The instruction of a field split into words and switches, and the text
// helpers that put computed values into RTF.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch.h"
#include "parse/RtfParser.h"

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
class FieldAnalyzer : public rtf::TRtfCopier {
 public:
  // Marks a switch word until the splitting is done.
  static constexpr char kSwitchMark = '\xF0';

  // appData may be null; with it, arguments written "@Name" become the text
  // of that member, escaped for RTF.
  FieldAnalyzer(kor::Stream& instruction, kor::IDispatch* appData);

  void HandleToken(rtf::TRtfTokenizer& tokenizer) override;
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;
  void HandleText(rtf::TRtfTokenizer& tokenizer) override;

  int WordCount() const { return static_cast<int>(Words.size()); }
  // Word n; a quoted word without its quotes, doubled quotes read as one.
  std::string Argument(int n) const;
  // Word 0 in upper case.
  std::string Keyword() const;
  // The first switch of that letter (any case); fallback when absent or empty.
  std::string SwitchValue(char letter, const std::string& fallback) const;
  // A switch of exactly that letter whose value in upper case is `value`.
  bool HasSwitch(char letter, const std::string& value) const;
  // Any switch of that letter, with or without a value.
  bool HasSwitchLetter(char letter, bool exactCase) const;
  // The words after the first one equal to `word` (in upper case), each followed by a blank.
  std::string TextAfterWord(const std::string& word) const;

  uint8_t State = 0;  // 0 between words, 1 after a switch mark, 2 in a plain word, 3 in a quoted word
  bool Escape = false;
  std::unique_ptr<TFormFieldReader> FormField;
  std::string LeadingFormatting;
  // "letter=value" lines.
  std::vector<std::string> Switches;
  std::vector<std::string> Words;
  // Per word: the formatting in force where it began, then the word with
  // the formatting inside it (quotes left out).
  std::vector<std::string> RawWords;
  // Per word: the member's own text when the word was an "@Name" reference.
  std::vector<std::optional<std::string>> ReferenceValues;

 private:
  void StartWord();
  void Ordinary(unsigned char c);
  void AppendRaw(unsigned char c);
  void ResolveReferences(kor::IDispatch* appData);
  void SplitSwitches();
  void EraseWord(size_t index);
};

// A quoted text without its quotes, doubled quotes read as one; other texts unchanged.
std::string Unquote(const std::string& word);
// The text of a value; empty for Empty, Null and values without a text form.
std::string VariantText(const kor::Variant& value);

// One "{" in front for each level the text closes too many, one "}" at the
// end for each level it leaves open. Escaped braces do not count.
std::string BalanceBraces(const std::string& text);
// A value for an RTF result: "\", "{", "}", CR and a lone LF are escaped, so a
// CR LF becomes a paragraph mark. With trustedRtf a value that begins with
// "\rtf" is RTF already and goes in without that word.
std::string EscapeMergeValue(const std::string& text, bool trustedRtf = false);
// A value for script code, as a literal and never as code: a plain number
// (decimal comma or point) as a number, any other text as a quoted string.
std::string ScriptLiteral(const std::string& value);
// Typographic quotes and guillemets become apostrophes.
std::string NormalizeQuotes(const std::string& text);

}  // namespace report
