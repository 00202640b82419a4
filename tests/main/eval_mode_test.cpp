// The --eval mode, run through the executable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace quern {
namespace {

using quern::testing::logLines;
using quern::testing::ProgramSpec;
using quern::testing::runProgram;

// A per-user directory of its own, so no real configuration leaks in.
struct UserDir {
  // mkdtemp fills in the six X's of tmpl and creates the directory. path keeps a copy before tmpl
  // goes out of scope.
  UserDir() {
    char tmpl[] = "/tmp/quern-eval-XXXXXX";
    path = mkdtemp(tmpl);
  }
  // Removes the whole tree, including any configuration written into it.
  ~UserDir() { std::filesystem::remove_all(path); }
  void writeConfig(const std::string& text) {
    // evalRun points both XDG_DATA_HOME and HOME at path. This file therefore sits under the
    // scratch directory whichever of the two the run uses.
    const std::filesystem::path dir = std::filesystem::path(path) / "velmarsh" / "quern-sheets";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "quern-sheets.cfg") << text;
  }
  std::string path;
};

quern::testing::ProgramRun evalRun(const UserDir& home, std::vector<std::string> args) {
  ProgramSpec spec;
  spec.args = std::move(args);
  // Both variables name the scratch directory, so a run never reads the user's real configuration.
  spec.env = {{"XDG_DATA_HOME", home.path}, {"HOME", home.path}};
  return runProgram(spec);
}

// Exit code 5 marks an error value, and #SYNTAX! logs its message as a second line. =A1 on the
// empty sheet logs an empty line. 1/3 without '=' is still evaluated, shown to ten significant
// digits.
TEST(EvalMode, LogsValueAndMessageAndExitCode) {
  UserDir home;
  const struct {
    const char* expression;
    std::vector<std::string> log;
    int code;
  } cases[] = {
      {"=1+1", {"2"}, 0},
      {"=1/0", {"#DIV/0!"}, 5},
      {"1/3", {"0.3333333333"}, 0},
      {"=\"a\"&\"b\"", {"ab"}, 0},
      {"=1+", {"#SYNTAX!", "expected a value"}, 5},
      {"=foo", {"#SYNTAX!", "'foo' is not a function or a cell reference"}, 5},
      {"=R()", {"#VALUE!"}, 5},
      {"=A1", {""}, 0},
      {"=TRUE", {"TRUE"}, 0},
  };
  for (const auto& c : cases) {
    const auto run = evalRun(home, {"--eval", c.expression});
    EXPECT_EQ(run.exitCode, c.code) << c.expression;
    EXPECT_EQ(logLines(run.err), c.log) << c.expression;
  }
}

TEST(EvalMode, UsesTheSheetsDecimals) {
  UserDir home;
  // With decimals = 2, 1/3 is logged as 0.33 instead of 0.3333333333.
  home.writeConfig("decimals = 2\n");
  const auto run = evalRun(home, {"--eval", "=1/3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"0.33"});
}

TEST(EvalMode, AnErrorValueDoesNotStopLaterModes) {
  UserDir home;
  // The #DIV/0! sets code 5, and --check still runs afterwards. Its clean result does not reset
  // the code.
  const auto run = evalRun(home, {"--eval", "=1/0", "--check"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(logLines(run.err), (std::vector<std::string>{"#DIV/0!", "ok  0 x 0"}));
}

TEST(EvalMode, EvaluatesAgainstTheLoadedSheet) {
  UserDir home;
  const std::string data = home.path + "/data.csv";
  // Column A holds 1, 2, 4 and column B holds x, y, z. So SUM is 7, the sample STDEV about
  // sqrt(7/3) = 1.5275, and INDEX row 3 column 2 is z. TRANSPOSE logs only its first cell, 1.
  std::ofstream(data) << "1,x\n2,y\n4,z\n";
  const struct {
    const char* expression;
    std::vector<std::string> log;
    int code;
  } cases[] = {
      {"=SUM(A1:A3)", {"7"}, 0},
      {"=CONCAT(B1:B3)", {"xyz"}, 0},
      {"=STDEV(A1:A3)", {"1.527525232"}, 0},
      {"=TRANSPOSE(A1:A3)", {"1"}, 0},
      {"=INDEX(A1:B3,3,2)", {"z"}, 0},
      {"=A1/0", {"#DIV/0!"}, 5},
  };
  for (const auto& c : cases) {
    // The file comes after --eval and its expression, yet it is loaded before the expression is
    // evaluated.
    const auto run = evalRun(home, {"--eval", c.expression, data});
    EXPECT_EQ(run.exitCode, c.code) << c.expression;
    EXPECT_EQ(logLines(run.err), c.log) << c.expression;
  }
}

}  // namespace
}  // namespace quern
