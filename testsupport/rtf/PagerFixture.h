#pragma once
// A document of hand-made sections and a page formatter that draws on a
// recording canvas and notes where each page starts, for pagination tests.
#include <memory>
#include <string>
#include <vector>

#include "testsupport/rtf/LayoutFixture.h"
#include "testsupport/rtf/PageOutputs.h"
#include "rtf/layout/DocPager.h"

namespace rtf::test {

class TestSection : public TTextSection {
 public:
  TestSection() {
    MarginLeft = 1800;
    MarginRight = 1800;
    MarginTop = 1440;
    MarginBottom = 1440;
  }
  TImage* GetItem(int index) override { return Content.GetItem(index); }
  int ItemCount() override { return Content.ItemCount(); }
  TTextSequence* GetContent() override { return &Content; }
  TTextSequence Content;
};

class TestDocument : public TDocument {
 public:
  TestSection& AddSection() {
    sections.push_back(std::make_unique<TestSection>());
    return *sections.back();
  }
  std::vector<TTextSection*> GetSections() override {
    std::vector<TTextSection*> out;
    for (auto& s : sections) out.push_back(s.get());
    return out;
  }
  void SetFirstSectionBottomMargin(int32_t value) override { sections.at(0)->MarginBottom = value; }
  std::vector<std::unique_ptr<TestSection>> sections;
};

// Pages as the formatter started them: number and the first recorded operation.
class TestPager : public OutputPager {
 public:
  explicit TestPager(platform::gfx::RecordingCanvas& canvas) : OutputPager(canvas), canvas_(canvas) {
    Surface->GetFont().SetFaceName("Arial");
  }
  void StartPage() override {
    if (!Counting) {
      pageNumbers.push_back(PageNumber + 1);
      pageStarts.push_back(canvas_.Ops().size());
    }
    OutputPager::StartPage();
  }
  // The texts drawn on a page (0-based), one entry per text call.
  std::vector<std::u32string> PageTexts(size_t page) const {
    std::vector<std::u32string> texts;
    size_t end = page + 1 < pageStarts.size() ? pageStarts[page + 1] : canvas_.Ops().size();
    for (size_t i = pageStarts.at(page); i < end; ++i)
      if (canvas_.Ops()[i].kind == platform::gfx::RecordingCanvas::Kind::Text) texts.push_back(canvas_.Ops()[i].text);
    return texts;
  }
  std::vector<platform::gfx::RecordingCanvas::Op> PageOps(size_t page) const {
    size_t end = page + 1 < pageStarts.size() ? pageStarts[page + 1] : canvas_.Ops().size();
    return {canvas_.Ops().begin() + static_cast<std::ptrdiff_t>(pageStarts.at(page)),
            canvas_.Ops().begin() + static_cast<std::ptrdiff_t>(end)};
  }

  std::vector<int32_t> pageNumbers;
  std::vector<size_t> pageStarts;

 private:
  platform::gfx::RecordingCanvas& canvas_;
};

// A paragraph of exactly `lines` lines of `height` twips each: words that
// each need a line of their own in a narrow column would depend on widths,
// so the lines are made by line breaks.
inline std::unique_ptr<TAttributedText> Lines(const std::string& word, int lines, int32_t height = 300) {
  auto p = std::make_unique<TAttributedText>();
  p->LineSpacing = Saturate16(-height);
  for (int i = 0; i < lines; ++i) {
    if (i) p->AppendLineBreak();
    p->AppendText(word + std::to_string(i + 1));
  }
  return p;
}

}  // namespace rtf::test
