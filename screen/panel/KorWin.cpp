// The window builder and the display objects.
#include "screen/panel/KorWin.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "platform/ui/Colors.h"
#include "screen/forms/KorForm.h"
#include "library/text/Win1252.h"

namespace screen {

using namespace platform::ui;

namespace {

// Fonts work in Unicode while the texts are Windows-1252, so a text is turned into UTF-8 first;
// Fit measures its formatted value through this.
QString ToQt(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

const QColor kNavy(0, 0, 0x80);

// In a single-byte code page a text's byte count is its character count, which is how labels and
// plain values are sized in cells.
int Length(const std::string& text) { return static_cast<int>(text.size()); }

}  // namespace

// ---- Display objects ---------------------------------------------------------------

void TKorLText::Init() { Width = std::max(Width, Panel()->TextPixels(Text) + 2); }

// The text stands one pixel in from the left and top, inside the two pixels Init added to the
// width.
void TKorLText::Draw(QPainter& painter, int left, int top, int, int) { DrawTextAt(painter, left + 1, top + 1, Text, false); }

// The mask goes in before the value, so SetStr meets the mask already set.
TKorMaskTextLL::TKorMaskTextLL(std::int32_t id, const std::string& value, const std::string& mask) : id_(id) {
  filter_.SetMask(mask);
  filter_.SetStr(value);
}

// A value of "0" shows as blank. The new width is the formatted length times the panel's character
// width; a narrower value first invalidates the old, wider area so its tail is erased, and a
// right-aligned one moves X by the difference to keep its right edge. Example: Width 80, six
// characters of 8 pixels give 48, X grows by 32.
void TKorMaskText::SetStr(const std::string& value) {
  filter_.SetStr(value == "0" ? std::string() : value);
  TKorPanel* panel = Panel();
  int width = Length(filter_.GetFmtStr()) * panel->CharWidth();
  if (width < Width) Invalidate(true);
  if (right_) X += Width - width;
  Width = width;
  Invalidate(true);
}

void TKorMaskText::Draw(QPainter& painter, int left, int top, int right, int) {
  if (right_)
    DrawTextAt(painter, right - 2, top + 1, filter_.GetFmtStr(), true);
  else
    DrawTextAt(painter, left + 1, top + 1, filter_.GetFmtStr(), false);
}

// Fit needs the panel, so the first fit waits for Init; it also records the given width as the box
// width.
void TKorAdvancedText::Init() { Fit(); }

void TKorAdvancedText::SetStr(const std::string& value) {
  filter_.SetStr(value == "0" ? std::string() : value);
  Fit();
  Invalidate(false);
}

// A figure longer than its box lost its first digits to the box's edge: a
// balance of 1.000.000.044 showed as 000.000.044.
void TKorAdvancedText::Fit() {
  TKorPanel* panel = Panel();
  // Without a panel there is no font to measure with; Init fits it later.
  if (!panel) return;
  if (boxWidth_ < 0) boxWidth_ = Width;
  const QFontMetrics metrics(style_ ? style_->Font : panel->font());
  // The text stands a pixel in from the left edge, two from the right.
  const int needed = std::max(boxWidth_, metrics.horizontalAdvance(ToQt(filter_.GetFmtStr())) + 4);
  // An unchanged width skips the invalidate and repaint.
  if (needed == Width) return;
  // The old area is invalidated before the move, so whatever the value leaves uncovered is erased.
  Invalidate(true);
  // A right-aligned value widens to the left: in the example X falls by 34 and rises by 34 again
  // when it shrinks back.
  if (right_) X -= needed - Width;
  Width = needed;
}

void TKorAdvancedText::Draw(QPainter& painter, int left, int top, int right, int bottom) {
  // The outer save and restore keep the style's font and pen from reaching the objects drawn after
  // this one.
  painter.save();
  if (style_) {
    painter.setFont(style_->Font);
    painter.setPen(style_->FontColor);
    if (style_->Frame != 0) {
      // The inner save keeps the frame pen from the text drawn below.
      painter.save();
      painter.setPen(FramePen());
      painter.setBrush(style_->Brush);
      painter.fillRect(QRect(left, top, right - left, bottom - top), style_->Brush);
      // The outline is one pixel smaller than the area, so its right and bottom edges fall inside
      // the object.
      if (FramePen().style() != Qt::NoPen) painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
      // Frame 2 adds white lines one pixel in, along the bottom and right edges.
      if (style_->Frame == 2) {
        painter.setPen(Pens().white);
        painter.drawPolyline(
            QPolygon({QPoint(left + 1, bottom - 2), QPoint(right - 2, bottom - 2), QPoint(right - 2, top + 1)}));
      }
      painter.restore();
    }
  }
  if (right_)
    DrawTextAt(painter, right - 2, top + 1, filter_.GetFmtStr(), true);
  else
    DrawTextAt(painter, left + 1, top + 1, filter_.GetFmtStr(), false);
  painter.restore();
}

// The frame moves 4 pixels right and 2 up, 3 pixels taller and 3 narrower than the cells it was
// given.
void TKor3DBorder::Init() {
  X += 4;
  Y -= 2;
  Height += 3;
  Width -= 3;
}

// The navy pen is the caption's colour: Draw keeps it aside for the caption and EndDraw puts the
// window text colour back.
void TKor3DBorder::BeginDraw(QPainter& painter) { painter.setPen(kNavy); }

void TKor3DBorder::EndDraw(QPainter& painter) { painter.setPen(Panel()->palette().color(QPalette::WindowText)); }

void TKor3DBorder::Draw(QPainter& painter, int left, int top, int right, int bottom) {
  // The painter clips to the paint band, so every edge may be drawn.
  int y1 = top + Panel()->RowHeight();
  QPen textPen = painter.pen();
  painter.setPen(Pens().silver);
  painter.drawLine(left, bottom, left, y1);
  painter.drawLine(left, y1, right, y1);
  painter.drawLine(right, y1, right, bottom);
  painter.drawLine(right, bottom, left, bottom);
  painter.setPen(textPen);
  if (!Text.empty()) DrawTextAt(painter, left + Panel()->CharWidth() + 1, top + 5, Text, false);
}

// The line sits 2 pixels above the bottom of its row, 7 pixels in from the left, with no height.
void TKorSeparator::Init() {
  X += 7;
  Y += Panel()->RowHeight() - 2;
  Height = 0;
  Width -= 7;
}

void TKorSeparator::BeginDraw(QPainter& painter) { painter.setPen(SeparatorPen()); }

void TKorSeparator::EndDraw(QPainter& painter) { painter.setPen(Pens().black); }

void TKorSeparator::Draw(QPainter& painter, int left, int top, int right, int) {
  painter.drawLine(left, top, right, top);
}

// ---- The builder -----------------------------------------------------------------------

TKorWin::TKorWin(TKorWin** target, TKorPanel* panel, int rows) : TKorUserWin(panel) {
  // The target is set before AddPage and the styles, so handlers run during construction can reach
  // the window.
  if (target) *target = this;
  AutoHeight = rows == 0;
  panel->AddPage(rows, this);
  // The styles are numbered by their order here, 1 to 7 through Style: 1 and 2 framed in the
  // darker shade of button face, 3 and 4 in the lighter one, 5 bold Tahoma 10 (EndBox uses it for
  // captions), 6 italic Tahoma 9, 7 bold on a light background.
  TColor face = ColorToRGB(clBtnFace);
  QColor shade20 = ToQColor(ShadeColorAll(face, -20)), shade15 = ToQColor(ShadeColorAll(face, -15));
  QColor black(Qt::black);
  NewStyle(0, 2, black, shade20, nullptr, 0, false, false);
  NewStyle(1, 2, black, shade20, nullptr, 0, false, false);
  NewStyle(0, 1, black, shade15, nullptr, 0, false, false);
  NewStyle(1, 1, black, shade15, nullptr, 0, false, false);
  NewStyle(0, 0, ToQColor(0x800000), ToQColor(0xC0C0C0), "Tahoma", 10, true, false);
  NewStyle(0, 0, ToQColor(0x800000), ToQColor(0xC0C0C0), "Tahoma", 9, false, true);
  NewStyle(1, 1, ToQColor(0xFF0000), ToQColor(0xBDFFFF), "", 0, true, false);
  InitLayout();
}

TTextStyle* TKorWin::Style(int number) const {
  // Numbers are 1-based; 0 or one past the last give null, and AddText with a null style makes a
  // plain masked value.
  if (number < 1 || number > static_cast<int>(styles_.size())) return nullptr;
  return styles_[static_cast<std::size_t>(number - 1)].get();
}

TTextStyle* TKorWin::NewStyle(int align, int frame, QColor fontColor, QColor brushColor, const char* fontName,
                              int fontSize, bool bold, bool italic) {
  auto style = std::make_unique<TTextStyle>(*Panel());
  style->Alignment = static_cast<std::uint8_t>(align);
  style->Frame = static_cast<std::uint8_t>(frame);
  style->FontColor = fontColor;
  style->Brush = QBrush(brushColor);
  // A null or empty name and a size of 0 keep the font the style was built with.
  if (fontName && *fontName) style->Font.setFamily(fontName);
  if (fontSize > 0) style->Font.setPointSize(fontSize);
  style->Font.setBold(bold);
  style->Font.setItalic(italic);
  styles_.push_back(std::move(style));
  return styles_.back().get();
}

void TKorWin::InitLayout() {
  BoxCount = 0;
  BoxCol = 1;
  BoxRow = 1;
  // Example: a panel of 640 pixels with 8-pixel characters gives 80 cells, so a box width of 76.
  BoxWidth = Panel()->width() / Panel()->CharWidth() - 4;
  BoxRows = 0;
  FieldColumn = BoxWidth;
  CurRow = 0;
  LabelIndent = 1;
  FieldAlign = 1;
  BoxGap = 0;
  BottomMargin = 1;
}

void TKorWin::Build() {
  building_ = true;
  // The guard clears building_ however InitWindows leaves, a throw included; EndBox checks the
  // flag.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{building_};
  Panel()->InitWindows(this);
  if (Page()) Page()->UpdateHeight();
}

void TKorWin::HandleMsg(TKorMsg& msg) {
  if (OnMsg) OnMsg(msg);
}

void TKorWin::Close(int kind, bool now) { Panel()->CloseOwner(kind, now); }

void TKorWin::SetVisible(bool visible) {
  if (visible)
    Panel()->ShowPage(Page());
  else
    Panel()->HidePage(Page());
}

void TKorWin::PostRebuild() { Panel()->PostWindowRebuild(Page()); }

void TKorWin::LockChangeMsgs() { Panel()->UpdateActive = true; }

// ---- Free placement ---------------------------------------------------------------------

void TKorWin::RemoveOlderAtPlace(TObjectList list, const TKorObject& object, bool rightEdge) {
  // While the panel initialises nothing is removed.
  if (Panel()->InitActive) return;
  // The list is copied because RemoveObject changes it inside the loop.
  for (TKorObject* older : std::vector<TKorObject*>(Page()->Objects(list))) {
    if (older == &object || older->Y != object.Y) continue;
    // Objects on the same row share a place when their left edges meet, or their right edges when
    // rightEdge is set.
    bool same = rightEdge ? older->X + older->Width == object.X + object.Width : older->X == object.X;
    if (!same) continue;
    older->Invalidate(dynamic_cast<TKorAdvancedText*>(older) == nullptr);
    Page()->RemoveObject(older);
  }
}

TKorLText* TKorWin::AddLabel(int column, int row, const std::string& text) {
  TKorLText* label = Page()->Add<TKorLText>(olLabels, column, row, Length(text), 1, text);
  RemoveOlderAtPlace(olLabels, *label, false);
  return label;
}

TKorMaskTextLL* TKorWin::AddText(std::int32_t id, int column, int row, int width, const TTextStyle* style,
                                 const std::string& value, const std::string& mask) {
  TKorMaskTextLL* text;
  if (style)
    text = Page()->Add<TKorAdvancedText>(olDisplays, column, row, width, 1, id, value, mask, style);
  else
    text = Page()->Add<TKorMaskText>(olDisplays, column, row, Length(value), 1, id, value, mask, false);
  RemoveOlderAtPlace(olDisplays, *text, !style && text->RightAligned());
  return text;
}

TKor3DBorder* TKorWin::AddBorder(int column, int row, int width, int rows, const std::string& caption) {
  TKor3DBorder* border = Page()->Add<TKor3DBorder>(olFrames, column, row, width, rows, caption);
  // The rows in use end at the frame's last row plus the bottom margin: row 2 with 5 rows and a
  // margin of 1 gives 7.
  UsedRows = row + rows + BottomMargin - 1;
  return border;
}

TKorSeparator* TKorWin::AddSeparator(int column, int row, int width) {
  return Page()->Add<TKorSeparator>(olSeparators, column, row, width, 1);
}

// ---- Boxes -----------------------------------------------------------------------------------

void TKorWin::BeginBox(int column, int row, int width, int rows, const std::string& caption) {
  // Negative rows count as 0; SetRowFlag grows the flags when fields go past them.
  rowFlags_.assign(std::max(rows, 0) + 2, false);
  bool first = BoxCount == 0;
  ++BoxCount;
  // A 0 lets the box choose: the first box starts at column 1 under the current row and spans to
  // two cells short of the panel's right edge; later boxes keep the last box's column and width
  // and start below it, BoxGap rows further.
  if (column == 0) column = first ? 1 : BoxCol;
  if (row == 0) row = first ? BoxRow + CurRow : BoxRow + BoxRows + BoxGap;
  if (width == 0) width = first ? Panel()->width() / Panel()->CharWidth() - column - 2 : BoxWidth;
  LabelIndent = 1;
  BoxCol = column;
  BoxRow = row;
  BoxWidth = width;
  BoxRows = rows;
  DeclaredRows = rows;
  Caption = caption;
  // Fields end at the box's right edge by default, and row 0 of the box is its caption row.
  FieldColumn = width;
  CurRow = 1;
  FieldAlign = 1;
  BoxOpen = true;
}

TKorLText* TKorWin::AddBoxLabel(const std::string& text) {
  // A label straight after a label gets a row of its own.
  if (LastItem == 1) ++CurRow;
  TKorLText* label = AddLabel(BoxCol + LabelIndent, BoxRow + CurRow, text);
  LastItem = 1;
  return label;
}

void TKorWin::SetFieldColumn(int column, int align) {
  FieldColumn = column == 0 ? BoxWidth : column;
  FieldAlign = align;
}

int TKorWin::FieldColumnFor(int width) const {
  // Example: BoxCol 1, FieldColumn 40 and width 10 put a right-aligned field at column 31 and a
  // left-aligned one at 41.
  return FieldAlign == 1 ? BoxCol + FieldColumn - width : BoxCol + FieldColumn;
}

void TKorWin::SetRowFlag(int row) {
  if (row < 0) return;
  if (static_cast<std::size_t>(row) >= rowFlags_.size()) rowFlags_.resize(static_cast<std::size_t>(row) + 1, false);
  rowFlags_[static_cast<std::size_t>(row)] = true;
}

void TKorWin::FieldPlaced() {
  // The flag asks EndBox for a separator under this row.
  SetRowFlag(CurRow);
  LastItem = 3;
  NextRow();
}

TKorEdit* TKorWin::AddEdit(std::int32_t id, int width, const std::string& value, const std::string& mask) {
  int column = FieldColumnFor(width), row = BoxRow + CurRow;
  TKorEdit* edit;
  if (FieldAlign == 1)
    edit = TKorREdit::Create(Page(), id, column, row, width, value, mask);
  else
    edit = TKorLEdit::Create(Page(), id, column, row, width, value, mask);
  FieldPlaced();
  return edit;
}

TKorCombo* TKorWin::AddCombo(std::int32_t id, int width, const std::string& value, const std::string& choices) {
  TKorCombo* combo = TKorCombo::Create(Page(), id, FieldColumnFor(width), BoxRow + CurRow, width, value, choices);
  // A choice field wider than its cells still ends at a right field column.
  if (FieldAlign == 1) combo->X = (FieldColumnFor(0) - 1) * Panel()->CharWidth() - combo->Width;
  FieldPlaced();
  return combo;
}

TKorCheck* TKorWin::AddCheck(std::int32_t id, int width, const std::string& value, const std::string& texts) {
  TKorCheck* check = TKorCheck::Create(Page(), id, FieldColumnFor(width), BoxRow + CurRow, width, value, texts);
  FieldPlaced();
  return check;
}

TKorEdit* TKorWin::AddPopupEdit(std::int32_t id, int width, const std::string& value, const std::string& mask) {
  int row = BoxRow + CurRow;
  TKorEdit* edit;
  if (FieldAlign == 1) {
    int buttonColumn = BoxCol + FieldColumn - width;
    TKorObject* button = Page()->Add<TKorPopUpRButton>(olControls, buttonColumn, row, 2, 1, -id);
    // The popup button takes two of the field's cells and carries the negated id.
    edit = TKorREdit::Create(Page(), id, buttonColumn + 2, row, width - 2, value, mask, {}, osHighlighted);
    // The button stays beside an edit its mask widened.
    button->X -= (buttonColumn + 1) * Panel()->CharWidth() - edit->X;
  } else {
    int editColumn = BoxCol + FieldColumn;
    edit = TKorLEdit::Create(Page(), id, editColumn, row, width - 2, value, mask, {}, osHighlighted);
    TKorObject* button = Page()->Add<TKorPopUpLButton>(olControls, editColumn + width - 2, row, 2, 1, -id);
    // The button moves by how far the edit's right edge lies past (editColumn + width - 3)
    // character widths.
    button->X += edit->X + edit->Width - (editColumn + width - 3) * Panel()->CharWidth();
  }
  FieldPlaced();
  return edit;
}

QWidget* TKorWin::AddChildWindow(std::int32_t id, int width, int rows, QWidget* control) {
  if (width == 0) width = BoxWidth - 1;
  // A left-aligned window starts at the field column but never runs past the box: FieldColumn 40,
  // BoxWidth 60 and width 30 start it at offset 30.
  int offset = FieldAlign == 1 ? FieldColumn - width : std::min(FieldColumn, BoxWidth - width);
  TKorChildWinOwner::Create(Page(), id, BoxCol + offset, BoxRow + CurRow, width, rows, control);
  // The window takes rows of its own; unlike the other fields the row is not advanced here.
  CurRow += rows - 1;
  SetRowFlag(CurRow);
  LastItem = 3;
  return control;
}

TKorWinMemo* TKorWin::AddMemo(std::int32_t id, int width, int rows, const std::string& text, int maxLength) {
  auto* memo = new TKorWinMemo(Panel()->Owner());
  memo->setParent(Panel()->viewport());
  memo->SetMaxLength(maxLength);
  memo->SetText(ToQt(text));
  AddChildWindow(id, width, rows, memo);
  return memo;
}

void TKorWin::NextRow() {
  // Outside a box every row counts toward the rows in use, and so toward the page height.
  if (!BoxOpen) {
    ++BoxRows;
    UsedRows = std::max(UsedRows, BoxRow + BoxRows + BottomMargin - 1);
  }
  // After a label two rows are stepped.
  if (LastItem == 1) ++CurRow;
  ++CurRow;
  LastItem = 2;
}

void TKorWin::EndBox() {
  // LastItem 2 means NextRow already stepped past the last row; otherwise the current row still
  // belongs to the box.
  int used = LastItem == 2 ? CurRow : CurRow + 1;
  int rows = std::max({BoxRows, DeclaredRows, used});
  BoxRows = rows;
  // Flagged rows from 1 to rows - 2 get separators, never the last inner row: 5 rows give rows 1
  // to 3.
  for (int d = 1; d <= rows - 2; ++d)
    if (static_cast<std::size_t>(d) < rowFlags_.size() && rowFlags_[static_cast<std::size_t>(d)])
      AddSeparator(BoxCol, BoxRow + d, BoxWidth);
  AddBorder(BoxCol, BoxRow, BoxWidth, rows, "");
  if (!Caption.empty()) AddText(0, BoxCol + 1, BoxRow, 0, Style(5), Caption, "A");
  BoxOpen = false;
  LastItem = 0;
  // During a build while the panel initialises, the height and focus are left to that step.
  if (!(building_ && Panel()->InitActive)) {
    if (AutoHeight && Page()) {
      Page()->SetHeight(UsedRows * Panel()->RowHeight());
      Panel()->EnsureRange(Page());
    }
    Panel()->FocusFirstObject();
  }
}

// ---- Values and states -------------------------------------------------------------------------

TKorObject* TKorWin::FindOrReport(std::int32_t id) {
  TKorObject* object = Page() ? Page()->FindObject(id) : nullptr;
  // A missing page or id is reported with the id, and null returned.
  if (!object) ShowErrorMessage("Finner ikke objekt", "ID=" + std::to_string(id));
  return object;
}

std::string TKorWin::GetValue(std::int32_t id) {
  TKorObject* object = FindOrReport(id);
  return object ? object->GetStr() : std::string();
}

void TKorWin::SetValue(std::int32_t id, const std::string& value) {
  if (TKorObject* object = FindOrReport(id)) object->SetStr(value);
}

void TKorWin::SetObjectState(std::int32_t id, std::uint8_t state) {
  // Without a page nothing happens and nothing is reported.
  if (Page()) Page()->SetObjectState(id, state);
}

}  // namespace screen
