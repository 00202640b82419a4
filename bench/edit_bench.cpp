// Editing a cell in a sheet of 200,000 formulas, from Enter to the next
// frame, beside its parts: the full recalculation every change ends in,
// drawing one frame, and recalculation when the formulas share their texts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/events.h"
#include "platform/window.h"

namespace {

constexpr int kFormulas = 200000;

// One window for every benchmark here: start-up and filling the sheet are
// not what is measured.
quern::App& benchApp() {
  static std::unique_ptr<quern::App> app = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quern-edit-bench-XXXXXX").string();
    std::string home = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    std::string pref = home + "/data/velmarsh/quern-sheets";
    std::filesystem::create_directories(pref);
    std::ofstream(pref + "/quern-sheets.cfg") << "splash = off\n";
    quern::useOffscreenVideo();
    auto a = std::make_unique<quern::App>();
    char name[] = "quern-sheets";
    char* argv[] = {name, nullptr};
    if (a->start(1, argv) != -1) std::abort();
    // Column A holds numbers, B and C formulas over them: 200,000 formulas.
    quern::Sheet& s = a->sheet;
    s.autoRecalc = false;
    for (int r = 0; r < kFormulas / 2; ++r) {
      std::string row = std::to_string(r + 1);
      s.setInput(quern::Ref{r, 0}, std::to_string(r % 97));
      s.setInput(quern::Ref{r, 1}, "=A" + row + "*2+1");
      s.setInput(quern::Ref{r, 2}, "=B" + row + "-A1");
    }
    s.autoRecalc = true;
    s.recalc();
    a->loopPass(0);
    return a;
  }();
  return *app;
}

// Types a number into A1 and presses Enter; the pass dispatches both events
// (the commit and its recalculation) and draws the frame.
void BM_EditCellEnterToFrame(benchmark::State& state) {
  quern::App& a = benchApp();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.moveTo(quern::Ref{0, 0}, false);
    quern::pushText(std::to_string(++i % 1000));
    a.loopPass(0);  // the edit opens; its frame is not part of the measure
    quern::pushKey(quern::Key::Enter);
    state.ResumeTiming();
    a.loopPass(0);
  }
  state.counters["formulas"] = kFormulas;
}
BENCHMARK(BM_EditCellEnterToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecalcAll(benchmark::State& state) {
  quern::App& a = benchApp();
  for (auto _ : state) a.sheet.recalc();
}
BENCHMARK(BM_RecalcAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFrame(benchmark::State& state) {
  quern::App& a = benchApp();
  for (auto _ : state) {
    a.redraw = true;
    a.loopPass(0);
  }
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The undo of that edit: inputs restored with recalculation paused, then one.
void BM_UndoRedoEdit(benchmark::State& state) {
  quern::App& a = benchApp();
  a.moveTo(quern::Ref{0, 0}, false);
  quern::pushText("7");
  quern::pushKey(quern::Key::Enter);
  a.loopPass(0);
  for (auto _ : state) {
    a.undo();
    a.redo();
  }
}
BENCHMARK(BM_UndoRedoEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same count of formulas sharing a few texts, so the sheet's formula
// cache holds them all: what recalculation costs without re-parsing.
void BM_RecalcAllSharedTexts(benchmark::State& state) {
  static quern::Sheet* sheet = [] {
    auto* s = new quern::Sheet();
    s->autoRecalc = false;
    for (int r = 0; r < kFormulas / 2; ++r) {
      s->setInput(quern::Ref{r, 0}, std::to_string(r % 97));
      s->setInput(quern::Ref{r, 1}, "=A$1*2+1");
      s->setInput(quern::Ref{r, 2}, "=A$2-A$1");
    }
    s->recalc();
    return s;
  }();
  for (auto _ : state) sheet->recalc();
}
BENCHMARK(BM_RecalcAllSharedTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// A frame for a cursor move while a kernel call runs (the kernel tests'
// stand-in, asleep in its request): the loop neither waits for the answer
// nor polls it for long.
void BM_FrameWhileKernelRuns(benchmark::State& state) {
  quern::App& a = benchApp();
  a.kernels.juliaPath = std::string(QUERN_SOURCE_DIR) + "/tests/kernel/data/stand_in_kernel.py";
  a.kernels.kernelDir = std::string(QUERN_SOURCE_DIR) + "/kernels";
  static int runs = 0;  // the library runs this more than once: a new call each time
  if (runs++ == 0) a.kernels.restart(quern::Lang::Julia);
  a.moveTo(quern::Ref{0, 6}, false);
  quern::pushText("=JULIA(\"nap:" + std::to_string(600 + runs) + "\")");
  quern::pushKey(quern::Key::Enter);
  for (int i = 0; i < 500 && a.kernels.runningSince(quern::Lang::Julia) == 0; ++i) {
    a.loopPass(0);
    quern::delayMs(10);
  }
  if (a.kernels.runningSince(quern::Lang::Julia) == 0) {
    std::string why = "the call did not start: " + a.sheet.input(quern::Ref{0, 6}) + " shows " +
                      a.sheet.value(quern::Ref{0, 6}).display(-1) + "; " + a.kernels.status(quern::Lang::Julia) + "; " + (a.sheet.notes.empty() ? "" : a.sheet.notes.back());
    state.SkipWithError(why.c_str());
  }
  bool down = true;
  for (auto _ : state) {
    quern::pushKey(down ? quern::Key::Down : quern::Key::Up);
    down = !down;
    a.loopPass(0);
  }
  if (!a.kernels.busy()) state.SkipWithError("the call ended early");
  a.kernels.stopRequests();
  while (a.kernels.busy()) a.loopPass(5);
}
BENCHMARK(BM_FrameWhileKernelRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kMillion = 1000000;

// Two columns of a million numbers with CORREL over both and AVERAGE over
// the first: an edit inside both ranges reruns both aggregates, each of
// which reads a million numbers.
// Run last: it takes over the window the other benchmarks share.
quern::App& millionApp() {
  static quern::App* app = [] {
    quern::App* a = &benchApp();
    a->newSheet();
    quern::Sheet& s = a->sheet;
    s.autoRecalc = false;
    for (int r = 0; r < kMillion; ++r) {
      s.setInput(quern::Ref{r, 0}, std::to_string(r % 89));
      s.setInput(quern::Ref{r, 1}, std::to_string((r * 7) % 113));
    }
    s.setInput(quern::Ref{0, 3}, "=CORREL(A1:A1000000,B1:B1000000)");
    s.setInput(quern::Ref{1, 3}, "=AVERAGE(A1:A1000000)");
    s.autoRecalc = true;
    s.recalc();
    a->loopPass(0);
    return a;
  }();
  return *app;
}

// CPU time from Enter to the next frame for an edit of A5.
void BM_EditInsideMillionRowRanges(benchmark::State& state) {
  quern::App& a = millionApp();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.moveTo(quern::Ref{4, 0}, false);
    quern::pushText(std::to_string(++i % 1000));
    a.loopPass(0);
    quern::pushKey(quern::Key::Enter);
    state.ResumeTiming();
    a.loopPass(0);
  }
  if (a.sheet.value(quern::Ref{1, 3}).isError()) state.SkipWithError("the average went wrong");
  state.counters["rows"] = kMillion;
}
BENCHMARK(BM_EditInsideMillionRowRanges)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

