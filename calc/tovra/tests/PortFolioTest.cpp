/*
 * Unit tests that drive TPortFolio and the date helpers directly, feeding each portfolio with
 * Ostrel32 handles that a Products object opens and frees. Results come back through GetResult
 * into a NUL-filled buffer, so an untouched buffer reads as an empty string. Tables are split into
 * lines on carriage returns. Several tests rely on error codes latching: after one failing call,
 * later calls return that code until Clear.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "calc/tovra/PortFolio.h"
#include "calc/tovra/TovraDates.h"
#include "ostrel32.h"
#include "testsupport/sys/PlainNumber.h"

namespace tovra {
namespace {

// Splits on carriage returns; since getline fails at the end of the text, a trailing CR gives no
// empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, '\r');) lines.push_back(line);
  return lines;
}

// Ostrel32 handles owned by the test.
class Products {
 public:
  // Each handle opened here is terminated in the destructor, not by the portfolio, which only
  // borrows it.
  QIHandle Add(const std::string& input) {
    const QIHandle h = QIinitialize();
    QIinput(h, input.c_str());
    handles_.push_back(h);
    return h;
  }
  ~Products() {
    for (QIHandle h : handles_) QIterminate(h);
  }

 private:
  std::vector<QIHandle> handles_;
};

// The buffer starts all NUL, so when GetResult leaves it alone the result reads as empty;
// parameter 99 gives every year month lines.
std::string Get(TPortFolio& p, const char* name, int parameter = 99, int* code = nullptr, std::size_t length = 65535) {
  std::string buffer(length, '\0');
  const int rc = p.GetResult(name, parameter, buffer.data(), length);
  if (code) *code = rc;
  return buffer.c_str();
}

// One-year inputs whose opening balances are 10000 and 15000, so Diff's opening balance difference
// is 5000.
const char* kKonto = "STARTDTO=01.01.21;STOPDTO=31.12.21;INNGSALD=10000;RENTE=2;SPBELOP=1000;INTRVAL=1;FRADTO=01.02.21";
const char* kFond = "STARTDTO=01.01.21;STOPDTO=31.12.21;INNGSALD=15000;AVKASTNING=6;SPBELOP=500;INTRVAL=1;FRADTO=01.02.21";

TEST(TovraDates, OwnBuilds) {
  const kor::TDateInt d = kor::MakeDateInt(2025, 12, 31);
  EXPECT_EQ(FormatDateInt(d, "DD.MM.YY"), "31.12.25");
  // A run of four year letters writes the four-digit year.
  EXPECT_EQ(FormatDateInt(d, "DD.MM.\x8F\x8F\x8F\x8F"), "31.12.2025");
  EXPECT_EQ(MinDateInt(0, d), d);
  // A missing second date wins: the minimum is 0, not d.
  EXPECT_EQ(MinDateInt(d, 0), 0);
  EXPECT_EQ(MinDateInt(d, d - 1), d - 1);
}

TEST(PortFolio, CoursesThatMayHaveLostRows) {
  const std::string row = ";1000,00;0,00;2,50;12000,00\n";
  const struct {
    std::string course;
    std::size_t bufferSize;
    bool cut;
  } cases[] = {
      {"15.03.21" + row + "31.03.21" + row + "30.04.21" + row, 65535, false},
      {"31.03.21" + row + "31.05.21" + row, 65535, true},           // April is missing
      {"31.12.99" + row + "31.01.00" + row, 65535, false},          // the century wraps
      {"31.12.99" + row + "29.02.00" + row, 65535, true},
      // Two rows of 36 characters, a NUL and room for two more rows, or a character less.
      {"31.01.21" + row + "28.02.21" + row, 72 + 1 + 72, false},
      {"31.01.21" + row + "28.02.21" + row, 72 + 1 + 71, true},
  };
  // Rows are 8 + 28 = 36 characters, so two rows fill 72. With 145 bytes there is room for the NUL
  // and two more rows; 144 is flagged. An opening row in the middle of a month followed by that
  // month's end is no skipped month, and neither is 99 followed by 00.
  for (const auto& c : cases) EXPECT_EQ(CourseMayBeCut(c.course, c.bufferSize), c.cut) << c.course << c.bufferSize;
}

// A period that ends where it starts holds its start values and nothing
// more: no error, no row before the start, and totals of nought.
TEST(PortFolio, APeriodThatEndsWhereItStartsHoldsItsStartValues) {
  Products products;
  TPortFolio p;
  p.Add(products.Add("STARTDTO=01.01.21;STOPDTO=01.01.21;INNGSALD=10000;RENTE=2;SPBELOP=1000;INTRVAL=1"), "Konto");
  p.Add(products.Add("STARTDTO=01.01.21;STOPDTO=01.01.21;INNGSALD=15000;AVKASTNING=6;SPBELOP=500;INTRVAL=1"), "Fond");
  int code = -1;
  const auto lines = Lines(Get(p, "Forlop1", 99, &code));
  EXPECT_EQ(code, 0) << p.ErrorText();
  // Both lines carry only the summed opening balance, 10000 + 15000 = 25000, and the S and Y lines
  // share the start date.
  EXPECT_EQ(lines, (std::vector<std::string>{"S;01.01.21;0,00;0,00;0,00;0,00;0,00;0,00;25000,00",
                                             "Y;01.01.21;0,00;0,00;0,00;0,00;0,00;0,00;25000,00"}));
  EXPECT_EQ(Lines(Get(p, "Forlop2", 99, &code)), std::vector<std::string>{"01.01.21;10000,00;15000,00;25000,00"});
  EXPECT_EQ(code, 0);
  // Totals are whole amounts, so the value reads 25000 with no decimals.
  for (const auto& [name, total] : {std::pair{"TotVerdi", "25000"}, {"TotInn", "0"}, {"TotUt", "0"}, {"TotAvk", "0"}})
    EXPECT_EQ(Get(p, name, 0, &code), total) << name;
  EXPECT_EQ(code, 0);
}

TEST(PortFolio, OneItemRepeatsItsMonths) {
  Products products;
  const QIHandle konto = products.Add(kKonto);
  TPortFolio p;
  p.Add(konto, "Konto");
  const auto lines = Lines(Get(p, "Forlop1"));
  // One S line, twelve M lines and one Y line for the single year.
  ASSERT_EQ(lines.size(), 1u + 12 + 1);
  EXPECT_EQ(lines[0], "S;01.01.21;0,00;0,00;0,00;0,00;0,00;0,00;10000,00");
  EXPECT_EQ(lines[2].substr(0, 24), "M;28.02.21;1000,00;0,00;");
  // Savings of 1000 from February give 11 × 1000 = 11000 deposited by the end of the year.
  EXPECT_EQ(lines[13].substr(0, 20), "Y;31.12.21;11000,00;");

  char saldo[32];
  QIgetresult(konto, "SluttSaldo", 0, saldo, sizeof saldo);
  // With one item, TotVerdi is that item's own end balance text, character for character.
  EXPECT_EQ(Get(p, "TotVerdi"), saldo);
  EXPECT_EQ(Get(p, "TotInn"), "11000");
  EXPECT_EQ(Get(p, "TotUt"), "0");

  int code = 0;
  // Diff needs exactly two products; with one it fails with 10003, which then latches on this
  // portfolio.
  Get(p, "Diff", 99, &code);
  EXPECT_EQ(code, kErrNeedsTwo);
  EXPECT_EQ(p.ErrorText(), "Sammenligning krever 2 produkter");
}

TEST(PortFolio, TwoItemsMergeAndCompare) {
  Products products;
  TPortFolio p;
  p.Add(products.Add(kKonto), "Konto");
  p.Add(products.Add(kFond), "Fond");

  const auto header = Lines(Get(p, "Forlop3"));
  // Between the date and the sum there is one column per product, headed by the name given to Add.
  EXPECT_EQ(header[0], "Dato|A|10|L;Konto|T2|14|R;Fond|T2|14|R;Sum|T2|14|R");
  ASSERT_EQ(header.size(), 1u + 13);

  const auto months = Lines(Get(p, "Forlop2"));
  ASSERT_EQ(months.size(), 13u);
  {
    // The sum column is the two balances added up.
    std::istringstream row(months[5]);
    std::vector<double> values;
    std::string field;
    std::getline(row, field, ';');
    while (std::getline(row, field, ';'))
      values.push_back(penvik::testing::PlainNumber(field.replace(field.find(','), 1, ".")));
    ASSERT_EQ(values.size(), 3u);
    // Each printed value is rounded to cents, so the sum may differ by one cent from its rounded
    // parts.
    EXPECT_NEAR(values[0] + values[1], values[2], 0.011);
  }

  const auto diff = Lines(Get(p, "Diff"));
  // An S line, twelve M lines, one Y line and the T line.
  ASSERT_EQ(diff.size(), 1u + 12 + 2);
  // Net, interest and balance of each product, then the second minus the first: 15000 − 10000 =
  // 5000.
  EXPECT_EQ(diff[0], "S;01.01.21;0,00;0,00;10000,00;0,00;0,00;15000,00;0,00;0,00;5000,00");
  EXPECT_EQ(diff[1].substr(0, 11), "M;31.01.21;");
  EXPECT_EQ(diff[13].substr(0, 11), "Y;31.12.21;");
  // The running sums are never reset: the last Y line and the T line agree.
  EXPECT_EQ(diff[14], "T" + diff[13].substr(1));
  EXPECT_EQ(diff[14].substr(0, 20), "T;31.12.21;11000,00;");

  const std::string totDiff = Get(p, "TotDiff");
  EXPECT_FALSE(totDiff.empty());
  EXPECT_EQ(totDiff.find(','), std::string::npos);
}

TEST(PortFolio, MonthLinesForTheParameterYearsThenDecemberOnly) {
  Products products;
  TPortFolio p;
  const std::string input = "STARTDTO=15.01.21;STOPDTO=20.10.23;INNGSALD=1000;RENTE=1";
  p.Add(products.Add(input), "A");
  // Parameter 1: only the first year gets month lines.
  const auto lines = Lines(Get(p, "Forlop2", 1));
  // The opening row and the months of 2021, then 31.12.22; October 2023 is not December.
  ASSERT_EQ(lines.size(), 1u + 12 + 1);
  EXPECT_EQ(lines[0].substr(0, 9), "15.01.21;");
  EXPECT_EQ(lines[12].substr(0, 9), "31.12.21;");
  EXPECT_EQ(lines[13].substr(0, 9), "31.12.22;");

  const auto years = Lines(Get(p, "Forlop1", 1));
  int monthLines = 0, yearLines = 0;
  for (const auto& l : years) {
    monthLines += l[0] == 'M';
    yearLines += l[0] == 'Y';
  }
  EXPECT_EQ(monthLines, 12);  // 31.01.21 to 31.12.21; the opening row is the S line
  // Forlop1 still gives 2023 a year line although it ends in October, unlike Forlop2.
  EXPECT_EQ(yearLines, 3);
}

TEST(PortFolio, DifferentStartsAndEnds) {
  Products products;
  {
    TPortFolio p;
    p.Add(products.Add("STARTDTO=01.01.21;INNGSALD=100"), "A");
    p.Add(products.Add("STARTDTO=01.02.21;INNGSALD=100"), "B");
    // After the first call the code is latched, so the later names return it too.
    for (const char* name : {"TotInn", "Forlop1", "Diff"}) {
      int code = 0;
      Get(p, name, 99, &code);
      EXPECT_EQ(code, kErrStartDates) << name;
    }
    p.Clear();
    EXPECT_EQ(p.ErrorCode(), 0);
  }
  {
    TPortFolio p;
    p.Add(products.Add("STARTDTO=01.01.21;STOPDTO=31.12.21;INNGSALD=100"), "A");
    p.Add(products.Add("STARTDTO=01.01.21;STOPDTO=30.11.21;INNGSALD=100"), "B");
    int code = 0;
    const auto lines = Lines(Get(p, "Forlop2", 99, &code));
    // The end dates differ, so 10002 comes with the table built up to the end of the shorter
    // course: the opening row and January to November, 12 lines.
    EXPECT_EQ(code, kErrEndDates);
    EXPECT_EQ(lines.size(), 12u);  // the table so far stays
    EXPECT_EQ(lines.back().substr(0, 9), "30.11.21;");
  }
}

TEST(PortFolio, ItemErrorsAndUnknownNames) {
  Products products;
  TPortFolio p;
  p.Add(products.Add("INNGSALD=100"), "Konto");
  int code = 0;
  Get(p, "TotInn", 99, &code);
  // A missing start date is the item's own Ostrel32 error, 1001, and its text is prefixed by the
  // item's name.
  EXPECT_EQ(code, 1001);
  EXPECT_EQ(p.ErrorText(), "Konto: Startdato er ikke utfylt");

  TPortFolio unnamed;
  unnamed.Add(products.Add("INNGSALD=100"), "");
  Get(unnamed, "TotInn", 99, &code);
  // With an empty name, no prefix or separator is added.
  EXPECT_EQ(unnamed.ErrorText(), "Startdato er ikke utfylt");

  TPortFolio q;
  q.Add(products.Add(kKonto), "");
  EXPECT_EQ(q.ErrorText(), "");
  EXPECT_EQ(Lines(Get(q, "Forlop3"))[0], "Dato|A|10|L;|T2|14|R;Sum|T2|14|R");
  Get(q, "Nothing", 99, &code);
  EXPECT_EQ(code, kErrUnknownResult);
  EXPECT_EQ(q.ErrorText(), "Ikke-definert funksjonskall");
  Get(q, "TotInn", 99, &code);
  // The unknown name's code stays, even for a valid name.
  EXPECT_EQ(code, kErrUnknownResult);  // latched until cleared
}

TEST(PortFolio, AHandleCalculatedBeforeItWasAddedStillDeliversItsCourse) {
  Products products;
  const QIHandle konto = products.Add(kKonto);
  char value[32];
  QIgetresult(konto, "SluttSaldo", 0, value, sizeof value);
  ASSERT_EQ(QIcalcvalid(konto), 1);
  TPortFolio p;
  p.Add(konto, "Konto");
  EXPECT_EQ(Get(p, "TotInn"), "11000");
}

TEST(PortFolio, TablesFitTheBuffer) {
  Products products;
  TPortFolio p;
  p.Add(products.Add(kKonto), "Konto");
  const std::string full = Get(p, "Forlop2");
  const std::string first = Lines(full)[0] + "\r";
  // A buffer that holds exactly one line, its CR and the NUL receives only that line, because
  // tables keep whole lines.
  EXPECT_EQ(Get(p, "Forlop2", 99, nullptr, first.size() + 1), first);
  // Totals are cut instead, to length - 1 characters: 11000 becomes 11.
  EXPECT_EQ(Get(p, "TotInn", 99, nullptr, 3), "11");
}

}  // namespace
}  // namespace tovra
