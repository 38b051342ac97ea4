#pragma once
// The products' tests: the fixture pages of the four products loaded from
// one setup file, a fake main window and a private data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/app/FakeReport.h"
#include "app/products/Globals.h"
#include "library/files/KorPaths.h"
#include "app/setup/PageSetup.h"
#include "app/products/ProductHost.h"
#include "testsupport/qt/SetupTestFixture.h"
#include "library/core/Stream.h"

namespace penvik::testing {

// The main window as a product sees it, recording what it is told.
class FakeHost : public TProductHost {
 public:
  void SetChartViewerVisible(bool visible) override { chartViewer = visible; }
  void SetChartTabVisible(bool visible) override { chartTab = visible; }
  void LoadChart(kor::Stream& rtf) override { chart = rtf.ReadRest(); }
  void ClearChart() override {
    chart.clear();
    ++chartClears;
  }
  void ShowResultControls() override { resultControls = true; }
  void SetReportsHelpContext(int context) override { helpContext = context; }
  void SetAmountsEditEnabled(bool enabled) override { amountsEdit = enabled; }
  int InputPanelWidth() override { return inputWidth; }
  void SetInputPanelWidth(int width) override { inputWidth = width; }
  void ShowErrorText(const std::string& text) override {
    errorText = text;
    ++calculations;
  }
  void SetBusyCursor(bool busy) override { busyCursor += busy ? 1 : -1; }
  std::string ScreenSetupFile() override { return "Products.spc"; }

  bool chartViewer = false, chartTab = false, resultControls = false, amountsEdit = false;
  int helpContext = 0, inputWidth = 400, busyCursor = 0, chartClears = 0;
  int calculations = 0;  // one error-panel update follows each calculation
  std::string chart, errorText;
};

// A private data folder (and user folder) with copies of fixture files.
struct DataFolder {
  std::string dir;
  std::string oldXdg;
  DataFolder() {
    char pattern[] = "/tmp/penvik-products-XXXXXX";
    dir = std::string(mkdtemp(pattern)) + "/";
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) oldXdg = xdg;
    setenv("XDG_DATA_HOME", (dir + "user").c_str(), 1);
    kor::SetDataDir(dir);
  }
  ~DataFolder() {
    if (oldXdg.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    std::filesystem::remove_all(dir);
  }
  void CopyIn(const std::string& fixture) {
    std::filesystem::copy_file(std::string(PENVIK_TEST_DATA) + "/" + fixture,
                               dir + std::filesystem::path(fixture).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Types 0, 1, 2 and 4 from the fixtures, the others as empty files (the
  // program's folder beside the tests holds the shipped ones, which a
  // missing file would fall back to).
  void CopyTypes() {
    for (const char* name : {"types/knttype.0", "types/knttype.1", "types/knttype.2", "types/knttype.4"})
      CopyIn(name);
    for (int n : {3, 5, 6, 7, 8, 9}) Blank("knttype." + std::to_string(n));
  }
  void Blank(const std::string& name) { kor::WriteFileBytes(dir + name, ""); }
  std::string Read(const std::string& name) const {
    return std::filesystem::exists(dir + name) ? kor::ReadFileBytes(dir + name) : "";
  }
};

struct ProductsFixture : SetupFixture {
  std::vector<std::unique_ptr<TPageSetup>> pages;
  // The dialogs the page groups make and run; the tests make none unless they
  // install their own.
  TGlobalDialogs::TMakeDialog savedMake = TGlobalDialogs::MakeDialog;
  TGlobalDialogs::TRunDialog savedRun = TGlobalDialogs::RunPopupDialog;

  void SetUp() override {
    SetupFixture::SetUp();
    TGlobalDialogs::MakeDialog = [](const std::string&, const std::string&, const TDialogCallbacks&) {
      return std::shared_ptr<TMultiplePagesSetup>();
    };
    TGlobalDialogs::RunPopupDialog = [](TMultiplePagesSetup&) { return 2; };
  }

  // Loads the named pages of the fixture file; each registers in the setup list.
  void LoadPages(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      auto page = std::make_unique<TPageSetup>();
      ASSERT_TRUE(page->LoadFromFile("Products.spc", name)) << name;
      pages.push_back(std::move(page));
    }
  }
  void LoadBankPages() {
    LoadPages({"Bank;InskKntStart", "Bank;InskKntSpar", "Bank;HugeGrid", "Bank;InskKntRnt", "Bank;InskKntStd"});
  }
  void LoadPortfolioPages() {
    LoadPages({"Portef\xF8lje;PorteF\xF8ljeStartSlutt", "Portef\xF8lje;Portef\xF8ljeKonti",
               "Portef\xF8lje;Portef\xF8ljeAksjer"});
  }
  TPageSetup& Page(const std::string& name) {
    TPageSetup* page = SetupList().FindPage(name);
    if (!page) throw std::runtime_error("no page " + name);
    return *page;
  }
  void TearDown() override {
    pages.clear();
    TGlobalDialogs::MakeDialog = savedMake;
    TGlobalDialogs::RunPopupDialog = savedRun;
    SetupFixture::TearDown();
  }
};

}  // namespace penvik::testing
