#include "report/fields/FieldAnalyzer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "library/dates/FormatPictures.h"
#include "library/text/FieldSwitches.h"
#include "library/text/KorText.h"
#include "library/text/RtfText.h"
#include "library/text/Win1252.h"

namespace report {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsQuoteChar(unsigned char c) { return c == 34 || c == 147 || c == 148 || c == 171 || c == 187; }

}  // namespace

// ---------------------------------------------------------------------------
// TFormFieldReader

bool TFormFieldReader::HandleDestination(rtf::TRtfTokenizer& tokenizer, bool) {
  if (tokenizer.IsControlWord("ffname")) {
    Name = rtf::ReadRtfGroupText(tokenizer);
    return true;
  }
  return false;
}

bool TFormFieldReader::HandleControl(rtf::TRtfTokenizer&) { return true; }

// ---------------------------------------------------------------------------
// FieldAnalyzer

FieldAnalyzer::FieldAnalyzer(kor::Stream& instruction, kor::IDispatch* appData) {
  // Escapes arrive as text bytes: quotes written \ldblquote or \'93 split words too.
  FRawSymbols = false;
  ParseStream(instruction);
  if (appData) ResolveReferences(appData);
  SplitSwitches();
}

void FieldAnalyzer::HandleToken(rtf::TRtfTokenizer& tokenizer) {
  const size_t before = FOutput->Data().size();
  TRtfCopier::HandleToken(tokenizer);
  if ((State == 3 || State == 4) && !rawTails_.empty()) {
    rawTails_.back() += FOutput->Data().substr(before);
    rawTailMarks_.back() += FOutput->MarksOf(before, FOutput->Data().size() - before);
  }
}

void FieldAnalyzer::GroupOpen(rtf::TRtfTokenizer& tokenizer) {
  HandleToken(tokenizer);
  deletedOuter_.push_back(deleted_ ? 1 : 0);
  unicodeSkipOuter_.push_back(unicodeSkip_);
  pendingSkip_ = 0;
  tokenizer.NextToken();
  if (tokenizer.Kind() != rtf::tkStar) {
    tokenizer.UngetToken();
    return;
  }
  // An optional destination inside the instruction (Word's _GoBack bookmark
  // where the last edit was, an annotation's mark) is no part of its text;
  // only a form field's description is read. Its closing brace is left for
  // the loop, which counts the group.
  tokenizer.NextToken();
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.IsControlWord("formfield")) {
    FormField = rtf::CreateParse<TFormFieldReader>(tokenizer);
    return;
  }
  const rtf::TRtfTokenKind kind = tokenizer.Kind();
  if (kind == rtf::tkGroupOpen || kind == rtf::tkGroupClose) tokenizer.UngetToken();
  if (kind != rtf::tkGroupClose) rtf::SkipRtfGroup(tokenizer);
}

void FieldAnalyzer::GroupClose(rtf::TRtfTokenizer& tokenizer) {
  HandleToken(tokenizer);
  if (!deletedOuter_.empty()) {
    deleted_ = deletedOuter_.back() != 0;
    deletedOuter_.pop_back();
  }
  if (!unicodeSkipOuter_.empty()) {
    unicodeSkip_ = unicodeSkipOuter_.back();
    unicodeSkipOuter_.pop_back();
  }
  pendingSkip_ = 0;
}

bool FieldAnalyzer::HandleControl(rtf::TRtfTokenizer& tokenizer) {
  // A Unicode character (\uN) is one character of the instruction, the
  // substitutes written after it (\ucN of them) none. Kept as formatting,
  // it went in front of a word whose first character then counted as its
  // substitute ("\xAB02932,98"); dropped, its substitutes were the text
  // (with \uc2 the euro twice).
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.WordName() == "u") {
    UnicodeCharacter(tokenizer.Param(), tokenizer.Marked());
    return true;
  }
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.WordName() == "uc")
    unicodeSkip_ = std::max(0, tokenizer.Param());
  // The instruction reads as it stands after its recorded changes: a
  // deleted run's text is no part of it.
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.IsControlWord("deleted")) deleted_ = tokenizer.BoolParam();
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.IsControlWord("plain")) deleted_ = false;
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.IsControlWord("formfield")) {
    FormField = rtf::CreateParse<TFormFieldReader>(tokenizer);
    return true;
  }
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.IsControlWord("internquote") && !deleted_) {
    // The marks around a nested QUOTE field's result: one word, whose
    // quotes and blanks are characters of it. They are no part of the
    // instruction as written, so script code sees the quoted text itself.
    Escape = false;
    // Inside a quoted word the result is part of that word.
    if (State == 3) return true;
    if (State == 4) {
      Words.back() += '"';
      WordMarks.back() += '\0';
      State = 0;
    } else {
      writtenAt_ = written_.size();
      StartWord(false);
      Words.back().assign(1, '"');
      WordMarks.back().assign(1, '\0');
      State = 4;
    }
    return true;
  }
  if (tokenizer.Marked() && tokenizer.Kind() == rtf::tkControl &&
      (tokenizer.WordName() == "par" || tokenizer.WordName() == "tab")) {
    // A value's line end (escaped as a paragraph mark in its field's
    // result) and its TAB (a TAB byte reads as \tab) are characters of its
    // word: filed as formatting, the lines of an address would be joined
    // and the break or the TAB would move in front.
    if (deleted_) return true;
    Escape = false;
    writtenAt_ = written_.size();
    if (tokenizer.WordName() == "tab") {
      written_.Append('\t', true);
      Ordinary('\t', true);
    } else {
      written_.Append("\r\n", true);
      Ordinary('\r', true);
      Ordinary('\n', true);
    }
    return true;
  }
  if (!tokenizer.Marked() && tokenizer.Kind() == rtf::tkControl &&
      (tokenizer.WordName() == "par" || tokenizer.WordName() == "line") && State != 3 && State != 4) {
    // The template's own line end parts words as a blank does, and a
    // script's lines stay lines.
    if (State == 2) State = 0;
    lineBreak_ = true;
    written_.Append('\n', false);
  }
  if (!tokenizer.Marked() && tokenizer.Kind() == rtf::tkControl && tokenizer.WordName() == "tab" && State != 3 &&
      State != 4)
    written_.Append('\t', false);
  const size_t before = FOutput->Data().size();
  TRtfCopier::HandleControl(tokenizer);
  // Text never follows in this output, so a word gets its delimiter here:
  // the formatting is copied in front of words that come later.
  const std::string& text = tokenizer.Text();
  if (tokenizer.Kind() == rtf::tkControl && text.size() > 1 && IsLetter(text[1]) && text.back() != ' ')
    FOutput->WriteText(" ");
  if ((State == 3 || State == 4) && !rawTails_.empty()) {
    rawTails_.back() += FOutput->Data().substr(before);
    rawTailMarks_.back() += FOutput->MarksOf(before, FOutput->Data().size() - before);
  }
  return true;
}

void FieldAnalyzer::HandleText(rtf::TRtfTokenizer& tokenizer) {
  if (pendingSkip_ > 0 && !tokenizer.Marked()) {
    --pendingSkip_;
    return;
  }
  Character(tokenizer.TextByte(), tokenizer.Marked());
}

void FieldAnalyzer::UnicodeCharacter(int32_t param, bool marked) {
  pendingSkip_ = unicodeSkip_;
  if (deleted_) return;
  // RTF writes the code points above 32767 as negative numbers.
  const char32_t code = static_cast<char32_t>(param < 0 ? param + 65536 : param);
  const unsigned char byte = kor::UnicodeToWin1252(code, 0);
  if (byte != 0) {
    // A guillemet is then a quote, a blank a blank, as the byte is.
    Character(byte, marked);
    return;
  }
  // No Windows-1252 character: the word reads "?", its RTF form prints the
  // letter, with the one substitute its own \uc says it has.
  Escape = false;
  writtenAt_ = written_.size();
  written_.Append('?', marked);
  Ordinary('?', marked);
  std::string& tail = rawTails_.back();
  tail.pop_back();
  rawTailMarks_.back().pop_back();
  const std::string letter = "{\\uc1\\u" + std::to_string(param) + "?}";
  tail += letter;
  rawTailMarks_.back() += std::string(letter.size(), marked ? '\1' : '\0');
}

void FieldAnalyzer::Character(unsigned char c, bool marked) {
  if (deleted_) return;
  writtenAt_ = written_.size();
  written_.Append(static_cast<char>(c), marked);
  if (marked) {
    // A value's byte is a character of its word and nothing else; a
    // backslash of the template in front of it takes nothing from it.
    Escape = false;
    Ordinary(c, true);
    return;
  }
  if (Escape) {
    if (State == 0) {
      StartWord(true);
      State = 1;
    }
    Escape = false;
    Ordinary(c, false);
    return;
  }
  if (State == 4 && c == '"') {
    // Doubled in the word, as a quoted word holds its quotes.
    Words.back() += "\"\"";
    WordMarks.back() += std::string(2, '\0');
    AppendRaw(c, false);
    writtenEnds_.back() = written_.size();
    return;
  }
  if (c == ' ' || c == '\t') {
    if (State == 3 || State == 4) {
      Words.back() += static_cast<char>(c);
      WordMarks.back() += '\0';
      AppendRaw(c, false);
      writtenEnds_.back() = written_.size();
    } else {
      State = 0;
    }
    return;
  }
  if (IsQuoteChar(c) && State != 4 && !(State == 3 && straightQuote_ && (c == 171 || c == 187))) {
    if (State == 3) {
      Words.back() += '"';
      WordMarks.back() += '\0';
      writtenEnds_.back() = written_.size();
      State = 0;
    } else {
      StartWord(false);
      Words.back().assign(1, '"');
      WordMarks.back().assign(1, '\0');
      State = 3;
      // Inside a word in straight quotes a guillemet is text, as Word reads
      // it: "\xAB{MERGEFIELD Belop}\xBB" printed nothing.
      straightQuote_ = c == '"';
    }
    return;
  }
  if (c == '\\') {
    Escape = true;
    return;
  }
  Ordinary(c, false);
}

void FieldAnalyzer::StartWord(bool isSwitch) {
  const std::string& output = FOutput->Data();
  if (Words.empty()) LeadingFormatting = output;
  Words.emplace_back();
  WordMarks.emplace_back();
  rawTails_.emplace_back();
  rawTailMarks_.emplace_back();
  switchWords_.push_back(isSwitch ? 1 : 0);
  rawPrefix_.push_back(output.size());
  lineBreaks_.push_back(lineBreak_ ? 1 : 0);
  lineBreak_ = false;
  writtenStarts_.push_back(writtenAt_);
  writtenEnds_.push_back(written_.size());
  resolved_.push_back(0);
}

void FieldAnalyzer::Ordinary(unsigned char c, bool marked) {
  // The template's own "=" opening the instruction is the formula field's
  // keyword also with the formula right after it, as Word's formula dialog
  // writes it ("=ROUND(...)").
  if (State == 2 && Words.size() == 1 && Words[0] == "=" && WordMarks[0][0] == '\0') State = 0;
  if (State == 0) {
    StartWord(false);
    State = 2;
  }
  Words.back() += static_cast<char>(c);
  WordMarks.back() += marked ? '\1' : '\0';
  AppendRaw(c, marked);
  writtenEnds_.back() = written_.size();
  if (State == 1) State = 0;
}

void FieldAnalyzer::AppendRaw(unsigned char c, bool marked) {
  // The raw form is RTF again: characters that are syntax there go back to escapes.
  const char mark = marked ? '\1' : '\0';
  std::string& tail = rawTails_.back();
  const std::string& output = FOutput->Data();
  const size_t prefix = rawPrefix_.back();
  const char last = !tail.empty() ? tail.back() : prefix > 0 && prefix <= output.size() ? output[prefix - 1] : '\0';
  const bool lineEnd = c == '\r' || (c == '\n' && last != '\r');
  if (c == '\\' || c == '{' || c == '}' || lineEnd) {
    tail += '\\';
    rawTailMarks_.back() += mark;
  }
  tail += static_cast<char>(c);
  rawTailMarks_.back() += mark;
}

void FieldAnalyzer::ResolveReferences(kor::IDispatch* appData) {
  for (size_t i = 1; i < Words.size(); ++i) {
    if (switchWords_[i]) continue;  // \@ is a switch
    const kor::MarkedText text = MarkedArgument(static_cast<int>(i));
    // Only the template's own "@" makes a reference; a value's is text.
    if (text.empty() || text.Text[0] != '@' || text.Marked(0)) continue;
    kor::Variant value;
    try {
      kor::DispGetProperty(appData, text.Text.substr(1), value);
    } catch (const kor::EKorError&) {
      value.Clear();
    }
    const std::string member = VariantText(value);
    Words[i] = member;
    WordMarks[i].assign(member.size(), '\1');
    const kor::MarkedText raw = MergeValueAsRtf(member);
    rawTails_[i] = raw.Text;
    rawTailMarks_[i] = raw.Marks;
    resolved_[i] = 1;
  }
}

void FieldAnalyzer::SplitSwitches() {
  size_t i = 0;
  while (i < Words.size()) {
    if (switchWords_[i] && !Words[i].empty()) {
      std::string line = Words[i].substr(0, 1) + "=";
      std::string marks;
      EraseWord(i);
      if (i < Words.size() && !switchWords_[i]) {
        const kor::MarkedText value = Unquote(kor::MarkedText(Words[i], WordMarks[i]));
        line += value.Text;
        marks = value.Marks;
        EraseWord(i);
      }
      Switches.push_back(std::move(line));
      SwitchMarks.push_back(std::move(marks));
      continue;
    }
    ++i;
  }
}

kor::MarkedText FieldAnalyzer::RawWord(size_t n) const {
  const size_t prefix = std::min(rawPrefix_.at(n), FOutput->Data().size());
  return kor::MarkedText(FOutput->Data().substr(0, prefix) + rawTails_[n],
                         FOutput->MarksOf(0, prefix) + rawTailMarks_[n]);
}

void FieldAnalyzer::EraseWord(size_t index) {
  const auto at = static_cast<std::ptrdiff_t>(index);
  Words.erase(Words.begin() + at);
  WordMarks.erase(WordMarks.begin() + at);
  rawTails_.erase(rawTails_.begin() + at);
  rawTailMarks_.erase(rawTailMarks_.begin() + at);
  switchWords_.erase(switchWords_.begin() + at);
  rawPrefix_.erase(rawPrefix_.begin() + at);
  lineBreaks_.erase(lineBreaks_.begin() + at);
  writtenStarts_.erase(writtenStarts_.begin() + at);
  writtenEnds_.erase(writtenEnds_.begin() + at);
  resolved_.erase(resolved_.begin() + at);
}

kor::MarkedText FieldAnalyzer::WrittenTextAfter(int n) const {
  if (n < 0 || n >= WordCount()) return {};
  kor::MarkedText text;
  size_t from = writtenEnds_[static_cast<size_t>(n)];
  for (size_t i = static_cast<size_t>(n) + 1; i < Words.size(); ++i) {
    if (!resolved_[i] || writtenStarts_[i] < from) continue;
    text.Append(written_.Substr(from, writtenStarts_[i] - from));
    text.Append(kor::MarkedText(Words[i], WordMarks[i]));
    from = writtenEnds_[i];
  }
  text.Append(written_.Substr(from));
  return text;
}

kor::MarkedText FieldAnalyzer::CodeAfter(int n) const {
  const kor::MarkedText written = WrittenTextAfter(n);
  size_t start = 0;
  while (start < written.size() && !written.Marked(start) &&
         (written.Text[start] == ' ' || written.Text[start] == '\t' || written.Text[start] == '\r' ||
          written.Text[start] == '\n'))
    ++start;
  const size_t end = kor::TrailingSwitchesStart(written.Text, written.Marks);
  kor::MarkedText code;
  for (size_t k = start; k < end; ++k) {
    const bool marked = written.Marked(k);
    if (!marked && written.Text[k] == '\\' && k > start && written.Text[k - 1] == '\\' && !written.Marked(k - 1))
      continue;
    code.Append(written.Text[k], marked);
  }
  return code;
}

bool FieldAnalyzer::LineBreakBefore(int n) const {
  return n > 0 && n < WordCount() && lineBreaks_[static_cast<size_t>(n)] != 0;
}

std::string FieldAnalyzer::Argument(int n) const { return MarkedArgument(n).Text; }

kor::MarkedText FieldAnalyzer::MarkedArgument(int n) const { return Unquote(MarkedWord(n)); }

kor::MarkedText FieldAnalyzer::MarkedWord(int n) const {
  if (n < 0 || n >= WordCount()) return {};
  return kor::MarkedText(Words[static_cast<size_t>(n)], WordMarks[static_cast<size_t>(n)]);
}

std::string FieldAnalyzer::Keyword() const { return Words.empty() ? std::string() : kor::UpperCase1252(Words[0]); }

std::string FieldAnalyzer::SwitchValue(char letter, const std::string& fallback) const {
  const unsigned char folded = kor::UpperCase1252(static_cast<unsigned char>(letter));
  for (const std::string& line : Switches) {
    if (kor::UpperCase1252(static_cast<unsigned char>(line[0])) != folded) continue;
    const std::string value = line.substr(2);
    return value.empty() ? fallback : value;
  }
  return fallback;
}

kor::MarkedText FieldAnalyzer::MarkedSwitchValue(char letter) const {
  const unsigned char folded = kor::UpperCase1252(static_cast<unsigned char>(letter));
  for (size_t i = 0; i < Switches.size(); ++i)
    if (kor::UpperCase1252(static_cast<unsigned char>(Switches[i][0])) == folded)
      return kor::MarkedText(Switches[i].substr(2), SwitchMarks[i]);
  return {};
}

bool FieldAnalyzer::HasSwitch(char letter, const std::string& value) const {
  for (const std::string& line : Switches)
    if (line[0] == letter && kor::UpperCase1252(line.substr(2)) == value) return true;
  return false;
}

bool FieldAnalyzer::HasSwitchLetter(char letter, bool exactCase) const {
  const unsigned char folded = kor::UpperCase1252(static_cast<unsigned char>(letter));
  for (const std::string& line : Switches) {
    if (exactCase ? line[0] == letter : kor::UpperCase1252(static_cast<unsigned char>(line[0])) == folded) return true;
  }
  return false;
}

std::string FieldAnalyzer::TextAfterWord(const std::string& word) const {
  std::string text;
  bool found = false;
  for (const std::string& w : Words) {
    if (found)
      text += w + " ";
    else if (kor::UpperCase1252(w) == word)
      found = true;
  }
  return text;
}

// ---------------------------------------------------------------------------
// Text helpers

std::string Unquote(const std::string& word) { return Unquote(kor::MarkedText(word, false)).Text; }

kor::MarkedText Unquote(const kor::MarkedText& word) {
  if (word.empty() || word.Text[0] != '"' || word.Marked(0)) return word;
  kor::MarkedText inner = word.Substr(1);
  if (!inner.empty() && inner.Text.back() == '"' && !inner.Marked(inner.size() - 1)) {
    inner.Text.pop_back();
    inner.Marks.pop_back();
  }
  kor::MarkedText text;
  for (size_t i = 0; i < inner.size(); ++i) {
    text.Append(inner.Text[i], inner.Marked(i));
    if (inner.Text[i] == '"' && !inner.Marked(i) && i + 1 < inner.size() && inner.Text[i + 1] == '"' &&
        !inner.Marked(i + 1))
      ++i;
  }
  return text;
}

std::string VariantText(const kor::Variant& value) {
  if (value.IsEmptyOrNull()) return {};
  try {
    return value.ToString();
  } catch (const kor::EKorError&) {
    return {};
  }
}

namespace {

// How many "{" the text needs in front and how many "}" at its end.
std::pair<size_t, size_t> MissingBraces(const std::string& text) {
  int depth = 0, lowest = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;  // \{ \} \\ are text
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      lowest = std::min(lowest, --depth);
    }
  }
  return {static_cast<size_t>(-lowest), static_cast<size_t>(depth - lowest)};
}

}  // namespace

std::string BalanceBraces(const std::string& text) {
  const auto [front, back] = MissingBraces(text);
  return std::string(front, '{') + text + std::string(back, '}');
}

kor::MarkedText BalanceBraces(const kor::MarkedText& text) {
  const auto [front, back] = MissingBraces(text.Text);
  kor::MarkedText result(std::string(front, '{'), false);
  result.Append(text);
  result.Append(std::string(back, '}'), false);
  return result;
}

std::string EscapeMergeValue(const std::string& text, bool trustedRtf) {
  if (trustedRtf && text.compare(0, 4, "\\rtf") == 0) {
    size_t start = 4;
    if (start < text.size() && text[start] >= '0' && text[start] <= '3') ++start;
    if (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
  }
  return kor::EscapeRtfText(text, {kor::RtfLineEnds::Escaped, kor::RtfControlBytes::Kept});
}

kor::MarkedText MergeValueAsRtf(const std::string& text, bool trustedRtf) {
  const bool trusted = trustedRtf && text.compare(0, 4, "\\rtf") == 0;
  return kor::MarkedText(EscapeMergeValue(text, trustedRtf), !trusted);
}

kor::MarkedText ValueBytesAsRtf(const kor::MarkedText& text) {
  kor::MarkedText result;
  size_t i = 0;
  while (i < text.size()) {
    if (!text.Marked(i)) {
      result.Append(text.Text[i++], false);
      continue;
    }
    size_t end = i;
    while (end < text.size() && text.Marked(end)) ++end;
    result.Append(EscapeMergeValue(text.Text.substr(i, end - i)), true);
    i = end;
  }
  return result;
}

std::string NormalizeQuotes(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 145 || u == 146 || u == 147 || u == 148 || u == 171 || u == 187) c = '\'';
  }
  return result;
}

namespace {

// A value inside a quoted string of script code: the characters that would
// end or bend the string are escaped.
std::string InsideScriptString(const std::string& value, char quote, ScriptDialect dialect) {
  std::string text;
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (dialect == ScriptDialect::VBScript) {
      // VBScript's strings know no escapes: a quote is doubled, a control
      // character joins the string as Chr(n).
      if (c == '"') text += "\"\"";
      else if (u < 32) text += "\" & Chr(" + std::to_string(u) + ") & \"";
      else text += c;
    } else if (c == '\\' || c == quote) {
      text += '\\';
      text += c;
    } else if (u < 32) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

// A value inside a comment stays on the comment's line and cannot close it.
std::string InsideComment(const std::string& value) {
  std::string text;
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    text += u < 32 ? ' ' : c;
    if (c == '*' && !text.empty()) text += ' ';  // "*/" would end a block comment
  }
  return text;
}

// An amount as the program writes it: "." between groups of three digits and
// a decimal comma ("12.000", "-1.234,50"); the number without the dots.
bool TryGroupedAmount(const std::string& value, double& number) {
  const std::string text = kor::TrimSpaces(value);
  if (text.empty()) return false;
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  size_t run = 0, groups = 0;
  std::string plain = text.substr(0, i);
  for (; i < text.size() && text[i] != ','; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++run;
      plain += c;
    } else if (c == '.' && run > 0 && (groups == 0 ? run <= 3 : run == 3)) {
      ++groups;
      run = 0;
    } else {
      return false;
    }
  }
  if (groups == 0 || run != 3) return false;
  return kor::TryTextToNumber(plain + text.substr(i), ',', number);
}

}  // namespace

std::string ScriptLiteral(const std::string& value, ScriptDialect dialect) {
  double number = 0;
  if (TryGroupedAmount(value, number) || kor::TryTextToNumber(value, ',', number) ||
      kor::TryTextToNumber(value, '.', number)) {
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return "(" + std::string(buffer, end) + ")";
  }
  if (dialect == ScriptDialect::VBScript) return "(\"" + InsideScriptString(value, '"', dialect) + "\")";
  return "\"" + InsideScriptString(value, '"', dialect) + "\"";
}

namespace {

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigitChar(c) || c == '_' || c == '$' || c == '.'; }

// VBScript's Rem comment: the word Rem where a statement starts.
bool StartsRem(const kor::MarkedText& code, size_t i) {
  if (i + 3 > code.size()) return false;
  for (size_t k = 0; k < 3; ++k)
    if (code.Marked(i + k) || (code.Text[i + k] & ~0x20) != "REM"[k]) return false;
  if (i + 3 < code.size() && IsNameChar(code.Text[i + 3])) return false;
  size_t before = i;
  while (before > 0 && (code.Text[before - 1] == ' ' || code.Text[before - 1] == '\t')) --before;
  return before == 0 || code.Text[before - 1] == ':' || code.Text[before - 1] == '\n' || code.Text[before - 1] == '\r';
}

// Words after which "(" groups an expression rather than opening a call's arguments.
bool IsOperatorWord(const std::string& word) {
  static const char* const words[] = {"AND", "OR", "NOT", "XOR", "EQV", "IMP", "MOD", "IS", "TYPEOF", "IN",
                                      "INSTANCEOF", "RETURN", "NEW", "VOID", "DELETE", "THEN", "ELSE", "TO", "STEP"};
  const std::string upper = kor::UpperCase1252(word);
  for (const char* w : words)
    if (upper == w) return true;
  return false;
}

// Whether the "(" at `i` of the template's code opens a call's (or an array
// element's) arguments: it follows a name, or the ")" or "]" of one.
bool OpensArguments(const kor::MarkedText& code, size_t i) {
  size_t end = i;
  while (end > 0 && (code.Text[end - 1] == ' ' || code.Text[end - 1] == '\t')) --end;
  if (end == 0 || code.Marked(end - 1)) return false;
  const char before = code.Text[end - 1];
  if (before == ')' || before == ']') return true;
  if (!IsNameChar(before)) return false;
  size_t start = end;
  while (start > 0 && IsNameChar(code.Text[start - 1]) && !code.Marked(start - 1)) --start;
  // A number before "(" names nothing.
  return !IsDigitChar(code.Text[start]) && !IsOperatorWord(code.Text.substr(start, end - start));
}

}  // namespace

std::string ScriptCode(const kor::MarkedText& code, bool decimalCommas, ScriptDialect dialect) {
  const bool vb = dialect == ScriptDialect::VBScript;
  enum class Comment { None, Line, Block };
  // For each open "(": whether it holds a call's arguments, whose commas separate them.
  std::vector<bool> parentheses;
  std::string out;
  char quote = 0;
  bool escaped = false;
  Comment comment = Comment::None;
  size_t i = 0;
  const size_t n = code.size();
  while (i < n) {
    if (code.Marked(i)) {
      size_t end = i;
      while (end < n && code.Marked(end)) ++end;
      const std::string value = code.Text.substr(i, end - i);
      if (comment != Comment::None) out += InsideComment(value);
      else out += quote ? InsideScriptString(value, quote, dialect) : ScriptLiteral(value, dialect);
      i = end;
      continue;
    }
    const char c = code.Text[i];
    const char next = i + 1 < n && !code.Marked(i + 1) ? code.Text[i + 1] : '\0';
    if (comment == Comment::Line) {
      if (c == '\r' || c == '\n') comment = Comment::None;
      out += c;
      ++i;
      continue;
    }
    if (comment == Comment::Block) {
      if (c == '*' && next == '/') {
        out += "*/";
        i += 2;
        comment = Comment::None;
        continue;
      }
      out += c;
      ++i;
      continue;
    }
    if (quote) {
      if (escaped)
        escaped = false;
      else if (c == '\\' && !vb)
        escaped = true;
      else if (c == quote)
        quote = 0;
      out += c;
      ++i;
      continue;
    }
    if (c == '"' || (c == '\'' && !vb)) {
      quote = c;
    } else if ((vb && (c == '\'' || StartsRem(code, i))) || (!vb && c == '/' && next == '/')) {
      comment = Comment::Line;
    } else if (!vb && c == '/' && next == '*') {
      comment = Comment::Block;
      out += "/*";
      i += 2;
      continue;
    } else if (c == '(') {
      parentheses.push_back(OpensArguments(code, i));
    } else if (c == ')') {
      if (!parentheses.empty()) parentheses.pop_back();
    } else if (decimalCommas && c == ',' && (parentheses.empty() || !parentheses.back()) && i > 0 &&
               IsDigitChar(code.Text[i - 1]) && !code.Marked(i - 1) &&
               i + 1 < n && IsDigitChar(code.Text[i + 1]) && !code.Marked(i + 1)) {
      // The digits before the comma must be a number of their own, not the end of a name.
      size_t start = i;
      while (start > 0 && IsDigitChar(code.Text[start - 1]) && !code.Marked(start - 1)) --start;
      if (start == 0 || !IsNameChar(code.Text[start - 1])) {
        out += '.';
        ++i;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace report
