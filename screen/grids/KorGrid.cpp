#include "screen/grids/KorGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

#include "platform/ui/DialogService.h"
#include "platform/ui/KeyMap.h"
#include "screen/controls/LineEditAdapter.h"
#include "screen/core/FastEditRules.h"
#include "screen/forms/KorForm.h"
#include "screen/forms/FieldNavigator.h"
#include "screen/controls/MemoEntry.h"
#include "library/text/KorText.h"
#include "platform/ui/PostedMessages.h"
#include "platform/ui/WinHelpers.h"

namespace screen {

using namespace platform::ui;

namespace {

constexpr int WM_EDITED = WM_USER;            // a key was handled: OnEditCell when the editor changed
constexpr int WM_UPDATE_EDIT = WM_USER + 3;   // run UpdateEditOption once the loop turns

bool IsEditKind(unsigned char kind) { return kind == ckEdit || kind == ckRightEdit; }

// The panel a grid sits on, directly or through the panel's viewport.
TFieldNavigator* PanelOf(QWidget* widget) {
  for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
    if (auto* panel = dynamic_cast<TFieldNavigator*>(p)) return panel;
    if (p != widget->parentWidget()) break;
  }
  return nullptr;
}

}  // namespace

// ---- The cell editor -------------------------------------------------------------------

TKorCellTextEditor::TKorCellTextEditor(TKorGrid* grid) : InplaceEdit(grid), grid_(grid) {}

void TKorCellTextEditor::SetTextQuietly(const std::string& text) {
  quiet_ = true;
  SetText(text);
  quiet_ = false;
}

void TKorCellTextEditor::FocusGained() {
  if (detached_) return;
  focused_ = true;
  snapshot_ = grid_->SnapshotOfCurrent();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, ToQColor(grid_->CellColor(snapshot_.Col, snapshot_.Row)));
  setPalette(palette);
}

void TKorCellTextEditor::FocusLost() {
  focused_ = false;
  if (detached_ || givingWay_) return;
  // A menu opened over the cell is no leave of it: the cell stays open as
  // typed, its selection too, for the menu's cut, copy and paste.
  if (LostFocusReason() == Qt::PopupFocusReason) return;
  // A typed date that is no date stays in its cell, unsorted and unpadded,
  // until the user mends it; the grid refuses the move or the exit.
  if (!grid_->TakeTypedDate()) return;
  TakeEntry();
}

void TKorCellTextEditor::TakeEntry() {
  if (snapshot_.Col < grid_->ColCount() && snapshot_.Row < grid_->RowCount()) {
    std::string text = GetText();
    // An amount is left in its own form: digits pasted in groups joined,
    // øre typed into whole kroner rounded.
    if (snapshot_.FormatKind == mkAmount && AmountValue(snapshot_.Format, text) != RemoveThousandSeparators(text))
      text = FormatValue(mkAmount, snapshot_.Format, AmountValue(snapshot_.Format, text));
    if (snapshot_.Decimals > 0) PadDecimals(text, snapshot_.Decimals);
    if (snapshot_.Decimals > 0 || text != GetText()) {
      if (text != GetText()) SetTextQuietly(text);
      grid_->StoreCellText(snapshot_.Col, snapshot_.Row, text);
      if (grid_->OnChange) grid_->OnChange(snapshot_.Col, snapshot_.Row);
    }
  }
  if (grid_->SortIndex() >= 0 && grid_->SortIndex() == snapshot_.Field && snapshot_.Record < grid_->RecordCount())
    grid_->HoldRowUnsorted();
  // Still in the cell: the record may have moved, and the cell with it.
  if (focused_) snapshot_ = grid_->SnapshotOfCurrent();
}

bool TKorCellTextEditor::KeepHeldByCase() {
  const QString shown = text();
  int replaced = 0;
  const QString held = HeldByCase(shown, replaced);
  if (held == shown) return false;
  int before = 0;
  const int caret = static_cast<int>(HeldByCase(shown.left(cursorPosition()), before).size());
  // Comes back here with the text the case holds, which goes on as typed.
  setText(held);
  setCursorPosition(caret);
  if (replaced > 0) {
    int col = 0, row = 0;
    grid_->CellOfField(0, snapshot_.Field, col, row);
    std::string caption = grid_->GetCell(col, row);
    if (caption.empty()) caption = "Tekst";
    TMemoEntry entry;
    entry.replaced = replaced;
    const std::string told = MemoEntryMessage(entry, 0);
    // Once the entry is done with, so the box does not come between the
    // cell and its text.
    RunAfter(this, 0, [caption, told] { ShowErrorMessage(caption, told); });
  }
  return true;
}

void TKorCellTextEditor::Change() {
  if (!focused_ || quiet_ || detached_) return;
  // Letters a case cannot hold become "?", and the user is told, whatever
  // road they came in by.
  if (KeepHeldByCase()) return;
  if (grid_->AutoExpand) grid_->ExpandAt(snapshot_.Col, snapshot_.Row);
  if (snapshot_.Col >= grid_->ColCount() || snapshot_.Row >= grid_->RowCount()) return;
  grid_->StoreCellText(snapshot_.Col, snapshot_.Row, GetText());
  grid_->NoteTyped(snapshot_.Col, snapshot_.Row);
  if (grid_->OnChange) grid_->OnChange(snapshot_.Col, snapshot_.Row);
  modified_ = true;
  // Text pasted, cut or dropped in the editor is an edit as a typed key is.
  PostMessage(grid_, WM_EDITED, snapshot_.Col, snapshot_.Row);
}

void TKorCellTextEditor::PasteFromClipboard() { PasteText(QApplication::clipboard()->text()); }

void TKorCellTextEditor::PasteSelection() {
  if (isReadOnly()) return;
  if (const std::optional<QString> selected = PrimarySelectionText()) {
    // Pasted where the middle click put the caret, not over a selection.
    deselect();
    PasteText(*selected);
  }
}

void TKorCellTextEditor::PasteText(const QString& text) {
  // Text goes in as it came, its letters a case cannot hold made "?" and
  // told as those typed are; figures, dates and cells read as before.
  if (text.isEmpty()) return;
  const std::string text1252 = ToText1252(text);
  if (TakesFigures() || !DateFormat().empty() || (!detached_ && TKorGrid::PastesCells(text1252))) {
    PasteText(text1252);
    return;
  }
  insert(text);
}

bool TKorCellTextEditor::TakesFigures() const {
  return !detached_ && focused_ && IsPastedNumberKind(static_cast<TMaskKind>(snapshot_.FormatKind)) && !isReadOnly();
}

std::string TKorCellTextEditor::DateFormat() const {
  if (detached_ || !focused_ || isReadOnly() || snapshot_.FormatKind != mkLiteral) return {};
  return DateFormatOfLine(snapshot_.Format);
}

void TKorCellTextEditor::PasteText(const std::string& text) {
  // Nothing to paste: what is selected stays.
  if (text.empty()) return;
  if (!detached_ && TKorGrid::PastesCells(text)) {
    grid_->PasteOverOpenCell(text);
    return;
  }
  if (TakesFigures()) {
    // A figure pasted reads as the same figures typed; what is no figure
    // of the cell is told and leaves the cell as it was.
    if (PasteNumber(*this, snapshot_.Format, snapshot_.SignAllowed, text)) pointText_.clear();
    return;
  }
  if (const std::string format = DateFormat(); !format.empty()) {
    // Put in as it stands, a date pasted into a part of the date made
    // another ("01.03.01.09.2027" kept as 01.03.2001).
    if (PasteDate(*this, format, text)) replaceOnFirstKey_ = false;
    return;
  }
  insert(FromText1252(text));
}

void TKorCellTextEditor::dropEvent(QDropEvent* event) {
  // A drop from another program lands on the cell still open while that
  // program has the keyboard: the cell took its entry when the focus went,
  // and takes the drop as the grid takes a paste onto its current cell.
  if (!detached_ && !focused_ && !isReadOnly()) {
    const std::string text = DroppedText(*this, *event);
    if (!text.empty()) {
      grid_->PasteOverOpenCell(text);
      return;
    }
  }
  if (TakesFigures() || !DateFormat().empty()) {
    const std::string text = DroppedText(*this, *event);
    if (!text.empty()) {
      GuardEvent([&] { PasteText(text); });
      return;
    }
  }
  InplaceEdit::dropEvent(event);
}

void TKorCellTextEditor::contextMenuEvent(QContextMenuEvent* event) {
  ShowEditMenu(*this, *event, [this] { PasteFromClipboard(); });
}

void TKorCellTextEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  InplaceEdit::mouseDoubleClickEvent(event);
  // A figure is one word: "10.000,00" is taken whole, not "000"; so is a
  // date, not its month or its year alone.
  if (event->button() == Qt::LeftButton && focused_ && !detached_ &&
      (IsPastedNumberKind(static_cast<TMaskKind>(snapshot_.FormatKind)) ||
       (snapshot_.FormatKind == mkLiteral && !DateFormatOfLine(snapshot_.Format).empty())))
    SelectWhole();
}

void TKorCellTextEditor::mouseReleaseEvent(QMouseEvent* event) {
  // The line's own middle click would put the selection in as it stands.
  if (IsMiddleClick(*event)) {
    GuardEvent([this] { PasteSelection(); });
    event->accept();
    return;
  }
  InplaceEdit::mouseReleaseEvent(event);
}

void TKorCellTextEditor::UpdateContents() {
  InplaceEdit::UpdateContents();
  replaceOnFirstKey_ = true;
  pointText_.clear();
}

void TKorCellTextEditor::SelectWhole() {
  InplaceEdit::SelectWhole();
  replaceOnFirstKey_ = true;
}

void TKorCellTextEditor::KeyDown(int& key, TShiftState shift) {
  if (detached_) return;
  if (IsPasteKey(key, shift)) {
    PasteFromClipboard();
    key = 0;
    return;
  }
  if (HasCtrl(shift)) {
    grid_->CalculatorKeyHere(key, shift);
    if (key == 0) return;
  }
  if (key == VK_BACK || key == VK_DELETE) {
    if (key == VK_DELETE && snapshot_.FormatKind == mkAmount) {
      grid_->KeyDown(key, shift);
      key = 0;
      return;
    }
    PostMessage(grid_, WM_EDITED, snapshot_.Col, snapshot_.Row);
    return;
  }
  bool leftOut = key == VK_LEFT && SelStart() == 0 && SelLength() == 0 && snapshot_.Col > grid_->FixedCols();
  bool rightOut = key == VK_RIGHT && SelLength() == 0 && cursorPosition() == static_cast<int>(text().size()) &&
                  snapshot_.Col < grid_->ColCount() - 1;
  if (leftOut || rightOut) {
    grid_->HideEditor();
    grid_->KeyDown(key, shift);
    grid_->setFocus();
    key = 0;
    return;
  }
  InplaceEdit::KeyDown(key, shift);
}

// ---- The choice list ---------------------------------------------------------------------

TGridCombo::TGridCombo(TKorGrid* grid, QWidget* parent) : QListWidget(parent), grid_(grid) {
  setFont(grid->font());
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  hide();
}

void TGridCombo::SelectItem() {
  lastIndex_ = currentRow();
  int col = grid_->CurrentCol(), row = grid_->CurrentRow();
  if (grid_->AutoExpand) grid_->ExpandAt(col, row);
  QListWidgetItem* item = currentItem();
  grid_->SetCell(col, row, item && item->isSelected() ? ToText1252(item->text()) : std::string());
  if (grid_->OnEditCell) grid_->OnEditCell(col, row);
}

void TGridCombo::BackToGrid() { grid_->setFocus(); }

bool TGridCombo::event(QEvent* event) {
  // The list keeps Tab for itself: it moves the grid on.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QListWidget::event(event);
}

void TGridCombo::keyPressEvent(QKeyEvent* event) {
  int key = VirtualKeyOf(*event);
  TShiftState shift = ShiftStateOf(event->modifiers());
  if (event->key() == Qt::Key_Backtab) {
    key = VK_TAB;
    shift |= ssShift;
  }
  switch (key) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
      BackToGrid();
      grid_->KeyDown(key, shift);
      return;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
      BackToGrid();
      return;
    default:
      QListWidget::keyPressEvent(event);
  }
}

void TGridCombo::keyReleaseEvent(QKeyEvent* event) {
  QListWidget::keyReleaseEvent(event);
  SelectItem();
}

void TGridCombo::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  SelectItem();
  BackToGrid();
}

void TGridCombo::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  hide();
}

// ---- The grid: creation -------------------------------------------------------------------

TKorGrid::TKorGrid(QWidget* parent) : TGridLL(parent), TKorGridCore(static_cast<TGridView&>(*this)) {
  CreateGrid();
  SetOptions(Options() | goEditing | goTabs);
  focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    GuardEvent([&] { FocusChanged(old, now); });
  });
}

TKorGrid::~TKorGrid() {
  // The widgets below go after this destructor, and the focus with them.
  QObject::disconnect(focusWatch_);
  // The editor and the choice list may still get events while the windows
  // go; neither may reach the grid's data from then on.
  if (CellEditor()) CellEditor()->Detach();
  delete combo_;
}

void TKorGrid::Loaded() {
  SetEditingAllowed(isEnabled() && (Options() & goEditing));
  SetOptions(Options() & ~goAlwaysShowEditor);
  UpdateEditOption();
  PostMessage(this, WM_UPDATE_EDIT);
  StoreViewColumnWidths();
}

void TKorGrid::UpdateEditOption() {
  if (CurrentCellOpensEditor())
    SetOptions(Options() | goEditing);
  else
    SetOptions(Options() & ~goEditing);
}

TKorCellTextEditor* TKorGrid::CellEditor() const { return static_cast<TKorCellTextEditor*>(Editor()); }

InplaceEdit* TKorGrid::CreateEditor() {
  auto* editor = new TKorCellTextEditor(this);
  editor->SetReplaceOnFirstKey(true);
  return editor;
}

std::string TKorGrid::GetEditText(int col, int row) { return GetCell(LogicalCol(col), LogicalRow(row)); }

void TKorGrid::ChoiceMaskParsed() {
  if (combo_) return;
  combo_ = new TGridCombo(this, parentWidget() ? parentWidget() : this);
  setFocusPolicy(Qt::StrongFocus);
}

void TKorGrid::DeleteRow(int row) {
  if (RecordDirection() == rdRow)
    DeleteRecord(row);
  else
    ShowErrorMessage("", "DeleteRow er enn\xE5 ikke implementert for Grid med RecordDirection=rdCol");
}

bool TKorGrid::event(QEvent* event) {
  if (const KorMessageEvent* message = KorMessageEvent::From(event)) {
    GuardEvent([&] {
      if (message->Message() == WM_EDITED) {
        TKorCellTextEditor* editor = CellEditor();
        if (editor && editor->Modified() && OnEditCell) {
          editor->SetModified(false);
          OnEditCell(CurrentCol(), CurrentRow());
        }
      } else if (message->Message() == WM_UPDATE_EDIT) {
        UpdateEditOption();
      }
    });
    return true;
  }
  return TGridLL::event(event);
}

// ---- The view over the draw grid ----------------------------------------------------------------

void TKorGrid::SetEditorText(const std::string& text) {
  if (CellEditor()) CellEditor()->SetTextQuietly(text);
}

int TKorGrid::FontSizePoints() const { return std::max(font().pointSize(), 1); }

int TKorGrid::TextWidthPixels(const std::string& text) const {
  return QFontMetrics(font()).horizontalAdvance(FromText1252(text));
}

QRect TKorGrid::LogicalCellRect(int col, int row) const { return CellRect(VisualCol(col), VisualRow(row)); }

// ---- Clipboard -------------------------------------------------------------------------------------

void TKorGrid::CopyToClipboard() { QApplication::clipboard()->setText(FromText1252(CopyText())); }

// A cut or a paste sorts every record, the row being typed too.
void TKorGrid::CutToClipboard() {
  std::string text;
  const bool cut = CutText(text);
  rowUnsorted_ = false;
  if (cut) QApplication::clipboard()->setText(FromText1252(text));
}

void TKorGrid::PasteFromClipboard() {
  const std::string text = ToText1252(QApplication::clipboard()->text());
  if (text.empty()) return;
  PasteCells(text);
}

void TKorGrid::PasteCells(const std::string& text) {
  const bool held = PasteFromText(text, true);
  // A paste over several rows sorts every record, the row being typed too.
  rowUnsorted_ = held;
  if (const TRefusedPaste refused = TakeRefusedPaste(); !refused.text.empty()) RefusePasted(refused.kind, refused.text);
}

// ---- Keys -----------------------------------------------------------------------------------------------

void TKorGrid::CalculatorKeyHere(int& key, TShiftState shift) {
  QPoint at = viewport()->mapToGlobal(LogicalCellRect(CurrentCol(), CurrentRow()).topLeft());
  CalculatorKey(key, shift, at.x(), at.y());
}

void TKorGrid::DeleteFormattedChar(int key, bool cut) {
  TKorCellTextEditor* editor = CellEditor();
  if (!editor) return;
  if (cut && editor->SelLength() > 0) editor->copy();
  std::string text = editor->GetText();
  int caret = DeleteFormattedText(text, editor->SelStart(), editor->SelLength(), key == VK_BACK);
  editor->SetText(text);
  editor->SetSel(caret, 0);
}

void TKorGrid::KeyDown(int& key, TShiftState shift) {
  const int pressed = key;
  const bool ctrl = HasCtrl(shift), shifted = HasShift(shift);
  const int col = CurrentCol(), row = CurrentRow();
  const bool inside = col >= 0 && col < ColCount() && row >= 0 && row < RowCount();
  const TFmtInfo& mask = FieldMask(std::max(CurrentField(), 0));
  const bool editable = inside && EditingAllowed() && IsCellEditable(col, row);
  TFieldNavigator* panel = PanelOf(this);
  GuardEvent([&] {
    if ((key == VK_DELETE && (ctrl || shifted)) || (key == VkOfChar('X') && ctrl)) {
      CutToClipboard();
      key = 0;
    } else if ((key == VK_INSERT && ctrl) || (key == VkOfChar('C') && ctrl)) {
      CopyToClipboard();
      key = 0;
    } else if ((key == VK_INSERT && shifted) || (key == VkOfChar('V') && ctrl)) {
      PasteFromClipboard();
      key = 0;
    } else if (ctrl && IsNumericFormatKind(mask.FormatKind) && editable) {
      CalculatorKeyHere(key, shift);
    } else if (key == VK_BACK || key == VK_DELETE) {
      if (!editable) {
        key = 0;
        return;
      }
      bool swallowed = false;
      if (IsEditKind(mask.CellKind)) {
        TKorCellTextEditor* editor = CellEditor();
        if (!editor || !editor->hasFocus()) {
          SetCell(col, row, std::string());
        } else if (mask.FormatKind == mkAmount) {
          DeleteFormattedChar(key, shifted);
          swallowed = true;
        }
      } else if (mask.CellKind == ckCheck) {
        SetCellCheck(col, row, false);
      } else if (mask.CellKind == ckChoice) {
        SetCell(col, row, std::string());
      }
      if (OnEditCell) OnEditCell(col, row);
      if (swallowed)
        key = 0;
      else if (SortIndex() != -1)
        HoldRowUnsorted();
    } else if ((key == VK_PRIOR || key == VK_UP) && panel && Row() == DrawGrid::FixedRows()) {
      panel->NavigateFromFocused(key, shift);
      key = 0;
    } else if ((key == VK_NEXT || key == VK_DOWN) && panel && Row() == DrawGrid::RowCount() - 1) {
      panel->NavigateFromFocused(key, shift);
      key = 0;
    }
  });
  if (key != 0) {
    TGridLL::KeyDown(key, shift);
  } else if (OnKeyDown) {
    int copy = pressed;
    OnKeyDown(copy, shift);
  }
}

bool TKorGrid::WantsTab(TShiftState shift) const {
  if (!TGridLL::WantsTab(shift)) return false;
  // Tab in the last cell leaves the grid.
  return !(Col() == DrawGrid::ColCount() - 1 && Row() == DrawGrid::RowCount() - 1);
}

void TKorGrid::KeyPress(char& key) {
  // The draw grid hands the first key into a closed cell back here once it
  // has opened the editor: OnKeyPress has heard that key already.
  if (OnKeyPress && !keyPressHeard_) OnKeyPress(key);
  if (key == 0) return;
  QScopedValueRollback<bool> heard(keyPressHeard_, true);
  const int col = CurrentCol(), row = CurrentRow();
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return;
  const TFmtInfo& mask = FieldMask(CurrentField());
  GuardEvent([&] {
    switch (mask.CellKind) {
      case ckEdit:
      case ckRightEdit:
        if (EditorShown()) EditCellKeyPress(key);
        // Before the editor exists the draw grid opens it and types the key there.
        if (key != 0) GridKeyPress(key);
        PostMessage(this, WM_EDITED, col, row);
        break;
      case ckCheck:
        if (key == '\r' || key == ' ') {
          QRect rect = CellRect(Col(), Row());
          MouseDown(Qt::LeftButton, ssLeft, rect.left() + 2, rect.top() + 2);
          MouseUp(Qt::LeftButton, 0, rect.left() + 2, rect.top() + 2);
        }
        key = 0;
        break;
      case ckChoice: {
        int found = FindChoiceByFirstLetter(mask.ChoiceTexts, GetCell(col, row), key);
        if (found >= 0) {
          SetCell(col, row, mask.ChoiceTexts[static_cast<std::size_t>(found)]);
          InvalidateCell(Col(), Row());
          if (OnEditCell) OnEditCell(col, row);
        } else if (key != '\t') {
          QRect rect = CellRect(Col(), Row());
          MouseDown(Qt::LeftButton, ssLeft, rect.left() + 2, rect.top() + 2);
        }
        key = 0;
        break;
      }
      default:
        key = 0;
        break;
    }
  });
}

void TKorGrid::EditCellKeyPress(char& key) {
  TKorCellTextEditor* editor = CellEditor();
  const TEditSnapshot& snapshot = editor->Snapshot();
  unsigned char c = static_cast<unsigned char>(key);
  if (c >= 32) {
    if (editor->ReplaceOnFirstKey()) {
      if (editor->SelLength() > 0) editor->del();
      editor->SetReplaceOnFirstKey(false);
    }
    std::string candidate = editor->GetText();
    int start = std::min(editor->SelStart(), static_cast<int>(candidate.size()));
    candidate.insert(static_cast<std::size_t>(start), 1, key);
    int pos = start + 1;
    bool commaTypedAsPoint = !editor->pointText_.empty() && editor->GetText() == editor->pointText_;
    const std::string typed = candidate;
    const bool pointTyped = commaTypedAsPoint;
    if (AcceptTypedChar(snapshot, key, pos, candidate, &commaTypedAsPoint)) {
      editor->pointText_ = commaTypedAsPoint ? candidate : std::string();
      editor->SetText(candidate);
      editor->SetSel(std::clamp(pos, 0, static_cast<int>(candidate.size())), 0);
    } else if (const TMaskKind kind = static_cast<TMaskKind>(snapshot.FormatKind);
               IsPastedNumberKind(kind) && snapshot.MaxLength != 0) {
      // A digit refused for want of room alone is told, as a figure with no
      // room in a field is: the clerk typing on would not see that the
      // figure in the cell is another than the one typed.
      TEditSnapshot roomy = snapshot;
      roomy.MaxLength = 0;
      std::string figure = typed;
      int at = start + 1;
      bool point = pointTyped;
      if (AcceptTypedChar(roomy, key, at, figure, &point)) RefusePasted(kind, figure);
    }
    key = 0;
  } else if (key == '\b' && snapshot.FormatKind == mkAmount) {
    DeleteFormattedChar(VK_BACK, false);
    key = 0;
  }
}

// ---- Typed dates -----------------------------------------------------------------------------------------

void TKorGrid::NoteTyped(int col, int row) {
  typedCol_ = col;
  typedRow_ = row;
}

bool TKorGrid::TakeTypedDate() {
  const int col = typedCol_, row = typedRow_;
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return true;
  const TFmtInfo& mask = FieldMask(FieldIndex(col, row));
  std::string format;
  if (!IsEditKind(mask.CellKind) || !DateFormatOfMask(mask.Format, format) || !IsDateMask(format)) {
    typedCol_ = typedRow_ = -1;
    return true;
  }
  TKorCellTextEditor* editor = CellEditor();
  const bool inEditor = editor && editor->isVisible() && col == CurrentCol() && row == CurrentRow();
  const std::string typed = inEditor ? editor->GetText() : GetCell(col, row);
  std::string whole = typed;
  // The cell's value goes to an input page's field: its two-digit years are the field setups'.
  if (!typed.empty() && !CompleteInputDate(whole, format)) return false;
  typedCol_ = typedRow_ = -1;
  if (whole == typed) return true;
  StoreCellText(col, row, whole);
  if (inEditor) editor->SetTextQuietly(whole);
  InvalidateLogicalCell(col, row);
  if (OnEditCell) OnEditCell(col, row);
  return true;
}

void TKorGrid::RefuseTypedDate() {
  if (dateRefusal_) return;
  dateRefusal_ = true;
  // After the key or click that tried to leave the cell: the message box
  // must not run inside the focus change it would itself cause.
  RunAfter(this, 0, [this] {
    ShowErrorMessage("Feil", "Dato er ikke korrekt");
    dateRefusal_ = false;
    // The cell stayed current: every move away from it was refused.
    if (!isVisible() || typedCol_ != CurrentCol() || typedRow_ != CurrentRow()) return;
    TKorCellTextEditor* shown = CellEditor();
    if (!shown || !shown->hasFocus()) {
      setFocus(Qt::OtherFocusReason);
      ShowEditor();
    }
    if (TKorCellTextEditor* editor = CellEditor()) editor->SetSel(static_cast<int>(editor->GetText().size()), 0);
  });
}

bool TKorGrid::PastesCells(const std::string& text) { return text.find_first_of("\t\r\n") != std::string::npos; }

void TKorGrid::PasteOverOpenCell(const std::string& text) {
  typedCol_ = typedRow_ = -1;
  if (TKorCellTextEditor* editor = CellEditor(); editor && editor->isVisible()) {
    QScopedValueRollback<bool> givingWay(editor->givingWay_, true);
    editor->SetModified(false);
    HideEditor();
  }
  GuardEvent([&] { PasteCells(text); });
}

bool TKorGrid::TakeEntry() {
  if (dateRefusal_) return false;
  if (!TakeTypedDate()) {
    RefuseTypedDate();
    return false;
  }
  TKorCellTextEditor* editor = CellEditor();
  if (editor && editor->Focused()) editor->TakeEntry();
  // Taken where it stands, the row counts as left: its record goes to its
  // sorted place. The editor's text is taken already; the editor closing
  // as its cell goes with the record takes nothing more.
  if (rowUnsorted_) {
    bool none = false;
    QScopedValueRollback<bool> taken(editor ? editor->givingWay_ : none, true);
    ResortRowLeft(CurrentRecord());
  }
  if (OnExit) OnExit(this);
  return true;
}

bool TKorGrid::SelectCell(int, int) {
  if (dateRefusal_) return false;
  if (TakeTypedDate()) {
    moving_ = true;
    rowLeft_ = CurrentRecord();
    return true;
  }
  RefuseTypedDate();
  return false;
}

void TKorGrid::ResortRowLeft(int record) {
  if (!std::exchange(rowUnsorted_, false)) return;
  if (record < FirstRecord() || record >= RecordCount()) return;
  ResortRecord(record);
  ++landedResorts_;
}

void TKorGrid::FocusChanged(QWidget* old, QWidget* now) {
  const bool wasIn = old && (old == this || isAncestorOf(old));
  const bool isIn = now && (now == this || isAncestorOf(now));
  if (!wasIn || isIn) return;
  if (dateRefusal_) return;
  if (!TakeTypedDate()) {
    RefuseTypedDate();
    return;
  }
  // Another control of the window leaves the row. A message box or another
  // window over this one does not: the row is still the one being typed.
  if (now && now->window() == window() && !moving_) ResortRowLeft(CurrentRecord());
  if (OnExit) OnExit(this);
}

// ---- Mouse and clicks ------------------------------------------------------------------------------------

void TKorGrid::Click() {
  moving_ = false;
  // The move has landed: the row left, if it is left, takes its sorted
  // place now, and the current cell goes with the record it landed on.
  const int left = std::exchange(rowLeft_, -1);
  if (left >= 0 && left != CurrentRecord()) ResortRowLeft(left);
  UpdateEditOption();
  if (CellEditor()) CellEditor()->SetReplaceOnFirstKey(true);
  if (OnClick) OnClick(this);
}

void TKorGrid::OpenChoiceList() {
  if (!combo_) return;
  const TFmtInfo& mask = FieldMask(CurrentField());
  combo_->clear();
  for (const std::string& text : mask.ChoiceTexts) combo_->addItem(FromText1252(text));
  QRect cell = LogicalCellRect(CurrentCol(), CurrentRow());
  QWidget* host = combo_->parentWidget();
  QPoint bottomLeft = viewport()->mapTo(host, cell.bottomLeft() + QPoint(0, 1));
  int itemHeight = std::max(combo_->sizeHintForRow(0), QFontMetrics(combo_->font()).height());
  int height = static_cast<int>(mask.ChoiceTexts.size()) * itemHeight + 2;
  height = std::min(height, std::max(host->height() - bottomLeft.y(), itemHeight + 2));
  combo_->setGeometry(bottomLeft.x(), bottomLeft.y(), cell.width(), height);
  int index = kor::IndexOfText(GetCell(CurrentCol(), CurrentRow()), mask.ChoiceTexts);
  combo_->setCurrentRow(index > 0 ? index - 1 : 0);
  combo_->show();
  combo_->raise();
  combo_->setFocus();
}

void TKorGrid::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  int dcol, drow;
  MouseToCell(x, y, dcol, drow);
  // Every press of a double or triple click aims at the record its first
  // press aimed at: when that press re-sorted the records, the record's
  // cell is where the first press landed, not the one now under the mouse.
  // So does a press that follows it too soon for the eye to have seen the
  // rows move: a double click a little slower than the double-click time.
  const bool twice = (shift & ssDouble) != 0 || PressInSeries() || (PressSoonAfterLast() && lastPress_.moved);
  if (twice && lastPress_.moved && dcol == lastPress_.col && drow == lastPress_.row) {
    const QRect landed = CellRect(lastPress_.landedCol, lastPress_.landedRow);
    if (!landed.isEmpty()) {
      x = landed.center().x();
      y = landed.center().y();
      dcol = lastPress_.landedCol;
      drow = lastPress_.landedRow;
    }
  }
  const int resortsBefore = landedResorts_;
  bool handled = false;
  GuardEvent([&] {
    if (dcol < 0 || drow < 0) return;
    int col = LogicalCol(dcol), row = LogicalRow(drow);
    if (col >= ColCount() || row >= RowCount()) return;
    pressedCol_ = dcol;
    if (!IsCellEditable(col, row) || button != Qt::LeftButton) return;
    const TFmtInfo& mask = FieldMask(FieldIndex(col, row));
    if (mask.CellKind == ckCheck && dcol >= DrawGrid::FixedCols() && drow >= DrawGrid::FixedRows()) {
      if (AutoExpand) ExpandAt(col, row);
      TGridLL::MouseDown(button, shift, x, y);
      SetCell(col, row, GetCell(col, row) == "1" ? "0" : "1");
      if (OnEditCell) OnEditCell(col, row);
      handled = true;
    } else if (mask.CellKind == ckChoice && dcol == Col() && drow == Row() && combo_) {
      if (!combo_->isVisible()) {
        if (OnMouseDown) OnMouseDown(button, shift, x, y);
        OpenChoiceList();
        handled = true;
      } else {
        combo_->hide();
      }
    }
  });
  if (!handled) TGridLL::MouseDown(button, shift, x, y);
  if (!twice) lastPress_ = {dcol, drow, DrawGrid::Col(), DrawGrid::Row(), landedResorts_ != resortsBefore};
}

void TKorGrid::MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) {
  TGridLL::MouseUp(button, shift, x, y);
  int p = pressedCol_;
  pressedCol_ = -1;
  if (RecordDirection() != rdRow || p < 0) return;
  GuardEvent([&] {
    for (int dcol = p < 2 ? 1 : p - 1; dcol <= std::min(p + 1, DrawGrid::ColCount() - 1); ++dcol) {
      int col = LogicalCol(dcol);
      if (col >= ColumnTableSize() || DrawGrid::ColWidth(dcol) == GetColumnWidth(col)) continue;
      ColAttr(col).Width = DrawGrid::ColWidth(dcol);
      if (OnColSizing) OnColSizing(col);
    }
  });
}

// ---- Drawing -------------------------------------------------------------------------------------------------

void TKorGrid::DrawTextCell(QPainter& painter, const QRect& rect, const std::string& text, bool right) {
  painter.fillRect(rect, painter.brush());
  if (text.empty()) return;
  // Text drawn into a rectangle is clipped to it.
  QRect area = rect.adjusted(4, 2, right ? -4 : 0, 0);
  painter.drawText(area, Qt::AlignTop | (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                   FromText1252(text));
}

void TKorGrid::DrawCheckCell(QPainter& painter, const QRect& rect, const std::string& text) {
  painter.fillRect(rect, painter.brush());
  const TCheckBoxGeometry& box = CheckBoxGeometry();
  QPoint origin = rect.topLeft();
  QPoint topLeft = origin + QPoint(box.Left, box.Top);
  QPoint bottomRight = origin + QPoint(box.Right - 1, box.Bottom - 1);
  painter.save();
  painter.setClipRect(rect);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(QRect(topLeft, bottomRight));
  if (text == "1") {
    int inset = box.CrossInset;
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(topLeft + QPoint(inset, inset), bottomRight - QPoint(inset, inset));
    painter.drawLine(QPoint(topLeft.x() + inset, bottomRight.y() - inset),
                     QPoint(bottomRight.x() - inset, topLeft.y() + inset));
  }
  painter.restore();
}

void TKorGrid::DrawChoiceCell(QPainter& painter, const QRect& rect, const std::string& text, int col, int row,
                              TGridDrawState state) {
  DrawTextCell(painter, rect, text, false);
  if (!IsCellEditable(col, row)) return;
  QRect button(rect.right() - kCellDropButtonWidth + 1, rect.top(), kCellDropButtonWidth, rect.height());
  DrawDropDownTriangle(painter, button, (state & gdFocused) ? QColor(Qt::black) : ToQColor(clSilver));
  if (state & gdFocused) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(ToQColor(CellColor(col, row)));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
  }
}

void TKorGrid::DrawCell(QPainter& painter, int dcol, int drow, const QRect& rect, TGridDrawState state) {
  if (Updating() || AllRowsHidden() || AllColumnsHidden()) return;
  GuardEvent([&] {
    const bool currentCell = drow == Row() && (dcol == Col() || (Options() & goRowSelect));
    bool customBrush = false;
    if (NotFocusedHideSelected && !(GridFocused() && isEnabled()) && currentCell && !(state & gdFixed)) {
      painter.setBrush(ToQColor(Color()));
      painter.fillRect(rect, ToQColor(Color()));
      painter.setPen(QPen(Qt::black, 1));
      painter.save();
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
      painter.restore();
      painter.setPen(ToQColor(GridFontColor()));
      state &= ~gdSelected;
    }
    const int col = LogicalCol(dcol), row = LogicalRow(drow);
    if (col >= ColCount() || row >= RowCount()) return;
    const std::string text = GetCell(col, row);
    const RowAttr& rowAttr = RowAttrOf(row);
    const ColumnAttr& colAttr = ColumnAttrOf(col);
    TGridColor custom = 0;
    if (state & gdFixed) {
      if (RecordDirection() == rdRow && drow < DrawGrid::FixedRows()) {
        if (rowAttr.BackgroundSet) painter.setBrush(ToQColor(rowAttr.Background));
        if (rowAttr.FontColorSet) painter.setPen(ToQColor(rowAttr.FontColor));
      }
      DrawTextCell(painter, rect, text, false);
    } else {
      bool frameOnly = currentCell && NotFocusedHideSelected && !(GridFocused() && isEnabled());
      TGridRect selection = Selection();
      bool single = selection.Left == selection.Right && selection.Top == selection.Bottom;
      bool outside = dcol < selection.Left || dcol > selection.Right || drow < selection.Top || drow > selection.Bottom;
      if (rowAttr.BackgroundSet || colAttr.BackgroundSet) {
        custom = rowAttr.BackgroundSet ? rowAttr.Background : colAttr.Background;
        if (single || outside) {
          painter.setBrush(ToQColor(custom));
          customBrush = true;
        }
      }
      const TFmtInfo& mask = FieldMask(FieldIndex(col, row));
      if (frameOnly) {
        // Keep the thin frame: draw the text over the cell without filling it again.
        painter.save();
        painter.setClipRect(rect.adjusted(1, 1, -1, -1));
        if (customBrush) painter.fillRect(rect.adjusted(1, 1, -1, -1), painter.brush());
      }
      switch (mask.CellKind) {
        case ckCheck:
          DrawCheckCell(painter, frameOnly ? rect.adjusted(1, 1, -1, -1) : rect, text);
          break;
        case ckChoice:
          if (EditingAllowed()) {
            DrawChoiceCell(painter, rect, text, col, row, state);
            break;
          }
          [[fallthrough]];
        default:
          if (!(state & gdSelected) || customBrush) {
            if (rowAttr.FontColorSet)
              painter.setPen(ToQColor(rowAttr.FontColor));
            else if (colAttr.FontColorSet)
              painter.setPen(ToQColor(colAttr.FontColor));
          }
          if (frameOnly) {
            painter.drawText(rect.adjusted(4, 2, mask.CellKind == ckRightEdit ? -4 : 0, 0),
                             Qt::AlignTop | Qt::TextSingleLine |
                                 (mask.CellKind == ckRightEdit ? Qt::AlignRight : Qt::AlignLeft),
                             FromText1252(text));
          } else {
            DrawTextCell(painter, rect, text, mask.CellKind == ckRightEdit);
          }
          if (const std::string note = text.empty() && OnCellNote ? OnCellNote(col, row) : std::string(); !note.empty()) {
            painter.save();
            painter.setPen(Qt::red);
            painter.drawText(rect.adjusted(4, 2, 0, 0), Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                             FromText1252(note));
            painter.restore();
          }
          break;
      }
      if (frameOnly) painter.restore();
    }
    if (customBrush && (custom == clSilver || custom == clBtnFace)) {
      // A raised edge: black along the top (one pixel above), right and
      // bottom; white along the left and top inside.
      painter.fillRect(QRect(rect.left(), rect.top() - 1, rect.width(), 1), Qt::black);
      painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), Qt::black);
      painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Qt::black);
      painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height() - 1), Qt::white);
      painter.fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), Qt::white);
    }
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
  });
}

}  // namespace screen
