// Layout of the RTF document engine: paragraphs broken into lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "XGraphics.h"
#include "layout/FmtText.h"

using namespace rtf;

namespace {

// About 25.000 words (some 50 pages) in paragraphs of mixed faces, sizes,
// bold words, tab stops and justification.
std::vector<std::unique_ptr<TAttributedText>> MakeParagraphs() {
  static const char* const words[] = {"Innskudd", "renten", "beregnes", "daglig", "og", "legges", "til",
                                      "kontoen", "ved", "\xE5rets", "slutt", "saldo", "fondssparing",
                                      "avkastning", "p\xE5", "kr", "12.345,67", "termin", "m\xE5nedlig", "uttak"};
  auto tabs = std::make_shared<TTabs>(720);
  tabs->SetNextStopKind(tkRight);
  tabs->SetNextStopPosition(6000);
  tabs->CommitStop();
  std::vector<std::unique_ptr<TAttributedText>> paragraphs;
  unsigned seed = 7;
  int count = 0;
  while (count < 25000) {
    auto p = std::make_unique<TAttributedText>();
    p->Width = 9000;
    p->Tabs = tabs;
    p->Alignment = paragraphs.size() % 3 == 0 ? taJustify : taLeft;
    p->AppendFont(paragraphs.size() % 2 ? "Times New Roman" : "Arial", 0);
    p->AppendSize(paragraphs.size() % 4 == 0 ? 280 : 220);
    int length = 40 + static_cast<int>(paragraphs.size() % 80);
    for (int i = 0; i < length; ++i, ++count) {
      seed = seed * 1103515245u + 12345u;
      if (i % 17 == 5) p->AppendStyleBit(0, true);
      p->AppendText(words[(seed >> 16) % 20]);
      if (i % 17 == 5) p->AppendStyleBit(0, false);
      if (i % 23 == 11) p->AppendTab();
      else p->AppendText(" ");
    }
    paragraphs.push_back(std::move(p));
  }
  return paragraphs;
}

void BM_FormatParagraphs(benchmark::State& state) {
  platform::gfx::RecordingCanvas canvas(96);
  TVCLSurface surface(canvas);
  surface.GetFont().SetFaceName("Arial");
  surface.GetFont().SetSize(240);
  auto paragraphs = MakeParagraphs();
  int64_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    for (auto& p : paragraphs) {
      p->Format(surface, 0);
      lines += p->ItemCount();
    }
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["paragraphs"] = static_cast<double>(paragraphs.size());
}
BENCHMARK(BM_FormatParagraphs)->Unit(benchmark::kMillisecond);

}  // namespace
