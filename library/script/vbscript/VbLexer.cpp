/*
 * Turns script text into a flat vector of tokens in one left-to-right pass, choosing a reader by
 * the character at the cursor. Each reader rewinds or stays at the token's first character, and
 * Push then records line and column before advancing, so every token's place is where it starts.
 * Number, string and date readers store the decoded Variant in the token, and each token made
 * counts once against the optional ReadingBudget. ReadDateLiteral is shared with the date reader
 * and turns "#...#" text into a day count with the time as its fraction.
 */
#include "library/script/vbscript/VbLexer.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "library/dates/KorDates.h"
#include "library/script/vbscript/VbErrors.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace kor::vb {

namespace {

bool IsLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // The letters of Windows-1252 (æ, ø, å and the rest), not × and ÷.
  return (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A ||
         c == 0x9C || c == 0x9E || c == 0x9F;
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// An integer literal has the smallest type that holds it: Integer, Long, else Double.
Variant WholeNumber(double value) {
  // Example: 40000 becomes a Long, 3000000000 a Double, -5 an Integer.
  if (value >= -32768 && value <= 32767) return Variant::FromSmallint(static_cast<int16_t>(value));
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(value));
  return Variant(value);
}

class Lexer {
 public:
  // `budget` may be null, and then reading is never stopped.
  Lexer(std::string_view text, ReadingBudget* budget) : text_(text), budget_(budget) {}

  // The order of the tests matters: "_" is tried as a continuation before anything else, because
  // it is not a letter; a lone "_" that is not a continuation reaches Symbol and fails as an
  // invalid character.
  std::vector<Token> Run() {
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (IsBlank(static_cast<char>(c))) {
        Advance(1);
      } else if (c == '\r' || c == '\n') {
        LineEnd();
      } else if (c == '\'') {
        SkipComment();
      } else if (c == '_' && Continuation()) {
        continue;
      } else if (IsLetter(c)) {
        Name();
      } else if (c == '[') {
        BracketName();
      } else if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(static_cast<unsigned char>(text_[pos_ + 1])) &&
                                 !AfterValue())) {
        Number();
      } else if (c == '&' && RadixNumber()) {
        continue;
      } else if (c == '"') {
        String();
      } else if (c == '#') {
        Date();
      } else if (c == ':') {
        Push(Token::Kind::Colon, ":", 1);
      } else {
        Symbol(c);
      }
    }
    // The End token is appended even for empty text, so the token vector is never empty and a
    // reader can always fall back on its last element.
    Token end;
    end.kind = Token::Kind::End;
    end.line = line_;
    end.column = Column();
    tokens_.push_back(std::move(end));
    return std::move(tokens_);
  }

 private:
  // Columns count from 1 at the line's first character.
  int32_t Column() const { return static_cast<int32_t>(pos_ - lineStart_) + 1; }
  void Count(const Token&) {
    if (budget_) budget_->Made();
  }
  void Advance(size_t n) { pos_ += n; }
  [[noreturn]] void Fail(int32_t number, int32_t column) { throw EVbError(number, ErrorText(number), line_, column); }

  Token& Push(Token::Kind kind, std::string text, size_t length) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.line = line_;
    t.column = Column();
    // A tab counts as a blank too; the parser uses this flag to tell "a .b" (a With member) from
    // "a.b".
    t.blankBefore = pos_ == lineStart_ || (pos_ > 0 && IsBlank(text_[pos_ - 1]));
    // The column is taken before advancing, so it names the token's first character.
    Advance(length);
    tokens_.push_back(std::move(t));
    Count(tokens_.back());
    return tokens_.back();
  }

  // The token before is a name, a number or ")": ".5" after it is a member dot.
  bool AfterValue() const {
    if (tokens_.empty()) return false;
    const Token& t = tokens_.back();
    return t.kind == Token::Kind::Name || t.kind == Token::Kind::Number || t.Is(")");
  }

  // "\r\n" is one line end, not two; the column is taken before the cursor moves past it.
  void LineEnd() {
    const int32_t column = Column();
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    Token t;
    t.kind = Token::Kind::LineEnd;
    t.line = line_;
    t.column = column;
    tokens_.push_back(std::move(t));
    Count(tokens_.back());
    ++line_;
    lineStart_ = pos_;
  }

  // Stops on the line break without eating it, so the LineEnd token is still made.
  void SkipComment() {
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
  }

  // " _" and blanks up to the line's end join the next line to this one.
  bool Continuation() {
    // Example: "x = 1 _" followed by blanks and "\r\n" moves the cursor to the next line's start
    // and bumps the line count, with no token made. At the text's end "_" is also a continuation.
    size_t p = pos_ + 1;
    while (p < text_.size() && IsBlank(text_[p])) ++p;
    if (p < text_.size() && text_[p] != '\r' && text_[p] != '\n') return false;
    if (p < text_.size()) {
      if (text_[p] == '\r' && p + 1 < text_.size() && text_[p + 1] == '\n') ++p;
      ++p;
      ++line_;
      lineStart_ = p;
    }
    pos_ = p;
    return true;
  }

  // Rem starts a comment where a statement may start.
  bool StatementStart() const {
    // So "x = Rem" keeps Rem as a name, while a Rem after ":" or Then starts a comment.
    if (tokens_.empty()) return true;
    const Token& t = tokens_.back();
    return t.kind == Token::Kind::LineEnd || t.kind == Token::Kind::Colon || t.IsWord("THEN") || t.IsWord("ELSE");
  }

  void Name() {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // The cursor is rewound so that Push records the name's first column and advances past it.
    std::string name(text_.substr(start, pos_ - start));
    pos_ = start;
    std::string key = UpperCase1252(name);
    if (key == "REM" && StatementStart()) {
      SkipComment();
      return;
    }
    Token& t = Push(Token::Kind::Name, name, name.size());
    t.key = std::move(key);
  }

  // "[my var]" gives the name "my var" without its brackets; a missing "]" before the line's end
  // fails.
  void BracketName() {
    const size_t close = text_.find(']', pos_);
    const size_t lineEnd = text_.find_first_of("\r\n", pos_);
    if (close == std::string_view::npos || close > lineEnd) Fail(kExpectedIdentifier, Column());
    std::string name(text_.substr(pos_ + 1, close - pos_ - 1));
    Token& t = Push(Token::Kind::Name, name, close - pos_ + 1);
    t.key = UpperCase1252(name);
  }

  // The exponent is taken only when a digit follows "e", optionally after a sign; otherwise the
  // cursor stops on the "e".
  void Number() {
    const size_t start = pos_;
    bool whole = true;
    while (pos_ < text_.size() && IsDigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      whole = false;
      ++pos_;
      while (pos_ < text_.size() && IsDigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (p < text_.size() && IsDigit(static_cast<unsigned char>(text_[p]))) {
        whole = false;
        pos_ = p;
        while (pos_ < text_.size() && IsDigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      }
    }
    const std::string digits(text_.substr(start, pos_ - start));
    const size_t length = pos_ - start;
    pos_ = start;
    // A letter glued to the number, as in "2x" or "1e", fails with the column of that letter.
    if (pos_ + length < text_.size() && IsLetter(static_cast<unsigned char>(text_[pos_ + length])))
      Fail(kExpectedEndOfStatement, Column() + static_cast<int32_t>(length));
    // A literal is read with a decimal point whatever the desktop's language.
    const double value = TextToFloat(digits);
    // "1e999" reads as infinity and fails as an overflow.
    if (!std::isfinite(value)) Fail(kOverflow, Column());
    Token& t = Push(Token::Kind::Number, digits, length);
    t.value = whole ? WholeNumber(value) : Variant(value);
  }

  // &H1F, &O17 and &17: hexadecimal and octal, 16 bits while they fit, else 32.
  bool RadixNumber() {
    size_t p = pos_ + 1;
    int radix = 8;
    if (p < text_.size() && (text_[p] == 'H' || text_[p] == 'h')) {
      radix = 16;
      ++p;
    } else if (p < text_.size() && (text_[p] == 'O' || text_[p] == 'o')) {
      ++p;
    }
    const size_t first = p;
    uint64_t value = 0;
    while (p < text_.size()) {
      const char c = text_[p];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0 || digit >= radix) break;
      value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
      if (value > 0xFFFFFFFFull) Fail(kOverflow, Column());
      ++p;
    }
    if (p == first) return false;
    if (p < text_.size() && text_[p] == '&') ++p;
    Token& t = Push(Token::Kind::Number, std::string(text_.substr(pos_, p - pos_)), p - pos_);
    if (value <= 0xFFFF)
      t.value = Variant::FromSmallint(static_cast<int16_t>(static_cast<uint16_t>(value)));
    else
      t.value = Variant(static_cast<int32_t>(static_cast<uint32_t>(value)));
    return true;
  }

  // A doubled quote is one quote in the value: "a""b" gives a"b. The token's text keeps the raw
  // form with its quotes, and a line break before the closing quote fails.
  void String() {
    const int32_t column = Column();
    std::string value;
    size_t p = pos_ + 1;
    while (true) {
      if (p >= text_.size() || text_[p] == '\r' || text_[p] == '\n') Fail(kUnterminatedString, column);
      if (text_[p] == '"') {
        if (p + 1 < text_.size() && text_[p + 1] == '"') {
          value += '"';
          p += 2;
          continue;
        }
        ++p;
        break;
      }
      value += text_[p++];
    }
    Token& t = Push(Token::Kind::String, std::string(text_.substr(pos_, p - pos_)), p - pos_);
    t.value = Variant(std::move(value));
  }

  // The closing "#" must be on the same line, and text that ReadDateLiteral rejects fails at the
  // opening "#".
  void Date() {
    const int32_t column = Column();
    const size_t close = text_.find('#', pos_ + 1);
    const size_t lineEnd = text_.find_first_of("\r\n", pos_);
    if (close == std::string_view::npos || close > lineEnd) Fail(kSyntax, column);
    double value = 0;
    if (!ReadDateLiteral(text_.substr(pos_ + 1, close - pos_ - 1), value)) Fail(kSyntax, column);
    Token& t = Push(Token::Kind::Date, std::string(text_.substr(pos_, close - pos_ + 1)), close - pos_ + 1);
    t.value = Variant::FromDate(value);
  }

  // "<>", "<=" and ">=" are the only two-character symbols; any character outside the single set
  // fails.
  void Symbol(unsigned char c) {
    const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (c == '<' && (next == '>' || next == '=')) {
      Push(Token::Kind::Symbol, std::string{static_cast<char>(c), next}, 2);
      return;
    }
    if (c == '>' && next == '=') {
      Push(Token::Kind::Symbol, ">=", 2);
      return;
    }
    static const std::string_view single = "+-*/\\^&=<>(),.";
    if (single.find(static_cast<char>(c)) == std::string_view::npos) Fail(kInvalidCharacter, Column());
    Push(Token::Kind::Symbol, std::string(1, static_cast<char>(c)), 1);
  }

  std::string_view text_;
  ReadingBudget* budget_ = nullptr;
  size_t pos_ = 0;
  size_t lineStart_ = 0;
  int32_t line_ = 1;
  std::vector<Token> tokens_;
};

// Reads at most `maxDigits` digits and leaves the rest: "12345" with 4 gives 1234 and leaves "5".
// It returns false when no digit starts the text.
bool ReadNumber(std::string_view& text, int& value, int maxDigits) {
  int digits = 0;
  value = 0;
  while (!text.empty() && IsDigit(static_cast<unsigned char>(text.front())) && digits < maxDigits) {
    value = value * 10 + (text.front() - '0');
    text.remove_prefix(1);
    ++digits;
  }
  return digits > 0;
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

}  // namespace

// A budget of zero or less still gives a 1 ms deadline, so such a budget stops almost at once.
ReadingBudget::ReadingBudget(int32_t timeMs)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeMs > 0 ? timeMs : 1)),
      budgetMs_(timeMs > 0 ? timeMs : 1) {}

// The clock is read only on every 1024th step, so a stop can come up to 1023 steps after the
// deadline; the error carries the budget in ms as text.
void ReadingBudget::Made() {
  if (++steps_ % 1024 == 0 && std::chrono::steady_clock::now() >= deadline_)
    throw EVbStopped(std::to_string(budgetMs_));
}

std::vector<Token> Tokenize(std::string_view text, ReadingBudget* budget) { return Lexer(text, budget).Run(); }

// A date and a time are each optional, but at least one must be present. The result is a day count
// with the time of day as its fraction.
bool ReadDateLiteral(std::string_view text, double& value) {
  SkipBlanks(text);
  int a = 0, b = 0, c = 0;
  bool haveDate = false;
  int year = 1899, month = 12, day = 30;
  std::string_view rest = text;
  // A date is recognized only when the first number is followed by "/" or "-"; otherwise the text
  // is read as a time only, as in "#10:30#".
  if (ReadNumber(rest, a, 4) && !rest.empty() && (rest.front() == '/' || rest.front() == '-')) {
    const char separator = rest.front();
    rest.remove_prefix(1);
    if (!ReadNumber(rest, b, 2) || rest.empty() || rest.front() != separator) return false;
    rest.remove_prefix(1);
    if (!ReadNumber(rest, c, 4)) return false;
    // Only a "-" date whose first number is above 31 is read as year-month-day, so a first number
    // of 31 or less with "-" still reads as month-day-year.
    if (separator == '-' && a > 31) {
      year = a, month = b, day = c;  // yyyy-mm-dd
    } else {
      month = a, day = b, year = c;  // m/d/yyyy
      // A two-digit year below 30 gets 2000 added, any other gets 1900: 29 gives 2029, 30 gives
      // 1930.
      if (year < 100) year += year < 30 ? 2000 : 1900;
    }
    // DaysInMonth takes a month counted from 0, so the day is checked against the real month's
    // length in that year.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month - 1, year)) return false;
    haveDate = true;
    text = rest;
  }
  SkipBlanks(text);
  double time = 0;
  if (!text.empty()) {
    int h = 0, m = 0, s = 0;
    if (!ReadNumber(text, h, 2)) return false;
    if (!text.empty() && text.front() == ':') {
      text.remove_prefix(1);
      if (!ReadNumber(text, m, 2)) return false;
      if (!text.empty() && text.front() == ':') {
        text.remove_prefix(1);
        if (!ReadNumber(text, s, 2)) return false;
      }
    }
    SkipBlanks(text);
    const std::string suffix = UpperCase1252(text);
    // "12 AM" becomes hour 0 and "1 PM" hour 13; an hour of 12 or more with PM is kept as is and
    // is checked against 23 below.
    if (suffix == "PM" && h < 12) h += 12;
    else if (suffix == "AM" && h == 12) h = 0;
    else if (!suffix.empty() && suffix != "AM" && suffix != "PM") return false;
    if (h > 23 || m > 59 || s > 59) return false;
    // Example: 18:00:00 gives 64800 / 86400 = 0.75.
    time = (h * 3600 + m * 60 + s) / 86400.0;
  } else if (!haveDate) {
    return false;
  }
  // A time with no date is the fraction alone, added to 0.
  value = (haveDate ? EncodeDateTime(year, month, day) : 0) + time;
  return true;
}

}  // namespace kor::vb
