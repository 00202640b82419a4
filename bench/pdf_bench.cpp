// Printing a sheet of 10,000 rows by 10 columns to PDF: time and file size,
// beside LibreOffice's headless PDF export of the same cells when soffice is
// installed (its time includes starting LibreOffice).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pdf/pdf_export.h"
#include "sheet/sheet.h"

namespace quern {
namespace {

// 10,000 rows by 10 columns gives the 100,000 items reported by both PDF benchmarks.
constexpr int kRows = 10000, kCols = 10;
const char* const kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Both benchmarks take their cells from this function, so they print the same text. Column 0 is
// "item N", and column 1 is "fine flour" on every third row and "office supplies" on the rest. The
// other columns hold two-decimal numbers: row 0, column 2 gives 1.25 + 35 = 36.25. None of the
// texts contains a comma, so the CSV written below needs no quoting.
std::string cellText(int r, int c) {
  if (c == 0) return "item " + std::to_string(r + 1);
  if (c == 1) return r % 3 ? "office supplies" : "fine flour";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", (r + 1) * 1.25 + c * 17.5);
  return text;
}

const Sheet& bigSheet() {
  // Allocated once and never freed, so the sheet is built only on the first call and not inside
  // any timing loop.
  static Sheet* sheet = [] {
    auto* s = new Sheet;
    s->autoRecalc = false;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) s->setInput(Ref{r, c}, cellText(r, c));
    s->freezeRows = 1;
    s->path = "bench.qusheet";
    return s;
  }();
  return *sheet;
}

// A directory for this process, named after its pid. create_directories does nothing if the
// directory already exists, so calling this repeatedly is harmless.
std::filesystem::path scratch() {
  auto dir = std::filesystem::temp_directory_path() / ("quern-pdf-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Returns 0 if pdfinfo cannot be run or prints no "Pages:" line, so a missing tool shows up as
// zero pages rather than an error.
int pageCount(const std::string& pdf) {
  std::string command = "pdfinfo '" + pdf + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return 0;
  char line[256];
  int pages = 0;
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  pclose(p);
  return pages;
}

void BM_PrintSheet10000x10(benchmark::State& state) {
  const Sheet& sheet = bigSheet();
  PdfOptions options;
  options.serifFont = kSerif;
  options.monoFont = kMono;
  const std::string out = (scratch() / "quern.pdf").string();
  for (auto _ : state) {
    std::string err;
    if (!exportSheetPdf(out, sheet, options, &err)) state.SkipWithError(err.c_str());
  }
  // Each iteration overwrites the same file, so the size and page count describe the last export.
  state.counters["file_bytes"] = double(std::filesystem::file_size(out));
  state.counters["pages"] = pageCount(out);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_PrintSheet10000x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibreOfficePdf10000x10(benchmark::State& state) {
  // command -v exits non-zero when soffice is not on the PATH.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("soffice is not installed");
    return;
  }
  const auto dir = scratch();
  const std::string csv = (dir / "sheet.csv").string();
  {
    std::ofstream f(csv);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) f << cellText(r, c) << (c + 1 < kCols ? ',' : '\n');
  }
  // A private profile, so a running LibreOffice or a first-start wizard
  // does not interfere.
  const std::string command = "soffice -env:UserInstallation=file://" + (dir / "lo-profile").string() +
                              " --headless --convert-to pdf --outdir '" + dir.string() + "' '" +
                              csv + "' >/dev/null 2>&1";
  // Each run starts LibreOffice anew and converts the CSV to sheet.pdf in the same directory,
  // overwriting the last one. That is also why the registration below limits the benchmark to
  // three iterations.
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("soffice failed");
  const auto pdf = dir / "sheet.pdf";
  // A failed conversion may leave no PDF behind, so size and pages are reported only if the file
  // exists.
  if (std::filesystem::exists(pdf)) {
    state.counters["file_bytes"] = double(std::filesystem::file_size(pdf));
    state.counters["pages"] = pageCount(pdf.string());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_LibreOfficePdf10000x10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace quern
