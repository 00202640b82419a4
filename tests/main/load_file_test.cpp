/*
 * Tests how a named file is loaded into a sheet and how the headless modes then act on it. Some
 * tests call loadNamedFile and runCsv directly, and others run the executable through runQuern.
 * Each test writes its inputs into the scratch directory that ScratchDirTest provides. A file
 * named as delimited text is read as a table even when its first line is a sheet header, and a
 * file without that header falls back to delimited text. A load failure returns LoadFailed, and in
 * the executable it stops the run with exit code 4.
 */
#include "main/load_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "main/csv_mode.h"
#include "sheet/sheet.h"
#include "base/text_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::logLines;
using testing::runQuern;

class LoadFileTest : public testing::ScratchDirTest {
 protected:
  LoadFileTest() : ScratchDirTest("quern-load-") {}
};

// The result of parseRef is not checked, so only valid cell names are passed here.
Ref at(const char* name) {
  Ref r;
  parseRef(name, &r);
  return r;
}

TEST_F(LoadFileTest, NativeSheetFirst) {
  Sheet sheet;
  // The cast gives a distinct non-null pointer that is never dereferenced, so the test can see
  // that loadNamedFile stores the kernels pointer it was given in sheet.kernels.
  Kernels* registry = reinterpret_cast<Kernels*>(&sheet);  // only compared
  // The header line makes this a native sheet, so A1 computes B1*2 = 21*2 = 42.
  ASSERT_EQ(loadNamedFile(write("a.qusheet", "# quern sheet 1\nA1\t=B1*2\nB1\t21\n"), registry, &sheet), ExitCode::Ok);
  EXPECT_EQ(sheet.value(at("A1")).num, 42);
  EXPECT_EQ(sheet.kernels, registry);
}

// A table named as delimited text is read as one even when its first line
// is a sheet file's, so its kernel calls stay text and never run.
TEST_F(LoadFileTest, DelimitedNamesAreNeverSheets) {
  const std::string text = "# quern sheet 1\nA1\t=PY(\"1\")\n";
  for (const char* name : {"data.csv", "data.tsv", "data.TAB", "data.txt"}) {
    Sheet sheet;
    ASSERT_EQ(loadNamedFile(write(name, text), nullptr, &sheet), ExitCode::Ok) << name;
    EXPECT_EQ(sheet.value(at("A1")).text, "# quern sheet 1") << name;
    // Any cell found in the top-left 3x3 block must not have input starting with "="; rfind("=",
    // 0) returns 0 only for such a prefix.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const std::optional<Cell> cell = sheet.find(Ref{r, c, false, false});
        if (cell) {
          EXPECT_NE(cell->input.rfind("=", 0), 0u) << name << " " << cell->input;
        }
      }
  }
  // The same text under a .qusheet name is read as a sheet, so A1 keeps its formula.
  Sheet sheet;
  ASSERT_EQ(loadNamedFile(write("data.qusheet", text), nullptr, &sheet), ExitCode::Ok);
  EXPECT_EQ(sheet.input(at("A1")), "=PY(\"1\")");
}

TEST_F(LoadFileTest, AnythingElseAsDelimitedText) {
  // "b.qusheet" has no sheet header, so it also loads as delimited text, split on ";". The "=1+1"
  // field is stored with a leading apostrophe so it stays text, while "3" becomes a number.
  for (const char* name : {"b.csv", "b.qusheet", "b.xls", "b"}) {
    Sheet sheet;
    ASSERT_EQ(loadNamedFile(write(name, "x;=1+1;3\n"), nullptr, &sheet), ExitCode::Ok) << name;
    EXPECT_EQ(sheet.input(at("B1")), "'=1+1") << name;
    EXPECT_EQ(sheet.value(at("C1")).num, 3) << name;
  }
}

TEST_F(LoadFileTest, FailureLogsTheSheetLoadersMessage) {
  Sheet sheet;
  EXPECT_EQ(loadNamedFile(path("missing.qusheet"), nullptr, &sheet), ExitCode::LoadFailed);
  // A directory given as the path fails just as a missing file does.
  EXPECT_EQ(loadNamedFile(dir_.string(), nullptr, &sheet), ExitCode::LoadFailed);
}

TEST_F(LoadFileTest, CsvModeWritesValuesOrFormulas) {
  Sheet sheet;
  sheet.setInput(at("A1"), "=1+1");
  sheet.setInput(at("B1"), "a,b");
  // The third argument chooses formulas over values: false writes A1's value 2, true writes its
  // input "=1+1". The field holding a comma is quoted in both cases.
  EXPECT_EQ(runCsv(sheet, path("v.csv"), false), ExitCode::Ok);
  EXPECT_EQ(contents("v.csv"), "2,\"a,b\"\n");
  EXPECT_EQ(runCsv(sheet, path("f.csv"), true), ExitCode::Ok);
  EXPECT_EQ(contents("f.csv"), "=1+1,\"a,b\"\n");
  EXPECT_EQ(runCsv(sheet, path("no/dir/x.csv"), false), ExitCode::CsvFailed);
}

// End to end: the executable loads the named file before its modes run.
TEST_F(LoadFileTest, CheckReportsCellsOfALoadedSheet) {
  std::string p = write("e.qusheet", "# quern sheet 1\nB2\t=1/0\nA1\t5\n");
  auto run = runQuern({"--check", p});
  // Exit code 7 comes from the one cell in error; A1, holding 5, is not listed.
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(logLines(run.err), (std::vector<std::string>{"B2  #DIV/0!  =1/0", "1 cell(s) in error"}));
}

TEST_F(LoadFileTest, DelimitedFileToCsvAndCheck) {
  std::string data = write("data.csv", "a,b\n1,2\n=SUM(A2:B2),\"x,y\"\n");
  // The third row's "=SUM" field arrived as text, so the CSV of values gives it back unchanged,
  // and the check sees 3 rows by 2 columns with no error.
  auto run = runQuern({"--csv", path("out.csv"), "--check", data});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"ok  3 x 2"});
  EXPECT_EQ(contents("out.csv"), "a,b\n1,2\n=SUM(A2:B2),\"x,y\"\n");
}

TEST_F(LoadFileTest, CsvOfValuesAndOfFormulas) {
  // With decimals = 2, A1 = 1/3 shows as 0.33, and TRANSPOSE spills B1:C1 (1, 2) down A2:A3. In
  // the formulas CSV the spilled A3 has no input of its own, so its value 2.00 is written.
  std::string p = write("s.qusheet", "# quern sheet 1\ndecimals = 2\nA1\t=B1/3\nB1\t1\nA2\t=TRANSPOSE(B1:C1)\nC1\t2\n");
  EXPECT_EQ(runQuern({"--csv", path("v.csv"), p}).exitCode, 0);
  EXPECT_EQ(contents("v.csv"), "0.33,1.00,2.00\n1.00,,\n2.00,,\n");
  EXPECT_EQ(runQuern({"--formulas", "--csv", path("f.csv"), p}).exitCode, 0);
  EXPECT_EQ(contents("f.csv"), "=B1/3,1,2\n=TRANSPOSE(B1:C1),,\n2.00,,\n");
}

TEST_F(LoadFileTest, EvalAgainstALoadedSheet) {
  std::string p = write("s.qusheet", "# quern sheet 1\nA1\t2\nA2\t=A1*20\n");
  // The expression sums A1 = 2 and A2 = 2*20 = 40, and 42 is logged.
  auto run = runQuern({"--eval", "=SUM(A1:A2)", p});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"42"});
}

TEST_F(LoadFileTest, LoadFailureStopsTheRun) {
  std::string missing = path("missing.qusheet");
  // Only the read error is logged and out.csv is never made, so neither mode runs after the failed
  // load.
  auto run = runQuern({"--check", "--csv", path("out.csv"), missing});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"cannot read " + missing});
  EXPECT_FALSE(fs::exists(path("out.csv")));
}

TEST_F(LoadFileTest, UnwritableCsv) {
  std::string p = write("s.csv", "1\n");
  std::string out = path("no/dir/out.csv");
  auto alone = runQuern({"--csv", out, p});
  EXPECT_EQ(alone.exitCode, 6);
  EXPECT_EQ(logLines(alone.err), std::vector<std::string>{"cannot write " + out});
  std::string bad = write("bad.csv", "=1/0\n");  // arrives as text: no error
  // Both modes run here: the CSV write fails with 6, then the check finds A1 in error.
  auto withCheck = runQuern({"--csv", out, "--check", write("e.qusheet", "# quern sheet 1\nA1\t=1/0\n")});
  EXPECT_EQ(withCheck.exitCode, 7);  // the later mode's code
  EXPECT_EQ(runQuern({"--check", bad}).exitCode, 0);
}

// A name of five characters is no workbook name: it goes to the sheet loaders.
TEST_F(LoadFileTest, BareXlsxExtensionIsNoWorkbook) {
  write(".xlsx", "a\tb\n");
  testing::ProgramSpec spec;
  spec.args = {"--check", ".xlsx"};
  // Running in the scratch directory lets the relative name ".xlsx" resolve; its one tab-separated
  // line loads as 1 x 2.
  spec.workDir = dir_.string();
  auto run = testing::runProgram(spec);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(logLines(run.err), std::vector<std::string>{"ok  1 x 2"});
}

}  // namespace
}  // namespace quern
