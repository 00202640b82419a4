// --functions through the executable: the listing alone, whatever else is
// asked, without starting the platform or reading the configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "formula/eval.h"
#include "support/run_program.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::logLines;

// Builds the expected listing from the same table the executable prints. Each line is name(args),
// left-justified in 28 columns, then a space and the description. A call longer than 28
// characters, like LINEST's, simply pushes the description right.
std::vector<std::string> expectedListing() {
  int count = 0;
  // builtinDocs returns the table and stores its length in count.
  const BuiltinDoc* docs = builtinDocs(&count);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string call = std::string(docs[i].name) + "(" + docs[i].args + ")";
    char line[256];
    std::snprintf(line, sizeof line, "%-28s %s", call.c_str(), docs[i].description);
    lines.push_back(line);
  }
  return lines;
}

// Comparing against the table alone would pass if both the table and the printer changed together.
// The literal lines below pin the format itself.
TEST(FunctionListing, OneLinePerBuiltinInTableOrder) {
  auto run = testing::runQuern({"--functions"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.empty());
  auto lines = logLines(run.err);
  EXPECT_EQ(lines, expectedListing());
  // Guards against an empty or near-empty table, which would let the comparison above pass
  // trivially.
  ASSERT_GT(lines.size(), 140u);
  // The call form is padded to 28 characters, then one space.
  EXPECT_EQ(lines.front(), "R(code, range...)            evaluate R; ranges bind to x, y, z");
  for (const char* line : {"SLOPE(x, y)                  least-squares slope -- x FIRST",
                           "PI()                         3.14159...",
                           "TRANSPOSE(range)             flip rows and columns; spills",
                           "DAYS(end, start)             days from start to end",
                           "FACT(n)                      factorial",
                           "RAND()                       uniform in [0, 1); on every recalculation",
                           "T.DIST(x, df, cumulative)    Student's t left tail, or density when FALSE",
                           "LINEST(known y, known x, const, stats) least-squares coefficients, last x first; spills, "
                           "5 rows with stats"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(FunctionListing, OtherOptionsAreNotRun) {
  // The pid makes the directory name unique to this test process.
  std::string home = (fs::temp_directory_path() / ("quern-functions-" + std::to_string(::getpid()))).string();
  std::string csv = home + "/out.csv";
  testing::ProgramSpec spec;
  spec.env = {{"XDG_DATA_HOME", home + "/data"}, {"HOME", home}};
  // Alone, each of these lists would fail or write something: an error value, a missing file, an
  // unknown REPL language, a formula that does not parse. With --functions present the code is 0
  // and the log holds only the listing, whatever its position.
  for (auto args : {std::vector<std::string>{"--check", "--functions"},
                    {"--eval", "=1/0", "--csv", csv, "--functions", "missing.qusheet"},
                    {"--functions", "--repl", "cobol"},
                    {"--to-excel", "=(", "--functions"}}) {
    spec.args = args;
    auto run = testing::runProgram(spec);
    EXPECT_EQ(run.exitCode, 0) << args[0];
    EXPECT_EQ(logLines(run.err), expectedListing()) << args[0];
  }
  // Nothing asked for the preference directory (the platform makes it on
  // first use), and no CSV file was written.
  EXPECT_FALSE(fs::exists(home + "/data"));
  EXPECT_FALSE(fs::exists(csv));
  fs::remove_all(home);
}

}  // namespace
}  // namespace quern
