/*
 * Runs the executable through runQuern and runProgram and checks how the command line picks what
 * to do. It covers the exact help text on standard error, --check on the empty sheet, the window
 * path when no headless option is given, and options that are passed over. Each case starts its
 * own process, so no state carries from one run to the next.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "support/run_program.h"

namespace quern {
namespace {

using testing::logLines;
using testing::runQuern;

// The expected help, one entry per logged line. The test compares both the count and the order, so
// a new usage line must be added here as well.
const char* const kHelp[] = {
    "quern sheets -- a gothic spreadsheet with a statistician's disposition",
    "",
    "  quern-sheets [file.qusheet | file.csv]",
    "  quern-sheets --eval \"=R('mean(x)', A1:A9)\" file.qusheet",
    "  quern-sheets --csv out.csv [--formulas] file.qusheet",
    "  quern-sheets --check [--no-kernels] file.qusheet",
    "  quern-sheets --no-splash file.qusheet",
    "  quern-sheets --pdf out.pdf file.qusheet",
    "  quern-sheets --functions",
    "  echo \"sd(1:9)\" | quern-sheets --repl r",
  "  quern-sheets --xlsx out.xlsx file.qusheet",
  "  quern-sheets --to-excel \"=SD(A1:A9)\"",
  "  quern-sheets --from-excel \"=STDEV(A1:A9)\"",
};

TEST(Driver, HelpTextIsExact) {
  // In each list the help flag comes before --check or --eval, so help still wins when a headless
  // option follows it. A --formulas ahead of -h does not stop it either.
  for (auto args : {std::vector<std::string>{"--help"}, {"-h"}, {"--help", "--check", "x"},
                    {"--formulas", "-h", "--eval", "=1"}}) {
    auto run = runQuern(args);
    EXPECT_EQ(run.exitCode, 0);
    auto lines = logLines(run.err);
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of lines when the
    // count is wrong.
    ASSERT_EQ(lines.size(), std::size(kHelp)) << run.err;
    for (size_t i = 0; i < std::size(kHelp); ++i) EXPECT_EQ(lines[i], kHelp[i]);
    // The help goes to standard error only.
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(Driver, CheckOnTheEmptySheet) {
  auto run = runQuern({"--check"});
  EXPECT_EQ(run.exitCode, 0);
  // The summary gives rows x columns after two spaces. With no file, the sheet is 0 by 0.
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"ok  0 x 0"});
}

TEST(Driver, WithoutAHeadlessOptionTheWindowIsChosen) {
  // No display to open it on: the window's start-up says why and returns 1.
  for (auto args : {std::vector<std::string>{}, {"--formulas", "book.qusheet"}, {"--no-splash"}}) {
    testing::ProgramSpec spec;
    spec.args = args;
    // Forcing the x11 driver while both display variables are empty makes SDL_Init fail. That lets
    // the test confirm the window path was taken without opening a window.
    spec.env = {{"SDL_VIDEO_DRIVER", "x11"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    auto run = testing::runProgram(spec);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("SDL_Init: "), std::string::npos) << run.err;
  }
}

TEST(Driver, HelpAfterAHeadlessOptionIsIgnored) {
  // The same output as --check alone: --help after a headless option changes nothing.
  auto run = runQuern({"--check", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"ok  0 x 0"});
}

TEST(Driver, UnknownOptionsAreIgnored) {
  // -x, --bogus and a lone -- are all skipped, and --check still runs on the empty sheet.
  auto run = runQuern({"--bogus", "-x", "--check", "--"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"ok  0 x 0"});
}

}  // namespace
}  // namespace quern
