// The --repl mode end to end through the executable, with a scratch per-user
// directory whose configuration names the interpreters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/run_program.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::logLines;
using testing::ProgramRun;
using testing::ProgramSpec;
using testing::runProgram;

class Repl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quern-repl-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    prefDir_ = dir_ + "/data/velmarsh/quern-sheets";
    fs::create_directories(prefDir_);
    std::ofstream(prefDir_ + "/quern-sheets.cfg")
        << "python_path = /usr/bin/python3\n"
        << "julia_path = " << QUERN_SOURCE_DIR << "/tests/kernel/data/stand_in_kernel.py\n"
        << "decimals = 2\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ProgramRun repl(std::vector<std::string> args, const std::string& input) {
    ProgramSpec spec;
    spec.args = std::move(args);
    spec.input = input;
    spec.env = {{"XDG_DATA_HOME", dir_ + "/data"}, {"HOME", dir_ + "/home"}};
    spec.workDir = dir_;
    return runProgram(spec);
  }

  std::string dir_, prefDir_;
};

TEST_F(Repl, RLinesGoToOneKernelAndAFailureGivesNine) {
  ProgramRun r = repl({"--repl", "r"},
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
  EXPECT_TRUE(fs::is_directory(prefDir_ + "/plots"));
}

TEST_F(Repl, PythonWithNumPyAndPandas) {
  ProgramRun r = repl({"--repl", "py"},
                      "import math\nmath.sqrt(16)\nprint('hi')\nnp.arange(3)\n"
                      "pd.DataFrame({'a': [1, 2]})\ny = 5\ny\nbye\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "4.00\nhi\n0.00\n1.00\n2.00\n1.00\n2.00\n5.00\n");
}

TEST_F(Repl, LanguageDefaultsToRWhenAnOptionFollows) {
  ProgramRun r = repl({"--repl", "--check", "missing.qusheet"}, "\n\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{});
  ProgramRun quick = repl({"--repl"}, "1 + 2\n");
  EXPECT_EQ(quick.exitCode, 0) << quick.err;
  EXPECT_EQ(quick.out, "3.00\n");
}

TEST_F(Repl, UnknownLanguageExitsEight) {
  ProgramRun r = repl({"--repl", "Cobol"}, "1\n");
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"unknown language: Cobol"});
}

TEST_F(Repl, QuitIsExactAndOtherCasesReachTheKernel) {
  ProgramRun r = repl({"--repl", "JULIA"}, "echo:one\nQuit\necho:two\nquit\necho:three\n");
  EXPECT_EQ(r.exitCode, 9) << r.err;
  EXPECT_EQ(r.out, "one\nerror: unknown code Quit\ntwo\n");
}

TEST_F(Repl, AKernelThatCannotStartFailsEachLine) {
  std::ofstream(prefDir_ + "/quern-sheets.cfg") << "r_path = /nonexistent/Rscript\n";
  ProgramRun r = repl({"--repl", "r"}, "1\n2\n");
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.out.rfind("error: R would not start: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("(tried '/nonexistent/Rscript')\nerror: R would not start"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quern
