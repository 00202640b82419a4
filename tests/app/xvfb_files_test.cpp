// The real executable in a real X server, driven by xdotool: the clipboard
// against xclip, a zenity dialog answered by typing, quitting with a dialog
// open and on a signal. The script data/xvfb_files.py holds the cases.
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace quern::testing {
namespace {

using XvfbFiles = ScratchDirTest;

TEST_F(XvfbFiles, ClipboardDialogsAndQuitsAgainstRealClients) {
  ProgramSpec spec;
  spec.program = "/usr/bin/python3";
  spec.args = {std::string(QUERN_TESTDATA) + "/xvfb_files.py", QUERN_EXE, dir_.string()};
  ProgramRun run = runProgram(spec);
  if (run.exitCode == 77) GTEST_SKIP() << run.out;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

}  // namespace
}  // namespace quern::testing
