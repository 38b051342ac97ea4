#pragma once
// A shown, active form with one panel of 380 x 260 pixels at 96 dpi (cells
// of 6 x 21, lines of 18) and a window builder on it; every message the
// panel hands to the application is logged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "screen/forms/KorForm.h"
#include "screen/panel/KorPanel.h"
#include "screen/panel/KorShare.h"
#include "screen/panel/KorWin.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "platform/ui/WinHelpers.h"

namespace screen::testing {

struct Logged {
  int kind;
  int id;
  bool operator==(const Logged&) const = default;
};

inline void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs events until the controls' delayed actions (a click's button-up, a
// button's pressed look) have run; the deadline only ends a test that hangs.
inline void Settle() {
  QElapsedTimer waited;
  waited.start();
  while (platform::ui::PendingDelayedActions() > 0 && waited.elapsed() < 10000) QTest::qWait(5);
  EXPECT_EQ(platform::ui::PendingDelayedActions(), 0) << "delayed actions still waiting after 10 s";
  Pump();
}

struct WinFixture : ::testing::Test {
  RecordingDialogs dialogs;
  TKorForm form;
  TKorPanel* panel = nullptr;
  std::vector<std::unique_ptr<TKorWin>> windows;
  std::vector<Logged> log;
  int savedLevel = DrawingLevel;

  void SetUp() override {
    DrawingLevel = 2;
    form.resize(400, 300);
    panel = new TKorPanel(&form, &form);
    panel->SetPixelsPerInch(96);
    panel->setGeometry(0, 0, 380, 260);
    form.show();
    QApplication::setActiveWindow(&form);
    Pump();
    panel->SetOnKorMsg([this](TKorMsg& m) { log.push_back({m.Kind, m.Id}); });
  }
  void TearDown() override {
    panel->SetOnKorMsg(nullptr);
    for (auto& w : windows) w->OnMsg = nullptr;
    delete panel;
    panel = nullptr;
    windows.clear();
    DrawingLevel = savedLevel;
    SetMainForm(nullptr);
  }
  // A window whose page `build` fills on every build and rebuild.
  TKorWin* Window(std::function<void(TKorWin&)> build, int rows = 0) {
    TKorWin* win = nullptr;
    windows.push_back(std::make_unique<TKorWin>(&win, panel, rows));
    win->OnMsg = [win, build](TKorMsg& m) {
      if (m.Kind == kmInit) build(*win);
    };
    win->Build();
    Pump();
    return win;
  }
  TKorShareCtrl* Active() const { return dynamic_cast<TKorShareCtrl*>(panel->ActiveWindow()); }
  QWidget* ActiveWidget() const { return Active() ? Active()->Widget() : nullptr; }
  // A click on the panel at a point of the object, as the user makes it.
  void Click(TKorObject* object, int x, int y) {
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(object->ClientLeft() + x, object->ClientTop() + y));
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
    Pump();
  }
  std::vector<Logged> Of(int id) const {
    std::vector<Logged> out;
    for (const Logged& l : log)
      if (l.id == id && l.kind != kmUpdate) out.push_back(l);
    return out;
  }
  int Count(int kind, int id) const {
    int n = 0;
    for (const Logged& l : log) n += l.kind == kind && l.id == id;
    return n;
  }
  QImage Render() {
    Pump();
    QImage image(panel->viewport()->size(), QImage::Format_RGB32);
    panel->viewport()->render(&image);
    return image;
  }
};

}  // namespace screen::testing
