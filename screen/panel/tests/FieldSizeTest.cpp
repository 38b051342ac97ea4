// Fields as wide as what they show in the panel's font: a masked edit shows
// its widest text whole in the real edit, a choice field its widest choice
// beside its button, a pop-up button stays beside its edit, and an
// auto-sized grid column shows its figures whole.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>

#include "screen/panel/KorCtrls.h"
#include "screen/grids/KorGrid.h"
#include "testsupport/qt/WinFixture.h"

using namespace screen;
using namespace screen::testing;

namespace {

using FieldSize = WinFixture;

// The right edge of a field column: where right-aligned fields end.
int RightEdge(const TKorPanel& panel, int boxColumn, int fieldColumn) {
  return (boxColumn + fieldColumn - 1) * panel.CharWidth();
}

}  // namespace

// Clicked into and sent to its end, the real edit still shows the text's
// first character: nothing of it scrolled out of sight. Right-aligned fields
// keep their right edge at the field column.
TEST_F(FieldSize, AMaskedEditShowsItsWidestTextWhole) {
  struct Case {
    const char* mask;
    int width;
    int align;  // 1 right, 0 left
    const char* value;
    const char* shown;
  } cases[] = {
      {"DD.MM.YYYY", 10, 0, "15122026", "15.12.2026"},
      {"DD.MM.YYYY", 10, 1, "15122026", "15.12.2026"},
      {"T2", 14, 0, "888888888", "888.888.888,00"},
      {"T2", 14, 1, "888888888", "888.888.888,00"},
      {"N3", 7, 1, "888", "888,000"},
      {"N0", 2, 0, "88", "88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + (c.align == 1 ? " right" : " left"));
    TKorEdit* edit = nullptr;
    TKorWin* win = Window([&](TKorWin& w) {
      w.BeginBox(1, 0, 0, 0, "");
      w.SetFieldColumn(c.align == 1 ? 40 : 20, c.align);
      w.AddBoxLabel("Startdato");
      edit = w.AddEdit(1, c.width, c.value, c.mask);
      w.EndBox();
    });
    if (c.align == 1) {
      EXPECT_EQ(edit->X + edit->Width, RightEdge(*panel, 1, 40));
    }
    Click(edit, 4, 5);
    auto* shared = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->text().toStdString(), c.shown);
    // The line edit keeps 2 pixels of air on each side of its text.
    EXPECT_LE(QFontMetrics(shared->font()).horizontalAdvance(shared->text()) + 4, shared->contentsRect().width());
    Key(Qt::Key_End);
    EXPECT_EQ(shared->cursorPosition(), static_cast<int>(std::string(c.shown).size()));
    EXPECT_EQ(shared->cursorPositionAt(QPoint(2, shared->height() / 2)), 0);
    win->SetVisible(false);
  }
}

// The widest choice's text ends before the drop-down box at the field's
// right; a right-aligned choice field still ends at the field column.
TEST_F(FieldSize, AChoiceFieldShowsItsWidestChoiceBesideItsButton) {
  const std::string choices = "Trinnvis, over hver grense[1]\\Hele saldoen[2]";
  for (int align : {0, 1}) {
    SCOPED_TRACE(align);
    TKorCombo* combo = nullptr;
    TKorWin* win = Window([&](TKorWin& w) {
      w.BeginBox(1, 0, 0, 0, "");
      w.SetFieldColumn(align == 1 ? 58 : 20, align);
      combo = w.AddCombo(1, 16, "1", choices);
      w.EndBox();
    });
    // The text starts 3 pixels in; the box takes the last 17.
    EXPECT_LE(combo->X + 3 + panel->TextPixels("Trinnvis, over hver grense"), combo->X + combo->Width - 17);
    if (align == 1) {
      EXPECT_EQ(combo->X + combo->Width, RightEdge(*panel, 1, 58));
    }
    win->SetVisible(false);
  }
}

// An edit its mask widened keeps its pop-up button beside it, not over it.
TEST_F(FieldSize, APopupButtonStaysBesideAWidenedEdit) {
  for (int align : {0, 1}) {
    SCOPED_TRACE(align);
    TKorEdit* edit = nullptr;
    TKorWin* win = Window([&](TKorWin& w) {
      w.BeginBox(1, 0, 0, 0, "");
      w.SetFieldColumn(align == 1 ? 40 : 20, align);
      edit = w.AddPopupEdit(12, 12, "15122026", "DD.MM.YYYY");
      w.EndBox();
    });
    TKorObject* button = win->Page()->FindObject(-12);
    ASSERT_NE(button, nullptr);
    EXPECT_GT(edit->Width, 10 * panel->CharWidth());
    // The pop-up buttons reach one pixel further than their cells.
    if (align == 1) {
      EXPECT_EQ(button->X + button->Width - 1, edit->X);
      EXPECT_EQ(edit->X + edit->Width, RightEdge(*panel, 1, 40));
    } else {
      EXPECT_EQ(button->X + 1, edit->X + edit->Width);
    }
    win->SetVisible(false);
  }
}

// An auto-sized report column holds its longest figure whole, also where
// the characters are wider than the grid's rule of thumb for them.
TEST_F(FieldSize, AnAutoSizedColumnShowsItsFiguresWhole) {
  TKorGrid grid(&form);
  QFont font("Tahoma");
  font.setPointSize(10);
  grid.setFont(font);
  grid.SetColCount(2);
  grid.SetRowCount(4);
  grid.SetMaskList({"ER;8;T2;R", "ER;8;T2;R"});
  const char* texts[][2] = {{"Renter", "Uttak"}, {"5,00", "0,00"}, {"101,44", "1.383,14"}, {"106,44", "10.106,44"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) grid.SetCell(c, r, texts[r][c]);
  for (int c = 0; c < 2; ++c) {
    grid.AutoSizeColumn(c);
    for (int r = 0; r < 4; ++r)
      // A right-aligned text keeps 4 pixels from each side of its cell.
      EXPECT_LE(QFontMetrics(grid.font()).horizontalAdvance(texts[r][c]) + 8, grid.GetColumnWidth(c)) << texts[r][c];
  }
}
