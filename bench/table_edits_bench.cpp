// The edits that rearrange a large sheet: a row inserted at the top of a
// million-row sheet with 200,000 formulas and deleted again, a million
// rows sorted by one numeric key (beside `sort -n -k1,1` on the same column
// in a file, run in the same process), a million formulas filled down, and
// ctrl Down over a million-row run in the window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/app.h"
#include "platform/system.h"
#include "recalc/sheet_edits.h"

namespace quern {
namespace {

constexpr int32_t kRows = 1000000;

void numbers(Sheet& sheet, int32_t col, uint32_t seed) {
  std::mt19937 rng(seed);
  char text[32];
  for (int32_t r = 0; r < kRows; ++r) {
    std::snprintf(text, sizeof text, "%u", unsigned(rng() % 1000000));
    sheet.storeInput(Ref{r, col}, text);
  }
}

void store(Sheet& sheet, const Writes& writes) {
  for (const auto& [ref, input] : writes) sheet.storeInput(ref, input);
}

void BM_InsertThenDeleteRowAtTop(benchmark::State& state) {
  Sheet sheet;
  sheet.autoRecalc = false;
  numbers(sheet, 0, 1);
  char text[32];
  for (int32_t r = 0; r < 200000; ++r) {
    std::snprintf(text, sizeof text, "=A%d*2", int(r) * 5 + 1);
    sheet.storeInput(Ref{r * 5, 1}, text);
  }
  sheet.rebuildBounds();
  sheet.recalc();
  std::string err;
  for (auto _ : state) {
    if (!shiftSheet(sheet, SheetShift{false, 0, 1}, nullptr, &err)) state.SkipWithError(err.c_str());
    if (!shiftSheet(sheet, SheetShift{false, 0, -1}, nullptr, &err)) state.SkipWithError(err.c_str());
  }
  benchmark::DoNotOptimize(sheet.usedRows);
}
BENCHMARK(BM_InsertThenDeleteRowAtTop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same, with the full recalculation each leaves after it.
void BM_InsertThenDeleteRowAtTopRecalculated(benchmark::State& state) {
  Sheet sheet;
  sheet.autoRecalc = false;
  numbers(sheet, 0, 1);
  char text[32];
  for (int32_t r = 0; r < 200000; ++r) {
    std::snprintf(text, sizeof text, "=A%d*2", int(r) * 5 + 1);
    sheet.storeInput(Ref{r * 5, 1}, text);
  }
  sheet.rebuildBounds();
  sheet.recalc();
  sheet.autoRecalc = true;
  std::string err;
  for (auto _ : state) {
    shiftSheet(sheet, SheetShift{false, 0, 1}, nullptr, &err);
    shiftSheet(sheet, SheetShift{false, 0, -1}, nullptr, &err);
  }
  benchmark::DoNotOptimize(sheet.usedRows);
}
BENCHMARK(BM_InsertThenDeleteRowAtTopRecalculated)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortMillionRowsByNumber(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Sheet sheet;
    sheet.autoRecalc = false;
    numbers(sheet, 0, 2);
    sheet.rebuildBounds();
    sheet.recalc();
    state.ResumeTiming();
    store(sheet, sortWrites(sheet, Range{Ref{0, 0}, Ref{kRows - 1, 0}}, {SortKey{0, false}}, false, nullptr));
    benchmark::DoNotOptimize(sheet.cellCount());
  }
}
BENCHMARK(BM_SortMillionRowsByNumber)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the same million numbers, one a line, through sort(1).
void BM_SortMillionRowsPeerSortN(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string in = dir + "/quern-bench-sort-in.txt", out = dir + "/quern-bench-sort-out.txt";
  {
    std::FILE* f = std::fopen(in.c_str(), "w");
    std::mt19937 rng(2);
    for (int32_t r = 0; r < kRows; ++r) std::fprintf(f, "%u\n", unsigned(rng() % 1000000));
    std::fclose(f);
  }
  const std::string command = "LC_ALL=C sort -s -n -k1,1 " + in + " -o " + out;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sort failed");
  std::remove(in.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_SortMillionRowsPeerSortN)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FillMillionFormulasDown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Sheet sheet;
    sheet.autoRecalc = false;
    numbers(sheet, 0, 3);
    sheet.storeInput(Ref{0, 1}, "=A1*2+$A$1");
    sheet.rebuildBounds();
    state.ResumeTiming();
    store(sheet, fillWrites(sheet, Range{Ref{0, 1}, Ref{kRows - 1, 1}}, false));
    benchmark::DoNotOptimize(sheet.cellCount());
  }
}
BENCHMARK(BM_FillMillionFormulasDown)->Unit(benchmark::kMillisecond)->Iterations(3);

// ctrl Down and ctrl Up over a filled run of a million rows, in the window.
void BM_CtrlDownOverMillionRowRun(benchmark::State& state) {
  const std::string home = std::filesystem::temp_directory_path().string() + "/quern-bench-edges";
  std::filesystem::create_directories(home + "/velmarsh/quern-sheets");
  Config c;
  c.splash = false;
  c.r_path = c.python_path = c.julia_path = "/nonexistent";
  c.save(home + "/velmarsh/quern-sheets/quern-sheets.cfg");
  setEnvironment("XDG_DATA_HOME", home);
  useOffscreenVideo();
  auto app = std::make_unique<App>();
  std::string name = "quern-sheets";
  char* argv[] = {name.data(), nullptr};
  if (app->start(1, argv) != -1) {
    state.SkipWithError("no window");
    return;
  }
  app->sheet.autoRecalc = false;
  numbers(app->sheet, 0, 4);
  app->sheet.rebuildBounds();
  for (auto _ : state) {
    app->cursor = app->anchor = Ref{0, 0};
    app->jumpToEdge(1, 0, false);
    if (app->cursor.row != kRows - 1) state.SkipWithError("did not reach the end of the run");
    app->jumpToEdge(-1, 0, false);
  }
}
BENCHMARK(BM_CtrlDownOverMillionRowRun)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quern
