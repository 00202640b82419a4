// Workbooks of 1,000,000 cells (100,000 rows: four columns of numbers, five
// of text from a pool of shared strings, one of 100,000 formulas): exporting
// and importing them, beside python3-openpyxl writing and reading the same
// workbook in the same run. Each benchmark runs openpyxl once after its own
// iterations and reports openpyxl's seconds and how many times longer it took
// ("x_openpyxl").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sheet/sheet.h"
#include "xlsx/xlsx_export.h"
#include "xlsx/xlsx_import.h"
#include "zip/archive.h"

namespace quern {
namespace {

constexpr int kRows = 100000, kCols = 10;

std::string cellInput(int r, int c) {
  if (c < 4) return std::to_string((r + 1) * 0.25 + c * 1000.5);
  if (c < 9) return "item " + std::to_string((r * 7 + c) % 5000);
  return "=A" + std::to_string(r + 1) + "*2+B" + std::to_string(r + 1);
}

// The same workbook, built by openpyxl.
const char kOpenpyxlScript[] = R"PY(
import sys, openpyxl
mode, path = sys.argv[1], sys.argv[2]
if mode == "write":
    book = openpyxl.Workbook()
    ws = book.active
    for r in range(100000):
        row = [(r + 1) * 0.25 + c * 1000.5 for c in range(4)]
        row += ["item %d" % ((r * 7 + c) % 5000) for c in range(4, 9)]
        row.append("=A%d*2+B%d" % (r + 1, r + 1))
        ws.append(row)
    book.save(path)
else:
    ws = openpyxl.load_workbook(path).active
    n = sum(1 for row in ws.iter_rows(values_only=True) for v in row if v is not None)
    assert n == 1000000, n
)PY";

std::filesystem::path scratch() {
  auto dir = std::filesystem::temp_directory_path() / ("quern-xlsx-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

Sheet& bigSheet() {
  static Sheet* sheet = [] {
    auto* s = new Sheet;
    s->autoRecalc = false;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) s->setInput(Ref{r, c}, cellInput(r, c));
    s->recalc();
    return s;
  }();
  return *sheet;
}

// Seconds openpyxl takes to write a workbook to path or read the one there;
// 0 when python3-openpyxl is missing or fails.
double openpyxlSeconds(const std::string& mode, const std::string& path) {
  std::string script = (scratch() / "openpyxl_bench.py").string();
  std::ofstream(script) << kOpenpyxlScript;
  std::string command = "/usr/bin/python3 '" + script + "' " + mode + " '" + path + "' >/dev/null 2>&1";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return status == 0 ? took.count() : 0;
}

void report(benchmark::State& state, double oursSeconds, double theirs) {
  state.counters["cells"] = double(kRows) * kCols;
  if (theirs <= 0) return;
  state.counters["openpyxl_s"] = theirs;
  state.counters["x_openpyxl"] = theirs / oursSeconds;
}

void BM_ExportXlsx(benchmark::State& state) {
  const Sheet& sheet = bigSheet();
  std::string path = (scratch() / "export.xlsx").string();
  std::string message;
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!exportXlsx(sheet, path, &message)) state.SkipWithError(message.c_str());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  report(state, total / double(state.iterations()), openpyxlSeconds("write", (scratch() / "openpyxl.xlsx").string()));
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ImportXlsx(benchmark::State& state) {
  std::string path = (scratch() / "import.xlsx").string();
  std::string message;
  if (!exportXlsx(bigSheet(), path, &message)) {
    state.SkipWithError(message.c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    Sheet sheet;
    auto start = std::chrono::steady_clock::now();
    if (!importXlsx(sheet, path, &message)) state.SkipWithError(message.c_str());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sheet.usedRows);
  }
  report(state, total / double(state.iterations()), openpyxlSeconds("read", path));
}
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A column of 100,000 numbers and beside it 100,000 formulas filled down
// from the first (as a workbook stores them: written once, named by the
// rest), against the same cells holding constants. The ratio is the
// counter x_constants (goal: at most 1.5).
std::string filledBook(bool formulas) {
  std::string xml = "<worksheet><sheetData>";
  for (int r = 1; r <= kRows; ++r) {
    const std::string row = std::to_string(r);
    xml += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + row + "</v></c><c r=\"B" + row + "\">";
    if (formulas && r == 1) xml += "<f t=\"shared\" ref=\"B1:B" + std::to_string(kRows) + "\" si=\"0\">A1*2+1</f>";
    else if (formulas) xml += "<f t=\"shared\" si=\"0\"/>";
    xml += "<v>" + std::to_string(2 * r + 1) + "</v></c></row>";
  }
  xml += "</sheetData></worksheet>";
  std::string path = (scratch() / (formulas ? "filled.xlsx" : "constants.xlsx")).string();
  std::string message;
  if (!zip::write(path, {{"xl/worksheets/sheet1.xml", xml}}, &message)) return "";
  return path;
}

double importSeconds(const std::string& path, benchmark::State& state) {
  Sheet sheet;
  std::string message;
  auto start = std::chrono::steady_clock::now();
  if (!importXlsx(sheet, path, &message)) state.SkipWithError(message.c_str());
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(sheet.usedRows);
  return took;
}

void BM_ImportFilledDownFormulas(benchmark::State& state) {
  const std::string filled = filledBook(true), constants = filledBook(false);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += importSeconds(filled, state);
    state.PauseTiming();
    theirs += importSeconds(constants, state);
    state.ResumeTiming();
  }
  state.counters["formulas"] = kRows;
  state.counters["constants_ms"] = theirs * 1000 / double(state.iterations());
  state.counters["x_constants"] = ours / theirs;
}
BENCHMARK(BM_ImportFilledDownFormulas)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace quern
