// The native sheet file and delimited text at size: saving and loading a
// 1,000,000-cell sheet, and importing a 100 MB CSV file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/calendar.h"
#include "files/delimited.h"
#include "files/sheet_file.h"
#include "sheet/sheet.h"

namespace quern {
namespace {

std::string scratch(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quern-bench-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

// 100,000 rows of 10 cells: numbers, words, and every tenth column a formula.
void fillMillion(Sheet& sheet) {
  sheet.autoRecalc = false;
  for (int r = 0; r < 100000; ++r) {
    std::string row = std::to_string(r + 1);
    for (int c = 0; c < 9; ++c)
      sheet.setInput(Ref{r, c}, c % 3 == 2 ? "word " + row : std::to_string(r * 0.5 + c));
    sheet.setInput(Ref{r, 9}, "=A" + row + "+B" + row);
  }
}

void BM_SaveSheetMillionCells(benchmark::State& state) {
  Sheet sheet;
  fillMillion(sheet);
  std::string path = scratch("save.qusheet");
  std::string message;
  for (auto _ : state)
    if (!saveSheet(sheet, path, &message)) state.SkipWithError(message.c_str());
  state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveSheetMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The minute's keep of unsaved work: the same sheet put together in slices
// of 4,096 cells between the window's frames (the write itself runs on a
// thread of its own). "longest_slice_ms" is the most one frame waits for it;
// the whole is to be set against BM_SaveSheetMillionCells in the same run.
void BM_KeepSheetMillionCellsInSlices(benchmark::State& state) {
  Sheet sheet;
  fillMillion(sheet);
  double longest = 0;
  size_t bytes = 0, slices = 0;
  for (auto _ : state) {
    SheetTextSlices keep;
    keep.begin(sheet);
    bool done = false;
    while (!done) {
      auto t0 = std::chrono::steady_clock::now();
      done = keep.step(sheet, 4096);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      ++slices;
    }
    bytes = keep.text().size();
    benchmark::DoNotOptimize(keep.text().data());
  }
  state.counters["longest_slice_ms"] = longest;
  state.counters["slices"] = double(slices) / double(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_KeepSheetMillionCellsInSlices)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading includes the recalculation of its 100,000 formulas.
void BM_LoadSheetMillionCells(benchmark::State& state) {
  std::string path = scratch("load.qusheet");
  {
    Sheet sheet;
    fillMillion(sheet);
    std::string message;
    if (!saveSheet(sheet, path, &message)) state.SkipWithError(message.c_str());
  }
  for (auto _ : state) {
    Sheet sheet;
    std::string message;
    if (!loadSheet(sheet, path, &message)) state.SkipWithError(message.c_str());
    if (sheet.cellCount() != 1000000) state.SkipWithError("wrong cell count");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSheetMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// About 100 MB: rows of eight fields, numbers, words and a quoted field with a comma.
std::string writeBigCsv() {
  std::string path = scratch("import.csv");
  std::ofstream out(path, std::ios::binary);
  std::string row;
  for (int r = 0; out.tellp() < 100 * 1000 * 1000; ++r) {
    row = std::to_string(r) + "," + std::to_string(r * 0.25) + ",alpha,\"Town, WW\"," +
          std::to_string(r % 977) + ",beta gamma,-" + std::to_string(r / 3) + ",2026-12-13\n";
    out << row;
  }
  return path;
}

// Times importing the file at path, then removes it.
void timeImport(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    Sheet sheet;
    std::string message;
    if (!importDelimited(sheet, path, Ref{}, 0, &message)) state.SkipWithError(message.c_str());
    state.counters["cells"] = double(sheet.cellCount());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}

void BM_ImportCsv100MB(benchmark::State& state) {
  std::string path = writeBigCsv();
  timeImport(state, path);
}
BENCHMARK(BM_ImportCsv100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000,000 rows of an id, a measurement and a day, the day as an ISO date
// (state.range(0) == 1) or as the plain serial number it stands for: what
// reading dates as dates costs over plain numbers.
std::string writeDatedCsv(bool iso) {
  std::string path = scratch(iso ? "dates-iso.csv" : "dates-serial.csv");
  std::ofstream out(path, std::ios::binary);
  out << "id,value,day\n";
  char day[16];
  for (int r = 1; r <= 1000000; ++r) {
    const int64_t serial = 40000 + r % 9000;
    if (iso) {
      const CivilDate d = dateOfSerial(serial);
      std::snprintf(day, sizeof day, "%04d-%02d-%02d", int(d.year), d.month, d.day);
    } else {
      std::snprintf(day, sizeof day, "%lld", static_cast<long long>(serial));
    }
    out << r << ',' << (r % 1000) * 0.125 << ',' << day << '\n';
  }
  return path;
}

void BM_ImportCsvDateColumn(benchmark::State& state) {
  std::string path = writeDatedCsv(state.range(0) == 1);
  timeImport(state, path);
}
BENCHMARK(BM_ImportCsvDateColumn)->ArgName("iso")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quern
