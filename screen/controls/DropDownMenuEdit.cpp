/*
 * A read-only selector shows one entry of a string list, and a drop-down variant offers that list
 * as a popup menu. TSelectItems holds the strings and reports each change. The edit then decides
 * from the first item whether items are "name=value" pairs and selects again by the remembered
 * name. TDropDownMenuEdit opens the menu through the shared TDropDownMenuHandler, which builds one
 * menu per edit and, as the menus' proxy style, sizes and paints their items. A chosen item's hint
 * comes back through SelectByName. An item "-" is a separator and can never be selected.
 */
#include "screen/controls/DropDownMenuEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionMenuItem>

#include "platform/ui/KeyMap.h"
#include "library/objects/KorClass.h"
#include "screen/forms/KorForm.h"
#include "library/text/KorText.h"
#include "screen/controls/PopupListExt.h"
#include "library/text/Win1252.h"

namespace screen {

using namespace platform::ui;

namespace {

// Item texts are kept as Windows-1252 bytes and are converted to UTF-8 only when handed to Qt.
QString ToQt(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// "nr=Nummer" gives name "nr" and value "Nummer"; an item without '=' is its own name and has an
// empty value.
std::string NameOf(const std::string& item) { return item.substr(0, item.find('=')); }
std::string ValueOf(const std::string& item) {
  std::size_t eq = item.find('=');
  return eq == std::string::npos ? std::string() : item.substr(eq + 1);
}

// Caches each menu's computed item width, with 0 meaning not yet computed; ShowItems resets it to
// 0 every time it fills the menu.
const char* const WidthCacheProperty = "penvikWidthCache";

// The drop-down edit a menu (or one of its sub-menus) belongs to.
const QWidget* OwnerEdit(const QWidget* menu) {
  while (menu && qobject_cast<const QMenu*>(menu)) menu = menu->parentWidget();
  // The first ancestor that is not a QMenu, or null when there is none.
  return menu;
}

}  // namespace

// ---- TSelectItems ----------------------------------------------------------------

const std::string& TSelectItems::Get(int index) const {
  // An out-of-range index raises the list index error instead of reading past the vector.
  if (index < 0 || index >= Count()) kor::RaiseListIndexError(index);
  return items_[static_cast<std::size_t>(index)];
}

void TSelectItems::Assign(const std::vector<std::string>& items) {
  items_ = items;
  Changed();
}

void TSelectItems::Add(const std::string& item) {
  items_.push_back(item);
  Changed();
}

void TSelectItems::Clear() {
  items_.clear();
  Changed();
}

// Assign, Add and Clear each call this exactly once after changing the list.
void TSelectItems::Changed() {
  if (OnChange) OnChange();
}

// ---- TCustomSelectEdit -------------------------------------------------------------

TCustomSelectEdit::TCustomSelectEdit(QWidget* parent) : TCustomKorhaugEdit(parent) {
  // Every change to the list reaches ItemsChanged, which chooses names mode and selects again.
  items_.OnChange = [this] { ItemsChanged(); };
  // The selector paints itself; the line edit underneath never takes text.
  QLineEdit::setReadOnly(true);
  setCursor(Qt::ArrowCursor);
  // With no items yet, this lands on index -1, which clears the name and value and fires DoChange.
  SelectValue("");
}

void TCustomSelectEdit::SetItemIndex(int index) {
  if (index == -1) {
    selectedName_.clear();
    shownValue_.clear();
  } else {
    const std::string& item = items_.Get(index);
    // Separators can never be the selection, so this throws instead.
    if (item == "-") throw ESelectEditError("Illegal ItemIndex property. Unable to select seperator item!");
    // In names mode the name is stored and the value is shown; otherwise the whole item serves as
    // both.
    selectedName_ = namesMode_ ? NameOf(item) : item;
    shownValue_ = namesMode_ ? ValueOf(item) : item;
  }
  itemIndex_ = index;
  DoChange();
}

// Matches the shown value with plain ==, takes the first match and skips separators; SelectByName
// compares names with kor::TextEquals instead.
void TCustomSelectEdit::SelectValue(const std::string& text) {
  int found = -1;
  for (int i = 0; i < items_.Count() && found < 0; ++i) {
    const std::string& item = items_.Get(i);
    if ((namesMode_ ? ValueOf(item) : item) == text && item != "-") found = i;
  }
  SetItemIndex(found);
}

void TCustomSelectEdit::SelectByName(const kor::Variant& name) {
  std::string text = name.ToString();
  int found = -1;
  for (int i = 0; i < items_.Count() && found < 0; ++i) {
    const std::string& item = items_.Get(i);
    if (item != "-" && kor::TextEquals(namesMode_ ? NameOf(item) : item, text)) found = i;
  }
  SetItemIndex(found);
}

void TCustomSelectEdit::ItemsChanged() {
  // While the menu is being filled, changes to the list neither switch the mode nor reset the
  // selection.
  if (droppingDown_) return;
  // Only the first item decides the mode; an empty list keeps the previous mode.
  if (items_.Count() > 0) namesMode_ = items_.Get(0).find('=') != std::string::npos;
  // The index is cleared first so that SelectByName starts fresh; if the remembered name is gone,
  // the selection ends at -1.
  if (itemIndex_ >= 0) {
    std::string remembered = selectedName_;
    itemIndex_ = -1;
    selectedName_.clear();
    shownValue_.clear();
    SelectByName(kor::Variant(remembered));
  }
  update();
}

void TCustomSelectEdit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  update();
}

void TCustomSelectEdit::DoChange() {
  if (OnChange) OnChange(*this);
}

void TCustomSelectEdit::PaintContent(QPainter& painter, const QRect& rect) {
  (void)painter;
  (void)rect;
}

void TCustomSelectEdit::FocusEntered() {
  // There is no caret to hide: the selector draws itself and shows none.
  update();
}

void TCustomSelectEdit::FocusLeft() { update(); }

void TCustomSelectEdit::enterEvent(QEnterEvent* event) {
  TCustomKorhaugEdit::enterEvent(event);
  if (OnMouseEnter) GuardEvent([this] { OnMouseEnter(*this); });
}

void TCustomSelectEdit::focusInEvent(QFocusEvent* event) {
  TCustomKorhaugEdit::focusInEvent(event);
  FocusEntered();
}

void TCustomSelectEdit::focusOutEvent(QFocusEvent* event) {
  TCustomKorhaugEdit::focusOutEvent(event);
  FocusLeft();
}

void TCustomSelectEdit::keyPressEvent(QKeyEvent* event) {
  char c = CharOf(*event);
  // Typing changes nothing here; Tab and Escape go on to the form (Escape
  // closes a dialog as from any of its controls).
  if (c != 0 && c != '\t' && c != 27) {
    event->accept();
    return;
  }
  TCustomKorhaugEdit::keyPressEvent(event);
}

void TCustomSelectEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The background is painted first, and its returned text colour becomes the pen for the content.
  QColor text = PaintEditBackground(painter);
  painter.setPen(text);
  PaintContent(painter, rect());
}

// ---- TPopupMenuExt and the handler ---------------------------------------------------

TPopupMenuExt::TPopupMenuExt(QWidget* owner) : QMenu(owner) {}

TDropDownMenuHandler::TDropDownMenuHandler() = default;

TDropDownMenuHandler& TDropDownMenuHandler::Instance() {
  // Created on first use and parented to the application object, so it is deleted together with
  // it.
  static TDropDownMenuHandler* handler = [] {
    auto* h = new TDropDownMenuHandler();
    h->setParent(QCoreApplication::instance());
    return h;
  }();
  return *handler;
}

TPopupMenuExt* TDropDownMenuHandler::GetMenu(TCustomSelectEdit* edit) {
  // One menu per edit, found as a direct child; it is created on first use with this handler as
  // its style and registered with TPopupListExt.
  auto* menu = edit->findChild<TPopupMenuExt*>(QString(), Qt::FindDirectChildrenOnly);
  if (!menu) {
    menu = new TPopupMenuExt(edit);
    menu->setStyle(this);
    TPopupListExt::Instance().Watch(menu);
  }
  return menu;
}

bool TDropDownMenuHandler::MenuJustClosed(TCustomSelectEdit* edit) const { return screen::MenuJustClosed(edit); }

void TDropDownMenuHandler::ShowItems(TCustomSelectEdit* edit, const TSelectItems& items,
                                     const std::function<void(const std::string&)>& clicked) {
  // Nothing opens for an empty list or while MenuJustClosed reports true for this edit.
  if (items.Count() == 0 || MenuJustClosed(edit)) return;
  TPopupMenuExt* menu = GetMenu(edit);
  menu->clear();
  // The menu is reused, so sub-menus from the previous fill are deleted along with the actions.
  for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete sub;
  menu->setProperty(WidthCacheProperty, 0);
  // Object names are the edit's name plus "_items" and the index, e.g. "Kunde_items3" for item 3
  // of an edit named "Kunde".
  std::string prefix = edit->objectName().toStdString() + "_items";
  for (int i = 0; i < items.Count(); ++i) {
    std::string text = items.Get(i);
    if (text == "-") {
      // A separator in last place is dropped.
      if (i == items.Count() - 1) break;
      menu->addSeparator()->setObjectName(QString::fromStdString(prefix + std::to_string(i)));
      continue;
    }
    std::string subItems;
    // An item with a braced part, e.g. "Color{r:Red;b:Blue}", gets a sub-menu built from the text
    // between the braces.
    bool hasSub = text.find('{') != std::string::npos &&
                  kor::ExtractBetween(text, "{", "}", kor::ebTrim | kor::ebRemoveMarkers, subItems);
    text = kor::TrimText(text);
    std::string caption = text, hint = text;
    // "nr=Nummer" shows "Nummer" and reports "nr" when clicked; without '=', caption and hint are
    // the whole text.
    if (std::size_t eq = text.find('='); eq != std::string::npos) {
      hint = text.substr(0, eq);
      caption = text.substr(eq + 1);
    }
    QAction* action = nullptr;
    if (hasSub) {
      auto* sub = new QMenu(menu);
      sub->setStyle(this);
      TPopupListExt::Instance().Watch(sub, false);
      std::size_t start = 0;
      // Splits on ';', and `<=` lets the part after the last ';' be read. "r:Red;b:Blue;" yields
      // hints "r" and "b" and captions "Red" and "Blue"; the empty tail is skipped, and a part
      // without ':' is both hint and caption.
      while (start <= subItems.size()) {
        std::size_t end = subItems.find(';', start);
        if (end == std::string::npos) end = subItems.size();
        std::string part = subItems.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::size_t colon = part.find(':');
        std::string subHint = part.substr(0, colon);
        std::string subCaption = colon == std::string::npos ? part : part.substr(colon + 1);
        QAction* subAction = sub->addAction(ToQt(subCaption));
        subAction->setData(ToQt(subHint));
        // The edit is the connection's context, so the connection ends when the edit is destroyed.
        QObject::connect(subAction, &QAction::triggered, edit, [clicked, subHint] { clicked(subHint); });
      }
      // The sub-menu's own entry carries a caption and a hint but has no triggered handler; only
      // its sub-items choose.
      action = sub->menuAction();
      action->setText(ToQt(caption));
      menu->addMenu(sub);
    } else {
      action = menu->addAction(ToQt(caption));
      QObject::connect(action, &QAction::triggered, edit, [clicked, hint] { clicked(hint); });
    }
    action->setData(ToQt(hint));
    action->setObjectName(QString::fromStdString(prefix + std::to_string(i)));
  }
  // exec blocks until the menu closes; the menu opens at the edit's bottom-left corner.
  menu->exec(edit->mapToGlobal(QPoint(0, edit->height())));
}

QSize TDropDownMenuHandler::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                             const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  auto* menu = qobject_cast<const QMenu*>(widget);
  if (type != CT_MenuItem || !item || !menu) return QProxyStyle::sizeFromContents(type, option, size, widget);
  QFontMetrics metrics(menu->font());
  // The width is computed once per fill: the edit's width less the advance of "AAAAA", raised to
  // the widest action text plus 4, then cached on the menu.
  int width = menu->property(WidthCacheProperty).toInt();
  if (width == 0) {
    const QWidget* edit = OwnerEdit(menu);
    width = (edit ? edit->width() : 0) - metrics.horizontalAdvance("AAAAA");
    for (QAction* action : menu->actions())
      width = std::max(width, metrics.horizontalAdvance(action->text()) + 4);
    const_cast<QMenu*>(menu)->setProperty(WidthCacheProperty, width);
  }
  // The item is drawn in its own font: its descenders ("j", "p") need its height.
  int height = std::max(metrics.height(), QFontMetrics(item->font).height()) + 4;
  // A separator gets a third of the row height, e.g. 20 pixels become 6.
  if (item->menuItemType == QStyleOptionMenuItem::Separator) height /= 3;
  return {width, height};
}

void TDropDownMenuHandler::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element != CE_MenuItem || !item || !qobject_cast<const QMenu*>(widget)) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const QRect& r = item->rect;
  painter->save();
  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    // Separators are drawn as a white row with a grey line through its middle.
    painter->fillRect(r, Qt::white);
    painter->setPen(QColor(192, 192, 192));
    int middle = r.top() + r.height() / 2;
    painter->drawLine(r.left(), middle, r.right(), middle);
    painter->restore();
    return;
  }
  bool highlighted = (item->state & State_Selected) != 0;
  painter->fillRect(r, highlighted ? item->palette.color(QPalette::Highlight) : QColor(Qt::white));
  painter->setPen(highlighted ? Qt::white : Qt::black);
  painter->setFont(item->font);
  // Text is indented by 2 pixels, and TextShowMnemonic underlines the letter marked by '&'.
  painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, item->text);
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    QStyleOption arrow(*option);
    int side = r.height() / 2;
    // The sub-menu arrow is a square half the row's height, set 2 pixels in from the right edge
    // and centred vertically.
    arrow.rect = QRect(r.right() - side - 2, r.top() + (r.height() - side) / 2, side, side);
    arrow.palette.setColor(QPalette::ButtonText, highlighted ? Qt::white : Qt::black);
    QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
  }
  if (highlighted) {
    QStyleOptionFocusRect focus;
    focus.rect = r;
    focus.palette = item->palette;
    focus.state = State_KeyboardFocusChange;
    // Highlighted items also get a focus frame drawn with the keyboard-focus state.
    QProxyStyle::drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}

// ---- TDropDownMenuEdit ---------------------------------------------------------------

TDropDownMenuEdit::TDropDownMenuEdit(QWidget* parent) : TCustomSelectEdit(parent) {}

void TDropDownMenuEdit::DropDown() {
  TDropDownMenuHandler& handler = TDropDownMenuHandler::Instance();
  // Stops when the edit is read-only or the menu has just closed.
  if (ReadOnly() || handler.MenuJustClosed(this)) return;
  // The flag stays set through onDropDown and the whole menu, so list edits made by the handler do
  // not reselect until the menu closes.
  SetDroppingDown(true);
  GuardEvent([&] {
    // onDropDown runs before the menu is built, so it can still fill or change Items.
    if (onDropDown) onDropDown(*this, Items());
    update();
    handler.ShowItems(this, Items(), [this](const std::string& hint) { MenuItemChosen(hint); });
  });
  update();
  SetDroppingDown(false);
}

void TDropDownMenuEdit::MenuItemChosen(const std::string& hint) {
  // The hint is matched as a name, so in names mode the item whose name equals the hint becomes
  // selected before onItemClicked runs.
  SelectByName(kor::Variant(hint));
  if (onItemClicked) onItemClicked(*this);
}

QRect TDropDownMenuEdit::ButtonArea() const {
  // The button is as wide as "ww" and inset by 2 pixels; the text area ends where the button
  // begins.
  int width = fontMetrics().horizontalAdvance("ww");
  return {rect().width() - 2 - width, 2, width, rect().height() - 4};
}

QRect TDropDownMenuEdit::TextArea() const {
  QRect button = ButtonArea();
  return {2, 2, button.left() - 2, rect().height() - 4};
}

void TDropDownMenuEdit::PaintContent(QPainter& painter, const QRect&) {
  QRect textArea = TextArea();
  // Framed edits offset the text by 2 pixels horizontally; frameless ones by 4 horizontally and 2
  // vertically.
  QPoint margins = TextMargins() + (hasFrame() ? QPoint(2, 0) : QPoint(4, 2));
  painter.save();
  painter.setClipRect(textArea);
  painter.drawText(QRect(margins.x(), margins.y(), textArea.right() - margins.x(), textArea.bottom() - margins.y()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ToQt(ShownValue()));
  painter.restore();
  // The drop-down triangle is drawn only when the edit can be changed.
  if (!ReadOnly()) DrawDropDownTriangle(painter, ButtonArea(), Qt::black);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = textArea;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void TDropDownMenuEdit::DoChange() {
  TCustomSelectEdit::DoChange();
  update();
}

void TDropDownMenuEdit::FocusEntered() {
  TCustomSelectEdit::FocusEntered();
  update();
}

void TDropDownMenuEdit::mousePressEvent(QMouseEvent* event) {
  TCustomSelectEdit::mousePressEvent(event);
  update();
  if (!ReadOnly()) DropDown();
}

// With items a, b, -, c, d: down from b skips the separator to c, and up from c skips it back to
// b.
void TDropDownMenuEdit::StepSelection(bool down) {
  const TSelectItems& items = Items();
  int current = ItemIndex();
  int last = items.Count() - 1;
  int next;
  if (down) {
    // Down on the last item stays; with nothing selected the first real item is taken.
    if (current >= last) return;
    next = current + 1;
    if (items.Get(next) == "-") {
      if (next >= last - 1) return;
      ++next;
    }
  } else {
    // Up on the first item, or with nothing selected, stays.
    if (current <= 0) return;
    next = current - 1;
    if (items.Get(next) == "-") {
      if (next <= 1) return;
      --next;
    }
  }
  // Two separators in a row are no item to land on.
  if (items.Get(next) == "-") return;
  SetItemIndex(next);
}

void TDropDownMenuEdit::keyPressEvent(QKeyEvent* event) {
  // A read-only edit passes every key to the base class, which swallows printable keys.
  int key = VirtualKeyOf(*event);
  char c = CharOf(*event);
  if (ReadOnly()) {
    TCustomSelectEdit::keyPressEvent(event);
    return;
  }
  GuardEvent([&] {
    switch (key) {
      case VK_BACK:
      case VK_DELETE:
        SetItemIndex(-1);
        break;
      case VK_UP:
        StepSelection(false);
        break;
      case VK_DOWN:
        // DropDown returns only after the menu closes, and the step down follows it.
        if (HasAlt(ShiftStateOf(event->modifiers()))) DropDown();
        StepSelection(true);
        break;
      default:
        key = 0;
    }
  });
  // Keys handled here are accepted; others were set to 0 so they fall through to the space check
  // and then to the base class.
  if (key != 0) {
    event->accept();
    return;
  }
  if (c == ' ') {
    DropDown();
    event->accept();
    return;
  }
  TCustomSelectEdit::keyPressEvent(event);
}

}  // namespace screen
