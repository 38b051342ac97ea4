// The field kinds of the field computer and the switches that reshape results.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "library/dates/FormatPictures.h"
#include "library/dates/KorDates.h"
#include "library/files/KorLog.h"
#include "library/text/KorText.h"
#include "library/script/ScriptHost.h"
#include "library/text/Win1252.h"
#include "report/fields/FieldComputer.h"
#include "report/fields/NumberEval.h"

namespace report {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 15 decimals with a point, as the comparison of a number with a text sees it.
std::string FixedText(double value) {
  char buffer[400];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15).ptr;
  return std::string(buffer, end);
}

double RoundTo15(double value) {
  const std::string text = FixedText(value);
  double rounded = value;
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

// A number in a form that compares byte by byte with the other operand:
// right-aligned in 40 characters, 'a' in front of negative values, 'b' else.
std::string ComparableNumber(double value) {
  std::string text = FixedText(std::fabs(value));
  if (text.size() < 40) text.insert(0, 40 - text.size(), ' ');
  text[0] = value < 0 ? 'a' : 'b';
  return text;
}

kor::TDateTime Now() { return kor::NowDateTime(); }

// A value's text as a number operand of a field formula, read as a script
// reads it (the program's amounts: "." between thousands, a decimal comma),
// or false when it is no number: a value is data and never adds operators.
bool ValueAsOperand(const std::string& run, char separator, std::string& operand) {
  // Only a figure's characters, and no more of them than a figure has: a
  // long text value goes on to the script at once.
  if (run.size() > 64) return false;
  for (char c : run)
    if (!((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' || c == ' ' || c == '\xA0'))
      return false;
  const std::string literal = ScriptLiteral(run);
  double number = 0;
  if (literal.size() < 3 || literal[0] != '(' || literal.back() != ')' ||
      !kor::TryTextToNumber(literal.substr(1, literal.size() - 2), '.', number) || !std::isfinite(number))
    return false;
  // In plain digits, however round: the formula reader takes the "e" of a
  // script's shortest form (1e+05) for a name, and refused 100.000.
  char buffer[400];
  std::string digits(buffer, std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed).ptr);
  std::replace(digits.begin(), digits.end(), '.', separator);
  operand = "(" + digits + ")";
  return true;
}

// The formula in the field language of word processors (ROUND(x;0), SUM,
// MAX(a;b), IF ...), read whole, with each value as one number: false when
// it is not one (a script expression such as 7\2 or "a" & "b").
bool FieldFormulaValue(const kor::MarkedText& formula, double& value) {
  std::string own;
  for (size_t k = 0; k < formula.size(); ++k)
    if (!formula.Marked(k)) own += formula.Text[k];
  // Norwegian Word writes ";" between arguments and a decimal comma.
  const char separator = own.find(';') != std::string::npos ? ',' : '.';
  std::string text;
  for (size_t k = 0; k < formula.size();) {
    size_t end = k;
    const bool marked = formula.Marked(k);
    while (end < formula.size() && formula.Marked(end) == marked) ++end;
    if (!marked) {
      text += formula.Text.substr(k, end - k);
    } else {
      std::string operand;
      if (!ValueAsOperand(formula.Text.substr(k, end - k), separator, operand)) return false;
      text += operand;
    }
    k = end;
  }
  return kor::EvalFieldFormula(text, value);
}

}  // namespace

// Operand 1, the operator and operand 2 of IF and COMPARE.
bool CompareOperands(const FieldAnalyzer& analyzer) {
  const kor::MarkedText marked[2] = {analyzer.MarkedArgument(1), analyzer.MarkedArgument(3)};
  std::string operands[2] = {marked[0].Text, marked[1].Text};
  double values[2] = {0, 0};
  bool numeric[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    // assign(1, ' '), not = " ": GCC 12 takes the inlined copy of a literal
    // for an overlapping one here and warns (-Wrestrict) in optimised builds.
    if (operands[i].empty()) operands[i].assign(1, ' ');
    if (marked[i].AllMarked()) {
      // A value alone is a number when it reads as one, never a formula.
      numeric[i] = kor::TryTextToNumber(operands[i], ',', values[i]) || kor::TryTextToNumber(operands[i], '.', values[i]);
    } else {
      numeric[i] = EvalNumber(operands[i], values[i]);
    }
  }
  const std::string op = analyzer.Argument(2);
  int order = 0;
  if (numeric[0] && numeric[1]) {
    // Two numbers compare by value: as texts, -10 would not be below -9.
    const double a = RoundTo15(values[0]), b = RoundTo15(values[1]);
    order = a < b ? -1 : a > b ? 1 : 0;
  } else {
    for (int i = 0; i < 2; ++i)
      if (numeric[i]) operands[i] = ComparableNumber(values[i]);
    const int c = operands[0].compare(operands[1]);
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  bool holds = false;
  if (op == "=") holds = order == 0;
  else if (op == "<") holds = order < 0;
  else if (op == ">") holds = order > 0;
  else if (op == "<=") holds = order <= 0;
  else if (op == ">=") holds = order >= 0;
  else if (op == "<>") holds = order != 0;
  const std::string shown0 = numeric[0] ? ComparableNumber(values[0]) : operands[0];
  const std::string shown1 = numeric[1] ? ComparableNumber(values[1]) : operands[1];
  kor::Log(shown0 + " " + op + " " + shown1 + (holds ? " ja" : " nei"));
  return holds;
}

std::string& DefaultNumberPicture() {
  static std::string picture;
  return picture;
}

std::string& DefaultDatePicture() {
  static std::string picture;
  return picture;
}

kor::TDateTime ParseDateTimeText(const std::string& text) {
  kor::TDateTime value = 0;
  if (kor::TryTextToDateTime(text, value)) return value;
  return kor::IsoTextToDateTime(kor::TrimSpaces(text));
}

// ---------------------------------------------------------------------------
// Dates and times

std::string TKHFieldComputer::FormatDateSwitch(const FieldAnalyzer& analyzer, const std::string& text) {
  const kor::TDateTime value = ParseDateTimeText(text);
  std::string picture = NormalizeQuotes(analyzer.SwitchValue('@', ""));
  if (picture.empty()) picture = DefaultDatePicture();
  if (picture.empty()) picture = kor::NorwegianFormatSettings().ShortDateFormat;
  const std::string formatted = kor::FormatDateTimePicture(picture, value);
  // A picture from values writes text, never RTF.
  return analyzer.MarkedSwitchValue('@').AnyMarked() ? EscapeMergeValue(formatted) : formatted;
}

bool TKHFieldComputer::DateTimeField(const FieldAnalyzer& analyzer, std::string& result) {
  const std::string keyword = analyzer.Keyword();
  if (keyword == "TIME") {
    const std::string text = kor::DateTimeToDefaultText(Now());
    if (analyzer.HasSwitchLetter('@', false))
      result = FormatDateSwitch(analyzer, text);
    else
      result = kor::FormatDateTimePicture("hh:nn", ParseDateTimeText(text));
    return true;
  }
  if (keyword == "DATE") {
    result = FormatDateSwitch(analyzer, kor::DateTimeToDefaultText(Now()));
    return true;
  }
  kor::TDateTime rtf::TDocInfoRec::*time = nullptr;
  if (keyword == "CREATEDATE")
    time = &rtf::TDocInfoRec::creatim;
  else if (keyword == "SAVEDATE")
    time = &rtf::TDocInfoRec::revtim;
  else if (keyword == "PRINTDATE")
    time = &rtf::TDocInfoRec::printim;
  else
    return false;
  // Without the information, or with a missing or broken time, the field stays.
  if (!fieldReader_ || !fieldReader_->FInfo || fieldReader_->FInfo->Info.*time <= 0) throw EKeepPrevious("");
  result = FormatDateSwitch(analyzer, kor::DateTimeToDefaultText(fieldReader_->FInfo->Info.*time));
  return true;
}

// ---------------------------------------------------------------------------
// IF and COMPARE

bool TKHFieldComputer::EvalIfCompare(const FieldAnalyzer& analyzer, kor::MarkedText& result) {
  const std::string keyword = analyzer.Keyword();
  if (keyword != "IF" && keyword != "COMPARE") return false;
  const bool holds = CompareOperands(analyzer);
  if (keyword == "COMPARE") {
    result = kor::MarkedText(holds ? "1" : "0", false);
    return true;
  }
  const int chosen = holds ? 4 : 5;
  if (chosen >= analyzer.WordCount()) {
    result = {};
  } else if (analyzer.HasSwitch('*', "CHARFORMAT") || analyzer.HasSwitch('*', "MERGEFORMAT") ||
             analyzer.HasSwitchLetter('#', false) || analyzer.HasSwitchLetter('@', false)) {
    // The word without its formatting; a value in it stays text.
    result = ValueBytesAsRtf(analyzer.MarkedArgument(chosen));
  } else {
    const size_t word = static_cast<size_t>(chosen);
    result = analyzer.RawWord(word);
  }
  kor::Log("IF-result: " + result.Text);
  return true;
}

// ---------------------------------------------------------------------------
// QUOTE, document information, FILLIN, form fields, MERGEFIELD, "="

kor::MarkedText TKHFieldComputer::QuoteText(const FieldAnalyzer& analyzer, int firstWord, bool escapeLowCodes) {
  kor::MarkedText text;
  for (int i = firstWord; i < analyzer.WordCount(); ++i) {
    const kor::MarkedText word = analyzer.MarkedWord(i);
    // Digits from a value are the value's text, never a character code.
    if (word.empty() || !IsDigit(word.Text[0]) || word.AnyMarked()) {
      text.Append(Unquote(word));
      continue;
    }
    int code = 0;
    auto [end, ec] = std::from_chars(word.Text.data(), word.Text.data() + word.size(), code);
    if (ec != std::errc() || end != word.Text.data() + word.size() || code > 255) {
      text.Append(word);
    } else if (code < 32 && escapeLowCodes) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", code);
      text.Append(hex, false);
    } else {
      text.Append(static_cast<char>(code), false);
    }
  }
  return text;
}

bool TKHFieldComputer::DocInfoField(const std::string& keyword, std::string& result) {
  std::string rtf::TDocInfoRec::*member = nullptr;
  if (keyword == "AUTHOR") member = &rtf::TDocInfoRec::author;
  else if (keyword == "COMMENTS") member = &rtf::TDocInfoRec::comment;
  else if (keyword == "KEYWORDS") member = &rtf::TDocInfoRec::keywords;
  else if (keyword == "SUBJECT") member = &rtf::TDocInfoRec::subject;
  else if (keyword == "TITLE") member = &rtf::TDocInfoRec::title;
  else if (keyword == "DOCPROPERTY") member = &rtf::TDocInfoRec::doccomm;
  else return false;
  if (!fieldReader_ || !fieldReader_->FInfo) throw EKeepPrevious("");
  result = fieldReader_->FInfo->Info.*member;
  return true;
}

kor::MarkedText TKHFieldComputer::FillInField(const FieldAnalyzer& analyzer) {
  int32_t lines = 1;
  const std::string linesText = analyzer.SwitchValue('l', "");
  if (!linesText.empty() && kor::IsNumericText(linesText)) lines = kor::TextToInt(linesText);
  if (CollectingFillIns && FillIns) {
    rtf::TFillinRec rec;
    rec.Prompt = analyzer.Argument(1);
    const kor::MarkedText key = analyzer.MarkedSwitchValue('k');
    rec.Key = key.Text;
    // A default built from values (a nested field's result) keeps their
    // marks: only the template's own words of it are RTF.
    kor::MarkedText byDefault = analyzer.MarkedSwitchValue('d');
    if (byDefault.empty() && !rec.Key.empty())
      byDefault = kor::MarkedText(key.AnyMarked() ? GetDataFieldValue(rec.Key) : GetFieldValue(rec.Key), true);
    rec.Answer = byDefault.Text;
    fillInDefaultMarks_.push_back(byDefault.Marks);
    rec.Lines = static_cast<int16_t>(std::clamp<int32_t>(lines, -32768, 32767));
    rec.WrapPrompt = analyzer.HasSwitchLetter('w', true);
    rec.AddPar = analyzer.HasSwitchLetter('n', true);
    rec.Checked = analyzer.HasSwitchLetter('y', true);
    rec.CheckBox = rec.Checked || analyzer.HasSwitchLetter('x', true);
    FillIns->push_back(std::move(rec));
  }
  ++FillInIndex;
  if (!FillIns || FillInIndex > static_cast<int32_t>(FillIns->size())) throw EKeepPrevious("");
  const size_t index = static_cast<size_t>(FillInIndex - 1);
  const rtf::TFillinRec& rec = (*FillIns)[index];
  // A default taken from case data is text; the template's own default is
  // RTF while it stands unchanged; whatever the user typed is text.
  bool typed = false;
  if (!CollectingFillIns && index < fillInDefaults_.size()) {
    // The dialog gives line breaks back as CR LF.
    auto withoutCr = [](std::string text) {
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      return text;
    };
    typed = withoutCr(rec.Answer) != withoutCr(fillInDefaults_[index]);
  }
  const std::string defaultMarks = index < fillInDefaultMarks_.size() ? fillInDefaultMarks_[index] : std::string();
  kor::MarkedText result =
      typed ? MergeValueAsRtf(rec.Answer) : ValueBytesAsRtf(kor::MarkedText(rec.Answer, defaultMarks));
  if (!CollectingFillIns && fillInsAnswered_ && rec.AddPar && !rec.Answer.empty()) result.Append("\\par ", false);
  return result;
}

kor::MarkedText TKHFieldComputer::FormFieldValue(const FieldAnalyzer& analyzer) {
  if (!analyzer.FormField) return {};
  const std::string& name = analyzer.FormField->Name;
  if (ShowFieldNames) return kor::MarkedText(name, false);
  if (name.empty()) return {};
  const std::string value = GetFieldValue(name);
  return MergeValueAsRtf(value, IsRichTextMember(name, value));
}

bool TKHFieldComputer::IsRichTextMember(const std::string& name, const std::string& value) const {
  for (const auto& [member, stored] : RichTextMembers)
    if (kor::CompareText1252(member, name) == 0) return stored == value;
  return false;
}

kor::MarkedText TKHFieldComputer::MergeField(const FieldAnalyzer& analyzer) {
  const kor::MarkedText name = analyzer.MarkedArgument(1);
  // A name built from values is looked up as data only.
  std::string value = name.AnyMarked() ? GetDataFieldValue(name.Text) : GetFieldValue(name.Text);
  kor::MarkedText result;
  if (value.empty()) {
    kor::Log("RTF MERGE INGEN " + name.Text);
  } else {
    bool trusted = IsRichTextMember(name.Text, value);
    if (value[0] == '@' && FollowValueReferences) {
      // The name came from case data: it is looked up, never run as script.
      const std::string indirect = value.substr(1);
      value = GetDataFieldValue(indirect);
      trusted = IsRichTextMember(indirect, value);
    }
    kor::Log(name.Text + "=" + value);
    result = MergeValueAsRtf(value, trusted);
    // The text before (\b) and after (\f) a value goes with it, as the word
    // processor prints it: "Kj\xE6re " and "," around a name, nothing where
    // there is no name. It is text, never RTF.
    const kor::MarkedText before = analyzer.MarkedSwitchValue('b');
    const kor::MarkedText after = analyzer.MarkedSwitchValue('f');
    if (!before.empty()) {
      kor::MarkedText joined = MergeValueAsRtf(before.Text);
      joined.Append(result);
      result = std::move(joined);
    }
    if (!after.empty()) result.Append(MergeValueAsRtf(after.Text));
  }
  return ShowFieldNames ? kor::MarkedText(name.Text, false) : result;
}

kor::MarkedText TKHFieldComputer::ScriptExpressionField(const FieldAnalyzer& analyzer) {
  // The formula as written, its quotes kept: "a" & "b" and 10 Mod 3 read as
  // the language reads them. A backslash in it is VBScript's integer
  // division (7\2, DateDiff(...) \ 12); only the switches that end the
  // instruction are the field's. Its lines are one expression.
  const kor::MarkedText written = analyzer.CodeAfter(0);
  kor::MarkedText formula;
  for (size_t k = 0; k < written.size(); ++k) {
    char c = written.Text[k];
    if (!written.Marked(k)) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u == 147 || u == 148 || u == 171 || u == 187) c = '"';
      else if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    formula.Append(c, written.Marked(k));
  }
  // A formula of the field language is computed as the PDF library computes
  // it; what it cannot compute says so, never leaving the figure an earlier
  // merge wrote in the letter.
  try {
    double number = 0;
    if (FieldFormulaValue(formula, number)) {
      // The site takes its language from the first that starts it: an "="
      // field's, also where this one needs no script.
      kor::TActiveScriptSite& site = kor::ScriptSiteOf(ScriptHost);
      if (!site.Started()) site.Start();
      return MergeValueAsRtf(VariantText(kor::Variant(number)));
    }
  } catch (const kor::EEvalError& e) {
    kor::Log("Formel: " + std::string(e.what()));
    return MergeValueAsRtf(kor::kFormulaFailedText);
  }
  const ScriptDialect dialect =
      kor::ScriptSiteOf(ScriptHost).SpeaksVBScript() ? ScriptDialect::VBScript : ScriptDialect::JScript;
  kor::Variant value;
  try {
    kor::ScriptEvalText(ScriptHost, ScriptCode(formula, true, dialect), value);
  } catch (const kor::EActiveScript& e) {
    // A formula stopped by a budget, or not run since the letter's scripts
    // used their time, says so, as script fields do.
    const auto& allowance = kor::ScriptSiteOf(ScriptHost).Allowance;
    if (e.Stopped() || (allowance && allowance->LeftMs() <= 0)) return MergeValueAsRtf(e.what());
    kor::Log("Formel: " + std::string(e.what()));
    return MergeValueAsRtf(kor::kFormulaFailedText);
  }
  // A name no one knows computes nothing, which is no figure either.
  if (value.IsEmptyOrNull()) return MergeValueAsRtf(kor::kFormulaFailedText);
  // What the script computed is a value: text, never RTF.
  return MergeValueAsRtf(VariantText(value));
}

// ---------------------------------------------------------------------------
// Number picture and case switches

void TKHFieldComputer::ApplyNumberPicture(const FieldAnalyzer& analyzer, kor::MarkedText& result) {
  std::string picture = NormalizeQuotes(analyzer.SwitchValue('#', ""));
  if (!picture.empty() && kor::TrimSpaces(result.Text).empty()) result = kor::MarkedText("0", false);
  kor::TFormatSettings settings = kor::NorwegianFormatSettings();
  double value = 0;
  if (!kor::TryTextToNumber(result.Text, '.', value) &&
      !kor::TryTextToNumber(result.Text, settings.DecimalSeparator, value))
    return;
  const std::string separator = analyzer.SwitchValue('d', "");
  if (!separator.empty()) settings.DecimalSeparator = separator[0];
  if (picture.empty()) picture = DefaultNumberPicture();
  if (picture.empty()) return;
  // A number read from a value is still the value's text; a picture from
  // values writes text, never RTF.
  const std::string formatted = kor::FormatNumberPicture(picture, value, settings);
  if (analyzer.MarkedSwitchValue('#').AnyMarked())
    result = MergeValueAsRtf(formatted);
  else
    result = kor::MarkedText(formatted, result.AnyMarked());
}

void TKHFieldComputer::ApplyCaseSwitch(const FieldAnalyzer& analyzer, std::string& result) {
  enum class Mode { None, Caps, Upper, Lower, FirstCap } mode = Mode::None;
  if (analyzer.HasSwitch('*', "CAPS")) mode = Mode::Caps;
  else if (analyzer.HasSwitch('*', "UPPER")) mode = Mode::Upper;
  else if (analyzer.HasSwitch('*', "LOWER")) mode = Mode::Lower;
  else if (analyzer.HasSwitch('*', "FIRSTCAP")) mode = Mode::FirstCap;
  if (mode == Mode::None) return;
  auto upper = [](char c) { return static_cast<char>(kor::UpperCase1252(static_cast<unsigned char>(c))); };
  auto lower = [](char c) { return static_cast<char>(kor::LowerCase1252(static_cast<unsigned char>(c))); };
  auto ends = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\\' || c == '{' || c == '}'; };
  size_t i = 0;
  const size_t n = result.size();
  while (i < n) {
    const char c = result[i];
    if (static_cast<unsigned char>(c) <= ' ' || c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c == '\\') {
      // A control word, symbol or hex escape stays as it is; what follows an
      // escaped backslash or brace (a value's) is text again.
      const char next = i + 1 < n ? result[i + 1] : '\0';
      i += 2;
      if (next == '\\' || next == '{' || next == '}') continue;
      while (i < n && (result[i] == '-' || IsDigit(result[i]) || (result[i] >= 'a' && result[i] <= 'z'))) ++i;
      continue;
    }
    const size_t start = i;
    while (i < n && !ends(result[i])) ++i;
    for (size_t k = start; k < i; ++k) {
      switch (mode) {
        case Mode::Upper: result[k] = upper(result[k]); break;
        case Mode::Lower: result[k] = lower(result[k]); break;
        case Mode::Caps: result[k] = k == start ? upper(result[k]) : lower(result[k]); break;
        case Mode::FirstCap: if (k == start) result[k] = upper(result[k]); break;
        case Mode::None: break;
      }
    }
    if (mode == Mode::FirstCap) return;
  }
}

}  // namespace report
