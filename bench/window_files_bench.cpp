// The window's clipboard at size, offscreen: pasting a 100,000-cell block at
// the cursor as one undo step (text parsed, every cell recorded and written,
// one recalculation), and copying it back as text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app.h"

namespace quern {
namespace {

std::string block(int rows, int cols) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c) text += '\t';
      text += c % 4 == 3 ? "word" + std::to_string(r) : std::to_string(r * 0.25 + c);
    }
    text += '\n';
  }
  return text;
}

// An App in an offscreen window with a scratch preference home.
std::unique_ptr<App> startApp() {
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("quern-bench-app-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "data/velmarsh/quern-sheets");
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  useOffscreenVideo();
  auto app = std::make_unique<App>();
  char name[] = "quern-sheets", flag[] = "--no-splash";
  char* argv[] = {name, flag, nullptr};
  if (app->start(2, argv) != -1) return nullptr;
  return app;
}

void BM_PasteBlock100kCells(benchmark::State& state) {
  std::unique_ptr<App> app = startApp();
  if (!app) {
    state.SkipWithError("no offscreen window");
    return;
  }
  setClipboardText(block(10000, 10));
  for (auto _ : state) {
    app->pasteFromClipboard();
    state.PauseTiming();
    app->sheet.clearAll();
    app->undoStack.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PasteBlock100kCells)->Unit(benchmark::kMillisecond);

void BM_CopyBlock100kCells(benchmark::State& state) {
  std::unique_ptr<App> app = startApp();
  if (!app) {
    state.SkipWithError("no offscreen window");
    return;
  }
  setClipboardText(block(10000, 10));
  app->pasteFromClipboard();
  app->anchor = Ref{0, 0};
  app->cursor = Ref{9999, 9};
  for (auto _ : state) app->copyToClipboard(false, true);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CopyBlock100kCells)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quern
