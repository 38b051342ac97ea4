/*
 * Reads the calculation's command text of KEY=value items, each optionally addressed by a "#row",
 * into the TPenvikRapport fields through a static table of key handlers, then answers result
 * requests by name. Errors latch in error_: once one is set, parsing stops and later requests
 * return it. Results are calculated on the first request and kept until new input or a course
 * request clears calcValid_. Error texts and the version number are served alongside.
 */
#include "calc/ostrel32/DllProgI.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "calc/ostrel32/CalcDates.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"
#include "Ostrel32Version.h"
#include "library/text/Win1252.h"

namespace ostrel32 {

namespace {

// An item ends at ';' or at either line-break byte; a value may hold any other byte, '=' included.
bool IsItemEnd(char c) { return c == ';' || c == '\r' || c == '\n'; }

// Whole numbers are read from their leading characters: blanks, a sign,
// digits; "30d" reads 30.
std::int32_t ReadWhole(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // The cap of 2147483648 lets "-2147483648" read exactly and keeps long digit runs from
    // overflowing: "99999999999" reads 2147483647, and its negative reads -2147483648.
    value = std::min(value * 10 + (text[i++] - '0'), 2147483648LL);
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp(value, -2147483648LL, 2147483647LL));
}

// Decimal values take the first "," as the decimal point and are read from
// their leading number; what follows it (a blank, a unit) is ignored.
double ReadDecimal(std::string_view text) {
  std::string s(text);
  const std::size_t comma = s.find(',');
  // Only the first comma turns into a point, and from_chars stops at the second one, so "1,234,5"
  // reads 1.234; "1.5" with a point reads as well.
  if (comma != std::string::npos) s[comma] = '.';
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // A value that opens with neither a digit nor a point, such as empty text or "kr 5", reads 0.
  if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return 0;
  double value = 0;
  // The fixed format takes no exponent: "1e3" reads 1.
  const auto result = std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large for a double: kept infinite, so the calculation stops with
    // "too large numbers" as it does for any large amount. Too small: 0.
    const std::string_view digits(s.data() + i, static_cast<std::size_t>(result.ptr - (s.data() + i)));
    const std::string_view whole = digits.substr(0, digits.find('.'));
    // Only the whole part decides: a non-zero digit before the point means too large; otherwise
    // the digits were a tiny fraction.
    value = whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0;
  } else if (result.ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

// "360", "365", "366" and "365(6)" of the first or second "/"-field.
int DayBasis(std::string_view value, int field) {
  // Without a "/", field 0 is the whole text and field 1 is empty; any text not matched, empty
  // included, gives 360. So "365/360" gives 365 and 360, and "365" also gives 365 and 360.
  std::string_view part = value;
  const std::size_t slash = value.find('/');
  if (field == 0)
    part = value.substr(0, slash);
  else
    part = slash == std::string_view::npos ? std::string_view() : value.substr(slash + 1);
  if (kor::TextEquals(part, "365")) return 365;
  if (kor::TextEquals(part, "366") || kor::TextEquals(part, "365(6)")) return 366;
  return 360;
}

std::string Whole(double value) { return kor::FormatDecimal(0, value); }

void CopyCut(std::string_view text, char* buffer, std::size_t length) {
  // Nothing is written for a null buffer or a zero length; a length of 1 gives just the NUL.
  if (!buffer || length == 0) return;
  const std::size_t n = std::min(text.size(), length - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

std::string ErrorText(int code) {
  switch (code) {
    case kErrNoMemory: return "For lite minne!";
    case kErrNoStartDate: return "Startdato er ikke utfylt";
    case kErrFromDate: return "Feil i \"fra dato\"";
    case kErrToDate: return "Feil i \"til dato\"";
    case kErrStopDate: return "Feil i \"Beregn til\"";
    case kErrStartDate: return "Feil i \"Startdato\"";
    case kErrFromBeforeStart: return "Dato for innskudd/uttak kan ikke settes tidligere enn startdato";
    case kErrToBeforeFrom: return "\"Til dato\" for innskudd/uttak kan ikke settes tidligere enn \"Fra dato\"";
    case kErrTooLarge: return "Beregning avbrudt grunnet for store tall";
    // The literal is split after each hex escape so that the letters after it are not read as more
    // hex digits of that escape.
    case kErrAmountAndTarget: return "Kan ikke angi b\xE5" "de sparem\xE5" "l og sparebel\xF8" "p";
    case kErrCannotSolve:
      return "Kan ikke beregne sparebel\xF8" "p. Kan v\xE6" "re utl\xF8" "st av ulogisk m\xE5" "nedsnummer angitt i overhopp";
    case kErrTargetTooLow: return "Sparem\xE5" "let er for lavt. Sparebel\xF8" "pet blir negativt";
    case kErrRateTooHigh: return "Ulogisk h\xF8" "y rentesats";
    case kErrReturnTooHigh: return "Ulogisk h\xF8" "y avkastning";
    case kErrNoEffectiveRate:
      return "Effektiv rente kan ikke beregnes for disse innskuddene og uttakene: ingen rente gir dem verdien null";
    // The codes of the library's calls themselves, which a caller such as
    // Tovra passes on as its own text.
    case 2001: return "Beregningen finnes ikke lenger: h\xE5ndtaket er ukjent eller allerede frigitt";
    case 2002: return "Intern feil i beregningen";
    // Any other code reads as "Feil nr. " followed by its number.
    default: return "Feil nr. " + std::to_string(code);
  }
}

void GetErrorText(int code, char* buffer, std::size_t length) { CopyCut(ErrorText(code), buffer, length); }

std::string ProductVersionText() { return OSTREL32_PRODUCT_VERSION; }

int VersionNumber() {
  int number = 0;
  for (const char c : ProductVersionText())
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  return number;
}

// calcValid_ starts false, so the copy calculates afresh on its first result request.
TCalc::TCalc(const TCalc& other)
    : TPenvikRapport(other), currentLine_(other.currentLine_), latestRow_(other.latestRow_),
      eventPosition_(other.eventPosition_), calcValid_(false), amountGiven_(other.amountGiven_),
      targetGiven_(other.targetGiven_) {}

// An eventPosition_ of -1 lets the first INVEST_DATO without a row advance to event 0; a
// latestRow_ of 0 makes a plain RENTE the base rate.
void TCalc::Reset() {
  TPenvikRapport::Reset();
  currentLine_ = 1;
  latestRow_ = 0;
  eventPosition_ = -1;
  calcValid_ = false;
  amountGiven_ = false;
  targetGiven_ = false;
}

TDepositLine* TCalc::CurrentLine() {
  // Lines count from 1. A current line of 0 or less, or one past kMaxLines as INSKNR or a high row
  // can set, addresses no line, and the line handlers then do nothing.
  return currentLine_ >= 1 && currentLine_ <= kMaxLines ? &lines[currentLine_] : nullptr;
}

TInvestEvent* TCalc::CurrentEvent() {
  // Addresses the event at eventPosition_, or none where that position lies outside the list.
  return eventPosition_ >= 0 && eventPosition_ < static_cast<long>(events.size()) ? &events[eventPosition_]
                                                                                   : nullptr;
}

void TCalc::SetRow(long row) {
  latestRow_ = row;
  eventPosition_ = row;
  // Rows beyond the 99 lines address no line; their line items are ignored.
  currentLine_ = static_cast<int>(std::min(row + 1, static_cast<long>(kMaxLines + 1)));
  // lineCount only grows: with row 150 the current line is kMaxLines + 1, while lineCount stops at
  // kMaxLines.
  lineCount = std::max(lineCount, std::min(currentLine_, kMaxLines));
}

TPackedDate TCalc::ReadDate(std::string_view value, int errorCode) {
  kor::TDateInt date = 0;
  // Text that decodes to no date gives kNoDate with no error; only a decoded date that is invalid
  // or outside the packed range sets errorCode.
  kor::DecodeDdMmYy(value, date);
  if (date == 0) return kNoDate;
  // Dates outside the packed range (1 March 1980 to October 2150) cannot be
  // calculated with; they are refused like a text that is no date.
  if (!kor::IsValidDateInt(date) || !FitsPackedDate(date)) {
    error_ = errorCode;
    return kNoDate;
  }
  return EncodeDate(date);
}

int TCalc::ParseInput(std::string_view text) {
  // Any new input makes the results stale. An error latched earlier is returned before anything is
  // read, and this call stops at the first item that sets one.
  calcValid_ = false;
  if (error_ != kErrNone) return error_;
  const std::size_t nul = text.find('\0');
  // Text past a NUL byte is ignored.
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  while (pos < text.size() && error_ == kErrNone) {
    // KEY or KEY#n, up to the "=".
    std::size_t keyEnd = pos;
    while (keyEnd < text.size() && text[keyEnd] != '#' && text[keyEnd] != '=' && !IsItemEnd(text[keyEnd]))
      ++keyEnd;
    // Keys are upper-cased before lookup, so "rente=5" matches RENTE.
    std::string key = kor::UpperCase1252(text.substr(pos, keyEnd - pos));
    std::size_t i = keyEnd;
    const bool hasRow = i < text.size() && text[i] == '#';
    // The row is read from the digits right after '#' up to the first other byte, capped at
    // 1000000: "RENTE#2x=5" is row 2 and "RENTE#=5" is row 0. Without a row, the key's trailing
    // blanks are dropped so that "RENTE = 5" matches.
    if (hasRow) {
      const std::size_t digits = ++i;
      while (i < text.size() && text[i] != '#' && text[i] != '=' && !IsItemEnd(text[i])) ++i;
      long row = 0;
      for (std::size_t k = digits; k < i && text[k] >= '0' && text[k] <= '9'; ++k)
        row = std::min(row * 10 + (text[k] - '0'), 1000000L);
      SetRow(row);
      while (i < text.size() && text[i] != '=' && !IsItemEnd(text[i])) ++i;
    } else {
      while (!key.empty() && key.back() == ' ') key.pop_back();
    }
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && text[i] == ' ') ++i;
      // The value starts after the blanks past '=' and runs to the item's end, with trailing
      // blanks kept.
      const std::size_t valueStart = i;
      while (i < text.size() && !IsItemEnd(text[i])) ++i;
      ParseItem(key, hasRow, text.substr(valueStart, i - valueStart));
    }
    // An item without "=" carries no value and is passed over.
    while (i < text.size() &&
           ((static_cast<unsigned char>(text[i]) >= 1 && static_cast<unsigned char>(text[i]) <= 32) ||
            text[i] == ';' || text[i] == '='))
      ++i;
    // The next key starts after the separators skipped above (blanks, control bytes, ';' and stray
    // '='), so "A=1;;\r\n B=2" reads as two items.
    pos = i;
  }
  return error_;
}

// A linear search over the table compares the upper-cased key exactly; an unknown key gives
// nullptr, which ParseItem passes over outside investment mode.
const TCalc::ItemKey* TCalc::FindItemKey(std::string_view key) {
  using C = TCalc;
  using I = Item;
  // The handlers of the deposit line keys work on the line the latest row
  // addresses; beyond the 99 lines there is none and most are ignored.
  static const ItemKey kKeys[] = {
      // Investment events
      {"INVEST_DATO", true,
       [](C& c, const I& item) {
         // Each INVEST_DATO puts the calculation in investment mode, where ParseItem refuses every
         // other key.
         c.investmentMode = true;
         // Without a row, each date opens the next event; with a row, SetRow has already set
         // eventPosition_ to it.
         if (!item.hasRow) ++c.eventPosition_;
         c.events.emplace_back();
         c.events.front().course = 1;
         const TPackedDate date = c.ReadDate(item.value, kErrInvestDate);
         if (TInvestEvent* e = c.CurrentEvent()) e->date = date;
       }},
      {"INVEST_KURS", true,
       [](C& c, const I& item) {
         const double v = ReadDecimal(item.value);
         if (TInvestEvent* e = c.CurrentEvent()) e->course = v;
       }},
      {"INVEST_VERDI", true,
       [](C& c, const I& item) {
         const double v = ReadDecimal(item.value);
         if (TInvestEvent* e = c.CurrentEvent()) {
           e->value = v;
           // The value of event 0 also stands as the opening balance.
           if (c.eventPosition_ == 0) c.openingBalance = v;
         }
       }},
      {"INVEST_KJOP", true,
       [](C& c, const I& item) {
         const double v = ReadDecimal(item.value);
         if (TInvestEvent* e = c.CurrentEvent()) e->purchase = v;
       }},
      {"INVEST_SALG", true,
       [](C& c, const I& item) {
         const double v = ReadDecimal(item.value);
         // A sale is kept as a negative purchase: INVEST_SALG=100 gives a purchase of -100.
         if (TInvestEvent* e = c.CurrentEvent()) e->purchase = -v;
       }},

      // Deposit lines
      {"INSKNR", false,
       [](C& c, const I& item) {
         // Sets the line directly rather than through a row. lineCount grows to it, capped at
         // kMaxLines, and a number of 0 or less addresses no line.
         const std::int32_t n = ReadWhole(item.value);
         c.currentLine_ = n;
         c.lineCount = std::max(c.lineCount, std::min(n, kMaxLines));
       }},
      {"SPBELOP", false,
       [](C& c, const I& item) {
         const double v = ReadDecimal(item.value);
         if (TDepositLine* line = c.CurrentLine()) line->amount = v;
         // The flag follows the latest SPBELOP of any line, even one that addresses no line, and a
         // zero amount clears it. Together with a target, it makes EnsureCalculated refuse the
         // calculation.
         c.amountGiven_ = v != 0;
       }},
      {"BELOPTXT", false,
       [](C& c, const I& item) {
         if (TDepositLine* line = c.CurrentLine()) line->text = std::string(item.value);
       }},
      {"FRADTO", false,
       [](C& c, const I& item) {
         const TPackedDate date = c.ReadDate(item.value, kErrFromDate);
         if (TDepositLine* line = c.CurrentLine()) line->fromDate = date;
         // The check uses the start date read so far, so it only applies when STARTDTO comes
         // before FRADTO in the text.
         if (c.error_ == kErrNone && date != kNoDate && date < c.startDate) c.error_ = kErrFromBeforeStart;
       }},
      {"TILDTO", false,
       [](C& c, const I& item) {
         const TPackedDate date = c.ReadDate(item.value, kErrToDate);
         if (TDepositLine* line = c.CurrentLine()) {
           line->toDate = date;
           // Likewise, the date is compared with the line's FRADTO as read so far.
           if (c.error_ == kErrNone && date != kNoDate && date < line->fromDate) c.error_ = kErrToBeforeFrom;
         }
       }},
      {"INTRVAL", false,
       [](C& c, const I& item) {
         TDepositLine* line = c.CurrentLine();
         if (!line) return;
         const std::int32_t n = ReadWhole(item.value);
         // A lowercase 'd' anywhere in the value marks days: "30d" is 30 days and "3" is 3 months.
         const bool days = item.value.find('d') != std::string_view::npos;
         line->intervalDays = days ? n : 0;
         line->intervalMonths = days ? 0 : n;
       }},
      {"VALDGR", false,
       [](C& c, const I& item) {
         // Value days are clamped to the int16 range, so 40000 is kept as 32767.
         if (TDepositLine* line = c.CurrentLine())
           line->valueDays = static_cast<std::int16_t>(std::clamp(ReadWhole(item.value), -32768, 32767));
       }},
      // Up to 12 months, separated by ",", up to the first 0 or empty one.
      {"OVERHOPP", false,
       [](C& c, const I& item) {
         TDepositLine* line = c.CurrentLine();
         if (!line) return;
         const std::string_view value = item.value;
         // Earlier marks of the line, OVER1-3 included, are cleared, so those keys must come after
         // OVERHOPP.
         line->skip.fill(false);
         std::size_t start = 0;
         for (int field = 0; field < 12 && start <= value.size(); ++field) {
           std::size_t comma = value.find(',', start);
           if (comma == std::string_view::npos) comma = value.size();
           const std::string_view part = value.substr(start, comma - start);
           // For "3,13,7,0,9", months 3 and 7 are marked, 13 is passed over and reading stops at
           // 0; "3,,5" stops at the empty field.
           const int month = part.empty() ? 0 : ReadWhole(part);
           if (month == 0) break;
           if (month >= 1 && month <= 12) line->skip[month - 1] = true;
           start = comma + 1;
         }
       }},
      {"OVER1", false, SkipMonth},
      {"OVER2", false, SkipMonth},
      {"OVER3", false, SkipMonth},

      // The account
      {"STARTDTO", false, [](C& c, const I& item) { c.startDate = c.ReadDate(item.value, kErrStartDate); }},
      {"STOPDTO", false,
       [](C& c, const I& item) {
         c.stopDate = c.ReadDate(item.value, kErrStopDate);
         // The calculation ends on the day after the end date, which must be a
         // packed date too: the last one cannot end a calculation.
         if (c.stopDate == kNeverDate - 1) {
           c.error_ = kErrStopDate;
           c.stopDate = kNoDate;
         }
       }},
      {"INNGSALD", false, [](C& c, const I& item) { c.openingBalance = ReadDecimal(item.value); }},
      {"INNGRNT", false, [](C& c, const I& item) { c.openingInterest = ReadDecimal(item.value); }},
      {"SPAREMAAL", false,
       [](C& c, const I& item) {
         c.target = ReadDecimal(item.value);
         c.targetGiven_ = c.target != 0;
       }},
      {"DBTRNT", false, [](C& c, const I& item) { c.debitRate = ReadDecimal(item.value); }},
      {"KAPITAL", false, [](C& c, const I& item) { c.capitalInterval = ReadWhole(item.value); }},
      {"KAPORER", false, [](C& c, const I& item) { c.wholeUnitCapitalisation = ReadWhole(item.value); }},
      {"ANTDESIMAL", false, [](C& c, const I& item) { c.decimals = ReadWhole(item.value); }},
      {"AVKASTNING", false, [](C& c, const I& item) { c.expectedReturn = ReadDecimal(item.value); }},
      {"RNTBROEK", false,
       [](C& c, const I& item) {
         // "365/360" sets a day count of 365 and a divisor of 360; a later RNTDIV or RNTDAGPRAAR
         // overrides its half.
         c.interestDayCount = DayBasis(item.value, 0);
         c.interestDivisor = DayBasis(item.value, 1);
       }},
      {"RNTDIV", false, [](C& c, const I& item) { c.interestDivisor = DayBasis(item.value, 0); }},
      {"RNTDAGPRAAR", false, [](C& c, const I& item) { c.interestDayCount = DayBasis(item.value, 0); }},

      // Rates and tiers
      {"RENTE", false,
       [](C& c, const I& item) {
         const double v = ReadDecimal(item.value);
         // A rate over 100 latches an error instead of being stored.
         if (v > 100) {
           c.error_ = kErrRateTooHigh;
         } else if (c.latestRow_ == 0) {
           // latestRow_ is the row of the latest item of any key, so a plain RENTE after SPBELOP#2
           // is read as tier 2's total rate where kMaxTiers reaches that far.
           c.baseRate = v;
         } else if (c.latestRow_ <= kMaxTiers) {
           // A row's RENTE is the total rate of that tier.
           double below = c.baseRate;
           // Each tier stores its rate above everything below it. With a base of 2, RENTE#1=3
           // stores 1 and then RENTE#2=3.5 stores 0.5; a total under the lower sum stores 0, and
           // lower tiers must be given first.
           for (long t = 1; t < c.latestRow_; ++t) below += c.tiers[t].rate;
           c.tiers[c.latestRow_].rate = std::max(0.0, v - below);
         }
       }},
      {"RENTE1", false, TierRate},
      {"RENTE2", false, TierRate},
      {"RENTE3", false, TierRate},
      {"GRENSE", false,
       [](C& c, const I& item) {
         // Only rows 1 to kMaxTiers have a threshold; other rows are ignored.
         if (c.latestRow_ >= 1 && c.latestRow_ <= kMaxTiers) c.tiers[c.latestRow_].threshold = ReadWhole(item.value);
       }},
      {"GRENSE1", false, TierThreshold},
      {"GRENSE2", false, TierThreshold},
      {"GRENSE3", false, TierThreshold},
      {"BEREGN", false,
       [](C& c, const I& item) {
         // Any other value leaves the tier base as it was.
         if (kor::TextEquals(item.value, "INTERVALL") || item.value == "1")
           c.tierBase = kTierInterval;
         else if (kor::TextEquals(item.value, "SALDO") || item.value == "2")
           c.tierBase = kTierBalance;
       }},
  };
  for (const ItemKey& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

// OVER1-3, RENTE1-3 and GRENSE1-3 address their month or tier by the key's
// last digit.
void TCalc::SkipMonth(TCalc& c, const Item& item) {
  // The month comes from the value, not from the key's digit: OVER2=7 marks month 7 and keeps
  // earlier marks, while a value outside 1 to 12 marks nothing.
  const std::int32_t month = ReadWhole(item.value);
  TDepositLine* line = c.CurrentLine();
  if (line && month >= 1 && month <= 12) line->skip[month - 1] = true;
}

// The key's last digit picks tier 1, 2 or 3, and the value is stored as that tier's own increment,
// not as the total rate that RENTE#n takes.
void TCalc::TierRate(TCalc& c, const Item& item) { c.tiers[item.key.back() - '0'].rate = ReadDecimal(item.value); }

void TCalc::TierThreshold(TCalc& c, const Item& item) {
  c.tiers[item.key.back() - '0'].threshold = ReadWhole(item.value);
}

void TCalc::ParseItem(std::string_view key, bool hasRow, std::string_view value) {
  const ItemKey* found = FindItemKey(key);
  // Investment events first: once one is given, no other key is allowed.
  if (investmentMode && !(found && found->investment)) {
    error_ = kErrNotInInvestment;
    return;
  }
  if (found) found->handle(*this, Item{key, hasRow, value});
}

void TCalc::EnsureCalculated(char* buffer, std::size_t length) {
  // Results stay valid across requests until ParseInput or a course request clears calcValid_.
  if (calcValid_) return;
  // The course text is written into this buffer while calculating.
  SetOutputBuffer(buffer, length);
  if (expectedReturn != 0) {
    ApplyExpectedReturn();
    if (error_ != kErrNone) return;
  }
  // A target of 0 means a plain calculation; a nonzero target is solved for, unless a nonzero
  // SPBELOP was given too.
  if (target == 0)
    Calculate();
  else if (amountGiven_ && targetGiven_)
    error_ = kErrAmountAndTarget;
  else
    SolveDepositForTarget();
  // Only an error-free run is kept, so a failed run is not reused; its error stays latched.
  if (error_ == kErrNone) calcValid_ = true;
}

int TCalc::GetResult(std::string_view name, std::int32_t parameter, char* buffer, std::size_t length) {
  // A latched error is returned without calculating or writing the buffer.
  if (error_ != kErrNone) return error_;
  // Every request starts from the events layout; only the course names below change it.
  layoutMode = kLayoutEvents;

  struct Course {
    const char* name;
    TLayoutMode mode;
  };
  static constexpr Course kCourses[] = {
      {"FORLOP", kLayoutEvents},       {"FORLOP2", kLayoutEventsShort}, {"FORLOP3", kLayoutYears},
      {"FORLOP4", kLayoutMonthsYears}, {"FORLOP5", kLayoutMonths},      {"FORLOP6", kLayoutMonthsYears},
  };
  // The course is written while calculating, into a buffer of our own of the
  // caller's length: the caller's gets it only from a calculation that
  // ended without an error, and is otherwise left as it was.
  std::vector<char> written;
  auto calculate = [&] {
    // The scratch buffer has the caller's length, so the course cannot run past what the caller
    // provided.
    written.assign(length, '\0');
    EnsureCalculated(written.data(), written.size());
    // The output buffer is cleared because `written` dies with this call, and a later calculation
    // must not write into it.
    SetOutputBuffer(nullptr, 0);
    return error_ == kErrNone;
  };
  for (const Course& c : kCourses) {
    if (!kor::TextEquals(name, c.name)) continue;
    layoutMode = c.mode;
    // FORLOP6 takes the caller's parameter as its limit of month rows; the other courses keep 99.
    monthRowLimit = kor::TextEquals(name, "FORLOP6") ? parameter : 99;
    calcValid_ = false;  // the course is written while calculating
    // The full length is copied, NULs included, and only after an error-free calculation.
    if (calculate() && length > 0) std::memcpy(buffer, written.data(), length);
    return error_;
  }

  if (kor::TextEquals(name, "VERSJON")) {
    // The version needs no calculation and is answered even before any input.
    CopyCut(ProductVersionText(), buffer, length);
    return error_;
  }

  // This is a reference, so the lambdas below read the totals the calculation has just produced.
  const TTotals& t = totals_;
  struct Single {
    const char* name;
    double TTotals::*field;
  };
  static constexpr Single kSingles[] = {
      {"12MNDSALDO", &TTotals::balance12},      {"12MNDRENTE", &TTotals::interest12},
      {"12MNDTOTINN", &TTotals::totalDeposited12}, {"12MNDINNSK", &TTotals::netDeposits12},
      {"Saldo3112", &TTotals::balance3112},     {"Rnt3112", &TTotals::interest3112},
      {"InnUt3112", &TTotals::netDeposits3112}, {"Uttak3112", &TTotals::withdrawals3112},
      {"Innsk3112", &TTotals::deposits3112},    {"SluttSaldo", &TTotals::balance},
      {"SluttInn", &TTotals::depositsTotal},    {"SluttUt", &TTotals::withdrawalsTotal},
  };
  auto single = [&](auto&& text) {
    // The text is built only after an error-free calculation; on failure the buffer is left as it
    // was.
    if (calculate()) CopyCut(text(), buffer, length);
    return error_;
  };
  for (const Single& s : kSingles)
    if (kor::TextEquals(name, s.name)) return single([&] { return Whole(t.*s.field); });
  if (kor::TextEquals(name, "EFFRNT")) {
    if (!calculate()) return error_;
    if (!RateExists()) return kErrNoEffectiveRate;  // not latched: the totals stand
    // The effective rate is written with three decimals.
    CopyCut(kor::FormatDecimal(3, effectiveRate), buffer, length);
    return error_;
  }
  // End interest is derived as the end balance less the total deposited, so 10500 - 10000 gives
  // 500.
  if (kor::TextEquals(name, "SluttRnt")) return single([&] { return Whole(t.balance - t.totalDeposited); });
  if (kor::TextEquals(name, "InnskBelop")) return single([&] { return Whole(lines[1].amount); });
  if (kor::TextEquals(name, "Sluttdato"))
    return single([&] { return FormatDateInt(DecodeDate(t.endDate), "DD.MM.YYYY"); });
  // An unknown name calculates nothing, leaves the buffer untouched and returns no error.
  return error_;
}

}  // namespace ostrel32
