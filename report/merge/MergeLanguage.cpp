// The merge language of templates: character handlers, commands, @IF
// conditions, @FOR loops and merge-field formats.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "library/script/Expression.h"
#include "library/dates/FormatPictures.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"
#include "library/text/RtfText.h"
#include "library/text/Win1252.h"
#include "report/merge/RtfExtended.h"

namespace report {

namespace {

// One merge command. kind is the value TCmdCharHandler::Kind takes once the name is complete (0
// while it is not); params tells whether a parenthesised parameter list follows.
struct Command {
  const char* name;
  uint8_t kind;
  bool params;
};

// Names are matched byte for byte as they are typed after "@", so only upper case makes a command.
// Kind 13, the lone backslash, opens a comment that runs to the next "\".
constexpr Command kCommands[] = {
    {"FOR", 1, true},       {"IF", 2, true},     {"ELSE", 3, false},       {"BEGIN", 4, false},
    {"END", 5, false},      {"SKIP", 6, false},  {"LINK", 7, true},        {"SET", 8, true},
    {"INSERT", 9, true},    {"FIRSTPAGE", 10, false}, {"ODDPAGE", 11, false}, {"INISECTIONS", 12, true},
    {"\\", 13, false},      {"ABORT", 14, true}, {"IGNORE", 15, true},
};

// The NUL check is needed because strchr also finds a set's terminator.
bool OneOf(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }


// Trims blanks from both ends of a text and its marks.
void TrimMarked(std::string& text, std::string& marks) {
  // The marks are cut at the same places as the text, so each byte keeps its mark; marks shorter
  // than the text are clamped.
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  text = text.substr(b, e - b);
  marks = marks.substr(std::min(b, marks.size()), e - b);
}

// The position of `word` (any case) in template text from `from`; npos when none.
size_t FindTemplateWord(const std::string& text, const std::string& marks, const std::string& word, size_t from) {
  // The text is upper-cased, so word must be given in upper case. A hit counts only when each of
  // its bytes is unmarked; otherwise the search goes on from the next byte, so a "TO" inside a
  // value is passed over.
  const std::string upper = kor::UpperCase1252(text);
  for (size_t at = upper.find(word, from); at != std::string::npos; at = upper.find(word, at + 1)) {
    bool plain = true;
    for (size_t k = at; k < at + word.size(); ++k)
      if (k < marks.size() && marks[k] != '\0') plain = false;
    if (plain) return at;
  }
  return std::string::npos;
}

double EvaluateExpression(const std::string& text) {
  kor::TExpression expression;
  expression.SetText(text);
  return expression.Evaluate();
}

// The first "=" of the template's own text from `from`; npos when none.
size_t TemplateEquals(const std::string& text, const std::string& marks, size_t from) {
  return FindTemplateWord(text, marks, "=", from);
}

// A number as the formula reader reads it: digits and a point, never an
// exponent (the reader takes "1E" for a name), however round, large or small
// the number is; the fewest digits that give the same number back.
std::string FormulaNumber(double number) {
  // The longest is the smallest number above nought: "0." and 324 places more.
  char buffer[400];
  // With fixed format and no precision, to_chars writes the shortest digits that read back as the
  // same double: 0.1 gives "0.1" and 1e20 gives "100000000000000000000". The largest double needs
  // 309 digits, so the buffer holds both extremes.
  const char* last = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed).ptr;
  return std::string(static_cast<const char*>(buffer), last);
}

// A formula of the template in which values stand: each value is one
// operand, a number, and never operators of its own. Empty when a value is
// no number (the text is then no formula).
std::string FormulaWithValues(const std::string& text, const std::string& marks) {
  // Unmarked bytes are copied. Each run of marked bytes is trimmed, read as a number with a
  // decimal comma or else a point, and put in parentheses. Template "2*" followed by the value
  // "-1,5" gives "2*(-1.5)", so a value's sign stays inside its operand. Two values side by side
  // form one run.
  std::string formula;
  size_t i = 0;
  while (i < text.size()) {
    if (i >= marks.size() || marks[i] == '\0') {
      formula += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && end < marks.size() && marks[end] != '\0') ++end;
    const std::string value = kor::TrimSpaces(text.substr(i, end - i));
    double number = 0;
    if (!kor::TryTextToNumber(value, ',', number) && !kor::TryTextToNumber(value, '.', number)) return {};
    formula += "(" + FormulaNumber(number) + ")";
    i = end;
  }
  return formula;
}

// ---------------------------------------------------------------------------
// @IF conditions

class ConditionReader {
 public:
  // The reader keeps references to text and marks, which must outlive it. A group is "(" followed
  // by items joined by AND, OR, XOR, "&" or "|". Each item ends at its own ")", so ((A=1) OR
  // (B=2)) needs the inner parentheses: in (A=1 OR B=2) the right operand is "1 OR B=2".
  ConditionReader(const std::string& text, const std::string& marks) : t_(text), m_(marks) {}

  bool EvaluateGroup(size_t& pos, int depth) {
    // Nesting deeper than 100 groups is refused as a parenthesis error instead of recursing
    // further.
    if (depth > 100) throw ERtfIfCmd("Parantees error in IF-statement");
    SkipBlanks(pos);
    // Steps over the "(" without checking it; DoIf wraps the parameters in parentheses, so the
    // outermost one is there.
    ++pos;  // the "("
    bool result = false;
    // The first item assigns, and each later one combines with the operator read before it,
    // strictly left to right: ((A=1) OR (B=2) AND (C=3)) is ((A=1) OR (B=2)) AND (C=3).
    enum class Op { Assign, And, Or, Xor } op = Op::Assign;
    auto combine = [&](bool value) {
      switch (op) {
        case Op::Assign: result = value; break;
        case Op::And: result = result && value; break;
        case Op::Or: result = result || value; break;
        case Op::Xor: result = result != value; break;
      }
    };
    while (pos + 1 < t_.size() && !Is(pos, ')')) {
      SkipBlanks(pos);
      if (Is(pos, '(')) {
        combine(EvaluateGroup(pos, depth + 1));
      } else {
        // A lone operand, as in (X), is judged by Truth; otherwise a comparison of one or two
        // characters follows.
        const Operand left = Read(pos, ")<=>");
        if (pos >= t_.size() || Is(pos, ')')) {
          combine(Truth(left));
        } else {
          std::string comparison(1, t_[pos]);
          // A two-character comparison needs both characters in template text: "<" followed by a
          // value's "=" is "<", and the "=" starts the right operand.
          if (pos + 1 < t_.size() && !Marked(pos + 1)) {
            const std::string two = t_.substr(pos, 2);
            if (two == "<=" || two == "<>" || two == ">=") comparison = two;
          }
          pos += comparison.size();
          const Operand right = Read(pos, ")");
          combine(Compare(left, comparison, right));
        }
      }
      // Steps over the ")" that ended the item.
      ++pos;
      if (pos < t_.size()) {
        SkipBlanks(pos);
        std::string word;
        // Bytes 65 to 229 take in letters and also "|" (124); a value's bytes never form an
        // operator.
        while (pos < t_.size() && !Marked(pos) &&
               (t_[pos] == '&' || (static_cast<unsigned char>(t_[pos]) >= 65 && static_cast<unsigned char>(t_[pos]) <= 229)))
          word += t_[pos++];
        if (!word.empty()) {
          word = kor::UpperCase1252(word);
          if (word == "AND" || word == "&") op = Op::And;
          else if (word == "OR" || word == "|") op = Op::Or;
          else if (word == "XOR") op = Op::Xor;
          else throw ERtfIfCmd("Unknown operator used in IF-statement");
        }
        SkipBlanks(pos);
        // After an operator, or when there is none, only "(" for the next item or ")" for the
        // group's end may follow.
        if (!(Is(pos, '(') || Is(pos, ')'))) throw ERtfIfCmd("Parantees error in IF-statement");
      }
    }
    return result;
  }

 private:
  struct Operand {
    std::string text;
    bool numeric = true;
  };

  bool Marked(size_t pos) const { return pos < m_.size() && m_[pos] != '\0'; }
  bool Is(size_t pos, char c) const { return pos < t_.size() && t_[pos] == c && !Marked(pos); }
  void SkipBlanks(size_t& pos) const {
    while (pos + 1 < t_.size() && t_[pos] == ' ') ++pos;
  }

  Operand Read(size_t& pos, const char* stops) const {
    SkipBlanks(pos);
    Operand operand;
    std::string collected;
    // Read ends only at an unmarked stop, so a value's ")" or "<" is part of the operand.
    while (pos < t_.size() && !(OneOf(stops, t_[pos]) && !Marked(pos))) {
      const char c = t_[pos++];
      // An operand is numeric only when every byte is a blank, sign, comma, point or digit. An
      // empty operand counts as numeric and reads as 0.
      if (!OneOf(" +,-.0123456789", c)) operand.numeric = false;
      collected += c;
    }
    // Trimmed and upper-cased, so text comparisons and the NEI/NO/FALSE test ignore case.
    operand.text = kor::UpperCase1252(kor::TrimSpaces(collected));
    return operand;
  }

  static double Number(const std::string& text) {
    double value = 0;
    // Numeric-looking text that does not parse, such as "1-2", reads as 0.
    return kor::TryTextToDouble(text, value) ? value : 0;
  }

  static bool Truth(const Operand& operand) {
    // The texts NEI, NO and FALSE are false, and any other text is true.
    if (operand.numeric) return Number(operand.text) != 0;
    for (const char* no : {"", "NEI", "0", "NO", "FALSE", "-"})
      if (operand.text == no) return false;
    return true;
  }

  static bool Compare(const Operand& left, const std::string& comparison, const Operand& right) {
    int order = 0;
    // Numbers compare by value only when both sides are numeric: "10" is above "9", but "10A"
    // against "9" compares as text and comes first.
    if (left.numeric && right.numeric) {
      const double a = Number(left.text), b = Number(right.text);
      order = a < b ? -1 : a > b ? 1 : 0;
    } else {
      order = kor::CompareText1252(left.text, right.text);
    }
    if (comparison == "<=") return order <= 0;
    if (comparison == "<>") return order != 0;
    if (comparison == "<") return order < 0;
    if (comparison == ">=") return order >= 0;
    if (comparison == ">") return order > 0;
    // A single "=" is equality.
    return order == 0;
  }

  const std::string& t_;
  const std::string& m_;
};

// search(needle;haystack) in template text: replaced by (1=1) or (1=0).
void ReplaceSearches(std::string& text, std::string& marks) {
  // At most 1000 replacements, each pass rescanning from the start. A pass takes the first
  // template SEARCH that starts a word and is followed, after blanks, by an unmarked "(". It
  // replaces everything up to the first unmarked ")" with (1=1) when the needle occurs in the
  // haystack ignoring case, else (1=0): SEARCH(ost; Brunost) becomes (1=1).
  for (int guard = 0; guard < 1000; ++guard) {
    size_t at = std::string::npos;
    for (size_t from = 0;;) {
      at = FindTemplateWord(text, marks, "SEARCH", from);
      if (at == std::string::npos) break;
      const bool wordStart = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
      size_t next = at + 6;
      while (next < text.size() && text[next] == ' ') ++next;
      if (wordStart && next < text.size() && text[next] == '(' && marks[next] == '\0') break;
      from = at + 1;
    }
    if (at == std::string::npos) return;
    size_t close = at;
    while (close < text.size() && !(text[close] == ')' && marks[close] == '\0')) ++close;
    const size_t open = text.find('(', at);
    std::string inner = text.substr(open + 1, close > open ? close - open - 1 : 0);
    const std::string innerMarks = marks.substr(open + 1, inner.size());
    size_t split = std::string::npos;
    // Only the template's ";" splits, so a value may hold semicolons. With no ";" the whole text
    // is the needle and the haystack is empty.
    for (size_t k = 0; k < inner.size(); ++k)
      if (inner[k] == ';' && innerMarks[k] == '\0') {
        split = k;
        break;
      }
    const std::string needle = kor::TrimSpaces(split == std::string::npos ? inner : inner.substr(0, split));
    const std::string haystack = split == std::string::npos ? std::string() : kor::TrimSpaces(inner.substr(split + 1));
    // An empty needle is never found.
    const bool found = !needle.empty() && kor::UpperCase1252(haystack).find(kor::UpperCase1252(needle)) != std::string::npos;
    const std::string replacement = found ? "(1=1)" : "(1=0)";
    const size_t end = std::min(close + 1, text.size());
    text.replace(at, end - at, replacement);
    // The replacement is template text, so the condition reader sees an ordinary parenthesised
    // comparison of two numbers.
    marks.replace(at, end - at, std::string(replacement.size(), '\0'));
  }
}

}  // namespace

// The text must begin, after blanks, with "(".
bool EvaluateCondition(const std::string& text, const std::string& marks) {
  ConditionReader reader(text, marks);
  size_t pos = 0;
  return reader.EvaluateGroup(pos, 0);
}

// ---------------------------------------------------------------------------
// Merge-field formats

kor::TDateInt MergeValueDate(const std::string& value) {
  // Three forms are read: six digits DDMMYY, with the year taken as 2000 + YY; eight digits
  // YYYYMMDD; and DD.MM.YYYY. Points are removed first from eight characters holding a point
  // ("31.12.24" becomes "311224") and from ten with a point after the year ("2024.12.31"). So
  // "1.1.2024" becomes "112024", month 20, and gives 0.
  std::string text = kor::TrimSpaces(value);
  const size_t firstPoint = text.find('.');
  if ((text.size() == 8 && firstPoint != std::string::npos) || (text.size() == 10 && firstPoint == 4))
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  int day = 0, month = 0, year = 0;
  const bool points = text.find('.') != std::string::npos;
  if (text.size() == 6 && !points) {
    day = kor::TextToInt(text.substr(0, 2));
    month = kor::TextToInt(text.substr(2, 2));
    year = 2000 + kor::TextToInt(text.substr(4, 2));
  } else if (text.size() == 8 && !points) {
    year = kor::TextToInt(text.substr(0, 4));
    month = kor::TextToInt(text.substr(4, 2));
    day = kor::TextToInt(text.substr(6, 2));
  } else if (text.size() == 10 && points) {
    day = kor::TextToInt(text.substr(0, 2));
    month = kor::TextToInt(text.substr(3, 2));
    year = kor::TextToInt(text.substr(6, 4));
  } else {
    return 0;
  }
  // Out-of-range parts and dates that do not exist, such as 31.02, give 0, which FormatMergeValue
  // takes as no date.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 65535) return 0;
  const kor::TDateInt date = kor::MakeDateInt(year, month, day);
  return kor::IsValidDateInt(date) ? date : 0;
}

std::string FormatMergeValue(const std::string& value, const std::string& formatText, bool& nonBreaking) {
  std::string format = formatText;
  nonBreaking = false;
  if (format.empty()) return value;
  // One underscore, at the start or else at the end, asks for non-breaking spaces and is removed
  // before the format is read, so "_D8" and "D8_" are the same format.
  if (format.front() == '_') {
    format.erase(0, 1);
    nonBreaking = true;
  } else if (format.back() == '_') {
    format.pop_back();
    nonBreaking = true;
  }
  if (format.empty()) return value;
  const char first = format[0];
  if (first == 'A' || first == 'a') {
    if (format == "Aa") return kor::ProperCaseName(value, true);
    // Proper case is used only for five words or fewer, counted as at most four spaces; longer
    // values stay as they are.
    if (format == "Aa?") return std::count(value.begin(), value.end(), ' ') <= 4 ? kor::ProperCaseName(value, true) : value;
    if (format == "AA" || format == "A") return kor::UpperCase1252(value);
    if (format == "aa" || format == "a") return kor::LowerCase1252(value);
    // "NY VEI" gives "Ny vei": only the first byte is raised.
    if (format == "Aaa") {
      std::string text = kor::LowerCase1252(value);
      if (!text.empty()) text[0] = static_cast<char>(kor::UpperCase1252(static_cast<unsigned char>(text[0])));
      return text;
    }
    return value;
  }
  if (first == 'D' || first == 'd') {
    const std::string upper = kor::UpperCase1252(format);
    const kor::TDateInt date = MergeValueDate(value);
    // DY gives the year alone, or "0" when there is no date.
    if (upper == "DY") return std::to_string(date ? kor::DateIntYear(date) : 0);
    const char* mask = upper == "D4" ? "DD.MM" : upper == "D8" ? "DD.MM.YYYY" : nullptr;
    // D and D6 give two-digit years: 31.12.2024 becomes "311224" with D and "31.12.24" with D6.
    if (upper == "D" || upper == "D6") {
      // Two-digit years: the base library's mask writes a year whole.
      if (!date) return {};
      const std::string year = kor::IntToTextPadded(kor::DateIntYear(date) % 100, 2);
      return kor::FormatDateInt(date, upper == "D" ? "DDMM" : "DD.MM.") + year;
    }
    if (upper == "DT") {
      if (!date) return {};
      // DT gives the day, a point, a blank, the month's name in lower case, a blank and the whole
      // year.
      return std::to_string(kor::DateIntDay(date)) + ". " + kor::LowerCase1252(kor::MonthName(kor::DateIntMonth(date))) +
             " " + std::to_string(kor::DateIntYear(date));
    }
    // Any other D format is an error. Without a date, D4 and D8 give empty text.
    if (!mask) throw ERtfField("Field merge syntax Error");
    return date ? kor::FormatDateInt(date, mask) : std::string();
  }
  const char upperFirst = static_cast<char>(kor::UpperCase1252(static_cast<unsigned char>(first)));
  // N or T alone or followed by a digit: "N2" gives two decimals and "T" none. Points are removed
  // before the number is read, so "1.234" reads as 1234. The decimals come from up to two
  // characters after the letter, held to 0 to 15.
  if ((upperFirst == 'N' || upperFirst == 'T') && (format.size() == 1 || (format[1] >= '0' && format[1] <= '9'))) {
    std::string digits = value;
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    double number = 0;
    if (!kor::TryTextToDouble(digits, number)) number = 0;
    const int decimals = format.size() > 1 ? std::clamp(kor::TextToInt(format.substr(1, 2)), 0, 15) : 0;
    // "H0" anywhere in the format turns zero into empty text.
    if (number == 0 && kor::UpperCase1252(format).find("H0") != std::string::npos) return {};
    return upperFirst == 'T' ? kor::FormatAmount(decimals, number) : kor::FormatDecimal(decimals, number);
  }
  // Any other format is a mask over the value's digits alone: "12.34.56" passes "123456".
  std::string digits;
  for (char c : value)
    if (c >= '0' && c <= '9') digits += c;
  return screen::FormatWithMask(digits, format);
}

// ---------------------------------------------------------------------------
// Flow and loops

void TFlowHandler::BeginLevel() {
  // Checked before the push, so blocks and chains of links cannot nest without end.
  if (Levels.size() > kMaxLevels)
    throw ERtfExtendedCmd("Blokkene ligger for dypt i hverandre: over " + std::to_string(kMaxLevels) +
                          " @IF-, @SKIP- og @FOR-blokker og lenkede dokumenter er \xE5pne samtidig");
  Levels.emplace_back();
  // Level is always the index of the top entry, with 0 being the document itself.
  Level = static_cast<int32_t>(Levels.size()) - 1;
  SkipLineBreak = false;
  // A line break right after the command is kept; spaces are dropped only while no text has been
  // seen.
  SkipSpaces = !TextSeen;
  // The INI section list is saved so that PopLevel can put back what a @INISECTIONS inside the
  // block changed.
  if (IniData) Levels.back().SavedSections = std::make_unique<std::vector<std::string>>(IniData->Sections);
}

void TFlowHandler::BeginDocumentLevel() {
  BeginLevel();
  // Marked so that @END and @ELSE inside the linked document can neither close nor flip it.
  Levels.back().Document = true;
}

void TFlowHandler::EndLevel() {
  // A document's own level ends with the document, never with its text.
  if (Levels.back().Document) throw ERtfExtendedCmd("To many @END-commands or missing @BEGIN-command");
  PopLevel();
}

void TFlowHandler::EndDocumentLevel() {
  // Level 0 is the document being merged and is never popped.
  if (Level == 0) throw ERtfExtendedCmd("To many @END-commands or missing @BEGIN-command");
  PopLevel();
}

void TFlowHandler::PopLevel() {
  // The list saved at BeginLevel replaces whatever was selected inside the block.
  if (IniData && Levels.back().SavedSections) {
    IniData->Sections.clear();
    IniData->AddSections(*Levels.back().SavedSections);
  }
  // skipped_ counts the levels whose Skip is set; each pop and each SetSkip keeps it in step.
  if (Levels.back().Skip) --skipped_;
  Levels.pop_back();
  Level = static_cast<int32_t>(Levels.size()) - 1;
  // After a block, a line break is dropped only while no text has been seen, and spaces are
  // dropped until text comes.
  SkipLineBreak = !TextSeen;
  SkipSpaces = true;
}

void TFlowHandler::DropLevelsAbove(int32_t level) {
  // Used when a linked document fails: levels are dropped without restoring INI sections, and
  // level 0 always stays.
  while (Level > level && Level > 0) {
    if (Levels.back().Skip) --skipped_;
    Levels.pop_back();
    Level = static_cast<int32_t>(Levels.size()) - 1;
  }
}

void TFlowHandler::SetSkip(bool value) {
  TLevel& level = Levels[static_cast<size_t>(Level)];
  // The count changes only when Skip does, so setting the same value twice counts once.
  if (level.Skip != value) skipped_ += value ? 1 : -1;
  level.Skip = value;
}

void TFlowHandler::Reset() {
  // Everything is reset except IniData, which is carried over.
  TIniFileData* ini = IniData;
  *this = TFlowHandler();
  IniData = ini;
}

// ---------------------------------------------------------------------------
// INI values

TIniFileData::TIniFileData(const std::string& fileName) {
  try {
    // An INI file that cannot be opened becomes a field error with its message in Windows-1252.
    // Once the file is open, every section is selected.
    Ini = std::make_unique<kor::TKorIni>(fileName, kor::imOpen);
  } catch (const std::exception& e) {
    throw ERtfField(kor::PlatformTextToWin1252(e.what()));
  }
  SelectSections("*");
}

void TIniFileData::SelectSections(const std::string& text) {
  // The separator is ";" when there is one, else "\", else a carriage return: "Firma;Kunde"
  // selects two sections.
  const char separator = text.find(';') != std::string::npos ? ';' : text.find('\\') != std::string::npos ? '\\' : '\r';
  std::vector<std::string> list;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    list.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  AddSections(list);
}

void TIniFileData::AddSections(const std::vector<std::string>& list) {
  for (std::string entry : list) {
    // Brackets and line feeds are removed and blanks trimmed, so "[Firma]" and "Firma" are one
    // name.
    entry.erase(std::remove_if(entry.begin(), entry.end(), [](char c) { return c == '[' || c == ']' || c == '\n'; }),
                entry.end());
    entry = kor::TrimSpaces(entry);
    // "*" replaces the list with every section of the file, in the file's order.
    if (entry == "*") {
      Sections.clear();
      if (Ini->FirstSection()) {
        do {
          Sections.push_back(Ini->GetSectionName());
        } while (Ini->NextSection());
      }
      continue;
    }
    auto it = std::find_if(Sections.begin(), Sections.end(),
                           [&](const std::string& s) { return kor::CompareText1252(s, entry) == 0; });
    // A new name goes last. A name already listed is swapped with the first, so adding C to A, B,
    // C gives C, B, A; GetValue searches the first section first.
    if (it == Sections.end())
      Sections.push_back(entry);
    else if (it != Sections.begin())
      std::iter_swap(Sections.begin(), it);
  }
}

void TIniFileData::GetValue(const std::string& name, kor::Variant& value) {
  // "Section.Key" is looked up in that section first. Text after a second point is ignored, so
  // "Firma.Navn.x" reads key Navn of Firma. If that fails, the whole name is looked for as a key
  // in the selected sections.
  const size_t dot = name.find('.');
  if (dot != std::string::npos) {
    const size_t second = name.find('.', dot + 1);
    const std::string key = name.substr(dot + 1, second == std::string::npos ? std::string::npos : second - dot - 1);
    std::string text;
    if (Ini->SelectSection(name.substr(0, dot)) && Ini->TryReadString(key, text)) {
      value = kor::Variant(text);
      return;
    }
  }
  // The first section holding the key wins; when none does, value is left as it was.
  for (const std::string& section : Sections) {
    std::string text;
    if (Ini->SelectSection(section) && Ini->TryReadString(name, text)) {
      value = kor::Variant(text);
      return;
    }
  }
}

void TForDataList::AddLoop(const std::string& name, int32_t first, int32_t last) {
  // New loops go to the front, so Items[0] is the innermost @FOR and a name used twice finds the
  // inner loop first. TCmdCharHandler::Finish removes the front item when its @FOR ends.
  Items.insert(Items.begin(), TForDataItem{name, first, last});
}

int32_t TForDataList::IndexOfName(const std::string& name) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (kor::CompareText1252(Items[i].Name, name) == 0) return static_cast<int32_t>(i);
  // The result is -1 when no loop has the name, and Counter then gives 0.
  return -1;
}

int32_t TForDataList::Counter(const std::string& name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? 0 : Items[static_cast<size_t>(i)].Current;
}

// ---------------------------------------------------------------------------
// Character handlers

TCharHandler::TCharHandler(TRtfExtended& engine) : Engine(engine), Flow(engine.Flow) {}

void TCharHandler::Dispatch(unsigned char ch, bool marked) {
  // Appended is reset per byte: AppendChar adds a byte at most once, even when a handler has
  // already appended it.
  Appended = false;
  // Each byte goes down to the deepest open handler. When that handler is idle, its parent takes
  // its text in ChildDone.
  if (Child) {
    Child->Dispatch(ch, marked);
    if (Child && Child->IsIdle()) ChildDone();
    return;
  }
  // Value bytes never open a field or command; template bytes that no handler takes are kept as
  // text.
  if (marked)
    HandleValueChar(ch);
  else if (!HandleChar(ch))
    AppendChar(ch);
}

void TCharHandler::FeedString(const std::string& text) {
  for (char c : text) Dispatch(static_cast<unsigned char>(c));
}

void TCharHandler::Reset() {
  Text.clear();
  Marks.clear();
  NonBreaking = false;
}

kor::MarkedText TCharHandler::ToMarkedRtf() const {
  kor::MarkedText rtf;
  std::string piece;
  for (size_t i = 0; i < Text.size(); ++i) {
    const bool marked = i < Marks.size() && Marks[i] != '\0';
    piece.clear();
    // With NonBreaking each space becomes \~, and every other byte is escaped on its own; each
    // piece keeps its byte's mark.
    if (Text[i] == ' ' && NonBreaking)
      piece = "\\~";
    else
      kor::AppendRtfEscapedByte(piece, Text, i, {kor::RtfLineEnds::Line, kor::RtfControlBytes::Kept});
    rtf.Append(piece, marked);
  }
  return rtf;
}

int32_t TCharHandler::ChainDepth() const {
  int32_t depth = 0;
  for (const TCharHandler* h = this; h; h = h->Parent) ++depth;
  return depth;
}

void TCharHandler::PushHandler(std::unique_ptr<TCharHandler> child) {
  // Each "{" or "@" inside another pushes a handler, and the chain from the root is held to
  // kMaxHandlerChain.
  if (ChainDepth() >= TRtfExtended::kMaxHandlerChain)
    throw EExtRtfException("Flettefelt og kommandoer er nestet for dypt");
  child->Parent = this;
  Child = std::move(child);
  Child->Start();
}

bool TCharHandler::HandleChar(unsigned char ch) {
  // In raw mode, inside a comment, "{" and "@" are plain bytes.
  if (Flow.RawMode) return false;
  if (ch == '{') {
    PushHandler(std::make_unique<TMergeCharHandler>(Engine));
    return true;
  }
  if (ch == '@') {
    PushHandler(std::make_unique<TCmdCharHandler>(Engine));
    return true;
  }
  return false;
}

void TCharHandler::AppendChar(unsigned char ch) {
  if (Appended) return;
  Text += static_cast<char>(ch);
  Marks += '\0';
  Appended = true;
}

void TCharHandler::AppendValueChar(unsigned char ch) {
  Text += static_cast<char>(ch);
  Marks += '\1';
  Appended = true;
}

void TCharHandler::ChildDone() {
  // The parent's text grows by the child's, marks included, and a non-breaking child makes the
  // parent non-breaking.
  Text += Child->Text;
  Marks += Child->Marks;
  NonBreaking = NonBreaking || Child->NonBreaking;
  Child.reset();
}

std::string TTextCharHandler::OpenKind() const {
  // Used in messages about a field or command left open at the end of a document.
  const auto* command = dynamic_cast<const TCmdCharHandler*>(Child.get());
  if (!command) return "flettefeltet";
  return command->Kind == 13 ? "kommentaren" : "kommandoen";
}

std::string TTextCharHandler::OpenLacks() const {
  // The deepest open handler is the one still waiting for its closing character.
  const TCharHandler* open = Child.get();
  while (open && open->Child) open = open->Child.get();
  if (dynamic_cast<const TMergeCharHandler*>(open)) return "\"}\"";
  if (dynamic_cast<const TParamCharHandler*>(open)) return "\")\"";
  const auto* command = dynamic_cast<const TCmdCharHandler*>(open);
  if (command && command->Kind == 13) return "\"\\\"";
  // Kind 0 is a command whose name is not yet complete.
  if (command && command->Kind == 0) return "resten av navnet";
  // An @IF, @FOR or @SKIP waits for the command it governs.
  return "@BEGIN eller en annen kommando etter seg";
}

void TTextCharHandler::Visible() {
  // Text in a skipped block does not count as seen.
  if (!Flow.IsActive()) return;
  Flow.TextSeen = true;
  Flow.SkipSpaces = false;
  Flow.SkipLineBreak = false;
}

void TTextCharHandler::HandleValueChar(unsigned char ch) {
  // A value's bytes are kept even when blank; only template spaces and line breaks are dropped.
  Visible();
  AppendValueChar(ch);
  Finish();
}

bool TTextCharHandler::HandleChar(unsigned char ch) {
  if (TCharHandler::HandleChar(ch)) return true;
  bool dropped = false;
  // A line break, dropped or not, counts as visible and ends the skipping of both spaces and line
  // breaks. A dropped space changes nothing, so a whole run of spaces goes.
  if (ch == '\r' || ch == '\n') {
    dropped = Flow.SkipLineBreak;
    Visible();
  } else if (ch == ' ') {
    dropped = Flow.SkipSpaces;
  } else {
    Visible();
  }
  if (!dropped) {
    Text += static_cast<char>(ch);
    Marks += '\0';
    Finish();
  }
  return true;
}

void TTextCharHandler::ChildDone() {
  TCharHandler::ChildDone();
  // A field or command that left text counts as visible text.
  if (!Text.empty() && Flow.IsActive()) {
    Flow.SkipLineBreak = false;
    Flow.SkipSpaces = false;
    Flow.TextSeen = true;
  }
  Finish();
}

bool TMergeCharHandler::HandleChar(unsigned char ch) {
  // A nested "{" builds part of the name from a value, as in {Kunde{Nr}}; only a template "}" ends
  // the field.
  if (TCharHandler::HandleChar(ch)) return true;
  if (ch != '}') return false;
  Evaluate();
  Finish();
  return true;
}

void TMergeCharHandler::Evaluate() {
  // The name runs to the first template "["; the format lies between it and the next "]". So
  // {Dato[D8]} reads Dato with the format D8.
  size_t bracket = std::string::npos;
  for (size_t i = 0; i < Text.size(); ++i)
    if (Text[i] == '[' && Marks[i] == '\0') {
      bracket = i;
      break;
    }
  const std::string namePart = Text.substr(0, bracket);
  // Whether any byte of the name came from a value is passed to GetFieldValue.
  const bool fromValues = Marks.substr(0, namePart.size()).find('\1') != std::string::npos;
  std::string format;
  if (bracket != std::string::npos) {
    const size_t close = Text.find(']', bracket + 1);
    format = kor::TrimSpaces(Text.substr(bracket + 1, close == std::string::npos ? std::string::npos : close - bracket - 1));
  }
  kor::Variant value;
  Engine.GetFieldValue(kor::TrimSpaces(namePart), value, fromValues);
  bool nonBreaking = false;
  Text = FormatMergeValue(VariantText(value), format, nonBreaking);
  NonBreaking = nonBreaking;
  // The whole result is marked as a value, so nothing in it is read as merge syntax later.
  Marks.assign(Text.size(), '\1');
}

bool TParamCharHandler::HandleChar(unsigned char ch) {
  if (TCharHandler::HandleChar(ch)) return true;
  // Only the outermost pair is left out: "(A=(1))" gives A=(1). Only template parentheses count; a
  // value's pass as text.
  if (ch == '(') {
    if (Depth > 0) AppendChar(ch);
    ++Depth;
    return true;
  }
  if (ch == ')') {
    --Depth;
    if (Depth >= 1) AppendChar(ch);
    if (Depth == 0) Finish();
    // A ")" before any "(" takes Depth below 0 and is an error.
    if (Depth < 0) throw ERtfCmdParam("Missing parantees in statement parameter list");
    return true;
  }
  return false;
}

bool TCmdCharHandler::HandleChar(unsigned char ch) {
  if (TCharHandler::HandleChar(ch)) return true;
  AppendChar(ch);
  // While Kind is 0, the name is matched after each byte. As long as it begins some command name,
  // more bytes are awaited; once it equals one, the kind is set.
  if (Kind == 0) {
    bool prefix = false;
    const Command* exact = nullptr;
    for (const Command& c : kCommands) {
      const std::string name = c.name;
      if (name.compare(0, Text.size(), Text) == 0 && Text.size() <= name.size()) {
        prefix = true;
        if (name == Text) exact = &c;
      }
    }
    if (!prefix) {
      // Not a command: the characters stand as typed.
      Text.insert(0, "@");
      Marks.insert(0, 1, '\0');
      TCharHandler::Finish();
    } else if (exact) {
      Kind = exact->kind;
      Text.clear();
      Marks.clear();
      // A command with parameters waits for its list, and one without runs now.
      if (exact->params)
        PushHandler(std::make_unique<TParamCharHandler>(Engine));
      else
        ExecuteSimple();
    }
  } else if (Kind == 13) {
    // Inside a comment each byte goes to ExecuteSimple, which ends the comment at "\".
    ExecuteSimple();
  }
  // After @IF, @FOR or @SKIP, other bytes are appended here and dropped when the governed command
  // comes.
  return true;
}

void TCmdCharHandler::HandleValueChar(unsigned char ch) {
  if (Kind == 0) {
    // A value never completes a command's name: what was typed stands as text.
    Text.insert(0, "@");
    Marks.insert(0, 1, '\0');
    AppendValueChar(ch);
    TCharHandler::Finish();
  } else if (Kind != 13) {
    // Between an open command and the next one; dropped with the rest.
    AppendValueChar(ch);
  }
  // Inside a comment a value's backslash ends nothing.
}

void TCmdCharHandler::ChildDone() {
  if (dynamic_cast<TParamCharHandler*>(Child.get())) {
    // The parameter list becomes this command's text and is cleared in the child, so
    // TCharHandler::ChildDone adds nothing twice.
    Text = Child->Text;
    Marks = Child->Marks;
    Child->Text.clear();
    Child->Marks.clear();
    TCharHandler::ChildDone();
    Execute();
    return;
  }
  auto* command = dynamic_cast<TCmdCharHandler*>(Child.get());
  // After @IF, @FOR or @SKIP only a command may follow; a merge field there is a syntax error.
  if (!command) throw ERtfExtendedCmd("Command Syntax Error");
  Text.clear();
  Marks.clear();
  switch (command->Kind) {
    // @BEGIN leaves the block open until its @END.
    case 4:
      break;
    // @LINK and @INSERT after @FOR or @IF make up the whole block: the document was merged while
    // this command was its parent, and the level is closed at once.
    case 7:
    case 9:
      if (Kind != 1 && Kind != 2) throw ERtfLink("Illigal combination of LINK command and other command");
      Flow.EndLevel();
      break;
    // @INISECTIONS may follow only @IF, and the level is closed at once.
    case 12:
      if (Kind != 2) throw ERtfField("Illigal combination of INISECTION command and other command");
      Flow.EndLevel();
      break;
    default:
      throw ERtfExtendedCmd("Illigal combination of commands");
  }
  TCharHandler::ChildDone();
  Finish();
}

void TCmdCharHandler::Finish() {
  // Ending a @FOR drops its loop, the front item that DoFor added.
  if (Kind == 1 && !Engine.ForList.Items.empty()) Engine.ForList.Items.erase(Engine.ForList.Items.begin());
  TCharHandler::Finish();
}

void TCmdCharHandler::ExecuteSimple() {
  const bool wasStarted = Started;
  Started = true;
  // A command is followed by dropped spaces, and a line break is dropped while no text has been
  // seen.
  Flow.SkipSpaces = true;
  Flow.SkipLineBreak = !Flow.TextSeen;
  switch (Kind) {
    case 3:
      // Outside every block it would flip the document itself: the rest of
      // the letter gone without a word.
      if (Flow.Levels[static_cast<size_t>(Flow.Level)].Document) {
        const TRtfExtended::TPlace place = Engine.CurrentPlace();
        throw ERtfElseWithoutIf("@ELSE uten @IF " + TRtfExtended::PlaceText(place.Line, place.Document));
      }
      // Flips the current block's skipping, so a second @ELSE flips it back.
      Flow.SetSkip(!Flow.GetSkip());
      Finish();
      break;
    case 5:
      Flow.EndLevel();
      Finish();
      break;
    case 6:
      // @SKIP opens a skipped block and, like @IF, waits for the command it governs.
      Flow.BeginLevel();
      Flow.SetSkip(true);
      break;
    case 13:
      if (!wasStarted) {
        // The comment is a skipped level in raw mode, so its text is dropped and nothing in it is
        // read as syntax.
        Flow.RawMode = true;
        Flow.BeginLevel();
        Flow.SetSkip(true);
      } else if (Text == "\\") {
        Flow.RawMode = false;
        Text.clear();
        Marks.clear();
        Flow.EndLevel();
        Finish();
      } else {
        Text.clear();
        Marks.clear();
      }
      break;
    case 10:
      // A page-number restart (and an odd page) at the last page break.
      if (Flow.IsActive()) {
        // When no page break has been seen yet, only FirstPageUsed is set.
        if (Flow.LastPageBreak) Flow.LastPageBreak->FirstPage = Flow.LastPageBreak->OddPage = true;
        Flow.FirstPageUsed = true;
      }
      Finish();
      break;
    case 11:
      if (Flow.IsActive() && Flow.LastPageBreak) Flow.LastPageBreak->OddPage = true;
      Finish();
      break;
    default:  // BEGIN
      Finish();
      break;
  }
}

void TCmdCharHandler::Execute() {
  Started = true;
  // The list is kept trimmed, with its marks, in Params for the Do methods.
  Params = Text;
  ParamMarks = Marks;
  TrimMarked(Params, ParamMarks);
  Text.clear();
  Marks.clear();
  Flow.SkipSpaces = true;
  Flow.SkipLineBreak = !Flow.TextSeen;
  // @FOR and @IF run even in a skipped block, so the levels they open pair up with their @END; the
  // other commands act only when active.
  const bool active = Flow.IsActive();
  switch (Kind) {
    case 1: DoFor(); break;
    case 2: DoIf(); break;
    case 7: if (active) DoLink(); break;
    case 8: if (active) DoSet(); break;
    case 9: if (active) DoInsert(); break;
    case 12:
      if (active) DoIniSections();
      break;
    case 14:
      if (active) throw ERtfAbort(Params);
      break;
    case 15: {
      bool yes = false;
      // Ja, Yes, True, 1, J or Y turns StrictFields off, and any other parameter turns it on.
      for (const char* word : {"Ja", "Yes", "True", "1", "J", "Y"})
        if (kor::CompareText1252(Params, word) == 0) yes = true;
      Engine.StrictFields = !yes;
      break;
    }
    default:
      break;
  }
  // @FOR and @IF stay open until the command they govern completes them.
  if (Kind != 1 && Kind != 2) Finish();
}

void TCmdCharHandler::DoFor() {
  try {
    // Markers count only in the template's own text, never in merged values.
    const size_t equals = FindTemplateWord(Params, ParamMarks, "=", 0);
    // "I = 1 TO {Antall}" gives the name I, 1 as the first value and Antall's value as the last; a
    // missing "=" or "TO" is a syntax error.
    if (equals == std::string::npos) throw ERtfForCmd("");
    const size_t to = FindTemplateWord(Params, ParamMarks, "TO", equals + 1);
    if (to == std::string::npos) throw ERtfForCmd("");
    const std::string name = kor::TrimSpaces(Params.substr(0, equals));
    // Values are numbers here, never formulas of their own.
    const std::string firstText =
        kor::TrimSpaces(FormulaWithValues(Params.substr(equals + 1, to - equals - 1), ParamMarks.substr(equals + 1, to - equals - 1)));
    const std::string lastText = kor::TrimSpaces(FormulaWithValues(Params.substr(to + 2), ParamMarks.substr(to + 2)));
    if (name.empty() || firstText.empty() || lastText.empty()) throw ERtfForCmd("");
    // Bounds are rounded and must fit int32. Any failure, including one from the expression
    // reader, becomes the single syntax error below.
    const double last = std::round(EvaluateExpression(lastText));
    const double first = std::round(EvaluateExpression(firstText));
    constexpr double low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
    if (!(first >= low && first <= high && last >= low && last <= high)) throw ERtfForCmd("");
    Engine.ForList.AddLoop(name, static_cast<int32_t>(first), static_cast<int32_t>(last));
  } catch (const std::exception&) {
    throw ERtfForCmd("Syntax error in FOR-statement");
  }
  // The block opens after the loop is registered, so a governed @LINK runs once per counter value
  // in RunMergeStream.
  Flow.BeginLevel();
}

void TCmdCharHandler::DoIf() {
  // Wrapped in parentheses so that the parameters form the outermost group; the added bytes are
  // template text.
  std::string condition = "(" + Params + ")";
  std::string marks = std::string(1, '\0') + ParamMarks + std::string(1, '\0');
  ReplaceSearches(condition, marks);
  Engine.DebugWrite('A', "-> (" + Params + ")");
  const bool holds = EvaluateCondition(condition, marks);
  Flow.BeginLevel();
  // A false condition opens a skipped block, which @ELSE flips.
  Flow.SetSkip(!holds);
}

void TCmdCharHandler::DoSet() {
  // Only the template's own "=" divides: a value's is part of the value.
  const size_t equals = TemplateEquals(Params, ParamMarks, 0);
  // Without a template "=", the whole list is the name and the value is empty.
  const std::string name = kor::TrimSpaces(Params.substr(0, equals));
  std::string value, marks;
  if (equals != std::string::npos) {
    const size_t second = TemplateEquals(Params, ParamMarks, equals + 1);
    // Text after a second template "=" is ignored.
    const size_t count = second == std::string::npos ? std::string::npos : second - equals - 1;
    value = Params.substr(equals + 1, count);
    marks = ParamMarks.substr(equals + 1, count);
    TrimMarked(value, marks);
  }
  bool expression = !value.empty();
  bool allDigits = true;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // An expression is a value whose template bytes are all digits, blanks or the listed
    // operators. Value bytes may be anything, since FormulaWithValues requires each to be a
    // number.
    if (!OneOf(" &()*+,-./0123456789:=|", c) && !(i < marks.size() && marks[i] != '\0')) expression = false;
    if (c < '0' || c > '9') allDigits = false;
  }
  // Each value is one number of the formula; a value that is none leaves
  // the text as it stands.
  const std::string formula = expression ? FormulaWithValues(value, marks) : std::string();
  // "Sum = 2*{Pris}" with the value 10,5 gives the formula 2*(10.5), which is worked out. An
  // all-digit value such as 007 is stored as typed, and text with letters stays as it stands.
  if (!formula.empty() && !allDigits) value = kor::FormatDecimalTrimmed(0, 6, EvaluateExpression(formula));
  Engine.SetVariable(name, value);
}

void TCmdCharHandler::DoLink() {
  Engine.DebugWrite('A', "Start LINK: " + Params);
  // Both debug lines are written, even when the link fails.
  try {
    LinkFile();
  } catch (...) {
    Engine.DebugWrite('A', "Slutt LINK: " + Params);
    throw;
  }
  Engine.DebugWrite('A', "Slutt LINK: " + Params);
}

void TCmdCharHandler::LinkFile() {
  // A file name may take values, but never a path from them.
  if (!NameStaysInFolder(kor::MarkedText(Params, ParamMarks))) throw ERtfLink("Ugyldig filnavn i @LINK: " + Params);
  std::unique_ptr<kor::Stream> file;
  try {
    // Whether any byte of the name came from a value is passed to OpenTemplate.
    const bool fromValues = std::any_of(ParamMarks.begin(), ParamMarks.end(), [](char m) { return m != '\0'; });
    file = Engine.OpenTemplate(Params, fromValues);
  } catch (const std::exception& e) {
    throw ERtfLink(kor::PlatformTextToWin1252(e.what()));
  }
  try {
    // An ERtfLevel from the linked document becomes a link error with the same message.
    RunMergeStream(*file);
  } catch (const ERtfLevel& e) {
    // The message names the file already.
    throw ERtfLink(e.what());
  }
}

void TCmdCharHandler::DoInsert() {
  if (!Engine.OnMergeRtfStream) throw ERtfLink("OnMergeRtfStream event not assigned");
  rtf::TRtfStringStream stream;
  Engine.OnMergeRtfStream(Params, stream);
  // An empty result inserts nothing.
  if (stream.Size() == 0) return;
  const std::string head = stream.GetHead();
  // A result beginning "{\rtf1", in any case, is merged as a document. Anything else goes in as a
  // value with every byte marked, so its "{" and "@" are plain text.
  if (kor::UpperCase1252(head.substr(0, 6)) == "{\\RTF1") {
    RunMergeStream(stream);
  } else {
    Text = stream.GetText();
    Marks.assign(Text.size(), '\1');
  }
}

void TCmdCharHandler::DoIniSections() {
  if (!Engine.IniData) throw ERtfField("Merge Inifile not loaded");
  try {
    Engine.IniData->SelectSections(Params);
  } catch (const std::exception&) {
    throw ERtfField("Merge Inifile not loaded");
  }
}

void TCmdCharHandler::RunMergeStream(kor::Stream& stream) {
  // In a skipped block the document is not read at all.
  if (!Flow.IsActive()) return;
  auto* loopCommand = dynamic_cast<TCmdCharHandler*>(Parent);
  // A parent @FOR makes this a loop over Items[0], the innermost loop; when last is below first,
  // nothing is merged.
  const bool loop = loopCommand && loopCommand->Kind == 1 && !Engine.ForList.Items.empty();
  int32_t first = 0, last = 0;
  if (loop) {
    first = Engine.ForList.Items[0].Current;
    last = Engine.ForList.Items[0].Last;
    if (last < first) return;
  }
  // Counts documents open inside one another, so a document that links itself stops here.
  if (Engine.LinkDepth >= TRtfExtended::kMaxLinkDepth)
    throw EExtRtfException("Dokumentene er lenket i hverandre for dypt");
  if (loop) {
    // A loop bound from case data must not merge a document without end.
    const int64_t passes = static_cast<int64_t>(last) - first + 1;
    if (Engine.ForPasses + passes > TRtfExtended::kMaxForPasses)
      throw ERtfForCmd("@FOR gir for mange gjennoml\xF8p: " + std::to_string(passes) + " (h\xF8yst " +
                       std::to_string(TRtfExtended::kMaxForPasses) + " i ett dokument)");
    Engine.ForPasses += passes;
  } else {
    // Each @LINK or @INSERT outside a loop counts once toward kMaxLinkPasses.
    if (Engine.LinkPasses >= TRtfExtended::kMaxLinkPasses)
      throw ERtfLink("@LINK fletter inn for mange dokumenter (h\xF8yst " +
                     std::to_string(TRtfExtended::kMaxLinkPasses) + " i ett dokument)");
    ++Engine.LinkPasses;
  }
  ++Engine.LinkDepth;
  // The level to return to; the document's own level will be level + 1.
  const int32_t level = Flow.Level;
  const std::string document = (Kind == 9 ? "Det innsatte dokumentet " : "Dokumentet ") + Params;
  std::unique_ptr<TExtRtfIncludeStream> fragment;
  try {
    // value is 64-bit so that the loop ends even when last is the largest int32.
    for (int64_t value = first; value <= last; ++value) {
      // Each pass gets its own properties, text handler and document level, taken down after the
      // pass in reverse order.
      Engine.PushProps();
      Engine.PushTextHandler();
      Flow.BeginDocumentLevel();
      try {
        // The document is read into a fragment once, on the first pass and from its start, and the
        // fragment is parsed again on each pass.
        if (!fragment) {
          try {
            fragment = std::make_unique<TExtRtfIncludeStream>(Engine);
            fragment->DocumentName = document;
            stream.SetPosition(0);
            fragment->LoadFromSource(stream, true, *Engine.Group);
          } catch (const EExtRtfException&) {
            throw;
          } catch (const ETextAfterDocument& e) {
            throw ERtfLink(e.what());
          } catch (const std::exception&) {
            throw ERtfLink("Could not read rtf merge stream");
          }
        }
        // The counter is set before the fragment is parsed, so merge fields in it read the current
        // pass.
        if (loop) Engine.ForList.Items[0].Current = static_cast<int32_t>(value);
        try {
          // The fragment keeps the document's lines: its places are the document's.
          const TRtfExtended::TReading reading(Engine, fragment.get(), Params);
          Engine.Group->ParseStream(*fragment);
        } catch (const EExtRtfException&) {
          throw;
        } catch (const ERtfLevel&) {
          throw;
        } catch (const std::exception& e) {
          throw ERtfLink("Error while reading merge stream (" + kor::PlatformTextToWin1252(e.what()) + ")");
        }
        // A field left open would take the rest of the document with it.
        if (Engine.RootHandler->Child) throw EExtRtfException(Engine.UnclosedFieldMessage(document));
        // So would a block, in the document that linked this one.
        if (Flow.Level > level + 1) throw ERtfLevel(Engine.UnclosedBlockMessage(document, level + 1));
      } catch (...) {
        // On any error, the levels this document opened are dropped and the handler and properties
        // popped before the error passes on.
        Flow.DropLevelsAbove(level);
        Engine.PopTextHandler();
        Engine.PopProps();
        throw;
      }
      Flow.EndDocumentLevel();
      Engine.PopTextHandler();
      Engine.PopProps();
    }
  } catch (...) {
    // LinkDepth goes back down on every way out.
    --Engine.LinkDepth;
    throw;
  }
  --Engine.LinkDepth;
  // The passes must leave the level where they found it.
  if (Flow.Level != level)
    throw ERtfLevel("Unbalanced use of @BEGIN/@END or missing parantees in function parameter list");
}

}  // namespace report
