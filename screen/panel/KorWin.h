#pragma once
// The window builder: the owner of one page of a panel, which lays fields out
// in character cells, mostly in framed boxes with a caption, a label column
// and a field column; and the windowless display objects (labels, masked
// values, styled values, box frames, row separators).
#include <QColor>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen/panel/KorCtrls.h"
#include "screen/panel/KorPanel.h"
#include "screen/core/KorValid.h"

namespace screen {

// ---- Display objects -----------------------------------------------------------

class TKorText : public TKorObject {
 public:
  explicit TKorText(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

class TKorLText : public TKorText {
 public:
  using TKorText::TKorText;
  // As wide as the text in the panel's font, so a repaint covers all of it.
  void Init() override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;
};

class TKorMaskTextLL : public TKorObject {
 public:
  TKorMaskTextLL(std::int32_t id, const std::string& value, const std::string& mask);
  int GetId() const override { return id_; }
  int GetDecimals() const override { return filter_.GetDecimals(); }
  std::string GetStr() const override { return filter_.GetStr(); }
  std::string GetFmtStr() const override { return filter_.GetFmtStr(); }
  bool RightAligned() const { return right_; }

 protected:
  TTextFilter filter_;
  std::int32_t id_;
  bool right_ = false;
};

// A read-only value whose width follows its text; a right-aligned one keeps
// its right edge.
class TKorMaskText : public TKorMaskTextLL {
 public:
  TKorMaskText(std::int32_t id, const std::string& value, const std::string& mask, bool right)
      : TKorMaskTextLL(id, value, mask) {
    right_ = right;
  }
  void SetStr(const std::string& value) override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;
};

// A value of fixed width drawn in a text style.
class TKorAdvancedText : public TKorMaskTextLL {
 public:
  TKorAdvancedText(std::int32_t id, const std::string& value, const std::string& mask, const TTextStyle* style)
      : TKorMaskTextLL(id, value, mask), style_(style) {
    right_ = style && style->Alignment == 1;
  }
  void Init() override;
  void SetStr(const std::string& value) override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;

 private:
  const TTextStyle* style_;
  int boxWidth_ = -1;  // the width it was given, before any text widened it
  // Makes the value's box wide enough for its whole text, widening it away
  // from the side it is aligned to; back to its own width when that does.
  void Fit();
};

// The frame of a box; its top line runs under the caption row.
class TKor3DBorder : public TKorText {
 public:
  using TKorText::TKorText;
  void Init() override;
  void BeginDraw(QPainter& painter) override;
  void EndDraw(QPainter& painter) override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;
};

// The dotted line under a box row that holds a field.
class TKorSeparator : public TKorObject {
 public:
  void Init() override;
  void BeginDraw(QPainter& painter) override;
  void EndDraw(QPainter& painter) override;
  void Draw(QPainter& painter, int left, int top, int right, int bottom) override;
};

// ---- The builder ------------------------------------------------------------------

class TKorWin : public TKorUserWin {
 public:
  // `target` receives the window before anything else happens, so handlers
  // may use it while the window is being made. Rows 0: the page's height
  // follows the rows in use.
  TKorWin(TKorWin** target, TKorPanel* panel, int rows);

  TKorEvent OnMsg;
  bool Building() const { return building_; }
  // Styles 1 to 7.
  TTextStyle* Style(int number) const;
  TTextStyle* NewStyle(int align, int frame, QColor fontColor, QColor brushColor, const char* fontName, int fontSize,
                       bool bold, bool italic);

  void InitLayout() override;
  void Build() override;
  void HandleMsg(TKorMsg& msg) override;
  void Close(int kind, bool now) override;
  void SetVisible(bool visible);
  void PostRebuild();
  void LockChangeMsgs();

  // Free placement.
  TKorLText* AddLabel(int column, int row, const std::string& text);
  TKorMaskTextLL* AddText(std::int32_t id, int column, int row, int width, const TTextStyle* style,
                          const std::string& value, const std::string& mask);
  TKor3DBorder* AddBorder(int column, int row, int width, int rows, const std::string& caption);
  TKorSeparator* AddSeparator(int column, int row, int width);

  // Boxes.
  void BeginBox(int column, int row, int width, int rows, const std::string& caption);
  TKorLText* AddBoxLabel(const std::string& text);
  void SetFieldColumn(int column, int align);
  TKorEdit* AddEdit(std::int32_t id, int width, const std::string& value, const std::string& mask);
  TKorCombo* AddCombo(std::int32_t id, int width, const std::string& value, const std::string& choices);
  TKorCheck* AddCheck(std::int32_t id, int width, const std::string& value, const std::string& texts);
  TKorEdit* AddPopupEdit(std::int32_t id, int width, const std::string& value, const std::string& mask);
  QWidget* AddChildWindow(std::int32_t id, int width, int rows, QWidget* control);
  TKorWinMemo* AddMemo(std::int32_t id, int width, int rows, const std::string& text, int maxLength);
  void NextRow();
  void EndBox();

  // Values and states by id.
  std::string GetValue(std::int32_t id);
  void SetValue(std::int32_t id, const std::string& value);
  void SetObjectState(std::int32_t id, std::uint8_t state);

  // Layout state.
  int BoxCount = 0;
  bool BoxOpen = false;
  int BoxCol = 1;
  int BoxRow = 1;
  int BoxWidth = 0;
  int BoxRows = 0;
  int DeclaredRows = 0;
  int LabelIndent = 1;
  int FieldColumn = 0;
  int FieldAlign = 1;
  int CurRow = 0;
  int BoxGap = 0;
  int BottomMargin = 1;
  int LastItem = 0;
  std::string Caption;

 private:
  // The cell where the next field of `width` goes, and the row bookkeeping after it.
  int FieldColumnFor(int width) const;
  void FieldPlaced();
  void SetRowFlag(int row);
  void SetUsedRows(int rows);
  // Outside a build, an older object at the same place goes.
  void RemoveOlderAtPlace(TObjectList list, const TKorObject& object, bool rightEdge);
  TKorObject* FindOrReport(std::int32_t id);

  bool building_ = false;
  std::vector<bool> rowFlags_;
  std::vector<std::unique_ptr<TTextStyle>> styles_;
};

}  // namespace screen
