// Penvik as a user meets it: the real setup engine, products and libraries on
// a copy of the shipped data, driven through the main window's controls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <filesystem>

#include "AppMng.h"
#include "Clock.h"
#include "FocusedKeys.h"
#include "KorPanel.h"
#include "KorWin.h"
#include "KorPaths.h"
#include "Language.h"
#include "Main.h"
#include "PageGroups.h"
#include "PageSetup.h"
#include "ReportSetup.h"
#include "MainFixture.h"
#include "RecordingDialogs.h"
#include "ReferencePicture.h"
#include "SetupList.h"
#include "TestFiles.h"
#include "WorkSurface.h"

using namespace app;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

struct EndToEnd : ::testing::Test {
  fs::path root;
  std::string data;
  app::testing::FileDialogs dialogs;
  kor::ScopedFixedClock clock{2026, 12, 14};
  std::unique_ptr<TfoMain> form;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "penvik_e2e_XXXXXX").string();
    root = mkdtemp(pattern.data());
    for (const char* dir : {"home", "config", "share", "run"}) fs::create_directories(root / dir);
    fs::permissions(root / "run", fs::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    fs::copy(fs::path(PENVIK_TEST_DATA) / ".." / ".." / ".." / "data", root / "data", fs::copy_options::recursive);
    kor::ResetPathState();
    data = (root / "data").string() + "/";
    kor::SetDataDir(data);
    kor::SetCommandLine({});
    penvik::ResetSetupList();
    ResetLanguage();
    InitLanguageFiles();
    SetWorkSurfaceFactory(nullptr);
  }
  void TearDown() override {
    form.reset();
    penvik::ResetSetupList();
    ResetLanguage();
    kor::ResetPathState();
    fs::remove_all(root);
  }
  void Start() {
    form = std::make_unique<TfoMain>();
    form->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : dialogs.boxes) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }
};

}  // namespace

TEST_F(EndToEnd, EveryProductLoadsWithoutAMessage) {
  Start();
  TMainMng& mng = *form->MainMng();
  ASSERT_GE(mng.Products().size(), 4u);
  EXPECT_EQ(mng.ChosenProduct(), mng.Products()[0].Name);
  for (size_t i = 0; i < mng.Products().size(); ++i) {
    form->edProduct->SetItemIndex(static_cast<int>(i));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(mng.ChosenProduct(), mng.Products()[i].Name);
    EXPECT_FALSE(mng.Surface().InputPages().empty()) << mng.Products()[i].Name;
    EXPECT_TRUE(mng.Surface().HasProduct()) << mng.Products()[i].Name;
  }
  EXPECT_THAT(Messages(), IsEmpty());
  form->edProduct->SetItemIndex(0);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // The README's picture: the bank product calculated on the shipped data.
  screen::testing::ExpectMatchesReference(form->grab().toImage(), "main_window.png");
}

TEST_F(EndToEnd, AFigureTypedIntoAFieldIsStoredAndRecalculated) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup* page = penvik::SetupList().FindPage("InskKntStart");
  ASSERT_NE(page, nullptr);
  screen::TKorObject* field = page->Window()->Page()->FindObject(page->FieldIndexOfName("INNGSALD"));
  ASSERT_NE(field, nullptr);
  penvik::TReportSetup* results = penvik::SetupList().FindReport("pnMainCalc");
  ASSERT_NE(results, nullptr);
  const std::string before = results->GetValue("SluttSaldo");
  EXPECT_FALSE(before.empty());
  ASSERT_TRUE(field->Focus());
  QCoreApplication::processEvents();
  screen::testing::KeyToFocused(Qt::Key_End);
  for (int i = 0; i < 12; ++i) screen::testing::KeyToFocused(Qt::Key_Backspace);
  screen::testing::TypeToFocused("25000");
  screen::testing::KeyToFocused(Qt::Key_Tab);
  EXPECT_EQ(page->GetValue("INNGSALD"), "25000,00");
  // The result panel shows the new end balance.
  EXPECT_NE(results->GetValue("SluttSaldo"), before);
  EXPECT_FALSE(results->GetValue("SluttSaldo").empty());
  const std::string calculated = results->GetValue("SluttSaldo");

  // Saved, a new case, opened again: the figure and its result come back.
  TMainMng& mng = *form->MainMng();
  dialogs.chosen = data + "sak.pvk";
  ASSERT_TRUE(mng.SaveCaseAs());
  mng.NewCase();
  page = penvik::SetupList().FindPage("InskKntStart");
  EXPECT_EQ(page->GetValue("INNGSALD"), "10000");
  EXPECT_EQ(results->GetValue("SluttSaldo"), before);
  mng.OpenCase();
  page = penvik::SetupList().FindPage("InskKntStart");
  EXPECT_EQ(page->GetValue("INNGSALD"), "25000,00");
  EXPECT_EQ(results->GetValue("SluttSaldo"), calculated);
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + data + "sak.pvk");
  EXPECT_THAT(Messages(), IsEmpty());
}
