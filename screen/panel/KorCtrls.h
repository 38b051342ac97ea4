#pragma once
// The editing objects of a panel: windowless fields that paint their idle
// look and borrow the panel's shared window of their kind while they have the
// focus (edits, choice fields, two-option checks, buttons, speed buttons and
// the small pop-up buttons), and the owner object that puts a real control (a
// memo, a grid) on a page and lets it take part in the panel's navigation.
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "screen/core/EditFilter.h"
#include "screen/controls/FastEdit.h"
#include "screen/panel/KorPanel.h"
#include "screen/panel/KorShare.h"
#include "screen/core/KorValid.h"

namespace screen {

class TKorGrid;

// ---- Glyphs ------------------------------------------------------------------

// A bitmap of the program's resources by name; an unknown name gives an empty one.
TKorBitMap LoadResourceBitmap(const std::string& name);
// The picture of the pop-up buttons ("BM_POPUP").
const TKorBitMap& PopupGlyph();
// The four looks of a check box: 0 unchecked, 1 checked, 2 unchecked and
// inactive, 3 checked and inactive; cells are square.
const TKorBitMap& CheckBoxStrip();
int CheckBoxCellWidth();
// The width of the drop-down button area of choice fields.
int DownArrowWidth();

// ---- The family ----------------------------------------------------------------

class TKorCtrlLL : public TKorObject {
 public:
  std::int32_t Id = 0;
  bool Modified = false;
  int GetId() const override { return Id; }
  bool IsModified() const override { return Modified; }
  void ClearModified() override { Modified = false; }
};

class TKorCtrl : public TKorCtrlLL {
 public:
  explicit TKorCtrl(TShareKind kind) : kind_(kind) {}
  ~TKorCtrl() override;

  TShareKind Kind() const { return kind_; }
  // The panel's shared window of this control's kind.
  TKorShareCtrl* Share() const;

  void Init() override;
  bool Focus() override;
  void AttachEditor() override;
  bool IsFocused() const override;
  QWidget* GetControl() const override;
  TKorSharedWindow* GetEditor() const override;
  void MouseDown(int x, int y) override;
  virtual void PlaceEditor();

 protected:
  // Hands a click over to the shared window: button-down now, button-up
  // a little later, as a real click; the caret lands where the user clicked.
  void HandOverClick(int x, int y);
  // Whether the control takes a shared window (non-focusable buttons do not).
  virtual bool UsesShare() const { return true; }
  // Expires with the object, for actions that run later.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

 private:
  TShareKind kind_;
};

// The pixels a field needs to show its widest text whole, 0 when it shows
// free text (which scrolls): an edit of a mask and maximum length, and a
// choice field of choice-list items.
int EditPixels(const TKorPanel& panel, const std::string& mask, int maxLen);
int ChoicePixels(const TKorPanel& panel, const std::vector<std::string>& items);

class TKorEdit : public TKorCtrl {
 public:
  TKorEdit(TShareKind kind, std::int32_t id, int width, const std::string& value, const std::string& mask,
           TBoundVariable binding, std::uint8_t state);

  TEditFilter& Filter() { return filter_; }
  const TEditFilter& Filter() const { return filter_; }
  // The field's label (Windows-1252): what the field tells is named by it.
  std::string Name;

  // Widens the cell rectangle to the mask's widest text; a right-aligned
  // edit keeps its right edge.
  void Init() override;
  void AttachEditor() override;
  void StateChanged() override;
  void LoadBoundValue() override;
  void SetStr(const std::string& value) override;
  std::string GetStr() const override;
  int GetDecimals() const override;
  std::string GetFmtStr() const override;
  void SetFmtStr(const std::string& text) override;
  void TextChanged() override;
  // A date field takes what was typed by the date-entry rules, or refuses it.
  bool ExitCheck() override;
  void ExitRefused() override;
  // What was typed is shown in the field's form first (a sum with its
  // decimals), as leaving the field shows it.
  bool TakeEntry() override;
  void BeginDraw(QPainter& painter) override;
  void EndDraw(QPainter& painter) override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;

 protected:
  // The filter without a window: editable flag, maximum length, mask, value.
  void InitEdit(int width, const std::string& value, const std::string& mask);
  // The filter's display text, shown in the window when it serves this field;
  // not reported as the user's change.
  void WriteFmtStr(const std::string& text);
  void Refresh();
  TEditFilter filter_;
  TBoundVariable binding_;
  bool right_;
};

class TKorLEdit : public TKorEdit {
 public:
  TKorLEdit(std::int32_t id, int width, const std::string& value, const std::string& mask, TBoundVariable binding,
            std::uint8_t state)
      : TKorEdit(skLeftEdit, id, width, value, mask, binding, state) {}
  static TKorLEdit* Create(TKorPage* page, std::int32_t id, int column, int row, int width, const std::string& value,
                           const std::string& mask, TBoundVariable binding = {}, std::uint8_t state = osEditable);
};

class TKorREdit : public TKorEdit {
 public:
  TKorREdit(std::int32_t id, int width, const std::string& value, const std::string& mask, TBoundVariable binding,
            std::uint8_t state);
  static TKorREdit* Create(TKorPage* page, std::int32_t id, int column, int row, int width, const std::string& value,
                           const std::string& mask, TBoundVariable binding = {}, std::uint8_t state = osEditable);
};

class TKorOthers : public TKorCtrl {
 public:
  using TKorCtrl::TKorCtrl;
};

class TKorCombo : public TKorOthers {
 public:
  TKorCombo(std::int32_t id, const std::string& value, const std::string& choices, TBoundVariable binding);
  static TKorCombo* Create(TKorPage* page, std::int32_t id, int column, int row, int width, const std::string& value,
                           const std::string& choices, TBoundVariable binding = {});

  TChoiceEditFilter& Filter() { return filter_; }
  // Widens the cell rectangle to the widest choice, to the right.
  void Init() override;
  void AttachEditor() override;
  void StateChanged() override;
  void LoadBoundValue() override;
  void SetStr(const std::string& value) override;
  std::string GetStr() const override;
  std::string GetFmtStr() const override;
  void SetFmtStr(const std::string& text) override;
  void TextChanged() override;
  void MouseDown(int x, int y) override;
  void PlaceEditor() override;
  void BeginDraw(QPainter& painter) override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;

 private:
  TChoiceEditFilter filter_;
  TBoundVariable binding_;
};

class TKorCheck : public TKorOthers {
 public:
  TKorCheck(std::int32_t id, const std::string& value, const std::string& texts, TBoundVariable binding);
  static TKorCheck* Create(TKorPage* page, std::int32_t id, int column, int row, int width, const std::string& value,
                           const std::string& texts, TBoundVariable binding = {});

  int Selected() const { return selected_; }
  // Selects option 1 or 2; true when the selection changed.
  bool Select(int option);
  const std::string& OptionText(int option) const { return option == 2 ? text2_ : text1_; }
  const std::string& OptionCode(int option) const { return option == 2 ? code2_ : code1_; }

  void LoadBoundValue() override;
  void SetStr(const std::string& value) override;
  std::string GetStr() const override { return OptionCode(selected_); }
  std::string GetFmtStr() const override { return OptionText(selected_); }
  void SetFmtStr(const std::string& text) override;
  void TextChanged() override;
  void PlaceEditor() override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;

 private:
  std::string text1_, code1_, text2_, code2_;
  std::string texts_;
  int selected_ = 1;
  bool focusMarked_ = false;
  TBoundVariable binding_;
};

class TKorButton : public TKorOthers {
 public:
  TKorButton(std::int32_t id, const std::string& caption, const std::string& bitmapName, bool tall, bool focusable);
  static TKorButton* Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                            const std::string& caption, const std::string& bitmapName = "", bool tall = false,
                            bool focusable = true);

  const std::string& Caption() const { return caption_; }
  int HotKeyPosition() const { return hotKey_; }
  bool Enabled = true;
  bool Pressed = false;
  bool Tall() const { return tall_; }
  bool Focusable() const { return focusable_; }

  void Init() override;
  void MouseDown(int x, int y) override;
  void PlaceEditor() override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;

 protected:
  bool UsesShare() const override { return focusable_; }
  virtual const TKorBitMap* Glyph() const { return bitmap_.Empty() ? nullptr : &bitmap_; }
  std::string caption_;
  int hotKey_ = 0;
  TKorBitMap bitmap_;
  bool twoImages_ = false;
  bool tall_;
  bool focusable_;
  bool focusMarked_ = false;
  bool flat_ = false;
};

// A flat button: a picture and its frame, no caption, no focus mark.
class TKorSpeedButton : public TKorButton {
 public:
  TKorSpeedButton(std::int32_t id, const std::string& bitmapName) : TKorButton(id, "", bitmapName, false, false) {
    flat_ = true;
  }
};

// A speed button showing a bitmap it does not own.
class TKorSpeedButtonRC : public TKorSpeedButton {
 public:
  TKorSpeedButtonRC(std::int32_t id, const TKorBitMap* bitmap) : TKorSpeedButton(id, ""), shared_(bitmap) {}
  static TKorSpeedButtonRC* Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                                   const TKorBitMap* bitmap);

 protected:
  const TKorBitMap* Glyph() const override { return shared_ && !shared_->Empty() ? shared_ : nullptr; }

 private:
  const TKorBitMap* shared_;
};

// The pop-up buttons beside a pop-up field (left of a right-aligned field,
// right of a left-aligned one).
class TKorPopUpRButton : public TKorSpeedButtonRC {
 public:
  explicit TKorPopUpRButton(std::int32_t id) : TKorSpeedButtonRC(id, &PopupGlyph()) {}
  void Init() override;
};

class TKorPopUpLButton : public TKorSpeedButtonRC {
 public:
  explicit TKorPopUpLButton(std::int32_t id) : TKorSpeedButtonRC(id, &PopupGlyph()) {}
  void Init() override;
};

// ---- Hosted real controls -------------------------------------------------------

class TKorChildWinOwner : public TKorCtrlLL {
 public:
  TKorChildWinOwner(std::int32_t id, QWidget* control);
  ~TKorChildWinOwner() override;
  static TKorChildWinOwner* Create(TKorPage* page, std::int32_t id, int column, int row, int width, int rows,
                                   QWidget* control);

  QWidget* Control() const { return control_; }

  void Init() override;
  bool Focus() override;
  // The hosted control, or one of its own (a grid's cell editor), has the
  // focus of its window.
  bool IsFocused() const override;
  // A grid takes the cell being typed in as leaving the grid would.
  bool TakeEntry() override;
  QWidget* GetControl() const override { return control_; }
  TKorSharedWindow* GetEditor() const override { return nullptr; }
  void SetStr(const std::string& value) override;
  std::string GetStr() const override;

  // The handlers the object runs for its control.
  void ControlEnter();
  void ControlExit(bool tabbing, bool backwards);
  void ControlChanged();
  // True when the key was taken (navigation by Tab).
  bool ControlKeyDown(int key, platform::ui::TShiftState shift);
  // The control moves on Tab itself (a grid, from cell to cell).
  bool ControlWantsTab(platform::ui::TShiftState shift) const;
  // After the control's own handling: kmKey, and kmAction for a typed key
  // on a field that is not editable.
  void ReportKey(int key, platform::ui::TShiftState shift);
  void ControlKeyPress(char c);

 private:
  class Filter;
  void TakeOver();
  void GiveBack();

  QPointer<QWidget> control_;
  std::unique_ptr<Filter> filter_;
  QMetaObject::Connection changeConnection_;
  TKorGrid* grid_ = nullptr;
  std::function<void(int, int)> previousGridChange_;
  std::function<void(Qt::MouseButton, platform::ui::TShiftState, int, int)> previousGridMouseDown_;
};

// The memo a window hosts: Up, Down, Left and Right leave it at its edges,
// PgUp and PgDn always. It holds at most MaxLength characters (a line break
// is one) on every road in: typed, Enter, pasted, dropped or composed, and
// only characters a case can hold (TakeMemoEntry); what a paste, a drop or
// a composition lost, or a character that became "?", is told under the
// memo's accessible name. A longer text set from outside stays whole and
// can only shrink.
class TKorWinMemo : public QPlainTextEdit {
 public:
  explicit TKorWinMemo(QWidget* owner);
  void SetMaxLength(int n) { maxLength_ = n; }
  int MaxLength() const { return maxLength_; }
  // A text set from outside (a case's). Prose wraps at its blanks; a text
  // with a run of characters without a blank longer than anyone types
  // wraps anywhere: breaking such a run at a blank it never reaches took
  // time that grew with the square of its length.
  void SetText(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // The characters that may still go in, the selection replaced.
  int Room() const;
  // As much of the text as there is room for, in characters a case holds;
  // what was left out or replaced is told.
  QString Fitting(QString text);
  void InsertFitting(const QString& text);

  int maxLength_ = 0;
};

}  // namespace screen
