#pragma once
// The toolkit's record grid on screen: the window-free grid data (records,
// masks, maps, clipboard text) shown by the draw grid, with a masked cell
// editor, a shared choice list for choice fields, check cells, the keys the
// grid handles before the draw grid, cut, copy and paste as tab-separated
// text, and the drawing of every kind of cell with row and column colours.
//
// A grid built in code calls Loaded() once it is set up, as a form would.
#include <QListWidget>
#include <functional>
#include <string>

#include "screen/grids/DrawGridView.h"
#include "screen/core/KorGridData.h"

namespace screen {

class TKorGrid;

// The platform grid the record grid stands on.
class TGridLL : public TDrawGridView {
 public:
  using TDrawGridView::TDrawGridView;
};

// The in-place editor of edit cells. Cut, copy and paste (the keys, the
// window's menu) act on the text being typed; a paste of several cells
// (text with tabs or line breaks) goes into the grid from this cell on, as
// onto a cell that is not open.
class TKorCellTextEditor : public platform::ui::InplaceEdit, public platform::ui::ClipboardHandler {
 public:
  explicit TKorCellTextEditor(TKorGrid* grid);

  bool Focused() const { return focused_; }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  bool ReplaceOnFirstKey() const { return replaceOnFirstKey_; }
  void SetReplaceOnFirstKey(bool on) { replaceOnFirstKey_ = on; }
  const TEditSnapshot& Snapshot() const { return snapshot_; }
  // Sets the text without taking it as the user's change.
  void SetTextQuietly(const std::string& text);
  // The grid is going: no more writes into it.
  void Detach() { detached_ = true; }
  // What leaving the cell does with the text typed into it: its decimals
  // padded, the cell stored, its record re-sorted.
  void TakeEntry();

  void CutToClipboard() override { cut(); }
  void CopyToClipboard() override { copy(); }
  void PasteFromClipboard() override;
  // The middle click: the desktop's primary selection, at the caret.
  void PasteSelection();
  // A triple click selected the whole text: what is typed replaces it.
  void SelectWhole() override;
  // The editor opened on a cell with its text selected, as when it was
  // made: what is typed replaces it, also in a cell opened again by Enter.
  void UpdateContents() override;

 protected:
  void KeyDown(int& key, platform::ui::TShiftState shift) override;
  // A figure dropped reads as one pasted.
  void dropEvent(QDropEvent* event) override;
  // The line's own menu, its "Lim inn" the cell's paste.
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The middle click pastes the desktop's primary selection as a paste does.
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A double click on a figure or a date selects it whole.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void Change() override;
  void FocusGained() override;
  void FocusLost() override;

 private:
  friend class TKorGrid;
  TKorGrid* grid_;
  bool focused_ = false;
  bool modified_ = false;
  bool replaceOnFirstKey_ = true;
  bool quiet_ = false;
  bool detached_ = false;
  bool givingWay_ = false;  // closing for a paste of several cells: nothing typed is taken
  TEditSnapshot snapshot_;
  // The text shown when its comma was typed as "."; empty otherwise.
  std::string pointText_;
  // Every paste road ends here with the text it brings.
  void PasteText(const std::string& text);
  void PasteText(const QString& text);
  // Makes every letter a case cannot hold "?" and tells how many in a box
  // named by the column. True when the text was changed.
  bool KeepHeldByCase();
  // Whether the open cell reads what is pasted as figures typed.
  bool TakesFigures() const;
  // The date format of the open cell when it holds a date, whose paste is
  // read as a date typed; empty otherwise.
  std::string DateFormat() const;
};

// The drop-down list of choice cells, one per grid.
class TGridCombo : public QListWidget {
 public:
  TGridCombo(TKorGrid* grid, QWidget* parent);
  int LastIndex() const { return lastIndex_; }
  void SelectItem();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void BackToGrid();
  TKorGrid* grid_;
  int lastIndex_ = -1;
};

class TKorGrid : public TGridLL, public TKorGridCore {
 public:
  using TDrawCellEvent = std::function<void(TKorGrid* sender, int col, int row, const QRect& rect,
                                            platform::ui::TGridDrawState state)>;

  explicit TKorGrid(QWidget* parent = nullptr);
  ~TKorGrid() override;

  // The logical counts and sizes; the draw grid's are its displayed ones.
  using TKorGridCore::ColCount;
  using TKorGridCore::FixedCols;
  using TKorGridCore::FixedRows;
  using TKorGridCore::RowCount;
  using TKorGridCore::SetColCount;
  using TKorGridCore::SetDefaultColWidth;
  using TKorGridCore::SetDefaultRowHeight;
  using TKorGridCore::SetFixedCols;
  using TKorGridCore::SetFixedRows;
  using TKorGridCore::SetRowCount;

  // The step a form runs once the grid's properties are set.
  void Loaded();
  void UpdateEditOption();
  TKorCellTextEditor* CellEditor() const;
  TGridCombo* Combo() const { return combo_; }
  void OpenChoiceList();

  void CopyToClipboard() override;
  void CutToClipboard() override;
  void PasteFromClipboard() override;
  void DeleteFormattedChar(int key, bool cut);
  // Ctrl with an operator key on the current cell opens the calculator there.
  void CalculatorKeyHere(int& key, platform::ui::TShiftState shift);

  QRect LogicalCellRect(int col, int row) const;
  void CellAtPoint(int x, int y, int& col, int& row) const { MouseToCell(x, y, col, row); }
  int PressedColumn() const { return pressedCol_; }

  void DeleteRow(int row) override;
  void KeyDown(int& key, platform::ui::TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(Qt::MouseButton button, platform::ui::TShiftState shift, int x, int y) override;
  void MouseUp(Qt::MouseButton button, platform::ui::TShiftState shift, int x, int y) override;
  bool WantsTab(platform::ui::TShiftState shift) const override;
  bool SelectCell(int col, int row) override;
  void Click() override;

  // A date typed into a date cell is read as a date field reads it ("15"
  // the next 15th, "010327" 01.03.2027) and shown whole; false, with the
  // cell as typed, when it is no date. Nothing else is asked of other cells.
  bool TakeTypedDate();
  // Takes the cell being typed in as leaving the grid would, the focus
  // staying: the typed date read, the cell's entry taken, a record waiting
  // for its sorted place sorted, OnExit told.
  // False when the typed date is no date: "Dato er ikke korrekt" is told and
  // the cell keeps what was typed.
  bool TakeEntry();
  // Whether a paste of the text goes into several cells: it holds a tab or
  // a line break.
  static bool PastesCells(const std::string& text);
  // A paste of several cells while the current cell is open: what was
  // typed there gives way, unread, and the cells take the paste as when
  // the cell is not open.
  void PasteOverOpenCell(const std::string& text);

  std::function<void(TKorGrid* sender)> OnClick;
  // A note drawn in red in an empty cell (logical column and row) in place
  // of its text; the cell keeps its empty text.
  std::function<std::string(int col, int row)> OnCellNote;
  // The focus left the grid and its editor for another control, with every
  // typed date whole; a date refused keeps the focus in its cell instead.
  // TakeEntry tells it too: what was typed is taken as on leaving.
  std::function<void(TKorGrid* sender)> OnExit;
  TDrawCellEvent OnDrawCell;

 protected:
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, platform::ui::TGridDrawState state) override;
  platform::ui::InplaceEdit* CreateEditor() override;
  std::string GetEditText(int col, int row) override;
  bool event(QEvent* event) override;
  void ChoiceMaskParsed() override;

 private:
  friend class TKorCellTextEditor;
  friend class TGridCombo;

  void EditCellKeyPress(char& key);
  // A paste onto the grid's cells: a paste within the row being typed keeps
  // its record there, as typing does, until the row is left.
  void PasteCells(const std::string& text);
  // The editor's text of a cell changed by the user's hand.
  void NoteTyped(int col, int row);
  // Says the typed date is no date, then gives its cell the focus again.
  void RefuseTypedDate();
  // The sort cell of the current record was left: the record keeps its row
  // while the row stays current, and goes to its sorted place once the row
  // is left (ResortRowLeft), so the keys typed on along the line and on to
  // the next line land where they were typed, never on a record that moved
  // into the row meanwhile.
  void HoldRowUnsorted() { rowUnsorted_ = true; }
  // Re-sorts the record of the row just left, or the current one when the
  // entry is taken where it stands; the current cell stays on its record.
  void ResortRowLeft(int record);
  void FocusChanged(QWidget* old, QWidget* now);
  void DrawTextCell(QPainter& painter, const QRect& rect, const std::string& text, bool right);
  void DrawCheckCell(QPainter& painter, const QRect& rect, const std::string& text);
  void DrawChoiceCell(QPainter& painter, const QRect& rect, const std::string& text, int col, int row,
                      platform::ui::TGridDrawState state);

  // ---- What the record grid's view adds
  void SetEditorText(const std::string& text) override;
  TGridColor GridFontColor() const override { return platform::ui::clWindowText; }
  int FontSizePoints() const override;
  int TextWidthPixels(const std::string& text) const override;

  TGridCombo* combo_ = nullptr;
  int pressedCol_ = -1;
  bool keyPressHeard_ = false;  // set while a typed key is being handled
  // The cell whose text the user typed and no check has taken yet.
  int typedCol_ = -1, typedRow_ = -1;
  bool dateRefusal_ = false;  // the refusal of a typed date is under way
  bool moving_ = false;       // a move of the current cell is under way
  int rowLeft_ = -1;          // the record current before the move under way
  bool rowUnsorted_ = false;  // the current record waits for its sorted place
  int landedResorts_ = 0;     // records re-sorted after a move or a press landed
  // The first press of the last click series: the displayed cell under it,
  // the current cell it landed on, and whether a record re-sorted meanwhile.
  struct TPress {
    int col = -1, row = -1;
    int landedCol = -1, landedRow = -1;
    bool moved = false;
  } lastPress_;
  QMetaObject::Connection focusWatch_;
};

}  // namespace screen
