// The workbook branch of loading and the --xlsx mode, through the executable.
#include <gtest/gtest.h>

#include "files/sheet_file.h"
#include "main/xlsx_mode.h"
#include "support/run_program.h"
#include "xlsx/xlsx_import.h"
#include "xlsx/xlsx_support.h"

namespace quern {
namespace {

using testing::logLines;
using testing::runQuern;
using XlsxModeTest = XlsxTest;
using Lines = std::vector<std::string>;

// Trace: B1 is A1*21 with A1 = 2, so --eval =B1 logs 42 after two notes. The first says only the
// sheet First was read; the second says the PY formula in A2 stays text. Book.XLSX shows the
// extension matches in any case.
TEST_F(XlsxModeTest, LoadsWorkbooksByName) {
  zip::Entries members = {
      {"xl/workbook.xml", "<workbook><sheets><sheet name=\"First\"/><sheet name=\"Second\"/></sheets></workbook>"},
      {"xl/worksheets/sheet1.xml",
       "<sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>A1*21</f></c></row>"
       "<row r=\"2\"><c r=\"A2\"><f>PY(\"1\")</f><v>1</v></c></row></sheetData>"},
  };
  for (const char* name : {"Book.XLSX", "a.xlsx"}) {
    std::string file = archive(name, members);
    auto run = runQuern({"--eval", "=B1", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(logLines(run.err),
              (Lines{"note: only the first of 2 worksheets was read (First)",
                     "note: 1 formula(s) calling R, Python or Julia came in as text -- opening a workbook never runs "
                     "its code",
                     "42"}));
  }
}

// A workbook with macros was read as delimited text: rows of zip bytes.
TEST_F(XlsxModeTest, WorkbookWithMacrosLoadsAsAWorkbook) {
  // The vbaProject.bin member is dropped with a note. B2 = 7, so =B2*6 gives 42.
  std::string file = archive("macros.xlsm", {{"xl/worksheets/sheet1.xml", "<sheetData><c r=\"B2\"><v>7</v></c></sheetData>"},
                                             {"xl/vbaProject.bin", "not run"}});
  auto run = runQuern({"--eval", "=B2*6", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(logLines(run.err), (Lines{"note: the workbook's macros were left out -- they never run here", "42"}));
}

// A file that is not a zip and a zip with no worksheet both exit 4, each with its own message.
TEST_F(XlsxModeTest, UnreadableWorkbookExitsFour) {
  std::string bad = write("bad.xlsx", "not a zip archive, only some text that is long enough");
  auto run = runQuern({"--check", bad});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(logLines(run.err), Lines{bad + " is not a zip archive"});
  std::string empty = archive("nosheet.xlsx", {{"docProps/app.xml", "<x/>"}});
  run = runQuern({"--check", empty});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(logLines(run.err), Lines{empty + ": no worksheet inside"});
}

// A3's =1+ does not parse, so it is written as a value and reads back as #SYNTAX!, while A2 keeps
// its formula.
TEST_F(XlsxModeTest, WritesTheLoadedSheet) {
  Sheet sheet;
  sheet.setInput(at("A1"), "3");
  sheet.setInput(at("A2"), "=A1*2");
  sheet.setInput(at("A3"), "=1+");
  ASSERT_TRUE(saveSheet(sheet, path("in.qusheet"), nullptr));
  std::string out = path("out.xlsx");
  auto run = runQuern({"--xlsx", out, path("in.qusheet")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(logLines(run.err),
            (Lines{"note: 1 formula(s) without an exact Excel equivalent were written as values",
                   "wrote " + out}));
  Sheet back;
  std::string message;
  ASSERT_TRUE(importXlsx(back, out, &message)) << message;
  EXPECT_EQ(back.input(at("A2")), "=A1*2");
  EXPECT_EQ(back.input(at("A3")), "#SYNTAX!");
}

// A failed write exits 13. A --check given after it still runs and logs, and the exit code stays
// 13.
TEST_F(XlsxModeTest, FailedWriteExitsThirteenAndLaterModesRun) {
  std::string out = path("missing/dir/out.xlsx");
  auto run = runQuern({"--xlsx", out});
  EXPECT_EQ(run.exitCode, 13);
  EXPECT_EQ(logLines(run.err), Lines{"cannot write " + out});
  run = runQuern({"--xlsx", out, "--check"});
  EXPECT_EQ(run.exitCode, 13);
  EXPECT_EQ(logLines(run.err), (Lines{"cannot write " + out, "ok  0 x 0"}));
}

}  // namespace
}  // namespace quern
