// Focus and keyboard navigation: which field has the focus is the panel's own
// notion; the keys move it between fields by geometry, across pages.
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "screen/panel/KorPanel.h"
#include "platform/ui/WinHelpers.h"

namespace screen {

using namespace platform::ui;

// Records the focused field and its page together, so later navigation and page hiding start from
// the same object. No scrolling and no widget focus change happens here; Focus does those.
void TKorPanel::SetFocused(TKorObject* object, TKorPage* page) {
  focused_ = object;
  current_ = page;
}

// Refuses skipped objects and returns false, which lets FocusAfterHiding go on to the next page.
// Otherwise it scrolls the field into view, then records it as focused.
bool TKorObject::Focus() {
  if (State == osSkipped) return false;
  TKorPanel* panel = Panel();
  int absY = page_->Top() + Y;
  int row = panel->RowHeight();
  // Keeps the field at least one row below the top edge and two rows above the bottom edge.
  // Example: row 21, scroll 100 and absY 110 is less than 121, so it scrolls to 89. With client
  // height 400 and absY 470, 470 is more than 458, so it scrolls to 112.
  if (absY < panel->ScrollPosition() + row)
    panel->ScrollTo(absY - row);
  else if (absY > panel->ScrollPosition() + panel->ClientHeight() - 2 * row)
    panel->ScrollTo(absY + 2 * row - panel->ClientHeight());
  panel->SetFocused(this, page_);
  // Keys typed while the focus moves belong to no field.
  FlushKeyboardMessages();
  return true;
}

// Does nothing while the panel is disabled or hidden. Otherwise it prefers the field of the active
// shared window. Failing that, it takes the field nearest the top-left of the first visible page;
// if that page has no focusable field, nothing is focused.
void TKorPanel::FocusFirstObject() {
  if (!isEnabled() || !isVisible()) return;
  TKorObject* object = nullptr;
  if (activeWindow_ && activeWindow_->Object())
    object = activeWindow_->Object();
  else if (!visible_.empty())
    object = visible_.front()->NearestObject(0, 0);
  if (object) object->Focus();
}

// With last false, it returns the top-left field of the first visible page that has any focusable
// field. With last true, it scans pages from the end and takes each page's field whose bottom edge
// is greatest.
TKorObject* TKorPanel::TabEndObject(bool last) const {
  if (!last) {
    for (TKorPage* page : visible_)
      if (TKorObject* object = page->NearestObject(0, 0)) return object;
    return nullptr;
  }
  for (auto page = visible_.rbegin(); page != visible_.rend(); ++page)
    if (TKorObject* object = (*page)->NearestObject(30000, 30000)) return object;
  return nullptr;
}

// A null object leaves the current focus as it is.
void TKorPanel::NoteFocused(TKorObject* object) {
  if (object) SetFocused(object, object->Page());
}

void TKorPanel::FocusChild(QWidget* control) {
  // Detaches the shared editor first, so the control and the editor never both claim the field.
  DetachActiveWindow();
  control->setFocus();
  UpdateVisiblePages();
  // The panel, not the form's tab order, moves between fields.
  control->setFocusPolicy(Qt::ClickFocus);
}

void TKorPage::FocusId(int id) {
  if (!panel_->isVisible()) return;
  // While the active window is changing, focusing now is deferred. The page number and id are
  // posted to the panel to be handled later.
  if (panel_->ChangeActive) {
    PostMessage(panel_, kmsgFocusId, number_, id);
    return;
  }
  if (TKorObject* object = FindObject(id)) object->Focus();
}

void TKorPage::SetObjectState(int id, std::uint8_t state) {
  TKorObject* object = FindObject(id);
  if (!object || object->State == state) return;
  // Only a focused, non-skipped field dropping below osHighlighted loses the focus. It moves to
  // the nearest other field on the same page; if the page has none, the panel holds no focused
  // field.
  if (state < osHighlighted && object->State > osSkipped && object->IsFocused()) {
    if (TKorObject* other = NearestObject(object->X, object->Y, object)) {
      other->Focus();
    } else {
      panel_->DetachActiveWindow();
      if (panel_->focused_ == object) panel_->focused_ = nullptr;
    }
  }
  // The state is stored before StateChanged and the repaint, so both see the new value.
  object->State = state;
  object->StateChanged();
  object->Invalidate(true);
}

namespace {

enum class TMove { None, Next, Previous, Down, Up, PageDown, PageUp };

// Right and Left act like Tab and Shift+Tab, except that at the ends they scroll by one row, as
// NavigatePanel shows.
TMove MoveOf(int key, TShiftState shift) {
  switch (key) {
    case VK_TAB: return HasShift(shift) ? TMove::Previous : TMove::Next;
    case VK_RIGHT: return TMove::Next;
    case VK_LEFT: return TMove::Previous;
    case VK_DOWN: return TMove::Down;
    case VK_UP: return TMove::Up;
    case VK_NEXT: return TMove::PageDown;
    case VK_PRIOR: return TMove::PageUp;
    default: return TMove::None;
  }
}

// The focusable objects of a page in the order ties are decided by.
std::vector<TKorObject*> Focusable(const TKorPage& page) {
  std::vector<TKorObject*> objects;
  // Skipped objects are left out. Because of this list order, left edits win ties over right
  // edits, controls and hosted ones.
  for (TObjectList list : {olLeftEdits, olRightEdits, olControls, olHosted})
    for (TKorObject* o : page.Objects(list))
      if (o->State != osSkipped) objects.push_back(o);
  return objects;
}

// Reading order. A field later on the same row beats any field on a lower row. Example: from
// (10,20), A at (30,20) is chosen over B at (0,40).
TKorObject* NextOnPage(const TKorPage& page, const TKorObject& cur) {
  TKorObject* best = nullptr;
  for (TKorObject* o : Focusable(page)) {
    if (o == &cur) continue;
    if (o->Y > cur.Y) {
      // A lower candidate replaces best only if best is also lower and this one comes earlier:
      // higher row, then more to the left.
      if (!best || (best->Y > cur.Y && (o->Y < best->Y || (o->Y == best->Y && o->X < best->X)))) best = o;
    } else if (o->Y == cur.Y && o->X > cur.X) {
      if (!best || best->Y > cur.Y || o->X < best->X) best = o;
    }
  }
  return best;
}

TKorObject* PreviousOnPage(const TKorPage& page, const TKorObject& cur) {
  TKorObject* best = nullptr;
  for (TKorObject* o : Focusable(page)) {
    if (o == &cur) continue;
    // The mirror of NextOnPage: an earlier field on the same row beats any higher row, and higher
    // rows compete by the lowest row, then the rightmost column.
    if (o->Y < cur.Y) {
      if (!best || (best->Y < cur.Y && (o->Y > best->Y || (o->Y == best->Y && o->X > best->X)))) best = o;
    } else if (o->Y == cur.Y && o->X < cur.X) {
      if (!best || best->Y < cur.Y || o->X > best->X) best = o;
    }
  }
  return best;
}

// The nearest row below (down) or above, and in it the closest column.
TKorObject* VerticalOnPage(const TKorPage& page, const TKorObject& cur, bool down) {
  // The first pass finds the Y of the nearest row strictly below or above. If there is none, row
  // keeps its sentinel and the second pass usually matches nothing.
  int row = down ? INT_MAX : INT_MIN;
  for (TKorObject* o : Focusable(page))
    if (o != &cur && (down ? (o->Y > cur.Y && o->Y < row) : (o->Y < cur.Y && o->Y > row))) row = o->Y;
  TKorObject* best = nullptr;
  // Strict < keeps the earliest field in Focusable order when two columns are equally far.
  for (TKorObject* o : Focusable(page))
    if (o != &cur && o->Y == row && (!best || std::abs(o->X - cur.X) < std::abs(best->X - cur.X))) best = o;
  return best;
}

}  // namespace

void NavigatePanel(TKorPanel* panel, TKorObject* cur, int key, TShiftState shift) {
  TMove move = MoveOf(key, shift);
  if (move == TMove::None || !cur || !panel) return;
  const std::vector<TKorPage*>& pages = panel->VisiblePages();
  // If the field's page is not visible, find returns the end and index equals count. The loops
  // below then search no further pages.
  int index = static_cast<int>(std::find(pages.begin(), pages.end(), cur->Page()) - pages.begin());
  int count = static_cast<int>(pages.size());
  auto page = [&](int i) { return pages[static_cast<std::size_t>(i)]; };
  TKorObject* found = nullptr;

  switch (move) {
    case TMove::Next:
      found = NextOnPage(*cur->Page(), *cur);
      // Falls through to later pages, taking each one's top-left field.
      for (int i = index + 1; !found && i < count; ++i) found = page(i)->NearestObject(0, 0);
      // Tab at the last field stays put. An arrow key scrolls one row instead, so text below the
      // last field can still be reached.
      if (!found && key != VK_TAB) panel->ScrollTo(panel->ScrollPosition() + panel->RowHeight());
      break;
    case TMove::Previous:
      found = PreviousOnPage(*cur->Page(), *cur);
      for (int i = index - 1; !found && i >= 0; --i) found = page(i)->NearestObject(30000, 30000);
      if (!found && key != VK_TAB) panel->ScrollTo(panel->ScrollPosition() - panel->RowHeight());
      break;
    case TMove::Down:
      found = VerticalOnPage(*cur->Page(), *cur, true);
      // On later pages it takes the topmost field nearest the current column.
      for (int i = index + 1; !found && i < count; ++i) found = page(i)->NearestObject(cur->X, 0);
      if (!found) panel->ScrollTo(panel->ScrollPosition() + panel->RowHeight());
      break;
    case TMove::Up:
      found = VerticalOnPage(*cur->Page(), *cur, false);
      // On earlier pages it takes the field nearest the current column whose bottom edge is
      // greatest.
      for (int i = index - 1; !found && i >= 0; --i) found = page(i)->NearestObject(cur->X, 30000);
      if (!found) panel->ScrollTo(panel->ScrollPosition() - panel->RowHeight());
      break;
    case TMove::PageUp: {
      // The target content line one screen up, clamped to 0. Example: scroll 500 and client 400
      // give 100.
      int a = std::max(0, panel->ScrollPosition() - panel->ClientHeight());
      // A field left on a page that is no longer shown: the search starts
      // from the last shown page.
      int i = std::min(index, count - 1);
      while (i > 0 && page(i)->Top() > a) --i;
      // The y passed is relative to each page's top. So the search looks for the field nearest
      // line a, in the current column.
      for (; !found && i >= 0 && i < count; --i) found = page(i)->NearestObject(cur->X, a - page(i)->Top());
      // If there is no other field a screen away, it scrolls to the very top and keeps the focus
      // where it is.
      if (!found || found == cur) {
        panel->ScrollTo(0);
        found = nullptr;
      }
      break;
    }
    case TMove::PageDown: {
      // The target line one screen down, clamped to the scroll range.
      int b = std::min(panel->ScrollRange(), panel->ScrollPosition() + panel->ClientHeight());
      // From a page that is no longer shown, the search starts at the first shown page.
      int i = index < count ? index : 0;
      while (i + 1 < count && page(i)->Top() < b) ++i;
      for (; !found && i < count; ++i) found = page(i)->NearestObject(cur->X, b - page(i)->Top());
      if (!found || found == cur) {
        panel->ScrollTo(panel->ScrollRange());
        found = nullptr;
      }
      break;
    }
    case TMove::None:
      break;
  }
  // Focus also scrolls the found field into view.
  if (found) found->Focus();
}

void NavigateFromControl(TKorPanel* panel, int key, TShiftState shift) {
  if (panel && panel->FocusedObject()) NavigatePanel(panel, panel->FocusedObject(), key, shift);
}

void TKorPanel::NavigateFromFocused(int key, TShiftState shift) { NavigateFromControl(this, key, shift); }

// Tells whether Tab or Shift+Tab from object would reach another field rather than wrap. With
// shift it scans back from object's page and compares each page's top-left field; otherwise it
// scans forward and compares each page's bottom-most field.
bool HasObjectInTabDirection(TKorPanel* panel, TKorObject* object, bool shiftDown) {
  const std::vector<TKorPage*>& pages = panel->VisiblePages();
  int index = static_cast<int>(std::find(pages.begin(), pages.end(), object->Page()) - pages.begin());
  int count = static_cast<int>(pages.size());
  if (shiftDown) {
    // The min clamps the index when object's page is not visible; in that case the search starts
    // from the last page.
    for (int i = std::min(index, count - 1); i >= 0; --i) {
      TKorObject* o = pages[static_cast<std::size_t>(i)]->NearestObject(0, 0);
      if (o && o != object) return true;
    }
  } else {
    for (int i = std::max(index, 0); i < count; ++i) {
      TKorObject* o = pages[static_cast<std::size_t>(i)]->NearestObject(30000, 30000);
      if (o && o != object) return true;
    }
  }
  return false;
}

}  // namespace screen
