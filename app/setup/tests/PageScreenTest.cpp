// Input pages on screen: the one-record box, the grid page, and the road a
// committed value takes (limits, triggers, connected pages, the callback).
#include <QLabel>
#include <QPlainTextEdit>

#include "screen/panel/KorCtrls.h"
#include "testsupport/qt/FocusedKeys.h"
#include "screen/grids/KorGrid.h"
#include "app/setup/tests/PageScreenFixture.h"

using namespace penvik;
using namespace penvik::testing;
using namespace screen;
using screen::testing::Pump;

namespace {

struct PageScreen : PageScreenFixture {
  // The grid page of the tabbed product group, shown.
  TPageSetup& ShowPlan(TMultiplePagesSetup& group) {
    group.SelectTab(1);
    Pump();
    return *group.GetPage(1);
  }
  // Keys typed into a grid cell; `typed` runs before the focus leaves the grid.
  void TypeIntoGrid(TPageSetup& page, int col, int row, const std::string& keys, const std::function<void()>& typed) {
    TKorGrid* grid = page.Grid();
    grid->setFocus(Qt::OtherFocusReason);
    grid->FocusCell(col, row);
    Pump();
    screen::testing::TypeToFocused(keys);
    typed();
    form.setFocus(Qt::OtherFocusReason);
    Pump();
  }
};

int Cell(const TKorPanel& panel, int pixels) { return pixels / panel.CharWidth() + 1; }

}  // namespace

TEST_F(PageScreen, OneRecordFieldsTakeTheirKindFromMaskAndLength) {
  auto group = Group("Produkt");
  TPageSetup& konto = *group->GetPage(0);
  ASSERT_NE(konto.Window(), nullptr);
  const TKorPage& page = *konto.Window()->Page();
  auto at = [&](const char* field) { return page.FindObject(konto.IndexOfField(field)); };
  // Ja/Nei fits a check field in 12 characters, not in 7 (2 + 3 + 5 = 10).
  EXPECT_NE(dynamic_cast<TKorCheck*>(at("VALG")), nullptr);
  EXPECT_NE(dynamic_cast<TKorCombo*>(at("VALG2")), nullptr);
  // MaxLen 200 on a box of 60 with labels of 20: a memo 40 wide and 200 div 40 x 8 div 10 = 4 rows.
  auto* memo = dynamic_cast<TKorChildWinOwner*>(at("NOTAT"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Width, 40 * panel->CharWidth());
  EXPECT_EQ(memo->Height, 4 * panel->RowHeight() - 3);
  EXPECT_EQ(memo->Control()->toolTip().toStdString(), "Fritt notat");
  // A field with a pop-up gets the pop-up edit and its button.
  EXPECT_NE(page.FindObject(-konto.IndexOfField("FOND")), nullptr);
  // Fields of up to 30 (the memo counts 30) after labels of 20 do not fit
  // two thirds of the box: the fields start 30 from its end.
  EXPECT_EQ(Cell(*panel, at("BELOP")->X), 1 + 60 - 30);
  // A shown field that is not editable is skipped; a zero number shows empty.
  EXPECT_EQ(at("TEKST")->State, osSkipped);
  EXPECT_EQ(at("BELOP")->State, osEditable);
  EXPECT_EQ(at("SUM")->GetStr(), "");
  // A tabbed group's page draws no caption; the group's spacing is the margin.
  EXPECT_EQ(konto.Window()->Caption, "");
  EXPECT_EQ(konto.Window()->BottomMargin, 2);
  EXPECT_FALSE(konto.Modified);
}

TEST_F(PageScreen, ACommittedValueIsCheckedTriggersAndIsReportedOnce) {
  auto group = Group("Produkt");
  TPageSetup& konto = *group->GetPage(0);
  const int belop = konto.IndexOfField("BELOP"), sum = konto.IndexOfField("SUM");
  Commit(konto, belop, "50");
  // Min 100 warns, the value stays and the change is still reported.
  EXPECT_EQ(LastBox(), "Input Error | Min. Bel\xF8p: 100");
  EXPECT_EQ(konto.GetValue("BELOP"), "50");
  // SUM is triggered by BELOP: its formula default runs again, on screen too,
  // and that refresh reports no change of its own.
  EXPECT_EQ(konto.GetValue("SUM"), "100,00");
  EXPECT_EQ(konto.Window()->GetValue(sum), "100,00");
  EXPECT_EQ(changes, (std::vector<std::string>{"Konto:BELOP"}));
  EXPECT_TRUE(konto.Modified);
  EXPECT_EQ(Count(kmChange, sum), 0);

  // Changing SUM itself does not touch BELOP.
  dialogs.boxes.clear();
  Commit(konto, sum, "7");
  EXPECT_EQ(konto.GetValue("BELOP"), "50");
  EXPECT_EQ(konto.GetValue("SUM"), "7,00");
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(changes.back(), "Konto:SUM");
}

TEST_F(PageScreen, ASelfTriggeredFieldIsRefreshedAfterTheOthers) {
  auto group = Group("Trig;Selv");
  TPageSetup& page = *group->GetPage(0);
  Commit(page, page.IndexOfField("BELOP"), "10");
  EXPECT_EQ(page.GetValue("SUM"), "20,00");
  // The user's SUM reaches EKSTRA first; then SUM takes its formula again.
  Commit(page, page.IndexOfField("SUM"), "5");
  EXPECT_EQ(page.GetValue("EKSTRA"), "6,00");
  EXPECT_EQ(page.GetValue("SUM"), "20,00");
}

TEST_F(PageScreen, ConnectedPagesAreWrittenOnceAndStopAtAPageWithoutTheRecord) {
  auto group = Group("Kobling");
  TPageSetup& a = *group->GetPage(0);
  TPageSetup& b = *group->GetPage(1);
  TPageSetup& flere = *group->GetPage(2);
  TPageSetup tabell;
  ASSERT_TRUE(tabell.LoadFromFile("Sider.spc", "Kobling;Tabell"));
  Commit(a, a.IndexOfField("TEKST"), "hei");
  EXPECT_EQ(b.GetValue("TEKST"), "hei");
  EXPECT_EQ(b.Window()->GetValue(b.IndexOfField("TEKST")), "hei");
  EXPECT_EQ(changes, (std::vector<std::string>{"A:TEKST"}));
  EXPECT_FALSE(b.Modified);

  // Record 2 of a grid page: the one-record page A ends the write-through,
  // so Tabell after it is not written either; record 0 reaches both.
  flere.SetValue("BELOP#2", "300");
  flere.PushToConnected(2, flere.IndexOfField("BELOP"));
  EXPECT_EQ(a.GetValue("BELOP"), "");
  EXPECT_EQ(tabell.GetValue("BELOP#2"), "");
  flere.SetValue("BELOP#0", "400");
  flere.PushToConnected(0, flere.IndexOfField("BELOP"));
  EXPECT_EQ(a.GetValue("BELOP"), "400");
  EXPECT_EQ(tabell.GetValue("BELOP#0"), "400");
}

TEST_F(PageScreen, F1ShowsTheFieldsHelpAndThePageKeyCallbackHearsEveryKey) {
  auto group = Group("Produkt");
  TPageSetup& konto = *group->GetPage(0);
  std::vector<std::pair<std::string, int>> help;
  FieldHelpHandler = [&](const std::string& file, int id) {
    help.emplace_back(file, id);
    return true;
  };
  int keys = 0;
  konto.SetOnPageKey([&](TPageSetup&, TKorMsg&) { ++keys; });
  for (const char* field : {"BELOP", "VALG"}) {
    TKorMsg msg;
    msg.Kind = kmKey;
    msg.Key = platform::ui::VK_F1;
    msg.Id = konto.IndexOfField(field);
    konto.HandleWinMessage(msg);
  }
  TKorMsg other;
  other.Kind = kmKey;
  other.Key = 'A';
  konto.HandleWinMessage(other);
  // A field without its own HelpID has the page's.
  EXPECT_EQ(help, (std::vector<std::pair<std::string, int>>{{"", 501}, {"", 500}}));
  EXPECT_EQ(keys, 3);
}

TEST_F(PageScreen, AGridPageShowsItsRecordsAndStoresWhatIsPasted) {
  auto group = Group("Produkt");
  TPageSetup& plan = *group->GetPage(1);
  group->ShowPage(1);
  Pump();
  TKorGrid* grid = plan.Grid();
  ASSERT_NE(grid, nullptr);
  const int belop = plan.GetDisplayIndex("BELOP"), dato = plan.GetDisplayIndex("DATO"),
            kode = plan.GetDisplayIndex("KODE");
  ASSERT_EQ(std::make_tuple(belop, dato, kode), std::make_tuple(0, 1, 2));
  // Records are rows under a header row of labels; a fresh page holds no dated record.
  EXPECT_EQ(grid->RowCount(), 6);
  EXPECT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(grid->GetCell(dato, 0), "Fra dato");
  EXPECT_EQ(grid->GetFieldValue(1, dato), "");
  EXPECT_EQ(grid->GetFieldValue(1, belop), "");
  // Pasting a 2 x 3 range (two fields of three records) is one change.
  grid->FocusCell(belop, 1);
  changes.clear();
  grid->PasteFromText("11\t01012026\r\n22\t01022026\r\n33\t01032026");
  Pump();
  EXPECT_EQ(changes, (std::vector<std::string>{"Plan:Records=0,1,1,3"}));
  EXPECT_EQ(plan.GetValue("BELOP#2"), "33");
  EXPECT_EQ(plan.GetValue("DATO#1"), "01022026");
  EXPECT_EQ(plan.GetValue("KODE#1"), "AB");  // its default, untouched
  EXPECT_TRUE(plan.Modified);
}

TEST_F(PageScreen, TheFirstValueOfAFreshRecordFillsTheRestWithDefaults) {
  auto group = Group("Produkt");
  TPageSetup& plan = *group->GetPage(1);
  TKorGrid* grid = plan.Grid();
  ASSERT_NE(grid, nullptr);
  // Records are rows: the cell of a field is (its position, the record + 1).
  const int belop = plan.GetDisplayIndex("BELOP"), dato = plan.GetDisplayIndex("DATO"),
            kode = plan.GetDisplayIndex("KODE");
  plan.SetValue("KODE#0", "");
  grid->SetFieldValue(1, kode, "");
  grid->SetFieldValue(1, belop, "");
  grid->SetFieldValue(1, dato, "01022026");
  changes.clear();
  plan.GridEditCell(dato, 1);
  plan.GridCommitEdit();
  EXPECT_EQ(grid->GetFieldValue(1, belop), "500");
  EXPECT_EQ(grid->GetFieldValue(1, kode), "AB");
  EXPECT_EQ(plan.GetValue("DATO#0"), "01022026");
  EXPECT_EQ(plan.GetValue("KODE#0"), "AB");
  EXPECT_EQ(changes, (std::vector<std::string>{"Plan:DATO#0"}));
  // A record that already holds a value is left as it is.
  grid->SetFieldValue(2, belop, "");
  grid->SetFieldValue(2, kode, "ZZ");
  grid->SetFieldValue(2, dato, "01032026");
  plan.StoreGridCell(dato, 2, false);
  EXPECT_EQ(grid->GetFieldValue(2, belop), "");
  EXPECT_EQ(grid->GetFieldValue(2, kode), "ZZ");
}

TEST(CompareDateTexts, DatesInOrderEmptyLast) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"01022026", "01032026", -1}, {"31122027", "01012026", 1}, {"15062026", "15062026", 0},
      {"", "01012026", 1},          {"0101202", "01012026", 1},  {"01012026", "", -1},
      {"", "1234567", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareDateTexts(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST_F(PageScreen, ASortFieldWithoutADateMaskCannotSort) {
  auto group = Group("Usortert;Liste");
  EXPECT_EQ(LastBox(), "Kan ikke sortere grid | Maske: A");
  ASSERT_NE(group->GetPage(0)->Grid(), nullptr);
}

TEST_F(PageScreen, AFreedPageIsNeverCalledByItsWindow) {
  auto group = Group("Kobling");
  TKorWin* window = group->GetPage(0)->Window();
  TKorObject* field = window->Page()->FindObject(0);
  ASSERT_NE(field, nullptr);
  // The pages go while the panel still shows them: messages, a rebuild and
  // painting reach only the windows.
  group.reset();
  changes.clear();
  field->Changed();
  window->PostRebuild();
  panel->viewport()->repaint();
  Pump();
  EXPECT_TRUE(changes.empty());
}

TEST_F(PageScreen, AFormulaLabelFollowsTheFieldThatTriggersIt) {
  auto group = Group("Trig;Etikett");
  TPageSetup& page = *group->GetPage(0);
  auto labels = [&] {
    std::vector<std::string> texts;
    for (TKorObject* o : page.Window()->Page()->Objects(olLabels))
      if (auto* label = dynamic_cast<TKorLText*>(o)) texts.push_back(label->Text);
    return texts;
  };
  EXPECT_EQ(page.GetLabel("SUM"), "");
  Commit(page, page.IndexOfField("BELOP"), "75");
  // The one-record page rebuilds once its message arrives.
  auto texts = labels();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "75"), texts.end());
  EXPECT_EQ(changes, (std::vector<std::string>{"Etikett:BELOP"}));
}

TEST_F(PageScreen, AFormulaLabelOfAGridPageIsItsHeaderCell) {
  auto group = Group("Trig;Tabell");
  TPageSetup& page = *group->GetPage(0);
  TKorGrid* grid = page.Grid();
  ASSERT_NE(grid, nullptr);
  // Records are columns: the labels are column 0, one row per field.
  const int belop = page.GetDisplayIndex("BELOP"), sum = page.GetDisplayIndex("SUM");
  grid->SetFieldValue(1, belop, "80");
  page.GridEditCell(1, belop);
  page.GridCommitEdit();
  EXPECT_EQ(page.GetValue("BELOP#0"), "80");
  EXPECT_EQ(grid->GetCell(0, sum), "80");
  EXPECT_EQ(changes, (std::vector<std::string>{"Tabell:BELOP#0"}));
}

TEST_F(PageScreen, TypingIntoTheGridIsStoredWhenTheFocusLeavesIt) {
  QLabel status(&form);
  form.StatusControl = &status;
  auto group = Group("Produkt");
  TPageSetup& plan = ShowPlan(*group);
  ASSERT_NE(plan.Grid(), nullptr);
  ASSERT_TRUE(plan.Grid()->isVisible());
  changes.clear();
  // Leaving the grid commits the pending cell and shows the field's hint.
  TypeIntoGrid(plan, plan.GetDisplayIndex("KODE"), 2, "QZ", [&] { EXPECT_TRUE(changes.empty()); });
  EXPECT_EQ(plan.GetValue("KODE#1"), "QZ");
  EXPECT_EQ(changes, (std::vector<std::string>{"Plan:KODE#1"}));
  EXPECT_EQ(status.text().toStdString(), "Kode for planen");
}

TEST_F(PageScreen, EnteringAFieldShowsItsHint) {
  QLabel status(&form);
  form.StatusControl = &status;
  auto group = Group("Produkt");
  TPageSetup& konto = *group->GetPage(0);
  konto.Window()->Page()->FocusId(konto.IndexOfField("NOTAT"));
  Pump();
  EXPECT_EQ(status.text().toStdString(), "Fritt notat");
}

TEST_F(PageScreen, RecordsKeepTheirValuesWhenTheGridSortsThem) {
  auto group = Group("Produkt");
  TPageSetup& plan = ShowPlan(*group);
  TKorGrid* grid = plan.Grid();
  ASSERT_NE(grid, nullptr);
  const int dato = plan.GetDisplayIndex("DATO"), belop = plan.GetDisplayIndex("BELOP");
  auto type = [&](int row, const std::string& keys) { TypeIntoGrid(plan, dato, row, keys, [] {}); };
  auto page = [&] {
    std::vector<std::string> lines;
    plan.GetValues(lines, smAllFields);
    return lines;
  };
  auto shown = [&] {
    std::vector<std::string> lines;
    for (int r = 1; r <= 3; ++r) {
      std::string date = grid->GetFieldValue(r, dato);
      if (!date.empty()) lines.push_back(date + "/" + grid->GetFieldValue(r, belop));
    }
    return lines;
  };
  type(1, "01032026");
  plan.SetValue("BELOP#0", "700");
  // An earlier date typed into the next record moves that record first: the
  // page's records move with it, and the fresh record gets its defaults.
  type(2, "01012026");
  EXPECT_EQ(shown(), (std::vector<std::string>{"01012026/500", "01032026/700"}));
  EXPECT_EQ(page(), (std::vector<std::string>{"BELOP#0=500", "DATO#0=01012026", "KODE#0=AB", "BELOP#1=700",
                                              "DATO#1=01032026", "KODE#1=AB"}));
  EXPECT_EQ(changes, (std::vector<std::string>{"Plan:DATO#0", "Plan:DATO#0"}));

  // A paste is sorted once it is stored; the page follows that order too.
  grid->FocusCell(belop, 3);
  grid->PasteFromText("900\t01022026");
  Pump();
  EXPECT_EQ(shown(), (std::vector<std::string>{"01012026/500", "01022026/900", "01032026/700"}));
  EXPECT_EQ(plan.GetValue("BELOP#1"), "900");
  EXPECT_EQ(plan.GetValue("DATO#2"), "01032026");
  EXPECT_EQ(plan.GetValue("BELOP#2"), "700");
}

TEST_F(PageScreen, AGridCellOutsideItsLimitsWarnsAndIsStoredAllTheSame) {
  auto group = Group("Produkt");
  TPageSetup& plan = ShowPlan(*group);
  changes.clear();
  TypeIntoGrid(plan, plan.GetDisplayIndex("BELOP"), 1, "5000", [] {});
  EXPECT_EQ(LastBox(), "Input Error | Max. Bel\xF8p: 1000");
  EXPECT_EQ(plan.GetValue("BELOP#0"), "5000");
  EXPECT_EQ(changes, (std::vector<std::string>{"Plan:BELOP#0"}));
}

// A number field takes a minus exactly when its lower limit allows a
// negative value, whatever its mask says; without a lower limit its mask
// decides. A minus refused says so with the least value the field holds.
TEST_F(PageScreen, AMinusFollowsTheLowerLimitAndARefusedOneIsSaid) {
  auto group = Group("Fortegn;Felter");
  TPageSetup& page = *group->GetPage(0);
  struct Row {
    const char* field;
    double value;
    const char* box;
  } rows[] = {
      {"BELOP", -7, ""},
      {"SUM", 7, "Input Error | Min. Sum: 0,00"},
      {"EKSTRA", 7, "Input Error | Min. Ekstra: 0,00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    dialogs.boxes.clear();
    page.Window()->Page()->FocusId(page.IndexOfField(row.field));
    Pump();
    screen::testing::TypeToFocused("-7");
    form.setFocus(Qt::OtherFocusReason);
    Pump();
    EXPECT_EQ(page.GetFloatValue(row.field), row.value);
    EXPECT_EQ(LastBox(), row.box);
  }
}
