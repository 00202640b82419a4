/*
 * Runs the executable with --to-excel or --from-excel over a table of formulas. Each run checks
 * the exit code, the logged lines, and that nothing reaches stdout.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace quern {
namespace {

using testing::logLines;
using testing::runQuern;

struct TranslationRun {
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> log;
};

TEST(Translate, LogsTheTranslationAndItsExitCode) {
  const char* kNoEquivalent = "(no exact equivalent -- the value would be written instead)";
  // Exit 0 is an exact translation, 12 an approximate one logged with kNoEquivalent after it, and
  // 11 a formula that does not parse. For -2^2, the quern form puts the sign outside the power and
  // the Excel form puts it inside, so each direction adds brackets. SLOPE swaps its two ranges.
  const TranslationRun runs[] = {
      {{"--to-excel", "=MEAN(A1:A9)"}, 0, {"=AVERAGE(A1:A9)"}},
      {{"--to-excel", "=-2^2"}, 0, {"=-(2^2)"}},
      {{"--from-excel", "=-2^2"}, 0, {"=(-2)^2"}},
      {{"--from-excel", "=NORM.DIST(1,0,1,TRUE)"}, 0, {"=NORMDIST(1,0,1)"}},
      {{"--to-excel", "=SLOPE(A1:A9,B1:B9)"}, 0, {"=SLOPE(B1:B9,A1:A9)"}},
      {{"--to-excel", "=R(\"mean(x)\",A1:A9)"}, 12, {"=R(\"mean(x)\",A1:A9)", kNoEquivalent}},
      {{"--from-excel", "=NORM.DIST(1,0,1,FALSE)"}, 0, {"=NORMDIST(1,0,1,FALSE)"}},
      {{"--from-excel", "=_xlfn.NORM.S.DIST(1,FALSE)"}, 12, {"=NORMSDIST(1)", kNoEquivalent}},
      {{"--to-excel", "=3.14159265358979"}, 12, {"=3.141592654", kNoEquivalent}},
      {{"--to-excel", "=SUM(1"}, 11, {"expected ',' or ')' in SUM()"}},
      {{"--to-excel", "=(1"}, 11, {"missing ')'"}},
      {{"--from-excel", "=1+"}, 11, {"expected a value"}},
      // A literal no double holds is no formula, rather than one reading "inf".
      {{"--to-excel", "=1e400"}, 11, {"the number 1e400 is too large"}},
      {{"--to-excel", "=NORMDIST(1,0,1)"}, 0, {"=NORMDIST(1,0,1,TRUE)"}},
      {{"--from-excel", "=_xlfn.STDEV.S(A1:A3)"}, 0, {"=STDEV(A1:A3)"}},
      {{"--from-excel", "=_XLFN.NORM.S.DIST(1,TRUE)&\"_xlfn.\""}, 0, {"=NORMSDIST(1)&\"_xlfn.\""}},
      // With both, --to-excel wins, whatever the order.
      {{"--from-excel", "=AVERAGE(A1)", "--to-excel", "=MEAN(A1)"}, 0, {"=AVERAGE(A1)"}},
      {{"--to-excel", "=MEAN(A1)", "--from-excel", "=AVERAGE(A1)"}, 0, {"=AVERAGE(A1)"}},
      // No file is loaded and no other mode runs.
      {{"--check", "--to-excel", "=1+2*3", "no-such-file.qusheet"}, 0, {"=1+2*3"}},
  };
  for (const TranslationRun& r : runs) {
    auto run = runQuern(r.args);
    // args[1] is the first formula, which names the failing case.
    EXPECT_EQ(run.exitCode, r.exitCode) << r.args[1] << "\n" << run.err;
    EXPECT_EQ(logLines(run.err), r.log) << r.args[1];
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace quern
