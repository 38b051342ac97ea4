// The window builder: box arithmetic, display values, values by id, rebuilds
// and the picture of a built page.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include "screen/panel/KorCtrls.h"
#include "screen/grids/KorGrid.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/qt/ReferencePicture.h"
#include "testsupport/qt/WinFixture.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

namespace {

using WinTest = WinFixture;

// The cell column and row of an object (both from 1).
std::pair<int, int> CellOf(const TKorPanel& panel, const TKorObject& o) {
  // The column is X / CharWidth + 1, so with 6-pixel cells X = 6 gives column 2; the row subtracts
  // one pixel first, matching rows that start at a multiple of the row height plus one, as the
  // separator and frame checks below assume.
  return {o.X / panel.CharWidth() + 1, (o.Y - 1) / panel.RowHeight() + 1};
}

template <class T>
std::vector<T*> ObjectsOf(const TKorPage& page, TObjectList list) {
  std::vector<T*> out;
  for (TKorObject* o : page.Objects(list))
    if (auto* t = dynamic_cast<T*>(o)) out.insert(out.begin(), t);
  return out;
}

}  // namespace

TEST_F(WinTest, BoxesFollowTheirDefaultsAndTheRowsInUse) {
  // Every pixel figure below assumes the fixture's 6-pixel cells and 380-pixel panel.
  ASSERT_EQ(panel->CharWidth(), 6);
  ASSERT_EQ(panel->width(), 380);
  TKorEdit *first = nullptr, *second = nullptr;
  TKorWin* win = Window([&](TKorWin& w) {
    // Zero column, row and width take the defaults checked just below: column 1, row 1, 60 cells
    // wide.
    w.BeginBox(0, 0, 0, 0, "Innskudd");
    EXPECT_EQ(std::make_tuple(w.BoxCol, w.BoxRow, w.BoxWidth), std::make_tuple(1, 1, 60));
    w.AddBoxLabel("Bel\xF8p");
    first = w.AddEdit(1, 12, "1000", "N");
    w.AddBoxLabel("Rente");
    w.AddEdit(2, 8, "3", "N");
    w.EndBox();
    EXPECT_EQ(w.BoxRows, 3);
    w.BeginBox(0, 0, 0, 0, "");
    // The second box begins right after the first box's three rows.
    EXPECT_EQ(std::make_tuple(w.BoxCol, w.BoxRow, w.BoxWidth), std::make_tuple(1, 4, 60));
    second = w.AddEdit(3, 10, "", "N");
    w.EndBox();
  });
  const TKorPage& page = *win->Page();
  // The first label on row 2, column 2; right-aligned fields end at column 60.
  auto labels = ObjectsOf<TKorLText>(page, olLabels);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(CellOf(*panel, *labels[0]), std::make_pair(2, 2));
  // Each field as wide as its cells or, where the font's digits are wider
  // than a cell, as its widest number.
  EXPECT_EQ(CellOf(*panel, *first).second, 2);
  // Twelve cells are 72 pixels; a wider digit font widens the field to EditPixels instead.
  EXPECT_EQ(first->Width, std::max(12 * panel->CharWidth(), EditPixels(*panel, "N", 12)));
  // Right-aligned fields end at the box's last column: 60 * 6 = 360 pixels.
  EXPECT_EQ(first->X + first->Width, 60 * panel->CharWidth());
  EXPECT_EQ(CellOf(*panel, *second).second, 5);
  EXPECT_EQ(second->Width, std::max(10 * panel->CharWidth(), EditPixels(*panel, "N", 10)));
  EXPECT_EQ(second->X + second->Width, 60 * panel->CharWidth());
  // One separator, under the first content row; two frames of 3 and 2 rows.
  auto separators = ObjectsOf<TKorSeparator>(page, olSeparators);
  ASSERT_EQ(separators.size(), 1u);
  // With row height h this is 2h - 1: row 2 starts at h + 1, and the separator sits two pixels
  // above its end.
  EXPECT_EQ(separators[0]->Y, 1 * panel->RowHeight() + 1 + panel->RowHeight() - 2);
  auto frames = ObjectsOf<TKor3DBorder>(page, olFrames);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->Height, 2 * panel->RowHeight() + panel->LineHeight() + 3);
  // This is 3h - 1, two pixels above the start of row 4, where the second box begins.
  EXPECT_EQ(frames[1]->Y, 3 * panel->RowHeight() + 1 - 2);
  // The caption sits in the box's first row, in the caption style.
  auto captions = ObjectsOf<TKorAdvancedText>(page, olDisplays);
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0]->GetStr(), "Innskudd");
  EXPECT_EQ(CellOf(*panel, *captions[0]), std::make_pair(2, 1));
  EXPECT_EQ(win->UsedRows, 4 + 2 + 1 - 1);
  // The page is exactly UsedRows rows tall, with no margin.
  EXPECT_EQ(page.Height(), win->UsedRows * panel->RowHeight());
}

TEST_F(WinTest, APopupEditAndItsButtonShareTheFieldWidth) {
  struct Case {
    int align;
    int buttonColumn;
    int editColumn;
  };
  // Right-aligned at column 40, the two button cells (29-30) come before the ten-cell edit
  // (31-40); left-aligned after column 28, the edit takes 29-38 and the button 39-40.
  for (const Case& c : {Case{1, 29, 31}, Case{0, 39, 29}}) {
    TKorEdit* edit = nullptr;
    TKorWin* win = Window([&](TKorWin& w) {
      w.BeginBox(1, 0, 0, 0, "");
      w.SetFieldColumn(c.align == 1 ? 40 : 28, c.align);
      edit = w.AddPopupEdit(12, 12, "Fond", "A");
      w.EndBox();
    });
    // The button is found under the negated id of its edit, 12.
    TKorObject* button = win->Page()->FindObject(-12);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(CellOf(*panel, *edit).first, c.editColumn);
    // The twelve requested cells are shared: ten for the edit, two for the button.
    EXPECT_EQ(edit->Width, 10 * panel->CharWidth());
    EXPECT_EQ(edit->State, osHighlighted);
    // The pop-up buttons reach one pixel further than their cells.
    int buttonLeft = (c.buttonColumn - 1) * panel->CharWidth() - (c.align == 1 ? 0 : 1);
    EXPECT_EQ(button->X, buttonLeft) << c.align;
    EXPECT_EQ(button->Width, 2 * panel->CharWidth() + 1);
    win->SetVisible(false);
  }
}

TEST_F(WinTest, FieldsPastColumnAndRow255DoNotWrap) {
  TKorEdit* edit = nullptr;
  TKorWin* win = Window([&](TKorWin& w) {
    // The box starts at column 300, row 290, and is 20 cells wide.
    w.BeginBox(300, 290, 20, 0, "");
    edit = w.AddEdit(1, 10, "", "A");
    w.EndBox();
  });
  // The ten-cell field ends at the box's last column, 300 + 20 - 1 = 319, so it starts at 310; it
  // sits one row below the box's row.
  EXPECT_EQ(CellOf(*panel, *edit), std::make_pair(310, 291));
  EXPECT_EQ(win->UsedRows, 290 + 2);
}

TEST_F(WinTest, DisplayValuesTreatZeroAsEmptyAndKeepARightEdge) {
  TKorMaskText* right = nullptr;
  TKorWin* win = Window([&](TKorWin& w) {
    w.AddText(5, 2, 1, 10, w.Style(7), "12", "N");
    w.AddText(6, 2, 2, 0, nullptr, "abc", "A");
    right = w.Page()->Add<TKorMaskText>(olDisplays, 20, 3, 3, 1, 8, "123", "A", true);
  });
  // Both the numeric ("N") and the text ("A") display turn "0" into an empty value.
  win->SetValue(5, "0");
  EXPECT_EQ(win->GetValue(5), "");
  win->SetValue(6, "0");
  EXPECT_EQ(win->GetValue(6), "");
  TKorObject* left = win->Page()->FindObject(6);
  // A display added with width 0 keeps that width after a value is set.
  EXPECT_EQ(left->Width, 0);
  int edge = right->X + right->Width;
  // Seven characters make 7 * 6 = 42 pixels, and X moves left so that the right edge stays where
  // it was.
  right->SetStr("1234567");
  EXPECT_EQ(right->X + right->Width, edge);
  EXPECT_EQ(right->Width, 7 * panel->CharWidth());
  // A label placed outside a build where one stood replaces it.
  win->AddLabel(2, 4, "Gammel");
  win->AddLabel(2, 4, "Ny");
  auto labels = ObjectsOf<TKorLText>(*win->Page(), olLabels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->Text, "Ny");
  // Replacing a label shows no message box.
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(WinTest, AnIdNotOnThePageIsReportedAndGivesNothing) {
  TKorWin* win = Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.AddEdit(1, 10, "x", "A");
    w.EndBox();
  });
  // A missing id yields an empty value and one message box per lookup, holding the id that was
  // asked for.
  EXPECT_EQ(win->GetValue(7), "");
  win->SetValue(8, "y");
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Finner ikke objekt");
  EXPECT_EQ(dialogs.boxes[0].text, "ID=7");
  EXPECT_EQ(dialogs.boxes[1].text, "ID=8");
  // Lookups of ids that do exist still work after the reports.
  EXPECT_EQ(win->GetValue(1), "x");
}

TEST_F(WinTest, APageWithAFocusedFieldAMemoAndAGridRebuildsCleanly) {
  int builds = 0;
  TKorWin* win = Window([&](TKorWin& w) {
    ++builds;
    w.BeginBox(0, 0, 0, 0, "Side");
    w.AddBoxLabel("Navn");
    w.AddEdit(1, 20, "Kari", "A");
    w.AddCombo(2, 12, "INSK", "Bank [INSK]\\Fond [AKSJE]");
    w.AddMemo(3, 30, 2, "notat", 100);
    w.NextRow();
    auto* grid = new TKorGrid(&form);
    grid->SetColCount(3);
    grid->SetRowCount(4);
    w.AddChildWindow(4, 30, 3, grid);
    w.NextRow();
    w.EndBox();
  });
  // Each round focuses the edit, types on odd rounds and posts a rebuild, so rebuilds happen while
  // a field has focus and has pending input.
  for (int i = 0; i < 20; ++i) {
    TKorObject* edit = win->Page()->FindObject(1);
    edit->Focus();
    Pump();
    if (i % 2) Key(Qt::Key_A);
    win->PostRebuild();
    Pump();
  }
  // One initial build plus one for each of the 20 posted rebuilds.
  EXPECT_EQ(builds, 21);
  // After the last rebuild the edit holds the builder's value, even though keys were typed into
  // it.
  EXPECT_EQ(win->GetValue(1), "Kari");
  int grids = 0;
  // Rebuilding twenty times leaves a single grid widget among the viewport's children.
  for (QWidget* child : panel->viewport()->findChildren<QWidget*>()) grids += dynamic_cast<TKorGrid*>(child) != nullptr;
  EXPECT_EQ(grids, 1);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(WinTest, TheSpeedButtonBarOfAPopupFormHoldsButtons) {
  // The window outlives the form's panels, as the setup engine's windows do.
  std::unique_ptr<TKorWin> bar;
  TfoPopUp popup(&form, "Velg", 2, 2, 60, 12, 1);
  TKorWin* win = nullptr;
  // The constructor sets win through the pointer it is given; bar owns the window and, declared
  // first, is destroyed last.
  bar = std::make_unique<TKorWin>(&win, popup.pnSpeedBtns, 1);
  win->OnMsg = [&](TKorMsg& m) {
    // The speed button is created when the window's init message arrives during Build.
    if (m.Kind == kmInit) TKorSpeedButtonRC::Create(win->Page(), 1, 1, 1, 4, &PopupGlyph());
  };
  win->Build();
  EXPECT_NE(win->Page()->FindObject(1), nullptr);
  EXPECT_FALSE(PopupGlyph().Empty());
  // An unknown resource name yields an empty bitmap.
  EXPECT_TRUE(LoadResourceBitmap("FINNES_IKKE").Empty());
  // Cleared so that no later message reaches a handler whose captured locals are gone.
  win->OnMsg = nullptr;
}

TEST_F(WinTest, ABuiltPageMatchesItsReference) {
  TKorEdit* focused = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "Innskudd");
    w.AddBoxLabel("Navn");
    w.SetFieldColumn(20, 0);
    w.AddEdit(1, 24, "Kari Nordmann", "A");
    w.SetFieldColumn(0, 1);
    w.AddBoxLabel("Bel\xF8p");
    focused = w.AddEdit(2, 12, "25000", "N");
    w.AddBoxLabel("Konto");
    w.SetFieldColumn(40, 1);
    w.AddPopupEdit(3, 14, "Bank", "A");
    w.EndBox();
    w.BeginBox(0, 0, 0, 0, "Valg");
    w.AddBoxLabel("Type");
    w.AddCombo(4, 16, "AKSJE", "Bank [INSK]\\Fond [AKSJE]");
    w.AddBoxLabel("Skatt");
    w.AddCheck(5, 14, "1", "Ja [1]\\Nei [0]");
    w.EndBox();
    // The button sits on the row after the last one the boxes used.
    TKorButton::Create(w.Page(), 6, 46, w.UsedRows + 1, 14, "&Beregn");
  });
  // The reference shows the numeric field with focus, so focus must have settled before Render.
  focused->Focus();
  Pump();
  ASSERT_TRUE(focused->IsFocused());
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(Render(), "built_page.png");
}

TEST_F(WinTest, ManyFieldsShareOneWindowOfEachKind) {
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    for (int i = 0; i < 8; ++i) {
      // Odd i gives right alignment, even i the default, so fields of both alignments are created.
      w.SetFieldColumn(0, i % 2);
      w.AddEdit(10 + i, 10, "", "A");
      w.AddCombo(20 + i, 10, "A", "A [A]\\B [B]");
      w.AddCheck(30 + i, 12, "1", "Ja [1]\\Nei [0]");
    }
    w.EndBox();
  });
  // The focus visits edits of both alignments (10, 11, 12), a combo (20, 21) and a check box (30).
  for (int id : {10, 11, 20, 30, 12, 21}) {
    panel->VisiblePages().front()->FindObject(id)->Focus();
    Pump();
  }
  int edits = 0, lists = 0, others = 0;
  for (QWidget* child : panel->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<QLineEdit*>(child)) ++edits;
    else if (qobject_cast<QListWidget*>(child)) ++lists;
    else ++others;
  }
  // Twenty-four fields produce only four direct child widgets of the viewport: two line edits, one
  // list and one other.
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(others, 1);
  // At most one of them is shown: the one over the focused field.
  int shown = 0;
  for (QWidget* child : panel->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) shown += child->isVisible();
  EXPECT_EQ(shown, 1);
}
