// The window, offscreen with the software renderer: time to the first
// frame, frame time near row 1 and row 1,000,000 of a million-row sheet with
// ten own column widths and row heights, and the text engine's shaping and
// glyph cache, cold and warm.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

using namespace quern;

// A preference home of its own with a quiet configuration: no start-up mark,
// no kernels.
void prepareHome() {
  static std::string home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quern-bench-app-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::string();
    std::filesystem::create_directories(pattern + "/velmarsh/quern-sheets");
    Config c;
    c.splash = false;
    c.r_path = c.python_path = c.julia_path = "/nonexistent";
    c.save(pattern + "/velmarsh/quern-sheets/quern-sheets.cfg");
    return pattern;
  }();
  setEnvironment("XDG_DATA_HOME", home);
  useOffscreenVideo();
}

std::unique_ptr<App> startApp(const std::string& file) {
  prepareHome();
  auto app = std::make_unique<App>();
  std::string name = "quern-sheets", f = file;
  char* argv[] = {name.data(), f.empty() ? nullptr : f.data(), nullptr};
  if (app->start(f.empty() ? 1 : 2, argv) != -1) return nullptr;
  return app;
}

void drawFrame(App& app) {
  app.redraw = true;
  app.loopPass(0);
}

void BM_TimeToFirstFrame(benchmark::State& state) {
  std::string file = std::string(QUERN_SOURCE_DIR) + "/examples/basics.qusheet";
  for (auto _ : state) {
    auto app = startApp(file);
    if (!app) {
      state.SkipWithError("the window did not start");
      return;
    }
    drawFrame(*app);
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TimeToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// One app for the frame benchmarks: a million numbers in column A and ten own
// widths and heights spread over the sheet.
App* millionRowApp() {
  static std::unique_ptr<App> app = [] {
    auto a = startApp("");
    if (!a) return a;
    Sheet& s = a->sheet;
    s.autoRecalc = false;
    for (int32_t r = 0; r < 1000000; ++r) s.setInput(Ref{r, 0}, std::to_string(r % 977));
    for (int i = 0; i < 10; ++i) {
      s.setColWidth(i * 3 + 1, 60.0f + 10 * i);
      s.setRowHeight(i * 99991, 20.0f + 4 * i);
    }
    s.recalc();
    return a;
  }();
  return app.get();
}

void BM_FrameAtRow(benchmark::State& state) {
  App* app = millionRowApp();
  if (!app) {
    state.SkipWithError("the window did not start");
    return;
  }
  app->moveTo(Ref{int32_t(state.range(0)), 0}, false);
  for (auto _ : state) drawFrame(*app);
}
BENCHMARK(BM_FrameAtRow)->Arg(0)->Arg(999999)->Unit(benchmark::kMillisecond);

void BM_MoveCursorAtRow(benchmark::State& state) {
  App* app = millionRowApp();
  if (!app) {
    state.SkipWithError("the window did not start");
    return;
  }
  int32_t row = int32_t(state.range(0));
  bool down = true;
  for (auto _ : state) {
    app->moveTo(Ref{down ? row + 1 : row, 0}, false);
    benchmark::DoNotOptimize(app->screenYOfRow(app->cursor.row));
    benchmark::DoNotOptimize(app->rowAtScreenY(400));
    down = !down;
  }
}
BENCHMARK(BM_MoveCursorAtRow)->Arg(0)->Arg(999998);

// The text engine on a window of its own.
struct Engine {
  Window window;
  TextEngine text;
  bool ok = false;
  Engine() {
    useOffscreenVideo();
    std::string err;
    ok = platformInit(&err) && window.open(WindowSpec{"bench", 320, 200, false, false}, &err) &&
         text.init(&window, &err) &&
         text.loadFace(FaceSlot::Serif, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 19, 400, &err);
    if (ok) text.setFeatures("calt,liga,kern,tnum");
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

void BM_ShapeCold(benchmark::State& state) {
  Engine& e = engine();
  if (!e.ok) return state.SkipWithError("no DejaVu Serif");
  int64_t i = 0;
  for (auto _ : state) {
    // A new string every time: a miss, shaped by HarfBuzz.
    benchmark::DoNotOptimize(e.text.shape(FaceSlot::Serif, "value " + std::to_string(i++) + " of the mean").penX);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShapeCold);

void BM_ShapeWarm(benchmark::State& state) {
  Engine& e = engine();
  if (!e.ok) return state.SkipWithError("no DejaVu Serif");
  const std::string words[4] = {"12.5", "stopping distance", "#DIV/0!", "0.9875"};
  for (const std::string& w : words) e.text.shape(FaceSlot::Serif, w);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(e.text.shape(FaceSlot::Serif, words[i++ & 3]).penX);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShapeWarm);

// Rasterising and uploading the glyphs of one line after the caches were
// dropped (cold), and looking them up again (warm).
void glyphsOfLine(benchmark::State& state, bool cold) {
  Engine& e = engine();
  if (!e.ok) return state.SkipWithError("no DejaVu Serif");
  const std::string line = "The quick brown fox jumps over 1234567890 lazy dogs";
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      e.text.dropCaches();
      state.ResumeTiming();
    }
    const ShapedLine& shaped = e.text.shape(FaceSlot::Serif, line);
    for (size_t g = 0; g < shaped.glyphs.size(); ++g)
      benchmark::DoNotOptimize(e.text.glyph(FaceSlot::Serif, shaped.glyphs[g].glyph, int(g & 3)));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GlyphsCold(benchmark::State& state) { glyphsOfLine(state, true); }
BENCHMARK(BM_GlyphsCold)->Unit(benchmark::kMicrosecond);

void BM_GlyphsWarm(benchmark::State& state) { glyphsOfLine(state, false); }
BENCHMARK(BM_GlyphsWarm)->Unit(benchmark::kMicrosecond);

}  // namespace
