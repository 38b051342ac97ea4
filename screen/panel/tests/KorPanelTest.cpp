/*
 * Tests the cell-grid panel: its metrics, the layout of pages and objects, hit testing, message
 * broadcasts, rebuilds, closing, keyboard navigation and painting. Most tests use PanelFixture,
 * which puts one panel at 96 dpi on a 400 x 200 form. It adds logging windows, each with its own
 * page, and they append the messages they get to a shared log. Tests drive objects directly or
 * through NavigatePanel, then read the log to see which windows got which message kinds and in
 * what order. Posted rebuilds, deferred focus and deferred closes only happen once Pump runs the
 * event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

#include "screen/forms/KorForm.h"
#include "screen/panel/KorPanel.h"
#include "testsupport/qt/PanelTestObjects.h"
#include "testsupport/qt/ReferencePicture.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

namespace {

// Runs the event loop three times so that posted rebuilds, focus moves and closes get delivered.
void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A form with one panel at 96 dpi, Tahoma 8: cells of 6 x 21, lines of 18.
struct PanelFixture : ::testing::Test {
  TKorForm form;
  TKorPanel* panel = nullptr;
  MsgLog log;
  // Owns the log windows. They are destroyed only after TearDown has deleted the panel that holds
  // their pages.
  std::vector<std::unique_ptr<LogWin>> windows;

  void SetUp() override {
    form.resize(400, 200);
    // The panel is parented to the form, but TearDown deletes it explicitly before the windows
    // vector goes away.
    panel = new TKorPanel(&form, &form);
    panel->SetPixelsPerInch(96);
    panel->setGeometry(0, 0, 400, 200);
  }
  void TearDown() override {
    // The handlers refer to the test body's locals, which are gone now.
    panel->SetOnKorMsg(nullptr);
    for (auto& w : windows) {
      w->onMsg = nullptr;
      w->onBuild = nullptr;
    }
    delete panel;
    panel = nullptr;
  }
  // Each call adds a page with the given number of rows after the pages already on the panel.
  LogWin* AddWindow(const std::string& name, int rows) {
    windows.push_back(std::make_unique<LogWin>(panel, name, &log));
    panel->AddPage(rows, windows.back().get());
    return windows.back().get();
  }
  void ShowPanel() {
    form.show();
    panel->show();
    Pump();
  }
  // Names of the windows that received the given message kind, in delivery order.
  std::vector<std::string> Log(int kind) const {
    std::vector<std::string> out;
    for (const LoggedMsg& m : log)
      if (m.kind == kind) out.push_back(m.to);
    return out;
  }
};

}  // namespace

TEST(PanelMetrics, FromFontSizeAndResolution) {
  struct Case {
    int ppi, size, line, row, cw;
  } cases[] = {{96, 8, 18, 21, 6}, {120, 10, 23, 27, 10}, {96, 4, 18, 21, 3}, {96, 12, 22, 26, 9}, {144, 8, 22, 26, 9}};
  for (const Case& c : cases) {
    TPanelMetrics m = ComputePanelMetrics(c.ppi, c.size);
    EXPECT_EQ(m.LineHeight, c.line) << c.ppi << "/" << c.size;
    EXPECT_EQ(m.RowHeight, c.row) << c.ppi << "/" << c.size;
    EXPECT_EQ(m.CharWidth, c.cw) << c.ppi << "/" << c.size;
  }
}

TEST_F(PanelFixture, CellGridGeometryAndHitTest) {
  LogWin* w = AddWindow("a", 5);
  TKorPage* page = w->Page();
  // Columns and rows count from 1: column 1, row 1 is at X 0, Y 1.
  Field* first = page->Add<Field>(olRightEdits, 1, 1, 10, 1, 1);
  Field* third = page->Add<Field>(olLeftEdits, 4, 3, 10, 2, 2);
  Label* label = page->Add<Label>(olLabels, 20, 1, 8, 1, "Navn");
  EXPECT_EQ(first->X, 0);
  EXPECT_EQ(first->Y, 1);
  EXPECT_EQ(first->Height, 18);
  // Column 4 gives X = 3 * 6 = 18 and row 3 gives Y = 2 * 21 + 1 = 43. Ten columns are 60 wide,
  // and two rows are one row height plus one line height.
  EXPECT_EQ(third->X, 18);
  EXPECT_EQ(third->Y, 43);
  EXPECT_EQ(third->Width, 60);
  EXPECT_EQ(third->Height, 21 + 18);
  ShowPanel();
  // The visible pages are brought up to date before hit testing.
  panel->UpdateVisiblePages();
  EXPECT_EQ(panel->ObjectAt(5, 5), first);
  EXPECT_EQ(panel->ObjectAt(20, 50), third);
  // A point below every object hits nothing.
  EXPECT_EQ(panel->ObjectAt(300, 150), nullptr);
  // The press lands 4 pixels right of and 3 below the label's corner, and the label receives it in
  // its own coordinates.
  QPoint click(label->X + 4, label->Y + 3);
  QMouseEvent press(QEvent::MouseButtonPress, click, panel->viewport()->mapToGlobal(click), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel->viewport(), &press);
  ASSERT_EQ(label->clicks.size(), 1u);
  EXPECT_EQ(label->clicks[0], std::make_pair(4, 3));
}

TEST_F(PanelFixture, PagesStackHideAndShowByNumber) {
  LogWin* a = AddWindow("a", 2);
  LogWin* b = AddWindow("b", 3);
  LogWin* c = AddWindow("c", 1);
  // Pages are numbered in the order they were added, and a page's top is the sum of the rows above
  // it. c sits below 2 + 3 rows, at 105.
  EXPECT_EQ(a->Page()->Number(), 1);
  EXPECT_EQ(c->Page()->Number(), 3);
  EXPECT_EQ(c->Page()->Top(), 5 * 21);
  EXPECT_EQ(panel->ScrollRange(), 6 * 21);
  // With a and b hidden, c moves to the top and the scroll range shrinks to its single row.
  panel->HidePage(b->Page());
  panel->HidePage(a->Page());
  EXPECT_EQ(c->Page()->Top(), 0);
  EXPECT_EQ(panel->ScrollRange(), 21);
  // Showing the pages in reverse order still restores them in page-number order.
  panel->ShowPage(b->Page());
  panel->ShowPage(a->Page());
  ASSERT_EQ(panel->VisiblePages().size(), 3u);
  EXPECT_EQ(panel->VisiblePages()[0], a->Page());
  EXPECT_EQ(panel->VisiblePages()[1], b->Page());
  EXPECT_EQ(panel->VisiblePages()[2], c->Page());
  EXPECT_EQ(c->Page()->Top(), 5 * 21);
}

TEST_F(PanelFixture, ContentTallerThanThePanelDropsTheBevels) {
  // Twenty rows make 420 pixels, taller than the 200-pixel panel, so adding the page replaces the
  // bevel with a single border.
  panel->BevelOuter = bvLowered;
  AddWindow("a", 20);
  EXPECT_EQ(panel->BevelOuter, bvNone);
  EXPECT_TRUE(panel->BorderSingle());
}

TEST_F(PanelFixture, HidingTheFocusedPageMovesTheFocus) {
  LogWin* a = AddWindow("a", 3);
  LogWin* b = AddWindow("b", 3);
  Field* top = a->Page()->Add<Field>(olRightEdits, 5, 1, 10, 1, 1);
  Field* bottom = a->Page()->Add<Field>(olRightEdits, 30, 3, 10, 1, 2);
  Field* other = b->Page()->Add<Field>(olRightEdits, 30, 1, 10, 1, 3);
  ShowPanel();
  // Hiding b's page sends the focus back to bottom, a's last field, rather than top. Hiding a too
  // leaves nothing to focus.
  ASSERT_TRUE(other->Focus());
  panel->HidePage(b->Page());
  EXPECT_EQ(panel->FocusedObject(), bottom);
  panel->HidePage(a->Page());
  EXPECT_EQ(panel->FocusedObject(), nullptr);
  (void)top;
}

TEST_F(PanelFixture, CommitDeliversChangeThenUpdateEverywhere) {
  LogWin* a = AddWindow("a", 2);
  AddWindow("b", 2);
  Field* f = a->Page()->Add<Field>(olRightEdits, 1, 1, 10, 1, 7);
  MsgLog owner;
  // The owner records kind, id and originating kind, the same as the windows do.
  panel->SetOnKorMsg([&](TKorMsg& m) { owner.push_back({"owner", m.Kind, m.Id, m.OrigKind}); });
  log.clear();
  // A commit sends kmChange to the field's own window, then kmUpdate tagged with kmChange to both
  // windows, a first. The owner sees each message once, and both active flags are down afterwards.
  f->Changed();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].to, "a");
  EXPECT_EQ(log[0].kind, kmChange);
  EXPECT_EQ(log[0].id, 7);
  EXPECT_EQ(log[1].to, "a");
  EXPECT_EQ(log[1].kind, kmUpdate);
  EXPECT_EQ(log[1].origKind, kmChange);
  EXPECT_EQ(log[2].to, "b");
  EXPECT_EQ(log[2].kind, kmUpdate);
  ASSERT_EQ(owner.size(), 2u);
  EXPECT_EQ(owner[0].kind, kmChange);
  EXPECT_EQ(owner[1].kind, kmUpdate);
  EXPECT_FALSE(panel->ChangeActive);
  EXPECT_FALSE(panel->UpdateActive);
}

TEST_F(PanelFixture, ClearingHandledStopsTheOwnerButNotUpdates) {
  LogWin* a = AddWindow("a", 2);
  Field* f = a->Page()->Add<Field>(olRightEdits, 1, 1, 10, 1, 7);
  // The window clears Handled on keys and updates only.
  a->onMsg = [](TKorMsg& m) {
    if (m.Kind == kmKey || m.Kind == kmUpdate) m.Handled = false;
  };
  std::vector<int> owner;
  panel->SetOnKorMsg([&](TKorMsg& m) { owner.push_back(m.Kind); });
  // A key the window cleared never reaches the owner.
  f->KeyDown(VK_A, 0);
  EXPECT_TRUE(owner.empty());
  f->Changed();
  EXPECT_EQ(owner, (std::vector<int>{kmChange, kmUpdate}));  // the update goes on although the window cleared it
}

TEST_F(PanelFixture, NestedChangesAndTheLock) {
  LogWin* a = AddWindow("a", 2);
  Field* f = a->Page()->Add<Field>(olRightEdits, 1, 1, 10, 1, 1);
  Field* g = a->Page()->Add<Field>(olRightEdits, 1, 2, 10, 1, 2);
  bool lock = true;
  // While field 1's change is delivered, field 2 commits from inside the handler.
  a->onMsg = [&](TKorMsg& m) {
    if (m.Kind == kmChange && m.Id == 1) {
      if (lock) panel->UpdateActive = true;  // what the builder's lock does
      g->Changed();
    }
  };
  log.clear();
  // With the lock set, the inner commit delivers no change of its own, and a single update goes
  // out.
  f->Changed();
  EXPECT_EQ(Log(kmChange), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Log(kmUpdate).size(), 1u);
  lock = false;
  log.clear();
  // Without the lock the inner change is delivered as well, but the update still goes out only
  // once.
  f->Changed();
  EXPECT_EQ(Log(kmChange).size(), 2u);
  EXPECT_EQ(Log(kmUpdate).size(), 1u);
}

TEST_F(PanelFixture, ActionDefersTheCommitBroadcast) {
  LogWin* a = AddWindow("a", 2);
  Field* button = a->Page()->Add<Field>(olControls, 1, 1, 10, 1, 1);
  Field* g = a->Page()->Add<Field>(olRightEdits, 1, 2, 10, 1, 2);
  a->onMsg = [&](TKorMsg& m) {
    if (m.Kind == kmAction) g->Changed();
  };
  log.clear();
  // The change made inside the action handler is not broadcast on its own. A single update
  // follows, tagged with kmAction, and nothing is left pending.
  button->DoAction();
  std::vector<int> origins;
  for (const LoggedMsg& m : log)
    if (m.kind == kmUpdate) origins.push_back(m.origKind);
  EXPECT_EQ(origins, (std::vector<int>{kmAction}));
  EXPECT_FALSE(panel->UpdatePending);
}

TEST_F(PanelFixture, HotKeysSearchOutwardAndIgnoreCtrlLetters) {
  LogWin* a = AddWindow("a", 2);
  LogWin* b = AddWindow("b", 2);
  Field* edit = a->Page()->Add<Field>(olRightEdits, 1, 1, 10, 1, 1);
  Field* button = b->Page()->Add<Field>(olControls, 1, 1, 10, 1, 9);
  // The button on page b gets a hot key that the edit on page a can reach.
  b->Page()->RegisterHotKey(button, 2, 'L');
  ShowPanel();
  edit->Focus();
  log.clear();
  // Ctrl with a letter is not taken as a hot key.
  edit->KeyDown('L', ssCtrl);
  EXPECT_TRUE(Log(kmAction).empty());
  // Alt+L sends the action to b's window and moves the focus to the button.
  edit->KeyDown('L', ssAlt);
  EXPECT_EQ(Log(kmAction), (std::vector<std::string>{"b"}));
  EXPECT_EQ(panel->FocusedObject(), button);
  // A button in display state no longer answers its hot key.
  button->State = osDisplay;
  edit->Focus();
  log.clear();
  edit->KeyDown('L', ssAlt);
  EXPECT_TRUE(Log(kmAction).empty());
}

TEST_F(PanelFixture, KeysThatCommitAPendingEdit) {
  LogWin* a = AddWindow("a", 2);
  Field* f = a->Page()->Add<Field>(olRightEdits, 1, 1, 10, 1, 1);
  f->modified = true;
  log.clear();
  // An arrow key leaves the pending edit alone. Return commits it and clears the modified flag.
  f->KeyDown(VK_LEFT, 0);
  EXPECT_TRUE(Log(kmChange).empty());
  f->KeyDown(VK_RETURN, 0);
  EXPECT_EQ(Log(kmChange).size(), 1u);
  EXPECT_FALSE(f->modified);
  // With this flag set, SetStr commits at once without any key ending the edit.
  panel->ChangeMsgWhenKeyPressed = true;
  log.clear();
  f->SetStr("x");
  EXPECT_EQ(Log(kmChange).size(), 1u);
}

TEST_F(PanelFixture, BuildCycleOnPostedMessages) {
  MsgLog owner;
  // The owner builds the window when it gets a kmInit with no window attached, so showing the
  // panel creates its content.
  panel->SetOnKorMsg([&](TKorMsg& m) {
    owner.push_back({"owner", m.Kind, m.Id, m.OrigKind});
    if (m.Kind == kmInit && !m.Window) {
      LogWin* w = AddWindow("built", 3);
      // The builder adds its two fields only while the page has no right edits.
      w->onBuild = [w] {
        if (w->Page() && w->Page()->Objects(olRightEdits).empty()) {
          w->Page()->Add<Field>(olRightEdits, 2, 2, 10, 1, 4);
          w->Page()->Add<Field>(olRightEdits, 2, 3, 10, 1, 5);
        }
      };
      w->onBuild();
    }
  });
  ShowPanel();  // the window exists now: the first build and the first focus
  ASSERT_EQ(panel->VisiblePages().size(), 1u);
  ASSERT_NE(panel->FocusedObject(), nullptr);
  // The first focus goes to the first field built, id 4.
  EXPECT_EQ(panel->FocusedObject()->GetId(), 4);

  // The field that committed (the last message's id) posts a rebuild and the
  // user moves on before it runs: the field moved to keeps the focus.
  panel->CurrentMsg().Id = 4;
  panel->PostRebuild();
  // The user moves to field 5 while the rebuild is still queued.
  ASSERT_TRUE(panel->VisiblePages()[0]->FindObject(5)->Focus());
  EXPECT_TRUE(panel->RebuildPending);
  Pump();
  EXPECT_FALSE(panel->RebuildPending);
  ASSERT_NE(panel->FocusedObject(), nullptr);
  EXPECT_EQ(panel->FocusedObject()->GetId(), 5);

  // A removed rebuild message never touches a cleared panel.
  panel->PostWindowRebuild(panel->VisiblePages()[0]);
  // Clearing the pages before the queued rebuild runs must leave the panel empty.
  panel->ClearPages(false);
  Pump();
  EXPECT_TRUE(panel->VisiblePages().empty());
}

TEST_F(PanelFixture, OneWindowRebuild) {
  LogWin* a = AddWindow("a", 2);
  LogWin* b = AddWindow("b", 2);
  int builds = 0;
  // Each build adds one field, so the count and the field total both show a single build.
  b->onBuild = [&] {
    ++builds;
    b->Page()->Add<Field>(olRightEdits, 1, 1, 10, 1, 3);
  };
  ShowPanel();
  log.clear();
  // A rebuild of one page sends kmDone and kmInit only to that page's window.
  panel->PostWindowRebuild(b->Page());
  Pump();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(b->Page()->Objects(olRightEdits).size(), 1u);
  std::vector<std::string> expected{"b"};
  EXPECT_EQ(Log(kmDone), expected);
  EXPECT_EQ(Log(kmInit), expected);
  std::vector<int> origins;
  for (const LoggedMsg& m : log)
    if (m.kind == kmUpdate) origins.push_back(m.origKind);
  // Built inside the rebuild, the window gets no update of its own; the
  // rebuild's kmDone is broadcast to every window.
  EXPECT_EQ(origins, (std::vector<int>{kmDone, kmDone}));

  // The rebuild was asked for by b's field, but the user has gone on to a's:
  // the rebuild of b leaves the focus there.
  a->Page()->Add<Field>(olRightEdits, 1, 1, 10, 1, 8);
  TKorObject* other = a->Page()->Add<Field>(olRightEdits, 1, 2, 10, 1, 7);
  // The last message id points at b's field, as if b had asked for the rebuild.
  panel->CurrentMsg().Id = 3;
  panel->PostWindowRebuild(b->Page());
  ASSERT_TRUE(other->Focus());
  Pump();
  EXPECT_EQ(panel->FocusedObject(), other);
}

TEST_F(PanelFixture, CloseQueryAndCloseKinds) {
  LogWin* a = AddWindow("a", 2);
  LogWin* b = AddWindow("b", 2);
  bool refuse = true;
  a->onMsg = [&](TKorMsg& m) {
    if (m.Kind == kmCloseQuery && refuse) m.Handled = false;
  };
  bool ownerAsked = false;
  panel->SetOnKorMsg([&](TKorMsg& m) { ownerAsked |= m.Kind == kmCloseQuery; });
  ShowPanel();
  log.clear();
  // Closing the form asks the windows. a refuses, so the form stays and the owner is never asked.
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Log(kmCloseQuery) == std::vector<std::string>{"a"});
  EXPECT_FALSE(ownerAsked);

  refuse = false;
  // Close kind 3 with false waits for the event loop, then ends with mrIgnore after the owner has
  // been asked too.
  panel->CloseOwner(3, false);
  EXPECT_TRUE(form.isVisible());  // not before the current message returns
  Pump();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.ModalResult(), mrIgnore);
  EXPECT_TRUE(ownerAsked);
  (void)b;
}

TEST(PanelClose, AFormHandlerAssignedLaterReplacesThePanelsQuery) {
  TKorForm form;
  auto* panel = new TKorPanel(&form, &form);
  MsgLog log;
  LogWin w(panel, "a", &log);
  panel->AddPage(2, &w);
  // Assigning the form's own close query after the panel exists takes over, so closing asks no
  // window.
  form.OnCloseQuery = [](TKorForm&, bool&) {};
  form.show();
  form.close();
  EXPECT_TRUE(log.empty());
  // The panel is deleted before w, whose page it holds, goes out of scope.
  delete panel;
}

// ---- Focus and navigation ------------------------------------------------------

TEST_F(PanelFixture, ArrowsAndTabMoveByGeometry) {
  LogWin* a = AddWindow("a", 4);
  TKorPage* p = a->Page();
  // Each field's name gives its row and column.
  Field* r2c10 = p->Add<Field>(olRightEdits, 10, 2, 5, 1, 1);
  Field* r2c30 = p->Add<Field>(olRightEdits, 30, 2, 5, 1, 2);
  Field* r3c5 = p->Add<Field>(olLeftEdits, 5, 3, 5, 1, 3);
  Field* r4c5 = p->Add<Field>(olLeftEdits, 5, 4, 5, 1, 4);
  Field* r4c28 = p->Add<Field>(olLeftEdits, 28, 4, 5, 1, 5);
  ShowPanel();
  r2c10->Focus();
  // Right moves along the row and wraps to the first field of the next row. Left goes back across
  // the row break, and Shift+Tab moves back along the row.
  NavigatePanel(panel, r2c10, VK_RIGHT, 0);
  EXPECT_EQ(panel->FocusedObject(), r2c30);
  NavigatePanel(panel, r2c30, VK_RIGHT, 0);
  EXPECT_EQ(panel->FocusedObject(), r3c5);
  NavigatePanel(panel, r3c5, VK_LEFT, 0);
  EXPECT_EQ(panel->FocusedObject(), r2c30);
  NavigatePanel(panel, r2c30, VK_TAB, ssShift);
  EXPECT_EQ(panel->FocusedObject(), r2c10);
  r3c5->Focus();
  // Navigation starts from the object passed in, here r2c30, not from the focused field.
  NavigatePanel(panel, r2c30, VK_DOWN, 0);
  EXPECT_EQ(panel->FocusedObject(), r3c5);  // the only field of the next row
  NavigatePanel(panel, r3c5, VK_DOWN, 0);
  EXPECT_EQ(panel->FocusedObject(), r4c5);
  // A skipped field drops out of navigation, so Down from r3c5 goes to the other field on row 4.
  r4c5->State = osSkipped;
  r2c30->Focus();
  NavigatePanel(panel, r2c30, VK_DOWN, 0);
  EXPECT_EQ(panel->FocusedObject(), r3c5);
  NavigatePanel(panel, r3c5, VK_DOWN, 0);
  EXPECT_EQ(panel->FocusedObject(), r4c28);  // the skipped field is never reached
  r4c5->State = osDisplay;
  NavigatePanel(panel, r4c28, VK_LEFT, 0);
  EXPECT_EQ(panel->FocusedObject(), r4c5);  // a display field is
}

TEST_F(PanelFixture, DownToTheNearestColumnAndAcrossPages) {
  LogWin* a = AddWindow("a", 2);
  LogWin* b = AddWindow("b", 2);
  LogWin* labelsOnly = AddWindow("c", 2);
  LogWin* d = AddWindow("d", 2);
  // The start is column 30 on page a. On page b the column 28 field is nearer than the column 5
  // one, so Down picks it.
  Field* from = a->Page()->Add<Field>(olRightEdits, 30, 2, 5, 1, 1);
  b->Page()->Add<Field>(olRightEdits, 5, 1, 5, 1, 2);
  Field* col28 = b->Page()->Add<Field>(olRightEdits, 28, 1, 5, 1, 3);
  labelsOnly->Page()->Add<Label>(olLabels, 1, 1, 10, 1, "Bare tekst");
  Field* last = d->Page()->Add<Field>(olRightEdits, 1, 1, 5, 1, 4);
  ShowPanel();
  from->Focus();
  NavigatePanel(panel, from, VK_DOWN, 0);
  EXPECT_EQ(panel->FocusedObject(), col28);
  // Two Tabs move on from b past the page of labels.
  NavigatePanel(panel, col28, VK_TAB, 0);
  NavigatePanel(panel, panel->FocusedObject(), VK_TAB, 0);
  EXPECT_EQ(panel->FocusedObject(), last);  // the page of labels is skipped
  int before = panel->ScrollPosition();
  NavigatePanel(panel, last, VK_TAB, 0);
  EXPECT_EQ(panel->FocusedObject(), last);
  EXPECT_EQ(panel->ScrollPosition(), before);  // Tab at the end does not scroll
  // From the last field there is a tab target in one direction only.
  EXPECT_TRUE(HasObjectInTabDirection(panel, last, true));
  EXPECT_FALSE(HasObjectInTabDirection(panel, last, false));
}

TEST_F(PanelFixture, FocusScrollsTheFieldIntoView) {
  // Forty rows make the page far taller than the panel, so focus changes have to scroll.
  LogWin* a = AddWindow("a", 40);
  Field* top = a->Page()->Add<Field>(olRightEdits, 1, 1, 5, 1, 1);
  Field* deep = a->Page()->Add<Field>(olRightEdits, 1, 30, 5, 1, 2);
  ShowPanel();
  int h = panel->ClientHeight();
  ASSERT_TRUE(deep->Focus());
  // Focusing row 30 scrolls until the point two rows below the field's top meets the bottom of the
  // client area.
  EXPECT_EQ(panel->ScrollPosition(), deep->Y + 2 * 21 - h);
  ASSERT_TRUE(top->Focus());
  EXPECT_EQ(panel->ScrollPosition(), 0);
  // A page down whose nearest field is the current one scrolls to the end.
  NavigatePanel(panel, top, VK_NEXT, 0);
  EXPECT_EQ(panel->FocusedObject(), top);
  EXPECT_EQ(panel->ScrollPosition(), panel->verticalScrollBar()->maximum());
  NavigatePanel(panel, top, VK_DOWN, 0);
  EXPECT_EQ(panel->FocusedObject(), deep);
  NavigatePanel(panel, deep, VK_PRIOR, 0);  // a page up lands on no other field: to the top
  EXPECT_EQ(panel->ScrollPosition(), 0);
}

TEST_F(PanelFixture, PageKeysFromAFieldOnAPageNoLongerShown) {
  LogWin* a = AddWindow("a", 2);
  LogWin* b = AddWindow("b", 2);
  LogWin* c = AddWindow("c", 40);
  Field* left = b->Page()->Add<Field>(olRightEdits, 1, 1, 5, 1, 1);
  Field* row10 = c->Page()->Add<Field>(olRightEdits, 1, 10, 5, 1, 2);
  Field* row18 = c->Page()->Add<Field>(olRightEdits, 1, 18, 5, 1, 3);
  ShowPanel();
  // left stays on the hidden page b and is used as the start of the page keys. Page c now follows
  // a's two rows, at 42.
  panel->HidePage(b->Page());
  ASSERT_EQ(panel->VisiblePages().size(), 2u);
  ASSERT_EQ(c->Page()->Top(), 42);

  // One page up from a view scrolled to 600 looks at 600 - client height.
  panel->ScrollTo(600);
  int a0 = panel->ScrollPosition() - panel->ClientHeight();
  ASSERT_GE(a0, row18->Y);
  // row18 lies at or above that point, and Page Up lands on it.
  NavigatePanel(panel, left, VK_PRIOR, 0);
  EXPECT_EQ(panel->FocusedObject(), row18);

  panel->ScrollTo(0);
  // From the top, Page Down lands on row10 of the visible page c.
  NavigatePanel(panel, left, VK_NEXT, 0);
  EXPECT_EQ(panel->FocusedObject(), row10);
  (void)a;
}

TEST_F(PanelFixture, LoweringTheFocusedFieldsStateMovesTheFocus) {
  LogWin* a = AddWindow("a", 3);
  Field* f = a->Page()->Add<Field>(olRightEdits, 1, 1, 5, 1, 1);
  Field* g = a->Page()->Add<Field>(olRightEdits, 1, 2, 5, 1, 2);
  ShowPanel();
  f->Focus();
  // Skipping the focused field hands the focus to g, and f then refuses focus. Skipping g as well
  // leaves nothing focused.
  a->Page()->SetObjectState(1, osSkipped);
  EXPECT_EQ(panel->FocusedObject(), g);
  EXPECT_FALSE(f->Focus());
  a->Page()->SetObjectState(2, osSkipped);
  EXPECT_EQ(panel->FocusedObject(), nullptr);
}

TEST_F(PanelFixture, FocusIdDuringACommitIsDeferred) {
  LogWin* a = AddWindow("a", 3);
  Field* f = a->Page()->Add<Field>(olRightEdits, 1, 1, 5, 1, 1);
  Field* g = a->Page()->Add<Field>(olRightEdits, 1, 2, 5, 1, 2);
  ShowPanel();
  f->Focus();
  a->onMsg = [&](TKorMsg& m) {
    // Focus asked for inside the commit waits until the commit ends and the loop runs.
    if (m.Kind == kmChange) a->Page()->FocusId(2);
  };
  f->Changed();
  EXPECT_EQ(panel->FocusedObject(), f);
  Pump();
  EXPECT_EQ(panel->FocusedObject(), g);
}

TEST(PanelPainting, BackgroundTileFromTheFirstFolderThatHasIt) {
  QTemporaryDir empty, withTile;
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(QColor(10, 200, 30));
  ASSERT_TRUE(tile.save(withTile.path() + "/bkgr.bmp", "BMP"));
  // The tile comes from the second folder because the first has none. Finding a tile gives drawing
  // level 3; finding none gives 2.
  InitDrawing({empty.path().toStdString(), withTile.path().toStdString()});
  EXPECT_EQ(DrawingLevel, 3);
  EXPECT_EQ(BackgroundTile().Width(), 8);
  {
    TKorForm form;
    auto* panel = new TKorPanel(&form, &form);
    panel->setGeometry(0, 0, 50, 50);
    form.show();
    QCoreApplication::processEvents();
    // The viewport is painted in the tile's colour.
    QImage image(panel->viewport()->size(), QImage::Format_RGB32);
    panel->viewport()->render(&image);
    EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(10, 200, 30));
  }
  // The tile and the drawing level are global, so both are reset for the tests that follow.
  BackgroundTile().Assign(QPixmap());
  InitDrawing({empty.path().toStdString()});
  EXPECT_EQ(DrawingLevel, 2);
}

// ---- Painting --------------------------------------------------------------------

namespace {
// Draws nothing; notes the pen the panel handed it.
class PenProbe : public TKorObject {
 public:
  // Keeps only the pen colour the panel set before calling Draw.
  void Draw(QPainter& painter, int, int, int, int) override { pen = painter.pen().color(); }
  QColor pen;
};
}  // namespace

TEST_F(PanelFixture, TextIsPaintedInThePanelFontsColour) {
  LogWin* a = AddWindow("a", 2);
  PenProbe* label = a->Page()->Add<PenProbe>(olLabels, 1, 1, 10, 1);
  PenProbe* value = a->Page()->Add<PenProbe>(olDisplays, 1, 2, 10, 1);
  QPalette palette = panel->palette();
  // Labels and display values are both expected to draw in the palette's window-text colour.
  palette.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x20));
  panel->setPalette(palette);
  ShowPanel();
  QImage image(panel->viewport()->size(), QImage::Format_RGB32);
  panel->viewport()->render(&image);
  EXPECT_EQ(label->pen, QColor(0x80, 0x00, 0x20));
  EXPECT_EQ(value->pen, QColor(0x80, 0x00, 0x20));
}

TEST(PanelPainting, DemonstrationPanelMatchesItsReference) {
  // The drawing level is global; it is set to 2 for the picture and restored afterwards.
  int savedLevel = DrawingLevel;
  DrawingLevel = 2;
  TKorForm form;
  form.resize(300, 150);
  auto* panel = new TKorPanel(&form, &form);
  panel->SetPixelsPerInch(96);
  panel->setGeometry(0, 0, 300, 150);
  MsgLog log;
  // The first page holds two labelled fields and a separator; the second holds one display-only
  // field.
  LogWin first(panel, "first", &log), second(panel, "second", &log);
  TKorPage* p1 = panel->AddPage(3, &first);
  p1->Add<Label>(olLabels, 2, 1, 20, 1, "Innskudd");
  p1->Add<Field>(olRightEdits, 24, 1, 14, 1, 1, "10.000");
  p1->Add<Label>(olLabels, 2, 2, 20, 1, "Rente");
  p1->Add<Field>(olRightEdits, 24, 2, 14, 1, 2, "3,25 %");
  p1->Add<Separator>(olSeparators, 1, 3, 48, 1);
  TKorPage* p2 = panel->AddPage(2, &second);
  p2->Add<Label>(olLabels, 2, 1, 20, 1, "Antall \xE5r");
  Field* years = p2->Add<Field>(olRightEdits, 24, 1, 14, 1, 3, "10");
  years->State = osDisplay;
  form.show();
  QCoreApplication::processEvents();
  QImage image(panel->viewport()->size(), QImage::Format_RGB32);
  panel->viewport()->render(&image);
  // The rendered viewport must match the stored reference picture.
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(image, "demo_panel.png");
  // The panel is deleted before the two windows whose pages it holds go out of scope.
  delete panel;
  DrawingLevel = savedLevel;
}
