/*
 * These tests cover `TDropDownMenuEdit` and its selection rules: menu choice, the reopen pause,
 * separators and sub-menus, item sizes, menu keys, arrow keys and errors. `MenuDriver` answers
 * each menu from a timer that looks for the active popup every 5 ms, so `DropDown()` and the
 * clicks return only after the driver has acted on the menu. `FakeMonotonicClock` replaces
 * `TPopupListExt::Now`, so a test decides how much time has passed between clicks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "screen/controls/DropDownMenuEdit.h"
#include "library/objects/KorClass.h"
#include "screen/forms/KorForm.h"
#include "screen/controls/PopupListExt.h"
#include "testsupport/qt/RecordingDialogs.h"

using namespace screen;

namespace {

std::vector<std::string> Captions(QMenu* menu) {
  std::vector<std::string> captions;
  // Separators show as "-", so one list compares both the items and their order.
  for (QAction* a : menu->actions()) captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return captions;
}

// Answers every menu that opens: `action` sees the open menu and must close
// it (or choose from it). Counts the menus it saw.
class MenuDriver : public QObject {
 public:
  explicit MenuDriver(std::function<void(QMenu&)> action) : action_(std::move(action)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // `handled_` stops the timer from handling the same menu again while `action_` is still
      // running.
      if (!menu || menu == handled_) return;
      handled_ = menu;
      ++opened;
      action_(*menu);
      handled_ = nullptr;
    });
    timer_.start();
  }
  int opened = 0;

 private:
  std::function<void(QMenu&)> action_;
  QTimer timer_;
  QMenu* handled_ = nullptr;
};

QAction* ActionNamed(QMenu& menu, const char* caption) {
  for (QAction* a : menu.actions())
    if (a->text() == caption) return a;
  return nullptr;
}

struct Form {
  TKorForm form;
  TDropDownMenuEdit* edit;
  Form() {
    form.resize(300, 100);
    edit = new TDropDownMenuEdit(&form);
    edit->setObjectName("edProdukt");
    edit->setGeometry(10, 10, 200, 24);
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    QApplication::processEvents();
  }
};

// A monotonic clock the test moves by hand.
struct FakeMonotonicClock {
  // The clock starts far from 0, so a `closedAt_` still at its default of 0 lies long before
  // "now".
  std::int64_t now = 1000000;
  std::function<std::int64_t()> saved = TPopupListExt::Instance().Now;
  FakeMonotonicClock() {
    TPopupListExt::Instance().Now = [this] { return now; };
  }
  // The previous clock is restored, so later tests and the program get the real clock back.
  ~FakeMonotonicClock() { TPopupListExt::Instance().Now = saved; }
};

}  // namespace

TEST(DropDownMenuEdit, ChoosingFromTheMenuSelectsByName) {
  FakeMonotonicClock clock;
  Form f;
  f.edit->SetItems({"INSK=Bank", "AKSJE=Fond"});
  int dropDowns = 0, clicked = 0;
  f.edit->onDropDown = [&](TDropDownMenuEdit&, TSelectItems& items) {
    ++dropDowns;
    EXPECT_EQ(items.Count(), 2);
  };
  f.edit->onItemClicked = [&](TDropDownMenuEdit&) { ++clicked; };
  std::vector<std::string> shown;
  MenuDriver driver([&](QMenu& menu) {
    shown = Captions(&menu);
    ActionNamed(menu, "Fond")->trigger();
    menu.close();
  });
  f.edit->DropDown();
  EXPECT_EQ(shown, (std::vector<std::string>{"Bank", "Fond"}));
  EXPECT_EQ(f.edit->ItemIndex(), 1);
  EXPECT_EQ(f.edit->SelectedName(), "AKSJE");
  EXPECT_EQ(f.edit->ShownValue(), "Fond");
  EXPECT_EQ(dropDowns, 1);
  EXPECT_EQ(clicked, 1);
}

// 150 ms after closing, a click is under the 200 ms pause and the menu stays shut. 100 ms later,
// at 250 ms, the click opens it again.
TEST(DropDownMenuEdit, TheClickThatClosesTheMenuDoesNotReopenIt) {
  FakeMonotonicClock clock;
  Form f;
  f.edit->SetItems({"INSK=Bank", "AKSJE=Fond"});
  MenuDriver driver([&](QMenu& menu) { menu.close(); });
  QTest::mouseClick(f.edit, Qt::LeftButton);
  EXPECT_EQ(driver.opened, 1);
  clock.now += 150;
  QTest::mouseClick(f.edit, Qt::LeftButton);
  EXPECT_EQ(driver.opened, 1);
  clock.now += 100;
  QTest::mouseClick(f.edit, Qt::LeftButton);
  EXPECT_EQ(driver.opened, 2);
  // A read-only selector never opens.
  clock.now += 1000;
  f.edit->SetReadOnly(true);
  QTest::mouseClick(f.edit, Qt::LeftButton);
  QTest::keyClick(f.edit, Qt::Key_Space);
  EXPECT_EQ(driver.opened, 2);
}

// An item whose value has braces becomes a sub-menu listing its name:value pairs. The trailing
// separator is not shown, and the sub-menu's action is named after the edit and the item's index.
TEST(DropDownMenuEdit, SeparatorsAndSubMenus) {
  FakeMonotonicClock clock;
  Form f;
  f.edit->SetItems({"INSK=Bank", "-", "FOND=Fond{AKSJE:Aksjefond;RENTE:Rentefond}", "AKSJE=Aksjefond",
                    "RENTE=Rentefond", "-"});
  std::vector<std::string> top, sub;
  std::string subName;
  MenuDriver driver([&](QMenu& menu) {
    top = Captions(&menu);
    QMenu* fond = ActionNamed(menu, "Fond")->menu();
    ASSERT_NE(fond, nullptr);
    sub = Captions(fond);
    subName = ActionNamed(menu, "Fond")->objectName().toStdString();
    menu.close();
    // The top menu is closed first, and the choice is then made from the sub-menu.
    ActionNamed(*fond, "Rentefond")->trigger();
  });
  f.edit->DropDown();
  EXPECT_EQ(top, (std::vector<std::string>{"Bank", "-", "Fond", "Aksjefond", "Rentefond"}));
  EXPECT_EQ(sub, (std::vector<std::string>{"Aksjefond", "Rentefond"}));
  EXPECT_EQ(subName, "edProdukt_items2");
  EXPECT_EQ(f.edit->SelectedName(), "RENTE");
  EXPECT_EQ(f.edit->ShownValue(), "Rentefond");
}

// Sizes follow the font. With a font height of 14, an item is 18 pixels high and a separator (18 /
// 3) is 6, and an item is at least as wide as the longest text.
TEST(DropDownMenuEdit, MenuItemsAreMeasuredFromTheEditAndTheFont) {
  FakeMonotonicClock clock;
  Form f;
  f.edit->SetItems({"A=Kort", "-", "B=Et sv\xE6rt langt navn p\xE5 et produkt som ikke f\xE5r plass"});
  int itemHeight = 0, separatorHeight = 0, itemWidth = 0, longWidth = 0;
  MenuDriver driver([&](QMenu& menu) {
    QFontMetrics metrics(menu.font());
    itemHeight = menu.actionGeometry(menu.actions()[0]).height();
    separatorHeight = menu.actionGeometry(menu.actions()[1]).height();
    itemWidth = menu.actionGeometry(menu.actions()[0]).width();
    longWidth = metrics.horizontalAdvance(menu.actions()[2]->text());
    // Two pixels of room above and below the text: descenders ("j", "p") stay whole.
    EXPECT_EQ(itemHeight, metrics.height() + 4);
    EXPECT_EQ(separatorHeight, (metrics.height() + 4) / 3);
    menu.close();
  });
  f.edit->DropDown();
  EXPECT_GE(itemWidth, longWidth);
}

// Tab closes the menu without choosing, so nothing is selected. The clock is then moved past the
// pause before the second opening, where Space chooses "Fond".
TEST(DropDownMenuEdit, TabClosesTheMenuAndABlankRunsTheHighlightedItem) {
  FakeMonotonicClock clock;
  Form f;
  f.edit->SetItems({"INSK=Bank", "AKSJE=Fond"});
  bool useTab = true;
  MenuDriver driver([&](QMenu& menu) {
    menu.setActiveAction(ActionNamed(menu, "Fond"));
    QTest::keyClick(&menu, useTab ? Qt::Key_Tab : Qt::Key_Space);
    if (menu.isVisible()) {
      ADD_FAILURE() << "the menu stayed open";
      menu.close();
    }
  });
  f.edit->DropDown();
  EXPECT_EQ(f.edit->ItemIndex(), -1);
  useTab = false;
  clock.now += 1000;
  f.edit->DropDown();
  EXPECT_EQ(f.edit->ShownValue(), "Fond");
}

// The items have separators at indices 0 and 3. Up from 1 stays at 1, Down from 2 jumps to 4, Down
// from 5 stays at 5, and Delete or Backspace clear the selection to -1. A read-only edit ignores
// the arrow keys.
TEST(DropDownMenuEdit, ArrowKeysStepOverSeparatorsAndNeverOffTheList) {
  struct Case {
    int start;
    Qt::Key key;
    int expected;
  } cases[] = {
      {1, Qt::Key_Up, 1},     // just after a leading separator
      {2, Qt::Key_Up, 1},     {2, Qt::Key_Down, 4},  // over the separator
      {4, Qt::Key_Up, 2},     {5, Qt::Key_Down, 5},  // the last item stays
      {-1, Qt::Key_Down, 1},  // nothing selected: the first real item
      {-1, Qt::Key_Up, -1},   {4, Qt::Key_Delete, -1}, {4, Qt::Key_Backspace, -1},
  };
  Form f;
  f.edit->SetItems({"-", "A=a", "B=b", "-", "C=c", "D=d"});
  for (const Case& c : cases) {
    f.edit->SetItemIndex(c.start);
    QTest::keyClick(f.edit, c.key);
    EXPECT_EQ(f.edit->ItemIndex(), c.expected) << "from " << c.start << " key " << c.key;
  }
  f.edit->SetReadOnly(true);
  f.edit->SetItemIndex(1);
  QTest::keyClick(f.edit, Qt::Key_Down);
  EXPECT_EQ(f.edit->ItemIndex(), 1);
}

// Selecting a separator and selecting past the end are errors of different types, and neither one
// changes the selection.
TEST(DropDownMenuEdit, SelectingASeparatorOrOutsideTheListIsAnError) {
  TDropDownMenuEdit edit;
  edit.SetItems({"A=a", "-", "B=b"});
  try {
    edit.SetItemIndex(1);
    FAIL() << "no error";
  } catch (const ESelectEditError& e) {
    EXPECT_STREQ(e.what(), "Illegal ItemIndex property. Unable to select seperator item!");
  }
  EXPECT_THROW(edit.SetItemIndex(3), kor::EListError);
  EXPECT_EQ(edit.ItemIndex(), -1);
}

// Items with "=" switch on names mode. `SelectValue` matches exactly, and `SelectByName` ignores
// case. New items select the remembered name again at its new index. Plain items switch names mode
// off and clear the selection, and then each item's name is its value.
TEST(SelectEdit, SelectionFollowsNamesValuesAndNewItems) {
  TDropDownMenuEdit edit;
  int changes = 0;
  edit.OnChange = [&](TCustomSelectEdit&) { ++changes; };
  edit.SetItems({"INSK=Bank", "AKSJE=Fond"});
  EXPECT_TRUE(edit.NamesMode());
  edit.SelectValue("Fond");
  EXPECT_EQ(edit.SelectedName(), "AKSJE");
  edit.SelectValue("fond");  // values match exactly
  EXPECT_EQ(edit.ItemIndex(), -1);
  edit.SelectByName(kor::Variant("aksje"));
  EXPECT_EQ(edit.ItemIndex(), 1);
  // New items: the remembered name is selected again wherever it stands.
  edit.SetItems({"BUDSJ=Budsjett", "AKSJE=Aksjefond", "INSK=Bank"});
  EXPECT_EQ(edit.ItemIndex(), 1);
  EXPECT_EQ(edit.ShownValue(), "Aksjefond");
  edit.SetItems({"Bank", "Fond"});
  EXPECT_FALSE(edit.NamesMode());
  EXPECT_EQ(edit.ItemIndex(), -1);
  edit.SelectByName(kor::Variant("Fond"));
  EXPECT_EQ(edit.SelectedName(), "Fond");
  EXPECT_EQ(edit.ShownValue(), "Fond");
  EXPECT_GE(changes, 5);
}
