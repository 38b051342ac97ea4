// The data against the calculation libraries: each product's pages, sent
// page by page as the calculation bridge sends them, calculate without an
// error; every result the result panels name comes back; every course the
// report setups ask for comes back with one column per field of its report.
#include <algorithm>
#include <sstream>
#include <map>

#include "app/tests/DataFixture.h"
#include "library/text/KorText.h"
#include "library/files/KorIni.h"
#include "app/output/MultipleReports.h"
#include "app/setup/PageGroups.h"
#include "testsupport/app/OutputFixture.h"
#include "app/output/PdfOutput.h"
#include "app/output/PrintSetup.h"
#include <QListWidget>
#include "testsupport/gfx/CommandOutput.h"
#include "testsupport/app/TestFiles.h"
#include <filesystem>
#include "library/text/Win1252.h"
#include "ostrel32.h"
#include "tovra.h"

namespace penvik::testing {
namespace {

std::string LastBox(const OutputDialogs& dialogs) {
  return dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().caption + " | " + dialogs.boxes.back().text;
}

struct EngineData : DataFixture {
  SetupWalk walk{"Screen.spc"};
  std::vector<char> buffer = std::vector<char>(64000);

  Product Find(const std::string& name) {
    for (const Product& p : walk.Products())
      if (p.name == name) return p;
    ADD_FAILURE() << name;
    return {};
  }

  // A product's pages alone in the setup list. The bank account's pages take
  // the default account type's rates and terms when they load (the
  // product's page-loaded rule).
  void LoadProduct(const Product& p) {
    ResetSetupList();
    pages.clear();
    LoadProductPages(walk, p);
    if (p.groupID != "INSK") return;
    SetupList().FindPage("InskKntRnt")->LoadSection(DataFile("knttype.0"), "KntTypeRnt");
    SetupList().FindPage("InskKntStd")->LoadSection(DataFile("knttype.0"), "KntTypeStd");
  }

  // The chart's data: the gain column of the last year row of the course
  // that feeds the chart.
  double ChartGain(QIHandle h) {
    EXPECT_EQ(QIgetresult(h, "FORLOP4", 9999, buffer.data(), static_cast<int32_t>(buffer.size())), 0);
    std::string course = buffer.data();
    auto y = course.rfind("\nY;");
    if (y == std::string::npos) return 0;
    std::string line = course.substr(y + 1, course.find('\n', y + 1) - y - 1);
    return kor::TextToFloat(kor::ReplaceText(".", "", kor::GetFieldByChar(line, 7, ';')));
  }

  // A report setup as the product fills it: its fields and its command.
  struct Report {
    std::string name, command;
    int fields = 0;
    bool autoColumns = false;
  };
  Report LoadReport(const std::string& product, const std::string& name) {
    TFieldSetup setup;
    EXPECT_TRUE(setup.LoadFromFile("Screen.spc", product + ";" + name)) << Boxes();
    Report r{name, walk.Key(product + ";" + name, "Command"), setup.FieldCount(), false};
    if (r.command.empty()) r.command = name;
    r.autoColumns = kor::UpperCase1252(walk.Key(product + ";" + name, "Auto")).rfind("J", 0) == 0;
    // A formula in the command's second word takes the value of a print page.
    if (r.command.find('{') != std::string::npos) r.command = kor::GetFieldByChar(r.command, 1, ' ') + " 2";
    return r;
  }

  std::vector<Report> CourseReports(const Product& p) {
    std::vector<Report> reports = {LoadReport(p.name, "grMainCalc")};
    for (const std::string& name : p.screenReports) reports.push_back(LoadReport(p.name, name));
    for (const PrintEntry& e : p.print)
      for (const std::string& name : e.reports)
        if (walk.IntKey(p.name + ";" + name, "Type", 0) == 1) reports.push_back(LoadReport(p.name, name));
    return reports;
  }

  std::vector<std::string> ResultFields(const std::string& product) {
    TFieldSetup panel;
    EXPECT_TRUE(panel.LoadFromFile("Screen.spc", product + ";pnMainCalc"));
    std::vector<std::string> fields;
    for (int f = 0; f < panel.FieldCount(); ++f) fields.push_back(panel.FieldName(f));
    return fields;
  }

  std::string PageText(const std::string& page) {
    TPageSetup* setup = SetupList().FindPage(page);
    EXPECT_NE(setup, nullptr) << page;
    if (!setup) return {};
    setup->GetText(buffer.data(), static_cast<int>(buffer.size()), smAllFields);
    return buffer.data();
  }

  std::string ErrorText(int code) {
    QIgeterror(static_cast<uint16_t>(code), buffer.data(), 255);
    return buffer.data();
  }

  // The columns of each line of a course text (a line's closing ";" ends its
  // last field); the lines of one course have one count.
  static std::vector<int> ColumnCounts(const std::string& course) {
    std::vector<int> counts;
    std::string text = course;
    for (char& c : text)
      if (c == '\r') c = '\n';
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (line.size() <= 2) continue;
      if (line.back() == ';') line.pop_back();
      counts.push_back(1 + static_cast<int>(std::count(line.begin(), line.end(), ';')));
    }
    return counts;
  }

  void ExpectCourseFitsItsReport(const Report& r, const std::string& course) {
    SCOPED_TRACE(r.name + " (" + r.command + ")");
    std::vector<int> counts = ColumnCounts(course);
    ASSERT_FALSE(counts.empty()) << "no course";
    if (r.autoColumns) return;
    for (int count : counts) {
      if (r.name == "Verdier") {
        EXPECT_LE(count, r.fields);  // date, one column per product, the sum
      } else {
        EXPECT_EQ(count, r.fields);
      }
    }
  }

  // The calculation of a product as the bridge makes it, and the reports
  // filled from it as the product fills them.
  QIHandle single = 0;
  PFHandle portfolio = 0;
  std::vector<QIHandle> accountRows, fundRows;

  void Calculate(const std::vector<std::string>& inputPages) {
    single = QIinitialize();
    for (const std::string& page : inputPages) EXPECT_EQ(QIinput(single, PageText(page).c_str()), 0) << page;
  }
  void CalculatePortfolio() {
    portfolio = PFinitialize();
    for (auto [page, handles] : {std::pair{"Portef\xF8ljeKonti", &accountRows}, {"Portef\xF8ljeAksjer", &fundRows}}) {
      TPageSetup* rows = SetupList().FindPage(page);
      for (int r = 0; r < rows->RecordCount(); ++r) {
        rows->GetRecordText(r, buffer.data(), static_cast<int>(buffer.size()));
        std::string text = buffer.data();
        if (rows->GetRecValue(r, "SPBELOP").empty() && rows->GetRecValue(r, "SPAREMAAL").empty() &&
            rows->GetRecValue(r, "INNGSALD").empty()) {
          handles->push_back(0);
          continue;
        }
        std::replace(text.begin(), text.end(), '_', '#');
        QIHandle h = QIinitialize();
        EXPECT_EQ(QIinput(h, text.c_str()), 0) << text;
        EXPECT_EQ(QIinput(h, PageText("PorteF\xF8ljeStartSlutt").c_str()), 0);
        PFadd(portfolio, h, "");
        handles->push_back(h);
      }
    }
  }
  // The pages the bridge sends, in its order; the portfolio sends its rows.
  inline static const std::map<std::string, std::vector<std::string>> kBridgePages = {
      {"Bankinnskudd", {"InskKntStart", "InskKntSpar", "InskKntRnt", "InskKntStd"}},
      {"M\xE5lsparing", {"InskKntStart", "InskKntSpar", "InskKntRnt", "InskKntStd"}},
      {"Aksjefondsparing", {"AksjeInput"}},
      {"SparePorteF\xF8lje", {}},
      {"Budsjett", {"Start", "InnUt"}},
  };
  // A loaded product calculated as the bridge calculates it; the portfolio
  // with one account row and one fund row filled.
  void CalculateProduct(const Product& p) {
    if (p.groupID != "PORTF") return Calculate(kBridgePages.at(p.name));
    TPageSetup* accounts = SetupList().FindPage("Portef\xF8ljeKonti");
    accounts->SetValue("Kontotype#0", "Sparekonto");
    accounts->SetValue("INNGSALD#0", "20000");
    accounts->SetValue("SPBELOP#0", "1000");
    accounts->SetValue("RENTE_0#0", "2,5");
    TPageSetup* funds = SetupList().FindPage("Portef\xF8ljeAksjer");
    funds->SetValue("Aksje#0", "Norgesfond");
    funds->SetValue("SPBELOP#0", "500");
    CalculatePortfolio();
  }
  void Terminate() {
    if (single) QIterminate(single);
    if (portfolio) PFterminate(portfolio);
    for (auto* rows : {&accountRows, &fundRows})
      for (QIHandle h : *rows)
        if (h) QIterminate(h);
    single = portfolio = 0;
    accountRows.clear();
    fundRows.clear();
  }
  // A result or course by the report command's two words.
  std::string Result(const std::string& word1, const std::string& word2) {
    std::string name = kor::UpperCase1252(word1);
    int code = 0;
    if (name == "KONTORAPP" || name == "AKSJERAPP") {
      auto& rows = name == "KONTORAPP" ? accountRows : fundRows;
      std::size_t row = static_cast<std::size_t>(kor::TextToInt(kor::GetFieldByChar(word2, 2, ',')));
      int n = kor::TextToInt(kor::GetFieldByChar(word2, 1, ','));
      if (row >= rows.size() || !rows[row]) return {};
      code = QIgetresult(rows[row], "FORLOP6", n, buffer.data(), static_cast<int32_t>(buffer.size()));
    } else if (portfolio) {
      code = PFgetresult(portfolio, word1.c_str(), kor::TextToInt(word2), buffer.data(),
                         static_cast<int32_t>(buffer.size()));
    } else {
      code = QIgetresult(single, name.c_str(), kor::TextToInt(word2), buffer.data(),
                         static_cast<int32_t>(buffer.size()));
    }
    EXPECT_EQ(code, 0) << word1 << " " << word2;
    return buffer.data();
  }
  void Fill(TReportSetup& report) {
    std::string command = report.GetCommand();
    std::string word1 = kor::GetFieldByChar(command, 1, ' '), word2 = kor::GetFieldByChar(command, 2, ' ');
    if (kor::UpperCase1252(word1) == "PNMAINCALC") {
      for (int f = 0; f < report.FieldCount(); ++f) {
        report.SetValue(report.FieldName(f), Result(report.FieldName(f), ""));
      }
      return;
    }
    std::string text = Result(word1, word2);
    report.LoadText(&text);
  }

  // The Ostrel32 products: every page in the bridge's order, then every
  // result and every course.
  void ExpectSingleAccountCalculates(const Product& p, const std::vector<std::string>& inputPages) {
    SCOPED_TRACE(p.name);
    QIHandle h = QIinitialize();
    for (const std::string& page : inputPages) {
      int code = QIinput(h, PageText(page).c_str());
      EXPECT_EQ(code, 0) << page << ": " << ErrorText(code) << "\n" << PageText(page);
    }
    for (const std::string& field : ResultFields(p.name)) {
      int code = QIgetresult(h, field.c_str(), 0, buffer.data(), static_cast<int32_t>(buffer.size()));
      EXPECT_EQ(code, 0) << field << ": " << ErrorText(code);
      EXPECT_STRNE(buffer.data(), "") << field;
    }
    for (const Report& r : CourseReports(p)) {
      std::string word1 = kor::GetFieldByChar(r.command, 1, ' ');
      int param = kor::TextToInt(kor::GetFieldByChar(r.command, 2, ' '));
      int code = QIgetresult(h, kor::UpperCase1252(word1).c_str(), param, buffer.data(),
                             static_cast<int32_t>(buffer.size()));
      EXPECT_EQ(code, 0) << r.command << ": " << ErrorText(code);
      ExpectCourseFitsItsReport(r, buffer.data());
    }
    QIterminate(h);
  }
};

TEST_F(EngineData, TheSingleAccountProductsCalculateTheirDefaults) {
  for (const auto& [name, inputPages] : kBridgePages) {
    if (inputPages.empty()) continue;  // the portfolio sends its rows, below
    Product p = Find(name);
    LoadProduct(p);
    ExpectSingleAccountCalculates(p, inputPages);
    // Every product but the budget draws a chart of what the saving gained.
    if (p.groupID != "BUD") {
      QIHandle h = QIinitialize();
      for (const std::string& page : inputPages) QIinput(h, PageText(page).c_str());
      EXPECT_GT(ChartGain(h), 0) << name;
      QIterminate(h);
    }
  }
  EXPECT_EQ(Boxes(), "");
}

// Deposits and withdrawals on the rows of the bank account and the budget,
// with the value days the products set.
TEST_F(EngineData, RowsOfDepositsAndWithdrawalsCalculate) {
  for (const char* name : {"Bankinnskudd", "Budsjett"}) {
    ResetSetupList();
    pages.clear();
    Product p = Find(name);
    LoadProductPages(walk, p);
    TPageSetup* rows = SetupList().FindPage(name == std::string("Budsjett") ? "InnUt" : "InskKntSpar");
    rows->SetValue("FRADTO#0", "01.01.2027");
    rows->SetValue("SPBELOP#0", "1000");
    rows->SetValue("FRADTO#1", "15.06.2027");
    rows->SetValue("SPBELOP#1", "-2500");
    rows->SetValue("TILDTO#1", "15.06.2028");
    if (rows->FieldIndexOfName("VALDGR") >= 0) rows->SetValue("VALDGR#1", "0");
    ExpectSingleAccountCalculates(p, name == std::string("Budsjett")
                                         ? std::vector<std::string>{"Start", "InnUt"}
                                         : std::vector<std::string>{"InskKntStart", "InskKntSpar", "InskKntRnt",
                                                                    "InskKntStd"});
  }
}

// The rate tiers of an account type reach the engine: a balance above the
// first threshold earns more on the tiered type than on the default one.
TEST_F(EngineData, TheAccountTypesRatesReachTheEngine) {
  Product p = Find("Bankinnskudd");
  LoadProductPages(walk, p);
  SetupList().FindPage("InskKntStart")->SetValue("INNGSALD", "600000");
  auto interest = [&](int type) {
    std::string file = DataFile("knttype." + std::to_string(type));
    SetupList().FindPage("InskKntRnt")->LoadSection(file, "KntTypeRnt");
    SetupList().FindPage("InskKntStd")->LoadSection(file, "KntTypeStd");
    QIHandle h = QIinitialize();
    for (const char* page : {"InskKntStart", "InskKntSpar", "InskKntRnt", "InskKntStd"})
      EXPECT_EQ(QIinput(h, PageText(page).c_str()), 0) << page;
    EXPECT_EQ(QIgetresult(h, "SluttRnt", 0, buffer.data(), static_cast<int32_t>(buffer.size())), 0);
    QIterminate(h);
    return kor::TextToFloat(buffer.data());
  };
  double plain = interest(0), tiered = interest(1), wholeBalance = interest(2);
  EXPECT_GT(plain, 0);
  EXPECT_GT(tiered, plain);
  EXPECT_GT(wholeBalance, plain);
  EXPECT_NE(tiered, wholeBalance);
}

// The portfolio as the bridge joins it: one Ostrel32 calculation per filled
// row (row fields "_" become the engine's "#"), the period page sent to
// each, all of them added to one Tovra portfolio.
TEST_F(EngineData, ThePortfolioCalculatesFilledRows) {
  Product p = Find("SparePorteF\xF8lje");
  LoadProductPages(walk, p);
  TPageSetup* accounts = SetupList().FindPage("Portef\xF8ljeKonti");
  TPageSetup* funds = SetupList().FindPage("Portef\xF8ljeAksjer");
  // An account row with the values of account type 1, as the product sets them.
  accounts->SetValue("Kontotype#0", "H\xF8yrentekonto");
  kor::TKorIni type(DataFile("knttype.1"), 0);
  std::vector<std::string> lines = type.GetSectionLines("KntTypeRnt");
  for (const std::string& line : type.GetSectionLines("KntTypeStd")) lines.push_back(line);
  for (std::string& line : lines) std::replace(line.begin(), line.end(), '#', '_');
  accounts->SetRecordValues(0, lines);
  accounts->SetValue("INNGSALD#0", "20000");
  accounts->SetValue("SPBELOP#0", "1000");
  funds->SetValue("Aksje#0", "Norgesfond");
  funds->SetValue("SPBELOP#0", "500");
  funds->SetValue("Aksje#1", "Obligasjonsfond");
  funds->SetValue("SPAREMAAL#1", "50000");
  funds->SetValue("AVKASTNING#1", "3");

  CalculatePortfolio();
  auto active = [](const std::vector<QIHandle>& rows) {
    return std::count_if(rows.begin(), rows.end(), [](QIHandle h) { return h != 0; });
  };
  EXPECT_EQ(active(accountRows), 1);
  EXPECT_EQ(active(fundRows), 2);
  for (const std::string& field : ResultFields(p.name)) {
    std::string value = Result(field, "0");
    EXPECT_NE(value, "") << field;
    if (field == "TotVerdi") {
      EXPECT_GT(kor::TextToFloat(value), 20000);
    }
  }
  auto course = [&](const Report& r, const std::string& suffix) {
    return Result(kor::GetFieldByChar(r.command, 1, ' '), kor::GetFieldByChar(r.command, 2, ' ') + suffix);
  };
  for (const Report& r : CourseReports(p)) ExpectCourseFitsItsReport(r, course(r, ""));
  // The row reports of the portfolio: a row's own course.
  for (const char* name : {"KontoRapport", "AksjeRapport"}) {
    Report r = LoadReport(p.name, name);
    ExpectCourseFitsItsReport(r, course(r, ",0"));
  }
  Terminate();
  EXPECT_EQ(Boxes(), "");
}


// What Penvik writes for the report-group entries of every print list: each
// group filled from the calculation, written as one RTF document and saved
// as a PDF through the Pagrin library, which qpdf accepts and in which
// pdftotext finds the reports' titles, a page value and a result.
TEST_F(EngineData, EveryReportGroupOfThePrintListsIsWrittenAsAPdf) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("penvik-groups-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  int written = 0;
  for (const Product& p : walk.Products()) {
    SCOPED_TRACE(p.name);
    LoadProduct(p);
    for (const PrintEntry& e : p.print)
      for (const std::string& page : e.pages) ASSERT_NE(LoadPage("Screen.spc", p.name + ";Print", page), nullptr);
    CalculateProduct(p);
    for (const PrintEntry& e : p.print) {
      if (e.type == 3) continue;
      SCOPED_TRACE(e.name);
      TMultipleReports group;
      group.SetOnFillReport([this](TReportSetup& report) { Fill(report); });
      group.SetOnStreamRequest([](const std::string& name, TStreamRequest& request) {
        request.Stream->Write("{\\rtf1\\ansi\\pard Tegnet " + name + "\\par}");
        request.Result = 1;
      });
      ASSERT_TRUE(group.LoadFromFile("Screen.spc", p.name, e.name)) << Boxes();
      EXPECT_EQ(group.JobKind, e.jobKind);
      kor::MemoryStream rtf;
      group.WriteRtf(rtf);
      const std::string pdf = (folder / ("gruppe" + std::to_string(++written) + ".pdf")).string();
      SaveRtfOrPdf(rtf, pdf);
      EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
      std::string text = Flat(kor::Utf8ToWin1252(platform::testing::Capture("pdftotext '" + pdf + "' -")));
      for (int i = 0; i < group.ReportCount(); ++i) {
        TReportSetup* report = group.GetReport(i);
        if (!report || !report->HasData() || dynamic_cast<TReportByCommand*>(report)) continue;
        std::string title = Flat(StripAccelerator(report->Caption()));
        EXPECT_NE(text.find(title), std::string::npos) << title << " in:\n" << text;
      }
      if (e.name == "Sammendrag") {
        // A page value and a result, the start value's page and the result panel side by side.
        std::string start = p.groupID == "PORTF" ? "Startdato" : "10.000,00";
        if (p.name == "M\xE5lsparing" || p.groupID == "BUD") start = p.groupID == "BUD" ? "5.000,00" : "100.000";
        EXPECT_NE(text.find(start), std::string::npos) << start << " in:\n" << text;
        EXPECT_NE(text.find("Resultat"), std::string::npos) << text;
        std::string layout = platform::testing::Capture("pdftotext -layout '" + pdf + "' -");
        bool beside = false;
        std::istringstream lines(layout);
        for (std::string line; std::getline(lines, line);)
          beside |= line.find("Resultat") != std::string::npos && line.find("Resultat") > 20;
        EXPECT_TRUE(beside) << "the result panel stands beside the first report:\n" << layout;
      }
    }
    Terminate();
    EXPECT_EQ(Boxes(), "");
  }
  EXPECT_GT(written, 10);
  fs::remove_all(folder);
}


// Every entry of every product's print list run by the print list itself in
// the mode "Lagre til PDF": each file passes qpdf --check, and pdftotext
// finds in it the office's name, a value of the product's first page and the
// closing result; the letters also carry the customer; nothing on the way
// raises a message box.
TEST_F(EngineData, EveryPrintEntryIsSavedAsAPdfByThePrintList) {
  namespace fs = std::filesystem;
  OutputDialogs output;  // answers the save dialogs in place of the recording service
  fs::path folder = fs::temp_directory_path() / ("penvik-printlist-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  int saved = 0;
  for (const Product& p : walk.Products()) {
    SCOPED_TRACE(p.name);
    LoadProduct(p);
    ASSERT_NE(LoadPage("Screen.spc", "General;Kontor", "Kontor"), nullptr);
    // A start date unlike the print date, so that a page value is told from "Dato".
    SetupList().FindPage(p.pages.at(0))->SetValue("STARTDTO", "01.02.2027");
    CalculateProduct(p);
    const std::string closing =
        kor::FormatAmount(0, kor::TextToFloat(Result(p.groupID == "PORTF" ? "TotVerdi" : "SluttSaldo", "")));
    QListWidget box;
    TPrintSetup list(&box, nullptr);
    list.SetOnFillReport([this](TReportSetup& report) { Fill(report); });
    list.SetOnEntry([](const std::string& name, TStreamRequest& request) {
      if (name != "Graf" && name != "Brevgraf" && name != "GrafTotal" && name != "ProduktDetaljer") return;
      request.Stream->Write("{\\rtf1\\ansi\\pard Tegnet " + name + "\\par}");
      request.Result = 1;
    });
    list.SetOnGetVariable([this](const std::string& name, std::string& value) {
      if (name == "Dato") value = "14.12.2026";
      if (name == "ProdDoc") value = "Konto-0.doc";
      if (name == "SluttSaldo" || name == "SluttInn" || name == "SluttUt") value = Result(name, "");
    });
    ASSERT_TRUE(list.LoadFromFile("Screen.spc", p.name)) << LastBox(output);
    ASSERT_EQ(list.EntryCount(), static_cast<int>(p.print.size()));
    SetupList().GetValue("KUNDENAVN");
    for (auto& page : SetupList().Pages())
      if (page.second->FieldIndexOfName("KUNDENAVN") >= 0) page.second->SetValue("KUNDENAVN", "Ola Nordmann");
    std::vector<std::string> files;
    for (int e = 0; e < list.EntryCount(); ++e) {
      list.SetEntryTicked(e, true);
      files.push_back((folder / ("utskrift" + std::to_string(++saved) + ".pdf")).string());
    }
    output.fileAnswers = files;
    list.OutputMode = omSavePdf;
    list.Run();
    EXPECT_TRUE(output.fileAnswers.empty()) << "every entry asked for its file";
    for (int e = 0; e < list.EntryCount(); ++e) {
      SCOPED_TRACE(list.EntryName(e));
      const std::string& pdf = files[static_cast<std::size_t>(e)];
      ASSERT_TRUE(fs::exists(pdf));
      EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
      std::string text = platform::testing::Capture("pdftotext '" + pdf + "' -");
      EXPECT_NE(platform::testing::Capture("pdftotext '" + pdf + "' - | tr -d ' \\n\\f'"), "");
      EXPECT_NE(text.find("Penvik Sparebank"), std::string::npos) << text;
      EXPECT_NE(text.find("01.02.2027"), std::string::npos) << "the start date:\n" << text;
      EXPECT_NE(text.find("\n" + closing + "\n"), std::string::npos) << "the closing value " << closing << ":\n"
                                                                     << text;
      if (list.EntryRtf(e)) {
        EXPECT_NE(text.find("Ola Nordmann"), std::string::npos) << text;
        EXPECT_NE(text.find("Resultat\n"), std::string::npos) << "the results inserted:\n" << text;
      }
      EXPECT_FALSE(list.EntryTicked(e));
    }
    Terminate();
    EXPECT_TRUE(output.boxes.empty()) << LastBox(output);
  }
  EXPECT_GT(saved, 15);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace penvik::testing
