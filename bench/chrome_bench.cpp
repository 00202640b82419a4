// The status bar over a selection of a million numbers: a frame reuses the
// counted statistics; counting happens once per change of sheet or selection.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/window.h"

namespace {

// One offscreen App with column A holding 1,000,000 numbers, all selected.
quern::App* millionRowApp() {
  static std::unique_ptr<quern::App> app = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quern-bench-app-XXXXXX").string();
    std::string home = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    std::string pref = home + "/data/velmarsh/quern-sheets";
    std::filesystem::create_directories(pref);
    std::ofstream(pref + "/quern-sheets.cfg") << "splash = off\nr_path = /nonexistent\npython_path = /nonexistent\n";
    quern::useOffscreenVideo();
    auto a = std::make_unique<quern::App>();
    char name[] = "quern-sheets";
    char* argv[] = {name, nullptr};
    if (a->start(1, argv) != -1) return std::unique_ptr<quern::App>();
    a->sheet.autoRecalc = false;
    for (int32_t r = 0; r < 1000000; ++r) a->sheet.setInput(quern::Ref{r, 0}, std::to_string(r % 97));
    a->sheet.recalc();
    a->anchor = quern::Ref{};
    a->cursor = quern::Ref{999999, 0};
    return a;
  }();
  return app.get();
}

void BM_FrameOverMillionRowSelection(benchmark::State& state) {
  quern::App* a = millionRowApp();
  if (!a) {
    state.SkipWithError("no offscreen window");
    return;
  }
  a->render();  // the one count
  for (auto _ : state) a->render();
  state.counters["scans"] = double(a->stats.scans);
}
BENCHMARK(BM_FrameOverMillionRowSelection)->Unit(benchmark::kMillisecond);

void BM_CountMillionRowSelection(benchmark::State& state) {
  quern::App* a = millionRowApp();
  if (!a) {
    state.SkipWithError("no offscreen window");
    return;
  }
  for (auto _ : state) {
    a->sheet.bumpRevision();  // as after an edit
    benchmark::DoNotOptimize(a->selectionStats().sum);
  }
}
BENCHMARK(BM_CountMillionRowSelection)->Unit(benchmark::kMillisecond);

}  // namespace
