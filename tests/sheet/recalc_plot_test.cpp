// Plots placed by recalculation, drawn by a real R kernel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kernel/kernels.h"
#include "sheet/sheet.h"
#include "support/refs.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

using testing::at;

// Configures a live R kernel that writes 400 by 300 plots to a temporary directory for each
// process.
class RecalcPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips the tests where Rscript cannot run.
    if (system("Rscript -e 'invisible(1)' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no R";
    plotDir_ = fs::temp_directory_path() / ("quern-plots-" + std::to_string(::getpid()));
    fs::create_directories(plotDir_);
    // The kernel scripts are looked up next to the built executable.
    kernels_.kernelDir = (fs::path(QUERN_EXE).parent_path() / "kernels").string();
    kernels_.rPath = "Rscript";
    kernels_.plotDir = plotDir_.string();
    kernels_.plotWidth = 400;
    kernels_.plotHeight = 300;
    sheet_.kernels = &kernels_;
    sheet_.autoRecalc = false;
  }
  void TearDown() override {
    kernels_.stopAll();
    if (!plotDir_.empty()) fs::remove_all(plotDir_);
  }

  Kernels kernels_;  // outlives the sheet's use of it
  Sheet sheet_;
  fs::path plotDir_;
};

TEST_F(RecalcPlotTest, PlotCoversTheCellsOfItsPicture) {
  sheet_.setInput(at("A1"), "=R(\"plot(1:3)\")");
  // F1 lies right of the picture, so the used columns reach F while the rows come from the picture
  // alone.
  sheet_.setInput(at("F1"), "=A2");
  sheet_.recalc();
  // The last note is printed when the kernel fails.
  EXPECT_EQ(sheet_.value(at("A1")).text, "[plot]") << (sheet_.notes.empty() ? "" : sheet_.notes.back());
  const Spill* spill = sheet_.spillAt(at("E12"));
  ASSERT_NE(spill, nullptr);
  // 400 pixels over 96-wide columns needs five columns, A..E.
  EXPECT_EQ(rangeName(spill->area), "A1:E12");
  EXPECT_EQ(spill->plotWidth, 400);
  EXPECT_EQ(spill->plotHeight, 300);
  EXPECT_TRUE(fs::exists(spill->plotPath));
  EXPECT_EQ(sheet_.usedRows, 12);
  EXPECT_EQ(sheet_.usedCols, 6);

  // A typed cell under the picture blocks it.
  sheet_.setInput(at("C3"), "x");
  sheet_.recalc();
  // The blocked plot becomes an error and leaves no spill.
  EXPECT_EQ(sheet_.value(at("A1")).text, "#SPILL!");
  EXPECT_TRUE(sheet_.spills.empty());
}

}  // namespace
}  // namespace quern
