// The screen side of an input page: its window on the group's panel, the
// one-record box or the record grid, and the road every committed value
// takes: record store, limit check, triggered fields, connected pages and
// the product's field-changed callback.
#include <QApplication>
#include <QObject>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdlib>

#include "screen/panel/KorCtrls.h"
#include "library/dates/KorDates.h"
#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "screen/panel/KorPanel.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"
#include "screen/panel/KorWin.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"

namespace penvik {

namespace {

// The windows of pages that went while their panel still shows them: the
// panel may still hand them messages, so they live as long as the panel
// and never call a page again.
class TRetiredWindows : public QObject {
 public:
  // Parenting the keeper to the panel means Qt frees it, and every window it holds, when the panel
  // goes; Retire finds it again by this object name.
  explicit TRetiredWindows(QObject* panel) : QObject(panel) { setObjectName("penvikRetiredWindows"); }
  std::vector<std::unique_ptr<screen::TKorWin>> windows;
};

void Retire(screen::TKorPanel* panel, std::unique_ptr<screen::TKorWin> window) {
  // Only a keeper that is a direct child of this panel is taken, so a keeper under a nested panel
  // is never shared; the first retire on a panel creates one.
  auto* keeper = panel->findChild<TRetiredWindows*>("penvikRetiredWindows", Qt::FindDirectChildrenOnly);
  if (!keeper) keeper = new TRetiredWindows(panel);
  // Windows whose pages the panel has cleared since are no one's any more.
  auto& kept = keeper->windows;
  // Pruning on every retire means only windows that still show a page stay in the list.
  kept.erase(std::remove_if(kept.begin(), kept.end(), [](const auto& w) { return w->Page() == nullptr; }), kept.end());
  // The keeper now owns the window; the page that gave it up keeps no pointer to it.
  kept.push_back(std::move(window));
}

// Clears the flag when the write-through ends, also by an exception.
struct TFlagGuard {
  // The guard holds a reference, so the flag must outlive it; following_ and pushing_ use it so a
  // connected page's echo is refused until the outer call returns, even by an exception.
  bool& flag;
  explicit TFlagGuard(bool& f) : flag(f) { flag = true; }
  ~TFlagGuard() { flag = false; }
};

// The two texts of a two-choice list, each before its "[".
std::pair<std::string, std::string> ChoiceTexts(const std::string& mask) {
  // For "Ja[1]\Nei[0]" the pair is {"Ja", "Nei"}; with three choices the second text is all that
  // follows the first backslash. Without a backslash, slash + 1 wraps to 0 and the second text is
  // the whole mask.
  std::size_t slash = mask.find('\\');
  std::string first = mask.substr(0, slash), second = mask.substr(slash + 1);
  return {first.substr(0, first.find('[')), second.substr(0, second.find('['))};
}

// A header cell holds its label as it stands, whatever the column's mask.
void SetHeaderCell(screen::TKorGrid& grid, int position, const std::string& label) {
  // Grid record 0 is the heading, so the label lands in the heading cell of the field whether
  // records run in rows or in columns.
  int col = 0, row = 0;
  grid.CellOfField(0, position, col, row);
  grid.SetCell(col, row, label);
}

// Names match when CompareText1252 calls them equal, not only when their bytes are the same.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return kor::CompareText1252(n, name) == 0; });
}

// The pixel height of a font of `points` at the panel's resolution.
int FontPixelHeight(int points, int pixelsPerInch) { return (points * pixelsPerInch + 36) / 72; }

}  // namespace

// Used as the grid's sort comparison for date columns. A text shorter than 8 characters counts as
// no date and sorts after every date; two such texts are equal. For example "" against "01012020"
// gives 1, so empty cells go last.
int CompareDateTexts(const std::string& a, const std::string& b) {
  bool aEmpty = a.size() < 8, bEmpty = b.size() < 8;
  if (aEmpty && bEmpty) return 0;
  if (aEmpty) return 1;
  if (bEmpty) return -1;
  // Both texts are turned into date integers, so the order is that of the dates, not of the text.
  kor::TDateInt x = kor::TextToDateInt(a), y = kor::TextToDateInt(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- Binding and callbacks ---------------------------------------------------------------

void TPageSetup::SetOnGetVariable(TGetVariableEvent handler) {
  // Each setter stores the handler and hands it to the pop-up groups already made; groups made
  // later get the current handlers in CreatePopupGroups, so the setters may run before or after
  // loading.
  onGetVariable_ = std::move(handler);
  for (auto& group : popupGroups_) group->SetOnGetVariable(onGetVariable_);
}
void TPageSetup::SetOnFieldChanged(TFieldChangedEvent handler) {
  onFieldChanged_ = std::move(handler);
  for (auto& group : popupGroups_) group->SetOnFieldChanged(onFieldChanged_);
}
void TPageSetup::SetOnPageKey(TPageKeyEvent handler) {
  onPageKey_ = std::move(handler);
  for (auto& group : popupGroups_) group->SetOnPageKey(onPageKey_);
}
void TPageSetup::SetOnPageLoaded(TPageEvent handler) {
  onPageLoaded_ = std::move(handler);
  for (auto& group : popupGroups_) group->SetOnPageLoaded(onPageLoaded_);
}
void TPageSetup::SetOnPageSaved(TPageEvent handler) {
  onPageSaved_ = std::move(handler);
  for (auto& group : popupGroups_) group->SetOnPageSaved(onPageSaved_);
}
void TPageSetup::SetOnFieldSetup(TFieldSetupEvent handler) {
  OnFieldSetup = std::move(handler);
  for (auto& group : popupGroups_) group->SetOnFieldSetup(OnFieldSetup);
}

screen::TKorGrid* TPageSetup::Grid() const { return grid_.data(); }

// On screen needs a panel, a panel that still exists, a window, and a window the panel has not
// cleared (Page() non-null); calls into window_ are guarded by this.
bool TPageSetup::OnScreen() const { return panel_ && livePanel_ && window_ && window_->Page(); }

void TPageSetup::ForgetScreen() {
  // The form took the panel, the pages and the grid with it; the window
  // object is ours alone now.
  if (window_) window_->OnMsg = nullptr;
  // OnMsg was cleared first, so no message reaches this page while the window is destroyed.
  window_.reset();
  // Only the pointer is dropped: the grid went with the form, so it is not scheduled for deletion
  // as DropGrid does.
  grid_.clear();
  pendingEdit_ = false;
  // With no panel, CreateWindow does nothing and OnScreen stays false until a panel is given
  // again.
  panel_ = nullptr;
  livePanel_.clear();
}

void TPageSetup::DropGrid() {
  if (!grid_) return;
  screen::TKorGrid* grid = grid_.data();
  // Every callback is cut before the deferred delete, so events still queued for the grid cannot
  // reach this page after it has let the grid go.
  grid->OnEditCell = nullptr;
  grid->OnAfterCut = nullptr;
  grid->OnAfterPaste = nullptr;
  grid->OnKeyPress = nullptr;
  grid->OnClick = nullptr;
  grid->OnExit = nullptr;
  grid->OnRecordMoved = nullptr;
  grid->OnSorted = nullptr;
  // It may still paint until it goes.
  grid->OnCellNote = nullptr;
  // The hosting object may still point at it until its page goes.
  grid->deleteLater();
  // A pending edit names a cell of the old grid, so it is dropped with it.
  grid_.clear();
  pendingEdit_ = false;
}

// The grid goes first; the window is then handed to the panel's keeper if the panel still shows
// it, and destroyed at once otherwise.
void TPageSetup::ReleaseWindow() {
  DropGrid();
  if (!window_) return;
  window_->OnMsg = nullptr;
  if (livePanel_ && window_->Page())
    Retire(livePanel_.data(), std::move(window_));
  else
    window_.reset();
}

void TPageSetup::CreateWindow() {
  if (!panel_) return;
  // livePanel_ is the guarded pointer that OnScreen and RefuseMinus test; it follows the panel the
  // new window is built on.
  livePanel_ = panel_;
  ReleaseWindow();
  screen::TKorWin* made = nullptr;
  window_.reset(new screen::TKorWin(&made, panel_, 0));
  // Messages from the window go to HandleWinMessage until ReleaseWindow or ForgetScreen clears
  // OnMsg.
  window_->OnMsg = [this](screen::TKorMsg& msg) { HandleWinMessage(msg); };
  window_->Build();
  // The window takes the Visible flag kept by SetVisible, so a visibility set while off screen
  // still applies.
  window_->SetVisible(Visible);
}

// The flag is always stored; the window is only touched when on screen, and CreateWindow applies
// the flag later.
void TPageSetup::SetVisible(bool visible) {
  if (visible == Visible) return;
  Visible = visible;
  if (OnScreen()) window_->SetVisible(visible);
}

// ---- Messages --------------------------------------------------------------------------------

void TPageSetup::HandleWinMessage(screen::TKorMsg& msg) {
  switch (msg.Kind) {
    case screen::kmInit:
      BuildPage();
      break;
    case screen::kmKey: {
      // On a one-record page a minus typed into an unsigned number field shows the minimum through
      // RefuseMinus; grid pages handle the key in the grid's OnKeyPress instead.
      const bool minus = msg.Key == platform::ui::VK_OEM_MINUS || msg.Key == platform::ui::VK_SUBTRACT;
      if (minus && !msg.Ctrl && !msg.Alt && !MultiRecord() && msg.Id >= 0 && msg.Id < FieldCount())
        RefuseMinus(msg.Id);
      if (msg.Key == platform::ui::VK_F1) {
        int field = -1;
        // In a grid the help field is the current display position mapped to its field; on a
        // one-record page the message id is the field index itself, as the controls are added
        // under their field ids.
        if (MultiRecord() && grid_) {
          int p = grid_->CurrentField();
          if (p >= 0 && p < ShownCount()) field = DisplayField(p);
        } else if (msg.Id >= 0 && msg.Id < FieldCount()) {
          field = msg.Id;
        }
        if (field >= 0 && FieldHelpHandler) FieldHelpHandler(HelpFile(), GetHelpID(FieldName(field)));
      }
      // The product's key handler sees every key, after the page's own handling.
      if (onPageKey_) onPageKey_(*this, msg);
      break;
    }
    case screen::kmAction: {
      // The id is taken as an absolute value, so a negative id names the same field; only fields
      // with a pop-up run one.
      int field = std::abs(msg.Id);
      if (field < FieldCount() && !GetPopup(FieldName(field)).empty()) RunFieldPopup(FieldName(field));
      break;
    }
    case screen::kmChange: {
      if (window_) window_->LockChangeMsgs();
      if (MultiRecord()) break;
      int id = msg.Id;
      if (id < 0 || id >= FieldCount() || records_.empty()) break;
      // Which triggered fields still hold what their trigger gave must be judged before the new
      // value is stored: their formula defaults read this field, and once it changes a field equal
      // to its old default would no longer match.
      const std::vector<std::string> held = HeldByTrigger(ItemAt(id));
      // A one-record page keeps its values in record 0; then come limit check, triggered fields,
      // connected pages and the callback, in that order.
      records_[0][static_cast<std::size_t>(id)] = window_->GetValue(id);
      const std::string name = FieldName(id);
      if (autoCheck_) CheckLimits(id, name);
      RefreshTriggered(ItemAt(id), held);
      if (!connectTo_.empty()) PushToConnected(0, id);
      NotifyFieldChanged(name);
      break;
    }
    case screen::kmEnter:
      // In a grid, Enter commits the pending cell; on a one-record page it only shows the field's
      // hint in the form's status line.
      if (MultiRecord()) {
        GridCommitEdit();
      } else if (msg.Id >= 0 && msg.Id < FieldCount() && panel_) {
        screen::SetFormStatusText(panel_->Owner(), GetHint(FieldName(msg.Id)));
      }
      break;
    default:
      break;
  }
}

// Modified is set even when no handler is attached.
void TPageSetup::NotifyFieldChanged(const std::string& name) {
  Modified = true;
  if (onFieldChanged_) onFieldChanged_(*this, name);
}

// ---- Building --------------------------------------------------------------------------------

void TPageSetup::BuildPage() {
  screen::TKorWin& w = *window_;
  // The group's page spacing becomes the window's bottom margin.
  if (Group) w.BottomMargin = Group->PgSpace();
  // The box carries no caption when tabs already name the page or the group has a single page.
  bool bare = Group && (Group->TabbedPages() || Group->PageCount() == 1);
  w.BeginBox(0, 0, 0, 0, bare ? std::string() : StripAccelerator(Caption()));
  // A page of exactly one record is a form of labelled fields; any other count builds a grid.
  if (recordCount_ == 1)
    BuildOneRecordPage();
  else
    BuildGridPage();
  w.EndBox();
  // Building shows the page's values and changes none: a page rebuilt for
  // a label that follows a typed date still holds the figures typed.
}

// The columns the shown labels take from the box's edge (they stand one cell
// in) and the cells the widest shown field takes, in the panel's font.
void TPageSetup::MeasureColumns(int& labels, int& fields) {
  const screen::TKorPanel& panel = *panel_;
  // The cell width is at least 1, so the division below never divides by zero.
  const int cell = std::max(panel.CharWidth(), 1);
  labels = fields = 0;
  for (int p = 0; p < ShownCount(); ++p) {
    const std::string name = FieldName(DisplayField(p));
    // Each label takes one column more than its text, as labels stand one cell in from the box
    // edge.
    labels = std::max(labels, 1 + panel.TextColumns(GetLabel(name)));
    const std::string& mask = OwnMask(DisplayField(p));
    const int pixels = mask.find('\\') != std::string::npos
                           ? screen::ChoicePixels(panel, screen::SplitChoiceText(mask))
                           : screen::EditPixels(panel, mask, GetMaxLen(name));
    // A field of 80 characters or more is a memo of at least 30.
    const int chars = GetMaxLen(name) < 80 ? GetMaxLen(name) : 30;
    // Pixels are rounded up to whole cells: 95 pixels with 8-pixel cells take (95 + 7) / 8 = 12
    // cells.
    fields = std::max({fields, chars, (pixels + cell - 1) / cell});
  }
}

void TPageSetup::BuildOneRecordPage() {
  screen::TKorWin& w = *window_;
  int measuredLabels = 0, measuredFields = 0;
  MeasureColumns(measuredLabels, measuredFields);
  // Widths given by the setup are only raised by the measured ones, never lowered.
  const int labels = std::max(GetTextWidth(), measuredLabels), fields = std::max(GetFieldWidth(), measuredFields);
  const int box = w.BoxWidth;
  // The field column is set only when FieldsAlign() is 0.
  if (FieldsAlign() == 0) {
    int column;
    // An explicit position is kept unless the widest field would run past the box.
    if (fieldsXPos_ != 0)
      column = std::min(fieldsXPos_, box - fields);
    else if (box * 2 / 3 < fields + labels)
      column = box - fields;
    else
      column = std::max(labels, std::min(box - fields, 10));
    // A font wider than the cells assume must not let a field cover its
    // label, as long as the box holds both.
    column = std::max(column, std::min(measuredLabels, box - measuredFields));
    w.SetFieldColumn(column, 0);
  }
  for (int p = 0; p < ShownCount(); ++p) {
    const int id = DisplayField(p);
    const std::string name = FieldName(id);
    w.AddBoxLabel(GetLabel(name));
    const std::string& mask = OwnMask(id);
    const int width = GetMaxLen(name);
    // Record 0 must exist; the value is a copy so the display tweak below leaves the stored value
    // alone.
    std::string value = records_[0][static_cast<std::size_t>(id)];
    bool popup = !GetPopup(name).empty();
    // A pop-up field is always a pop-up edit, whatever its mask, and is never marked skipped.
    if (popup) {
      w.AddPopupEdit(id, width, value, mask);
    } else if (mask.find('\\') != std::string::npos) {
      auto [first, second] = ChoiceTexts(mask);
      // More than two choices, or too little width for both texts plus 5, gives a combo; otherwise
      // a check box. "Ja\Nei" at width 10 needs 2 + 3 + 5 = 10, so it is a check box; at width 9 a
      // combo.
      bool many = std::count(mask.begin(), mask.end(), '\\') > 1;
      if (many || width < static_cast<int>(first.size() + second.size()) + 5)
        w.AddCombo(id, width, value, mask);
      else
        w.AddCheck(id, width, value, mask);
    } else if (IsMemoField(id)) {
      // A memo is at least 30 wide and otherwise fills the box right of the field column or the
      // labels.
      int memoWidth = std::max(30, fieldsXPos_ != 0 ? box - fieldsXPos_ : box - labels);
      int rows = GetHeight(name);
      // Integer steps: length 200 in a 40-wide memo gives 200 / 40 = 5, * 8 = 40, / 10 = 4 rows;
      // any result is held between 3 and 5 rows.
      if (rows == 0) rows = std::clamp(width / memoWidth * 8 / 10, 3, 5);
      screen::TKorWinMemo* memo = w.AddMemo(id, memoWidth, rows, value, width);
      memo->setToolTip(QString::fromStdString(kor::Win1252ToUtf8(GetHint(name))));
      memo->setAccessibleName(QString::fromStdString(kor::Win1252ToUtf8(GetLabel(name))));
      // The test uses the field id, not the display position, so no row break follows a memo that
      // is the last field.
      if (id != FieldCount() - 1) w.NextRow();
    } else {
      // A number field ("N" or "T" mask) whose value reads as zero is shown empty.
      if (!mask.empty() && (mask[0] == 'N' || mask[0] == 'T') && kor::TextToFloat(value) == 0) value.clear();
      w.AddEdit(id, width, value, mask)->Name = GetLabel(name);
    }
    // Every status other than fsEditable marks the control skipped.
    if (!popup && GetStatus(name) != fsEditable) w.SetObjectState(id, screen::osSkipped);
  }
}

void TPageSetup::BuildGridPage() {
  screen::TKorWin& w = *window_;
  screen::TKorPanel& panel = *panel_;
  // The old grid, if any, is dropped before the new one takes grid_.
  DropGrid();
  auto* grid = new screen::TKorGrid(panel.Owner());
  grid_ = grid;
  grid->Loaded();
  QFont font("Tahoma");
  const int points = std::abs(panel.PanelFont().pointSize());
  // A zero point size falls back to 8 points.
  font.setPointSize(points > 0 ? points : 8);
  grid->setFont(font);
  grid->setFrameShape(QFrame::NoFrame);
  grid->setVisible(false);
  grid->setParent(panel.viewport());
  // Direction 1 puts each record in a column with fields as rows; anything else puts records in
  // rows.
  grid->SetRecordDirection(recordDirection_ == 1 ? screen::rdCol : screen::rdRow);
  grid->OnEditCell = [this](int col, int row) { GridEditCell(col, row); };
  grid->OnAfterCut = [this](const platform::ui::TGridRect& range) { GridAfterClipboard(range); };
  grid->OnAfterPaste = [this](const platform::ui::TGridRect& range) { GridAfterClipboard(range); };
  grid->OnRecordMoved = [this](int from, int to) { GridRecordMoved(from, to); };
  grid->OnSorted = [this](const std::vector<int>& order) { GridSorted(order); };
  grid->OnKeyPress = [this](char& key) {
    const int p = grid_ ? grid_->CurrentField() : -1;
    // Setting the key to 0 swallows a minus that RefuseMinus refuses.
    if (key == '-' && p >= 0 && p < ShownCount() && RefuseMinus(DisplayField(p))) key = 0;
  };
  // Clicking in the grid and leaving it both commit the pending edit.
  grid->OnClick = [this](screen::TKorGrid*) { GridCommitEdit(); };
  grid->OnExit = [this](screen::TKorGrid*) { GridCommitEdit(); };
  // Only the sort field's cell of a record that RecordLeftOut reports gets the note "mangler";
  // every other cell gets none.
  grid->OnCellNote = [this](int col, int row) {
    const int p = grid_ ? grid_->FieldIndex(col, row) : -1;
    const bool sortCell = p >= 0 && p < ShownCount() && kor::CompareText1252(FieldName(DisplayField(p)), sortByField_) == 0;
    return sortCell && RecordLeftOut(grid_->RecordIndex(col, row) - grid_->FirstRecord()) ? std::string("mangler")
                                                                                             : std::string();
  };

  const int s = points > 0 ? points : 8;
  // Example: 8 points at 96 pixels per inch gives (768 + 36) / 72 = 11 pixels, so rows are 11 * 7
  // / 4 = 19 pixels high.
  grid->SetDefaultRowHeight(FontPixelHeight(s, panel.PixelsPerInch()) * 7 / 4);
  // At least one field row or column is made, even when no field is shown.
  const int shown = std::max(1, ShownCount());
  // What a field's cells must show whole: its heading and its widest value.
  auto fieldWidth = [&](int field, const std::string& heading) {
    const std::string& mask = OwnMask(field);
    std::vector<std::string> texts = screen::WidestMaskTexts(mask, GetMaxLen(FieldName(field)));
    texts.push_back(heading);
    return grid->ColumnWidthFor(texts, mask.find('\\') != std::string::npos);
  };
  int rowsWanted;
  if (recordDirection_ == 1) {
    // Example: field width 10 at 8 points gives 56 pixels, raised to what the widest field needs.
    int widest = GetFieldWidth() * s * 7 / 10;
    for (int p = 0; p < ShownCount(); ++p) widest = std::max(widest, fieldWidth(DisplayField(p), std::string()));
    grid->SetDefaultColWidth(widest);
    grid->SetRowCount(shown);
    // One fixed label column plus one column per record, and at least two columns in all.
    grid->SetColCount(std::max(2, recordCount_ + 1));
    grid->SetFixedCols(1);
    grid->SetFixedRows(0);
    grid->SetColumnWidth(0, GetTextWidth() * s * 7 / 10);
    rowsWanted = grid->RowCount() + 1;
  } else {
    // One fixed heading row plus one row per record, and at least two rows in all.
    grid->SetRowCount(std::max(2, recordCount_ + 1));
    grid->SetColCount(shown);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    rowsWanted = showRecordCount_ + 2;
  }
  // On a tabbed or single page the grid is capped at the panel's rows less 3; it is never less
  // than one row.
  if (Group && (Group->TabbedPages() || Group->PageCount() == 1) && panel.RowHeight() > 0)
    rowsWanted = std::min(rowsWanted, panel.ClientHeight() / panel.RowHeight() - 3);
  rowsWanted = std::max(rowsWanted, 1);
  w.AddChildWindow(1, 0, rowsWanted, grid);

  // The batch keeps the grid from redrawing while widths, masks and values are set.
  grid->BeginUpdate();
  std::vector<std::string> masks(static_cast<std::size_t>(shown));
  for (int p = 0; p < ShownCount(); ++p) {
    const int f = DisplayField(p);
    const std::string name = FieldName(f);
    const std::string label = GetLabel(name);
    if (recordDirection_ == 0)
      grid->SetColumnWidth(p, std::max(std::max(static_cast<int>(label.size()), GetMaxLen(name)) * s * 7 / 10,
                                       fieldWidth(f, label)));
    SetHeaderCell(*grid, p, label);
    masks[static_cast<std::size_t>(p)] = ColumnSpec(f);
  }
  grid->SetMaskList(masks);
  for (int p = 0; p < ShownCount(); ++p) {
    const int status = GetStatus(FieldName(DisplayField(p)));
    if (status == fsShown) {
      // A fsShown field gets ";R" added to its column's mask entry and grey text; a fsHidden
      // field's row or column is hidden.
      grid->MaskList().Put(p, masks[static_cast<std::size_t>(p)] + ";R");
      const screen::TGridColor grey = 0x808080;
      if (recordDirection_ == 1)
        grid->SetRowFontColor(p, grey);
      else
        grid->SetColumnFontColor(p, grey);
    } else if (status == fsHidden) {
      if (recordDirection_ == 1)
        grid->SetRowVisible(p, false);
      else
        grid->SetColumnVisible(p, false);
    }
  }
  if (recordDirection_ == 1) grid->FitColumnToText(0, 0);
  const int sortField = sortByField_.empty() ? -1 : IndexOfField(sortByField_);
  // With a sort field, filling stops at the first record whose sort value is empty (or at once
  // when the field is unknown): with an empty sort value in record 3, only records 1 and 2 reach
  // the grid.
  for (int record = grid->FirstRecord(); record < grid->RecordCount(); ++record) {
    const int r = record - grid->FirstRecord();
    if (r >= recordCount_) break;
    const std::vector<std::string>& values = records_[static_cast<std::size_t>(r)];
    if (!sortByField_.empty() && (sortField < 0 || values[static_cast<std::size_t>(sortField)].empty())) break;
    for (int p = 0; p < ShownCount(); ++p)
      grid->SetFieldValue(record, p, values[static_cast<std::size_t>(DisplayField(p))]);
  }
  grid->EndUpdate();

  if (!sortByField_.empty()) grid->SetSortIndex(sortField < 0 ? -1 : GetDisplayIndex(sortByField_));
  // Only a mask containing "YY" gets the date comparison; any other mask shows an error box naming
  // the mask.
  if (grid->SortIndex() >= 0) {
    const std::string mask = GetMask(sortByField_);
    if (mask.find("YY") != std::string::npos)
      grid->SetOnSort(CompareDateTexts);
    else
      screen::ShowErrorMessage("Kan ikke sortere grid", "Maske: " + mask);
  }
}

// ---- The grid's values -----------------------------------------------------------------------

void TPageSetup::GridRecordMoved(int from, int to) {
  const int first = grid_ ? grid_->FirstRecord() : 0;
  // Grid records are offset by FirstRecord; a move touching a record outside the page's records
  // changes nothing.
  if (!grid_ || from < first || to < first || from - first >= recordCount_ || to - first >= recordCount_) return;
  MoveRecordValues(from - first, to - first);
  // A pending edit of a record goes where the record went.
  if (pendingEdit_) {
    // The pending cell is recomputed at the record's new place, so the commit writes to the record
    // that was edited.
    const int pending = screen::TKorGridCore::RecordAfterMove(grid_->RecordIndex(pendingCol_, pendingRow_), from, to);
    grid_->CellOfField(pending, grid_->FieldIndex(pendingCol_, pendingRow_), pendingCol_, pendingRow_);
  }
  // A move ordered by a connected page is not passed on, so two pages connected to each other do
  // not bounce it back and forth.
  if (following_) return;
  // The list is copied so the loop does not depend on connectTo_ staying unchanged during the
  // calls.
  for (const std::string& pageName : std::vector<std::string>(connectTo_))
    if (TPageSetup* other = SetupList().FindPage(pageName); other && other != this)
      other->FollowRecordMove(from - first, to - first);
}

// The grid's order lists old grid records in their new order. With FirstRecord 1, {0, 3, 1, 2}
// gives page order {2, 0, 1}; unless every page record is placed, nothing is reordered.
void TPageSetup::GridSorted(const std::vector<int>& order) {
  const int first = grid_ ? grid_->FirstRecord() : 0;
  std::vector<int> pageOrder;
  pageOrder.reserve(records_.size());
  for (int index : order) {
    int r = index - first;
    if (r >= 0 && r < recordCount_) pageOrder.push_back(r);
  }
  if (pageOrder.size() != records_.size()) return;
  ReorderRecordValues(pageOrder);
  if (following_) return;
  for (const std::string& pageName : std::vector<std::string>(connectTo_))
    if (TPageSetup* other = SetupList().FindPage(pageName); other && other != this)
      other->FollowRecordOrder(pageOrder);
}

void TPageSetup::MoveRecordValues(int from, int to) {
  auto at = [&](int record) { return records_.begin() + record; };
  // On [a, b, c, d], from 0 to 2 gives [b, c, a, d]; from 2 to 0 gives [c, a, b, d].
  if (from < to)
    std::rotate(at(from), at(from) + 1, at(to) + 1);
  else
    std::rotate(at(to), at(from), at(from) + 1);
}

// New record i is old record order[i]; the values are moved, not copied.
void TPageSetup::ReorderRecordValues(const std::vector<int>& order) {
  std::vector<std::vector<std::string>> sorted;
  sorted.reserve(records_.size());
  for (int r : order) sorted.push_back(std::move(records_[static_cast<std::size_t>(r)]));
  records_ = std::move(sorted);
}

bool TPageSetup::GridHoldsAllRecords() const {
  // True only when the grid has a row or column for every page record past its first record.
  return grid_ && grid_->RecordCount() - grid_->FirstRecord() >= recordCount_;
}

void TPageSetup::FollowRecordMove(int from, int to) {
  if (following_ || from == to || from < 0 || to < 0 || from >= recordCount_ || to >= recordCount_) return;
  TFlagGuard guard(following_);
  // The grid reports its move (GridRecordMoved), which moves the values.
  if (GridHoldsAllRecords())
    grid_->MoveRecord(from + grid_->FirstRecord(), to + grid_->FirstRecord());
  else
    MoveRecordValues(from, to);
}

void TPageSetup::FollowRecordOrder(const std::vector<int>& order) {
  if (following_ || order.size() != records_.size()) return;
  TFlagGuard guard(following_);
  if (!GridHoldsAllRecords()) {
    ReorderRecordValues(order);
    return;
  }
  const int first = grid_->FirstRecord();
  std::vector<int> gridOrder;
  for (int record = 0; record < grid_->RecordCount(); ++record) {
    // Records outside the page keep their place. With FirstRecord 1, page order {2, 0, 1} and 4
    // grid records the grid order is {0, 3, 1, 2}.
    const int r = record - first;
    gridOrder.push_back(r < 0 || r >= recordCount_ ? record : order[static_cast<std::size_t>(r)] + first);
  }
  grid_->ReorderRecords(gridOrder);
}

void TPageSetup::SetConnectedValue(TPageSetup& other, const std::string& name, const std::string& value) {
  // The value is set inside the other page's grid batch.
  other.KeepingRecordsInPlace([&] { other.SetValue(name, value); });
}

void TPageSetup::KeepingRecordsInPlace(const std::function<void()>& change) {
  // In a batch the grid only stores what it is given.
  screen::TKorGrid* grid = grid_.data();
  if (grid) grid->BeginUpdate();
  // The destructor ends the batch on every way out of change(), an exception included, on the same
  // grid the batch began on.
  struct End {
    screen::TKorGrid* grid;
    ~End() {
      if (grid) grid->EndUpdate();
    }
  } end{grid};
  change();
}

void TPageSetup::GridEditCell(int col, int row) {
  // Only the cell is noted; its value is read when the edit is committed.
  pendingEdit_ = true;
  pendingCol_ = col;
  pendingRow_ = row;
}

void TPageSetup::GridCommitEdit() {
  // Nothing is stored while the application is closing down; the flag is cleared before storing so
  // a commit reached again from inside StoreGridCell does not store twice.
  if (pendingEdit_ && !QCoreApplication::closingDown()) {
    pendingEdit_ = false;
    StoreGridCell(pendingCol_, pendingRow_, true);
  }
  pendingEdit_ = false;
  if (grid_ && panel_) {
    int p = grid_->CurrentField();
    // After a commit the status line shows the hint of the grid's current field.
    if (p >= 0 && p < ShownCount()) screen::SetFormStatusText(panel_->Owner(), ItemAt(DisplayField(p)).Hint);
  }
}

void TPageSetup::GridAfterClipboard(const platform::ui::TGridRect& range) {
  // Cells are stored without a report each; one report follows, e.g. columns 0 to 2, rows 1 to 3
  // give "Records=0,1,2,3".
  for (int col = range.Left; col <= range.Right; ++col)
    for (int row = range.Top; row <= range.Bottom; ++row) StoreGridCell(col, row, false);
  NotifyFieldChanged("Records=" + std::to_string(range.Left) + "," + std::to_string(range.Top) + "," +
                     std::to_string(range.Right) + "," + std::to_string(range.Bottom));
}

void TPageSetup::StoreGridCell(int col, int row, bool notify) {
  if (!grid_) return;
  // Every call marks the page modified, even for a cell that holds no value of the page.
  Modified = true;
  const int p = grid_->FieldIndex(col, row), record = grid_->RecordIndex(col, row);
  // Grid record 1 is page record 0.
  const int r = record - 1;
  // A header cell or a cell past the page's records holds no value of the page.
  if (p < 0 || p >= ShownCount() || r < 0 || r >= recordCount_) return;
  const int f = DisplayField(p);
  const std::string name = FieldName(f);
  // Typing into the sort cell of an empty record fills the record's other fields.
  if (!sortByField_.empty() && kor::CompareText1252(name, sortByField_) == 0) FillNewRecord(record, p);
  // As in a one-record change, the held fields are judged before the value is stored.
  const std::vector<std::string> held = HeldByTrigger(ItemAt(f));
  records_[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)] = grid_->GetFieldValue(record, p);
  // The record is named as "field#index", so record 2 of field X is "X#2"; CellOfName reads that
  // form back.
  const std::string indexed = name + "#" + std::to_string(r);
  if (autoCheck_) CheckLimits(f, indexed);
  RefreshTriggered(ItemAt(f), held);
  if (!connectTo_.empty()) PushToConnected(r, f);
  // Reported only when asked and a handler is set; Modified was set above in either case.
  if (notify && onFieldChanged_) NotifyFieldChanged(indexed);
  // The record's sort cell tells whether the record is left out.
  if (!sortByField_.empty() && grid_) grid_->viewport()->update();
}

void TPageSetup::FillNewRecord(int record, int position) {
  if (!grid_) return;
  const int last = grid_->FieldCount() - 1, first = grid_->FirstField();
  // Only a record whose other cells are all empty and whose typed sort cell holds a value counts
  // as new.
  if (grid_->GetFieldValue(record, position).empty()) return;
  if (!grid_->IsRangeEmpty(first, position - 1, record, record) ||
      !grid_->IsRangeEmpty(position + 1, last, record, record))
    return;
  const int r = record - 1;
  // Positions past the page's shown fields are not filled.
  for (int q = first; q <= last && q < ShownCount(); ++q) {
    if (q == position) continue;
    const int f = DisplayField(q);
    std::string value = GetDefault(FieldName(f));
    grid_->SetFieldValue(record, q, value);
    // What the grid shows is what the page holds, and what a connected
    // page shows of the record ("Hyppighet" of a deposit typed into the
    // deposits dialog).
    if (r < 0 || r >= recordCount_) continue;
    records_[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)] = value;
    if (!connectTo_.empty()) PushToConnected(r, f);
  }
}

bool TPageSetup::RecordLeftOut(int record) const {
  // Only a grid page with a sort field can leave records out.
  const int sort = sortByField_.empty() || !MultiRecord() ? -1 : IndexOfField(sortByField_);
  if (sort < 0 || record < 0 || record >= recordCount_) return false;
  const std::vector<std::string>& values = records_[static_cast<std::size_t>(record)];
  if (!values[static_cast<std::size_t>(sort)].empty()) return false;
  // A record with no sort value is left out when any field not hidden differs from a new record's
  // value; a record that is still all defaults is not.
  for (int f = 0; f < FieldCount(); ++f)
    if (f != sort && GetStatus(FieldName(f)) != fsHidden && values[static_cast<std::size_t>(f)] != NewRecordValue(f))
      return true;
  return false;
}

bool TPageSetup::CellOfName(const std::string& name, int& col, int& row) const {
  if (!grid_) return false;
  int field = FieldIndexOfName(name);
  if (field < 0) return false;
  int position = GetDisplayIndex(FieldName(field));
  if (position < 0) return false;
  std::size_t hash = name.find('#');
  // "X#3" names record 3 and plain "X" record 0; grid record = record + 1, so "X#3" is grid record
  // 4.
  int record = hash == std::string::npos ? 0 : kor::TextToInt(std::string_view(name).substr(hash + 1));
  grid_->CellOfField(record + 1, position, col, row);
  return true;
}

// ---- Checks, triggers, connected pages ---------------------------------------------------------

std::string TPageSetup::LimitText(int field, const std::string& which, double limit) {
  const TSetupItem& item = ItemAt(field);
  const std::string shown =
      screen::FormatWithMask(kor::FormatDecimal(screen::MaskDecimals(item.Mask), limit), item.Mask);
  return which + GetLabel(item.Name) + ": " + shown;
}

bool TPageSetup::CheckLimits(int field, const std::string& name) {
  const TSetupItem& item = ItemAt(field);
  const double value = GetFloatValue(name);
  auto warn = [&](const char* which, double limit) {
    screen::ShowErrorMessage("Input Error", LimitText(field, which, limit));
    return false;
  };
  // A limit of -9e200 or 9e200 is never checked. The value is already stored when the box shows
  // and is not undone here.
  if (item.Min != -9e200 && value < item.Min) return warn("Min. ", item.Min);
  if (item.Max != 9e200 && value > item.Max) return warn("Max. ", item.Max);
  return true;
}

bool TPageSetup::RefuseMinus(int field) {
  const TSetupItem& item = ItemAt(field);
  const screen::TMaskInfo mask = screen::AnalyzeMask(item.Mask);
  const bool number = mask.kind == screen::mkNumber || mask.kind == screen::mkWholeNumber ||
                      mask.kind == screen::mkAmount || mask.kind == screen::mkScaled;
  // Only unsigned number kinds on an editable field are refused; the return tells the grid to
  // swallow the key.
  if (!number || mask.sign || GetStatus(item.Name) != fsEditable) return false;
  // The least the field holds: its lower limit, else the zero its mask stops at.
  const std::string text = LimitText(field, "Min. ", item.Min != -9e200 ? item.Min : 0);
  // Said once the key is done with, so the box does not come between the
  // field and its key.
  if (livePanel_)
    platform::ui::RunAfter(livePanel_.data(), 0, [text] { screen::ShowErrorMessage("Input Error", text); });
  else
    screen::ShowErrorMessage("Input Error", text);
  return true;
}

bool TPageSetup::ResolveTriggered(const std::string& entry, TPageSetup*& owner, int& field) {
  owner = this;
  std::string name = entry;
  if (std::size_t dot = entry.find('.'); dot != std::string::npos) {
    // "Page.Field" names a field of another page found through the setup list; a plain name is a
    // field of this page.
    owner = SetupList().FindPage(entry.substr(0, dot));
    if (!owner) return false;
    name = entry.substr(dot + 1);
  }
  field = owner->IndexOfField(name);
  // The field must exist and its page must hold records, as callers read record 0.
  return field >= 0 && !owner->records_.empty();
}

std::vector<std::string> TPageSetup::HeldByTrigger(const TSetupItem& item) {
  std::vector<std::string> held;
  for (const std::string& entry : std::vector<std::string>(item.TriggeredFields)) {
    TPageSetup* owner = nullptr;
    int f = -1;
    if (!ResolveTriggered(entry, owner, f)) continue;
    const std::string& name = owner->FieldName(f);
    // Only fields whose default is a formula can belong to a trigger.
    if (!IsFormula(owner->GetRawDefault(name))) continue;
    const std::string& stored = owner->records_[0][static_cast<std::size_t>(f)];
    auto given = owner->triggerGave_.find(f);
    // The field is still the trigger's if it holds what the trigger last gave it, or what its
    // default now gives in stored form; anything else was typed or brought in.
    if ((given != owner->triggerGave_.end() && given->second == stored) ||
        stored == InternalToStored(owner->GetDefault(name), owner->ItemAt(f).InternalMask))
      held.push_back(entry);
  }
  return held;
}

void TPageSetup::RefreshTriggered(const TSetupItem& item, const std::vector<std::string>& held) {
  // Copies: refreshing may reload nothing, but the item belongs to a page
  // whose lists must not move under the loop.
  const std::vector<std::string> entries = item.TriggeredFields;
  const std::string own = item.Name;
  std::vector<TPageSetup*> rebuild;
  bool self = false;
  for (const std::string& entry : entries) {
    // A field that triggers itself is refreshed after all others.
    if (kor::CompareText1252(entry, own) == 0) {
      self = true;
      continue;
    }
    // A value the user typed, or a case brought, is no trigger's to replace;
    // its formula label still follows.
    RefreshField(entry, rebuild, Contains(held, entry));
  }
  if (self) RefreshField(own, rebuild);
  // Each page whose formula label changed rebuilds once, and only while it is on screen.
  for (TPageSetup* page : rebuild)
    if (page->OnScreen()) page->window_->PostRebuild();
}

void TPageSetup::RefreshLabels(const TSetupItem& item) {
  std::vector<TPageSetup*> rebuild;
  // Labels only: no value is replaced.
  for (const std::string& entry : std::vector<std::string>(item.TriggeredFields)) RefreshField(entry, rebuild, false);
  for (TPageSetup* page : rebuild)
    if (page->OnScreen()) page->window_->PostRebuild();
}

void TPageSetup::RefreshField(const std::string& entry, std::vector<TPageSetup*>& rebuild, bool defaults) {
  TPageSetup* owner = nullptr;
  int f = -1;
  if (!ResolveTriggered(entry, owner, f)) return;
  const std::string field = owner->FieldName(f);
  if (defaults && IsFormula(owner->GetRawDefault(field))) {
    const std::string value = owner->GetDefault(field);
    // A date formula over a date that is empty or no date gives none: the
    // field keeps the date it has, still the trigger's.
    if (!value.empty() || owner->GetMask(field).find("YY") == std::string::npos) owner->SetValue(field, value);
    // What the field now holds is remembered, so HeldByTrigger later sees it as still the
    // trigger's.
    owner->triggerGave_[f] = owner->records_[0][static_cast<std::size_t>(f)];
  }
  // A formula text is refreshed in place on a grid's heading; a one-record page joins the rebuild
  // list once.
  if (IsFormula(owner->RawText(field))) {
    if (owner->MultiRecord()) {
      int p = owner->GetDisplayIndex(field);
      if (owner->grid_ && p >= 0) SetHeaderCell(*owner->grid_, p, owner->GetLabel(field));
    } else if (std::find(rebuild.begin(), rebuild.end(), owner) == rebuild.end()) {
      rebuild.push_back(owner);
    }
  }
}

void TPageSetup::PushToConnected(int record, int field) {
  // While a value is being pushed, pushes it causes back here are ignored.
  if (pushing_) return;
  const std::string name = FieldName(field);
  // The stored value is turned into internal form before the other page sets it, as SetValue gets
  // values in that form.
  const std::string value = StoredToInternal(StoredValue(record, field), ItemAt(field).InternalMask);
  for (const std::string& pageName : std::vector<std::string>(connectTo_)) {
    TPageSetup* other = SetupList().FindPage(pageName);
    if (!other || other == this) continue;
    if (record >= other->recordCount_) return;
    // Pages that lack the field or hide it are passed over.
    if (other->IndexOfField(name) < 0 || other->GetStatus(name) == fsHidden) continue;
    TFlagGuard guard(pushing_);
    // A grid page gets the record's indexed name; a one-record page the plain name.
    SetConnectedValue(*other, other->MultiRecord() ? name + "#" + std::to_string(record) : name, value);
  }
}

// ---- Field pop-ups -----------------------------------------------------------------------------

void TPageSetup::CreatePopupGroups() {
  // A pop-up whose pages name the same pop-up again would never end: the
  // setups being made up the chain are skipped.
  static std::vector<std::string> making;
  // Groups made before are dropped; the items' PopupDialog pointers are replaced below for every
  // field with a pop-up not skipped.
  popupGroups_.clear();
  for (int f = 0; f < FieldCount(); ++f) {
    const std::string name = FieldName(f);
    const std::string popup = GetPopup(name);
    if (popup.empty()) continue;
    // The pop-up setup is named "section;pop-up" in the same setup file; the upper-cased file and
    // setup name form the key that detects a chain.
    const std::string setup = SectionPart() + ";" + popup;
    const std::string key = kor::UpperCase1252(SetupFileName() + "|" + setup);
    if (std::find(making.begin(), making.end(), key) != making.end()) continue;
    auto group = std::make_shared<TMultiplePagesSetup>(nullptr);
    // The item and the page share the group; RunFieldPopup keeps its own reference while the
    // dialog runs.
    ItemAt(f).PopupDialog = group;
    popupGroups_.push_back(group);
    group->SetOnGetVariable(onGetVariable_);
    group->SetOnFieldChanged(onFieldChanged_);
    group->SetOnPageKey(onPageKey_);
    group->SetOnPageLoaded(onPageLoaded_);
    group->SetOnPageSaved(onPageSaved_);
    group->SetOnFieldSetup(OnFieldSetup);
    // IsPopup must be set before loading, as loading reads the pop-up keys only then.
    group->IsPopup = true;
    making.push_back(key);
    // The key leaves the chain when this field is done, even if loading throws, so a later field
    // may use the same pop-up.
    struct Pop {
      ~Pop() { making.pop_back(); }
    } pop;
    group->LoadFromFile(SetupFileName(), setup);
    // The field starts with the group's result as loaded.
    TakePopupResult(name);
  }
}

void TPageSetup::TakePopupResult(const std::string& field) {
  int f = IndexOfField(field);
  if (f < 0 || !ItemAt(f).PopupDialog) return;
  TMultiplePagesSetup& group = *ItemAt(f).PopupDialog;
  std::string result = group.PopupResult;
  // A formula result is evaluated on the group's first page; a group without pages gives an empty
  // value.
  if (IsFormula(result)) result = group.PageCount() > 0 ? group.GetPage(0)->Evaluate(result, "A") : std::string();
  SetValue(field, result);
}

bool TPageSetup::RunFieldPopup(const std::string& field) {
  int f = IndexOfField(field);
  if (f < 0 || !ItemAt(f).PopupDialog) return false;
  // The group must outlive its run even if the page reloads meanwhile.
  std::shared_ptr<TMultiplePagesSetup> group = ItemAt(f).PopupDialog;
  // Any result but OK leaves the field as it was.
  if (RunPopupDialog(*group) != screen::mrOk) return false;
  // The value is read after the dialog, so a change made by the run itself is not counted here.
  const std::string before = GetValue(field);
  TakePopupResult(field);
  // The user chose the value: the case has changed and the results follow,
  // though the field is not reported as typed.
  if (GetValue(field) != before) Modified = true;
  // Results are recalculated after every OK, even when the value stayed.
  if (RecalculateHandler) RecalculateHandler();
  return true;
}

}  // namespace penvik
