// Speed of the record grid with 10.000 rows of 12 masked columns: painting a
// 1280 x 800 view at the top, middle and end, filling it by row texts in one
// batch, and sorting it by one field.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchApp.h"
#include "screen/grids/KorGrid.h"

namespace {

// Ten thousand data rows, filled at rows 1 through kRows, so the grid is made with one extra row,
// row 0, that the fill loops never write.
constexpr int kRows = 10000;

// One mask per column, twelve in all, matching the twelve ';'-separated fields that RowText builds
// for each row.
const std::vector<std::string> kMasks = {"",         "ER;12;T2", "E;10;N0", "E;0;DD.MM.YYYY", "C;Ja[1]\\Nei[0]",
                                         "X",        "E;20;A",   "ER;12;T2", "E;10;N2",        "E;20;A",
                                         "ER;12;T0", "E;8;N0"};

// Builds twelve fields that vary with the row number. For example, r = 2 gives
// "2;15838,5;2;24122026;0;1;navn 62;6;2,25;tekst;22;2".
std::string RowText(int r) {
  std::string n = std::to_string(r);
  return n + ";" + std::to_string((r * 7919) % 100000) + ",5;" + std::to_string(r % 97) + ";" + "24122026;" +
         (r % 2 ? "1" : "0") + ";" + (r % 3 ? "1" : "0") + ";navn " + std::to_string((r * 31) % kRows) + ";" +
         std::to_string(r * 3) + ";" + std::to_string(r % 13) + ",25;tekst;" + std::to_string(r * 11) + ";" +
         std::to_string(r % 50);
}

std::unique_ptr<screen::TKorGrid> MakeGrid(bool fill) {
  bench::App();
  auto grid = std::make_unique<screen::TKorGrid>();
  // Row 0 is never filled here, so kRows + 1 rows are needed for data rows 1 to kRows.
  grid->SetRowCount(kRows + 1);
  grid->SetMaskList(kMasks);
  grid->Loaded();
  if (fill) {
    // The whole fill runs between BeginUpdate and EndUpdate, so all rows go in as one batch.
    grid->BeginUpdate();
    for (int r = 1; r <= kRows; ++r) grid->SetRowText(0, r, RowText(r), ';');
    grid->EndUpdate();
  }
  return grid;
}

void BM_PaintView(benchmark::State& state) {
  auto grid = MakeGrid(true);
  grid->resize(1280, 800);
  grid->show();
  QApplication::processEvents();
  // The first show measures how much the frame takes from the window. This resize then makes the
  // viewport itself 1280 x 800. For example, a 1260 x 780 viewport gives a 1300 x 820 window.
  grid->resize(2 * 1280 - grid->viewport()->width(), 2 * 800 - grid->viewport()->height());
  QApplication::processEvents();
  // Argument 0, 1 or 2 puts row 1, row 5000 or row 10000 at the top of the view.
  int top = state.range(0) == 0 ? 1 : (state.range(0) == 1 ? kRows / 2 : kRows);
  grid->SetTopRow(top);
  QImage image(grid->viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    grid->viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  // The label shows the viewport size actually painted, which confirms the resize above took
  // effect.
  state.SetLabel(std::to_string(grid->viewport()->width()) + "x" + std::to_string(grid->viewport()->height()));
}
BENCHMARK(BM_PaintView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FillBySetRowText(benchmark::State& state) {
  auto grid = MakeGrid(false);
  std::vector<std::string> lines;
  for (int r = 1; r <= kRows; ++r) lines.push_back(RowText(r));
  for (auto _ : state) {
    grid->BeginUpdate();
    for (int r = 1; r <= kRows; ++r) grid->SetRowText(0, r, lines[static_cast<std::size_t>(r - 1)], ';');
    grid->EndUpdate();
  }
}
BENCHMARK(BM_FillBySetRowText)->Unit(benchmark::kMillisecond);

void BM_SortByOneField(benchmark::State& state) {
  auto grid = MakeGrid(true);
  for (auto _ : state) {
    // Clearing the sort is done outside the timing, so each timed step sorts the grid from its
    // unsorted order by field 6.
    state.PauseTiming();
    grid->SetSortIndex(-1);
    state.ResumeTiming();
    grid->SetSortIndex(6);
  }
}
BENCHMARK(BM_SortByOneField)->Unit(benchmark::kMillisecond);

}  // namespace
