// The setups built on screen as the program builds them: the product list,
// every product's page group on the input panel with its grids and pop-ups,
// the print pages, and the dialogs run through the named-dialog registry.
// Nothing on the way may raise a message box (a sort field without a date
// mask, a pop-up that does not load, a formula that cannot be evaluated).
#include "app/tests/DataFixture.h"
#include "app/setup/GlobalDialogs.h"
#include "screen/forms/KorForm.h"
#include "app/setup/PageGroups.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/qt/WinFixture.h"

namespace penvik::testing {
namespace {

using screen::testing::Pump;

struct ScreenBuild : screen::testing::WinFixture {
  kor::ScopedFixedClock clock{2026, 12, 14};

  void SetUp() override {
    WinFixture::SetUp();
    kor::SetDataDir(PENVIK_APP_DATA);
    ResetSetupList();
    // A pop-up is shown, built and cancelled, as a user who only looks.
    RunPopupForm = [](screen::TfoPopUp& popup) {
      popup.show();
      Pump();
      return 2;
    };
  }
  void TearDown() override {
    RunPopupForm = [](screen::TfoPopUp& popup) { return popup.exec(); };
    WinFixture::TearDown();
    ResetSetupList();
  }
  std::string Boxes() const {
    std::string all;
    for (const auto& box : dialogs.boxes) all += "[" + box.caption + " | " + box.text + "] ";
    return all;
  }
};

TEST_F(ScreenBuild, EveryProductsPagesAndPopupsAreBuilt) {
  TMultipleSetups products(panel);
  ASSERT_TRUE(products.LoadFromFile("Screen.spc")) << Boxes();
  EXPECT_EQ(products.SetupNames, (std::vector<std::string>{"Bankinnskudd", "M\xE5lsparing", "Aksjefondsparing",
                                                            "SparePorteF\xF8lje", "Budsjett"}));
  EXPECT_EQ(products.GroupIDs, (std::vector<std::string>{"INSK", "INSK", "AKSJE", "PORTF", "BUD"}));
  int popupsRun = 0;
  for (int i = 0; i < products.SetupCount(); ++i) {
    SCOPED_TRACE(products.SetupNames[i]);
    products.Select(i);
    Pump();
    TMultiplePagesSetup& group = products.GetPages();
    ASSERT_GT(group.PageCount(), 0);
    for (TPageSetup* page : group.Pages()) {
      SCOPED_TRACE(page->ItemPart());
      ASSERT_NE(page->Window(), nullptr) << "the page was not built";
      EXPECT_EQ(page->MultiRecord(), page->Grid() != nullptr);
      for (int f = 0; f < page->FieldCount(); ++f) {
        if (!page->ItemAt(f).PopupDialog) continue;
        EXPECT_EQ(RunPopupDialog(*page->ItemAt(f).PopupDialog), 2);
        ++popupsRun;
      }
    }
    EXPECT_EQ(Boxes(), "");
  }
  EXPECT_GT(popupsRun, 0);
}

TEST_F(ScreenBuild, ThePrintPagesAreBuilt) {
  for (const char* setup : {"Bankinnskudd;Mottaker", "Budsjett;Mottaker", "M\xE5lsparing;Rapportvalg"}) {
    SCOPED_TRACE(setup);
    TMultiplePagesSetup group(panel);
    ASSERT_TRUE(group.LoadFromFile("Screen.spc", setup)) << Boxes();
    Pump();
    ASSERT_EQ(group.PageCount(), 1);
    EXPECT_NE(group.GetPage(0)->Window(), nullptr);
    EXPECT_EQ(Boxes(), "");
    ResetSetupList();
  }
}

TEST_F(ScreenBuild, TheDialogsRun) {
  TGlobalDialogs screenDialogs;
  screenDialogs.AddDialog(kor::LocateDataFile("Screen.spc"), "Bel\xF8pDlg", true);
  screenDialogs.AddDialog(kor::LocateDataFile("Screen.spc"), "General;Kontor", false);
  ASSERT_NE(screenDialogs.FindDialog("Kontor"), nullptr);
  EXPECT_EQ(screenDialogs.FindDialog("Kontor")->PageCount(), 1);
  EXPECT_EQ(screenDialogs.Execute("Kontor"), 2);
  EXPECT_EQ(screenDialogs.Execute("Bel\xF8pDlg"), 2);
  TGlobalDialogs stdDialogs;
  stdDialogs.AddDialog(kor::LocateDataFile("Std.spc"), "StdKonto", true);
  EXPECT_EQ(stdDialogs.Execute("StdKonto"), 2);
  EXPECT_EQ(Boxes(), "");
}

}  // namespace
}  // namespace penvik::testing
