/*
 * Converts field texts by mask: the mask's first character picks its kind (date/time letters or
 * "{" for literal, "_" for template, "N" and "T" for numbers), and ";"-fields add a factor and a
 * postfix. Free functions analyse a mask, format a stored value for display and read display text
 * back, check typed characters, and read pasted numbers with their currency words, percent signs
 * and thousand groups. TFilter keeps one mask's analysis and formats with it, and TTextFilter
 * holds a formatted text that is re-read whenever its mask changes. TChoiceList keeps items as
 * "text[code]", and the choice filters map codes to texts and fill a choice window. One shared
 * text filter and one shared choice filter are created on first use.
 */
#include "screen/core/KorValid.h"

#include <algorithm>
#include <cmath>

#include "platform/keys/VirtualKeys.h"
#include "library/text/Win1252.h"

namespace screen {

using namespace platform::ui;

// The calculator hook, one object for the whole program.
TCalculatorHook CalculatorHook;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The letters that take a digit in literal and date/time masks: "#" for any digit, the rest for
// date and time parts.
bool IsPlaceholder(char c) {
  return c == '#' || c == 'D' || c == 'M' || c == 'Y' || c == 'h' || c == 'm' || c == 'n' || c == 's';
}
// A mask that starts with one of these is a date/time mask, which only accepts digits and its own
// separators.
bool IsDateTimeLetter(char c) { return IsPlaceholder(c) && c != '#'; }
// A digit, or "_" for an unfilled place in a template group.
bool IsGroupChar(char c) { return IsDigit(c) || c == '_'; }
bool Contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }
// A blank or a no-break space, as documents and spreadsheets group digits.
bool IsBlank(char c) { return c == ' ' || static_cast<unsigned char>(c) == 0xA0; }
// An amount: "T" with no factor or postfix.
bool IsAmountMask(std::string_view mask) { return !mask.empty() && mask[0] == 'T' && !Contains(mask, ';'); }

// Built once, on the first call.
const kor::TCharSet& Digits() {
  static const kor::TCharSet set = kor::CharRange('0', '9');
  return set;
}
// Digits, the decimal comma and the minus sign: all that the number kinds keep when they read
// display text.
const kor::TCharSet& NumberChars() {
  static const kor::TCharSet set = kor::CharSetOf("0123456789,-");
  return set;
}

// The characters between the first "{" and the next "}" (to the end when unclosed).
std::string_view SetOfMask(std::string_view mask) {
  // Examples: "{AB}###" gives "AB", an unclosed "{AB" gives "AB", and a mask with no "{" gives an
  // empty set.
  std::size_t open = mask.find('{');
  if (open == std::string_view::npos) return {};
  std::size_t close = mask.find('}', open + 1);
  return mask.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
}

// The thousand points go first, so "1.000" reads as 1000 and not as 1.
bool IsZeroText(std::string_view text) { return kor::TextToFloat(RemoveThousandSeparators(text)) == 0; }

// The text up to the first blank, or all of it when there is none; "12,5 kr" gives "12,5", which
// drops a scaled field's postfix.
std::string FirstWord(std::string_view text) {
  std::size_t blank = text.find(' ');
  return std::string(text.substr(0, blank));
}

// The ";"-fields of a mask: field 2 the factor, field 3 the postfix.
void ScaleFields(std::string_view mask, double& factor, std::string& postfix) {
  // A mask with no ";" keeps the neutral factor 1 and no postfix.
  factor = 1;
  postfix.clear();
  if (!Contains(mask, ';')) return;
  std::string second = kor::GetFieldByChar(mask, 2, ';');
  std::string third = kor::GetFieldByChar(mask, 3, ';');
  // An empty or nought factor becomes 1, so Unscale never divides by nought. "N2;1000;kr" gives
  // factor 1000 and postfix "kr". When there is no third field, a second field that does not start
  // with a digit is taken as the postfix.
  double f = second.empty() ? 0 : kor::TextToFloat(second);
  factor = f == 0 ? 1 : f;
  if (!third.empty())
    postfix = third;
  else if (!second.empty() && !IsDigit(second[0]))
    postfix = second;
}

// Only the one character after the kind letter counts: "N2" gives 2, while "N" and "NX" give 0, so
// at most 9 decimals.
int DecimalsOfMask(std::string_view mask) {
  if (mask.size() < 2) return 0;
  // A second character that is not a digit means no decimals.
  return IsDigit(mask[1]) ? mask[1] - '0' : 0;
}

// Decimals that keep the precision of a value divided by the factor.
int ScaledDecimals(double factor, int decimals) {
  // The factor moves the decimal point. Factor 1000 with 2 decimals gives round(3 + 2) = 5
  // decimals, and factor 0,01 with 2 decimals gives 0. The result is never below 0.
  return std::max(0, static_cast<int>(std::lround(std::log10(std::fabs(factor)) + decimals)));
}

// Turns a shown number back into its stored value by dividing by the factor. With factor 1 the
// word comes back as it was, not reformatted.
std::string Unscale(const std::string& word, double factor, int decimals) {
  if (factor == 1) return word;
  return kor::FormatDecimal(ScaledDecimals(factor, decimals), kor::TextToFloat(word) / factor);
}

// A "*" in the set lets every character through. Otherwise both sides are compared upper-cased in
// Windows-1252, so a typed "a" passes the set "A".
bool CharInTypedSet(std::string_view set, char c) {
  if (Contains(set, '*')) return true;
  unsigned char upper = kor::UpperCase1252(static_cast<unsigned char>(c));
  for (char s : set)
    if (kor::UpperCase1252(static_cast<unsigned char>(s)) == upper) return true;
  return false;
}

}  // namespace

// ---- Free functions --------------------------------------------------------

int MaskFixedLength(std::string_view mask) {
  // An empty mask has no fixed length, and neither does a number or free-text mask (0).
  if (mask.empty()) return 0;
  char first = mask[0];
  // A placeholder or template mask fixes the length at the whole mask.
  if (IsPlaceholder(first) || first == '_') return static_cast<int>(mask.size());
  if (first == '{') {
    std::size_t close = mask.find('}');
    std::size_t hash = mask.find('#');
    // The length counts only when "#" directly follows the first "}": "{AB}###" gives 7 - 3 - 1 =
    // 3. A "#" inside the braces makes the first "#" not follow "}", and the result is 0.
    if (close != std::string_view::npos && hash == close + 1) return static_cast<int>(mask.size() - close - 1);
  }
  return 0;
}

// An empty mask, or one whose first character is none of the above, stays free text.
TMaskInfo AnalyzeMask(std::string_view mask) {
  TMaskInfo info;
  if (mask.empty()) return info;
  char first = mask[0];
  if (IsPlaceholder(first) || first == '{') {
    info.kind = mkLiteral;
  } else if (first == '_') {
    info.kind = mkTemplate;
  } else if (first == 'N' || first == 'T') {
    // "N2" gives mkNumber with 2 decimals and "N" or "N0" gives mkWholeNumber. "T" is always
    // mkAmount with thousands, whatever its decimals.
    info.decimals = DecimalsOfMask(mask);
    info.thousands = first == 'T';
    info.kind = first == 'T' ? mkAmount : (info.decimals > 0 ? mkNumber : mkWholeNumber);
    // The third character is read as the sign. Only a mask of exactly three characters ending in
    // "-" keeps its kind; any other longer mask becomes mkScaled, so "N2-" is a signed number and
    // "N2-;1000" is scaled.
    if (mask.size() > 2) {
      info.sign = mask[2] == '-';
      if (!(mask.size() == 3 && mask[2] == '-')) {
        info.kind = mkScaled;
        ScaleFields(mask, info.factor, info.postfix);
      }
    }
  }
  info.fixedLength = MaskFixedLength(mask);
  return info;
}

int MaskDecimals(std::string_view mask) {
  // Masks other than "N" and "T" masks have no decimals here.
  if (mask.empty() || (mask[0] != 'N' && mask[0] != 'T')) return 0;
  return DecimalsOfMask(mask);
}

double MaskFactor(std::string_view mask) {
  // Masks other than "N" and "T" masks are never scaled.
  if (mask.empty() || (mask[0] != 'N' && mask[0] != 'T')) return 1;
  double factor;
  std::string postfix;
  ScaleFields(mask, factor, postfix);
  return factor;
}

std::string MaskPostfix(std::string_view mask) {
  if (mask.empty() || (mask[0] != 'N' && mask[0] != 'T')) return {};
  double factor;
  std::string postfix;
  ScaleFields(mask, factor, postfix);
  return postfix;
}

kor::TCharSet MaskCharSet(std::string_view mask) {
  // A mask without braces accepts digits only.
  if (!Contains(mask, '{')) return Digits();
  std::string_view set = SetOfMask(mask);
  // "{*...}" accepts digits and every character code from "A" up to 255. Otherwise only the
  // characters listed between the braces count.
  if (!set.empty() && set[0] == '*') return Digits() | kor::CharRange('A', 255);
  return kor::CharSetOf(set);
}

void InsertThousandSeparators(std::string& text) {
  while (text.size() > 1 && text[0] == '0' && text[1] != ',') text.erase(0, 1);
  std::size_t comma = text.find(',');
  std::size_t end = comma == std::string::npos ? text.size() : comma;
  // Only the whole part between a leading minus and the comma is grouped.
  std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  kor::GroupThousands(text, start, end);
}

// Trims blanks and no-break spaces, then drops blank runs that lie between two digits. "  12 345,5
// " gives "12345,5", and "kr 100" keeps its blank because it follows a letter.
std::string NumberText(std::string_view text) {
  std::size_t first = 0, end = text.size();
  while (first < end && IsBlank(text[first])) ++first;
  while (end > first && IsBlank(text[end - 1])) --end;
  std::string result;
  result.reserve(end - first);
  for (std::size_t i = first; i < end; ++i) {
    if (IsBlank(text[i]) && !result.empty() && IsDigit(result.back())) {
      std::size_t next = i;
      while (next < end && IsBlank(text[next])) ++next;
      if (next < end && IsDigit(text[next])) {
        i = next - 1;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

std::string AmountValue(std::string_view mask, std::string_view text) {
  // Grouping blanks and thousand points both go. With a no-decimal mask, a comma value is written
  // again with no decimals, so "1.234,6" under "T" is no longer a fraction.
  std::string value = RemoveThousandSeparators(NumberText(text));
  if (MaskDecimals(mask) == 0 && Contains(value, ',')) value = kor::FormatDecimal(0, kor::TextToFloat(value));
  return value;
}

int TypedDecimals(std::string_view mask) {
  const int decimals = MaskDecimals(mask);
  // An amount takes at least two typed decimals even when its mask has none: "T" gives 2, "T3"
  // gives 3 and "N0" gives 0. A scaled "T" mask is no amount here.
  return IsAmountMask(mask) ? std::max(decimals, 2) : decimals;
}

bool CommaWasThousands(std::string_view mask, std::string& text, int& caret) {
  // Only for an amount whose text has exactly one comma followed by exactly three digits. "1,500"
  // with the caret at 5 becomes "1500" with the caret at 4, while "1,50" and "1,5000" stay as they
  // are.
  if (!IsAmountMask(mask)) return false;
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
  std::size_t digits = 0;
  while (comma + 1 + digits < text.size() && IsDigit(text[comma + 1 + digits])) ++digits;
  if (digits != 3) return false;
  // Thousands follow a whole krone: "0.125" is no 125.
  std::string whole;
  // Only digits count toward the whole part, so "-1,500" has the whole part "1".
  for (std::size_t i = 0; i < comma; ++i)
    if (IsDigit(text[i])) whole += text[i];
  if (whole.empty() || whole.find_first_not_of('0') == std::string::npos) return false;
  text.erase(comma, 1);
  // A caret after the removed comma moves one to the left, so it stays behind the same digit.
  if (static_cast<int>(comma) < caret) --caret;
  return true;
}

namespace {

// Tabs and line ends count too, because a cell copied from a spreadsheet arrives with them.
bool IsPastedSpace(char c) { return IsBlank(c) || c == '\t' || c == '\r' || c == '\n'; }

void TrimPasted(std::string_view& text) {
  while (!text.empty() && IsPastedSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsPastedSpace(text.back())) text.remove_suffix(1);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((text[i] | 0x20) != word[i]) return false;
  return true;
}

// The currency words letters and web pages write with an amount.
constexpr std::string_view kCurrencyWords[] = {"kroner", "kr.", "kr", "nok"};

// Takes a currency word off the front or the back of the text; true when one went.
bool DropCurrencyWord(std::string_view& text) {
  for (std::string_view word : kCurrencyWords) {
    // A word in front must be followed by a non-letter, so "krav" is not taken for "kr". The text
    // must be longer than the word, so something is left after it.
    if (text.size() > word.size() && SameWord(text.substr(0, word.size()), word) &&
        !IsAsciiLetter(text[word.size()])) {
      text.remove_prefix(word.size());
      return true;
    }
    // A word at the back must follow a non-letter.
    if (text.size() > word.size() && SameWord(text.substr(text.size() - word.size()), word) &&
        !IsAsciiLetter(text[text.size() - word.size() - 1])) {
      text.remove_suffix(word.size());
      return true;
    }
  }
  // ",-" and ".-" say that there are no øre: "kr 1.000,-".
  for (std::string_view none : {",-", ".-", ",--", ",\x96"}) {
    // Each listed ending must follow a digit, so "1.000,-" gives "1.000". One word or ending goes
    // per call, and ReadPastedNumber calls again until nothing goes.
    if (text.size() > none.size() && text.ends_with(none) && IsDigit(text[text.size() - none.size() - 1])) {
      text.remove_suffix(none.size());
      return true;
    }
  }
  return false;
}

// Takes a "%" off the back of the text ("2,50 %"); true when one went.
bool DropPercentSign(std::string_view& text) {
  // A lone "%" is kept, so nothing is left empty by this step.
  if (text.size() < 2 || text.back() != '%') return false;
  text.remove_suffix(1);
  return true;
}

// Digits grouped by thousands with one kind of separator ("." or blanks), or
// plain digits. The digits go to `digits`. `pointGroups` is set when the
// groups were separated by ".".
bool ReadWholePart(std::string_view text, std::string& digits, bool& pointGroups) {
  pointGroups = false;
  // An empty whole part is accepted with no digits; ",5" relies on this.
  if (text.empty()) return true;
  std::vector<std::string_view> groups;
  char kind = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // A leading separator, or a separator that two digits do not enclose, fails.
    if (i == start) return false;
    groups.push_back(text.substr(start, i - start));
    if (i == text.size()) break;
    const char separator = text[i] == '.' ? '.' : ' ';
    // Any other character between groups, such as a letter or a comma, fails.
    if (text[i] != '.' && !IsBlank(text[i])) return false;
    // Points and blanks may not be mixed: "1.234 567" fails.
    if (kind != 0 && kind != separator) return false;
    kind = separator;
    if (separator == '.') {
      ++i;
    } else {
      while (i < text.size() && IsBlank(text[i])) ++i;
    }
  }
  if (groups.size() > 1) {
    // A thousands group follows a first group of one to three digits that
    // is no nought.
    if (groups[0].size() > 3 || groups[0] == "0") return false;
    for (std::size_t g = 1; g < groups.size(); ++g)
      if (groups[g].size() != 3) return false;
  }
  for (std::string_view group : groups) digits += group;
  pointGroups = kind == '.';
  return true;
}

}  // namespace

// Scaled, literal, template and free-text fields are not read as pasted numbers.
bool IsPastedNumberKind(TMaskKind kind) { return kind == mkAmount || kind == mkNumber || kind == mkWholeNumber; }

bool ReadPastedNumber(std::string_view mask, bool signAllowed, std::string_view text, std::string& value) {
  const bool amount = IsAmountMask(mask);
  const TMaskKind kind = AnalyzeMask(mask).kind;
  if (!IsPastedNumberKind(kind)) return false;
  bool negative = false;
  TrimPasted(text);
  // The loop strips signs, currency words and "%" in any order, so "-kr 100" and "kr -100" both
  // give a negative 100. Only one minus is taken.
  for (bool again = true; again;) {
    again = false;
    if (!negative && !text.empty() && text.front() == '-') {
      negative = again = true;
      text.remove_prefix(1);
    }
    // A currency word goes with an amount, a "%" with a rate.
    if (amount ? DropCurrencyWord(text) : DropPercentSign(text)) again = true;
    TrimPasted(text);
  }
  // Nothing left, or a minus on a field without a sign, refuses the paste.
  if (text.empty() || (negative && !signAllowed)) return false;
  // The decimals the field takes when typed; this is at least 2 for an amount.
  const std::size_t taken = static_cast<std::size_t>(std::max(TypedDecimals(mask), 0));
  std::string_view whole = text, decimals;
  // A comma always splits the whole part from the decimals. With "T2", " kr 1.500,50 " gives the
  // whole part "1.500" and the decimals "50", so the value is "1500,50".
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    whole = text.substr(0, comma);
    decimals = text.substr(comma + 1);
  } else if (const std::size_t point = text.rfind('.'); point != std::string_view::npos) {
    // One "." with one or two digits after it is a decimal point ("1500.50"
    // from a calculator); with three it groups the thousands, as typed. In
    // a number with decimals (a rate) a lone "." is the comma, as typed;
    // points before a comma, or more than one, group the thousands.
    const std::size_t after = text.size() - point - 1;
    // "1500.50" splits at the point. "1.500" does not split under "T" and reads as 1500. Under
    // "N2", "1.5" splits and reads as 1,5. Text with two points never splits here.
    if (text.find('.') == point && (after == 1 || after == 2 || (!amount && taken > 0))) {
      whole = text.substr(0, point);
      decimals = text.substr(point + 1);
    }
  }
  // The whole kroner before a decimal comma may be left out: ",5".
  std::string digits;
  bool pointGroups = false;
  if (!ReadWholePart(whole, digits, pointGroups)) return false;
  for (char c : decimals)
    if (!IsDigit(c)) return false;
  // Neither digits nor decimals (a bare ",") refuses. ",5" becomes "0,5".
  if (digits.empty() && decimals.empty()) return false;
  if (digits.empty()) digits = "0";
  std::string kept(decimals);
  // Extra decimals may only be noughts. "1,500" into "N2" keeps "50", while "1,505" is refused.
  // "12,00" into "N0" gives "12", but "12,5" is refused.
  if (kept.size() > taken) {
    // Decimals the field has no room for change the figure unless they are nought.
    if (kept.find_first_not_of('0', taken) != std::string::npos) return false;
    kept.resize(taken);
  }
  value = (negative ? "-" : "") + digits;
  if ((Contains(text, ',') && taken > 0) || !kept.empty()) value += "," + kept;
  // A comma left with no decimals after it is dropped.
  if (value.back() == ',') value.pop_back();
  return true;
}

// Reads the pasted text, puts it in place of the selection, and reads the joined text again, so
// the field holds a valid number after the paste. It returns false and leaves the text and caret
// as they were when either read fails.
bool PasteIntoNumber(std::string_view mask, bool signAllowed, std::string& text, int& caret, int selStart,
                     int selLength, std::string_view pasted) {
  std::string value;
  if (!ReadPastedNumber(mask, signAllowed, pasted, value)) return false;
  const bool grouped = IsAmountMask(mask);
  // The selection is clamped into the text, so a start or length beyond the end cannot cut past
  // it.
  const std::size_t start = static_cast<std::size_t>(std::clamp(selStart, 0, static_cast<int>(text.size())));
  const std::size_t length = std::min(static_cast<std::size_t>(std::max(selLength, 0)), text.size() - start);
  // What stands before the paste and after it, as the field shows them:
  // points there group the thousands.
  const std::string before = grouped ? RemoveThousandSeparators(text.substr(0, start)) : text.substr(0, start);
  const std::string after = grouped ? RemoveThousandSeparators(text.substr(start + length)) : text.substr(start + length);
  std::string whole;
  if (!ReadPastedNumber(mask, signAllowed, before + value + after, whole)) return false;
  // A comma that the joined text had but the second read dropped is put back, so typing goes on in
  // the decimals. For example, a field "1," with the caret before the comma and a pasted "2" gives
  // "12,".
  if (whole.find(',') == std::string::npos && (before + value + after).find(',') != std::string::npos &&
      TypedDecimals(mask) > 0)
    whole += ',';
  std::string shown = whole;
  if (grouped) InsertThousandSeparators(shown);
  // The caret after as many digits, signs and commas as stood before it.
  std::size_t wanted = std::min(before.size() + value.size(), whole.size());
  std::size_t at = 0;
  for (std::size_t seen = 0; at < shown.size() && seen < wanted; ++at)
    if (!grouped || shown[at] != '.') ++seen;
  text = shown;
  caret = static_cast<int>(at);
  return true;
}

// Every "." goes, so the text may only use the comma for decimals.
std::string RemoveThousandSeparators(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '.') result += c;
  return result;
}

// The opposite of Unscale: the stored value is multiplied by the factor, written with grouping for
// "T" masks and plainly otherwise, and the postfix follows after a blank.
void FormatScaled(std::string& text, int decimals, bool thousands, std::string_view postfix, double factor) {
  double value = kor::TextToFloat(text);
  if (factor != 1) value *= factor;
  text = thousands ? kor::FormatAmount(decimals, value) : kor::FormatDecimal(decimals, value);
  if (!postfix.empty()) {
    text += ' ';
    text += postfix;
  }
}

void FormatLiteral(std::string& text, std::string_view mask) {
  std::size_t close = mask.find('}');
  // Only the mask after the first "}" is walked; with no braces the whole mask is walked.
  std::size_t m = close == std::string_view::npos ? 0 : close + 1;
  // `pos` is the 0-based position in the text that goes with mask[m].
  for (std::size_t pos = 0; m < mask.size(); ++m, ++pos) {
    if (text.size() < pos) break;
    char c = mask[m];
    // Each literal of the mask goes in where the text does not already have it. "01022000" under
    // "DD.MM.YYYY" gives "01.02.2000". A literal right after the text's end is appended, so "0102"
    // gives "01.02.", and nothing is added beyond that.
    if (!IsPlaceholder(c) && (pos == text.size() || text[pos] != c)) text.insert(pos, 1, c);
  }
}

void FormatTemplate(std::string& text, std::string_view mask) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string result;
  std::size_t keep = 0;
  std::size_t m = 0;
  // Each digit group of the text fills the next "_" group of the mask, with an "_" in the text
  // written as "0". The mask's literals follow each group. For example, "123 45" under "___-__"
  // gives "123-45", and "12" gives "12-".
  while (m < mask.size() && i < text.size()) {
    bool lastWasDigit = false;
    while (i < text.size() && IsGroupChar(text[i])) {
      lastWasDigit = IsDigit(text[i]);
      result += text[i] == '_' ? '0' : text[i];
      ++i;
    }
    while (m < mask.size() && mask[m] == '_') ++m;
    while (m < mask.size() && mask[m] != '_') result += mask[m++];
    // The result is cut after the literals of the last group that ended in a digit. A group that
    // ends in "_" does not count, so "12_" under "___-__" gives an empty text.
    if (lastWasDigit) keep = result.size();
    while (i < text.size() && !IsGroupChar(text[i])) ++i;
  }
  result.resize(keep);
  while (!result.empty() && result.back() == ' ') result.pop_back();
  text = result;
}

// Writes the text in the mask's layout without cutting it: an empty group becomes one "_". For
// example, "123" under "___-__" gives "123-_".
void NormalizeTemplate(std::string& text, std::string_view mask) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string result;
  std::size_t m = 0;
  // Literals in front of the first group stand as they are.
  while (m < mask.size() && mask[m] != '_') result += mask[m++];
  while (i < text.size() && !IsGroupChar(text[i])) ++i;
  while (m < mask.size()) {
    std::size_t before = result.size();
    while (i < text.size() && IsGroupChar(text[i])) result += text[i++];
    if (result.size() == before) result += '_';
    while (m < mask.size() && mask[m] == '_') ++m;
    while (m < mask.size() && mask[m] != '_') result += mask[m++];
    while (i < text.size() && !IsGroupChar(text[i])) ++i;
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  text = result;
}

void PadDecimals(std::string& text, int n) {
  // An empty text stays empty, so an empty field gets no ",00".
  if (text.empty()) return;
  std::size_t comma = text.find(',');
  // Examples: "12" with 2 gives "12,00", ",5" gives "0,5" (that branch pads nothing), and "1,5"
  // gives "1,50". Longer decimals are never cut.
  if (comma == std::string::npos) {
    text += ',';
    text.append(static_cast<std::size_t>(std::max(n, 0)), '0');
  } else if (comma == 0) {
    text.insert(0, 1, '0');
  } else {
    while (static_cast<int>(text.size() - comma - 1) < n) text += '0';
  }
}

// Formats with a kind and mask given by the caller, with no shared filter state. mkWholeNumber and
// free text come back unchanged.
std::string FormatValue(TMaskKind kind, std::string_view mask, std::string_view value) {
  std::string text(value);
  if (text.empty()) return text;
  switch (kind) {
    case mkNumber:
      return kor::FormatDecimal(MaskDecimals(mask), kor::TextToFloat(text));
    case mkAmount: {
      int decimals = MaskDecimals(mask);
      // "1234,5" under "T2" is written with two decimals and then grouped. Under "T" it is only
      // grouped.
      if (decimals > 0) text = kor::FormatDecimal(decimals, kor::TextToFloat(text));
      InsertThousandSeparators(text);
      return text;
    }
    case mkLiteral:
      FormatLiteral(text, mask);
      return text;
    case mkTemplate:
      FormatTemplate(text, mask);
      return text;
    case mkScaled:
      FormatScaled(text, MaskDecimals(mask), !mask.empty() && mask[0] == 'T', MaskPostfix(mask), MaskFactor(mask));
      return text;
    default:
      return text;
  }
}

std::string UnformatValue(TMaskKind kind, std::string_view mask, std::string_view text) {
  switch (kind) {
    case mkNumber:
    case mkWholeNumber:
    case mkAmount: {
      // Only digits, comma and minus stay, so the points, blanks and words of "1.234,5 kr" go. A
      // value with a comma is written again with the mask's decimals.
      std::string kept = kor::KeepChars(text, NumberChars());
      if (Contains(kept, ',')) kept = kor::FormatDecimal(MaskDecimals(mask), kor::TextToFloat(kept));
      return kept;
    }
    case mkLiteral:
      // A braced literal keeps the text whole; a date/time literal keeps only its digits.
      return Contains(mask, '{') ? std::string(text) : kor::KeepChars(text, Digits());
    case mkScaled: {
      if (text.empty()) return {};
      std::string word = FirstWord(text);
      // The postfix is dropped with the first word. A "T" mask also loses its thousand points
      // before the division.
      if (!mask.empty() && mask[0] == 'T') word = kor::KeepChars(word, NumberChars());
      return Unscale(word, MaskFactor(mask), MaskDecimals(mask));
    }
    default:
      return std::string(text);
  }
}

// Unlike UnformatValue, whole and decimal numbers lose only the blanks between digits, so other
// characters stay. Amounts lose their points too.
std::string UnformatDisplayText(TMaskKind kind, std::string_view mask, std::string_view text) {
  switch (kind) {
    case mkAmount:
      return AmountValue(mask, text);
    case mkNumber:
    case mkWholeNumber:
      return NumberText(text);
    case mkLiteral:
      return Contains(mask, '{') ? std::string(text) : kor::KeepChars(text, Digits());
    case mkScaled:
      return UnformatValue(kind, mask, text);
    default:
      return std::string(text);
  }
}

bool CharAllowedByMask(std::string_view mask, char& c) {
  if (mask.empty()) return false;
  char first = mask[0];
  // The character may be rewritten: a typed "." becomes "," in a field that takes decimals.
  unsigned char code = static_cast<unsigned char>(c);
  switch (first) {
    case '#':
    case '_':
      return Contains(mask, '{') ? CharInTypedSet(SetOfMask(mask), c) : IsDigit(c);
    case '{':
      return CharInTypedSet(SetOfMask(mask), c);
    case 'A':
      // An "A" mask takes every character from the blank up, and refuses control characters.
      return code >= 32;
    case 'N':
    case 'T':
      if (IsDigit(c)) return true;
      // Decimal fields and every amount accept "," or "." as the comma. A minus is not accepted
      // here; TFilter::CharAllowed decides on it by the sign mode.
      if (TypedDecimals(mask) > 0 && (c == ',' || c == '.')) {
        c = ',';
        return true;
      }
      return false;
    default:
      // Date/time masks take digits only, and any other first character refuses everything.
      return IsDateTimeLetter(first) && IsDigit(c);
  }
}

// Only the first two blank-separated words are read. A word holding "YY" or "DD" is the date and
// is upper-cased; the other is the time and is lower-cased.
std::string DateTimeFormatToPlatform(std::string_view format) {
  std::vector<std::string> words;
  std::string word;
  for (char c : format) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.size() > 2) words.resize(2);
  auto isDate = [](const std::string& w) { return kor::PosText("YY", w) > 0 || kor::PosText("DD", w) > 0; };
  std::string date, time;
  for (const std::string& w : words) {
    if (w.empty()) continue;
    if (isDate(w))
      date = kor::UpperCase1252(w);
    else
      time = kor::LowerCase1252(w);
  }
  static const std::pair<const char*, const char*> minutes[] = {
      {"hh:mm", "hh:nn"}, {"hhmm", "hh:nn"}, {"mm:ss", "nn:ss"}, {"mmss", "nn:ss"}};
  // The first matching pattern turns "mm" into "nn" where it follows hours or comes before
  // seconds, so a time's minutes are not read as months. "DD.MM.YYYY HH:MM" gives "DD.MM.YYYY
  // hh:nn".
  for (const auto& [from, to] : minutes) {
    std::size_t at = time.find(from);
    if (at != std::string::npos) {
      time.replace(at, std::string_view(from).size(), to);
      break;
    }
  }
  if (date.empty()) return time;
  if (time.empty()) return date;
  return date + ' ' + time;
}

bool CalculatorKeyOp(int key, unsigned char shift, std::string& op) {
  // Ctrl must be held, and Ctrl pressed alone is no operator key.
  if (!HasCtrl(shift) || key == VK_CONTROL) return false;
  switch (key) {
    case VK_DIVIDE:
    case VK_7:
    case 47:
      op = "/";
      return true;
    case VK_MULTIPLY:
    case VK_OEM_2:
      op = "*";
      return true;
    case VK_ADD:
    case VK_OEM_PLUS:
      op = "+";
      return true;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      op = "-";
      return true;
    // F12 opens the calculator with no operator, so op comes back empty and true is still
    // returned.
    case VK_F12:
      op.clear();
      return true;
    default:
      return false;
  }
}

std::string FormatWithMask(std::string_view value, std::string_view mask) {
  // A mask with "\" is a choice text: the value is a code, shown as its item text. A list without
  // codes shows the value as it is.
  if (Contains(mask, '\\')) {
    std::vector<std::string> items = SplitChoiceText(mask);
    bool hasCodes = false;
    for (const std::string& item : items) hasCodes |= Contains(item, '[');
    if (!hasCodes) return std::string(value);
    std::string text = ChoiceTextOfCode(items, value);
    bool found = false;
    std::string wanted = "[" + std::string(value) + "]";
    for (const std::string& item : items) found |= item.find(wanted) != std::string::npos;
    // ChoiceTextOfCode gives an empty text for an unknown code, so this check shows an unknown
    // code as itself instead of a blank cell.
    return found ? text : std::string(value);
  }
  // An empty mask formats nothing: the result must not depend on which mask
  // the shared filter happened to have from an earlier call.
  if (mask.empty()) return std::string(value);
  // The filter is shared by every caller, and each call sets its own mask before formatting.
  // SetMask returns early for the mask it already has.
  TTextFilter& filter = SharedTextFilter();
  filter.SetMask(std::string(mask));
  return filter.FormatStr(std::string(value));
}

std::vector<std::string> WidestMaskTexts(std::string_view mask, int maxLen) {
  std::vector<std::string> texts;
  // A choice mask gives every item's text, and the caller measures them all.
  if (Contains(mask, '\\')) {
    for (const std::string& item : SplitChoiceText(mask)) texts.push_back(ChoiceItemText(item));
    return texts;
  }
  const TMaskInfo info = AnalyzeMask(mask);
  // A positive maxLen is the limit; otherwise the mask's fixed length is used.
  const int limit = maxLen > 0 ? maxLen : info.fixedLength;
  if (mask.empty() || info.kind == mkFreeText || limit <= 0) return texts;
  const bool number = info.kind != mkLiteral && info.kind != mkTemplate;
  // A number mask with a "-" after its kind letter gets a signed sample.
  const std::string sign = number && mask.find('-', 1) != std::string_view::npos ? "-" : "";
  // Samples get shorter until the formatted text fits the limit. For "T" with maxLen 6, six digits
  // group to 7 characters, so five digits give the 6-character sample that is returned.
  for (int digits = limit; digits > 0; --digits) {
    std::string text = FormatWithMask(sign + std::string(static_cast<std::size_t>(digits), '8'), mask);
    if (static_cast<int>(text.size()) <= limit) {
      texts.push_back(text);
      break;
    }
  }
  return texts;
}

// ---- TCustomFilter ---------------------------------------------------------

int TCustomFilter::GetDecimals() const { throw EFilterError("GetDecimals must be overridden"); }
// The base class has no text; each filter that stores one must override these accessors.
std::string TCustomFilter::GetStr() const { throw EFilterError("GetStr must be overridden"); }
void TCustomFilter::SetStr(const std::string&) { throw EFilterError("SetStr must be overridden"); }
std::string TCustomFilter::GetFmtStr() const { throw EFilterError("GetFmtStr must be overridden"); }
void TCustomFilter::SetFmtStr(const std::string&) { throw EFilterError("SetFmtStr must be overridden"); }

// The integer and float accessors go through the unformatted value string.
void TCustomFilter::SetAsInteger(int n) { SetStr(kor::IntToText(n)); }
int TCustomFilter::GetAsInteger() const { return kor::TextToInt(GetStr()); }
double TCustomFilter::GetAsFloat() const { return kor::TextToFloat(GetStr()); }
// Reads display text back and formats it again, which rewrites a typed text in the mask's form.
std::string TCustomFilter::Reformat(const std::string& text) const { return FormatStr(UnformatStr(text)); }

// ---- TFilter ---------------------------------------------------------------

void TFilter::SetMask(const std::string& mask) {
  // Setting the same mask again changes nothing, and MaskChanged is not called.
  if (mask == mask_) return;
  mask_ = mask;
  // An empty mask leaves the previous analysis in force.
  if (mask.empty()) return;
  char first = mask[0];
  if (IsPlaceholder(first) || first == '{') {
    kind_ = mkLiteral;
  } else if (first == '_') {
    kind_ = mkTemplate;
  } else if (first == 'N') {
    decimals_ = DecimalsOfMask(mask);
    kind_ = decimals_ > 0 ? mkNumber : mkWholeNumber;
    // ReadNumberOptions may turn the kind into mkScaled, so thousands_ is set after it.
    ReadNumberOptions();
    thousands_ = false;
  } else if (first == 'T') {
    decimals_ = DecimalsOfMask(mask);
    kind_ = mkAmount;
    ReadNumberOptions();
    thousands_ = true;
  } else {
    kind_ = mkFreeText;
  }
  // The filter gets the new fixed length, and a text filter re-reads its text under the new mask.
  MaskChanged(MaskFixedLength(mask));
}

void TFilter::ReadNumberOptions() {
  // The options are reset first, so a previous mask's sign, factor or zero hiding does not carry
  // over.
  factor_ = 1;
  postfix_.clear();
  signMode_ = smPositive;
  hideZero_ = false;
  if (mask_.size() < 3) return;
  std::string_view rest = std::string_view(mask_).substr(2);
  // Only the characters after the kind letter and decimal digit are searched. "--" gives
  // smNegative, a single "-" gives smBoth and none gives smPositive. "H0" hides a nought value, as
  // in "T0-H0".
  if (rest.find("--") != std::string_view::npos)
    signMode_ = smNegative;
  else if (Contains(rest, '-'))
    signMode_ = smBoth;
  hideZero_ = rest.find("H0") != std::string_view::npos;
  // Any ";" makes a number or amount scaled, whatever else the options say.
  if (Contains(mask_, ';')) {
    kind_ = mkScaled;
    ScaleFields(mask_, factor_, postfix_);
  }
}

std::string TFilter::FormatStr(const std::string& value) const {
  if (value.empty()) return value;
  std::string text = value;
  switch (kind_) {
    case mkNumber:
      return kor::FormatDecimal(decimals_, kor::TextToFloat(value));
    case mkWholeNumber:
      // A whole number is not reformatted; it is only hidden when nought and "H0" is set.
      return hideZero_ && IsZeroText(value) ? std::string() : value;
    case mkAmount:
      // With decimals the amount is written by FormatAmount; without, it is only grouped. Hiding
      // nought is checked on the result, so "0" under "T0H0" gives an empty text.
      if (decimals_ > 0)
        text = kor::FormatAmount(decimals_, kor::TextToFloat(value));
      else
        InsertThousandSeparators(text);
      return hideZero_ && IsZeroText(text) ? std::string() : text;
    case mkLiteral:
      FormatLiteral(text, mask_);
      return text;
    case mkTemplate:
      FormatTemplate(text, mask_);
      return text;
    case mkScaled:
      FormatScaled(text, decimals_, thousands_, postfix_, factor_);
      return text;
    default:
      return text;
  }
}

std::string TFilter::UnformatStr(const std::string& text) const {
  switch (kind_) {
    case mkAmount: {
      // The decimals of the analysis: an empty mask leaves it in force.
      std::string value = RemoveThousandSeparators(NumberText(text));
      if (decimals_ == 0 && Contains(value, ',')) value = kor::FormatDecimal(0, kor::TextToFloat(value));
      return value;
    }
    case mkNumber:
    case mkWholeNumber:
      return NumberText(text);
    case mkLiteral:
      // Unlike UnformatValue, a braced literal also keeps only the characters of its set.
      return kor::KeepChars(text, MaskCharSet(mask_));
    case mkScaled:
      if (text.empty()) return text;
      // "12.500 kr" under "T0;1000;kr" keeps "12.500", which becomes 12500 and then 12,5 divided
      // out, written with three decimals.
      return Unscale(RemoveThousandSeparators(FirstWord(NumberText(text))), factor_, decimals_);
    default:
      return text;
  }
}

bool TFilter::CharAllowed(char& c) const {
  if (mask_.empty()) return false;
  char first = mask_[0];
  // A date/time mask also takes its own separators, such as "." in "DD.MM.YY", so a user can type
  // them.
  if (IsDateTimeLetter(first)) {
    if (IsDigit(c)) return true;
    for (char m : mask_)
      if (!IsPlaceholder(m) && m == c) return true;
    return false;
  }
  // A minus for a number is allowed unless the sign mode is smPositive.
  if ((first == 'N' || first == 'T') && c == '-') return signMode_ != smPositive;
  return CharAllowedByMask(mask_, c);
}

// ---- TTextFilter -----------------------------------------------------------

void TTextFilter::Clear() { fmtStr_.clear(); }

// With saveLiterals_ the formatted text itself is the value, literals included.
std::string TTextFilter::GetStr() const { return saveLiterals_ ? fmtStr_ : UnformatStr(fmtStr_); }

// The text is always held formatted.
void TTextFilter::SetStr(const std::string& value) { fmtStr_ = FormatStr(value); }

// Display text is read back and formatted again, so the held text is always in the mask's form.
void TTextFilter::SetFmtStr(const std::string& text) { SetStr(UnformatStr(text)); }

// The held text is read again under the new mask.
void TTextFilter::MaskChanged(int) { SetFmtStr(fmtStr_); }

// ---- TChoiceList -----------------------------------------------------------

std::string TChoiceList::StoredForm(const std::string& item) {
  // "Text=code" is stored as "Text[code]", at the first "=" only. Items without "=" stay as they
  // are.
  std::string stored = item;
  std::size_t eq = stored.find('=');
  if (eq != std::string::npos) {
    stored[eq] = '[';
    stored += ']';
  }
  return stored;
}

std::string TChoiceList::Get(int index) const {
  if (index < 0 || index >= Count())
    throw EChoiceListError("List index out of bounds (" + kor::IntToText(index) + ")");
  return items_[static_cast<std::size_t>(index)];
}

void TChoiceList::Put(int index, const std::string& item) {
  // An index equal to the count appends.
  if (index < 0 || index > Count())
    throw EChoiceListError("List index out of bounds (" + kor::IntToText(index) + ")");
  if (index == Count())
    items_.push_back(StoredForm(item));
  else
    items_[static_cast<std::size_t>(index)] = StoredForm(item);
  // Listeners are not told while an update is open.
  Changed();
}

int TChoiceList::Add(const std::string& item) {
  // An empty item is ignored and 0 is returned. Otherwise the new count is returned, which is the
  // new item's index plus one.
  if (item.empty()) return 0;
  Put(Count(), item);
  return Count();
}

void TChoiceList::Insert(int index, const std::string& item) {
  if (index < 0 || index > Count())
    throw EChoiceListError("List index out of bounds (" + kor::IntToText(index) + ")");
  // The index is checked before an empty item is ignored, so a bad index still throws.
  if (item.empty()) return;
  items_.insert(items_.begin() + index, StoredForm(item));
  Changed();
}

void TChoiceList::Delete(int index) {
  if (index < 0 || index >= Count())
    throw EChoiceListError("List index out of bounds (" + kor::IntToText(index) + ")");
  items_.erase(items_.begin() + index);
  Changed();
}

// Items end at "\" or CR. Trailing separators are dropped first, so "Ja[J]\Nei[N]\" gives two
// items, while empty items between separators are kept.
std::vector<std::string> SplitChoiceText(std::string_view text) {
  std::vector<std::string> items;
  std::string buffer(text);
  while (!buffer.empty() && (buffer.back() == '\r' || buffer.back() == '\\')) buffer.pop_back();
  if (buffer.empty()) return items;
  std::string item;
  for (char c : buffer) {
    if (c == '\\' || c == '\r') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  items.push_back(item);
  return items;
}

// Bracketed by an update, so listeners hear of the change once, at the end.
void TChoiceList::SetText(const std::string& text) {
  BeginUpdate();
  items_.clear();
  // Text with line feeds is read as lines: CRs are dropped, empty lines are skipped and "=" forms
  // are converted.
  if (text.find('\n') != std::string::npos) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::string& l : lines)
      if (!l.empty()) items_.push_back(StoredForm(l));
  } else {
    items_ = SplitChoiceText(text);
  }
  EndUpdate();
}

// Items are joined with "\", the separator SplitChoiceText reads.
std::string TChoiceList::GetText() const {
  std::string text;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) text += '\\';
    text += items_[i];
  }
  return text;
}

// An item matches on its text or on its code, and the first match's index is returned (from 0). -1
// means no match.
int TChoiceList::IndexOf(std::string_view text) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (kor::TextEquals(ChoiceItemText(items_[i]), text) || kor::TextEquals(ChoiceItemCode(items_[i]), text))
      return static_cast<int>(i);
  return -1;
}

void TChoiceList::Assign(const TChoiceList& source) {
  BeginUpdate();
  items_ = source.items_;
  EndUpdate();
}

// Empty lines are skipped and "=" forms are stored as "[code]".
void TChoiceList::Assign(const std::vector<std::string>& lines) {
  BeginUpdate();
  items_.clear();
  for (const std::string& l : lines)
    if (!l.empty()) items_.push_back(StoredForm(l));
  EndUpdate();
}

// Only the first item decides, so a list whose first item has no "[" counts as one without codes.
bool TChoiceList::HasCodes() const { return !items_.empty() && Contains(items_[0], '['); }

void TChoiceList::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored. The change is reported when the last open
  // update closes.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TChoiceList::Changed() {
  if (updateCount_ == 0 && onChange_) onChange_(user_, *this);
}

// ---- Choice items ----------------------------------------------------------

std::string ChoiceItemText(std::string_view item) { return std::string(item.substr(0, item.find('['))); }

// An item without "[" is its own code. "Ja[J]" gives "J", and an unclosed bracket runs to the end.
std::string ChoiceItemCode(std::string_view item) {
  std::size_t open = item.find('[');
  if (open == std::string_view::npos) return std::string(item);
  std::size_t close = item.find(']', open + 1);
  return std::string(item.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

// A list without codes shows the code itself. Otherwise the text is what stands before the item's
// "[code]", so "N" in {"Ja[J]", "Nei[N]"} gives "Nei". An unknown code gives an empty text.
std::string ChoiceTextOfCode(const std::vector<std::string>& items, std::string_view code) {
  bool anyCode = false;
  for (const std::string& item : items) anyCode |= Contains(item, '[');
  if (!anyCode) return std::string(code);
  std::string wanted = "[" + std::string(code) + "]";
  for (const std::string& item : items) {
    std::size_t at = item.find(wanted);
    if (at != std::string::npos) return item.substr(0, at);
  }
  return {};
}

// An empty text never has a code. The first item whose text matches gives its code, which for an
// item without brackets is the whole item.
std::string ChoiceCodeOfText(const std::vector<std::string>& items, std::string_view text) {
  if (text.empty()) return {};
  for (const std::string& item : items)
    if (kor::TextEquals(ChoiceItemText(item), text)) return ChoiceItemCode(item);
  return {};
}

// Unlike TChoiceList::IndexOf this counts from 1 and returns 0 when nothing matches.
int ChoiceIndexOf(std::string_view buffer, std::string_view text) {
  std::vector<std::string> items = SplitChoiceText(buffer);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (kor::TextEquals(ChoiceItemText(items[i]), text) || kor::TextEquals(ChoiceItemCode(items[i]), text))
      return static_cast<int>(i) + 1;
  return 0;
}

// ---- Choice filters --------------------------------------------------------

std::string TChoiceFilter::FormatStr(const std::string& code) const {
  // A stored code is shown as its item's text.
  return ChoiceTextOfCode(list_.Items(), code);
}

std::string TChoiceFilter::UnformatStr(const std::string& text) const {
  return ChoiceCodeOfText(list_.Items(), text);
}

std::string TChoiceFilter::ItemText(int index) const {
  // An index outside the list gives an empty text.
  if (index < 0 || index >= list_.Count()) return {};
  return ChoiceItemText(list_.Items()[static_cast<std::size_t>(index)]);
}

std::string TChoiceFilter::ItemCode(int index) const {
  if (index < 0 || index >= list_.Count()) return {};
  const std::string& item = list_.Items()[static_cast<std::size_t>(index)];
  // In a list without codes the item itself serves as the code.
  return list_.HasCodes() ? ChoiceItemCode(item) : item;
}

std::string TChoiceTextFilter::FindByFirstLetter(char letter) const {
  unsigned char wanted = kor::UpperCase1252(static_cast<unsigned char>(letter));
  const std::vector<std::string>& items = GetList().Items();
  // The search runs from just after the current item to the end. Only when that gives no code does
  // it run from the start through the current item. Letters are compared upper-cased in
  // Windows-1252, and an empty code means no match.
  int current = ItemIndex();
  auto startsWith = [&](int i) {
    std::string text = ChoiceItemText(items[static_cast<std::size_t>(i)]);
    return !text.empty() && kor::UpperCase1252(static_cast<unsigned char>(text[0])) == wanted;
  };
  std::string code;
  for (int i = current + 1; i < static_cast<int>(items.size()); ++i)
    if (startsWith(i)) code = ItemCode(i);
  if (code.empty())
    for (int i = 0; i <= current && i < static_cast<int>(items.size()); ++i)
      if (startsWith(i)) code = ItemCode(i);
  return code;
}

// The text becomes what the window has selected, or the held text when no window is attached.
void TChoiceTextFilter::ReadFromWindow() { text_ = ReadSelection(); }

void TChoiceEditFilter::SetMode(TChoiceMode mode) {
  if (mode == mode_) return;
  // A new mode fills the window again at once when one is attached.
  mode_ = mode;
  if (window_) Fill();
}

void TChoiceEditFilter::AttachWindow(TChoiceWindow* window) {
  // Null detaches. Attaching fills the window from the list at once.
  window_ = window;
  if (window_) Fill();
}

// Called only with a window attached. In current-only mode the window shows just the current text;
// otherwise it gets one row per item, in list order, so row and item indexes match.
void TChoiceEditFilter::Fill() {
  if (mode_ == cmCurrentOnly) {
    ShowCurrent();
    return;
  }
  window_->ClearRows();
  for (int i = 0; i < GetList().Count(); ++i) window_->AddRow(ItemText(i));
  ShowCurrent();
}

void TChoiceEditFilter::SetFmtStr(const std::string& text) {
  // The text is kept even with no window, and it is shown once a window is attached.
  text_ = text;
  if (window_) ShowCurrent();
}

void TChoiceEditFilter::ShowCurrent() {
  if (!window_) return;
  if (mode_ == cmCurrentOnly) {
    window_->ClearRows();
    window_->AddRow(text_);
    window_->SelectRow(0);
  } else {
    window_->SelectRow(ItemIndex());
  }
}

// With no window the held text is read, and with no row selected an empty text. Combo-list mode
// reads the item text by row index, relying on Fill's rows matching the list; other modes read the
// row's own text.
std::string TChoiceEditFilter::ReadSelection() const {
  if (!window_) return text_;
  int row = window_->SelectedRow();
  if (row < 0) return {};
  return mode_ == cmComboList ? ItemText(row) : window_->RowText(row);
}

// ---- Shared filters --------------------------------------------------------

TTextFilter& SharedTextFilter() {
  // One filter for the whole program, created on first use. Every user sets its mask before each
  // use.
  static TTextFilter filter;
  return filter;
}

TChoiceFilter& SharedChoiceFilter() {
  static TChoiceFilter filter;
  return filter;
}

}  // namespace screen
