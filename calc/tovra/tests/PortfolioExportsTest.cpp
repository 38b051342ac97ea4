// Portfolios of real Ostrel32 calculations, through both libraries' exports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel32.h"
#include "tovra.h"
#include "testsupport/sys/PlainNumber.h"

namespace {

// The header documents codes 10000 to 10004 only in its comment, so the tests name them here.
constexpr int16_t kStartDates = 10000;
constexpr int16_t kUnknownResult = 10001;
constexpr int16_t kEndDates = 10002;
constexpr int16_t kComparisonItems = 10003;
constexpr int16_t kCourseCut = 10004;

// Three years of an account with monthly savings, a fund with expected
// return, and an account with one withdrawal.
const char* const kKonto =
    "STARTDTO=01.01.21;STOPDTO=31.12.23;INNGSALD=10000;RENTE=2,5;BELOPTXT=Sparing;FRADTO=01.02.21;"
    "SPBELOP=1000;INTRVAL=1";
const char* const kFond =
    "STARTDTO=01.01.21;STOPDTO=31.12.23;INNGSALD=25000;AVKASTNING=6;FRADTO=01.02.21;SPBELOP=500;INTRVAL=1";
// A negative amount between equal from and to dates gives the single withdrawal of 2000 that the
// 2022 year line shows.
const char* const kBsu =
    "STARTDTO=01.01.21;STOPDTO=31.12.23;INNGSALD=50000;RENTE=1,5;SPBELOP=-2000;FRADTO=01.06.22;"
    "TILDTO=01.06.22;INTRVAL=0";

// Empty parts between separators are kept, but a trailing separator adds no empty last part, and
// an empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find(separator, start);
    if (stop == std::string::npos) stop = text.size();
    parts.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return parts;
}

// Table lines end with a carriage return, the last one included.
std::vector<std::string> Lines(const std::string& table) {
  // Tables separate lines with CR only, never with LF.
  EXPECT_EQ(table.find('\n'), std::string::npos);
  if (!table.empty()) {
    EXPECT_EQ(table.back(), '\r');
  }
  return Split(table, '\r');
}

// Turns the tables' decimal comma into a point before PlainNumber reads the text.
double Number(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return penvik::testing::PlainNumber(text);
}

std::string Amount(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  for (char* c = text; *c; ++c)
    if (*c == '.') *c = ',';
  // A negative value that rounds to zero prints as -0,00; it is mapped to 0,00 so it compares
  // equal to the tables' text.
  return std::string(text) == "-0,00" ? "0,00" : text;
}

// One Ostrel32 calculation that the test owns, as the program does.
class Calc {
 public:
  // Each Calc owns its handle and terminates it once; copying is deleted so that no second
  // destructor frees the same handle.
  explicit Calc(const std::string& input) : handle(QIinitialize()) { QIinput(handle, input.c_str()); }
  ~Calc() { QIterminate(handle); }
  Calc(const Calc&) = delete;
  Calc& operator=(const Calc&) = delete;

  std::string Result(const char* name) const {
    std::vector<char> buffer(65535);
    // The cast is exact, because 65535 is the largest uint16_t.
    QIgetresult(handle, name, 0, buffer.data(), static_cast<uint16_t>(buffer.size()));
    return buffer.data();
  }
  double Value(const char* name) const { return Number(Result(name)); }
  // The monthly course as rows of fields.
  std::vector<std::vector<std::string>> Months() const {
    std::vector<std::vector<std::string>> rows;
    // FORLOP5 rows end in LF and their fields are split on semicolons. Row 0 is the opening row,
    // and the tests below read fields 0 to 4 as date, deposits, withdrawals, interest and balance.
    for (const std::string& line : Split(Result("FORLOP5"), '\n')) rows.push_back(Split(line, ';'));
    return rows;
  }

  QIHandle handle;
};

class Portfolio {
 public:
  // PFinitialize gives 0 only when no portfolio was made, for example with an Ostrel32 that is too
  // old.
  Portfolio() : handle(PFinitialize()) { EXPECT_NE(handle, 0u); }
  ~Portfolio() { PFterminate(handle); }
  Portfolio(const Portfolio&) = delete;
  Portfolio& operator=(const Portfolio&) = delete;

  void Add(const Calc& calc, const char* name) { EXPECT_EQ(PFadd(handle, calc.handle, name), 0); }
  std::string Get(const char* name, int32_t parameter = 0, int16_t* code = nullptr, int32_t length = 65535) {
    std::vector<char> buffer(static_cast<std::size_t>(length));  // exact size: ASan sees any overrun
    const int16_t rc = PFgetresult(handle, name, parameter, buffer.data(), length);
    if (code) *code = rc;
    // With length 0 nothing was written, so the buffer is not read.
    return length > 0 ? std::string(buffer.data()) : std::string();
  }
  int16_t Code(const char* name, int32_t parameter = 0) {
    int16_t code = 0;
    Get(name, parameter, &code);
    return code;
  }
  // Asserts that each value request succeeds before parsing its text.
  double Value(const char* name) {
    int16_t code = 0;
    const std::string text = Get(name, 0, &code);
    EXPECT_EQ(code, 0) << name;
    return Number(text);
  }
  std::string Error(uint16_t length = 1024) {
    std::vector<char> buffer(length);
    PFgeterror(handle, buffer.data(), length);
    return buffer.data();
  }

  PFHandle handle;
};

TEST(PortfolioExports, TotalsOfTwoAndThreeProductsAreTheSumsOfTheItemsOwnResults) {
  const Calc konto(kKonto), fond(kFond), bsu(kBsu);
  // The same two products first, then all three; the expected totals are summed from each Calc's
  // own results.
  const std::vector<std::vector<const Calc*>> portfolios = {{&konto, &fond}, {&konto, &fond, &bsu}};
  for (const auto& items : portfolios) {
    Portfolio portfolio;
    double inn = 0, ut = 0, avk = 0, verdi = 0;
    for (const Calc* item : items) {
      portfolio.Add(*item, "P");
      inn += item->Value("SluttInn");
      ut += item->Value("SluttUt");
      avk += item->Value("SluttRnt");
      verdi += item->Value("SluttSaldo");
    }
    SCOPED_TRACE(items.size());
    EXPECT_EQ(portfolio.Value("TotInn"), inn);
    EXPECT_EQ(portfolio.Value("TotUt"), ut);
    // The items' own results are rounded one by one: allow a krone per item.
    EXPECT_NEAR(portfolio.Value("TotAvk"), avk, static_cast<double>(items.size()));
    EXPECT_NEAR(portfolio.Value("TotVerdi"), verdi, static_cast<double>(items.size()));
    // Guards against both sides being 0.
    EXPECT_NE(portfolio.Value("TotVerdi"), 0);
    // Whole numbers.
    EXPECT_EQ(portfolio.Get("TotVerdi").find(','), std::string::npos);
  }
}

TEST(PortfolioExports, Forlop1MergesTheMonthsWithRunningTotals) {
  const Calc konto(kKonto), fond(kFond), bsu(kBsu);
  Portfolio portfolio;
  portfolio.Add(konto, "Konto");
  portfolio.Add(fond, "Fond");
  portfolio.Add(bsu, "Bsu");

  int16_t code = -1;
  // Parameter 3 gives month lines to all three years.
  const std::vector<std::string> lines = Lines(portfolio.Get("Forlop1", 3, &code));
  ASSERT_EQ(code, 0);
  // The opening line, 36 months and three year lines.
  ASSERT_EQ(lines.size(), 1u + 36 + 3);
  // The opening balances give 10000 + 25000 + 50000 = 85000, and all flows start at zero.
  EXPECT_EQ(lines[0], "S;01.01.21;0,00;0,00;0,00;0,00;0,00;0,00;85000,00");

  // Each month line adds up the items' rows of that month.
  const auto months = {konto.Months(), fond.Months(), bsu.Months()};
  double totInn = 0, totUt = 0, totAvk = 0;
  // row counts course rows from 1, past the opening row; line counts table lines, which gain a
  // year line after each December.
  std::size_t line = 1;
  for (std::size_t row = 1; row <= 36; ++row, ++line) {
    if (row == 13 || row == 25) ++line;  // the year line before January
    double inn = 0, ut = 0, avk = 0, verdi = 0;
    for (const auto& rows : months) {
      inn += Number(rows[row][1]);
      ut += Number(rows[row][2]);
      avk += Number(rows[row][3]);
      verdi += Number(rows[row][4]);
    }
    // The running totals are never reset at the end of a year.
    totInn += inn;
    totUt += ut;
    totAvk += avk;
    // Fields: the date; the month's deposits, withdrawals and interest; the three running totals;
    // then the summed balance. All three courses share their dates, so the account's date stands
    // for all of them.
    const std::string expected = "M;" + konto.Months()[row][0] + ';' + Amount(inn) + ';' + Amount(ut) + ';' +
                                 Amount(avk) + ';' + Amount(totInn) + ';' + Amount(totUt) + ';' + Amount(totAvk) +
                                 ';' + Amount(verdi);
    ASSERT_EQ(lines[line], expected) << row;
  }

  // Year lines carry the year's sums and the running totals at the year's end.
  EXPECT_EQ(lines[13].substr(0, 29), "Y;31.12.21;16500,00;0,00;" + Split(lines[13], ';')[4].substr(0, 4));
  // The year line's balance equals December's.
  EXPECT_EQ(Split(lines[13], ';')[8], Split(lines[12], ';')[8]);
  EXPECT_EQ(Split(lines[26], ';')[1], "31.12.22");
  EXPECT_EQ(Split(lines[26], ';')[3], "2000,00");  // the one withdrawal
  const std::vector<std::string> last = Split(lines[39], ';');
  EXPECT_EQ(last[0], "Y");
  EXPECT_EQ(last[1], "31.12.23");
  // 2023 deposits: 12 × (1000 + 500) = 18000.
  EXPECT_EQ(last[2], "18000,00");
  EXPECT_EQ(Number(last[5]), portfolio.Value("TotInn"));
  EXPECT_EQ(Number(last[6]), portfolio.Value("TotUt"));
  // The totals are whole amounts, so the running sums differ from them by at most half a krone.
  EXPECT_NEAR(Number(last[7]), portfolio.Value("TotAvk"), 0.5);
  EXPECT_NEAR(Number(last[8]), portfolio.Value("TotVerdi"), 0.5);

  // The parameter is the number of years with month lines.
  EXPECT_EQ(Lines(portfolio.Get("Forlop1", 1)).size(), 1u + 12 + 3);
  // With no month years, only the S line and the three year lines remain.
  EXPECT_EQ(Lines(portfolio.Get("Forlop1", 0)).size(), 1u + 3);
}

TEST(PortfolioExports, Forlop2And3KeepDecemberAfterTheMonthYears) {
  const Calc konto(kKonto), fond(kFond), bsu(kBsu);
  Portfolio portfolio;
  portfolio.Add(konto, "Konto");
  portfolio.Add(fond, "");
  portfolio.Add(bsu, "Bsu");

  const std::vector<std::string> lines = Lines(portfolio.Get("Forlop2", 1));
  // The opening line and the months of the first year, then only Decembers.
  ASSERT_EQ(lines.size(), 1u + 12 + 2);
  // Each product's opening balance, then their sum of 85000.
  EXPECT_EQ(lines[0], "01.01.21;10000,00;25000,00;50000,00;85000,00");
  const auto k = konto.Months(), f = fond.Months(), b = bsu.Months();
  // The course rows behind each table line: the opening row, the months of 2021, then rows 24 and
  // 36, the Decembers of 2022 and 2023.
  const std::size_t rows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 24, 36};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t r = rows[i];
    EXPECT_EQ(lines[i], k[r][0] + ';' + k[r][4] + ';' + f[r][4] + ';' + b[r][4] + ';' +
                            Amount(Number(k[r][4]) + Number(f[r][4]) + Number(b[r][4])));
  }
  EXPECT_EQ(lines[13].substr(0, 9), "31.12.22;");
  EXPECT_EQ(lines[14].substr(0, 9), "31.12.23;");
  // With no month years, even the opening line is left out.
  EXPECT_EQ(Lines(portfolio.Get("Forlop2", 0)).size(), 3u);  // 31.12 of each year

  // Forlop3: the same lines under a header; an item without a name gets an
  // empty caption.
  const std::vector<std::string> withHeader = Lines(portfolio.Get("forlop3", 1));
  ASSERT_EQ(withHeader.size(), lines.size() + 1);
  EXPECT_EQ(withHeader[0], "Dato|A|10|L;Konto|T2|14|R;|T2|14|R;Bsu|T2|14|R;Sum|T2|14|R");
  // Below the header, the lines equal Forlop2's for the same parameter.
  EXPECT_EQ(std::vector<std::string>(withHeader.begin() + 1, withHeader.end()), lines);
}

TEST(PortfolioExports, ALastMonthThatIsNotDecemberGetsNoLineAfterTheMonthYears) {
  const std::string june = ";STOPDTO=30.06.23";
  // The appended STOPDTO overrides the one in the input, so both courses end in June 2023, as the
  // line count below shows.
  const Calc konto(kKonto + june), fond(kFond + june);
  Portfolio portfolio;
  portfolio.Add(konto, "Konto");
  portfolio.Add(fond, "Fond");
  int16_t code = -1;
  const std::vector<std::string> lines = Lines(portfolio.Get("Forlop2", 1, &code));
  EXPECT_EQ(code, 0);
  // The opening line, the months of 2021 and December 2022; June 2023 is not a December and gets
  // no line.
  ASSERT_EQ(lines.size(), 1u + 12 + 1);
  EXPECT_EQ(lines.back().substr(0, 9), "31.12.22;");
  // TotVerdi still reaches the courses' end in June.
  EXPECT_NEAR(portfolio.Value("TotVerdi"), konto.Value("SluttSaldo") + fond.Value("SluttSaldo"), 1);
}

TEST(PortfolioExports, DiffComparesTwoProductsMonthByMonth) {
  const Calc konto(kKonto), fond(kFond);
  Portfolio portfolio;
  portfolio.Add(konto, "Konto");
  portfolio.Add(fond, "Fond");

  int16_t code = -1;
  const std::vector<std::string> lines = Lines(portfolio.Get("Diff", 1, &code));
  ASSERT_EQ(code, 0);
  // Opening, twelve months, three year lines and the total.
  ASSERT_EQ(lines.size(), 1u + 12 + 3 + 1);
  // Each product's net flow, interest and balance, then the second minus the first: 25000 − 10000
  // = 15000.
  EXPECT_EQ(lines[0], "S;01.01.21;0,00;0,00;10000,00;0,00;0,00;25000,00;0,00;0,00;15000,00");
  const auto k = konto.Months(), f = fond.Months();
  for (std::size_t r = 1; r <= 12; ++r) {
    // Net is the month's deposits minus its withdrawals, and each difference is the second product
    // minus the first.
    const double net1 = Number(k[r][1]) - Number(k[r][2]), net2 = Number(f[r][1]) - Number(f[r][2]);
    const double int1 = Number(k[r][3]), int2 = Number(f[r][3]);
    const double bal1 = Number(k[r][4]), bal2 = Number(f[r][4]);
    EXPECT_EQ(lines[r], "M;" + k[r][0] + ';' + Amount(net1) + ';' + Amount(int1) + ';' + Amount(bal1) + ';' +
                            Amount(net2) + ';' + Amount(int2) + ';' + Amount(bal2) + ';' + Amount(net2 - net1) +
                            ';' + Amount(int2 - int1) + ';' + Amount(bal2 - bal1));
  }
  // Year lines follow at the end of every year, also past the month years.
  EXPECT_EQ(lines[13].substr(0, 11), "Y;31.12.21;");
  EXPECT_EQ(lines[14].substr(0, 11), "Y;31.12.22;");
  EXPECT_EQ(lines[15].substr(0, 11), "Y;31.12.23;");
  // The sums are not reset per year: the last year line and the total agree.
  EXPECT_EQ(lines[16], "T" + lines[15].substr(1));

  // The total compares the products' own results.
  const std::vector<std::string> total = Split(lines[16], ';');
  // Net flows match exactly; interest and balance are compared within the rounding of the items'
  // own results.
  EXPECT_EQ(Number(total[2]), konto.Value("SluttInn") - konto.Value("SluttUt"));
  EXPECT_NEAR(Number(total[3]), konto.Value("SluttRnt"), 1);
  EXPECT_NEAR(Number(total[4]), konto.Value("SluttSaldo"), 0.5);
  EXPECT_EQ(Number(total[5]), fond.Value("SluttInn") - fond.Value("SluttUt"));
  EXPECT_NEAR(Number(total[7]), fond.Value("SluttSaldo"), 0.5);
  // The balance difference is taken from the printed balances, so it matches to the cent.
  EXPECT_EQ(total[10], Amount(Number(total[7]) - Number(total[4])));
  EXPECT_NEAR(portfolio.Value("TotDiff"), fond.Value("SluttSaldo") - konto.Value("SluttSaldo"), 1);

  // The totals of the course are built again after a comparison.
  EXPECT_NEAR(portfolio.Value("TotVerdi"), konto.Value("SluttSaldo") + fond.Value("SluttSaldo"), 1);
  // Parameter 0: the S line, three year lines and the T line.
  EXPECT_EQ(Lines(portfolio.Get("Diff", 0)).size(), 1u + 3 + 1);
}

TEST(PortfolioExports, OneItemRepeatsItsOwnMonths) {
  const Calc konto(kKonto);
  Portfolio portfolio;
  portfolio.Add(konto, "Konto");
  const std::vector<std::string> lines = Lines(portfolio.Get("Forlop1", 1));
  ASSERT_EQ(lines.size(), 1u + 12 + 3);
  const auto k = konto.Months();
  // January has no savings yet, so the running interest equals that month's interest.
  EXPECT_EQ(lines[1], "M;31.01.21;0,00;0,00;" + k[1][3] + ";0,00;0,00;" + k[1][3] + ';' + k[1][4]);
  EXPECT_EQ(lines[2], "M;28.02.21;1000,00;0,00;" + k[2][3] + ";1000,00;0,00;" +
                          Amount(Number(k[1][3]) + Number(k[2][3])) + ';' + k[2][4]);
  EXPECT_EQ(portfolio.Value("TotVerdi"), konto.Value("SluttSaldo"));
  EXPECT_EQ(portfolio.Code("Diff"), kComparisonItems);
}

TEST(PortfolioExports, EachErrorCaseWithItsText) {
  const Calc konto(kKonto), fond(kFond), bsu(kBsu);
  {
    // Courses that start in different months: every request fails.
    const Calc later(std::string(kFond) + ";STARTDTO=01.02.21");
    Portfolio portfolio;
    portfolio.Add(konto, "Konto");
    portfolio.Add(later, "Fond");
    EXPECT_EQ(portfolio.Code("TotVerdi"), kStartDates);
    // By now the code is latched, so Forlop1 returns it as well.
    EXPECT_EQ(portfolio.Code("Forlop1"), kStartDates);
    EXPECT_EQ(portfolio.Error(),
              "Et eller flere produkter i portef\xF8" "ljen er angitt med fra-dato tidligere enn f\xF8" "rste "
              "beregningsdato");
  }
  {
    // An unknown name latches until PFclear; meanwhile the buffer is left alone.
    Portfolio portfolio;
    portfolio.Add(konto, "Konto");
    EXPECT_EQ(portfolio.Code("Forlop4"), kUnknownResult);
    EXPECT_EQ(portfolio.Error(), "Ikke-definert funksjonskall");
    char buffer[16] = "untouched";
    // The direct call shows the latched code and a buffer left as it was.
    EXPECT_EQ(PFgetresult(portfolio.handle, "TotVerdi", 0, buffer, sizeof buffer), kUnknownResult);
    EXPECT_STREQ(buffer, "untouched");
    // PFclear drops the items as well as the code, so the account is added again before it is
    // used.
    PFclear(portfolio.handle);
    EXPECT_EQ(portfolio.Error(), "");
    portfolio.Add(konto, "Konto");
    EXPECT_EQ(portfolio.Value("TotVerdi"), konto.Value("SluttSaldo"));
  }
  for (const bool shortFirst : {false, true}) {
    // One course a month shorter: the table ends with it and stays in the buffer.
    const Calc shorter(std::string(kFond) + ";STOPDTO=30.11.23");
    Portfolio portfolio;
    // Either order gives the same result: the shorter course ends the table.
    portfolio.Add(shortFirst ? shorter : konto, "A");
    portfolio.Add(shortFirst ? konto : shorter, "B");
    int16_t code = 0;
    const std::vector<std::string> lines = Lines(portfolio.Get("Forlop1", 99, &code));
    EXPECT_EQ(code, kEndDates);
    // The S line, 35 months up to November 2023 and three year lines, the last one dated at the
    // shorter course's end.
    ASSERT_EQ(lines.size(), 1u + 35 + 3);
    EXPECT_EQ(lines[0].substr(0, 11), "S;01.01.21;");
    EXPECT_EQ(lines.back().substr(0, 11), "Y;30.11.23;");
    EXPECT_EQ(portfolio.Error(),
              "Et eller flere produkter i portef\xF8" "ljen er angitt med til-dato senere enn siste beregningsdato");
  }
  {
    // A comparison needs exactly two products.
    Portfolio one, three;
    one.Add(konto, "Konto");
    for (const Calc* c : {&konto, &fond, &bsu}) three.Add(*c, "X");
    // Both comparison names need exactly two items.
    EXPECT_EQ(one.Code("TotDiff"), kComparisonItems);
    EXPECT_EQ(three.Code("Diff"), kComparisonItems);
    EXPECT_EQ(three.Error(), "Sammenligning krever 2 produkter");
  }
  {
    // An item's own error: its Ostrel32 code and text, after the item's name.
    const Calc wrongInput(std::string(kFond) + ";RENTE=101");
    const Calc wrongCalc(std::string(kFond) + ";SPAREMAAL=100000");  // target and amount both given
    Portfolio named, unnamed;
    named.Add(konto, "Konto");
    named.Add(wrongInput, "Fond");
    // The second item's input error surfaces with its Ostrel32 code and the item's name.
    EXPECT_EQ(named.Code("TotVerdi"), 1013);
    EXPECT_EQ(named.Error(), "Fond: Ulogisk h\xF8y rentesats");
    // A 10-byte buffer gets 9 characters and the NUL.
    EXPECT_EQ(named.Error(10), "Fond: Ulo");
    unnamed.Add(konto, "Konto");
    unnamed.Add(wrongCalc, "");
    EXPECT_EQ(unnamed.Code("Forlop2"), 1010);
    // The unnamed item's text has no name prefix.
    EXPECT_EQ(unnamed.Error(), "Kan ikke angi b\xE5" "de sparem\xE5l og sparebel\xF8p");
  }
  {
    Portfolio portfolio;
    portfolio.Add(konto, "Konto");
    // Without errors, the code is 0 and the text is empty.
    EXPECT_EQ(portfolio.Code("TotInn"), 0);
    EXPECT_EQ(portfolio.Error(), "");
  }
}

// Ostrel32 drops the rows of a course that do not fit the portfolio's course
// buffer; totals are never built from what is left.
TEST(PortfolioExports, CoursesTooLongForTheBufferAreRefused) {
  const char* const kMonthly = ";INNGSALD=10000;RENTE=2,5;SPBELOP=1000;INTRVAL=1";
  const struct {
    std::string input;
    int16_t code;
  } cases[] = {
      // Fifty years with 20 decimals; 169 years of months; fifty years as usual.
      {std::string("STARTDTO=01.01.21;STOPDTO=31.12.70") + kMonthly + ";ANTDESIMAL=20", kCourseCut},
      {std::string("STARTDTO=01.01.1981;STOPDTO=31.12.2149") + kMonthly, kCourseCut},
      {std::string("STARTDTO=01.01.21;STOPDTO=31.12.70") + kMonthly, 0},
  };
  for (const auto& c : cases) {
    // A second product with a different opening balance, so the two courses differ.
    const Calc a(c.input), b(c.input + ";INNGSALD=500");
    Portfolio portfolio;
    portfolio.Add(a, "A");
    portfolio.Add(b, "B");
    int16_t code = -1;
    // For a cut course, the zero-filled buffer stays empty.
    const std::string total = portfolio.Get("TotVerdi", 0, &code);
    EXPECT_EQ(code, c.code) << c.input;
    if (c.code == 0) {
      EXPECT_NEAR(Number(total), a.Value("SluttSaldo") + b.Value("SluttSaldo"), 1) << c.input;
      EXPECT_EQ(portfolio.Error(), "");
    } else {
      EXPECT_EQ(total, "") << c.input;
      EXPECT_EQ(portfolio.Error(), "Et eller flere produkter i portef\xF8" "ljen har et for langt forl\xF8" "p til \xE5"
                                   " summeres (for mange \xE5" "r eller desimaler)");
      EXPECT_EQ(portfolio.Code("Forlop1"), c.code) << "the error latches";
    }
  }
}

TEST(PortfolioExports, AnEmptyPortfolioGivesZeros) {
  const Calc konto(kKonto);
  Portfolio portfolio;
  // With no items, every total is 0.
  for (const char* name : {"TotInn", "TotUt", "TotAvk", "TotVerdi"}) EXPECT_EQ(portfolio.Get(name), "0") << name;
  portfolio.Add(konto, "Konto");
  EXPECT_NE(portfolio.Get("TotVerdi"), "0");
  PFclear(portfolio.handle);
  for (const char* name : {"TotInn", "TotUt", "TotAvk", "TotVerdi"}) EXPECT_EQ(portfolio.Get(name), "0") << name;
  // A table with no items has no lines.
  EXPECT_EQ(portfolio.Get("Forlop1"), "");
  // Asked last, because its error latches.
  EXPECT_EQ(portfolio.Code("TotDiff"), kComparisonItems);
}

TEST(PortfolioExports, TotalsFollowTheItemsInputs) {
  const Calc konto(kKonto), fond(kFond);
  // Handles already calculated before they join still give their course.
  konto.Value("SluttSaldo");
  fond.Value("SluttSaldo");
  ASSERT_EQ(QIcalcvalid(konto.handle), 1);
  Portfolio portfolio;
  portfolio.Add(konto, "Konto");
  portfolio.Add(fond, "Fond");
  EXPECT_NEAR(portfolio.Value("TotVerdi"), konto.Value("SluttSaldo") + fond.Value("SluttSaldo"), 1);
  const double before = portfolio.Value("TotInn");

  // New input to an item: the next request reads its course again.
  ASSERT_EQ(QIinput(fond.handle, "SPBELOP=700"), 0);
  // Raising the monthly saving from 500 to 700 adds 200 for each of the 35 saving months, February
  // 2021 to December 2023; the stale course is fetched again without PFsetvalue.
  EXPECT_EQ(portfolio.Value("TotInn"), before + 35 * 200);
  EXPECT_EQ(PFsetvalue(portfolio.handle, "X", "1"), 0);
  // PFsetvalue only marks the totals for rebuilding, so they stay the same.
  EXPECT_EQ(portfolio.Value("TotInn"), before + 35 * 200);
  EXPECT_NEAR(portfolio.Value("TotVerdi"), konto.Value("SluttSaldo") + fond.Value("SluttSaldo"), 1);
}

TEST(PortfolioExports, BuffersAreNeverOverrun) {
  const Calc konto(kKonto), fond(kFond);
  Portfolio portfolio;
  portfolio.Add(konto, "Konto");
  portfolio.Add(fond, "Fond");
  const std::vector<std::string> all = Lines(portfolio.Get("Forlop1", 3));

  // A small buffer keeps whole lines only, in order, and still tries the
  // shorter lines after one that did not fit.
  int16_t code = -1;
  // 150 bytes: at most 149 characters and the NUL.
  const std::string cut = portfolio.Get("Forlop1", 3, &code, 150);
  EXPECT_EQ(code, 0);
  EXPECT_LE(cut.size(), 149u);
  std::size_t next = 0;
  // Each kept line must appear in the full table after the one before it, though lines may be
  // skipped.
  for (const std::string& line : Lines(cut)) {
    while (next < all.size() && all[next] != line) ++next;
    ASSERT_LT(next, all.size()) << line;
    ++next;
  }
  // Totals are cut mid-text: length 3 keeps two characters, and length 1 keeps only the NUL.
  EXPECT_EQ(portfolio.Get("TotVerdi", 0, nullptr, 3).size(), 2u);
  EXPECT_EQ(portfolio.Get("TotVerdi", 0, nullptr, 1), "");
  // A null buffer with a positive length is passed on as length 0, so nothing is written and no
  // error arises.
  EXPECT_EQ(PFgetresult(portfolio.handle, "TotVerdi", 0, nullptr, 100), 0);
  EXPECT_EQ(PFgetresult(portfolio.handle, "Forlop1", 0, nullptr, 100), 0);
  char untouched = 'x';
  // Length 0 leaves even the first byte alone.
  EXPECT_EQ(PFgetresult(portfolio.handle, "TotVerdi", 0, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
  // With a null buffer, PFgeterror returns at once.
  PFgeterror(portfolio.handle, nullptr, 10);
}

TEST(PortfolioExports, HandlesAreCheckedAndOstrelHandlesStayTheCallers) {
  const Calc konto(kKonto);
  const PFHandle handle = PFinitialize();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(PFadd(handle, konto.handle, "Konto"), 0);
  char buffer[64];
  EXPECT_EQ(PFgetresult(handle, "TotVerdi", 0, buffer, sizeof buffer), 0);
  PFterminate(handle);
  // The portfolio is gone; the caller's calculation is not.
  EXPECT_EQ(PFgetresult(handle, "TotVerdi", 0, buffer, sizeof buffer), PF_ERROR_INVALID_HANDLE);
  PFclear(handle);
  PFterminate(handle);
  // PFterminate leaves the caller's calculation untouched.
  EXPECT_EQ(QIgetcurrenterror(konto.handle), 0);
  EXPECT_EQ(konto.Value("SluttSaldo"), 47124);

  // An unknown non-zero handle gives an empty error text; only handle 0 reports the start failure.
  PFgeterror(handle, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  // 0 is no portfolio; with a current Ostrel32 no PFinitialize has failed.
  PFgeterror(0, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(PFgetresult(0, "TotVerdi", 0, buffer, sizeof buffer), PF_ERROR_INVALID_HANDLE);

  // An Ostrel32 handle that its owner already freed fails as that item's error.
  Portfolio portfolio;
  // A handle that its owner frees before the portfolio uses it.
  const QIHandle freed = QIinitialize();
  QIterminate(freed);
  PFadd(portfolio.handle, freed, "Gammel");
  // It fails as the item's Ostrel32 error, with the item's name before the text.
  EXPECT_EQ(portfolio.Code("TotVerdi"), QI_ERROR_INVALID_HANDLE);
  EXPECT_EQ(portfolio.Error(),
            "Gammel: Beregningen finnes ikke lenger: h\xE5ndtaket er ukjent eller allerede frigitt");
}

TEST(PortfolioExports, Version) {
  EXPECT_EQ(PFgetversion(), 500);
  // The Ostrel32 under test is no older than the 489 that Tovra needs.
  EXPECT_GE(QIgetversion(), 489);
}

}  // namespace
