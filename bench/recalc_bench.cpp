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
