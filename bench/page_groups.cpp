// Speed of a product switch: loading a product's page group of six pages of
// thirty fields each, two of them grids of 50 records, from its setup file
// through the INI cache, with every page's records built and nothing drawn.
// Goal: under 20 ms, so a product switch never waits visibly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchApp.h"
#include "library/files/KorPaths.h"
#include "app/setup/PageGroups.h"
#include "app/setup/SetupList.h"

namespace {

constexpr int kPages = 6;
constexpr int kFields = 30;

// The setup file of the product, in a folder of its own that becomes the data folder.
std::string WriteSetupFile() {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "penvik_bench_page_groups";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "Produkt.spc", std::ios::binary);
  out << "[Felt]\r\nFieldCount=" << kFields << "\r\n";
  const char* masks[] = {"N0", "N2", "DD.MM.YYYY", "A", "Ja[1]\\Nei[0]", "T2"};
  for (int f = 1; f <= kFields; ++f)
    out << "Field" << f << "=FELT" << f << "\r\nMask" << f << "=" << masks[f % 6] << "\r\nMaxLen" << f << "=12\r\n";
  out << "\r\n[Produkt]\r\nGroupID=Sparing\r\nEditCount=" << kPages << "\r\nTabbedPages=Ja\r\nAutoCheck=Ja\r\n";
  for (int p = 1; p <= kPages; ++p) out << "Edit" << p << "=Side" << p << "\r\n";
  for (int p = 1; p <= kPages; ++p) {
    out << "\r\n[Produkt;Side" << p << "]\r\nAvailableFields=Produkt.spc;Felt\r\nCaption=Side " << p << "\r\n";
    if (p > kPages - 2) out << "RecordCount=50\r\nRecordDirection=0\r\n";
    for (int f = 1; f <= kFields; ++f) {
      out << "FELT" << f << " Text=Felt nummer " << f << "\r\n";
      if (f % 5 == 0) out << "FELT" << f << " Default=" << f * 100 << "\r\n";
      if (f % 10 == 0) out << "FELT" << f << " Min=0\r\nFELT" << f << " Max=1000000\r\n";
    }
  }
  return folder.string();
}

void BM_LoadProductPageGroup(benchmark::State& state) {
  bench::App();
  kor::SetDataDir(WriteSetupFile());
  penvik::TMultiplePagesSetup group;
  for (auto _ : state) {
    bool ok = group.LoadFromFile("Produkt.spc", "Produkt");
    if (!ok || group.PageCount() != kPages) state.SkipWithError("the page group did not load");
    benchmark::DoNotOptimize(group.GetPage(kPages - 1)->StoredValue(49, kFields - 1));
  }
  penvik::ResetSetupList();
}
BENCHMARK(BM_LoadProductPageGroup)->Unit(benchmark::kMillisecond);

}  // namespace
