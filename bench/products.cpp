// One recalculation of a product, from its pages' text to the filled result
// grid and result panel (nothing drawn): the bank account with twelve
// deposit rows, and a portfolio of three accounts and two funds.
// Goals: under 2 ms for the bank account, under 10 ms for the portfolio, so
// that a changed field recalculates while the user types.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchApp.h"
#include "app/products/Beregn.h"
#include "testsupport/app/FakeReport.h"
#include "library/files/KorPaths.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"

namespace {

using namespace penvik;
using penvik::testing::FakeReport;

// The fixture pages of the products' tests, registered in the setup list.
std::vector<std::unique_ptr<TPageSetup>> LoadPages(const std::vector<std::string>& names) {
  bench::App();
  ResetSetupList();
  kor::SetDataDir(PRODUCTS_FIXTURES);
  std::vector<std::unique_ptr<TPageSetup>> pages;
  for (const std::string& name : names) {
    pages.push_back(std::make_unique<TPageSetup>());
    if (!pages.back()->LoadFromFile("Products.spc", name)) return {};
  }
  return pages;
}

// The paid-in total is reported beside the time, to show what was calculated.
void Recalculate(benchmark::State& state, TCalc& calc, FakeReport& grid, FakeReport& panel, const std::string& paidIn) {
  for (auto _ : state) {
    calc.Calculate();
    calc.FillReport(grid);
    calc.FillReport(panel);
    benchmark::DoNotOptimize(grid.Text().size());
  }
  if (!calc.IsOk() || grid.Text().empty() || panel.Values().empty())
    state.SkipWithError(("no results: " + calc.ErrorText()).c_str());
  state.counters["course_bytes"] = static_cast<double>(grid.Text().size());
  state.counters["paid_in"] = std::atof(panel.GetValue(paidIn).c_str());
}

void BM_BankAccountTwelveDeposits(benchmark::State& state) {
  auto pages = LoadPages({"Bank;InskKntStart", "Bank;InskKntSpar", "Bank;InskKntRnt", "Bank;InskKntStd"});
  if (pages.size() != 4) return state.SkipWithError("the fixture pages did not load");
  pages[0]->SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2033", "INNGSALD=10000"}, smAllFields);
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    char date[16];
    std::snprintf(date, sizeof date, "01.%02d.2024", i + 1);
    pages[1]->SetValues(
        {"FRADTO#" + n + "=" + date, "SPBELOP#" + n + "=" + std::to_string(100 * (i + 1)), "INTRVAL#" + n + "=12"},
        smAllFields);
  }
  pages[2]->SetValues({"RENTE#0=2,5", "RENTE#1=3", "GRENSE#1=50000"}, smAllFields);
  pages[3]->SetValue("KAPITAL", "12");
  TInnskCalc calc;
  FakeReport grid("grMainCalc", "Forlop3"), panel("pnMainCalc", "pnMainCalc", {"EFFRNT", "SluttInn", "SluttUt", "SluttRnt", "SluttSaldo"});
  Recalculate(state, calc, grid, panel, "SluttInn");
  pages.clear();
  ResetSetupList();
}
BENCHMARK(BM_BankAccountTwelveDeposits)->Unit(benchmark::kMillisecond);

void BM_PortfolioThreeAccountsTwoFunds(benchmark::State& state) {
  auto pages = LoadPages({"Portef\xF8lje;PorteF\xF8ljeStartSlutt", "Portef\xF8lje;Portef\xF8ljeKonti",
                          "Portef\xF8lje;Portef\xF8ljeAksjer"});
  if (pages.size() != 3) return state.SkipWithError("the fixture pages did not load");
  pages[0]->SetValues({"STARTDTO=01.01.2024", "STOPDTO=31.12.2033"}, smAllFields);
  pages[1]->SetValues({"SPBELOP#0=500", "INTRVAL#0=1", "FRADTO#0=01.01.2024", "RENTE#0=2", "INNGSALD#1=25000",
                       "RENTE#1=3,5", "SPBELOP#2=1000", "INTRVAL#2=3", "FRADTO#2=01.03.2024", "RENTE#2=4"},
                      smAllFields);
  pages[2]->SetValues({"Aksje#0=Norgesfond", "SPBELOP#0=300", "INTRVAL#0=1", "FRADTO#0=01.01.2024",
                       "AVKASTNING#0=6", "Aksje#1=Globalfond", "INNGSALD#1=10000", "AVKASTNING#1=8"},
                      smAllFields);
  TPorteFoljeCalc calc;
  FakeReport grid("grMainCalc", "Forlop1 1"), panel("pnMainCalc", "pnMainCalc", {"TotInn", "TotUt", "TotAvk", "TotVerdi"});
  Recalculate(state, calc, grid, panel, "TotInn");
  pages.clear();
  ResetSetupList();
}
BENCHMARK(BM_PortfolioThreeAccountsTwoFunds)->Unit(benchmark::kMillisecond);

}  // namespace
