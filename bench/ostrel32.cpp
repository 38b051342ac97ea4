// Speed of the interest engine: one calculation, a course text, and the
// target search that runs the calculation many times in a row.
#include <benchmark/benchmark.h>

#include <string>

#include "calc/ostrel32/DllProgI.h"

namespace {

// Ten years of monthly deposits, a withdrawal line, tiers and monthly capitalisation.
const char* kTenYears =
    "STARTDTO=01.01.2021;STOPDTO=31.12.2030;INNGSALD=25000;RENTE=2,5;GRENSE1=100000;RENTE1=0,5\r\n"
    "SPBELOP=1500;INTRVAL=1;FRADTO=01.02.2021\r\n"
    "SPBELOP#1=-400;INTRVAL=3;FRADTO=15.03.2021;TILDTO=15.03.2029\r\n";

void BM_Calculate(benchmark::State& state) {
  ostrel32::TCalc calc;
  calc.ParseInput(kTenYears);
  char buffer[64];
  for (auto _ : state) {
    calc.ParseInput("");  // inputs changed: the next value calculates again
    calc.GetResult("SluttSaldo", 0, buffer, sizeof buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_Calculate);

// Fifty years of monthly deposits, three tiers and yearly capitalisation: the
// longest saving a user is likely to enter, recalculated on every field change.
const char* kFiftyYears =
    "STARTDTO=01.01.2021;STOPDTO=31.12.2070;INNGSALD=10000;RENTE=2;KAPITAL=12;"
    "GRENSE1=100000;RENTE1=0,5;GRENSE2=500000;RENTE2=0,75;GRENSE3=1000000;RENTE3=1\r\n"
    "SPBELOP=2000;INTRVAL=1;FRADTO=01.02.2021\r\n";

void BM_CalculateFiftyYears(benchmark::State& state) {
  ostrel32::TCalc calc;
  calc.ParseInput(kFiftyYears);
  char buffer[64];
  for (auto _ : state) {
    calc.ParseInput("");
    calc.GetResult("SluttSaldo", 0, buffer, sizeof buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_CalculateFiftyYears);

void BM_CourseText(benchmark::State& state) {
  ostrel32::TCalc calc;
  calc.ParseInput(kTenYears);
  std::string buffer(65535, '\0');
  for (auto _ : state) {
    calc.GetResult("FORLOP", 0, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_CourseText);

void BM_TargetSearch(benchmark::State& state) {
  ostrel32::TCalc calc;
  calc.ParseInput("STARTDTO=01.01.2021;STOPDTO=31.12.2040;RENTE=3;INTRVAL=1;SPAREMAAL=750000");
  char buffer[64];
  for (auto _ : state) {
    calc.ParseInput("");
    calc.GetResult("InnskBelop", 0, buffer, sizeof buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_TargetSearch);

}  // namespace
