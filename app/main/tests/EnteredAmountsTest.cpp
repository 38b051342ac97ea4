// An amount keeps its value however the clerk enters it: typed with a
// decimal comma and thousands points into every amount field of every
// product, whole kroner or not, or pasted (by every road text comes in by)
// with blanks or no-break spaces between its thousands, as documents and
// spreadsheets write amounts. Each is read back from the case saved with
// "Lagre".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main/Main.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "platform/ui/WinHelpers.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "testsupport/qt/FocusedKeys.h"
#include "testsupport/qt/ModalDialogs.h"

using namespace app;
using app::testing::EndToEnd;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Keys to the focused widget: '\t' is Tab; the rest is typed.
void TypeKeys(const std::string& keys) {
  for (char c : keys) {
    if (c == '\t')
      screen::testing::KeyToFocused(Qt::Key_Tab);
    else
      screen::testing::TypeToFocused(std::string(1, c));
  }
  QCoreApplication::processEvents();
}

// The value a saved case holds for a field ("SPBELOP#0") of a section.
std::string SavedValue(const std::string& text, const std::string& section, const std::string& field) {
  std::size_t at = text.find("[" + section + "]\r\n");
  if (at == std::string::npos) return "(no section)";
  at = text.find("\r\n", at) + 2;
  while (at < text.size() && text[at] != '[') {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    if (line.starts_with(field + "=")) return line.substr(field.size() + 1);
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return "(none)";
}

// Where an amount is entered: a product's field or a grid's cell (a
// deposit's after its date, on sorted pages), or a deposit's "Beløp" in
// the tool bar's "Inn/ut".
struct AmountField {
  const char* name;
  const char* product;
  const char* page;
  const char* field;   // with "#record" in a grid
  const char* before;  // typed from the record's first cell before the amount
  const char* section; // of the saved case
};

const AmountField kBankSaldo{"the bank's \"Saldo\"", "Bankinnskudd", "InskKntStart", "INNGSALD", nullptr,
                             "InskKntStart"};
const AmountField kBankDeposit{"the bank's deposit \"Bel\xF8p\"", "Bankinnskudd", "InskKntSpar", "SPBELOP#0",
                               "01.03.2027\t\t", "InskKntSpar"};
const AmountField kInnUt{"\"Inn/ut\"'s \"Bel\xF8p\"", "Bankinnskudd", "HugeGrid", "SPBELOP#0", "01.03.2027\t\t",
                         "InskKntSpar"};
const AmountField kGoalTarget{"M\xE5lsparing's \"Sparem\xE5l\"", "M\xE5lsparing", "InskKntStart", "SPAREMAAL",
                              nullptr, "InskKntStart"};
const AmountField kBudgetPost{"a budget post's \"Bel\xF8p\"", "Budsjett", "InnUt", "SPBELOP#0", nullptr, "InnUt"};
const AmountField kAccountStart{"the portfolio account's \"Startsaldo\"", "SparePorteF\xF8lje",
                                "Portef\xF8ljeKonti", "INNGSALD#0", nullptr, "Portef\xF8ljeKonti"};

const AmountField kAmountFields[] = {
    kBankSaldo,
    kBankDeposit,
    {"the bank's rate tier \"Fra saldo\"", "Bankinnskudd", "InskKntRnt", "GRENSE#1", nullptr, "InskKntRnt"},
    kInnUt,
    {"M\xE5lsparing's \"Saldo\"", "M\xE5lsparing", "InskKntStart", "INNGSALD", nullptr, "InskKntStart"},
    kGoalTarget,
    {"the fund's \"Startverdi\"", "Aksjefondsparing", "AksjeInput", "INNGSALD", nullptr, "AksjeInput"},
    {"the fund's \"Sparebel\xF8p\"", "Aksjefondsparing", "AksjeInput", "SPBELOP", nullptr, "AksjeInput"},
    kAccountStart,
    {"the portfolio account's \"Sparebel\xF8p\"", "SparePorteF\xF8lje", "Portef\xF8ljeKonti", "SPBELOP#0", nullptr,
     "Portef\xF8ljeKonti"},
    {"the portfolio account's \"Sparem\xE5l\"", "SparePorteF\xF8lje", "Portef\xF8ljeKonti", "SPAREMAAL#0", nullptr,
     "Portef\xF8ljeKonti"},
    {"the portfolio fund's \"Startverdi\"", "SparePorteF\xF8lje", "Portef\xF8ljeAksjer", "INNGSALD#0", nullptr,
     "Portef\xF8ljeAksjer"},
    {"the portfolio fund's \"Sparebel\xF8p\"", "SparePorteF\xF8lje", "Portef\xF8ljeAksjer", "SPBELOP#0", nullptr,
     "Portef\xF8ljeAksjer"},
    {"the portfolio fund's \"Sparem\xE5l\"", "SparePorteF\xF8lje", "Portef\xF8ljeAksjer", "SPAREMAAL#0", nullptr,
     "Portef\xF8ljeAksjer"},
    {"the budget's \"Saldo ved start\"", "Budsjett", "Start", "INNGSALD", nullptr, "Start"},
    kBudgetPost,
};

// Rates: a bank's rate tier (a grid's cell, three decimals) and a fund's
// expected return (a field, two decimals).
const AmountField kRate{"the bank's rate tier \"Rente %\"", "Bankinnskudd", "InskKntRnt", "RENTE#0", nullptr,
                        "InskKntRnt"};
const AmountField kReturn{"the fund's \"Forventet avkastning %\"", "Aksjefondsparing", "AksjeInput", "AVKASTNING",
                          nullptr, "AksjeInput"};

bool WholeKroner(const AmountField& field) {
  const std::string name = std::string(field.field).substr(0, std::string(field.field).find('#'));
  const std::string product = field.product;
  return product == "SparePorteF\xF8lje" || name == "SPAREMAAL" || name == "GRENSE";
}

// The kinds of road pasted text takes, in groups a test runs one by one:
// the keys and the window's menu; the entry's own menu and a drop; the
// middle click.
enum class RoadGroup { KeysAndWindowMenu, OwnMenuAndDrops, MiddleClick };
enum class How { Keys, OwnMenu, Drop, MiddleClick };

RoadGroup GroupOf(How how) {
  if (how == How::Keys) return RoadGroup::KeysAndWindowMenu;
  return how == How::MiddleClick ? RoadGroup::MiddleClick : RoadGroup::OwnMenuAndDrops;
}

// A road pasted text takes into an amount field: `paste` pastes the
// clipboard's text (given too, for a drop and the middle click, which
// bring their own). A drop and the middle click put the text where the
// mouse is, not over a selection: they go into an emptied field.
struct PasteRoad {
  const AmountField& at;
  const char* name;
  std::function<void(const QString&)> paste;
  How how;
  bool AtTheMouse() const { return how == How::Drop || how == How::MiddleClick; }
};

struct Amounts : EndToEnd {
  // A new case of the product, its page shown, the field given the focus:
  // a field's figure is emptied (or selected with Shift+Home, to be
  // replaced), a grid's cell is clicked (the record's first cell
  // first when something is typed before the amount). The "Inn/ut" dialog
  // is opened and `enter` runs in it, which then closes with OK.
  void EnterAmount(const AmountField& at, const std::function<void()>& enter, bool emptied = true) {
    form->mnNew->trigger();
    Pump();
    Choose(at.product);
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    dialogs.boxes.clear();
    if (std::string(at.page) == "HugeGrid") {
      platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
        auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
        FocusAmount(at, &popup, emptied);
        enter();
        QTest::mouseClick(popup.btOK, Qt::LeftButton);
      });
      QTest::mouseClick(form->btEditInOuts, Qt::LeftButton);
      Pump();
      return;
    }
    penvik::TPageSetup& page = *penvik::SetupList().FindPage(at.page);
    if (page.Grid()) ClickTab(at.page);
    FocusAmount(at, form.get(), emptied);
    enter();
  }
  void FocusAmount(const AmountField& at, QWidget* window, bool emptied) {
    penvik::TPageSetup& page = *penvik::SetupList().FindPage(at.page);
    if (!page.Grid()) {
      if (emptied)
        TypeWithoutLeaving(at.page, at.field, "", window);
      else
        FocusField(at.page, at.field, window);
      if (!emptied) {
        screen::testing::KeyToFocused(Qt::Key_End);
        screen::testing::KeyToFocused(Qt::Key_Home, Qt::ShiftModifier);
      }
      return;
    }
    std::string name = at.field;
    if (at.before) name = "FRADTO" + name.substr(name.find('#'));
    ClickCell(page, name);
    if (at.before) TypeKeys(at.before);
  }
  void ClickCell(penvik::TPageSetup& page, const std::string& name) {
    int col = 0, row = 0;
    ASSERT_TRUE(page.CellOfName(name, col, row)) << name;
    screen::TKorGrid& grid = *page.Grid();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.LogicalCellRect(col, row).center());
    Pump();
  }
  // Every road pasted text takes into an amount: in a field and in a
  // deposit's open cell Ctrl+V, Shift+Insert, "Rediger" > "Lim inn" and a
  // drop; onto a grid's current cell Ctrl+V; in "Inn/ut"'s cells the keys
  // and a drop.
  // The roads of the group into every kind of amount field.
  std::vector<PasteRoad> PasteRoads(RoadGroup group) {
    const Roads r = TheRoads();
    const std::vector<PasteRoad> all = {
        {kBankSaldo, "Ctrl+V", r.ctrlV, How::Keys},
        {kBankSaldo, "Shift+Insert", r.shiftInsert, How::Keys},
        {kBankSaldo, "Rediger > Lim inn", r.menu, How::Keys},
        {kBankSaldo, "a drop", r.drop, How::Drop},
        {kBankSaldo, "the field's own menu > Lim inn", r.lineMenu, How::OwnMenu},
        {kBankSaldo, "the middle click", r.middle, How::MiddleClick},
        {kBankSaldo, "a drop from another program", r.dropFromElsewhere, How::Drop},
        {kGoalTarget, "Ctrl+V", r.ctrlV, How::Keys},
        {kGoalTarget, "the field's own menu > Lim inn", r.lineMenu, How::OwnMenu},
        {kGoalTarget, "the middle click", r.middle, How::MiddleClick},
        {kBankDeposit, "Ctrl+V onto the current cell", r.ctrlV, How::Keys},
        {kBankDeposit, "Ctrl+V into the open cell", opened(kBankDeposit, r.ctrlV), How::Keys},
        {kBankDeposit, "Shift+Insert into the open cell", opened(kBankDeposit, r.shiftInsert), How::Keys},
        {kBankDeposit, "Rediger > Lim inn into the open cell", opened(kBankDeposit, r.menu), How::Keys},
        {kBankDeposit, "a drop into the open cell", opened(kBankDeposit, r.drop), How::Drop},
        {kBankDeposit, "the cell's own menu > Lim inn", opened(kBankDeposit, r.lineMenu), How::OwnMenu},
        {kBankDeposit, "the middle click into the open cell", opened(kBankDeposit, r.middle), How::MiddleClick},
        {kBankDeposit, "a drop from another program onto the open cell", opened(kBankDeposit, r.dropFromElsewhere),
         How::Drop},
        {kAccountStart, "Ctrl+V into the open cell", opened(kAccountStart, r.ctrlV), How::Keys},
        {kAccountStart, "the cell's own menu > Lim inn", opened(kAccountStart, r.lineMenu), How::OwnMenu},
        {kAccountStart, "the middle click into the open cell", opened(kAccountStart, r.middle), How::MiddleClick},
        {kBudgetPost, "the cell's own menu > Lim inn", opened(kBudgetPost, r.lineMenu), How::OwnMenu},
        {kBudgetPost, "the middle click into the open cell", opened(kBudgetPost, r.middle), How::MiddleClick},
        {kInnUt, "Ctrl+V onto the current cell", r.ctrlV, How::Keys},
        {kInnUt, "Shift+Insert into the open cell", opened(kInnUt, r.shiftInsert), How::Keys},
        {kInnUt, "a drop into the open cell", opened(kInnUt, r.drop), How::Drop},
        {kInnUt, "the cell's own menu > Lim inn", opened(kInnUt, r.lineMenu), How::OwnMenu},
        {kInnUt, "the middle click into the open cell", opened(kInnUt, r.middle), How::MiddleClick},
        {kInnUt, "a drop from another program onto the open cell", opened(kInnUt, r.dropFromElsewhere), How::Drop},
    };
    return OfGroup(all, group);
  }
  // The roads of the group into a figure of a field, or of a grid's cell
  // (onto it, and into it opened).
  std::vector<PasteRoad> RoadsInto(const AmountField& at, RoadGroup group) {
    const Roads r = TheRoads();
    // A grid's field is named with its record ("RENTE#0").
    if (std::string(at.field).find('#') == std::string::npos)
      return OfGroup({{at, "Ctrl+V", r.ctrlV, How::Keys},
                      {at, "Shift+Insert", r.shiftInsert, How::Keys},
                      {at, "Rediger > Lim inn", r.menu, How::Keys},
                      {at, "the field's own menu > Lim inn", r.lineMenu, How::OwnMenu},
                      {at, "the middle click", r.middle, How::MiddleClick},
                      {at, "a drop", r.drop, How::Drop}},
                     group);
    return OfGroup({{at, "Ctrl+V onto the current cell", r.ctrlV, How::Keys},
                    {at, "Ctrl+V into the open cell", opened(at, r.ctrlV), How::Keys},
                    {at, "Rediger > Lim inn into the open cell", opened(at, r.menu), How::Keys},
                    {at, "the cell's own menu > Lim inn", opened(at, r.lineMenu), How::OwnMenu},
                    {at, "the middle click into the open cell", opened(at, r.middle), How::MiddleClick},
                    {at, "a drop into the open cell", opened(at, r.drop), How::Drop},
                    {at, "a drop from another program onto the open cell", opened(at, r.dropFromElsewhere),
                     How::Drop}},
                   group);
  }
  static std::vector<PasteRoad> OfGroup(const std::vector<PasteRoad>& roads, RoadGroup group) {
    std::vector<PasteRoad> kept;
    for (const PasteRoad& road : roads)
      if (GroupOf(road.how) == group) kept.push_back(road);
    return kept;
  }
  // Each road by itself: the text pasted into the focused entry.
  struct Roads {
    std::function<void(const QString&)> ctrlV, shiftInsert, menu, lineMenu, middle, drop, dropFromElsewhere;
  };
  // The text dropped on the entry, as another program's drag brings it.
  void DropOn(QWidget* edit, const QString& text) {
    QMimeData dragged;
    dragged.setText(text);
    const QPoint at = edit->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &dropped);
    Pump();
  }
  // What an open cell holds goes with the keys (a rate's cell opens on
  // its figure): a drop or a middle click is no paste over a selection.
  static void EmptyTheEntry() {
    screen::testing::KeyToFocused(Qt::Key_End);
    screen::testing::KeyToFocused(Qt::Key_Home, Qt::ShiftModifier);
    screen::testing::KeyToFocused(Qt::Key_Backspace);
  }
  Roads TheRoads() {
    Roads r;
    r.drop = [this](const QString& text) {
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      ASSERT_NE(edit, nullptr) << "an entry is open";
      EmptyTheEntry();
      DropOn(edit, text);
    };
    // The drag of another program, which has the keyboard meanwhile: the
    // entry still shows, but its window is no longer the active one.
    r.dropFromElsewhere = [this](const QString& text) {
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      ASSERT_NE(edit, nullptr) << "an entry is open";
      EmptyTheEntry();
      QWidget* window = edit->window();
      QApplication::setActiveWindow(nullptr);
      Pump();
      DropOn(edit, text);
      window->activateWindow();
      QApplication::setActiveWindow(window);
      Pump();
    };
    // Ctrl+V as the keyboard sends it: with its control character, where a
    // bare key click would bring the letter.
    r.ctrlV = [](const QString&) {
      QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_V, QString(QChar(0x16)),
                          Qt::ControlModifier);
      QCoreApplication::processEvents();
    };
    r.shiftInsert = [](const QString&) { screen::testing::KeyToFocused(Qt::Key_Insert, Qt::ShiftModifier); };
    r.menu = [this](const QString&) { ClickEditMenuItem(form->mnPaste); };
    // A right click on the entry, then its menu's "Lim inn".
    r.lineMenu = [this](const QString&) {
      QWidget* edit = QApplication::focusWidget();
      ASSERT_NE(qobject_cast<QLineEdit*>(edit), nullptr) << "an entry is open";
      // The right press, then the menu event the window system sends with it.
      const QPoint at = edit->rect().center();
      QTest::mousePress(edit, Qt::RightButton, {}, at);
      QContextMenuEvent asked(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
      QApplication::sendEvent(edit, &asked);
      QTest::mouseRelease(edit, Qt::RightButton, {}, at);
      Pump();
      auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(shown, nullptr) << "the entry's menu is open";
      const QString pasteItem = QCoreApplication::translate("QLineEdit", "&Paste");
      QAction* paste = nullptr;
      for (QAction* action : shown->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0) == pasteItem) paste = action;
      ASSERT_NE(paste, nullptr) << "the menu has Lim inn";
      QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(paste).center());
      Pump();
      // With nothing to paste "Lim inn" is grey, and the menu stays open.
      if (QWidget* still = QApplication::activePopupWidget()) still->close();
      Pump();
    };
    // The primary selection of another program, pasted with the middle
    // button where the mouse is; the clipboard holds something else.
    r.middle = [this](const QString& text) {
      QWidget* edit = QApplication::focusWidget();
      ASSERT_NE(qobject_cast<QLineEdit*>(edit), nullptr) << "an entry is open";
      EmptyTheEntry();
      QApplication::clipboard()->setText("7");
      platform::ui::SetPrimarySelectionSource([text] { return std::optional<QString>(text); });
      QTest::mouseClick(edit, Qt::MiddleButton, {}, edit->rect().center());
      platform::ui::SetPrimarySelectionSource({});
      Pump();
    };
    return r;
  }
  // The grid's current cell, opened for typing by a second click.
  std::function<void(const QString&)> opened(const AmountField& at, const std::function<void(const QString&)>& paste) {
    return [this, &at, paste](const QString& text) {
      penvik::TPageSetup& page = *penvik::SetupList().FindPage(at.page);
      ClickCell(page, at.field);
      ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the cell is open";
      // Its figure selected whole, to be pasted over.
      screen::testing::KeyToFocused(Qt::Key_End);
      screen::testing::KeyToFocused(Qt::Key_Home, Qt::ShiftModifier);
      paste(text);
    };
  }
  // Pastes the text by the road over the figure the focus selects (a drop
  // goes where it lands, into an emptied field), then Tab.
  void Paste(const PasteRoad& road, const QString& text) {
    EnterAmount(
        road.at,
        [&] {
          QApplication::clipboard()->setText(text);
          road.paste(text);
          TypeKeys("\t");
        },
        road.AtTheMouse());
  }
  // The case saved with the tool bar's "Lagre" as a new file: the field's value.
  std::string Saved(const AmountField& at) {
    const std::string file = data + "sak.pvk";
    fs::remove(file);
    dialogs.chosen = file;
    QTest::mouseClick(form->btSave, Qt::LeftButton);
    Pump();
    return SavedValue(testfiles::ReadAll(file), at.section, at.field);
  }
  // Each text pasted by the road is refused with the box of `what` ("Bel\xF8p",
  // "Tall"), and the field saves what it saves when nothing is pasted: each
  // paste goes into a new case, and a drop or a middle click lands in an
  // emptied field, whose leave may say something ("Sparem\xE5l" takes no
  // empty figure).
  void ExpectRefused(const PasteRoad& road, const std::vector<const char*>& texts, const std::string& what) {
    Paste(road, QString());
    const std::vector<std::string> told = Messages();
    const std::string before = Saved(road.at);
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      Paste(road, QString::fromUtf8(text));
      std::vector<std::string> expected = {"Feil: " + what + " er ikke korrekt: \"" + std::string(text) + "\""};
      expected.insert(expected.end(), told.begin(), told.end());
      EXPECT_THAT(Messages(), ::testing::ElementsAreArray(expected));
      dialogs.boxes.clear();
      EXPECT_EQ(Saved(road.at), before);
    }
  }
};

// The paste tests, run for each group of roads in turn.
struct PastedAmounts : Amounts, ::testing::WithParamInterface<RoadGroup> {};

std::string GroupName(const ::testing::TestParamInfo<RoadGroup>& info) {
  switch (info.param) {
    case RoadGroup::KeysAndWindowMenu:
      return "KeysAndWindowMenu";
    case RoadGroup::OwnMenuAndDrops:
      return "OwnMenuAndDrops";
    case RoadGroup::MiddleClick:
      return "MiddleClick";
  }
  return "Unknown";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(ByRoad, PastedAmounts,
                         ::testing::Values(RoadGroup::KeysAndWindowMenu, RoadGroup::OwnMenuAndDrops,
                                           RoadGroup::MiddleClick),
                         GroupName);

// An amount typed with øre, thousands points or both, into every amount
// field of every product. Fields in kroner and øre keep it as typed (a "."
// is the decimal comma until a third digit shows it was a thousands point);
// fields in whole kroner take it rounded to the krone. A "," is the decimal
// comma whatever follows it. A whole-krone field
// used to drop the comma (12345,67 was saved as 1234567), and a field in
// kroner and øre to take the "." for the comma for good (12.345,67 was
// saved as 12,34).
TEST_F(Amounts, TypedWithOreOrThousandsKeepsItsValue) {
  const struct Typed {
    const char* keys;
    const char* kroner;  // saved by a field in kroner and øre
    const char* whole;   // saved by a field in whole kroner
  } typed[] = {
      {"12345,67", "12345,67", "12346"},
      {"12.345,67", "12345,67", "12346"},
      {"1500,50", "1500,50", "1501"},
      {"0,5", "0,50", "1"},
      {"1.500", "1500,00", "1500"},
      {"1.000.000", "1000000,00", "1000000"},
      // "," is the decimal comma: a third decimal is refused, a digit
      // slipped in after the øre too. They used to turn the comma into a
      // thousands point: 1,505 was 1505, and 1.000,004 was 1000004.
      {"1,505", "1,50", "2"},
      {"1.000,004", "1000,00", "1000"},
      {"1500.50", "1500,50", "1501"},
  };
  Start();
  for (const AmountField& at : kAmountFields)
    for (const Typed& t : typed) {
      SCOPED_TRACE(std::string(at.name) + ": " + t.keys);
      EnterAmount(at, [&] { TypeKeys(std::string(t.keys) + "\t"); });
      EXPECT_EQ(Saved(at), WholeKroner(at) ? t.whole : t.kroner);
      EXPECT_THAT(Messages(), IsEmpty());
    }
}

// An amount pasted with blanks, no-break spaces or narrow no-break spaces
// between its thousands is read whole, by every road pasted text takes: in
// a field and in a deposit's open cell Ctrl+V, Shift+Insert, "Rediger" >
// "Lim inn", the entry's own menu, the middle click and a drop (also one
// from another program); onto a grid's current cell Ctrl+V; in "Inn/ut"'s
// cells the keys, the cell's menu, the middle click and a drop. "Saldo" used to keep the first group only:
// "1 000 000" was saved as 1,00.
TEST_P(PastedAmounts, PastedWithBlanksBetweenTheThousandsKeepsItsValue) {
  const struct Pasted {
    const char* name;
    const char* text;  // UTF-8
    const char* kroner;
    const char* whole;
  } pasted[] = {
      {"blanks", "1 000 000", "1000000,00", "1000000"},
      {"no-break spaces", "1\u00A0000\u00A0000", "1000000,00", "1000000"},
      {"narrow no-break spaces", "1\u202F000\u202F000", "1000000,00", "1000000"},
      {"blanks and \xF8re", "12 345,67", "12345,67", "12346"},
      {"no-break spaces and \xF8re", "12\u00A0345,67", "12345,67", "12346"},
      {"one blank", "250 000", "250000,00", "250000"},
  };
  const std::vector<PasteRoad> roads = PasteRoads(GetParam());
  Start();
  for (const PasteRoad& road : roads)
    for (const Pasted& p : pasted) {
      SCOPED_TRACE(std::string(road.at.name) + ", " + road.name + ": " + p.name);
      Paste(road, QString::fromUtf8(p.text));
      EXPECT_EQ(Saved(road.at), WholeKroner(road.at) ? p.whole : p.kroner);
      EXPECT_THAT(Messages(), IsEmpty());
    }
}

// An amount pasted as letters, web pages, spreadsheets and calculators
// write it reads as the same figures typed, with a currency word or sign
// around it left out, by every road pasted text takes, into every kind of
// amount field: "kr 1 000" and "kr 1.000,-" are 1000, "1500.50" is
// 1500,50. "Saldo" and an open deposit cell used to save "kr 1 000" as
// 0,00, "Sparem\xE5l" wrote "kr 1000" into the case, and "1500.50" was
// saved as 150050,00: by the keys first, by the entry's own menu and the
// middle click later. A drop from another program onto an open cell used
// to show there and never reach the case.
TEST_P(PastedAmounts, PastedWithACurrencyWordOrADecimalPointKeepsItsValue) {
  const struct Pasted {
    const char* text;  // UTF-8
    const char* kroner;
    const char* whole;
  } pasted[] = {
      {"kr 1 000", "1000,00", "1000"},
      {"kr 1.000,-", "1000,00", "1000"},
      {"NOK 1 000", "1000,00", "1000"},
      {"kr 12 345,67", "12345,67", "12346"},
      {"kr\u00A012\u202F345,67", "12345,67", "12346"},
      {"1 000 kr", "1000,00", "1000"},
      {"1500.50", "1500,50", "1501"},
      {"500\n", "500,00", "500"},
      {"1,500", "1,50", "2"},
  };
  Start();
  for (const PasteRoad& road : PasteRoads(GetParam()))
    for (const Pasted& p : pasted) {
      SCOPED_TRACE(std::string(road.at.name) + ", " + road.name + ": [" + p.text + "]");
      // A drop of a line break is no drop of one amount.
      if (road.how == How::Drop && std::string(p.text).find('\n') != std::string::npos)
        continue;
      Paste(road, QString::fromUtf8(p.text));
      EXPECT_EQ(Saved(road.at), WholeKroner(road.at) ? p.whole : p.kroner);
      EXPECT_THAT(Messages(), IsEmpty());
    }
}

// What cannot be read as one amount is refused with a box, by the keys,
// the window's menu, the entry's own menu, the middle click and a drop, in
// a field and in a cell open or not, and the figure stays as it was:
// nothing unreadable reaches the case. "kr 1 000" used to be saved as 0,00
// without a word, by the entry's own menu and the middle click until they
// went the keys' way.
TEST_P(PastedAmounts, APasteThatIsNoAmountIsRefusedWithABox) {
  Start();
  for (const PasteRoad& road : PasteRoads(GetParam())) {
    SCOPED_TRACE(std::string(road.at.name) + ", " + road.name);
    ExpectRefused(road, {"abc", "1,000.50", "1 000 EUR", "1,505", "12 34"}, "Bel\xF8p");
  }
}

// An amount with more figures than a field has room for is refused with
// the box a figure it cannot read gets, by every road into the field, and
// the field keeps its figure; the longest that fits, written out with its
// \xF8re, is taken. The field used to cut the paste to its length: "1 500
// 000 000" in "Sparem\xE5l" was saved as 150000000, and in "Saldo" as the
// text "1500000000,".
TEST_P(PastedAmounts, APasteLongerThanItsFieldIsRefusedWithABox) {
  Start();
  for (const AmountField& at : {kBankSaldo, kGoalTarget})
    for (const PasteRoad& road : RoadsInto(at, GetParam())) {
      SCOPED_TRACE(std::string(at.name) + ", " + road.name);
      Paste(road, QString::fromUtf8("kr 999 999 999"));
      EXPECT_EQ(Saved(at), WholeKroner(at) ? "999999999" : "999999999,00");
      EXPECT_THAT(Messages(), IsEmpty());
      ExpectRefused(road, {"1 500 000 000", "kr 12 345 678 901", "100000000000"}, "Bel\xF8p");
    }
}

// A rate pasted reads as the same text typed, by every road into a rate's
// cell and a rate's field: "2.5" and "2,5" are 2,5, a "%" after it is left
// out; what is no rate the field takes is refused with a box, and the rate
// stays. "Rente %" used to save "2.5" pasted with Ctrl+V as 25,000, to take
// "2,50 %" by Ctrl+V without a word, and to write "2,50 %" (or
// "1,0002.5") into the case by its own menu, where the next open dropped it.
TEST_P(PastedAmounts, ARatePastedReadsAsTypedOrIsRefusedWithABox) {
  const struct Pasted {
    const char* text;
    const char* threeDecimals;  // saved by a rate of three decimals
    const char* twoDecimals;
  } pasted[] = {
      {"2.5", "2,500", "2,50"},
      {"2,5", "2,500", "2,50"},
      {"2,50 %", "2,500", "2,50"},
      {"2.75%", "2,750", "2,75"},
      {" 3 ", "3,000", "3,00"},
  };
  Start();
  for (const AmountField& at : {kRate, kReturn}) {
    const bool three = std::string(at.field).starts_with("RENTE");
    for (const PasteRoad& road : RoadsInto(at, GetParam())) {
      SCOPED_TRACE(std::string(at.name) + ", " + road.name);
      for (const Pasted& p : pasted) {
        SCOPED_TRACE(p.text);
        Paste(road, QString::fromUtf8(p.text));
        EXPECT_EQ(Saved(at), three ? p.threeDecimals : p.twoDecimals);
        EXPECT_THAT(Messages(), IsEmpty());
      }
      ExpectRefused(road, {"abc", "2,5 % p.a.", "2.5.1", "kr 2,5", "2,5001"}, "Tall");
    }
  }
}

// An amount typed past its field's room is refused with the box a paste
// with no room gets, in every amount field of every product, and the field
// keeps the figure typed before it; the longest that fits, written out with
// its \xF8re, is taken. The field used to cut what was typed: 1500000000 in
// "Sparem\xE5l" showed "1.500.000.00" and was saved as 150000000, and in
// "Saldo" as the text "1500000000,", without a word. An amount cell of a
// grid is told the same; it used to refuse the digit without a word.
TEST_F(Amounts, AnAmountTypedPastItsFieldsRoomIsRefusedWithABox) {
  const AmountField goalSaldo{"M\xE5lsparing's \"Saldo\"", "M\xE5lsparing", "InskKntStart", "INNGSALD", nullptr,
                              "InskKntStart"};
  const AmountField fundStart{"the fund's \"Startverdi\"", "Aksjefondsparing", "AksjeInput", "INNGSALD", nullptr,
                              "AksjeInput"};
  const AmountField fundSaving{"the fund's \"Sparebel\xF8p\"", "Aksjefondsparing", "AksjeInput", "SPBELOP", nullptr,
                               "AksjeInput"};
  const AmountField budgetStart{"the budget's \"Saldo ved start\"", "Budsjett", "Start", "INNGSALD", nullptr, "Start"};
  const AmountField accountSaving{"the portfolio account's \"Sparebel\xF8p\"", "SparePorteF\xF8lje",
                                  "Portef\xF8ljeKonti", "SPBELOP#0", nullptr, "Portef\xF8ljeKonti"};
  const AmountField fundRowStart{"the portfolio fund's \"Startverdi\"", "SparePorteF\xF8lje", "Portef\xF8ljeAksjer",
                                 "INNGSALD#0", nullptr, "Portef\xF8ljeAksjer"};
  const struct Typed {
    const AmountField& at;
    const char* keys;
    const char* saved;
    const char* told;  // the refused figure; none when it fits
  } typed[] = {
      {kBankSaldo, "999999999", "999999999,00", nullptr},
      {kBankSaldo, "1500000000", "150000000,00", "1.500.000.000"},
      {goalSaldo, "1500000000", "150000000,00", "1.500.000.000"},
      {kGoalTarget, "999999999", "999999999", nullptr},
      {kGoalTarget, "1500000000", "150000000", "1.500.000.000"},
      {fundStart, "1500000000", "150000000,00", "1.500.000.000"},
      {fundSaving, "9999999", "9999999,00", nullptr},
      {fundSaving, "15000000", "1500000,00", "15.000.000"},
      {budgetStart, "1500000000", "150000000,00", "1.500.000.000"},
      // The amount cells of the grids: a deposit's, "Inn/ut"'s, a budget
      // post's and a portfolio account's and fund's.
      {kBankDeposit, "999999999", "999999999,00", nullptr},
      {kBankDeposit, "1500000000", "150000000,00", "1.500.000.000"},
      {kInnUt, "1500000000", "150000000,00", "1.500.000.000"},
      {kBudgetPost, "999999999", "999999999,00", nullptr},
      {kBudgetPost, "1500000000", "150000000,00", "1.500.000.000"},
      {kAccountStart, "999999999", "999999999", nullptr},
      {kAccountStart, "1500000000", "150000000", "1.500.000.000"},
      {accountSaving, "99999999", "99999999", nullptr},
      {accountSaving, "150000000", "15000000", "150.000.000"},
      {fundRowStart, "1500000000", "150000000", "1.500.000.000"},
  };
  Start();
  for (const Typed& t : typed) {
    SCOPED_TRACE(std::string(t.at.name) + ": " + t.keys);
    EnterAmount(t.at, [&] { TypeKeys(std::string(t.keys) + "\t"); });
    if (t.told)
      EXPECT_THAT(Messages(),
                  ::testing::ElementsAre("Feil: Bel\xF8p er ikke korrekt: \"" + std::string(t.told) + "\""));
    else
      EXPECT_THAT(Messages(), IsEmpty());
    dialogs.boxes.clear();
    EXPECT_EQ(Saved(t.at), t.saved);
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

// An amount emptied (or typed as 0) in any amount field of any product
// comes back as the window held it when the case is opened again, by
// "Hent" and on the command line, whatever the product's default for the
// field is, and the next "Lagre" saves it so. An emptied field used to
// have no line in the case, and the case opened with the default in its
// place without a word: the bank's "Saldo" as 10.000,00, the fund's
// "Sparebel\xF8p" as 500, the budget's "Saldo ved start" as 5000. And
// M\xE5lsparing's "Sparem\xE5l" took a typed 0 that the case read then
// refused with "Feil i saken", showing 100.000 in its place.
TEST_F(Amounts, AnEmptiedAmountComesBackEmptyWhateverItsDefault) {
  const std::string file = data + "tom.pvk";
  Start();
  for (const AmountField& at : kAmountFields)
    for (const char* keys : {"", "0"}) {
      SCOPED_TRACE(std::string(at.name) + ": [" + keys + "]");
      EnterAmount(at, [&] { TypeKeys(std::string(keys) + "\t"); });
      penvik::TPageSetup* page = penvik::SetupList().FindPage(at.section);
      ASSERT_NE(page, nullptr);
      const std::string held = page->GetValue(at.field);
      const std::vector<std::string> told = Messages();
      // An empty field is written as FIELD= where a case without the line
      // would fill it; a field that stays empty without it has no line.
      const std::string orNone = held.empty() ? "(none)" : held;
      const auto saved = ::testing::AnyOf(::testing::Eq(held), ::testing::Eq(orNone));
      fs::remove(file);
      dialogs.chosen = file;
      QTest::mouseClick(form->btSave, Qt::LeftButton);
      Pump();
      EXPECT_THAT(SavedValue(testfiles::ReadAll(file), at.section, at.field), saved);
      for (const CaseRoad road : kCaseRoads) {
        SCOPED_TRACE(RoadName(road));
        dialogs.boxes.clear();
        OpenCase(file, road);
        EXPECT_THAT(Messages(), IsEmpty());
        page = penvik::SetupList().FindPage(at.section);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetValue(at.field), held);
        QTest::mouseClick(form->btSave, Qt::LeftButton);
        Pump();
        EXPECT_THAT(SavedValue(testfiles::ReadAll(file), at.section, at.field), saved);
      }
      // What the field took: empty, or 0 as typed, unless the field itself
      // refused the empty figure with a word.
      if (told.empty() && std::string(keys).empty()) {
        EXPECT_EQ(held, "");
      }
    }
}
