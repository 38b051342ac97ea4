// Layout of the RTF document engine: paragraphs broken into lines, a 50-page
// report read, paginated and drawn into a PDF file, against LibreOffice
// converting the same file, and the preview repainting a window's part of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "testsupport/rtf/PageOutputs.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "platform/gfx/RecordingCanvas.h"
#include "rtf/draw/XGraphics.h"
#include "rtf/layout/FmtText.h"
#include "rtf/preview/Preview.h"

using namespace rtf;

namespace {

// About 25.000 words (some 50 pages) in paragraphs of mixed faces, sizes,
// bold words, tab stops and justification.
std::vector<std::unique_ptr<TAttributedText>> MakeParagraphs() {
  // Twenty words, matching the modulo 20 that picks them below.
  static const char* const words[] = {"Innskudd", "renten", "beregnes", "daglig", "og", "legges", "til",
                                      "kontoen", "ved", "\xE5rets", "slutt", "saldo", "fondssparing",
                                      "avkastning", "p\xE5", "kr", "12.345,67", "termin", "m\xE5nedlig", "uttak"};
  // One tab set is shared by every paragraph. It holds a single right-aligned stop at 6000,
  // committed before use.
  auto tabs = std::make_shared<TTabs>(720);
  tabs->SetNextStopKind(tkRight);
  tabs->SetNextStopPosition(6000);
  tabs->CommitStop();
  std::vector<std::unique_ptr<TAttributedText>> paragraphs;
  // A fixed seed and linear congruential step make every run build the same text. Bits 16 and up
  // of the seed choose the word.
  unsigned seed = 7;
  int count = 0;
  while (count < 25000) {
    auto p = std::make_unique<TAttributedText>();
    p->Width = 9000;
    p->Tabs = tabs;
    // Every third paragraph is justified, fonts alternate, and every fourth paragraph takes size
    // 280 instead of 220.
    p->Alignment = paragraphs.size() % 3 == 0 ? taJustify : taLeft;
    p->AppendFont(paragraphs.size() % 2 ? "Times New Roman" : "Arial", 0);
    p->AppendSize(paragraphs.size() % 4 == 0 ? 280 : 220);
    // Paragraphs run from 40 to 119 words. The count is checked only between paragraphs, so the
    // total can pass 25000 by up to 118 words.
    int length = 40 + static_cast<int>(paragraphs.size() % 80);
    for (int i = 0; i < length; ++i, ++count) {
      seed = seed * 1103515245u + 12345u;
      // Style bit 0 is switched on just before, and off just after, every seventeenth word,
      // starting with the sixth.
      if (i % 17 == 5) p->AppendStyleBit(0, true);
      p->AppendText(words[(seed >> 16) % 20]);
      if (i % 17 == 5) p->AppendStyleBit(0, false);
      // Every twenty-third word, starting with the twelfth, is followed by a tab instead of a
      // space, so it meets the shared right stop.
      if (i % 23 == 11) p->AppendTab();
      else p->AppendText(" ");
    }
    paragraphs.push_back(std::move(p));
  }
  return paragraphs;
}

void BM_FormatParagraphs(benchmark::State& state) {
  // A recording canvas at 96 pixels per inch measures the text without drawing it.
  platform::gfx::RecordingCanvas canvas(96);
  TVCLSurface surface(canvas);
  surface.GetFont().SetFaceName("Arial");
  surface.GetFont().SetSize(240);
  auto paragraphs = MakeParagraphs();
  int64_t lines = 0;
  for (auto _ : state) {
    // The count is reset each pass, so the counter gives the lines of one full formatting.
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

// A report of about 50 pages: paragraphs with tabs, a bordered table whose
// header row repeats on every page, a header and a footer with page numbers.
std::string ReportRtf() {
  std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440\n"
      "{\\header\\pard\\qr\\f0\\fs18 Sparekonto 2026\\par}"
      "{\\footer\\pard\\qc\\f0\\fs18 Side \\chpgn\\ av \\numpages\\par}\n";
  // Each of the 70 blocks holds a justified paragraph of six sentences, a tabbed line, and a table
  // of a header row plus 30 rows.
  for (int block = 0; block < 70; ++block) {
    rtf += "\\pard\\sb120\\f1\\fs22\\qj ";
    for (int s = 0; s < 6; ++s)
      rtf += "Renten beregnes daglig og legges til kontoen ved \\'e5rets slutt, mens innskudd og uttak "
             "kan gj\\'f8res n\\'e5r som helst. ";
    rtf += "\\par\\pard\\tx2000\\tqr\\tx7000\\f0\\fs20 Innskudd\\tab m\\'e5nedlig\\tab 1.000,00\\par\n";
    // Cell right edges accumulate to 2400, 5400 and 9000. Only the header row carries \trhdr,
    // which makes it repeat on every page.
    auto row = [&](bool header, const std::string& a, const std::string& b, const std::string& c) {
      std::string r = "\\trowd\\trgaph108";
      if (header) r += "\\trhdr";
      int x = 0;
      for (int w : {2400, 3000, 3600}) {
        x += w;
        r += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
             "\\clbrdrr\\brdrs\\brdrw10\\cellx" +
             std::to_string(x);
      }
      r += "\\pard\\intbl\\f0\\fs20 " + a + "\\cell " + b + "\\cell " + c + "\\cell\\row\n";
      return r;
    };
    rtf += row(true, "M\\'e5ned", "Innskudd", "Saldo");
    for (int m = 1; m <= 30; ++m)
      rtf += row(false, std::to_string(block * 30 + m), std::to_string(m * 1000) + ",00",
                 std::to_string(m * 1012) + ",50");
  }
  return rtf + "}";
}

const std::string& ReportFile() {
  // The file is written once per process, on first use. The process id in its name keeps separate
  // runs from sharing it.
  static const std::string path = [] {
    std::string file = "/tmp/penvik-bench-report-" + std::to_string(getpid()) + ".rtf";
    kor::WriteFileBytes(file, ReportRtf());
    return file;
  }();
  return path;
}

// Set by BM_ReadPaginateAndDrawPdf and read by BM_LibreOfficeConvert. The ratio is therefore
// reported only when the former has run first.
double ourPdfMilliseconds = 0;

// Reading alone: the share of the tokenizer and the reader in the next one.
void BM_Read(benchmark::State& state) {
  std::string rtf = kor::ReadFileBytes(ReportFile());
  for (auto _ : state) {
    auto document = rtf::test::ReadRtf(rtf);
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_ReadAndPaginate(benchmark::State& state) {
  std::string rtf = kor::ReadFileBytes(ReportFile());
  int pages = 0;
  for (auto _ : state) {
    auto document = rtf::test::ReadRtf(rtf);
    rtf::test::MeasureCanvas canvas;
    rtf::test::OutputPager pager(canvas);
    pager.PrintDocument(*document);
    pages = pager.Pages;
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ReadAndPaginate)->Unit(benchmark::kMillisecond);

void BM_ReadPaginateAndDrawPdf(benchmark::State& state) {
  std::string rtf = kor::ReadFileBytes(ReportFile());
  int pages = 0;
  // The wall time covers the whole loop and is divided by the run count, giving the milliseconds
  // per conversion that LibreOffice is compared with.
  auto start = std::chrono::steady_clock::now();
  int64_t runs = 0;
  for (auto _ : state) {
    auto document = rtf::test::ReadRtf(rtf);
    kor::MemoryStream pdf;
    pages = rtf::test::PaginateToPdf(*document, pdf);
    ++runs;
  }
  ourPdfMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ReadPaginateAndDrawPdf)->Unit(benchmark::kMillisecond);

// The preview repainting what a window shows of the 50-page report: a part
// of 800 by 600 pixels in the middle of the page column, at 96 pixels per inch.
void BM_PreviewRepaintVisiblePart(benchmark::State& state) {
  TPreviewPages pages(96);
  pages.SetDocument(rtf::test::ReadRtf(kor::ReadFileBytes(ReportFile())));
  auto first = platform::gfx::CairoCanvas::CreateImage(800, 600, 96);
  // The first paint, from the top, returns the height of the whole page column. Half of it becomes
  // the top of the timed part.
  int height = pages.Paint(*first, 0, 0, 800, 600);
  const int top = height / 2;
  for (auto _ : state) {
    // A fresh 800 by 600 image is made each iteration, so its creation is timed too.
    auto canvas = platform::gfx::CairoCanvas::CreateImage(800, 600, 96);
    benchmark::DoNotOptimize(pages.Paint(*canvas, 0, top, 800, 600));
  }
  // At 96 pixels per inch a pixel is 15 twips. Dividing by the 16838-twip paper height turns the
  // column height into an approximate page count, with any gaps counted as pages.
  state.counters["pages"] = static_cast<double>(height) * 15 / 16838;
}
BENCHMARK(BM_PreviewRepaintVisiblePart)->Unit(benchmark::kMillisecond);

// LibreOffice converting the same file, start-up included, with a profile
// warmed by one conversion before the timed one.
void BM_LibreOfficeConvert(benchmark::State& state) {
  // The benchmark is skipped when no soffice command is found on the path.
  if (system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("LibreOffice is not installed");
    return;
  }
  std::string dir = "/tmp/penvik-bench-office-" + std::to_string(getpid());
  // The profile lives in a folder named by the process id. The untimed first conversion below
  // creates and warms it, so the timed run measures only start-up and conversion.
  std::string command = "env -u LD_PRELOAD soffice --headless --norestore --nolockcheck "
                        "-env:UserInstallation=file://" + dir + "/profile --convert-to pdf --outdir " + dir + " " +
                        ReportFile() + " >/dev/null 2>&1";
  if (system(command.c_str()) != 0) {
    state.SkipWithError("LibreOffice failed");
    return;
  }
  double milliseconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Each timed iteration runs the whole office process. Iterations(1) keeps it to one timed
    // conversion.
    if (system(command.c_str()) != 0) state.SkipWithError("LibreOffice failed");
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["office_ms"] = milliseconds;
  // LibreOffice's time divided by this engine's time per conversion.
  if (ourPdfMilliseconds > 0) state.counters["times_faster"] = milliseconds / ourPdfMilliseconds;
  // The temporary profile and its output PDF are removed with the folder.
  system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_LibreOfficeConvert)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
