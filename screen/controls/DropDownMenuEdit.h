#pragma once
// A selector that looks like an edit with a drop-down button and opens a
// pop-up menu of its items below itself; the main window chooses the product
// with it. Items are "name=value" pairs (or plain texts); the value of the
// selected item is what shows. An item "-" is a separator; an item with
// "{hint:caption;...}" carries a sub-menu.
#include <QMenu>
#include <QProxyStyle>
#include <functional>
#include <string>
#include <vector>

#include "screen/controls/FastEdit.h"
#include "library/core/KorError.h"
#include "library/objects/Variant.h"

namespace screen {

KOR_ERROR_CLASS(ESelectEditError, kor::EKorError);

// The edit's owned item list; every change calls the owner back.
class TSelectItems {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises the list-index error outside 0 .. Count - 1.
  const std::string& Get(int index) const;
  const std::vector<std::string>& Strings() const { return items_; }
  void Assign(const std::vector<std::string>& items);
  void Add(const std::string& item);
  void Clear();

  std::function<void()> OnChange;

 private:
  void Changed();
  std::vector<std::string> items_;
};

class TCustomSelectEdit : public TCustomKorhaugEdit {
 public:
  explicit TCustomSelectEdit(QWidget* parent = nullptr);

  TSelectItems& Items() { return items_; }
  void SetItems(const std::vector<std::string>& items) { items_.Assign(items); }
  int ItemIndex() const { return itemIndex_; }
  // -1 clears the selection; a separator raises ESelectEditError.
  void SetItemIndex(int index);
  // The first item whose value (or, without names, whole text) is `text`.
  void SelectValue(const std::string& text);
  // The item whose name (or, without names, whole text) is the variant's text.
  void SelectByName(const kor::Variant& name);
  bool NamesMode() const { return namesMode_; }
  const std::string& SelectedName() const { return selectedName_; }
  const std::string& ShownValue() const { return shownValue_; }
  bool ReadOnly() const { return readOnly_; }

  virtual void ItemsChanged();
  virtual void SetReadOnly(bool readOnly);
  virtual void DoChange();
  virtual void PaintContent(QPainter& painter, const QRect& rect);
  virtual void FocusEntered();
  virtual void FocusLeft();

  std::function<void(TCustomSelectEdit&)> OnChange;
  std::function<void(TCustomSelectEdit&)> OnMouseEnter;

 protected:
  bool DroppingDown() const { return droppingDown_; }
  void SetDroppingDown(bool on) { droppingDown_ = on; }
  void enterEvent(QEnterEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TSelectItems items_;
  int itemIndex_ = -1;
  bool namesMode_ = true;
  std::string selectedName_;
  std::string shownValue_;
  bool readOnly_ = false;
  bool droppingDown_ = false;
};

// The pop-up menu of a drop-down edit: drawn and measured by the handler,
// without accelerator keys of its own.
class TPopupMenuExt : public QMenu {
 public:
  explicit TPopupMenuExt(QWidget* owner);
};

class TDropDownMenuEdit : public TCustomSelectEdit {
 public:
  explicit TDropDownMenuEdit(QWidget* parent = nullptr);

  // Opens the menu unless read-only or it closed a moment ago.
  void DropDown();
  // The menu's area within the edit: the button at the right edge and the text.
  QRect ButtonArea() const;
  QRect TextArea() const;

  std::function<void(TDropDownMenuEdit&, TSelectItems&)> onDropDown;
  std::function<void(TDropDownMenuEdit&)> onItemClicked;

  void DoChange() override;
  void FocusEntered() override;
  void PaintContent(QPainter& painter, const QRect& rect) override;
  // A menu item was chosen: its hint names the item to select.
  void MenuItemChosen(const std::string& hint);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void StepSelection(bool down);
};

// Builds, measures, draws and opens the drop-down menus; one for the process.
class TDropDownMenuHandler : public QProxyStyle {
 public:
  static TDropDownMenuHandler& Instance();

  TPopupMenuExt* GetMenu(TCustomSelectEdit* edit);
  // Builds the menu from the items and opens it below the edit; nothing when
  // there are no items or the menu closed a moment ago.
  void ShowItems(TCustomSelectEdit* edit, const TSelectItems& items,
                 const std::function<void(const std::string& hint)>& clicked);
  bool MenuJustClosed(TCustomSelectEdit* edit) const;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;

 private:
  TDropDownMenuHandler();
};

}  // namespace screen
