// Speed of the letter's memo showing a text a case brings: a text of the
// given length without a blank (no one types that; the field takes 240
// characters) and prose of the same length, set and laid out in a memo the
// size of "Tekst i brevet", then replaced by an empty text as the next case's
// would. Goal: the time grows with the length, not with its square: 750.000
// characters show and go in about a second, where they took 83.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include "bench/BenchApp.h"
#include "screen/panel/KorCtrls.h"

namespace {

QString LetterText(int length, bool blanks) {
  QString text(length, QChar('a'));
  for (int i = 0; i < length; ++i) text[i] = blanks && i % 8 == 7 ? QChar(' ') : QChar('a' + i % 26);
  return text;
}

void ShowInMemo(benchmark::State& state, bool blanks) {
  bench::App();
  const QString text = LetterText(static_cast<int>(state.range(0)), blanks);
  screen::TKorWinMemo memo(nullptr);
  memo.resize(360, 64);
  memo.show();
  for (auto _ : state) {
    memo.SetText(text);
    QApplication::processEvents();
    memo.SetText(QString());
  }
  state.SetComplexityN(state.range(0));
}

void BM_MemoTextWithoutBlanks(benchmark::State& state) { ShowInMemo(state, false); }
void BM_MemoProse(benchmark::State& state) { ShowInMemo(state, true); }

BENCHMARK(BM_MemoTextWithoutBlanks)->Arg(100000)->Arg(300000)->Arg(750000)->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_MemoProse)->Arg(100000)->Arg(300000)->Arg(750000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
