// A setup file of 5.000 lines read whole and written back through the INI
// cache: open (load), read every key of every section, change every value,
// last close (save).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "library/files/KorIni.h"
#include "library/core/Stream.h"

namespace {

constexpr int kSections = 250;
constexpr int kKeysPerSection = 19;  // plus the header: 20 lines a section

std::string SetupText() {
  std::string text;
  for (int s = 0; s < kSections; ++s) {
    text += "[Felt_" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < kKeysPerSection; ++k)
      text += "Egenskap_" + std::to_string(k) + "=Verdi " + std::to_string(s * 100 + k) + ";N12,2;\\r\r\n";
  }
  return text;
}

void BM_IniReadAndWriteBack(benchmark::State& state) {
  std::string path = (std::filesystem::temp_directory_path() / ("bench_ini_" + std::to_string(::getpid()) + ".spc"))
                         .string();
  kor::WriteFileBytes(path, SetupText());
  std::string keys[kKeysPerSection];
  for (int k = 0; k < kKeysPerSection; ++k) keys[k] = "Egenskap " + std::to_string(k);
  long round = 0;
  for (auto _ : state) {
    kor::TKorIni ini(path, kor::imOpen);
    size_t bytes = 0;
    for (int s = 0; s < kSections; ++s) {
      ini.SelectSection("FELT" + std::to_string(s));
      for (int k = 0; k < kKeysPerSection; ++k) {
        std::string value = ini.ReadString(keys[k]);
        bytes += value.size();
        value.back() = static_cast<char>('a' + round % 26);
        ini.WriteString(keys[k], value);
      }
    }
    ini.Close();
    benchmark::DoNotOptimize(bytes);
    ++round;
  }
  state.SetItemsProcessed(state.iterations() * kSections * (kKeysPerSection + 1));
  std::filesystem::remove(path);
}
BENCHMARK(BM_IniReadAndWriteBack)->Unit(benchmark::kMillisecond);

// A case file is emptied before every save; emptying one of 40.000 sections
// must take time in proportion to them, not to their square.
void BM_IniClearManySections(benchmark::State& state) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("bench_ini_clear_" + std::to_string(::getpid()) + ".ini")).string();
  std::string text;
  for (int s = 0; s < 40000; ++s) text += "[S" + std::to_string(s) + "]\r\nA=1\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    kor::WriteFileBytes(path, text);
    kor::TKorIni ini(path, kor::imOpen);
    state.ResumeTiming();
    ini.Clear();
    ini.WriteString("A", "2");
    state.PauseTiming();
    ini.Close();
    state.ResumeTiming();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_IniClearManySections)->Unit(benchmark::kMillisecond);

}  // namespace
