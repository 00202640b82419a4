// Kernel calls in the window with the kernel tests' stand-in as Julia: the
// window goes on drawing and taking keys while a call runs, the cell shows
// the pending mark and then the answer with its readers brought up to date,
// Esc stops a call, and a sheet from elsewhere runs its kernel code only once
// trusted (by ctrl T, or by saving it here), the record surviving a restart
// and a damaged record counting as no trust.
#include <filesystem>

#include "app/app_keys.h"
#include "app/chrome_support.h"

namespace quern::testing {
namespace {

std::string standIn() { return std::string(QUERN_SOURCE_DIR) + "/tests/kernel/data/stand_in_kernel.py"; }

class KernelWindow : public AppKeys {
 protected:
  bool startWithStandIn(const std::vector<std::string>& args = {}) {
    addConfig("julia_path = " + standIn() + "\n");
    if (!start(args)) return false;
    app().kernels.kernelDir = std::string(QUERN_SOURCE_DIR) + "/kernels";
    return true;
  }
  Value value(const std::string& ref) { return app().sheet.value(at(ref)); }
  // The pixels of a cell's rectangle near a colour.
  int cellPixelsNear(const std::string& ref, Color c) {
    Ref r = at(ref);
    float x = app().screenXOfCol(r.col), y = app().screenYOfRow(r.row);
    int n = 0;
    for (int j = int(y) + 2; j < int(y + app().rowHeightPx(r.row)) - 2; ++j)
      for (int i = int(x) + 2; i < int(x + app().colWidthPx(r.col)) - 2; ++i) {
        Color p = pixel(i, j);
        if (std::abs(p.r - c.r) <= 24 && std::abs(p.g - c.g) <= 24 && std::abs(p.b - c.b) <= 24) ++n;
      }
    return n;
  }
  void writeSheet(const std::string& name, const std::string& body) {
    write(path(name), "# quern sheet 1\n" + body);
  }
};

TEST_F(KernelWindow, ASlowCallLeavesTheWindowDrawingAndTakingKeys) {
  ASSERT_TRUE(startWithStandIn());
  enter("=JULIA(\"nap:6\")");
  go("B1");
  enter("=A1&\"!\"");
  frame();
  EXPECT_TRUE(value("A1").isPending());
  EXPECT_TRUE(value("B1").isPending()) << "its reader waits with it";
  EXPECT_GT(cellPixelsNear("A1", palette::kMuted), 0) << "the mark is drawn, muted";
  EXPECT_EQ(cellPixelsNear("A1", palette::kBlood), 0) << "never as an error";
  for (int i = 0; i < 250 && app().kernels.runningSince(Lang::Julia) == 0; ++i) {
    pass();  // the kernel starts, greets, and takes the request
    delayMs(20);
  }
  EXPECT_NE(app().kernelStatusText().find("Julia busy"), std::string::npos) << app().kernelStatusText();

  // Twenty cursor moves, each taken and drawn while the call runs (how fast
  // is the frame-latency benchmark's to say).
  go("C1");
  for (int i = 0; i < 20; ++i) {
    pushKey(Key::Down);
    frame();
    EXPECT_EQ(refName(app().cursor), "C" + std::to_string(i + 2));
  }
  EXPECT_TRUE(app().kernels.busy()) << "the call was still running";
  EXPECT_TRUE(value("A1").isPending());

  settle();
  EXPECT_EQ(value("A1").text, "napped 6");
  EXPECT_EQ(value("B1").text, "napped 6!");
  frame();
  EXPECT_EQ(app().kernelStatusText(), "Julia");
}

TEST_F(KernelWindow, EscStopsARunningCallAndTheCellSaysWhy) {
  ASSERT_TRUE(startWithStandIn());
  enter("=JULIA(\"nap:30\")");
  for (int i = 0; i < 250 && app().kernels.runningSince(Lang::Julia) == 0; ++i) {
    pass();
    delayMs(20);
  }
  delayMs(200);
  uint64_t start = ticksMs();
  key(Key::Escape);
  settle(5000);
  EXPECT_LT(ticksMs() - start, 2500u);
  EXPECT_EQ(value("A1").text, "#KERNEL!");
  EXPECT_EQ(app().sheet.notes.back(), "A1: Julia: stopped");

  // With nothing running, Esc is itself again: it collapses a selection.
  key(Key::Right, false, true);
  key(Key::Escape);
  EXPECT_EQ(app().anchor.col, app().cursor.col);
  EXPECT_EQ(app().status, "stopping 1 kernel call") << "no second stop";
  EXPECT_EQ(command("stop"), "no kernel call is running");
}

TEST_F(KernelWindow, AnUntrustedSheetShowsNotRunMarksUntilCtrlTTrustsIt) {
  writeSheet("mailed.qusheet", "A1\t=JULIA(\"echo:ran\")\nA2\t=A1&\"?\"\nA3\t=1+1\n");
  ASSERT_TRUE(startWithStandIn({path("mailed.qusheet")}));
  settle();
  EXPECT_TRUE(value("A1").isNotRun());
  EXPECT_TRUE(value("A2").isNotRun());
  EXPECT_EQ(value("A3").num, 2) << "everything else works";
  EXPECT_EQ(app().kernels.calls, 0);
  EXPECT_TRUE(app().trustPrompt);
  app().statusUntil = 0;  // past the "opened" note
  frame();
  EXPECT_GT(cellPixelsNear("A1", palette::kMuted), 0);

  key(Key::T, true);
  settle();
  EXPECT_EQ(value("A1").text, "ran");
  EXPECT_EQ(value("A2").text, "ran?");
  EXPECT_FALSE(app().trustPrompt);

  // Trusted on record: a later start opens it trusted.
  app_.reset();
  ASSERT_TRUE(startWithStandIn({path("mailed.qusheet")}));
  settle();
  EXPECT_EQ(value("A1").text, "ran");
}

TEST_F(KernelWindow, SavingASheetMakesItTrustedAndADamagedRecordTrustsNothing) {
  writeSheet("theirs.qusheet", "A1\t=JULIA(\"echo:mine\")\n");
  ASSERT_TRUE(startWithStandIn({path("theirs.qusheet")}));
  settle();
  EXPECT_TRUE(value("A1").isNotRun());
  command("w");
  settle();
  EXPECT_EQ(value("A1").text, "mine") << "saved by this user here";
  app_.reset();
  ASSERT_TRUE(startWithStandIn({path("theirs.qusheet")}));
  settle();
  EXPECT_EQ(value("A1").text, "mine");

  // A record and key that are nonsense: nothing is trusted, nothing breaks.
  app_.reset();
  write(prefDir_ + "/trusted-sheets", std::string("\0\xff garbage\n", 11) + std::string(300, 'z'));
  write(prefDir_ + "/trust.key", "not a key");
  ASSERT_TRUE(startWithStandIn({path("theirs.qusheet")}));
  settle();
  EXPECT_TRUE(value("A1").isNotRun());
  command("w");  // saving makes a new key and a sound record
  settle();
  EXPECT_EQ(value("A1").text, "mine");
  app_.reset();
  ASSERT_TRUE(startWithStandIn({path("theirs.qusheet")}));
  settle();
  EXPECT_EQ(value("A1").text, "mine");
}

TEST_F(KernelWindow, ASheetInATrustedFolderRunsAtOnce) {
  std::filesystem::create_directories(path("work"));
  write(path("work/ours.qusheet"), "# quern sheet 1\nA1\t=JULIA(\"echo:trusted folder\")\n");
  addConfig("julia_path = " + standIn() + "\ntrusted_dirs = /nonexistent ; " + path("work") + "\n");
  ASSERT_TRUE(start({path("work/ours.qusheet")}));
  app().kernels.kernelDir = std::string(QUERN_SOURCE_DIR) + "/kernels";
  app().sheet.recalc();  // the shims are found now
  settle();
  EXPECT_EQ(value("A1").text, "trusted folder");
  EXPECT_FALSE(app().trustPrompt);
}

}  // namespace
}  // namespace quern::testing
