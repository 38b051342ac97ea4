/*
 * Two self-painting text controls. TFastControl keeps a Windows-1252 text and draws it as UTF-8 at
 * TextX, placed left, right or centre by its alignment, in grey when disabled. TBorderText passes
 * text and mask through a text filter and paints the filter's formatted text. It also draws a
 * single black frame and/or sunken edges. Each setter stores its value and calls update(), so the
 * next paint shows the change.
 */
#include "app/pagrinui/BorderText.h"

#include <QPainter>

#include "library/text/Win1252.h"

namespace pagrin::ui {

TFastControl::TFastControl(QWidget* parent) : QWidget(parent) {}

void TFastControl::SetParentFont(bool on) {
  // Passing false leaves the current font as it is.
  if (on) setFont(QFont());  // back to the parent's
}

void TFastControl::SetText(const std::string& text) {
  text_ = text;
  update();
}

QColor TFastControl::TextColor() const {
  return isEnabled() ? palette().color(QPalette::WindowText)
                     : palette().color(QPalette::Disabled, QPalette::WindowText);
}

void TFastControl::DrawAlignedText(QPainter& painter, int x, int y, const std::string& text) const {
  const QString shown = QString::fromStdString(kor::Win1252ToUtf8(text));
  const QFontMetrics metrics(font());
  const int width = metrics.horizontalAdvance(shown);
  // The reference point becomes the left edge. For a 40-pixel text, right alignment at x=98 starts
  // at 58, and centre alignment at x=50 starts at 30.
  int left = x;
  if (alignment_ == screen::taRightJustify)
    left = x - width;
  else if (alignment_ == screen::taCenter)
    left = x - width / 2;
  painter.setFont(font());
  painter.setPen(TextColor());
  // drawText places the baseline, so adding the ascent puts the text's top at y.
  painter.drawText(left, y + metrics.ascent(), shown);
}

void TFastControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawAlignedText(painter, TextX, 3, GetText());
}

TBorderText::TBorderText(QWidget* parent) : TFastControl(parent) {
  resize(100, 22);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  SetAlignment(screen::taLeftJustify);
}

void TBorderText::SetText(const std::string& text) {
  // The filter keeps the raw text, and the accessible name carries its formatted form.
  filter_.SetStr(text);
  // What a screen reader (and a test) reads of a control that paints itself.
  setAccessibleName(QString::fromStdString(kor::Win1252ToUtf8(filter_.GetFmtStr())));
  update();
}

void TBorderText::SetMask(const std::string& mask) {
  filter_.SetMask(mask);
  update();
}

void TBorderText::SetCtl3D(bool on) {
  ctl3D_ = on;
  update();
}

void TBorderText::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  update();
}

void TBorderText::SetAlignment(screen::TAlignment alignment) {
  TFastControl::SetAlignment(alignment);
  const int w = width();
  // TextX follows the width at the time of the call. At width 100 it is 98 for right, 50 for
  // centre and 2 for left.
  TextX = alignment == screen::taRightJustify ? w - 2 : alignment == screen::taCenter ? w / 2 : 2;
}

void TBorderText::SetBounds(int left, int top, int width, int height) {
  // This is the inverse of Left/Top/Width/Height: SetBounds(10, 20, 100, 20) gives the geometry
  // (11, 19, 102, 22), which reads back as 10, 20, 100, 20.
  setGeometry(left + 1, top - 1, width + 2, height + 2);
}

void TBorderText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  // Painting uses its own 4-pixel inset rather than TextX.
  const int x = Alignment() == screen::taRightJustify ? w - 4 : Alignment() == screen::taCenter ? w / 2 : 4;
  DrawAlignedText(painter, x, 3, DisplayText());
  const QPen black(Qt::black);
  painter.setPen(black);
  // The left and top black lines are always drawn. The right and bottom ones are drawn only
  // without 3D, where the grey and white outer edges take their place.
  if (borderStyle_ == bsSingle) {
    painter.drawLine(1, h - 2, 1, 1);
    painter.drawLine(1, 1, w - 2, 1);
    if (!ctl3D_) {
      painter.drawLine(w - 2, 1, w - 2, h - 2);
      painter.drawLine(w - 2, h - 2, 1, h - 2);
    }
  }
  if (ctl3D_) {
    // Sunken: grey above and to the left, white below and to the right.
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(0, h - 1, 0, 0);
    painter.drawLine(0, 0, w - 1, 0);
    painter.setPen(Qt::white);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, 0, h - 1);
    painter.setPen(black);
  }
}

}  // namespace pagrin::ui
