// Each product of the shipped data through its own product: the product
// list selects the product's page group with the product's callbacks, the
// shipped defaults calculate with no error text, the result panel and grid
// are filled, and every product but the budget draws its chart, which unrtf
// and emf2svg-conv read back.
#include <cstdlib>
#include <filesystem>

#include "testsupport/app/ChartFiles.h"
#include "app/tests/DataFixture.h"
#include "testsupport/app/FakeReport.h"
#include "app/setup/FieldSetup.h"
#include "app/products/Globals.h"
#include "app/setup/PageGroups.h"
#include "app/products/ProductHost.h"
#include "app/products/Products.h"
#include "library/text/Win1252.h"

namespace penvik::testing {
namespace {

namespace fs = std::filesystem;

// The main window as the products see it.
struct Host : TProductHost {
  void SetChartViewerVisible(bool) override {}
  void SetChartTabVisible(bool) override {}
  void LoadChart(kor::Stream&) override {}
  void ClearChart() override {}
  void ShowResultControls() override {}
  void SetReportsHelpContext(int) override {}
  void SetAmountsEditEnabled(bool) override {}
  int InputPanelWidth() override { return 380; }
  void SetInputPanelWidth(int) override {}
  void ShowErrorText(const std::string& text) override {
    errorText = text;
    ++calculations;
  }
  void SetBusyCursor(bool) override {}
  std::string ScreenSetupFile() override { return "Screen.spc"; }
  int calculations = 0;
  std::string errorText;
};

// A result report of the shipped screen setup, with its fields and command,
// that records what the product fills in.
FakeReport ShippedReport(SetupWalk& walk, const std::string& product, const std::string& name) {
  TFieldSetup setup;
  EXPECT_TRUE(setup.LoadFromFile("Screen.spc", product + ";" + name)) << name;
  std::vector<std::string> fields;
  for (int f = 0; f < setup.FieldCount(); ++f) fields.push_back(setup.FieldName(f));
  const std::string command = walk.Key(product + ";" + name, "Command");
  return FakeReport(name, command.empty() ? name : command, fields);
}

// The shipped data folder copied to a folder of the test's own (the
// standard values and the products may write into the data folder and the
// user's folder), the standard values made as the program makes them.
struct ProductData : DataFixture {
  fs::path dir;
  std::string oldXdg;
  SetupWalk walk{"Screen.spc"};

  void SetUp() override {
    DataFixture::SetUp();
    dir = fs::temp_directory_path() / ("penvik-productdata-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(PENVIK_APP_DATA, dir, fs::copy_options::recursive);
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) oldXdg = xdg;
    setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    kor::SetDataDir(dir.string() + "/");
  }
  void TearDown() override {
    SetStdVerd(nullptr);
    ReportHooks().find = nullptr;
    if (oldXdg.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    DataFixture::TearDown();
    fs::remove_all(dir);
  }
};

TEST_F(ProductData, EveryProductCalculatesItsShippedDefaults) {
  TStdVerd standard("Std.spc", "Screen.spc");
  SetStdVerd(&standard);
  ASSERT_EQ(standard.Names().size(), 9u);
  EXPECT_EQ(standard.Names()[0], "H\xF8yrentekonto");
  EXPECT_EQ(standard.Names()[1], "Sparekonto");
  EXPECT_EQ(standard.Names()[2], "< kontotype 3 >");

  TMultipleSetups products(nullptr);
  ASSERT_TRUE(products.LoadFromFile("Screen.spc")) << Boxes();
  ASSERT_EQ(products.SetupCount(), 5);
  for (int i = 0; i < products.SetupCount(); ++i) {
    const std::string name = products.SetupNames[static_cast<std::size_t>(i)];
    const std::string groupId = products.GroupIDs[static_cast<std::size_t>(i)];
    SCOPED_TRACE(name);
    Host host;
    std::unique_ptr<TProduct> product = CreateProduct(groupId, host);
    ASSERT_NE(product, nullptr) << groupId;
    TProduct* p = product.get();
    products.SetOnFieldSetup(
        [p](const std::string& c, const std::string& f, TSetupItem& item) { p->OnPageFieldSetup(c, f, item); });
    products.SetOnPageLoaded([p](TPageSetup& page) { p->OnPageLoaded(page); });
    products.SetOnGetVariable([p](const std::string& n, std::string& v) { p->GetVariable(n, v); });
    products.SetOnFieldChanged([p](TPageSetup& page, const std::string& f) { p->OnFieldChanged(page, f); });
    products.Select(i);

    FakeReport grid = ShippedReport(walk, name, "grMainCalc"), panel = ShippedReport(walk, name, "pnMainCalc");
    ASSERT_GT(panel.FieldCount(), 0);
    ReportHooks().find = [&](const std::string& report) -> TCalcReport* {
      return report == "grMainCalc" ? &grid : report == "pnMainCalc" ? &panel : nullptr;
    };
    if (groupId == "PORTF") {
      // The shipped portfolio has no rows (a default would fill every row
      // alike): one account of a named type and one fund, as a user adds them.
      TPageSetup* accounts = SetupList().FindPage("Portef\xF8ljeKonti");
      TPageSetup* funds = SetupList().FindPage("Portef\xF8ljeAksjer");
      ASSERT_TRUE(accounts && funds);
      accounts->SetValue("Kontotype#0", "Sparekonto");
      p->OnFieldChanged(*accounts, "Kontotype#0");
      EXPECT_NE(accounts->GetValue("RENTE_0#0"), "") << "the account type's rates reach the row";
      accounts->SetValue("INNGSALD#0", "20000");
      p->OnFieldChanged(*accounts, "INNGSALD#0");
      funds->SetValue("Aksje#0", "Norgesfond");
      funds->SetValue("SPBELOP#0", "500");
      p->OnFieldChanged(*funds, "SPBELOP#0");
    }
    const int before = host.calculations;
    p->Recalculate();
    EXPECT_EQ(host.calculations, before + 1);
    EXPECT_EQ(host.errorText, "");
    for (int f = 0; f < panel.FieldCount(); ++f) EXPECT_NE(panel.GetValue(panel.FieldName(f)), "") << panel.FieldName(f);
    EXPECT_TRUE(grid.HasData()) << grid.GetCommand();

    kor::MemoryStream chart;
    p->WriteGraph(chart, kChartSize);
    if (groupId == "BUD") {
      EXPECT_EQ(chart.Size(), 0) << "the budget draws no chart";
    } else {
      const std::string rtf = chart.Data();
      ASSERT_NE(rtf.find("\\emfblip"), std::string::npos);
      const std::string folder = (dir / "graf").string();
      fs::create_directories(folder);
      if (app::testfiles::HasUnrtf()) {
        EXPECT_NE(app::testfiles::UnrtfHtml(rtf, folder).find("<html"), std::string::npos);
      }
      if (app::testfiles::HasEmf2Svg()) {
        const std::string svg = app::testfiles::EmfToSvg(app::testfiles::FirstEmfPicture(rtf), folder);
        ASSERT_NE(svg, "");
        EXPECT_NE(svg.find(kor::Win1252ToUtf8(p->Calc()->InCaption())), std::string::npos) << svg.substr(0, 400);
        EXPECT_NE(svg.find(kor::Win1252ToUtf8(p->Calc()->GainCaption())), std::string::npos);
      }
    }
    products.SetOnFieldSetup(nullptr);
    products.SetOnPageLoaded(nullptr);
    products.SetOnGetVariable(nullptr);
    products.SetOnFieldChanged(nullptr);
    ReportHooks().find = nullptr;
    product.reset();
    EXPECT_EQ(Boxes(), "");
  }
}

}  // namespace
}  // namespace penvik::testing
