// Every setup of every product loads through the setup engine without a
// latched error and without a message box: the input pages with their
// pop-ups, the result setups, the screen report groups and every print entry
// with its reports and pages, the dialogs of the products, the office and
// the account types.
#include <filesystem>
#include <set>

#include "app/tests/DataFixture.h"
#include "library/files/KorIni.h"
#include "app/output/MultipleReports.h"
#include "library/text/KorText.h"
#include "testsupport/app/TestFiles.h"
#include "library/text/Win1252.h"

namespace penvik::testing {
namespace {

struct SetupLoad : DataFixture {
  SetupWalk walk{"Screen.spc"};

  // Loads one report setup (its class decides only how it is shown and
  // written; the keys and fields are the field setup's).
  void ExpectReportLoads(const std::string& product, const std::string& report) {
    SCOPED_TRACE(product + ";" + report);
    TFieldSetup setup;
    EXPECT_TRUE(setup.LoadFromFile("Screen.spc", product + ";" + report));
    EXPECT_EQ(Boxes(), "");
  }

  void ExpectPopupsLoad(TPageSetup& page) {
    for (int f = 0; f < page.FieldCount(); ++f) {
      std::string popup = page.GetPopup(page.FieldName(f));
      if (popup.empty()) continue;
      std::string group = page.SectionPart() + ";" + popup;
      std::vector<std::string> names = walk.GroupPages(group);
      ASSERT_FALSE(names.empty()) << group;
      EXPECT_FALSE(walk.Key(group, "PopupResult").empty()) << group;
      for (const std::string& name : names) EXPECT_NE(LoadPage("Screen.spc", group, name), nullptr) << name;
    }
  }
};

TEST_F(SetupLoad, TheProductListHasTheFourGroups) {
  std::vector<Product> products = walk.Products();
  EXPECT_EQ(walk.ErrorCode(), 0);
  std::vector<std::string> groups;
  for (const Product& p : products) groups.push_back(p.groupID);
  ASSERT_EQ(groups, (std::vector<std::string>{"INSK", "INSK", "AKSJE", "PORTF", "BUD"}));
  EXPECT_EQ(products[3].name, "SparePorteF\xF8lje");
}

TEST_F(SetupLoad, EveryInputPageAndPopupLoads) {
  for (const Product& product : walk.Products()) {
    SCOPED_TRACE(product.name);
    ResetSetupList();
    pages.clear();
    for (const std::string& name : product.pages) {
      TPageSetup* page = LoadPage("Screen.spc", product.name, name);
      ASSERT_NE(page, nullptr) << name << " " << Boxes();
      EXPECT_GT(page->FieldCount(), 0) << name;
      EXPECT_EQ(Boxes(), "") << name;
      ExpectPopupsLoad(*page);
    }
    EXPECT_EQ(Boxes(), "");
  }
}

// The calculation bridge sends these pages by name; the products change
// these fields by name.
TEST_F(SetupLoad, TheEnginePagesCarryTheNamedFields) {
  struct Case {
    const char* product;
    const char* page;
    std::vector<std::string> fields;
    int records;
  } cases[] = {
      {"Bankinnskudd", "InskKntStart", {"STARTDTO", "INNGSALD", "Kontotype"}, 1},
      {"Bankinnskudd", "InskKntSpar", {"FRADTO", "SPBELOP", "VALDGR"}, 20},
      {"Bankinnskudd", "InskKntRnt", {"RENTE", "GRENSE"}, 4},
      {"Bankinnskudd", "InskKntStd", {"KAPITAL", "BEREGN", "DBTRNT", "RNTBROEK", "InnskValDgr", "UttakValDgr"}, 1},
      {"M\xE5lsparing", "InskKntStart", {"STARTDTO", "INNGSALD", "SPAREMAAL", "Kontotype"}, 1},
      {"M\xE5lsparing", "InskKntRnt", {"RENTE", "GRENSE"}, 4},
      {"Aksjefondsparing", "AksjeInput", {"INNGSALD", "AVKASTNING"}, 1},
      {"SparePorteF\xF8lje", "PorteF\xF8ljeStartSlutt", {"StartDto", "StopDto"}, 1},
      {"SparePorteF\xF8lje",
       "Portef\xF8ljeKonti",
       {"Kontotype", "INNGSALD", "SPBELOP", "SPAREMAAL", "FraDto", "Tildto", "ValDgr", "RENTE_0", "GRENSE_0",
        "RENTE_1", "GRENSE_1", "RENTE_2", "GRENSE_2", "RENTE_3", "GRENSE_3", "KAPITAL", "BEREGN", "DBTRNT",
        "RNTBROEK"},
       10},
      {"SparePorteF\xF8lje", "Portef\xF8ljeAksjer", {"Aksje", "INNGSALD", "SPBELOP", "AVKASTNING"}, 10},
      {"Budsjett", "Start", {"STARTDTO"}, 1},
      {"Budsjett", "InnUt", {"FRADTO", "Intrval", "SPBELOP"}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + ";" + c.page);
    ResetSetupList();
    pages.clear();
    TPageSetup* page = LoadPage("Screen.spc", c.product, c.page);
    ASSERT_NE(page, nullptr);
    for (const std::string& field : c.fields) EXPECT_GE(page->IndexOfField(field), 0) << field;
    EXPECT_EQ(page->RecordCount(), c.records);
  }
}

// A portfolio row goes to the engine in field order: the deposit fields and
// the value days first, because RENTE#n moves the engine's current line.
TEST_F(SetupLoad, PortfolioRowsSendDepositFieldsBeforeTheRateTiers) {
  TPageSetup* page = LoadPage("Screen.spc", "SparePorteF\xF8lje", "Portef\xF8ljeKonti");
  ASSERT_NE(page, nullptr);
  int firstTier = page->IndexOfField("RENTE_0");
  for (const char* field : {"INNGSALD", "SPBELOP", "SPAREMAAL", "FraDto", "Tildto", "INTRVAL", "ValDgr"})
    EXPECT_LT(page->IndexOfField(field), firstTier) << field;
}

// The bank's account-type field keeps the plain text mask, so the product
// drops it when no account type is named; the portfolio's too.
TEST_F(SetupLoad, TheAccountTypeFieldHasThePlainTextMask) {
  for (auto [product, name] : {std::pair{"Bankinnskudd", "InskKntStart"}, {"M\xE5lsparing", "InskKntStart"},
                               {"SparePorteF\xF8lje", "Portef\xF8ljeKonti"}}) {
    TPageSetup* page = LoadPage("Screen.spc", product, name);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ItemAt(page->IndexOfField("Kontotype")).Mask, "A") << product;
  }
}

TEST_F(SetupLoad, ResultSetupsAndScreenReportsLoad) {
  for (const Product& product : walk.Products()) {
    ExpectReportLoads(product.name, "grMainCalc");
    ExpectReportLoads(product.name, "pnMainCalc");
    EXPECT_FALSE(product.screenReports.empty()) << product.name;
    for (const std::string& report : product.screenReports) {
      ExpectReportLoads(product.name, report);
      EXPECT_EQ(walk.IntKey(product.name + ";" + report, "Type", 0), 1) << report << ": the screen shows grids";
    }
  }
  for (const char* report : {"KontoRapport", "AksjeRapport"}) ExpectReportLoads("SparePorteF\xF8lje", report);
}

TEST_F(SetupLoad, EveryPrintEntryLoadsWithItsReportsAndPages) {
  std::set<int> reportTypes, jobKinds;
  for (const Product& product : walk.Products()) {
    SCOPED_TRACE(product.name);
    ResetSetupList();
    pages.clear();
    ASSERT_FALSE(product.print.empty());
    EXPECT_TRUE(product.enabled.at(0)) << "the first entry is ticked";
    bool hasLetter = false;
    for (const PrintEntry& entry : product.print) {
      SCOPED_TRACE(entry.name);
      jobKinds.insert(entry.jobKind);
      // The product writes an entry named like one of its inserts itself.
      for (const char* insert : {"Graf", "Brevgraf", "GrafTotal", "ProduktDetaljer"}) EXPECT_NE(entry.name, insert);
      if (entry.type == 3) {
        hasLetter = true;
        EXPECT_FALSE(entry.pages.empty()) << "a letter has its own recipient page";
        std::string templ = kor::GetFieldByChar(entry.command, 1, ' ');
        if (templ == "{ProdDoc}") {
          for (int n = 0; n <= 9; ++n)
            EXPECT_TRUE(std::filesystem::exists(DataFile("Konto-" + std::to_string(n) + ".doc")));
        } else {
          EXPECT_TRUE(std::filesystem::exists(DataFile(templ))) << templ;
        }
      } else {
        ASSERT_GE(entry.type, 0);
        ASSERT_LE(entry.type, 2);
        EXPECT_FALSE(entry.reports.empty());
        for (const std::string& report : entry.reports) {
          reportTypes.insert(walk.IntKey(product.name + ";" + report, "Type", 0));
          ExpectReportLoads(product.name, report);
        }
      }
      for (const std::string& name : entry.pages)
        EXPECT_NE(LoadPage("Screen.spc", product.name + ";Print", name), nullptr) << name << " " << Boxes();
    }
    EXPECT_TRUE(hasLetter);
    EXPECT_EQ(Boxes(), "");
  }
  // Type 3 lists a report and writes nothing for it: no entry of ours has one.
  EXPECT_EQ(reportTypes, (std::set<int>{0, 1, 2, 4}));
  EXPECT_EQ(jobKinds, (std::set<int>{1, 2, 3, 10}));
}

// A field key whose field is not in the section's catalogue is silently
// ignored by the loader; here it is a typo.
TEST_F(SetupLoad, EveryFieldKeyNamesAFieldOfItsCatalogue) {
  static const std::set<std::string> fieldKeys = {"TEXT", "REPORTTEXT", "DEFAULT", "FIXED", "MAXLEN", "HEIGHT",
                                                  "STATUS", "MASK", "MIN", "MAX", "ALIGN", "HINT",
                                                  "HELPID", "POPUP", "TRIG", "INHERIT"};
  for (const char* file : {"Screen.spc", "Std.spc"}) {
    kor::TKorIni ini(DataFile(file), 0);
    ASSERT_EQ(ini.OpenResult(), 0);
    int checked = 0;
    for (bool more = ini.FirstSection(); more; more = ini.NextSection()) {
      std::string section = ini.GetSectionName();
      std::string available;
      if (!ini.TryReadString("AvailableFields", available)) continue;
      TAvailableFields catalogue;
      catalogue.LoadFromFile(kor::GetFieldByChar(available, 1, ';'), kor::GetFieldByChar(available, 2, ';'));
      ASSERT_GT(catalogue.FieldCount(), 0) << section;
      for (const std::string& line : ini.GetSectionLines(section)) {
        std::string key = line.substr(0, line.find('='));
        auto blank = key.rfind(' ');
        if (line.find('=') == std::string::npos || blank == std::string::npos) continue;
        if (!fieldKeys.count(kor::UpperCase1252(key.substr(blank + 1)))) continue;
        EXPECT_GE(catalogue.IndexOf(key.substr(0, blank)), 0) << file << " [" << section << "] " << line;
        ++checked;
      }
    }
    EXPECT_GT(checked, 20) << file;
  }
  EXPECT_EQ(Boxes(), "");
}

// The report groups and letters as the report side loads them: the screen
// groups hold grids only (tab i shows report i), every print group loads,
// and a letter's command names its template once its formula is evaluated.
TEST_F(SetupLoad, ReportGroupsAndLettersLoadAsTheReportSideReadsThem) {
  for (const Product& product : walk.Products()) {
    SCOPED_TRACE(product.name);
    TMultipleReports screen;
    ASSERT_TRUE(screen.LoadFromFile("Screen.spc", product.name, "ScreenReports")) << Boxes();
    ASSERT_EQ(screen.ReportCount(), static_cast<int>(product.screenReports.size()));
    for (int i = 0; i < screen.ReportCount(); ++i)
      EXPECT_NE(dynamic_cast<TReportGrid*>(screen.GetReport(i)), nullptr) << screen.ReportName(i);
    for (const PrintEntry& entry : product.print) {
      SCOPED_TRACE(entry.name);
      if (entry.type == 3) {
        TRtfSetup letter;
        letter.SetOnGetVariable(
            [](const std::string& name) { return name == "ProdDoc" ? std::string("Konto-2.doc") : std::string(); });
        ASSERT_TRUE(letter.LoadFromFile("Screen.spc", product.name, entry.name));
        std::string templ = kor::GetFieldByChar(letter.GetCommand(), 1, ' ');
        EXPECT_TRUE(std::filesystem::exists(DataFile(templ))) << templ;
        EXPECT_EQ(letter.JobKind, 1);
        EXPECT_FALSE(letter.Caption.empty());
        continue;
      }
      TMultipleReports group;
      ASSERT_TRUE(group.LoadFromFile("Screen.spc", product.name, entry.name)) << Boxes();
      EXPECT_EQ(group.ReportCount(), static_cast<int>(entry.reports.size()));
      for (int i = 0; i < group.ReportCount(); ++i) {
        int type = walk.IntKey(product.name + ";" + group.ReportName(i), "Type", 0);
        TReportSetup* report = group.GetReport(i);
        EXPECT_EQ(report == nullptr, type == rtNone) << group.ReportName(i);
        if (type == rtGrid) {
          EXPECT_NE(dynamic_cast<TReportGrid*>(report), nullptr);
        } else if (type == rtByCommand) {
          EXPECT_NE(dynamic_cast<TReportByCommand*>(report), nullptr);
        } else if (type == rtInput) {
          EXPECT_NE(dynamic_cast<TReportInput*>(report), nullptr);
        }
      }
    }
  }
  EXPECT_EQ(Boxes(), "");
}

TEST_F(SetupLoad, TheLetterCommandsOfTheBankAccount) {
  for (const Product& product : walk.Products()) {
    if (product.groupID == "INSK") {
      EXPECT_EQ(product.print.at(0).command, "{ProdDoc}") << product.name;
    }
  }
}

TEST_F(SetupLoad, TheDialogsLoad) {
  struct Case {
    const char* file;
    const char* group;
    std::vector<std::string> pages;
  } cases[] = {
      {"Screen.spc", "Bel\xF8pDlg", {"HugeGrid"}},
      {"Screen.spc", "General;Kontor", {"Kontor"}},
      {"Std.spc", "StdKonto", {"KntTypeNavn", "KntTypeRnt", "KntTypeStd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    SetupWalk dialog(c.file);
    ASSERT_TRUE(dialog.Opened());
    EXPECT_EQ(dialog.GroupPages(c.group), c.pages);
    for (const std::string& name : c.pages) {
      TPageSetup* page = LoadPage(c.file, c.group, name);
      ASSERT_NE(page, nullptr) << name << " " << Boxes();
      EXPECT_GT(page->FieldCount(), 0);
    }
    EXPECT_EQ(Boxes(), "");
  }
}

// The deposits dialog writes through to the pages of the bank account and
// the budget and has as many records as they have.
TEST_F(SetupLoad, TheDepositsDialogMatchesItsConnectedPages) {
  TPageSetup* grid = LoadPage("Screen.spc", "Bel\xF8pDlg", "HugeGrid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ConnectTo(), (std::vector<std::string>{"InskKntSpar", "InnUt"}));
  TPageSetup* bank = LoadPage("Screen.spc", "Bankinnskudd", "InskKntSpar");
  TPageSetup* budget = LoadPage("Screen.spc", "Budsjett", "InnUt");
  ASSERT_NE(bank, nullptr);
  ASSERT_NE(budget, nullptr);
  EXPECT_EQ(grid->RecordCount(), bank->RecordCount());
  EXPECT_EQ(grid->RecordCount(), budget->RecordCount());
}

// The account-type dialog edits a copy of an account-type file: its pages
// are named like the file's sections and know every key in them.
TEST_F(SetupLoad, TheAccountTypeDialogKnowsEveryKeyOfTheFiles) {
  kor::TKorIni file(DataFile("knttype.1"), 0);
  ASSERT_EQ(file.OpenResult(), 0);
  for (const char* section : {"KntTypeNavn", "KntTypeRnt", "KntTypeStd"}) {
    SCOPED_TRACE(section);
    TPageSetup* page = LoadPage("Std.spc", "StdKonto", section);
    ASSERT_NE(page, nullptr) << Boxes();
    EXPECT_EQ(page->FileType(), 1);
    EXPECT_EQ(page->DataFileName(), "knttype.tmp");
    std::vector<std::string> lines = file.GetSectionLines(section);
    for (const std::string& line : lines) {
      if (line.find('=') != std::string::npos) {
        EXPECT_GE(page->FieldIndexOfName(line.substr(0, line.find('='))), 0) << line;
      }
    }
    // The page writes back exactly the lines the file holds.
    page->SetValues(lines, smAllFields);
    std::vector<std::string> written;
    page->GetValues(written, smAllFields);
    std::vector<std::string> expected;
    for (const std::string& line : lines)
      if (line.find('=') != std::string::npos) expected.push_back(line);
    EXPECT_EQ(written, expected);
  }
}

}  // namespace
}  // namespace penvik::testing
