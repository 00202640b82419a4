// Recalculation of 100,000 formulas: one long chain, a wide fan-in into one
// cell, and many formulas reading the same range.
#include <benchmark/benchmark.h>

#include "sheet/sheet.h"

namespace quern {
namespace {

constexpr int kFormulas = 100000;

// A1 = 1, A2 = A1+1, ... each formula waits for the one above it.
void BM_RecalcChain(benchmark::State& state) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.setInput(Ref{0, 0}, "1");
  for (int r = 1; r <= kFormulas; ++r) sheet.setInput(Ref{r, 0}, "=A" + std::to_string(r) + "+1");
  for (auto _ : state) sheet.recalc();
  if (sheet.value(Ref{kFormulas, 0}).num != kFormulas + 1) state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_RecalcChain)->Unit(benchmark::kMillisecond);

// B1..B99999 = A*2 over constants, and one SUM reading all of them.
void BM_RecalcFanIn(benchmark::State& state) {
  Sheet sheet;
  sheet.autoRecalc = false;
  for (int r = 0; r < kFormulas - 1; ++r) {
    sheet.setInput(Ref{r, 0}, std::to_string(r % 100));
    sheet.setInput(Ref{r, 1}, "=A" + std::to_string(r + 1) + "*2");
  }
  sheet.setInput(Ref{0, 2}, "=SUM(B1:B" + std::to_string(kFormulas - 1) + ")");
  for (auto _ : state) sheet.recalc();
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_RecalcFanIn)->Unit(benchmark::kMillisecond);

// 100,000 copies of one formula over a 100-cell column: one cached parse,
// 100 edge probes and 100 reads each.
void BM_RecalcSharedRange(benchmark::State& state) {
  Sheet sheet;
  sheet.autoRecalc = false;
  for (int r = 0; r < 100; ++r) sheet.setInput(Ref{r, 0}, std::to_string(r));
  for (int r = 0; r < kFormulas; ++r) sheet.setInput(Ref{r, 1}, "=SUM($A$1:$A$100)");
  for (auto _ : state) sheet.recalc();
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_RecalcSharedRange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// The 100,000-row workbook of bench/compare.sh: two constant columns, C =
// A*2+B, D a running total of C, SUM and AVERAGE under them; 200,002
// formulas. One constant is edited with automatic recalculation on, and the
// time is until the sheet is consistent again.
void editOne(benchmark::State& state, int row) {
  const int n = 100000;
  Sheet sheet;
  sheet.autoRecalc = false;
  for (int r = 1; r <= n; ++r) {
    std::string at = std::to_string(r);
    sheet.setInput(Ref{r - 1, 0}, std::to_string(r % 1000));
    sheet.setInput(Ref{r - 1, 1}, std::to_string((r * 7) % 113) + ".5");
    sheet.setInput(Ref{r - 1, 2}, "=A" + at + "*2+B" + at);
    sheet.setInput(Ref{r - 1, 3}, r == 1 ? "=C1" : "=D" + std::to_string(r - 1) + "+C" + at);
  }
  sheet.setInput(Ref{n, 2}, "=SUM(C1:C" + std::to_string(n) + ")");
  sheet.setInput(Ref{n, 3}, "=AVERAGE(D1:D" + std::to_string(n) + ")");
  sheet.recalc();
  sheet.autoRecalc = true;
  int i = 0;
  for (auto _ : state) sheet.setInput(Ref{row, 0}, std::to_string(++i % 7));
  double total = 0;
  for (int r = 0; r < n; ++r) total += sheet.value(Ref{r, 2}).num;
  if (sheet.value(Ref{n - 1, 3}).num != total || sheet.value(Ref{n, 2}).num != total)
    state.SkipWithError("inconsistent after the edit");
}

void BM_EditFewDependents(benchmark::State& state) { editOne(state, 99990); }
void BM_EditHeadOfChain(benchmark::State& state) { editOne(state, 0); }
BENCHMARK(BM_EditFewDependents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditHeadOfChain)->Unit(benchmark::kMillisecond);

// The same workbook loaded from scratch: every formula compiled (shared)
// and evaluated once.
void BM_FullRecalcWorkbook(benchmark::State& state) {
  const int n = 100000;
  Sheet sheet;
  sheet.autoRecalc = false;
  for (int r = 1; r <= n; ++r) {
    std::string at = std::to_string(r);
    sheet.setInput(Ref{r - 1, 0}, std::to_string(r % 1000));
    sheet.setInput(Ref{r - 1, 1}, "1.5");
    sheet.setInput(Ref{r - 1, 2}, "=A" + at + "*2+B" + at);
    sheet.setInput(Ref{r - 1, 3}, r == 1 ? "=C1" : "=D" + std::to_string(r - 1) + "+C" + at);
  }
  for (auto _ : state) {
    sheet.clearAll();  // forget the compiled formulas' registrations too
    state.PauseTiming();
    for (int r = 1; r <= n; ++r) {
      std::string at = std::to_string(r);
      sheet.setInput(Ref{r - 1, 0}, std::to_string(r % 1000));
      sheet.setInput(Ref{r - 1, 1}, "1.5");
      sheet.setInput(Ref{r - 1, 2}, "=A" + at + "*2+B" + at);
      sheet.setInput(Ref{r - 1, 3}, r == 1 ? "=C1" : "=D" + std::to_string(r - 1) + "+C" + at);
    }
    state.ResumeTiming();
    sheet.recalc();
  }
}
BENCHMARK(BM_FullRecalcWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quern
