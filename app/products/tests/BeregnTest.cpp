#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/products/Beregn.h"
#include "app/products/CalcDLL.h"
#include "library/files/Import.h"
#include "library/text/KorText.h"
#include "app/products/tests/ProductsTestSupport.h"

using namespace penvik;
using penvik::testing::FakeReport;
using penvik::testing::ProductsFixture;

namespace {

// The engine's own answer for a result of a calculation handle.
std::string EngineResult(QIHandle handle, const char* name, int parameter) {
  std::string buffer(64000, '\0');
  QIgetresult(handle, name, parameter, buffer.data(), 64000);
  return buffer.c_str();
}

std::string PortfolioResult(PFHandle handle, const char* name, int parameter) {
  std::string buffer(64000, '\0');
  PFgetresult(handle, name, parameter, buffer.data(), 64000);
  return buffer.c_str();
}

// The last row of a kind in a course text, split at ";".
std::vector<std::string> LastRow(const std::string& course, const std::string& kind) {
  kor::TImport reader;
  reader.SetText(course);
  reader.SetSeparator(';');
  std::vector<std::string> row;
  while (reader.NextLine()) {
    if (reader.GetField(0) != kind) continue;
    row.clear();
    for (int i = 0; i < reader.FieldCount(); ++i) row.push_back(reader.GetField(i));
  }
  return row;
}

// The chart data of a calculation.
struct Series {
  std::string axis, inCaption, gainCaption;
  std::vector<std::string> captions;
  kor::TValues paidIn, gain;
};

Series SeriesOf(TCalc& calc) {
  Series s;
  calc.GetSeries(s.axis, s.captions, s.inCaption, s.gainCaption, s.paidIn, s.gain);
  return s;
}

struct BeregnFixture : ProductsFixture {
  void SetUp() override {
    ProductsFixture::SetUp();
    LoadBankPages();
    Page("InskKntStart").SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2025", "INNGSALD=1000"}, smAllFields);
    Page("InskKntSpar").SetValues({"FRADTO#0=01.02.2024", "SPBELOP#0=100", "INTRVAL#0=1"}, smAllFields);
    Page("InskKntRnt").SetValue("RENTE#0", "3");
  }
};

}  // namespace

TEST_F(BeregnFixture, BankPanelAndCoursesComeFromTheEngine) {
  TInnskCalc calc;
  calc.Calculate();
  ASSERT_EQ(calc.ErrorText(), "");
  FakeReport panel("pnMainCalc", "pnMainCalc", {"SluttSaldo", "SluttInn"});
  EXPECT_TRUE(calc.FillReport(panel));
  FakeReport grid("grMainCalc", "Forlop4");
  EXPECT_TRUE(calc.FillReport(grid));
  // The panel's closing balance is the course's last balance.
  const std::vector<std::string> last = LastRow(grid.Text(), "M");
  ASSERT_EQ(last.size(), 8u);
  EXPECT_EQ(kor::TextToInt(panel.GetValue("SluttSaldo")),
            static_cast<int>(kor::RoundHalfAway(kor::TextToFloat(kor::ReplaceText(".", "", last[7])))));
  EXPECT_EQ(panel.GetValue("SluttInn"), EngineResult(calc.Handle(), "SluttInn", 0));

  // The second word is the course parameter of FORLOP6 only.
  const struct {
    const char* command;
    const char* key;
    int parameter;
  } cases[] = {{"Forlop6 24", "FORLOP6", 24}, {"Forlop6", "FORLOP6", 0}, {"forlop2 24", "FORLOP2", 0},
               {"Forlop", "FORLOP", 0},       {"Forlop3", "FORLOP3", 0}};
  for (const auto& c : cases) {
    FakeReport report("Rapport", c.command);
    EXPECT_TRUE(calc.FillReport(report)) << c.command;
    EXPECT_EQ(report.Text(), EngineResult(calc.Handle(), c.key, c.parameter)) << c.command;
    EXPECT_FALSE(report.Text().empty()) << c.command;
  }
  EXPECT_NE(EngineResult(calc.Handle(), "FORLOP6", 24), EngineResult(calc.Handle(), "FORLOP6", 0));

  // A command this calculation does not serve leaves the report cleared.
  FakeReport other("Rapport", "KontoRapp 99,0");
  other.LoadText("gammel");
  EXPECT_FALSE(calc.FillReport(other));
  EXPECT_EQ(other.Text(), "");
}

// The closing totals to the øre, as the course year by year gives them: the
// interest and the balance of its last row, the deposits and withdrawals of
// all its rows; the single results round them to whole kroner. A name that
// is no such total, or a calculation that failed, gives nothing.
TEST_F(BeregnFixture, ClosingTotalsToTheOreFromTheCourse) {
  Page("InskKntSpar").SetValues({"FRADTO#1=01.06.2024", "SPBELOP#1=-250", "INTRVAL#1=0"}, smAllFields);
  TInnskCalc calc;
  calc.Calculate();
  ASSERT_EQ(calc.ErrorText(), "");
  const std::string course = EngineResult(calc.Handle(), "FORLOP3", 0);
  const auto amount = [](const std::string& text) { return kor::TextToFloat(kor::ReplaceText(".", "", text)); };
  double deposits = 0, withdrawals = 0;
  std::vector<std::string> last;
  kor::TImport reader;
  reader.SetText(course);
  reader.SetSeparator(';');
  while (reader.NextLine()) {
    deposits += amount(reader.GetField(1));
    withdrawals += amount(reader.GetField(2));
    last = {reader.GetField(5), reader.GetField(6)};
  }
  ASSERT_EQ(last.size(), 2u) << course;
  EXPECT_EQ(calc.ExactTotal("SluttInn"), kor::FormatDecimal(2, deposits));
  EXPECT_EQ(calc.ExactTotal("SluttUt"), "250,00");
  EXPECT_EQ(calc.ExactTotal("SluttRnt"), kor::ReplaceText(".", "", last[0]));
  EXPECT_EQ(calc.ExactTotal("sluttsaldo"), kor::ReplaceText(".", "", last[1]));
  EXPECT_EQ(kor::TextToInt(EngineResult(calc.Handle(), "SluttSaldo", 0)),
            static_cast<int>(kor::RoundHalfAway(amount(last[1]))));
  EXPECT_NEAR(1000 + deposits - withdrawals + amount(last[0]), amount(last[1]), 0.001);
  EXPECT_EQ(calc.ExactTotal("EFFRNT"), "");

  Page("InskKntRnt").SetValue("RENTE#0", "101");
  calc.Calculate();
  FakeReport panel("pnMainCalc", "pnMainCalc", {"SluttSaldo"});
  calc.FillReport(panel);
  ASSERT_FALSE(calc.IsOk());
  EXPECT_EQ(calc.ExactTotal("SluttSaldo"), "");
}

TEST_F(BeregnFixture, TheFirstErrorIsLatchedAndClearsEveryReport) {
  Page("InskKntSpar").SetValues({"FRADTO#0=01.02.2024", "TILDTO#0=01.01.2024"}, smAllFields);  // ends before it starts
  Page("InskKntRnt").SetValue("RENTE#0", "101");
  TInnskCalc calc;
  calc.Calculate();
  const std::int32_t code = calc.LatchedError();
  ASSERT_NE(code, 0);
  char expected[256] = {};
  QIgeterror(static_cast<std::uint16_t>(code), expected, sizeof expected);
  EXPECT_EQ(calc.ErrorText(), expected);
  EXPECT_NE(code, 1013);  // the rate page came later: its error does not replace the first
  FakeReport panel("pnMainCalc", "pnMainCalc", {"SluttSaldo"});
  panel.SetValue("SluttSaldo", "gammel");
  EXPECT_FALSE(calc.FillReport(panel));
  EXPECT_TRUE(panel.Values().empty());
  EXPECT_EQ(panel.loads, 1);

  // The next calculation starts afresh.
  Page("InskKntSpar").SetValue("TILDTO#0", "");
  Page("InskKntRnt").SetValue("RENTE#0", "3");
  calc.Calculate();
  EXPECT_EQ(calc.ErrorText(), "");
  EXPECT_TRUE(calc.FillReport(panel));
  EXPECT_EQ(panel.GetValue("SluttSaldo"), EngineResult(calc.Handle(), "SluttSaldo", 0));
}

TEST_F(BeregnFixture, APanelWhoseLastFieldGivesNothingIsCleared) {
  TInnskCalc calc;
  calc.Calculate();
  FakeReport panel("pnMainCalc", "pnMainCalc", {"IkkeEtResultat"});
  EXPECT_TRUE(calc.FillReport(panel));
  EXPECT_EQ(panel.loads, 1);
  EXPECT_EQ(panel.Text(), "");
  EXPECT_TRUE(calc.IsOk());
}

// A page whose command text does not fit the buffer would reach the engine
// cut inside a value: it is not sent, nothing later is sent, and the error
// panel says why.
TEST_F(BeregnFixture, APageTooLongForTheBufferIsNotCalculated) {
  for (int i = 0; i < 12; ++i)
    Page("InskKntSpar").SetValue("BELOPTXT#" + std::to_string(i), std::string(6000, 'x'));
  Page("InskKntRnt").SetValue("RENTE#0", "101");  // would latch 1013 if it were sent
  TInnskCalc calc;
  calc.Calculate();
  EXPECT_FALSE(calc.IsOk());
  EXPECT_NE(calc.ErrorText().find("InskKntSpar"), std::string::npos) << calc.ErrorText();
  EXPECT_NE(calc.ErrorText().find("63999"), std::string::npos);
  EXPECT_EQ(QIgetcurrenterror(calc.Handle()), 0);
  FakeReport panel("pnMainCalc", "pnMainCalc", {"SluttSaldo"});
  calc.FillReport(panel);
  EXPECT_EQ(panel.Text(), "");
  EXPECT_TRUE(panel.Values().empty());

  // Just below the limit the page goes through.
  for (int i = 0; i < 12; ++i) Page("InskKntSpar").SetValue("BELOPTXT#" + std::to_string(i), "");
  Page("InskKntRnt").SetValue("RENTE#0", "3");
  calc.Calculate();
  EXPECT_EQ(calc.ErrorText(), "");
}

// A course that fills the buffer may have lost rows; the error panel says so.
TEST_F(BeregnFixture, ACourseThatFillsTheBufferIsReportedIncomplete) {
  Page("InskKntStart").SetValue("STOPDTO", "31.12.2140");
  TInnskCalc calc;
  calc.Calculate();
  FakeReport grid("grMainCalc", "Forlop4");
  calc.FillReport(grid);
  EXPECT_GT(grid.Text().size(), 60000u);
  EXPECT_NE(calc.ErrorText().find("rader kan mangle"), std::string::npos) << calc.ErrorText();

  Page("InskKntStart").SetValue("STOPDTO", "31.12.2025");
  calc.Calculate();
  calc.FillReport(grid);
  EXPECT_EQ(calc.ErrorText(), "");
}

TEST_F(BeregnFixture, ChartSeriesByMonthUpTo24MonthsElseByYear) {
  const struct {
    const char* stop;
    const char* axis;
    int count;
    const char* first;
    const char* lastCaption;
  } cases[] = {
      {"31.12.2025", "M\xE5ned", 24, "Jan", "Des"},  // 24 month rows
      {"31.01.2026", "\xC5r", 3, "2024", "2026"},     // 25 month rows
      {"31.12.2038", "\xC5r", 15, "2024", "2038"},    // 15 year rows: four digits
      {"31.12.2039", "\xC5r", 16, "24", "39"},        // 16 year rows: two digits
  };
  for (const auto& c : cases) {
    Page("InskKntStart").SetValue("STOPDTO", c.stop);
    TInnskCalc calc;
    calc.Calculate();
    const Series s = SeriesOf(calc);
    EXPECT_EQ(s.axis, c.axis) << c.stop;
    EXPECT_EQ(s.inCaption, "Startsaldo + innskudd");
    EXPECT_EQ(s.gainCaption, "Renter");
    ASSERT_EQ(s.paidIn.Count(), c.count) << c.stop;
    ASSERT_EQ(s.captions.size(), static_cast<std::size_t>(c.count + 1));
    EXPECT_EQ(s.captions[0], "");
    EXPECT_EQ(s.captions[1], c.first) << c.stop;
    EXPECT_EQ(s.captions.back(), c.lastCaption) << c.stop;
    // Each bar is the row's balance: paid in below, the gain on top.
    const std::vector<std::string> last =
        LastRow(EngineResult(calc.Handle(), "FORLOP4", 9999), c.count == 24 ? "M" : "Y");
    EXPECT_NEAR(s.paidIn[c.count - 1] + s.gain[c.count - 1],
                kor::TextToFloat(kor::ReplaceText(".", "", last[7])), 0.001);
    EXPECT_NEAR(s.gain[c.count - 1], kor::TextToFloat(kor::ReplaceText(".", "", last[6])), 0.001);
  }
  Page("InskKntStart").SetValue("INNGSALD", "");
  TInnskCalc calc;
  calc.Calculate();
  EXPECT_EQ(SeriesOf(calc).inCaption, "Innskudd");
}

TEST_F(ProductsFixture, TheBudgetHasNoChartCaptions) {
  TBudsjettCalc calc;
  EXPECT_THROW(calc.InCaption(), kor::EKorError);
  TAksjeCalc stock;
  EXPECT_EQ(stock.InCaption(), "Kj\xF8p");
  EXPECT_EQ(stock.GainCaption(), "Gevinst");
}

TEST(CalcDLL, TheOldestInterestLibraryAccepted) {
  screen::testing::RecordingDialogs dialogs;
  EXPECT_TRUE(app::InterestLibraryVersionAccepted(493));
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_FALSE(app::InterestLibraryVersionAccepted(492));
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Penvik");
  EXPECT_EQ(dialogs.boxes[0].text, "For gammel versjon av Ostrel32.dll. Kontakt Korhaug");
  EXPECT_EQ(dialogs.boxes[0].icon, platform::ui::biError);
  EXPECT_TRUE(app::CheckInterestLibraryVersion());  // the library built here
  EXPECT_EQ(app::VersionNumberText(405), "4.05");
}

namespace {

// The account rows, among the first `count`, that have a calculation.
std::vector<int> RowsCalculated(const TPorteFoljeCalc& calc, int count) {
  std::vector<int> rows;
  for (int i = 0; i < count; ++i)
    if (calc.AccountHandle(i) != 0) rows.push_back(i);
  return rows;
}

struct PortfolioFixture : ProductsFixture {
  void SetUp() override {
    ProductsFixture::SetUp();
    LoadPortfolioPages();
    Page("PorteF\xF8ljeStartSlutt").SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2026"}, smAllFields);
    // Row 0 saves monthly, row 1 is empty, row 2 has only an opening balance.
    Page("Portef\xF8ljeKonti")
        .SetValues({"Kontotype#0=Brukskonto", "SPBELOP#0=500", "FRADTO#0=01.01.2024", "INTRVAL#0=1",
                    "RENTE#0=2", "Kontotype#2=Sparekonto", "INNGSALD#2=10000", "RENTE#2=4"},
                   smAllFields);
    Page("Portef\xF8ljeAksjer")
        .SetValues({"Aksje#0=Fond", "SPBELOP#0=300", "FRADTO#0=01.01.2024", "INTRVAL#0=1"}, smAllFields);
  }
};

}  // namespace

TEST_F(PortfolioFixture, RowsJoinThePortfolio) {
  TPorteFoljeCalc calc;
  calc.Calculate();
  ASSERT_EQ(calc.ErrorText(), "");
  EXPECT_EQ(RowsCalculated(calc, 4), (std::vector<int>{0, 2}));
  EXPECT_NE(calc.StockHandle(0), 0u);
  EXPECT_EQ(calc.AccountDepositOf(0), 500);
  EXPECT_EQ(calc.AccountDepositOf(1), 0);
  EXPECT_EQ(calc.StockDepositOf(0), 300);
  // The rows carry the portfolio's dates.
  EXPECT_EQ(EngineResult(calc.AccountHandle(2), "Sluttdato", 0), "01.01.2027");

  FakeReport panel("pnMainCalc", "pnMainCalc", {"TotVerdi", "TotInn"});
  EXPECT_TRUE(calc.FillReport(panel));
  EXPECT_EQ(panel.GetValue("TotVerdi"), PortfolioResult(calc.Handle(), "TotVerdi", 0));
  const double total = kor::TextToFloat(EngineResult(calc.AccountHandle(0), "SluttSaldo", 0)) +
                       kor::TextToFloat(EngineResult(calc.AccountHandle(2), "SluttSaldo", 0)) +
                       kor::TextToFloat(EngineResult(calc.StockHandle(0), "SluttSaldo", 0));
  EXPECT_NEAR(kor::TextToFloat(panel.GetValue("TotVerdi")), total, 2.0);

  FakeReport course("grMainCalc", "Forlop1 99");
  EXPECT_TRUE(calc.FillReport(course));
  // Tovra's course, row by row, its gains (fields 5 and 8) within some øre of
  // Tovra's own: made to add up to the value.
  const std::string tovra = PortfolioResult(calc.Handle(), "FORLOP1", 99);
  EXPECT_FALSE(course.Text().empty());
  EXPECT_EQ(std::count(course.Text().begin(), course.Text().end(), '\r'), std::count(tovra.begin(), tovra.end(), '\r'));
  for (int line = 1; !kor::GetFieldByChar(tovra, line, '\r').empty(); ++line) {
    const std::string shown = kor::GetFieldByChar(course.Text(), line, '\r');
    const std::string own = kor::GetFieldByChar(tovra, line, '\r');
    for (int field = 1; field <= 9; ++field) {
      const std::string a = kor::GetFieldByChar(shown, field, ';'), b = kor::GetFieldByChar(own, field, ';');
      if (field == 5 || field == 8)
        EXPECT_NEAR(kor::TextToFloat(a), kor::TextToFloat(b), 0.05) << own;
      else
        EXPECT_EQ(a, b) << own;
    }
  }

  const struct {
    const char* command;
    QIHandle handle;
    int parameter;
  } rows[] = {{"KontoRapp 99,2", calc.AccountHandle(2), 99},
              {"KontoRapp 12,0", calc.AccountHandle(0), 12},
              {"AksjeRapp 99,0", calc.StockHandle(0), 99}};
  for (const auto& r : rows) {
    FakeReport report("KontoRapport", r.command);
    EXPECT_TRUE(calc.FillReport(report)) << r.command;
    EXPECT_EQ(report.Text(), EngineResult(r.handle, "FORLOP6", r.parameter)) << r.command;
    EXPECT_FALSE(report.Text().empty());
  }
  // Rows without a calculation, and rows the page does not have, are empty.
  for (const char* command : {"KontoRapp 99,1", "KontoRapp 99,3", "KontoRapp 99,21", "KontoRapp 99,-1",
                              "AksjeRapp 99,1", "AksjeRapp 99,100"}) {
    FakeReport report("KontoRapport", command);
    report.LoadText("gammel");
    EXPECT_TRUE(calc.FillReport(report)) << command;
    EXPECT_EQ(report.Text(), "") << command;
  }
  EXPECT_TRUE(calc.IsOk());

  const Series s = SeriesOf(calc);
  EXPECT_EQ(s.inCaption, "Startverdi + sparebel\xF8p");
  EXPECT_EQ(s.axis, "\xC5r");
  EXPECT_EQ(s.paidIn.Count(), 3);
}

// A portfolio's closing totals to the øre: deposits, withdrawals and value
// from the last line of its course, and the gain what the value holds beyond
// the start values and the deposits, the products' own gains together.
TEST_F(PortfolioFixture, ClosingTotalsToTheOreFromTheCourse) {
  TPorteFoljeCalc calc;
  calc.Calculate();
  ASSERT_EQ(calc.ErrorText(), "");
  const std::vector<std::string> last = LastRow(PortfolioResult(calc.Handle(), "FORLOP1", 99), "Y");
  ASSERT_EQ(last.size(), 9u);
  EXPECT_EQ(calc.ExactTotal("TotInn"), last[5]);
  EXPECT_EQ(calc.ExactTotal("TotUt"), last[6]);
  EXPECT_EQ(calc.ExactTotal("TotVerdi"), last[8]);
  // Each product's interest or gain to date, in the last row of its course year by year.
  double gains = 0;
  for (QIHandle row : {calc.AccountHandle(0), calc.AccountHandle(2), calc.StockHandle(0)}) {
    kor::TImport reader;
    reader.SetText(EngineResult(row, "FORLOP3", 0));
    reader.SetSeparator(';');
    std::string gain;
    while (reader.NextLine())
      if (reader.FieldCount() >= 7) gain = reader.GetField(5);
    ASSERT_FALSE(gain.empty());
    gains += kor::TextToFloat(kor::ReplaceText(".", "", gain));
  }
  EXPECT_EQ(calc.ExactTotal("TotAvk"), kor::FormatDecimal(2, gains));
  EXPECT_EQ(calc.ExactTotal("SluttSaldo"), "");
}

TEST_F(PortfolioFixture, ASecondPanelFieldThatFailsClearsThePanel) {
  TPorteFoljeCalc calc;
  calc.Calculate();
  FakeReport panel("pnMainCalc", "pnMainCalc", {"TotVerdi", "Diff", "TotInn"});
  EXPECT_TRUE(calc.FillReport(panel));
  EXPECT_FALSE(calc.IsOk());
  EXPECT_EQ(panel.Text(), "");
  EXPECT_TRUE(panel.Values().empty());
  EXPECT_EQ(calc.ErrorText(), "Sammenligning krever 2 produkter");
  FakeReport course("grMainCalc", "Forlop1 99");
  course.LoadText("gammel");
  calc.FillReport(course);
  EXPECT_EQ(course.Text(), "");
}

TEST_F(PortfolioFixture, ARowTooLongForTheBufferStopsTheCalculation) {
  Page("Portef\xF8ljeKonti").SetValue("Kontotype#2", std::string(64000, 'k'));
  TPorteFoljeCalc calc;
  calc.Calculate();
  EXPECT_FALSE(calc.IsOk());
  EXPECT_NE(calc.ErrorText().find("Rad 3"), std::string::npos) << calc.ErrorText();
  EXPECT_EQ(calc.AccountHandle(2), 0u);
  EXPECT_EQ(calc.StockHandle(0), 0u);
  FakeReport panel("pnMainCalc", "pnMainCalc", {"TotVerdi"});
  calc.FillReport(panel);
  EXPECT_TRUE(panel.Values().empty());
}

// Row handles follow the page's records, however many it declares.
TEST_F(ProductsFixture, APortfolioPageOfThirtyRows) {
  LoadPages({"Portef\xF8lje;PorteF\xF8ljeStartSlutt", "Stor;Portef\xF8ljeKonti"});
  Page("PorteF\xF8ljeStartSlutt").SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2024"}, smAllFields);
  Page("Portef\xF8ljeKonti").SetValues({"INNGSALD#25=1000", "RENTE#25=2", "INNGSALD#29=500"}, smAllFields);
  TPorteFoljeCalc calc;
  calc.Calculate();
  ASSERT_EQ(calc.ErrorText(), "");
  EXPECT_EQ(RowsCalculated(calc, 31), (std::vector<int>{25, 29}));  // row 30 is beyond the page
  FakeReport report("KontoRapport", "KontoRapp 99,25");
  EXPECT_TRUE(calc.FillReport(report));
  EXPECT_EQ(report.Text(), EngineResult(calc.AccountHandle(25), "FORLOP6", 99));
  EXPECT_FALSE(report.Text().empty());
  FakeReport outside("KontoRapport", "KontoRapp 99,30");
  calc.FillReport(outside);
  EXPECT_EQ(outside.Text(), "");
}
