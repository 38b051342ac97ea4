// Panel messages: delivery, the guard flags that keep commits from nesting,
// the build and rebuild cycle on posted messages, hot keys and closing.
#include <QScrollBar>
#include <cstdlib>

#include "screen/forms/KorForm.h"
#include "screen/panel/KorPanel.h"
#include "screen/panel/KorCtrls.h"
#include "platform/ui/WinHelpers.h"

namespace screen {

using namespace platform::ui;

namespace {

// Restores a flag when the scope ends, also when a handler throws.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

TKorMsg MessageFor(TKorObject& object, std::uint8_t kind) {
  TKorMsg m = object.Panel()->CurrentMsg();
  m.Kind = kind;
  m.Window = object.Page()->Window();
  m.Id = std::abs(object.GetId());
  m.Handled = true;
  return m;
}

bool CommitsBeforeKey(int key) {
  return key == VK_RETURN || key == VK_CONTROL || key == VK_PRIOR || key == VK_NEXT || (key >= 112 && key <= 127);
}

}  // namespace

// ---- Object reports ----------------------------------------------------------

void TKorObject::KeyDown(int key, TShiftState shift) {
  TKorPanel* panel = Panel();
  TKorMsg m = MessageFor(*this, kmKey);
  m.Key = static_cast<std::uint16_t>(key);
  m.Shift = HasShift(shift);
  m.Ctrl = HasCtrl(shift);
  m.Alt = HasAlt(shift);
  panel->DispatchMsg(m);
  if (panel->IsHotKey(key)) panel->HotKeySearch(this, key, shift);
  // An entry the field refuses is not committed by a key either: the command
  // the key gives takes it, or says why not.
  if (!panel->ChangeMsgWhenKeyPressed && CommitsBeforeKey(key) && IsModified() && ExitCheck()) Changed();
}

void TKorObject::KeyPress(char c) {
  TKorMsg m = MessageFor(*this, kmKey);
  m.Char = c;
  TShiftState shift = CurrentShiftState();
  m.Shift = HasShift(shift);
  m.Ctrl = HasCtrl(shift);
  Panel()->DispatchMsg(m);
}

void TKorObject::SendMsg(std::uint8_t kind, std::uint16_t param, std::int32_t origKind) {
  TKorMsg m = MessageFor(*this, kind);
  m.Param = param;
  m.OrigKind = origKind;
  Panel()->DispatchMsg(m);
}

void TKorObject::TextChanged() {
  if (Panel()->ChangeMsgWhenKeyPressed) Changed();
}

bool TKorObject::TakeEntry() {
  if (!IsModified()) return true;
  if (!ExitCheck()) {
    ExitRefused();
    return false;
  }
  Changed();
  return true;
}

void TKorObject::Changed() {
  TKorPanel* panel = Panel();
  if (panel->ChangeActive && panel->UpdateActive) return;
  bool wasActive = panel->ChangeActive;
  panel->ChangeActive = true;
  struct Reset {
    TKorPanel* p;
    ~Reset() {
      p->UpdateActive = false;
      p->ChangeActive = false;
    }
  } reset{panel};
  TKorMsg m = MessageFor(*this, kmChange);
  ClearModified();
  panel->DispatchMsg(m);
  panel->UpdateActive = true;
  if (!wasActive && !panel->RebuildPending) panel->Broadcast(m);
}

void TKorObject::DoAction() {
  TKorPanel* panel = Panel();
  TKorMsg m = MessageFor(*this, kmAction);
  {
    FlagScope action(panel->ActionActive, true);
    panel->DispatchMsg(m);
  }
  if (panel->UpdatePending) panel->Broadcast(m);
}

// ---- Delivery ------------------------------------------------------------------

void TKorPanel::DispatchMsg(const TKorMsg& msg) {
  msg_ = msg;
  if (msg_.Window) msg_.Window->HandleMsg(msg_);
  if (msg_.Handled && onKorMsg_) onKorMsg_(msg_);
}

void TKorPanel::UpdateWindow(const TKorMsg& msg) {
  FlagScope change(ChangeActive, true);
  FlagScope update(UpdateActive, true);
  TKorMsg m = msg;
  m.OrigKind = m.Kind;
  m.Kind = kmUpdate;
  if (m.Window) m.Window->HandleMsg(m);
}

void TKorPanel::Broadcast(const TKorMsg& msg) {
  if (ActionActive) {
    UpdatePending = true;
    return;
  }
  FlagScope change(ChangeActive, true);
  FlagScope update(UpdateActive, true);
  TKorMsg m = msg;
  m.OrigKind = m.Kind;
  m.Kind = kmUpdate;
  // A handler may hide or show pages: deliver to the pages as they were.
  std::vector<TKorPage*> pages = visible_;
  for (TKorPage* p : pages)
    if (p->Window()) p->Window()->HandleMsg(m);
  if (onKorMsg_) onKorMsg_(m);
  UpdatePending = false;
}

void TKorPanel::InitWindows(TKorUserWin* window) {
  // The flags are put back as they were, so a window built inside the
  // panel-wide build leaves the outer build guarded.
  FlagScope update(UpdateActive, true);
  FlagScope change(ChangeActive, true);
  msg_ = TKorMsg{};
  msg_.Kind = kmInit;
  msg_.Handled = true;
  msg_.Window = window;
  if (!InitActive) {
    {
      FlagScope init(InitActive, true);
      if (onKorMsg_) onKorMsg_(msg_);
      if (window) window->HandleMsg(msg_);
    }
    TKorMsg m = msg_;
    m.Window = window;
    if (window)
      UpdateWindow(m);
    else
      Broadcast(m);
  } else if (window) {
    window->HandleMsg(msg_);
  }
}

void TKorPanel::SetOnKorMsg(TKorEvent handler) {
  onKorMsg_ = std::move(handler);
  if (onKorMsg_ && handleCreated_) BuildAll();
}

void TKorPanel::BuildAll() {
  Built = true;
  InitWindows(nullptr);
  if (!visible_.empty() || !hidden_.empty()) PostMessage(this, kmsgFocusFirst);
}

void TKorPanel::PostRebuild() {
  RebuildPending = true;
  PostMessage(this, kmsgRebuild, 0, msg_.Id);
}

void TKorPanel::PostWindowRebuild(TKorPage* page) {
  RebuildPending = true;
  // One rebuild waiting for a page builds it from all that was set meanwhile.
  for (const auto& [serial, record] : pendingRebuilds_)
    if (record.page == page) return;
  int serial = nextRebuildSerial_++;
  pendingRebuilds_[serial] = {msg_.Id, page};
  PostMessage(this, kmsgRebuild, 1, serial);
}

void TKorPanel::Clear() { ClearPages(true); }

void TKorPanel::ClearPages(bool repaint) {
  if (RebuildPending) DestroySharedWindows();
  // The objects go with their pages: no shared window may stay on one.
  DetachActiveWindow();
  std::vector<TKorPage*> pages = visible_;
  pages.insert(pages.end(), hidden_.begin(), hidden_.end());
  for (TKorPage* p : pages) {
    if (!p->Window()) continue;
    TKorMsg m = msg_;
    m.Kind = kmDone;
    m.Window = p->Window();
    msg_ = m;
    p->Window()->HandleMsg(msg_);
  }
  focused_ = nullptr;
  current_ = nullptr;
  visible_.clear();
  hidden_.clear();
  for (auto& p : pages_)
    if (p->Window() && p->Window()->page_ == p.get()) p->Window()->page_ = nullptr;
  pages_.clear();
  pendingRebuilds_.clear();
  hotKeys_.fill(false);
  ResetBounds();
  SetRange(0);
  if (repaint) viewport()->update();
}

TKorObject* TKorPanel::TypedField() const {
  if (auto* hosted = dynamic_cast<TKorChildWinOwner*>(focused_); hosted && hosted->IsFocused()) return hosted;
  return activeWindow_ ? activeWindow_->Object() : nullptr;
}

bool TKorPanel::CommitFocused() {
  TKorObject* object = TypedField();
  if (!object || !object->IsModified()) return true;
  if (!object->ExitCheck()) return false;
  object->Changed();
  return true;
}

bool TKorPanel::TakeTypedEntry() {
  TKorObject* object = TypedField();
  return !object || object->TakeEntry();
}

bool TakeTypedEntry(QWidget& window) {
  // The window's own focus widget: outside the active window too.
  for (QWidget* w = window.focusWidget(); w; w = w->parentWidget())
    if (auto* panel = dynamic_cast<TKorPanel*>(w)) return panel->TakeTypedEntry();
  return true;
}

// ---- Posted messages -----------------------------------------------------------

void TKorPanel::HandlePostedMessage(int message, std::intptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kmsgScrollSync:
      if (verticalScrollBar()->value() != vpos_ || lParam > 0) {
        ReadScrollPositions();
        UpdateVisiblePages();
        if (lParam > 0) viewport()->update();
      }
      break;
    case kmsgRebuild:
      if (wParam == 0)
        FullRebuild(static_cast<int>(lParam));
      else
        WindowRebuild(static_cast<int>(lParam));
      RebuildPending = false;
      break;
    case kmsgFocusId:
      for (TKorPage* p : visible_)
        if (p->Number() == wParam) {
          p->FocusId(static_cast<int>(lParam));
          break;
        }
      break;
    case kmsgFocusFirst:
      FocusFirstObject();
      break;
    case kmsgClose:
      CloseOwner(static_cast<int>(wParam), true);
      break;
    default:
      break;
  }
}

void TKorPanel::FullRebuild(int id) {
  // The rebuild was asked for by the field that committed; by now the user
  // may have moved on (Tab, a click), and typing goes on where they went.
  int pageNumber = -1;
  if (focused_ && focused_->GetId() != 0) {
    id = std::abs(focused_->GetId());
    pageNumber = focused_->Page()->Number();
  }
  ClearPages(true);
  InitWindows(nullptr);
  UpdateVisiblePages();
  if (id != 0) {
    for (TKorPage* p : std::vector<TKorPage*>(visible_))
      if (p->Number() == pageNumber) p->FocusId(id);
    for (TKorPage* p : std::vector<TKorPage*>(visible_)) {
      if (focused_) break;
      p->FocusId(id);
    }
  }
  if (!visible_.empty()) SetRange(visible_.back()->Bottom());
  RebuildPending = false;
}

void TKorPanel::WindowRebuild(int serial) {
  auto it = pendingRebuilds_.find(serial);
  if (it == pendingRebuilds_.end()) return;  // the panel was cleared meanwhile
  TRebuildRecord record = it->second;
  pendingRebuilds_.erase(it);
  TKorPage* page = record.page;
  TKorUserWin* window = page->Window();
  // The field that committed asked for the rebuild; the user may have moved
  // on to another field since, and that one keeps the focus. A field of
  // another page is not touched by this rebuild at all.
  bool focusElsewhere = false;
  if (focused_ && focused_->GetId() != 0) {
    if (page->Owns(focused_))
      record.id = std::abs(focused_->GetId());
    else
      focusElsewhere = true;
  }

  if (activeWindow_ && activeWindow_->Object() && page->Owns(activeWindow_->Object())) DetachActiveWindow();
  page->FreeObjects();
  if (window) {
    window->InitLayout();
    window->UsedRows = 0;
  }
  TKorMsg done = msg_;
  done.Kind = kmDone;
  done.Window = window;
  done.Handled = true;
  {
    FlagScope init(InitActive, true);
    DispatchMsg(done);
    InitWindows(window);
    page->UpdateHeight();
  }
  Relayout(page);
  int clientTop = page->Top() - vpos_;
  if (clientTop < 0 && page->Bottom() <= vpos_)
    ScrollTo(vpos_ + page->Height());
  else
    InvalidateBand(std::max(0, clientTop));
  UpdateVisiblePages();
  if (!focusElsewhere) {
    if (record.id != 0) page->FocusId(record.id);
    if (!activeWindow_) FocusFirstObject();
  }
  Broadcast(done);
  RebuildPending = false;
}

// ---- Hot keys --------------------------------------------------------------------

void TKorPanel::HotKeySearch(TKorObject* from, int key, TShiftState shift) {
  if (key >= 'A' && key <= 'Z' && HasCtrl(shift) && !HasAlt(shift)) return;
  std::uint8_t bits = (HasShift(shift) ? 1 : 0) | (HasAlt(shift) ? 2 : 0) | (HasCtrl(shift) ? 4 : 0);
  int start = IndexOf(from->Page());
  if (start < 0) return;
  int count = static_cast<int>(visible_.size());
  // Outward from the object's page: this one, the next, the previous, ...
  std::vector<int> order{start};
  for (int step = 1; step < count; ++step) {
    if (start + step < count) order.push_back(start + step);
    if (start - step >= 0) order.push_back(start - step);
  }
  const THotKey* winner = nullptr;
  for (int index : order) {
    const std::vector<THotKey>& keys = visible_[static_cast<std::size_t>(index)]->HotKeys();
    for (auto k = keys.rbegin(); k != keys.rend() && !winner; ++k)
      if (static_cast<unsigned char>(k->ch) == key && k->flags == bits) winner = &*k;
    if (winner) break;
  }
  if (!winner || winner->object->State == osDisplay) return;
  TKorObject* object = winner->object;
  object->Focus();
  TKorMsg m = msg_;
  m.Kind = kmAction;
  m.Window = object->Page()->Window();
  m.Id = std::abs(object->GetId());
  m.Handled = true;
  {
    FlagScope action(ActionActive, true);
    DispatchMsg(m);
  }
  // Like a button's own action, a commit deferred meanwhile is broadcast now.
  if (UpdatePending) Broadcast(m);
}

// ---- Closing -------------------------------------------------------------------

void TKorPanel::CloseOwner(int kind, bool now) {
  if (!now) {
    PostMessage(this, kmsgClose, kind);
    return;
  }
  QWidget* form = owner_ ? owner_->window() : window();
  if (!form) return;
  ++closeRequests_;
  static const int results[] = {mrCancel, mrOk, mrAbort, mrIgnore, mrYes, mrNo};
  bool known = kind >= 0 && kind <= 5;
  // A Penvik form closes with its result through its close query.
  if (auto* korForm = dynamic_cast<TKorForm*>(form)) {
    if (known)
      korForm->done(results[kind]);
    else
      korForm->close();
    return;
  }
  bool closed = form->close();
  if (closed && known)
    if (auto* dialog = qobject_cast<QDialog*>(form)) dialog->setResult(results[kind]);
}

void TKorPanel::CloseQueryHook(bool& canClose) {
  CommitFocused();
  if (previousCloseQuery_ && ownerForm_) previousCloseQuery_(*ownerForm_, canClose);
  if (!canClose) return;
  TKorMsg m = msg_;
  m.Kind = kmCloseQuery;
  m.Handled = true;
  for (TKorPage* p : std::vector<TKorPage*>(visible_)) {
    if (!m.Handled) break;
    if (p->Window()) p->Window()->HandleMsg(m);
  }
  if (m.Handled && onKorMsg_) {
    m.Kind = kmCloseQuery;
    onKorMsg_(m);
  }
  canClose = m.Handled;
}

}  // namespace screen
