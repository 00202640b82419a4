// Runs the real App in-process under the offscreen video driver with the
// software renderer: a scratch preference home and configuration per test,
// events injected through the platform's push helpers, one loop pass at a
// time, and the frame read back as RGBA pixels.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/system.h"
#include "platform/window.h"
#include "sheet/color.h"
#include "support/temp_dir.h"

namespace quern::testing {

// No start-up mark and no kernels unless a test asks: frames are then drawn
// only from what the test did.
inline const char kQuietConfig[] = "splash = 0\nr_path = /nonexistent/Rscript\n"
                                   "python_path = /nonexistent/python3\njulia_path = /nonexistent/julia\n";

// A file dialog asked for in a test is cancelled at once instead of showing
// a real one (a test that answers dialogs installs its own interceptor).
inline void cancelEveryDialog(const ShownDialog& d) { d.callback(d.userdata, ""); }

class AppHarness : public ScratchDirTest {
 protected:
  AppHarness() : ScratchDirTest("quern-app-") {}

  void SetUp() override {
    ScratchDirTest::SetUp();
    prefDir_ = (dir_ / "data/velmarsh/quern-sheets").string();
    writeConfig(kQuietConfig);
    interceptDialogs(cancelEveryDialog);
  }

  void TearDown() override {
    app_.reset();  // shutdown saves the configuration into the scratch home
    interceptDialogs(nullptr);
    ScratchDirTest::TearDown();
  }

  std::string configPath() const { return prefDir_ + "/quern-sheets.cfg"; }
  void writeConfig(const std::string& text) const {
    std::filesystem::create_directories(prefDir_);
    write(configPath(), text);
  }
  void addConfig(const std::string& text) const { writeConfig(std::string(kQuietConfig) + text); }

  // Starts App as the executable would with these arguments; false (and a
  // test failure) when start-up ended with an exit code.
  bool start(const std::vector<std::string>& args = {}) {
    prepare();
    app_ = std::make_unique<App>();
    std::vector<std::string> argv = {"quern-sheets"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> ptrs;
    for (std::string& a : argv) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    startCode_ = app_->start(int(argv.size()), ptrs.data());
    EXPECT_EQ(startCode_, -1) << "App::start ended with an exit code";
    return startCode_ == -1;
  }

  // The platform forgets its hints when it shuts down: set them per start.
  void prepare() {
    setEnvironment("XDG_DATA_HOME", path("data"));
    setEnvironment("HOME", path("home"));
    useOffscreenVideo();
  }

  App& app() { return *app_; }

  // One loop pass without waiting for events that are not there.
  void pass() { app_->loopPass(0); }

  // One pass that certainly draws; keeps its pixels.
  void frame() {
    app_->captureFrame = true;
    app_->redraw = true;
    app_->loopPass(0);
  }

  // Loop passes until no kernel request is queued or running (at most ms).
  void settle(int ms = 60000) {
    uint64_t start = ticksMs();
    while (app_->kernels.busy() && ticksMs() - start < uint64_t(ms)) {
      app_->loopPass(0);
      delayMs(2);
    }
    app_->loopPass(0);
  }

  Color pixel(int x, int y) const {
    const App& a = *app_;
    if (x < 0 || y < 0 || x >= a.frameWidth || y >= a.frameHeight) return Color{0, 0, 0, 0};
    const uint8_t* p = a.frame.data() + (size_t(y) * a.frameWidth + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
  }

  // How many pixels of a rectangle have exactly this colour.
  int count(int x, int y, int w, int h, Color c) const {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        Color p = pixel(i, j);
        if (p.r == c.r && p.g == c.g && p.b == c.b) ++n;
      }
    return n;
  }

  std::unique_ptr<App> app_;
  std::string prefDir_;
  int startCode_ = 0;
};

inline bool sameRgb(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

inline ::testing::AssertionResult rgbIs(Color got, Color want) {
  if (sameRgb(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel is " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                       << ", wanted " << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

}  // namespace quern::testing
