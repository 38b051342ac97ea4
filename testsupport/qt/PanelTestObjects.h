/*
 * Test doubles for exercising a TKorPanel directly. LogWin appends one LoggedMsg per handled
 * message to a log that several windows can share, rebuilds its page on Build and on kmInit, then
 * hands the message to onMsg. Field holds an id and text, reports focus by asking its panel, and
 * marks itself modified whenever SetStr changes its text. Label records where it was pressed, and
 * Separator draws a rule across its middle.
 */
#pragma once
// Small field and window classes for exercising the panel without the
// window builder: a window that logs its messages, a field, a label.
#include <QPainter>
#include <functional>
#include <string>
#include <vector>

#include "screen/panel/KorPanel.h"

namespace screen::testing {

// One handled message: the name of the window that received it, plus the message's kind, id and
// original kind.
struct LoggedMsg {
  std::string to;
  int kind;
  int id;
  int origKind;
};

using MsgLog = std::vector<LoggedMsg>;

class LogWin : public TKorUserWin {
 public:
  LogWin(TKorPanel* panel, std::string name, MsgLog* log) : TKorUserWin(panel), name_(std::move(name)), log_(log) {}
  std::function<void(TKorMsg&)> onMsg;
  std::function<void()> onBuild;
  void InitLayout() override {}
  void Build() override {
    if (onBuild) onBuild();
  }
  void HandleMsg(TKorMsg& msg) override {
    // With a null log nothing is recorded; logging comes before onMsg, so a message sent from
    // inside onMsg is logged after the one that caused it.
    if (log_) log_->push_back({name_, msg.Kind, msg.Id, msg.OrigKind});
    // A kmInit rebuilds the page just as Build does, so onBuild runs on both paths.
    if (msg.Kind == kmInit && onBuild) onBuild();
    if (onMsg) onMsg(msg);
  }
  void Close(int kind, bool now) override { Panel()->CloseOwner(kind, now); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  MsgLog* log_;
};

class Field : public TKorObject {
 public:
  explicit Field(int id = 0, std::string text = "") : id_(id), text_(std::move(text)) {}
  int GetId() const override { return id_; }
  // Focus is not stored here: this is true only while the panel's focused object is this very
  // field.
  bool IsFocused() const override { return Panel()->FocusedObject() == this; }
  bool IsModified() const override { return modified; }
  void ClearModified() override { modified = false; }
  std::string GetStr() const override { return text_; }
  void SetStr(const std::string& value) override {
    text_ = value;
    // The flag is set before TextChanged, so anything that reacts to the change already sees
    // IsModified as true.
    modified = true;
    TextChanged();
  }
  QWidget* GetControl() const override { return nullptr; }
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override {
    QRect r(left, top, right - left, bottom - top);
    // Editable fields are filled white and every other state light gray.
    painter.fillRect(r, State == osEditable ? QColor(Qt::white) : QColor(0xE0, 0xE0, 0xE0));
    painter.setPen(Pens().frame);
    // Shrinking by one pixel keeps the frame inside the cell: a rect 100 wide from x = 0 is framed
    // from 0 to 99.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, QString::fromLatin1(text_.c_str()));
  }
  bool modified = false;

 private:
  int id_;
  std::string text_;
};

class Label : public TKorObject {
 public:
  explicit Label(std::string text) : text_(std::move(text)) {}
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override {
    painter.setPen(Qt::black);
    painter.drawText(QRect(left, top, right - left, bottom - top), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromLatin1(text_.c_str()));
  }
  // Clicks are kept in the coordinates the panel passes, in arrival order.
  void MouseDown(int x, int y) override { clicks.push_back({x, y}); }
  std::vector<std::pair<int, int>> clicks;

 private:
  std::string text_;
};

class Separator : public TKorObject {
 public:
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override {
    painter.setPen(Pens().separator);
    // The rule runs at the vertical midpoint, e.g. top 10 and bottom 31 give y = 20.
    int y = (top + bottom) / 2;
    painter.drawLine(left, y, right, y);
  }
};

}  // namespace screen::testing
