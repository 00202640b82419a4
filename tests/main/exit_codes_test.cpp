// Every exit code a headless run can produce, through the executable: one
// row per way of getting it, with the line that says why. Code 3 (the
// platform layer would not start) cannot be provoked from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scratch_home.h"

namespace quern {
namespace {

using testing::logLines;
using testing::sheetText;

// One row of the table. The expected exit code, a line the log must hold (nullptr skips that
// search), text piped to standard input, the configuration text, and the start of standard output.
// The last three default to empty, which every run matches.
struct ExitCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch directory
  int code;
  const char* logLine;  // a line the log must hold; "@" as in args
  const char* input = "";
  const char* config = "";
  const char* outStart = "";  // how standard output begins
};

// B2 and C3 both divide by zero, so --check reports "2 cell(s) in error". kClean fills A1 and B1
// of one row, giving "ok  1 x 2".
const std::string kErrors = sheetText({{"A1", "1"}, {"B2", "=1/0"}, {"C3", "=A1/0"}});
const std::string kClean = sheetText({{"A1", "2"}, {"B1", "=A1*3"}});

// The rows cover codes 0 and 4 to 13. When several modes fail, the last failure's code is kept: 6
// then 7 ends in 7. A clean later mode leaves an earlier 5 in place. A file that cannot be read
// gives 4 even when an --eval listed earlier would give 5.
const ExitCase kCases[] = {
    {"help", {"--help"}, 0, "  quern-sheets --functions"},
    {"function listing", {"--functions", "--check", "@/errors.qusheet"}, 0, "PI()                         3.14159..."},
    {"check of the empty sheet", {"--check"}, 0, "ok  0 x 0"},
    {"check of a clean file", {"--check", "@/clean.qusheet"}, 0, "ok  1 x 2"},
    {"eval", {"--eval", "=B1+1", "@/clean.qusheet"}, 0, "7"},
    {"eval as the last argument", {"@/clean.qusheet", "--eval"}, 0, nullptr},
    {"csv", {"--csv", "@/out.csv", "@/clean.qusheet"}, 0, nullptr},
    {"translation", {"--from-excel", "=SLOPE(B1:B9,A1:A9)"}, 0, "=SLOPE(A1:A9,B1:B9)"},
    {"repl", {"--repl", "r"}, 0, nullptr, "", "r_path = /usr/bin/Rscript\n"},

    {"missing file", {"--check", "@/missing.qusheet"}, 4, "cannot read @/missing.qusheet"},
    {"missing file stops the modes", {"--eval", "=1/0", "--check", "@/missing.qusheet"}, 4,
     "cannot read @/missing.qusheet"},
    {"broken workbook", {"--check", "@/broken.xlsx"}, 4, "@/broken.xlsx is not a zip archive"},
    {"eval of an error", {"--eval", "=1/0"}, 5, "#DIV/0!"},
    {"eval of a cell in error", {"--eval", "=C3", "@/errors.qusheet"}, 5, "#DIV/0!"},
    {"unwritable csv", {"--csv", "@/no/such/dir/out.csv", "@/clean.qusheet"}, 6, "cannot write @/no/such/dir/out.csv"},
    {"check finds errors", {"--check", "@/errors.qusheet"}, 7, "2 cell(s) in error"},
    {"the later failing mode wins", {"--csv", "@/no/dir/x.csv", "--check", "@/errors.qusheet"}, 7,
     "B2  #DIV/0!  =1/0"},
    {"a failing eval before a clean check", {"--eval", "=1/0", "--check", "@/clean.qusheet"}, 5, "ok  1 x 2"},
    {"unknown repl language", {"--repl", "cobol"}, 8, "unknown language: cobol"},
    {"failing repl line", {"--repl", "r"}, 9, nullptr, "1+1\n", "r_path = /nonexistent/Rscript\n",
     "error: R would not start: "},
    {"unwritable pdf", {"--pdf", "@/no/dir/out.pdf", "@/clean.qusheet"}, 10, "cannot write @/no/dir/out.pdf"},
    {"formula that does not parse", {"--to-excel", "=SUM(1"}, 11, "expected ',' or ')' in SUM()"},
    {"no exact equivalent", {"--to-excel", "=R(\"1\")"}, 12,
     "(no exact equivalent -- the value would be written instead)"},
    {"unwritable workbook", {"--xlsx", "@/no/dir/out.xlsx", "@/clean.qusheet"}, 13,
     "cannot write @/no/dir/out.xlsx"},
};

// Replaces each '@' with dir, one character at a time. For example, "@/out.csv" with dir "/tmp/s"
// becomes "/tmp/s/out.csv".
std::string expand(const std::string& text, const std::string& dir) {
  std::string out;
  for (char c : text) out += c == '@' ? dir : std::string(1, c);
  return out;
}

class ExitCodes : public testing::ScratchHome {};

TEST_F(ExitCodes, EachCodeWithItsReason) {
  write("errors.qusheet", kErrors);
  write("clean.qusheet", kClean);
  // The content is not a zip archive, and the loader reports it as such with code 4.
  write("broken.xlsx", "PK\x03\x04 but not a zip archive");
  for (const ExitCase& c : kCases) {
    // Called for every row, with an empty text where the row sets none, so each run is given only
    // its own row's configuration.
    writeConfig(c.config);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a, dir_));
    auto r = run(args, c.input);
    EXPECT_EQ(r.exitCode, c.code) << c.name << "\n" << r.err << r.out;
    // Compares only the first outStart.size() characters. An empty outStart therefore always
    // matches.
    EXPECT_EQ(r.out.substr(0, std::string(c.outStart).size()), c.outStart) << c.name;
    // Rows with a null logLine check only the exit code and the start of the output.
    if (c.logLine) {
      auto lines = logLines(r.err);
      std::string want = expand(c.logLine, dir_);
      // Whole-line match after expanding '@', so a partial line does not count.
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << c.name << ": no line " << want << "\n" << r.err;
    }
  }
}

}  // namespace
}  // namespace quern
