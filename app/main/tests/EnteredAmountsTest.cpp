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
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main/Main.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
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
    {"a budget post's \"Bel\xF8p\"", "Budsjett", "InnUt", "SPBELOP#0", nullptr, "InnUt"},
};

bool WholeKroner(const AmountField& field) {
  const std::string name = std::string(field.field).substr(0, std::string(field.field).find('#'));
  const std::string product = field.product;
  return product == "SparePorteF\xF8lje" || name == "SPAREMAAL" || name == "GRENSE";
}

// A road pasted text takes into an amount field: `paste` pastes the
// clipboard's text (given too, for a drop).
struct PasteRoad {
  const AmountField& at;
  const char* name;
  std::function<void(const QString&)> paste;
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
  std::vector<PasteRoad> PasteRoads() {
    auto drop = [this](const QString& text) {
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      ASSERT_NE(edit, nullptr) << "an entry is open";
      QMimeData dragged;
      dragged.setText(text);
      const QPoint at = edit->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &enter);
      QDropEvent dropped(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &dropped);
      Pump();
    };
    // Ctrl+V as the keyboard sends it: with its control character, where a
    // bare key click would bring the letter.
    const auto ctrlV = [](const QString&) {
      QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_V, QString(QChar(0x16)),
                          Qt::ControlModifier);
      QCoreApplication::processEvents();
    };
    const auto shiftInsert = [](const QString&) { screen::testing::KeyToFocused(Qt::Key_Insert, Qt::ShiftModifier); };
    const auto menu = [this](const QString&) { ClickEditMenuItem(form->mnPaste); };
    // The grid's current cell, opened for typing by a second click.
    auto opened = [this](const AmountField& at, const std::function<void(const QString&)>& paste) {
      return [this, &at, paste](const QString& text) {
        penvik::TPageSetup& page = *penvik::SetupList().FindPage(at.page);
        ClickCell(page, at.field);
        ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the cell is open";
        paste(text);
      };
    };
    return {
        {kBankSaldo, "Ctrl+V", ctrlV},
        {kBankSaldo, "Shift+Insert", shiftInsert},
        {kBankSaldo, "Rediger > Lim inn", menu},
        {kBankSaldo, "a drop", drop},
        {kGoalTarget, "Ctrl+V", ctrlV},
        {kBankDeposit, "Ctrl+V onto the current cell", ctrlV},
        {kBankDeposit, "Ctrl+V into the open cell", opened(kBankDeposit, ctrlV)},
        {kBankDeposit, "Shift+Insert into the open cell", opened(kBankDeposit, shiftInsert)},
        {kBankDeposit, "Rediger > Lim inn into the open cell", opened(kBankDeposit, menu)},
        {kBankDeposit, "a drop into the open cell", opened(kBankDeposit, drop)},
        {kAccountStart, "Ctrl+V into the open cell", opened(kAccountStart, ctrlV)},
        {kInnUt, "Ctrl+V onto the current cell", ctrlV},
        {kInnUt, "Shift+Insert into the open cell", opened(kInnUt, shiftInsert)},
        {kInnUt, "a drop into the open cell", opened(kInnUt, drop)},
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
        std::string(road.name).find("drop") != std::string::npos);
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
};

}  // namespace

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
// "Lim inn" and a drop; onto a grid's current cell Ctrl+V; in "Inn/ut"'s
// cells the keys and a drop. "Saldo" used to keep the first group only:
// "1 000 000" was saved as 1,00.
TEST_F(Amounts, PastedWithBlanksBetweenTheThousandsKeepsItsValue) {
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
  const std::vector<PasteRoad> roads = PasteRoads();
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
// saved as 150050,00.
TEST_F(Amounts, PastedWithACurrencyWordOrADecimalPointKeepsItsValue) {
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
  for (const PasteRoad& road : PasteRoads())
    for (const Pasted& p : pasted) {
      SCOPED_TRACE(std::string(road.at.name) + ", " + road.name + ": [" + p.text + "]");
      // A drop of a line break is no drop of one amount.
      if (std::string(road.name).find("drop") != std::string::npos && std::string(p.text).find('\n') != std::string::npos)
        continue;
      Paste(road, QString::fromUtf8(p.text));
      EXPECT_EQ(Saved(road.at), WholeKroner(road.at) ? p.whole : p.kroner);
      EXPECT_THAT(Messages(), IsEmpty());
    }
}

// What cannot be read as one amount is refused with a box, by the keys,
// the menu and a drop, in a field and in a cell open or not, and the figure stays as
// it was: nothing unreadable reaches the case. "kr 1 000" used to be saved
// as 0,00 without a word.
TEST_F(Amounts, APasteThatIsNoAmountIsRefusedWithABox) {
  const char* const refused[] = {"abc", "1,000.50", "1 000 EUR", "1,505", "12 34"};
  Start();
  for (const PasteRoad& road : PasteRoads()) {
    SCOPED_TRACE(std::string(road.at.name) + ", " + road.name);
    // What the field saves when nothing is pasted (a drop lands in an emptied field).
    EnterAmount(road.at, [&] { TypeKeys("\t"); }, std::string(road.name).find("drop") != std::string::npos);
    const std::string before = Saved(road.at);
    for (const char* text : refused) {
      SCOPED_TRACE(text);
      Paste(road, QString::fromUtf8(text));
      EXPECT_THAT(Messages(), ::testing::ElementsAre("Feil: Bel\xF8p er ikke korrekt: \"" + std::string(text) + "\""));
      dialogs.boxes.clear();
      EXPECT_EQ(Saved(road.at), before);
    }
  }
}
