#pragma once
// The panel's shared real windows. A panel paints its fields itself; only the
// field with the focus is covered by a real window, one window per control
// kind and panel: a left edit, a right edit, a choice list, a check window and
// a button window. Attaching moves the window over the field and hands it the
// field's font, colours, filter and value; detaching hides it again and the
// field paints its light form.
//
// Each kind is a plain object driving one Qt widget (a child of the panel's
// viewport, so its geometry is in the panel's client coordinates); the widget
// hands its key, focus, mouse and paint events to the object.
#include <QListWidget>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "screen/core/EditFilter.h"
#include "screen/panel/KorPanel.h"
#include "screen/core/KorValid.h"
#include "screen/controls/LineEditAdapter.h"

namespace screen {

class TKorCtrl;

// The panel slots of the shared windows, one per kind.
enum TShareKind : int { skLeftEdit = 0, skRightEdit = 1, skCombo = 2, skCheck = 3, skButton = 4 };

class TKorShareCtrl : public TKorSharedWindow {
 public:
  ~TKorShareCtrl() override;

  TKorObject* Object() const override;
  TKorCtrl* Served() const { return object_; }
  TKorPanel* Panel() const { return panel_; }
  QWidget* Widget() const { return widget_; }
  // The next shared window of the same panel (newest first).
  TKorShareCtrl* Next() const { return next_; }
  bool Attaching() const { return attaching_; }
  // True while the window is placed over its object.
  bool Active() const { return shown_; }

  virtual void PreKeyDown(int& key, platform::ui::TShiftState shift, bool& report);
  virtual void PreKeyPress(char& c);
  virtual bool WantsNavKey(int key) const;
  virtual void Attach(TKorCtrl* object);
  void Detach() override;
  void Scrolled() override;
  virtual void Shown() {}
  virtual void SetFilter(TCustomFilter* filter);
  virtual void GetColors(int state, QColor& text, QColor& background) const;
  virtual void SetBounds(int x, int y, int width, int height, bool repaint);

  void Repaint(bool erase);
  void Navigate(int key, platform::ui::TShiftState shift);
  // Collapses the window to an empty rectangle and shows it.
  void Collapse();
  // The object is being destroyed: the window no longer serves it.
  void Forget(const TKorObject* object);

  // Event handling the widgets delegate to; `inherited` is the widget's own.
  void HandleKey(QKeyEvent* event, const std::function<void(QKeyEvent*)>& inherited);
  // Whether the window takes a Tab key itself instead of the form's focus chain.
  bool WantsTab(const QKeyEvent& event) const;
  void HandleFocusIn(const std::function<void()>& inherited);
  void HandleFocusOut(Qt::FocusReason reason, const std::function<void()>& inherited);
  virtual void MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited);
  virtual void MouseRelease(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited);
  // Paints a window that its object draws (check and button windows).
  virtual bool Paint(QWidget& widget);

 protected:
  explicit TKorShareCtrl(TKorPanel* panel);
  // Takes the widget, parents it to the panel and links the window into the chain.
  void SetWidget(QWidget* widget);
  virtual void DoDetach();
  // The user leaves the object: what it holds is committed when it was
  // changed, unless the object refuses it; then it is told so once the move
  // is done and gets the focus back, still changed.
  void CommitLeaving(TKorCtrl* object);

  TKorPanel* panel_;
  TKorCtrl* object_ = nullptr;
  TKorCtrl* refused_ = nullptr;
  QPointer<QWidget> widget_;
  TKorShareCtrl* next_ = nullptr;
  bool attaching_ = false;
  bool shown_ = false;
};

// An edit window: the edit filter drives it through the line-edit adapter.
class TKorShareEdit : public TKorShareCtrl {
 public:
  void PreKeyDown(int& key, platform::ui::TShiftState shift, bool& report) override;
  void PreKeyPress(char& c) override;
  bool WantsNavKey(int key) const override;
  void Attach(TKorCtrl* object) override;
  void SetFilter(TCustomFilter* filter) override;
  void EditChanged();
  // Ctrl+V, Shift+Insert, the window's "Lim inn" and the line's own menu.
  void PasteFromClipboard();
  // The middle click: the desktop's primary selection, at the caret.
  void PasteSelection();
  // A text dropped on a number or a date field, read as one pasted; false for other
  // fields and drops: the line takes those itself.
  bool Drop(QDropEvent& event);
  // A double click on a number field selects its figure whole, on a date
  // field its date; false for other fields, where it selects a word.
  bool SelectWholeFigure();
  QLineEdit* Edit() const { return edit_; }
  TEditFilter* Filter() const { return filter_; }
  // Set while the served object writes its value: not a change by the user.
  bool SettingValue = false;

 protected:
  TKorShareEdit(TKorPanel* panel, bool right);
  void DoDetach() override;

 private:
  QLineEdit* edit_;
  TLineEditFilterEdit adapter_;
  TEditFilter* filter_ = nullptr;
  // Every paste road ends here with the text it brings.
  void PasteText(const QString& text);
  // Whatever came in (typed, pasted, dropped, composed) holds only
  // characters a case can hold: any other becomes "?", and the user is told
  // in a box named by the field. True when the text was changed.
  bool KeepHeldByCase();
  // Whether the field reads what is pasted as figures typed.
  bool TakesFigures() const;
  // The date format of a date field, whose paste is read as a date typed;
  // empty otherwise.
  std::string DateFormat() const;
};

class TKorShareLEdit : public TKorShareEdit {
 public:
  explicit TKorShareLEdit(TKorPanel* panel) : TKorShareEdit(panel, false) {}
};

class TKorShareREdit : public TKorShareEdit {
 public:
  explicit TKorShareREdit(TKorPanel* panel) : TKorShareEdit(panel, true) {}
};

// The choice window: a list showing one row, dropped down to the whole list.
class TKorShareCombo : public TKorShareCtrl, public TChoiceWindow {
 public:
  explicit TKorShareCombo(TKorPanel* panel);

  // Alt+Down and F4 open the list, Alt+Up and F4 close it, as on every
  // drop-down list of the desktop.
  void PreKeyDown(int& key, platform::ui::TShiftState shift, bool& report) override;
  void PreKeyPress(char& c) override;
  bool WantsNavKey(int key) const override;
  void Attach(TKorCtrl* object) override;
  void SetFilter(TCustomFilter* filter) override;
  void MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) override;
  void MouseRelease(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) override;
  void HandleComboFocusIn(const std::function<void()>& inherited);
  void HandleComboFocusOut(Qt::FocusReason reason, const std::function<void()>& inherited);
  void SelectionChanged();
  // A dropped list closes when the panel scrolls under it.
  void Scrolled() override;
  void DropDown();
  void CloseUp();
  bool Dropped() const { return dropped_; }
  QListWidget* List() const { return list_; }
  TChoiceEditFilter* Filter() const { return filter_; }

  // TChoiceWindow
  void ClearRows() override;
  void AddRow(const std::string& text) override;
  int SelectedRow() const override;
  void SelectRow(int row) override;
  std::string RowText(int row) const override;

 protected:
  void DoDetach() override;

 private:
  // A commit after a choice: the text becomes the filter's, the list closes.
  void Commit(const std::string& text, bool haveText);

  QListWidget* list_;
  TChoiceEditFilter* filter_ = nullptr;
  bool dropped_ = false;
  bool recreating_ = false;
  bool filling_ = false;
};

// The check window: painted by its object.
class TKorShareCheck : public TKorShareCtrl {
 public:
  explicit TKorShareCheck(TKorPanel* panel);
  void PreKeyPress(char& c) override;
  void GetColors(int state, QColor& text, QColor& background) const override;
  void MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) override;
  void ValueChanged();
};

// The button window: painted by its object.
class TKorShareBtn : public TKorShareCtrl {
 public:
  explicit TKorShareBtn(TKorPanel* panel);
  void PreKeyPress(char& c) override;
  void GetColors(int state, QColor& text, QColor& background) const override;
  void MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) override;
  void MouseRelease(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) override;
};

// The colour of the panel font (a widget's text colour lives in its palette).
QColor PanelFontColor(const TKorPanel& panel);
// Draws a Windows-1252 text whose cell starts at (x, y), or ends at x when right-aligned.
void DrawTextAt(QPainter& painter, int x, int y, const std::string& text, bool rightAligned);

// Sends a left-button press or release to a window, at a point of its own.
void SendMouseButton(QWidget* widget, QEvent::Type type, QPoint at);

// The panel's shared window of a kind, created on first need.
TKorShareCtrl* SharedWindowOf(TKorPanel* panel, TShareKind kind);

}  // namespace screen
