#pragma once
// The real edit controls that forms and dialogs place directly: a formatted
// edit driven by an edit filter (free text, numbers, fixed masks), a combo
// box over a choice list and a check box. Each can be bound to a program
// variable that follows the control's value, and the edits and the combo box
// can hold back their change event until the user pauses typing.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "screen/core/EditFilter.h"
#include "screen/core/FastEditRules.h"
#include "library/text/KorCheckDigits.h"
#include "screen/controls/LineEditAdapter.h"
#include "screen/core/TextAlignment.h"
#include "library/objects/TypedValues.h"
#include "platform/keys/VirtualKeys.h"

namespace screen {


// A control whose change event the shared timer can fire later.
class TDelayedChange {
 public:
  virtual ~TDelayedChange() = default;
  virtual void FireDelayedChange() = 0;
};

// The one change delay of the process. Only the control with the focus is
// timed; its change fires on the third tick after the last keystroke, so
// between 0.8 and 1.2 seconds after it.
class TChangeEventTimer : public QObject {
 public:
  static constexpr int Interval = 400;

  // Created the first time a control asks for a delayed change; it lives as
  // long as the application object.
  static TChangeEventTimer& Instance();
  static TChangeEventTimer* Existing();

  // The timed control; a destroyed control is untimed by itself.
  void SetControl(QWidget* control);
  QWidget* Control() const { return control_; }
  void SetActive(bool active);
  bool Active() const { return timer_.isActive(); }
  // One tick of the timer (tests drive the ticks themselves).
  void Tick();

  // The rule every delaying control follows: a change of the timed control
  // waits for the timer (true: it was left pending) ...
  static bool DeferChange(QWidget* control, bool delay, bool& pending);
  // ... and once the change fires, nothing is pending and the timer rests.
  static void ChangeFired(bool delay, bool& pending);

 private:
  TChangeEventTimer();

  QTimer timer_;
  QPointer<QWidget> control_;
  int count_ = 0;
};

// A program variable bound to a control: an address and its storage kind.
struct TBoundVariable {
  void* address = nullptr;
  kor::TDataKind kind = static_cast<kor::TDataKind>(0);
  bool Set() const { return address != nullptr && kind != 0; }
};

// The base of the program's edits: text margins from the font and border,
// and the look of an edit that does not have the focus.
class TCustomKorhaugEdit : public QLineEdit {
 public:
  explicit TCustomKorhaugEdit(QWidget* parent = nullptr);

  // A flat edit with a border gets a thin grey frame instead of the sunken one.
  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  // Left and top text margins of the unfocused painting.
  QPoint TextMargins() const;

 protected:
  // Background, frame and the text colour of an unfocused edit, as the
  // parent gives an edit (a disabled one takes the parent's colour and grey
  // text). Returns the text colour.
  QColor PaintEditBackground(QPainter& painter);

 private:
  bool flat_ = false;
};

class TFastEdit : public TCustomKorhaugEdit, public TDelayedChange {
 public:
  explicit TFastEdit(QWidget* parent = nullptr);
  ~TFastEdit() override;

  TEditFilter& Filter() { return filter_; }
  const TEditFilter& Filter() const { return filter_; }

  virtual void PaintOverlay(QPainter& painter, const QRect& rect);
  virtual std::string GetMask() const { return filter_.Mask(); }
  virtual void SetMask(const std::string& mask);
  virtual std::string GetStr() const { return filter_.GetStr(); }
  virtual void SetStr(const std::string& value);
  virtual std::string GetFmtStr() const { return filter_.GetFmtStr(); }
  void SetFmtStr(const std::string& text);
  void SetAsInteger(int n) { filter_.SetAsInteger(n); }
  int GetAsInteger() const { return filter_.GetAsInteger(); }
  // Inserts at the caret into the display text and puts the caret behind it.
  void InsertText(const std::string& text);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  bool ChangeDelay() const { return changeDelay_; }
  void SetChangeDelay(bool on);
  bool Readonly() const { return !filter_.Editable(); }
  void SetReadonly(bool on) { filter_.SetEditable(!on); }
  int MaxLength() const { return filter_.MaxLen(); }
  void SetMaxLength(int n) { filter_.SetMaxLen(n); }
  bool ChangePending() const { return changePending_; }

  // The variable that follows the stored value whenever the change fires.
  void Bind(void* variable, kor::TDataKind kind) { bound_ = {variable, kind}; }

  std::function<void(TFastEdit&)> OnChange;
  std::function<void(TFastEdit&)> OnEnter;
  std::function<void(TFastEdit&)> OnExit;
  // See a key before the filter; setting it to 0 consumes it.
  std::function<void(int& key, platform::ui::TShiftState shift)> OnKeyDown;
  std::function<void(char& c)> OnKeyPress;

  void FireDelayedChange() override { FireChange(); }

 protected:
  void FireChange();
  void EditChanged();
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TLineEditFilterEdit adapter_;
  TEditFilter filter_;
  TAlignment alignment_ = taLeftJustify;
  bool changeDelay_ = false;
  bool focused_ = false;
  bool changePending_ = false;
  TBoundVariable bound_;
};

class TAlfaEdit : public TFastEdit {
 public:
  explicit TAlfaEdit(QWidget* parent = nullptr) : TFastEdit(parent) {}
};

class TNumEdit : public TFastEdit {
 public:
  explicit TNumEdit(QWidget* parent = nullptr);

  bool SaveLiterals() const { return Filter().SaveLiterals(); }
  void SetSaveLiterals(bool on) { Filter().SetSaveLiterals(on); }
  int Decimals() const { return Filter().Decimals(); }
  void SetDecimals(int decimals);
  bool Fmt1000() const { return Filter().Thousands(); }
  void SetFmt1000(bool on);
  bool AllowNegative() const { return Filter().SignMode() != smPositive; }
  void SetAllowNegative(bool on);
  bool AllowPositive() const { return Filter().SignMode() != smNegative; }
  void SetAllowPositive(bool on);
  bool ShowNull() const { return !Filter().HideZero(); }
  void SetShowNull(bool on);
  double Factor() const { return Filter().Factor(); }
  void SetFactor(double factor);
  std::string Postfix() const { return Filter().Postfix(); }
  void SetPostfix(const std::string& postfix);

  double Value() const { return Filter().GetAsFloat(); }
  void SetValue(double value);

 private:
  TNumEditOptions Options() const;
  void Rebuild(const TNumEditOptions& options);
};

enum TMaskEditKind : unsigned char { mkCustom, mkPostNr, mkPhone, mkPersNr, mkAccount, mkDate, mkTime };

class TMalEdit : public TFastEdit {
 public:
  explicit TMalEdit(QWidget* parent = nullptr);

  TMaskEditKind MaskKind() const { return kind_; }
  void SetMaskKind(TMaskEditKind kind);
  std::string Mal() const { return GetMask(); }
  virtual void SetMal(const std::string& mask);
  bool DefaultCheck() const { return defaultCheck_; }
  void SetDefaultCheck(bool on) { defaultCheck_ = on; }
  bool PersNrAcceptDate() const { return persNrAcceptDate_; }
  void SetPersNrAcceptDate(bool on) { persNrAcceptDate_ = on; }
  bool SaveLiterals() const { return Filter().SaveLiterals(); }
  void SetSaveLiterals(bool on) { Filter().SetSaveLiterals(on); }
  const std::string& DateFormat() const { return dateFormat_; }

  // The check of the mask kind on leaving; false when it failed (the
  // message was shown and the focus is going back into the edit).
  bool ExitCheck();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool Refuse();

  TMaskEditKind kind_ = mkCustom;
  bool defaultCheck_ = true;
  bool persNrAcceptDate_ = false;
  std::string dateFormat_ = "DD.MM.YYYY";
};

// A drop-down list over a choice list; `Choice` is the selected item's code.
class TChoiceBox : public QComboBox, public TDelayedChange {
 public:
  explicit TChoiceBox(QWidget* parent = nullptr);
  ~TChoiceBox() override;

  TChoiceFilter& Filter() { return filter_; }
  std::string Choice() const;
  // Selects the item whose text or code is `value`; the change fires when
  // the selection moved.
  void SetChoice(const std::string& value);
  TChoiceList& ChoiceItems() { return filter_.GetList(); }
  void SetChoiceItems(const std::vector<std::string>& items) { filter_.GetList().Assign(items); }
  bool ChangeDelay() const { return changeDelay_; }
  void SetChangeDelay(bool on);
  bool CanDelete() const { return canDelete_; }
  void SetCanDelete(bool on);
  bool ChangePending() const { return changePending_; }
  void Bind(void* variable, kor::TDataKind kind) { bound_ = {variable, kind}; }

  std::function<void(TChoiceBox&)> OnChange;

  void FireDelayedChange() override { FireChange(); }

 protected:
  void Change();
  void FireChange();
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Rebuild();
  std::string CurrentText1252() const;

  TChoiceFilter filter_;
  bool changeDelay_ = false;
  bool canDelete_ = true;
  bool changePending_ = false;
  bool rebuilding_ = false;
  TBoundVariable bound_;
};

// A check box with texts for its two states.
class TBoxCheck : public QCheckBox {
 public:
  explicit TBoxCheck(QWidget* parent = nullptr);

  bool Checked() const { return isChecked(); }
  void SetChecked(bool on) { setChecked(on); }
  std::string TrueText = "True";
  std::string FalseText = "False";
  // The variable that gets `Checked` on every click.
  void Bind(bool* variable) { bound_ = variable; }

  std::function<void(TBoxCheck&)> OnClick;

 private:
  bool* bound_ = nullptr;
};

}  // namespace screen
