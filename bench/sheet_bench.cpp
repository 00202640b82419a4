// Filling and reading the sheet store: time and heap bytes per numeric cell.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "sheet/sheet.h"

namespace quern {
namespace {

constexpr int kCells = 1000000;

size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

void fill(Sheet& sheet) {
  char text[32];
  for (int i = 0; i < kCells; ++i) {
    std::snprintf(text, sizeof text, "%d.25", i);
    sheet.setInput(Ref{i % 100000, i / 100000}, text);
  }
}

void BM_FillNumericCells(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    size_t before = heapInUse();
    Sheet sheet;
    sheet.autoRecalc = false;
    fill(sheet);
    bytes = heapInUse() - before;
    benchmark::DoNotOptimize(sheet.usedRows);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
  state.counters["bytes_per_cell"] = double(bytes) / kCells;
  state.counters["ns_per_cell"] =
      benchmark::Counter(double(kCells) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillNumericCells)->Unit(benchmark::kMillisecond);

// Clearing the top nine tenths of a million-row column: one pass over the
// column, where one removal at a time shifted the rest of it for each cell.
void BM_ClearLongColumn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Sheet sheet;
    sheet.autoRecalc = false;
    char text[32];
    for (int32_t r = 0; r < kCells; ++r) {
      std::snprintf(text, sizeof text, "%d", r);
      sheet.storeInput(Ref{r, 0}, text);
    }
    state.ResumeTiming();
    sheet.clearRange(Range{Ref{0, 0}, Ref{kCells / 10 * 9 - 1, 0}});
    benchmark::DoNotOptimize(sheet.cellCount());
  }
}
BENCHMARK(BM_ClearLongColumn)->Unit(benchmark::kMillisecond);

void BM_ReadNumericCells(benchmark::State& state) {
  Sheet sheet;
  sheet.autoRecalc = false;
  fill(sheet);
  Range all{Ref{0, 0}, Ref{99999, 9}};
  for (auto _ : state) {
    Block b = sheet.read(all);
    benchmark::DoNotOptimize(b.values.data());
  }
  state.SetItemsProcessed(state.iterations() * kCells);
  state.counters["ns_per_cell"] =
      benchmark::Counter(double(kCells) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadNumericCells)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quern
