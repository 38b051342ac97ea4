#pragma once
// A surface on a recording canvas with Arial 12 pt (Liberation Sans), for
// the layout tests: widths come from the installed fonts, so expectations
// are measured on the same surface rather than written as numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/RecordingCanvas.h"
#include "rtf/draw/XGraphics.h"
#include "rtf/layout/FmtText.h"

namespace rtf::test {

using platform::gfx::RecordingCanvas;

struct LayoutFixture : ::testing::Test {
  RecordingCanvas canvas{96};
  TVCLSurface surface{canvas};

  void SetUp() override { ResetFont(); }
  void ResetFont() {
    Tcharstatus& font = surface.GetFont();
    font.SetFaceName("Arial");
    font.SetSize(240);
    font.SetStyle(0);
    font.SetAngle(0);
  }
  int32_t W(const std::string& text) { return surface.TextWidth(text); }
  // Ascent plus line gap plus descent of the surface's current font.
  int32_t NaturalLineHeight() {
    TFontMetrics m;
    surface.GetFontMetrics(m);
    return m.Ascent + m.LineGap + m.Descent;
  }
  static std::unique_ptr<TAttributedText> Paragraph(const std::string& text, int32_t width) {
    auto p = std::make_unique<TAttributedText>();
    p->AppendText(text);
    p->Width = width;
    return p;
  }
  TTextLine& Line(TAttributedText& p, int index) {
    auto* line = dynamic_cast<TTextLine*>(p.Lines.at(index).get());
    EXPECT_NE(line, nullptr) << "strip " << index << " is not a line";
    return *line;
  }
  std::vector<TTextLine*> TextLines(TAttributedText& p) {
    std::vector<TTextLine*> lines;
    for (auto& strip : p.Lines)
      if (auto* line = dynamic_cast<TTextLine*>(strip.get())) lines.push_back(line);
    return lines;
  }
  // The text drawn for a line, as one UTF-32 string per text call.
  std::vector<std::u32string> DrawnTexts() {
    std::vector<std::u32string> texts;
    for (const auto& op : canvas.Ops())
      if (op.kind == RecordingCanvas::Kind::Text) texts.push_back(op.text);
    return texts;
  }
  std::vector<RecordingCanvas::Op> Ops(RecordingCanvas::Kind kind) {
    std::vector<RecordingCanvas::Op> ops;
    for (const auto& op : canvas.Ops())
      if (op.kind == kind) ops.push_back(op);
    return ops;
  }
  static int32_t EndOf(const RecordingCanvas::Op& text) {
    int32_t x = text.points.at(0).x;
    for (int32_t a : text.advances) x += a;
    return x;
  }
};

}  // namespace rtf::test
