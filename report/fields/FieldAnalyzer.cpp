#include "fields/FieldAnalyzer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "FormatPictures.h"
#include "Win1252.h"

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
  TRtfCopier::HandleToken(tokenizer);
  if (State == 3 && !RawWords.empty()) RawWords.back() += tokenizer.Text();
}

bool FieldAnalyzer::HandleControl(rtf::TRtfTokenizer& tokenizer) {
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.IsControlWord("formfield")) {
    FormField = rtf::CreateParse<TFormFieldReader>(tokenizer);
    return true;
  }
  const size_t before = FOutput->GetText().size();
  TRtfCopier::HandleControl(tokenizer);
  // Text never follows in this output, so a word gets its delimiter here:
  // the formatting is copied in front of words that come later.
  const std::string& text = tokenizer.Text();
  if (tokenizer.Kind() == rtf::tkControl && text.size() > 1 && IsLetter(text[1]) && text.back() != ' ')
    FOutput->WriteText(" ");
  if (State == 3 && !RawWords.empty()) RawWords.back() += FOutput->GetText().substr(before);
  return true;
}

void FieldAnalyzer::HandleText(rtf::TRtfTokenizer& tokenizer) {
  const unsigned char c = tokenizer.TextByte();
  if (Escape) {
    if (State == 0) {
      StartWord();
      Words.back().assign(1, kSwitchMark);
      State = 1;
    }
    Escape = false;
    Ordinary(c);
    return;
  }
  if (c == ' ' || c == '\t') {
    if (State == 3) {
      Words.back() += static_cast<char>(c);
      AppendRaw(c);
    } else {
      State = 0;
    }
    return;
  }
  if (IsQuoteChar(c)) {
    if (State == 3) {
      Words.back() += '"';
      State = 0;
    } else {
      StartWord();
      Words.back().assign(1, '"');
      State = 3;
    }
    return;
  }
  if (c == '\\') {
    Escape = true;
    return;
  }
  Ordinary(c);
}

void FieldAnalyzer::StartWord() {
  const std::string output = FOutput->GetText();
  if (Words.empty()) LeadingFormatting = output;
  Words.emplace_back();
  RawWords.push_back(output);
  ReferenceValues.emplace_back();
}

void FieldAnalyzer::Ordinary(unsigned char c) {
  if (State == 0) {
    StartWord();
    State = 2;
  }
  Words.back() += static_cast<char>(c);
  AppendRaw(c);
  if (State == 1) State = 0;
}

void FieldAnalyzer::AppendRaw(unsigned char c) {
  // The raw form is RTF again: characters that are syntax there go back to escapes.
  if (c == '\\' || c == '{' || c == '}') RawWords.back() += '\\';
  RawWords.back() += static_cast<char>(c);
}

void FieldAnalyzer::ResolveReferences(kor::IDispatch* appData) {
  for (size_t i = 1; i < Words.size(); ++i) {
    const std::string text = Unquote(Words[i]);
    if (text.empty() || text[0] != '@') continue;
    kor::Variant value;
    try {
      kor::DispGetProperty(appData, text.substr(1), value);
    } catch (const kor::EKorError&) {
      value.Clear();
    }
    const std::string member = VariantText(value);
    ReferenceValues[i] = member;
    // Case data is text, never RTF: braces in it must not form field groups.
    Words[i] = EscapeMergeValue(member);
  }
}

void FieldAnalyzer::SplitSwitches() {
  size_t i = 0;
  while (i < Words.size()) {
    const std::string& word = Words[i];
    if (word.size() > 1 && word[0] == kSwitchMark) {
      std::string line = word.substr(1, 1) + "=";
      EraseWord(i);
      if (i < Words.size() && !(Words[i].size() >= 1 && Words[i][0] == kSwitchMark)) {
        line += Unquote(Words[i]);
        EraseWord(i);
      }
      Switches.push_back(std::move(line));
      continue;
    }
    ++i;
  }
}

void FieldAnalyzer::EraseWord(size_t index) {
  Words.erase(Words.begin() + static_cast<std::ptrdiff_t>(index));
  RawWords.erase(RawWords.begin() + static_cast<std::ptrdiff_t>(index));
  ReferenceValues.erase(ReferenceValues.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string FieldAnalyzer::Argument(int n) const {
  if (n < 0 || n >= WordCount()) return {};
  return Unquote(Words[static_cast<size_t>(n)]);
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

std::string Unquote(const std::string& word) {
  if (word.empty() || word[0] != '"') return word;
  std::string inner = word.substr(1);
  if (!inner.empty() && inner.back() == '"') inner.pop_back();
  std::string text;
  for (size_t i = 0; i < inner.size(); ++i) {
    text += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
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

std::string BalanceBraces(const std::string& text) {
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
  std::string result(static_cast<size_t>(-lowest), '{');
  result += text;
  result.append(static_cast<size_t>(depth - lowest), '}');
  return result;
}

std::string EscapeMergeValue(const std::string& text, bool trustedRtf) {
  if (trustedRtf && text.compare(0, 4, "\\rtf") == 0) {
    size_t start = 4;
    if (start < text.size() && text[start] >= '0' && text[start] <= '3') ++start;
    if (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
  }
  std::string result;
  result.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '{' || c == '}' || c == '\r' || (c == '\n' && (i == 0 || text[i - 1] != '\r')))
      result += '\\';
    result += c;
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

std::string ScriptLiteral(const std::string& value) {
  double number = 0;
  if (kor::TryTextToNumber(value, ',', number) || kor::TryTextToNumber(value, '.', number)) {
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return "(" + std::string(buffer, end) + ")";
  }
  std::string literal = "\"";
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      literal += '\\';
      literal += c;
    } else if (u < 32) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      literal += hex;
    } else {
      literal += c;
    }
  }
  return literal + "\"";
}

}  // namespace report
