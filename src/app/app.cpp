/*
 * Brings the application up, runs it and tears it down. run calls start, which returns -1 when the
 * loop may begin, or else an exit code after cleaning up. start brings up, in order, the platform,
 * window, configuration, zoom, fonts, kernel settings and sheet defaults, then opens a file
 * argument and announces kept work. shutdown acts at most once, from run or the destructor, and
 * only once the platform has started: it saves the configuration, waits for the background keep
 * write, then releases resources before the window closes.
 */
#include "app/app.h"

#include <algorithm>

#include "platform/directory.h"


namespace quern {

namespace {

const char kConfigName[] = "quern-sheets.cfg";

// Matches whole arguments only: "--no-splash=1" does not count as the flag.
bool argGiven(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == flag) return true;
  return false;
}

// The first argument that is not an option: the file to open.
std::string fileArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-' && argv[i][0] != '\0') return argv[i];
  return "";
}

}  // namespace

App::App() = default;

App::~App() { shutdown(); }

int App::run(int argc, char** argv) {
  int code = start(argc, argv);
  // A non-negative code means start failed and has already released what it opened, so the loop
  // never runs.
  if (code >= 0) return code;
  loop();
  shutdown();
  return kExitOk;
}

int App::start(int argc, char** argv) {
  bool noSplash = argGiven(argc, argv, "--no-splash");
  std::string err;
  if (!platformInit(&err)) {
    logLine("SDL_Init: " + err);
    return kExitNoWindow;
  }
  platformStarted_ = true;
  shutDown_ = false;
  if (!window.open(WindowSpec{"quern sheets", 1180, 760, true, true}, &err)) {
    logLine("window: " + err);
    platformQuit();
    platformStarted_ = false;
    return kExitNoWindow;
  }
  window.setVsync(true);
  window.setMinimumSize(520, 360);
  window.startTextInput();
  window.createCursors();

  prefDir = preferenceDirectory("velmarsh", "quern-sheets");
  config.load(prefFile(kConfigName));

  displayScale = window.displayScale();
  // Zoom is clamped too, so scale stays between 0.5 × 0.25 = 0.125 and 8 × 4 = 32.
  if (displayScale < 0.5f || displayScale > 8) displayScale = 1;
  zoom = std::clamp(config.zoom, 0.25f, 4.0f);
  scale = displayScale * zoom;

  if (!initFonts(&err)) {
    showErrorBox("quern sheets", err, &window);
    shutdown();
    return kExitNoFonts;
  }

  std::string base = executableDirectory();
  // The name is appended with no separator added, so a non-empty executable directory must already
  // end in one.
  kernels.kernelDir = base.empty() ? std::string("kernels") : base + "kernels";
  kernels.rPath = config.r_path;
  kernels.pythonPath = config.python_path;
  kernels.juliaPath = config.julia_path;
  kernels.timeoutMs = config.kernel_timeout;
  kernels.plotWidth = config.plot_width;
  kernels.plotHeight = config.plot_height;
  session = newSessionName();
  kernels.usePlotFolder(prefFile("plots"), session);

  sheet.decimals = config.decimals;
  sheet.dateFormat = config.date_format;
  sheet.kernels = &kernels;
  sheet.defaultColWidth = config.col_width;
  sheet.defaultRowHeight = config.row_height;
  sheet.autoRecalc = config.auto_recalc;

  if (config.splash && config.splash_ms > 0 && !noSplash) {
    splashStart = nowMs();
    splashEnd = splashStart + uint64_t(config.splash_ms);
    render();
  }

  std::string file = fileArgument(argc, argv);
  if (!file.empty()) doOpen(file);
  announceKeptWork();
  whenDisplayLost(&App::keepAtDisplayLoss, this);

  // A note set during start, such as one from doOpen, stays at least three seconds past the end of
  // the start-up mark.
  if (splashEnd != 0) statusUntil = splashEnd + 3000;
  running = true;
  redraw = true;
  return -1;
}

void App::shutdown() {
  // Guards the second call: run calls shutdown, and the destructor calls it again.
  if (shutDown_ || !platformStarted_) return;
  shutDown_ = true;
  // Unregistered first, so a display loss during teardown no longer calls into this object.
  whenDisplayLost(nullptr, nullptr);
  config.save(prefFile(kConfigName));  // a failed write keeps the old file whole
  keepWrite.wait();
  // Work the user saved or chose to discard is no longer anyone's to recover.
  if (!keptAtQuit) removeFile(keptPath());
  closeDialogs();  // no answer may reach this object once it is gone
  kernels.stopAll();
  dropPlotTextures();
  vertices.clear();
  indices.clear();
  text.release();  // the atlas lives on the renderer
  window.close();
  platformQuit();
  platformStarted_ = false;
}

void App::note(const std::string& message) {
  status = message;
  statusUntil = nowMs() + 4500;
  if (!message.empty()) sheet.note(message);
  redraw = true;
}

// With no preference directory, the file is named bare and resolves against the working directory.
std::string App::prefFile(const std::string& name) const { return prefDir.empty() ? name : prefDir + name; }

uint64_t App::nowMs() const { return ticksMs(); }

}  // namespace quern
