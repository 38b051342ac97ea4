#pragma once
// Penvik as a user meets it: a private home, configuration and runtime
// folder per test, a copy of the shipped data, the real setup engine,
// products and libraries behind the main window, and a dialog service that
// records message boxes and answers file dialogs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/gfx/CommandOutput.h"

#include "library/dates/Clock.h"
#include "testsupport/qt/FocusedKeys.h"
#include "app/help/KorHelp.h"
#include "screen/grids/KorGrid.h"
#include "screen/panel/KorPanel.h"
#include "screen/controls/PopupListExt.h"
#include "library/files/KorPaths.h"
#include "screen/panel/KorWin.h"
#include "app/main/Language.h"
#include "app/main/Main.h"
#include "testsupport/qt/MainFixture.h"
#include "testsupport/qt/ModalDialogs.h"
#include "app/output/OutputServices.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "app/output/ReportSetup.h"
#include "app/setup/SetupList.h"
#include "library/core/Stream.h"
#include "library/text/Win1252.h"
#include "app/main/WorkSurface.h"

namespace app::testing {

namespace fs = std::filesystem;

struct EndToEnd : ::testing::Test {
  fs::path root;
  std::string data;
  app::testing::FileDialogs dialogs;
  kor::ScopedFixedClock clock{2026, 12, 14};
  std::unique_ptr<TfoMain> form;

  // "Lagre endringer" as it asks about the case on screen now: the box
  // names the file Ja saves, or a case never saved.
  std::string SaveChangesAsked() const {
    const std::string& file = form->MainMng()->InOutMng().CaseFileName();
    std::string text = file.empty() ? std::string(kSaveNewCase) : SaveChangesIn(file);
    // As Messages() shows a box: the marks around a quoted name left out.
    std::erase_if(text, [](char c) { return c == '\x02' || c == '\x03'; });
    return "Lagre endringer: " + text;
  }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "penvik_e2e_XXXXXX").string();
    root = mkdtemp(pattern.data());
    for (const char* dir : {"home", "config", "share", "run"}) fs::create_directories(root / dir);
    fs::permissions(root / "run", fs::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    fs::copy(PENVIK_APP_DATA, root / "data", fs::copy_options::recursive);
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
    platform::ui::testing::StopWatchingModals();
    penvik::FieldHelpHandler = nullptr;
    ResetHelp();
    penvik::OutputServices().ShowPreview = nullptr;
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
  void Pump() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // The two roads a case comes in by: "Hent" in the running window, or the
  // command line of a new start.
  enum class CaseRoad { Hent, CommandLine };
  static constexpr CaseRoad kCaseRoads[] = {CaseRoad::Hent, CaseRoad::CommandLine};
  static const char* RoadName(CaseRoad road) {
    return road == CaseRoad::CommandLine ? "on the command line" : "through Hent";
  }
  void OpenCase(const std::string& file, CaseRoad road) {
    if (road == CaseRoad::CommandLine) {
      form.reset();
      kor::SetCommandLine({file});
      Start();
      kor::SetCommandLine({});
    } else {
      dialogs.chosen = file;
      form->MainMng()->OpenCase();
      Pump();
    }
  }
  // Chooses a product in the tool bar's chooser, as the user does.
  // The figures typed before are given up: a switch to another product's
  // group asks to save them, and is answered Nei; it may say nothing else.
  // (ClickProduct leaves the question to the test.)
  void Choose(const std::string& product) {
    const std::size_t before = dialogs.boxes.size();
    const int answer = dialogs.answer;
    dialogs.answer = platform::ui::mbNo;
    const auto& products = form->MainMng()->Products();
    for (size_t i = 0; i < products.size(); ++i)
      if (products[i].Name == product) form->edProduct->SetItemIndex(static_cast<int>(i));
    Pump();
    dialogs.answer = answer;
    auto& boxes = dialogs.boxes;
    boxes.erase(std::remove_if(boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end(),
                               [](const auto& box) { return box.caption == "Lagre endringer"; }),
                boxes.end());
    ASSERT_EQ(form->MainMng()->ChosenProduct(), product);
  }
  // Chooses a product as the user does with the mouse: a click on the
  // chooser opens its menu, a click on the product's item picks it.
  void ClickProduct(const std::string& product) {
    ClickMenuItem(*form->edProduct, product);
    Pump();
  }
  // Picks an item (Windows-1252) of a drop-down selector with two clicks.
  static void ClickMenuItem(screen::TDropDownMenuEdit& selector, const std::string& item) {
    const QString caption = QString::fromStdString(kor::Win1252ToUtf8(item));
    // The user's clicks are seconds apart: the menu's guard against the
    // click that closed it opening it again does not hold this one back.
    auto& menus = screen::TPopupListExt::Instance();
    const std::function<std::int64_t()> monotonic = menus.Now;
    static std::int64_t seconds = 0;
    menus.Now = [] { return seconds += 1000; };
    struct Restore {
      screen::TPopupListExt& list;
      std::function<std::int64_t()> now;
      ~Restore() { list.Now = now; }
    } restore{menus, monotonic};
    bool clicked = false;
    QTimer menuWatch;
    menuWatch.setInterval(5);
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || clicked) return;
      for (QAction* action : menu->actions())
        if (action->text() == caption) {
          clicked = true;
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
          return;
        }
      menu->close();
    });
    menuWatch.start();
    QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.rect().center());
    menuWatch.stop();
    ASSERT_TRUE(clicked) << item;
  }
  // Gives a page's field the focus in its window (the main window unless
  // another is named), as the user's click would.
  void FocusField(const std::string& pageName, const std::string& fieldName, QWidget* window = nullptr) {
    penvik::TPageSetup* page = penvik::SetupList().FindPage(pageName);
    ASSERT_NE(page, nullptr) << pageName;
    if (!window) window = form.get();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (screen::TKorGrid* grid = page->Grid()) {
      // A page of records: the field's cell of the first record.
      grid->setFocus();
      grid->FocusCell(page->GetDisplayIndex(fieldName), 1);
    } else {
      screen::TKorObject* field = page->Window()->Page()->FindObject(page->FieldIndexOfName(fieldName));
      ASSERT_NE(field, nullptr) << fieldName;
      ASSERT_TRUE(field->Focus());
    }
    QCoreApplication::processEvents();
  }
  // Shows an input page with a click on its tab.
  void ClickTab(const std::string& pageName) {
    penvik::TPageSetup* page = penvik::SetupList().FindPage(pageName);
    ASSERT_NE(page, nullptr) << pageName;
    QTabBar* tabs = page->Group->TabSet();
    const std::vector<penvik::TPageSetup*> pages = form->MainMng()->Surface().InputPages();
    const int tab = static_cast<int>(std::find(pages.begin(), pages.end(), page) - pages.begin());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    Pump();
  }
  // Shows a grid's page with a click on its tab, then clicks the field's
  // cell of the first record, as the user does.
  void ClickFirstCell(const std::string& pageName, const std::string& fieldName) {
    penvik::TPageSetup* page = penvik::SetupList().FindPage(pageName);
    ASSERT_TRUE(page && page->Grid()) << pageName;
    ClickTab(pageName);
    screen::TKorGrid& grid = *page->Grid();
    int col = 0, row = 0;
    ASSERT_TRUE(page->CellOfName(fieldName + "#0", col, row)) << fieldName;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.LogicalCellRect(col, row).center());
    Pump();
  }
  // Types a figure into a page's field through the panel's shared edit and leaves it.
  void TypeInto(const std::string& pageName, const std::string& fieldName, const std::string& figure,
                QWidget* window = nullptr) {
    TypeWithoutLeaving(pageName, fieldName, figure, window);
    screen::testing::KeyToFocused(Qt::Key_Tab);
    Pump();
  }
  // The same, the field kept: what was typed is still being typed.
  void TypeWithoutLeaving(const std::string& pageName, const std::string& fieldName, const std::string& figure,
                          QWidget* window = nullptr) {
    FocusField(pageName, fieldName, window);
    if (!penvik::SetupList().FindPage(pageName)->Grid()) {
      // A grid cell is replaced by typing; an edit is emptied first.
      screen::testing::KeyToFocused(Qt::Key_End);
      for (int i = 0; i < 16; ++i) screen::testing::KeyToFocused(Qt::Key_Backspace);
    }
    screen::testing::TypeToFocused(figure);
  }
  // Opens "Rediger" with a click on the menu bar and clicks the item, which
  // must be enabled, as a user would.
  void ClickEditMenuItem(QAction* item) {
    QTest::mouseClick(form->menuBar, Qt::LeftButton, {},
                      form->menuBar->actionGeometry(form->mnEdit->menuAction()).center());
    Pump();
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(shown, form->mnEdit);
    EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(item).center());
    Pump();
  }
  // The result grid's rows as the report writes them.
  static std::string ResultGridRtf() {
    penvik::TReportSetup* grid = penvik::SetupList().FindReport("grMainCalc");
    if (!grid) return {};
    kor::MemoryStream stream;
    grid->WriteRtf(stream);
    std::string rtf(static_cast<size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    stream.Read(rtf.data(), rtf.size());
    return rtf;
  }
  // A whole number as the reports show it: "27654" -> "27.654".
  static std::string WithThousands(const std::string& number) {
    std::string shown;
    for (size_t i = 0; i < number.size(); ++i) {
      if (i > 0 && (number.size() - i) % 3 == 0) shown += '.';
      shown += number[i];
    }
    return shown;
  }
  static std::string PdfText(const std::string& file) {
    return platform::testing::Capture("pdftotext -layout '" + file + "' - 2>/dev/null");
  }
  static bool PdfChecks(const std::string& file) {
    return platform::testing::Capture("qpdf --check '" + file + "' >/dev/null 2>&1; echo $?") == "0\n";
  }
  // The text of the edit that has the focus, as the user sees it.
  static std::string ShownInFocusedEdit() {
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return edit ? edit->text().toStdString() : std::string("(no edit)");
  }
  // The case saved as the user saves it, read back.
  std::string SavedCase() {
    dialogs.chosen = data + "sak.pvk";
    if (!form->MainMng()->SaveCaseAs()) return "(not saved)";
    std::ifstream saved(data + "sak.pvk");
    std::stringstream text;
    text << saved.rdbuf();
    return text.str();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : dialogs.boxes) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }
};

}  // namespace app::testing
