/*
 * Tests the product factory and the products it returns, each run against a FakeHost that records
 * what the main window is told. The fixture gives every test a temporary data folder with
 * account-type files, a TStdVerd built from the setup files, and report hooks that resolve the
 * names pnMainCalc and grMainCalc to a fake panel and grid. Tests load the pages a product needs,
 * fill values, create the product, then drive it through field changes, update batches, variables,
 * row styles and chart or report output. Calculations are counted through the host's error-text
 * updates, one per calculation.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/app/ChartFiles.h"
#include "library/text/KorText.h"
#include "app/products/Products.h"
#include "app/products/tests/ProductsTestSupport.h"

using namespace penvik;
using penvik::testing::DataFolder;
using penvik::testing::FakeHost;
using penvik::testing::FakeReport;
using penvik::testing::ProductsFixture;

namespace {

// A data folder with the fixture pages and account types, the standard
// values, a fake main window and the report hooks of a result panel and grid.
struct ProductFixture : ProductsFixture {
  // Owns the temporary folder; it is reset last in TearDown, so the folder outlives every object
  // that reads from it.
  std::unique_ptr<DataFolder> data;
  // SetStdVerd receives only the raw pointer, so this unique_ptr keeps the object alive until
  // TearDown resets it.
  std::unique_ptr<TStdVerd> stdVerd;
  FakeHost host;
  // The braced names are the results this panel holds; the batch test compares SluttSaldo here
  // with the calculation's own result.
  FakeReport panel{"pnMainCalc", "pnMainCalc", {"SluttSaldo", "SluttInn", "SluttUt"}};
  // The portfolio details test replaces this command with its own before creating the product.
  FakeReport grid{"grMainCalc", "Forlop4"};

  // The folder must exist before files are copied into it, and the copies must exist before
  // TStdVerd is built from the two setup files.
  void SetUp() override {
    ProductsFixture::SetUp();
    data = std::make_unique<DataFolder>();
    data->CopyTypes();
    data->CopyIn("Products.spc");
    stdVerd = std::make_unique<TStdVerd>("Std.spc", "Products.spc");
    SetStdVerd(stdVerd.get());
    // Any name other than these two yields nullptr; matching is left to kor::TextEquals.
    ReportHooks().find = [this](const std::string& name) -> TCalcReport* {
      if (kor::TextEquals(name, "pnMainCalc")) return &panel;
      if (kor::TextEquals(name, "grMainCalc")) return &grid;
      return nullptr;
    };
  }
  // A value typed into a field: the page takes it, then the product hears of it.
  static void Type(TProduct& product, TPageSetup& page, const std::string& field, const std::string& value) {
    // The value is in the page before the product is notified, as it would be after a real edit.
    page.SetValue(field, value);
    product.OnFieldChanged(page, field);
  }
  void TearDown() override {
    // The hooks are cleared first because the lambda captures this and must not outlive the
    // fixture.
    ReportHooks() = TReportHooks();
    ProductsFixture::TearDown();
    // stdVerd goes before data, so the folder is removed only after nothing built from it remains.
    stdVerd.reset();
    data.reset();
  }
  // One period, an opening balance of 1000, one saving row of 100 at interval 1, a rate of 3, and
  // value days 1 for deposits and 5 for withdrawals; later tests expect those 1 and 5 to reappear.
  void FillBank() {
    LoadBankPages();
    Page("InskKntStart").SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2025", "INNGSALD=1000"}, smAllFields);
    Page("InskKntSpar").SetValues({"FRADTO#0=01.02.2024", "SPBELOP#0=100", "INTRVAL#0=1"}, smAllFields);
    Page("InskKntRnt").SetValue("RENTE#0", "3");
    Page("InskKntStd").SetValues({"InnskValDgr=1", "UttakValDgr=5"}, smAllFields);
  }
};

}  // namespace

// Each inner block destroys its product, so the checks after it show what destruction restores on
// the host and the update manager.
TEST_F(ProductFixture, EachProductSetsUpTheWindowAndLeavesItAsItWas) {
  {
    auto bank = CreateProduct("INSK", host);
    ASSERT_TRUE(bank);
    // Creating a bank product turns on the chart viewer, the chart tab and the result controls,
    // and sets help context 51.
    EXPECT_TRUE(host.chartViewer && host.chartTab && host.resultControls);
    EXPECT_EQ(host.helpContext, 51);
    EXPECT_TRUE(host.amountsEdit);
    EXPECT_EQ(UpdateMng().MainProduct(), bank.get());
    EXPECT_NE(dynamic_cast<TInnskCalc*>(bank->Calc()), nullptr);
  }
  EXPECT_FALSE(host.chartViewer);
  EXPECT_FALSE(host.amountsEdit);
  EXPECT_EQ(UpdateMng().MainProduct(), nullptr);  // never a freed product

  // The group is given in lower case here and still yields the stock calculation.
  auto stock = CreateProduct("aksje", host);
  EXPECT_FALSE(host.amountsEdit);
  EXPECT_NE(dynamic_cast<TAksjeCalc*>(stock->Calc()), nullptr);
  stock.reset();
  {
    auto budget = CreateProduct("BUD", host);
    // The budget widens the input panel from the host's 400 to 500 and hides the chart tab.
    EXPECT_EQ(host.inputWidth, 500);
    EXPECT_FALSE(host.chartTab);
    EXPECT_NE(dynamic_cast<TBudsjettCalc*>(budget->Calc()), nullptr);
  }
  // Destroying the budget puts the width back to the 400 it found.
  EXPECT_EQ(host.inputWidth, 400);
  auto portfolio = CreateProduct("PORTF", host);
  EXPECT_NE(dynamic_cast<TPorteFoljeCalc*>(portfolio->Calc()), nullptr);
  // An unknown group gives no product.
  EXPECT_EQ(CreateProduct("ANNET", host), nullptr);
}

// Batches nest: calculations requested inside them wait until the outermost EndUpdate, which runs
// exactly one.
TEST_F(ProductFixture, ExactlyOneCalculationPerBatch) {
  FillBank();
  auto bank = CreateProduct("INSK", host);
  TUpdateMng& mng = UpdateMng();
  mng.BeginUpdate();
  mng.BeginUpdate();
  mng.Recalculate();
  bank->OnFieldChanged(Page("InskKntStart"), "INNGSALD");
  // The count drops from 2 to 1, so the recalculation and the field change are still held back.
  mng.EndUpdate();
  EXPECT_EQ(host.calculations, 0);
  mng.EndUpdate();
  EXPECT_EQ(host.calculations, 1);
  // At count 0 a further EndUpdate keeps the count at 0 but still calculates once, taking the
  // total to 2.
  mng.EndUpdate();  // never below 0
  EXPECT_EQ(mng.Count(), 0);
  EXPECT_EQ(host.calculations, 2);
  // Reset calculates on its own, outside any batch.
  bank->Reset();
  EXPECT_EQ(host.calculations, 3);
  // Lock and Unlock leave the count untouched and calculate nothing.
  mng.Lock();
  mng.Unlock();  // no calculation
  EXPECT_EQ(host.calculations, 3);

  // The results reach the panel, the grid and the error panel.
  EXPECT_EQ(host.errorText, "");
  // The calculation handle comes from the concrete bank calculation, so the raw result can be read
  // beside what the panel shows.
  const QIHandle handle = dynamic_cast<TInnskCalc&>(*bank->Calc()).Handle();
  // Zero-filled, so a result shorter than the buffer is terminated.
  char balance[64] = {};
  QIgetresult(handle, "SluttSaldo", 0, balance, sizeof balance);
  EXPECT_EQ(panel.GetValue("SluttSaldo"), balance);
  EXPECT_FALSE(panel.GetValue("SluttSaldo").empty());
  // The grid's text must hold a month row for the last date of the period.
  EXPECT_NE(grid.Text().find("M;31.12.25;"), std::string::npos);
  // A rate of 101 makes the calculation fail: the message reaches the host and the product, and
  // the panel's values are emptied.
  Type(*bank, Page("InskKntRnt"), "RENTE#0", "101");
  EXPECT_EQ(host.errorText, "Ulogisk h\xF8y rentesats");
  EXPECT_EQ(bank->GetErrorText(), "Ulogisk h\xF8y rentesats");
  EXPECT_TRUE(panel.Values().empty());
}

// The bank product reacts to saving dates, amounts and rate limits on several pages.
TEST_F(ProductFixture, FieldChangesOfTheBankAccount) {
  FillBank();
  auto product = CreateProduct("INSK", host);
  auto& bank = dynamic_cast<TBankSpar&>(*product);
  TPageSetup& saving = Page("InskKntSpar");
  TPageSetup& huge = Page("HugeGrid");

  // A saving date before the start date pulls STARTDTO back to it.
  Type(bank, saving, "FRADTO#2", "15.06.2023");
  EXPECT_EQ(Page("InskKntStart").GetValue("STARTDTO"), "15.06.2023");
  saving.SetValue("FRADTO#2", "");
  // An emptied date, notified with a lower-case field name, leaves the start date where it is.
  bank.OnFieldChanged(saving, "fradto#2");
  EXPECT_EQ(Page("InskKntStart").GetValue("STARTDTO"), "15.06.2023");
  Type(bank, saving, "FRADTO#2", "01.01.2025");  // later: nothing moves
  EXPECT_EQ(Page("InskKntStart").GetValue("STARTDTO"), "15.06.2023");

  // A negative amount gets the withdrawal value days (5 from FillBank), written to the grid row
  // and mirrored to the saving page.
  Type(bank, huge, "SPBELOP#4", "-500");
  EXPECT_EQ(huge.GetValue("VALDGR#4"), "5");
  EXPECT_EQ(saving.GetValue("VALDGR#4"), "5");
  // A zero amount counts as a deposit: value days 1 on the saving page, while the grid's row stays
  // empty.
  Type(bank, saving, "SPBELOP#3", "0");
  EXPECT_EQ(saving.GetValue("VALDGR#3"), "1");
  EXPECT_EQ(huge.GetValue("VALDGR#3"), "");

  TPageSetup& rates = Page("InskKntRnt");
  // The limit of the first rate row is cleared, while the second row keeps its limit.
  Type(bank, rates, "GRENSE#0", "1000");
  EXPECT_EQ(rates.GetValue("GRENSE#0"), "");
  Type(bank, rates, "GRENSE#1", "1000");
  EXPECT_EQ(rates.GetValue("GRENSE#1"), "1000");
  // Seven notifications above, from the five Type calls on the saving and grid pages, the direct
  // one and the two on the rates page, give seven calculations.
  EXPECT_EQ(host.calculations, 7);  // every change recalculates once
}

// Choosing a type copies that type's rates, limits and value days into the pages and selects its
// letter.
TEST_F(ProductFixture, ChoosingAnAccountTypeLoadsItsValues) {
  FillBank();
  auto product = CreateProduct("INSK", host);
  auto& bank = dynamic_cast<TBankSpar&>(*product);
  TPageSetup& start = Page("InskKntStart");
  start.SetValue("Kontotype", "Sparekonto");
  const int before = host.calculations;
  // Called directly, without Type, so the count taken just before covers only this change and the
  // one after it.
  bank.OnFieldChanged(start, "Kontotype");
  EXPECT_EQ(Page("InskKntRnt").GetValue("RENTE#1"), "3,5");
  EXPECT_EQ(Page("InskKntRnt").GetValue("GRENSE#1"), "100000");
  EXPECT_EQ(Page("InskKntStd").GetValue("UttakValDgr"), "4");
  EXPECT_EQ(start.GetValue("Kontotype"), "Sparekonto");
  std::string doc;
  bank.GetVariable("ProdDoc", doc);
  EXPECT_EQ(doc, "Konto-2.doc");

  // Choosing the default type also loads its values, but empties the field itself, and the letter
  // becomes type 0's.
  Type(bank, start, "Kontotype", "Default konto");
  EXPECT_EQ(Page("InskKntRnt").GetValue("RENTE#0"), "1,5");
  EXPECT_EQ(Page("InskKntStd").GetValue("UttakValDgr"), "0");
  EXPECT_EQ(start.GetValue("Kontotype"), "");
  bank.GetVariable("ProdDoc", doc);
  EXPECT_EQ(doc, "Konto-0.doc");
  EXPECT_GT(host.calculations, before);
  // Every batch the type change opened has been closed again.
  EXPECT_EQ(UpdateMng().Count(), 0);
}

// The letter follows the account type the case holds, however the value
// came there: chosen, read from a case file into a new product ("Hent", a
// switch to another product of the group), or put back to its default ("Ny").
TEST_F(ProductFixture, TheLetterFollowsTheCasesAccountType) {
  FillBank();
  TPageSetup& start = Page("InskKntStart");
  auto letter = [](TProduct& product) {
    std::string doc;
    product.GetVariable("ProdDoc", doc);
    return doc;
  };
  {
    auto bank = CreateProduct("INSK", host);
    Type(*bank, start, "Kontotype", "Sparekonto");
    EXPECT_EQ(letter(*bank), "Konto-2.doc");
    // Set without any notification: the letter still changes, so it is taken from the case's value
    // each time it is asked for.
    start.SetValues({"Kontotype="}, smAllFields);
    EXPECT_EQ(letter(*bank), "Konto-0.doc");
  }
  start.SetValues({"Kontotype=Brukskonto"}, smAllFields);
  // A new product reads the type already in the page and picks type 1's letter.
  auto next = CreateProduct("INSK", host);
  EXPECT_EQ(letter(*next), "Konto-1.doc");
}

// OnPageFieldSetup lets a product shape fields as their pages load.
TEST_F(ProductFixture, TheAccountTypeFieldWhilePagesLoad) {
  auto bank = CreateProduct("INSK", host);
  auto stock = std::unique_ptr<TProduct>();
  TSetupItem item;
  item.Mask = "A";
  // The mask of the type field becomes the names of the types that have one, joined by
  // backslashes.
  bank->OnPageFieldSetup("InskKntStart", "Kontotype", item);
  EXPECT_EQ(item.Mask, "Default konto\\Brukskonto\\Sparekonto");
  EXPECT_EQ(item.Status, fsEditable);
  TSetupItem goal;
  // Amounts editing was turned on when the bank was created, so this setup of SPAREMAAL is what
  // turns it off.
  bank->OnPageFieldSetup("InskKntStart", "SPAREMAAL", goal);
  EXPECT_FALSE(host.amountsEdit);

  // Without a named type the bank account drops the field.
  data->Blank("knttype.1");
  data->Blank("knttype.2");
  // With types 1 and 2 blanked, the account types are read again from the folder.
  stdVerd->LoadAccountTypes();
  TSetupItem plain;
  plain.Mask = "A";
  bank->OnPageFieldSetup("InskKntStart", "Kontotype", plain);
  EXPECT_EQ(plain.Mask, "A");
  EXPECT_EQ(plain.Status, fsDropped);
  bank.reset();

  // The stock fund changes nothing while its pages load.
  data->CopyTypes();
  stdVerd->LoadAccountTypes();
  stock = CreateProduct("AKSJE", host);
  for (const char* field : {"Kontotype", "SPAREMAAL"}) {
    TSetupItem untouched;
    untouched.Mask = "A";
    stock->OnPageFieldSetup("AksjeInput", field, untouched);
    EXPECT_EQ(untouched.Mask, "A");
    EXPECT_EQ(untouched.Status, fsEditable);
  }
}

// Pages loaded with no values get the default type's values when the bank hears they are loaded.
TEST_F(ProductFixture, TheBankPagesTakeTheDefaultTypeWhenTheyLoad) {
  LoadBankPages();
  auto bank = CreateProduct("INSK", host);
  bank->OnPageLoaded(Page("InskKntRnt"));
  bank->OnPageLoaded(Page("InskKntStd"));
  EXPECT_EQ(Page("InskKntRnt").GetValue("RENTE#0"), "1,5");
  EXPECT_EQ(Page("InskKntStd").GetValue("KAPITAL"), "12");
}

// GetVariable writes only names it knows, so the sentinel shows when nothing was written.
TEST_F(ProductFixture, VariablesForFormulasAndLetters) {
  FillBank();
  auto bank = CreateProduct("INSK", host);
  std::string value = "uendret";
  bank->GetVariable("Dato", value);
  EXPECT_EQ(value, "14.12.2026");
  // A row suffix on a field without rows still gives that field's value.
  bank->GetVariable("INNGSALD#3", value);
  EXPECT_EQ(value, "1000");
  value = "uendret";
  bank->GetVariable("Ukjent", value);
  EXPECT_EQ(value, "uendret");
}

// Variables prefixed k_ read the portfolio's account rows.
TEST_F(ProductFixture, PortfolioRowsAndTheirAccountTypes) {
  LoadPortfolioPages();
  Page("PorteF\xF8ljeStartSlutt").SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2026"}, smAllFields);
  TPageSetup& accounts = Page("Portef\xF8ljeKonti");
  accounts.SetValues({"Kontotype#0=Brukskonto", "SPBELOP#0=500", "INTRVAL#0=1", "FRADTO#0=01.01.2024",
                      "INNGSALD#1=2500", "RENTE#1=2,25", "GRENSE_1#1=50000"},
                     smAllFields);
  auto product = CreateProduct("PORTF", host);
  auto& portfolio = dynamic_cast<TPorteFolje&>(*product);
  product->Recalculate();

  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"k_aktiv#0", "1"},       {"k_aktiv#1", "1"},  // an opening balance alone makes a row active
      {"k_aktiv#2", ""},        {"k_SPBELOP#1", ""},   {"k_RENTE#1", "2,25"},
      {"k_GRENSE_1#1", "50000"},                       {"k_Kontotype#0", "Brukskonto"},
      {"k_INTRVAL#0", "1"},
      {"a_aktiv#0", ""},        {"k_aktiv#9", ""},
  };
  // The sentinel shows which names leave the value untouched; in every listed case the empty
  // expectations show that something was written.
  for (const auto& c : cases) {
    std::string value = "uendret";
    portfolio.GetVariable(c.name, value);
    EXPECT_EQ(value, c.value) << c.name;
  }
  // An empty deposit of a calculated row is the row calculation's deposit.
  accounts.SetValues({"SPBELOP#0=", "SPAREMAAL#0=20000", "TILDTO#0=31.12.2025"}, smAllFields);
  product->Recalculate();
  auto* calc = dynamic_cast<TPorteFoljeCalc*>(portfolio.Calc());
  // Asserted, so the equality below cannot pass on two empty values.
  ASSERT_NE(calc->AccountDepositOf(0), 0);
  std::string deposit;
  portfolio.GetVariable("k_SPBELOP#0", deposit);
  EXPECT_EQ(deposit, kor::IntToText(calc->AccountDepositOf(0)));

  // A row's account type: "#" of the file becomes "_" of the row.
  accounts.SetValue("Kontotype#2", "Sparekonto");
  const int before = host.calculations;
  portfolio.OnFieldChanged(accounts, "Kontotype#2");
  EXPECT_EQ(accounts.GetValue("RENTE_1#2"), "3,5");
  EXPECT_EQ(accounts.GetValue("GRENSE_1#2"), "100000");
  EXPECT_EQ(host.calculations, before + 2);  // the batch, then the change itself
  Type(portfolio, accounts, "Kontotype#2", "Default konto");
  EXPECT_EQ(accounts.GetValue("Kontotype#2"), "");

  // Dates of a row widen the portfolio's period.
  TPageSetup& startStop = Page("PorteF\xF8ljeStartSlutt");
  accounts.SetValue("FRADTO#3", "01.06.2023");
  // Field names are matched in mixed case here; a row's start date earlier than the portfolio's
  // moves STARTDTO.
  portfolio.OnFieldChanged(accounts, "FraDto#3");
  EXPECT_EQ(startStop.GetValue("STARTDTO"), "01.06.2023");
  accounts.SetValue("TILDTO#3", "31.12.2030");
  // A later end date moves STOPDTO out to it.
  portfolio.OnFieldChanged(accounts, "TilDto#3");
  EXPECT_EQ(startStop.GetValue("STOPDTO"), "31.12.2030");
  startStop.SetValue("STOPDTO", "");  // an empty end counts as earliest
  portfolio.OnFieldChanged(accounts, "TilDto#3");
  EXPECT_EQ(startStop.GetValue("STOPDTO"), "31.12.2030");
}

// Each case names a product group, a report and a row kind, and gives the style expected.
TEST_F(ProductFixture, RowStylesOfTheProducts) {
  const struct {
    const char* group;
    const char* report;
    const char* row;
    int style;
  } cases[] = {
      {"INSK", "grMainCalc", "Y;31.12.24", 1},  {"INSK", "MndRapp", "Y;31.12.24", 3},
      {"INSK", "MndRapp", "M;31.12.24", 1},     {"AKSJE", "grMainCalc", "Y;31.12.24", 2},
      {"AKSJE", "MndRapp", "Y;31.12.24", 3},    {"PORTF", "KontoRapport", "Y;31.12.24", 2},
      {"PORTF", "mndrappext", "Y;31.12.24", 3}, {"PORTF", "mndrappext", "M;31.12.24", 1},
      {"INSK", "ToAarsforlop", "Y;31.12.24", 3}, {"PORTF", "Annen", "Y;31.12.24", 1},
      {"BUD", "grMainCalc", "S;01.01.24", 0},   {"BUD", "grMainCalc", "Y;31.12.24", 0},
      {"BUD", "Annen", "Y;31.12.24", 1},
  };
  for (const auto& c : cases) {
    auto product = CreateProduct(c.group, host);
    std::string row = c.row;
    // Starts at 9, which no case expects, so every case shows that a style was written.
    int style = 9;
    product->GetRowStyle(c.report, row, style, static_cast<int>(row.size()));
    EXPECT_EQ(style, c.style) << c.group << " " << c.report << " " << c.row;
  }
}

// In budget month rows the date becomes the month caption and a two-digit year, and an amount
// ending in ",00" loses its decimals, three spaces keeping its width; other decimals stay.
TEST_F(ProductFixture, BudgetMonthRowsShowTheMonth) {
  auto budget = CreateProduct("BUD", host);
  const struct {
    const char* row;
    const char* shown;
  } cases[] = {
      {"M;01.03.24;26.000,00;1.500,50;", "M;Mars -24;26.000   ;1.500,50;"},
      {"M;31.01.24;100,00;", "M; Jan -24;100   ;"},
      {"M;30.09.25;0,00;", "M;Sept -25;0   ;"},
  };
  for (const auto& c : cases) {
    std::string row = c.row;
    int style = 9;
    budget->GetRowStyle("grMainCalc", row, style, static_cast<int>(row.size()));
    EXPECT_EQ(row, c.shown);
    EXPECT_EQ(style, 1);
  }
  const char* captions[] = {"Jan", "Feb", "Mars", "Apr", "Mai", "Juni", "Juli", "Aug", "Sept", "Okt", "Nov", "Des"};
  // MonthCaption takes months from 1 to 12.
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(MonthCaption(month), captions[month - 1]);
}

// Budget variables read rows of the InnUt page and results of the panel.
TEST_F(ProductFixture, BudgetVariables) {
  LoadPages({"Budsjett;Start", "Budsjett;InnUt"});
  Page("InnUt").SetValue("INTRVAL#2", "12");
  auto budget = CreateProduct("BUD", host);
  // Set after the product is created, so the panel is read when the variable is asked for.
  panel.SetValue("SluttSaldo", "4711");
  std::string value;
  // periode#2 is read from INTRVAL#2.
  budget->GetVariable("periode#2", value);
  EXPECT_EQ(value, "12");
  value.clear();
  budget->GetVariable("SluttSaldo", value);
  EXPECT_EQ(value, "4711");
}

// The chart of the "Grafer" page is a metafile; the chart printouts' is the
// same chart as large on the page, drawn at a printer's resolution.
TEST_F(ProductFixture, TheChartAsRtfAndAsDrawing) {
  FillBank();
  auto bank = CreateProduct("INSK", host);
  bank->Recalculate();
  kor::MemoryStream stream;
  bank->WriteInsert("Graf", stream);
  const std::string printed = stream.Data();
  ASSERT_FALSE(printed.empty());
  // The insert is rewound, so a reader starts at its beginning.
  EXPECT_EQ(stream.Position(), 0);
  // The printout embeds a PNG with these pixel and goal sizes.
  EXPECT_NE(printed.find("\\pngblip\\picw1938\\pich1250\\picwgoal9300\\pichgoal6000 "), std::string::npos);
  bank->ShowGraph();
  const std::string rtf = host.chart;
  EXPECT_NE(rtf.find("\\emfblip"), std::string::npos);
  EXPECT_NE(rtf.find("\\picwgoal9300\\pichgoal6000"), std::string::npos);
  // Each busy cursor the chart set was taken away again.
  EXPECT_EQ(host.busyCursor, 0);

  // Other programs read it: unrtf the document, emf2svg-conv the picture.
  const std::string dir = data->dir;
  // Both outside programs are optional; their checks run only when the program is installed.
  if (app::testfiles::HasUnrtf()) {
    const std::string html = app::testfiles::UnrtfHtml(rtf, dir);
    EXPECT_NE(html.find("<html"), std::string::npos) << html.substr(0, 200);
  }
  if (app::testfiles::HasEmf2Svg()) {
    const std::string svg = app::testfiles::EmfToSvg(app::testfiles::FirstEmfPicture(rtf), dir);
    ASSERT_NE(svg, "");
    EXPECT_NE(svg.find("Startsaldo + innskudd"), std::string::npos);
    EXPECT_NE(svg.find("Renter"), std::string::npos);
    EXPECT_NE(svg.find("Jan"), std::string::npos);
  }
}

// All-zero series and the budget (which has no chart) write nothing, and
// the viewer is cleared.
TEST_F(ProductFixture, NoChartIsAnEmptyStream) {
  // Without an opening balance or deposits every series is zero.
  FillBank();
  Page("InskKntStart").SetValue("INNGSALD", "");
  Page("InskKntSpar").SetValue("SPBELOP#0", "");
  auto bank = CreateProduct("INSK", host);
  bank->Recalculate();
  kor::MemoryStream stream;
  bank->WriteInsert("Graf", stream);
  EXPECT_EQ(stream.Size(), 0);
  bank->ShowGraph();
  EXPECT_EQ(host.chartClears, 1);
  bank.reset();

  // The budget part reuses the same stream, which must still be empty after its insert.
  LoadPages({"Budsjett;Start", "Budsjett;InnUt"});
  Page("Start").SetValues({"STARTDTO=01.01.2024", "INNGSALD=1000"}, smAllFields);
  auto budget = CreateProduct("BUD", host);
  budget->Recalculate();
  budget->WriteInsert("Graf", stream);
  EXPECT_EQ(stream.Size(), 0);
  budget->ShowGraph();
  EXPECT_EQ(host.chartClears, 2);
}

// The details insert makes one report per record of the account and stock pages, but passes to the
// join only those of calculated rows.
TEST_F(ProductFixture, PortfolioDetailsJoinOneReportPerCalculatedRow) {
  LoadPortfolioPages();
  Page("PorteF\xF8ljeStartSlutt").SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2024"}, smAllFields);
  Page("Portef\xF8ljeKonti")
      .SetValues({"Kontotype#0=Brukskonto", "SPBELOP#0=500", "INTRVAL#0=1", "Kontotype#2=Sparekonto",
                  "INNGSALD#2=1000"},
                 smAllFields);
  Page("Portef\xF8ljeAksjer")
      .SetValues({"Aksje#1=Fond", "SPBELOP#1=300", "FRADTO#1=01.01.2024", "INTRVAL#1=1"}, smAllFields);
  std::vector<std::string> made;
  // The hook checks that every report comes from the setup file with a row-style handler, and
  // returns a fake report for the accounts or stocks setup.
  ReportHooks().makeGrid = [&](const std::string& file, const std::string& setup,
                               TCalcRowStyleEvent rowStyle) -> std::unique_ptr<TCalcReport> {
    made.push_back(setup);
    EXPECT_TRUE(kor::TextEndsWith(file, "Products.spc"));
    EXPECT_TRUE(rowStyle);
    const bool accounts = kor::TextEndsWith(setup, "KontoRapport");
    auto report = std::make_unique<FakeReport>(accounts ? "KontoRapport" : "AksjeRapport",
                                               accounts ? "KontoRapp 99" : "AksjeRapp 99");
    return report;
  };
  std::vector<std::string> joined;
  // Each joined document is kept, and the target receives only the marker "joined".
  ReportHooks().join = [&](std::vector<std::unique_ptr<kor::MemoryStream>>& documents, kor::Stream& target) {
    for (const auto& document : documents) joined.push_back(document->Data());
    target.Write("joined", 6);
  };
  // The portfolio's panel shows TotVerdi, and the grid gets its own command before the product is
  // made.
  panel = FakeReport("pnMainCalc", "pnMainCalc", {"TotVerdi"});
  grid.SetCommand("Forlop1 99");
  auto portfolio = CreateProduct("PORTF", host);
  portfolio->Recalculate();
  EXPECT_FALSE(panel.GetValue("TotVerdi").empty());
  kor::MemoryStream stream;
  ASSERT_EQ(host.errorText, "");
  portfolio->WriteInsert("ProduktDetaljer", stream);
  EXPECT_EQ(stream.Data(), "joined");
  EXPECT_EQ(made.size(), 7u);  // one per record of both pages
  EXPECT_EQ(made[0], "SparePorteF\xF8lje;KontoRapport");
  EXPECT_EQ(made[4], "SparePorteF\xF8lje;AksjeRapport");
  // Rows 0 and 2 of the accounts and row 1 of the stocks are the calculated ones, so three
  // documents are joined.
  ASSERT_EQ(joined.size(), 3u);
  // Each row's report holds that row's own course, under the row's name.
  auto& calc = dynamic_cast<TPorteFoljeCalc&>(*portfolio->Calc());
  const auto course = [](QIHandle handle) {
    // Zero-filled; c_str cuts the copy at the first zero byte after the result.
    std::string buffer(64000, '\0');
    QIgetresult(handle, "FORLOP6", 99, buffer.data(), 64000);
    return std::string(buffer.c_str());
  };
  EXPECT_EQ(joined[0], "{\\rtf1 Brukskonto\\par " + course(calc.AccountHandle(0)) + "}");
  EXPECT_EQ(joined[1], "{\\rtf1 Sparekonto\\par " + course(calc.AccountHandle(2)) + "}");
  EXPECT_EQ(joined[2], "{\\rtf1 Fond\\par " + course(calc.StockHandle(1)) + "}");
}
