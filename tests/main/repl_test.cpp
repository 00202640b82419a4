// The --repl mode end to end through the executable, with a scratch per-user
// directory whose configuration names the interpreters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/run_program.h"
#include "support/scratch_home.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::logLines;
using testing::ProgramRun;

class Repl : public testing::ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    writeConfig(std::string("python_path = /usr/bin/python3\n") + "julia_path = " + QUERN_SOURCE_DIR +
                "/tests/kernel/data/stand_in_kernel.py\n" + "decimals = 2\n");
  }
};

// Traced: sd(1:9) prints 2.74 at two decimals. Blank lines, whitespace-only lines and the
// assignment print nothing. stop('bad') prints error: bad and sets exit code 9, yet the lines
// after it still run. The padded quit ends input, so 1 + 1 never prints.
TEST_F(Repl, RLinesGoToOneKernelAndAFailureGivesNine) {
  ProgramRun r = run({"--repl", "r"},
                    "sd(1:9)\n\n   \nx <- c(1.5, 2)\nrbind(x, x)\nprint('hi')\nstop('bad')\n"
                      "x[2] * 10\n  quit  \n1 + 1\n");
  EXPECT_EQ(r.exitCode, 9) << r.err;
  EXPECT_EQ(r.out,
            "2.74\n"
            "x  1.50  2.00\n"
            "x  1.50  2.00\n"
            "[1] \"hi\"\n"
            "error: bad\n"
            "20.00\n");
  // A REPL run creates the plots directory under the preference directory.
  EXPECT_TRUE(fs::is_directory(prefDir_ + "/plots"));
}

TEST_F(Repl, PythonWithNumPyAndPandas) {
  ProgramRun r = run({"--repl", "py"},
                    "import math\nmath.sqrt(16)\nprint('hi')\nnp.arange(3)\n"
                      "pd.DataFrame({'a': [1, 2]})\ny = 5\ny\nbye\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "4.00\nhi\n0.00\n1.00\n2.00\n1.00\n2.00\n5.00\n");
}

TEST_F(Repl, LanguageDefaultsToRWhenAnOptionFollows) {
  // R is chosen when an option follows --repl, and input of blank lines prints and logs nothing.
  ProgramRun r = run({"--repl", "--check", "missing.qusheet"}, "\n\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{});
  ProgramRun quick = run({"--repl"}, "1 + 2\n");
  EXPECT_EQ(quick.exitCode, 0) << quick.err;
  EXPECT_EQ(quick.out, "3.00\n");
}

TEST_F(Repl, UnknownLanguageExitsEight) {
  ProgramRun r = run({"--repl", "Cobol"}, "1\n");
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"unknown language: Cobol"});
}

// Language names match in any case, but only lowercase quit ends input. Quit goes to the kernel,
// fails and gives exit code 9, and echo:three never runs.
TEST_F(Repl, QuitIsExactAndOtherCasesReachTheKernel) {
  ProgramRun r = run({"--repl", "JULIA"}, "echo:one\nQuit\necho:two\nquit\necho:three\n");
  EXPECT_EQ(r.exitCode, 9) << r.err;
  EXPECT_EQ(r.out, "one\nerror: unknown code Quit\ntwo\n");
}

// This configuration replaces the one from SetUp. Every line fails with the same start error,
// which names the tried path.
TEST_F(Repl, AKernelThatCannotStartFailsEachLine) {
  writeConfig("r_path = /nonexistent/Rscript\n");
  ProgramRun r = run({"--repl", "r"}, "1\n2\n");
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.out.rfind("error: R would not start: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("(tried '/nonexistent/Rscript')\nerror: R would not start"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quern
