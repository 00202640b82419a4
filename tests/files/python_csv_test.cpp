// Python's csv module reads what the exporter writes, and writes what the
// importer reads, field for field.
#include <gtest/gtest.h>

#include "files/delimited.h"
#include "json/json.h"
#include "sheet/sheet.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

// Run by python3 with the file path as argv[1] and the one-character delimiter as argv[2];
// newline='' lets csv see quoted line breaks inside fields unaltered, and the rows come back on
// stdout as a JSON list of lists of strings for the test to parse.
const char kReader[] =
    "import csv, json, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n";

// The reverse of kReader: the rows arrive as JSON on stdin and csv.writer writes them to argv[1]
// with the delimiter in argv[2], quoting as it sees fit.
const char kWriter[] =
    "import csv, json, sys\n"
    "rows = json.loads(sys.stdin.read())\n"
    "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
    "    csv.writer(f, delimiter=sys.argv[2]).writerows(rows)\n";

// Every field tests quoting or escaping: each of the three delimiters used below, double quotes,
// embedded LF, CR and CR LF, empty and padded text, non-ASCII UTF-8, a leading apostrophe and a
// leading '='.
const std::vector<std::vector<std::string>> kRows = {
    {"plain", "a,b", "say \"hi\"", "two\nlines"},
    {"cr\rlf\r\n", "", "  spaced  ", "tab\there"},
    {"ünïcødé ✓", "semi;colon", "'quoted", "=not a formula"},
};

using PythonCsvTest = testing::ScratchDirTest;

TEST_F(PythonCsvTest, PythonReadsOurExport) {
  // Skipped rather than failed where python3 or its csv module cannot be run.
  if (system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  for (char d : {',', ';', '\t'}) {
    Sheet sheet;
    sheet.autoRecalc = false;
    for (size_t r = 0; r < kRows.size(); ++r)
      for (size_t c = 0; c < kRows[r].size(); ++c) sheet.setInput(Ref{int32_t(r), int32_t(c)}, "'" + kRows[r][c]);
    ASSERT_TRUE(exportDelimited(sheet, path("ours.csv"), d, true, nullptr));
    testing::ProgramSpec spec;
    spec.program = "/usr/bin/env";
    // /usr/bin/env finds python3 on PATH; the delimiter is passed as a one-character argument.
    spec.args = {"python3", "-c", kReader, path("ours.csv"), std::string(1, d)};
    auto run = testing::runProgram(spec);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json::Value rows;
    std::string err;
    ASSERT_TRUE(json::parse(run.out, &rows, &err)) << err;
    ASSERT_EQ(rows.items.size(), kRows.size());
    for (size_t r = 0; r < kRows.size(); ++r) {
      ASSERT_EQ(rows.items[r].items.size(), kRows[r].size());
      for (size_t c = 0; c < kRows[r].size(); ++c) {
        // The sheet drops trailing line breaks from what is typed.
        std::string want = kRows[r][c];
        while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
        // The delimiter is printed as a number so a tab failure stays readable.
        EXPECT_EQ(rows.items[r].items[c].text, want) << r << "," << c << " delimiter " << int(d);
      }
    }
  }
}

TEST_F(PythonCsvTest, WeReadPythonsOutput) {
  if (system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  // Builds the JSON for kRows by hand: an array of arrays, with json::writeString quoting each
  // field, e.g. [["plain","a,b",...],[...],[...]].
  std::string json = "[";
  for (size_t r = 0; r < kRows.size(); ++r) {
    json += r ? ",[" : "[";
    for (size_t c = 0; c < kRows[r].size(); ++c) {
      if (c) json += ",";
      json::writeString(kRows[r][c], &json);
    }
    json += "]";
  }
  json += "]";
  for (char d : {',', ';', '\t'}) {
    testing::ProgramSpec spec;
    spec.program = "/usr/bin/env";
    spec.args = {"python3", "-c", kWriter, path("theirs.csv"), std::string(1, d)};
    spec.input = json;
    auto run = testing::runProgram(spec);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sheet sheet;
    // Python's quoting must be undone by the importer for every delimiter, with no delimiter given
    // to it here.
    ASSERT_TRUE(importDelimited(sheet, path("theirs.csv"), Ref{}, 0, nullptr));
    for (size_t r = 0; r < kRows.size(); ++r)
      for (size_t c = 0; c < kRows[r].size(); ++c) {
        // Trailing line breaks are dropped from input, as in the export test.
        std::string want = kRows[r][c];
        while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
        // A field beginning with '=' is expected back with a leading apostrophe, so it is held as
        // text and not as a formula.
        if (!want.empty() && want[0] == '=') want = "'" + want;
        EXPECT_EQ(sheet.input(Ref{int32_t(r), int32_t(c)}), want) << r << "," << c << " delimiter " << int(d);
      }
  }
}

}  // namespace
}  // namespace quern
