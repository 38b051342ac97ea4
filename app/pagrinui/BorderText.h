#pragma once
// The two light text controls of Pagrin's calculator window: a windowless
// control that paints its own text, and a read-only text with a format
// mask in a single or sunken frame.
#include <QWidget>
#include <string>

#include "screen/core/KorValid.h"
#include "screen/core/TextAlignment.h"

namespace pagrin::ui {

enum TBorderStyle : unsigned char { bsNone, bsSingle };

// Paints its text at (TextX, 3) in its font; grey text when disabled.
class TFastControl : public QWidget {
 public:
  explicit TFastControl(QWidget* parent = nullptr);

  int TextX = 0;

  screen::TAlignment Alignment() const { return alignment_; }
  virtual void SetAlignment(screen::TAlignment alignment) { alignment_ = alignment; update(); }
  bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
  void SetParentFont(bool on);
  virtual std::string GetText() const { return text_; }
  virtual void SetText(const std::string& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The pen's colour for the text: the font colour, or grey text when disabled.
  QColor TextColor() const;
  // Draws `text` with its reference point at x (left edge, right edge or
  // centre by the alignment) and its top at y.
  void DrawAlignedText(QPainter& painter, int x, int y, const std::string& text) const;

 private:
  screen::TAlignment alignment_ = screen::taLeftJustify;
  std::string text_;  // Windows-1252
};

// Its Text and Mask are a text filter's; the geometry it is given is the
// frame's inner box: Left is the control's left - 1, Top its top + 1,
// Width and Height its width and height - 2.
class TBorderText : public TFastControl {
 public:
  explicit TBorderText(QWidget* parent = nullptr);

  std::string GetText() const override { return filter_.GetStr(); }
  void SetText(const std::string& text) override;
  std::string Mask() const { return filter_.Mask(); }
  void SetMask(const std::string& mask);
  std::string DisplayText() const { return filter_.GetFmtStr(); }
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool on);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  void SetAlignment(screen::TAlignment alignment) override;

  int Left() const { return x() - 1; }
  int Top() const { return y() + 1; }
  int Width() const { return width() - 2; }
  int Height() const { return height() - 2; }
  void SetBounds(int left, int top, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  screen::TTextFilter filter_;
  bool ctl3D_ = true;
  TBorderStyle borderStyle_ = bsSingle;
};

}  // namespace pagrin::ui
