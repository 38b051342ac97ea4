// The shipped data as an office prints it: the main window on a copy of
// app/data, figures typed into the products' pages, every print entry saved
// as a PDF and read back with pdftotext (and pdfinfo for its pages).
#include "app/tests/PrintoutsFixture.h"

namespace penvik::testing {
namespace {

using ::testing::IsEmpty;

// A record nobody typed into holds its defaults ("Månedlig", an expected
// return): the printed tables of records list only what was typed.
TEST_F(Printouts, RecordsNobodyTypedIntoPrintNothing) {
  struct Row {
    std::string page;
    int record;
    std::string field, figure;
  };
  struct Case {
    std::string product, tab, entry;
    std::vector<Row> typed;
    std::size_t monthly;  // rows typed, each with its default frequency
  } cases[] = {
      {"Bankinnskudd",
       "Innskudd/uttak",
       "Inndata",
       {{"InskKntSpar", 0, "FRADTO", "01012027"},
        {"InskKntSpar", 0, "SPBELOP", "1000"},
        {"InskKntSpar", 1, "FRADTO", "01062027"},
        {"InskKntSpar", 1, "SPBELOP", "-500"}},
       2},
      {"Budsjett",
       "",
       "Sammendrag av budsjettet",
       {{"InnUt", 0, "BELOPTXT", "Lonn"},
        {"InnUt", 0, "SPBELOP", "30000"},
        {"InnUt", 1, "BELOPTXT", "Husleie"},
        {"InnUt", 1, "SPBELOP", "-12000"}},
       2},
      {kPortfolio,
       "",
       "Kontoer og fond",
       {{kAccounts, 0, "INNGSALD", "20000"}, {kAccounts, 3, "SPBELOP", "1000"}, {kFunds, 0, "Aksje", "Norgesfond"},
        {kFunds, 0, "SPBELOP", "500"}},
       3},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    Choose(c.product);
    if (!c.tab.empty()) ShowTab(c.tab);
    for (const Row& row : c.typed) TypeIntoRecord(row.page, row.record, row.field, row.figure);
    std::map<std::string, std::string> texts = PrintEveryEntry();
    ASSERT_EQ(texts.count(c.entry), 1u);
    const std::string& text = texts[c.entry];
    EXPECT_EQ(Count(text, Utf8("M\xE5nedlig")), c.monthly) << text;
    // A fund row's expected return is shown, and printed only for the fund typed.
    if (c.product == kPortfolio) {
      const std::string expected = Utf8(penvik::SetupList().FindPage(kFunds)->GetFormattedValue("AVKASTNING#1"));
      ASSERT_FALSE(expected.empty());
      for (const std::string& line : Lines(text)) EXPECT_NE(line, expected) << text;
      // Once in the table of funds; else only heading its column of "Hvert
      // produkt", on every page that table goes on to.
      std::size_t inHeads = 0, elsewhere = 0;
      for (const std::string& line : Lines(text)) {
        const std::size_t start = line.find_first_not_of(' ');
        const bool head = start != std::string::npos && line.compare(start, 4, "Dato") == 0;
        (head ? inHeads : elsewhere) += Count(line, "Norgesfond");
      }
      EXPECT_EQ(elsewhere, 1u) << text;
      EXPECT_GE(inHeads, 1u) << text;
    }
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// The budget's reports, printed and on the calculation page, speak of
// income and expenses as its screen grid does: no savings headings, no
// interest column, each month once and no repeated year or sum rows.
TEST_F(Printouts, TheBudgetsReportsSpeakOfIncomeAndExpenses) {
  Start();
  Choose("Budsjett");
  TypeIntoRecord("InnUt", 0, "BELOPTXT", "Lonn");
  TypeIntoRecord("InnUt", 0, "SPBELOP", "30000");
  TypeIntoRecord("InnUt", 1, "BELOPTXT", "Husleie");
  TypeIntoRecord("InnUt", 1, "SPBELOP", "-12000");
  std::vector<std::pair<std::string, std::string>> reports;
  reports.emplace_back("Budsjett m\xE5ned for m\xE5ned", PrintEveryEntry()["Budsjett m\xE5ned for m\xE5ned"]);
  form->ShowPage(app::pgReports);
  Pump();
  for (int t = 0; t < form->tsReports->count(); ++t) {
    QTest::mouseClick(form->tsReports, Qt::LeftButton, {}, form->tsReports->tabRect(t).center());
    Pump();
    const std::string caption = kor::Utf8ToWin1252(form->tsReports->tabText(t).toStdString());
    penvik::TReportSetup* report = nullptr;
    for (const std::string& name : SetupWalk("Screen.spc").GroupReports("Budsjett", "ScreenReports"))
      if (penvik::TReportSetup* r = penvik::SetupList().FindReport(name); r && r->Caption() == caption) report = r;
    ASSERT_NE(report, nullptr) << caption;
    reports.emplace_back(caption, ReportText(*report));
  }
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& [caption, text] : reports) {
    SCOPED_TRACE(caption);
    for (const char* heading : {"Inntekter", "Utgifter", "Saldo"})
      EXPECT_NE(text.find(heading), std::string::npos) << text;
    for (const char* saving : {"Innskudd", "Uttak", "Renter", "innskudd"})
      EXPECT_EQ(text.find(saving), std::string::npos) << saving << " in:\n" << text;
    std::vector<std::string> lines = Lines(text);
    std::set<std::string> unique(lines.begin(), lines.end());
    EXPECT_EQ(unique.size(), lines.size()) << "a repeated row in:\n" << text;
  }
  // Month by month: each month once, by its name, and the year's sums left to the result panel.
  const std::string& months = reports[0].second;
  for (const char* month : {"Des -26", "Jan -27", "Juni -27", "Des -27"})
    EXPECT_EQ(Count(months, month), 1u) << months;
  EXPECT_EQ(months.find("360.000"), std::string::npos) << months;
  EXPECT_THAT(Messages(), IsEmpty());
}

// The portfolio's letter names every account and fund, the last record too,
// leaves out a value nobody gave together with its words, and shows each
// row's course year by year.
TEST_F(Printouts, ThePortfolioLetterNamesEveryRowYearByYear) {
  Start();
  Choose(kPortfolio);
  const int last = penvik::SetupList().FindPage(kAccounts)->RecordCount() - 1;
  ASSERT_EQ(penvik::SetupList().FindPage(kFunds)->RecordCount() - 1, last);
  Choose(kAccounts, "Kontotype#0", "Sparekonto");
  TypeIntoRecord(kAccounts, 0, "INNGSALD", "20000");
  TypeIntoRecord(kAccounts, last, "SPBELOP", "1000");
  TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
  TypeIntoRecord(kFunds, 0, "SPBELOP", "500");
  TypeIntoRecord(kFunds, last, "Aksje", "Globalfond");
  TypeIntoRecord(kFunds, last, "INNGSALD", "15000");
  std::map<std::string, std::string> texts = PrintEveryEntry();
  const std::string letter = Flat(texts["Brev om portef\xF8ljen"]);
  ASSERT_FALSE(letter.empty());
  for (const char* row :
       {"Konto: Sparekonto, startsaldo kr 20.000,00, rente 2 %; 2,5 % fra kr 50.000,00; 3 % fra kr 200.000,00,",
        "Konto, innskudd kr 1.000,00 hver m\xE5ned fra 14.12.2026.",
        "Fond: Norgesfond, kj\xF8p for kr 500,00 hver m\xE5ned fra 14.12.2026, forventet avkastning",
        "Fond: Globalfond, startverdi kr 15.000,00, forventet avkastning"})
    EXPECT_NE(letter.find(Utf8(row)), std::string::npos) << row << " in:\n" << letter;
  for (const std::string& line : Lines(texts["Brev om portef\xF8ljen"])) {
    if (line.rfind("Konto", 0) != 0 && line.rfind("Fond", 0) != 0) continue;
    for (const char* gap : {" ,", " .", ",,", ": ,"})
      EXPECT_EQ(line.find(gap), std::string::npos) << gap << " in: " << line;
  }
  // Each row's course: the year ends, no month in between.
  EXPECT_NE(letter.find("31.12.27"), std::string::npos) << letter;
  EXPECT_EQ(letter.find("31.01.27"), std::string::npos) << letter;
  EXPECT_LE(pages["Brev om portef\xF8ljen"], 3) << letter;
  EXPECT_THAT(Messages(), IsEmpty());
}

// The bank letters of account types 1 and 2 take the type's name, its rate
// tiers and how the tiers apply from the account type the office edits
// under "Systemoppsett".
TEST_F(Printouts, TheAccountLettersTakeTheAccountTypeAsTheOfficeEditedIt) {
  WriteDataFile("knttype.1",
                "[KntTypeNavn]\nKontotype=Toppkonto\n\n[KntTypeRnt]\nRente#0=1,250\nGrense#0=\nRente#1=2,100\n"
                "Grense#1=250000\nRente#2=\nGrense#2=\nRente#3=\nGrense#3=\n\n[KntTypeStd]\nKapital=12\nValDgr=1\n"
                "InnskValDgr=1\nUttakValDgr=0\nBeregn=2\nDbtRnt=12,500\nRntBroek=365/360\n");
  WriteDataFile("knttype.2",
                "[KntTypeNavn]\nKontotype=Trappekonto\n\n[KntTypeRnt]\nRente#0=2,000\nGrense#0=\nRente#1=2,500\n"
                "Grense#1=50000\nRente#2=3,000\nGrense#2=200000\nRente#3=3,600\nGrense#3=1000000\n\n[KntTypeStd]\n"
                "Kapital=12\nValDgr=1\nInnskValDgr=1\nUttakValDgr=0\nBeregn=1\nDbtRnt=12,500\nRntBroek=365/360\n");
  struct Case {
    std::string type;
    std::vector<std::string> wanted, unwanted;
  } cases[] = {
      {"Toppkonto",
       {"Sparing p\xE5 Toppkonto", "hele saldoen", "1,25 prosent", "2,10 prosent fra kr 250.000"},
       {"H\xF8yrentekonto", "over hver grense", "prosent fra kr ."}},
      {"Trappekonto",
       {"Sparing p\xE5 Trappekonto", "over hver grense", "2,00 prosent", "2,50 prosent fra kr 50.000",
        "3,00 prosent fra kr 200.000", "3,60 prosent fra kr 1.000.000"},
       {"Sparekonto", "hele saldoen"}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Choose("InskKntStart", "Kontotype", c.type);
    ASSERT_EQ(penvik::SetupList().GetValue("Kontotype"), c.type);
    const std::string letter = Flat(PrintEveryEntry()["Brev til kunde"]);
    ASSERT_FALSE(letter.empty());
    for (const std::string& text : c.wanted)
      EXPECT_NE(letter.find(Utf8(text)), std::string::npos) << text << " in:\n" << letter;
    for (const std::string& text : c.unwanted)
      EXPECT_EQ(letter.find(Utf8(text)), std::string::npos) << text << " in:\n" << letter;
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// The fund's expected return is one value: the stock-fund letter and the
// portfolio's fund row print the same figure.
TEST_F(Printouts, TheFundsExpectedReturnIsOneValue) {
  Start();
  Choose("Aksjefondsparing");
  const std::string fundLetter = Flat(PrintEveryEntry()["Brev om fondssparing"]);
  std::smatch fund;
  ASSERT_TRUE(std::regex_search(fundLetter, fund, std::regex("avkastning p\xC3\xA5 ([0-9]+),([0-9]+) prosent")))
      << fundLetter;
  Choose(kPortfolio);
  TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
  TypeIntoRecord(kFunds, 0, "SPBELOP", "500");
  const std::string portfolioLetter = Flat(PrintEveryEntry()["Brev om portef\xF8ljen"]);
  std::smatch row;
  ASSERT_TRUE(std::regex_search(portfolioLetter, row, std::regex("forventet avkastning ([0-9]+)(,[0-9]+)? %")))
      << portfolioLetter;
  EXPECT_EQ(row[1].str(), fund[1].str()) << fundLetter << portfolioLetter;
  EXPECT_EQ(std::stoi(fund[2].str()), 0);
  EXPECT_THAT(Messages(), IsEmpty());
}

// Every report a print entry lists prints something: the bank's "Inndata"
// with a deposit holds each of its reports under its caption.
TEST_F(Printouts, EveryReportOfAnEntryIsPrinted) {
  SetupWalk walk("Screen.spc");
  for (const Product& p : walk.Products())
    for (const PrintEntry& e : p.print)
      for (const std::string& report : e.reports)
        EXPECT_NE(walk.IntKey(p.name + ";" + report, "Type", 0), 3) << p.name << ";" << e.name << ": " << report;
  Start();
  ShowTab("Innskudd/uttak");
  TypeIntoRecord("InskKntSpar", 0, "FRADTO", "01012027");
  TypeIntoRecord("InskKntSpar", 0, "SPBELOP", "1000");
  const std::string text = PrintEveryEntry()["Inndata"];
  for (const std::string& report : walk.GroupReports("Bankinnskudd", "Inndata")) {
    std::string caption = kor::ReplaceText("&", "", walk.Key("Bankinnskudd;" + report, "Caption"));
    EXPECT_NE(text.find(Utf8(caption)), std::string::npos) << report << ": " << caption << " in:\n" << text;
  }
}

}  // namespace
}  // namespace penvik::testing
