// Formula throughput: parsing typical formulas, evaluating a small
// arithmetic formula and statistics over a filled sheet, and numbers
// formatted for display.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formula/eval.h"
#include "sheet/sheet.h"

namespace quern {
namespace {

// Each iteration parses the next of four formulas in turn into a fresh Formula, so no state
// carries over from the previous parse; with std::size(kFormulas) equal to 4, iteration 5 picks
// index 5 % 4 = 1, the IF formula.
void BM_ParseTypical(benchmark::State& state) {
  static const char* const kFormulas[] = {
      "=SUM(A1:A100)*2+B3",
      "=IF(A1>0,A1/B1,\"n/a\")",
      "=STDEV(B2:B500)/SQRT(COUNT(B2:B500))",
      "=ROUND(AVERAGE($C$1:$C$20),2)&\" units\"",
  };
  std::string error;
  size_t i = 0;
  for (auto _ : state) {
    Formula f;
    benchmark::DoNotOptimize(f.parse(kFormulas[i++ % std::size(kFormulas)], &error));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTypical);

// Parses a single fixed formula, so its time can be set against the mixed cycle of
// BM_ParseTypical.
void BM_ParseSumTimesTwo(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    Formula f;
    benchmark::DoNotOptimize(f.parse("=SUM(A1:A100)*2+B3", &error));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSumTimesTwo);

// Column A holds 1..1000 and column B 1000 values from a cheap generator.
Sheet& filledSheet() {
  // Built once, on the first call, and shared by every evaluation benchmark. The generator wraps
  // modulo 2^32 in uint32_t, and x % 100000 / 100.0 keeps column B between 0 and 999.99.
  static Sheet sheet = [] {
    Sheet s;
    uint32_t x = 12345;
    for (int r = 0; r < 1000; ++r) {
      s.setInput(Ref{r, 0, false, false}, std::to_string(r + 1));
      x = x * 1664525u + 1013904223u;
      s.setInput(Ref{r, 1, false, false}, std::to_string(double(x % 100000) / 100.0));
    }
    return s;
  }();
  return sheet;
}

void evalLoop(benchmark::State& state, const char* text) {
  Sheet& sheet = filledSheet();
  Formula f;
  std::string error;
  // If parsing fails, the skip makes the timing loop below run no iterations.
  if (!f.parse(text, &error)) state.SkipWithError(error.c_str());
  EvalContext ctx;
  ctx.sheet = &sheet;
  // The formula is evaluated as if it sat in F1, a cell outside columns A and B, which are the
  // only columns these formulas read.
  ctx.cell = Ref{0, 5, false, false};
  for (auto _ : state) benchmark::DoNotOptimize(f.eval(ctx));
  state.SetItemsProcessed(state.iterations());
}

void BM_EvalArithmetic(benchmark::State& state) { evalLoop(state, "=A1*2+B1"); }
BENCHMARK(BM_EvalArithmetic);

void BM_EvalStdev1000(benchmark::State& state) { evalLoop(state, "=STDEV(A1:A1000)"); }
BENCHMARK(BM_EvalStdev1000);

void BM_EvalCorrel1000(benchmark::State& state) { evalLoop(state, "=CORREL(A1:A1000,B1:B1000)"); }
BENCHMARK(BM_EvalCorrel1000);

void BM_EvalSkew1000(benchmark::State& state) { evalLoop(state, "=SKEW(B1:B1000)"); }
BENCHMARK(BM_EvalSkew1000);

void BM_EvalRound(benchmark::State& state) { evalLoop(state, "=ROUND(B7,1)"); }
BENCHMARK(BM_EvalRound);

// A number as the grid shows it: automatic, and with two decimals.
void BM_FormatNumber(benchmark::State& state) {
  // The inputs are built before the timing loop, so only formatting is measured; each iteration
  // formats all 1000 of them, which is why the item count is multiplied by 1000.
  std::vector<double> xs;
  uint32_t x = 12345;
  for (int i = 0; i < 1000; ++i) {
    x = x * 1664525u + 1013904223u;
    xs.push_back(double(x) / 7.0);
  }
  const int decimals = int(state.range(0));
  for (auto _ : state)
    for (double v : xs) benchmark::DoNotOptimize(formatNumber(v, decimals));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FormatNumber)->Arg(-1)->Arg(2);

}  // namespace
}  // namespace quern
