/*
 * Tests the sheet text format: a magic line, header settings that differ from defaults, a blank
 * line, then one line per cell in row order holding address, tab, the escaped input and optionally
 * a tab and comma-separated attributes. Saving is checked byte for byte; loading is checked for
 * round trips, hand-edited and malformed lines, any line ends and a byte-order mark. A rejected or
 * unreadable file leaves the target sheet as it was and sets the message. A successful load
 * replaces the target's content, keeps some of its settings and recalculates. Files go through the
 * scratch directory's path, write and contents helpers.
 */
#include "files/sheet_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sheet/sheet.h"
#include "support/file_limit.h"
#include "support/refs.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

using testing::at;

// Every save begins with these three lines; each expected file below is this plus header settings,
// a blank line and the cells.
const char kHead[] =
    "# quern sheet 1\n"
    "# One line per cell: address, tab, exactly what was typed.\n"
    "# Values are not stored -- opening this file recalculates it.\n";

using SheetFileTest = testing::ScratchDirTest;

// Header settings come first (decimals, freeze as rows,cols, columns by letter, rows by 1-based
// number), then the cells in row order; tab, backslash, CR and LF in inputs are escaped as \t, \\,
// \r and \n, and attributes are written as r= for rotate, b for bold and d= for decimals.
TEST_F(SheetFileTest, SavesTheExactFormat) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.decimals = 2;
  sheet.freezeRows = 1;
  sheet.freezeCols = 2;
  sheet.setColWidth(2, 140);
  sheet.setColWidth(0, 96.5f);
  sheet.setRowHeight(2, 30);
  sheet.setInput(at("B3"), "=SUM(B1:B2)");
  sheet.edit(at("B3")).bold = true;
  sheet.edit(at("B3")).decimals = 2;
  sheet.setInput(at("B1"), "a\tb");
  sheet.setInput(at("A2"), "C:\\new\r\nline");
  // A cell with attributes but no input is still written, with an empty input field.
  sheet.edit(at("D4")).bold = true;
  sheet.setInput(at("A1"), "12");
  sheet.edit(at("A1")).rotate = 45.5f;
  sheet.edit(at("C1"));  // no input, no attributes: not written
  std::string message = "untouched";
  ASSERT_TRUE(saveSheet(sheet, path("s.qusheet"), &message));
  // Success leaves the message as it was.
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(contents("s.qusheet"), std::string(kHead) +
                                       "decimals = 2\n"
                                       "freeze = 1,2\n"
                                       "col A = 96.5\n"
                                       "col C = 140\n"
                                       "row 3 = 30\n"
                                       "\n"
                                       "A1\t12\tr=45.5\n"
                                       "B1\ta\\tb\n"
                                       "A2\tC:\\\\new\\r\\nline\n"
                                       "B3\t=SUM(B1:B2)\tb,d=2\n"
                                       "D4\t\tb\n");
}

TEST_F(SheetFileTest, SavesOnlyWhatDiffersFromDefaults) {
  Sheet sheet;
  sheet.setColWidth(2, 116);
  ASSERT_TRUE(saveSheet(sheet, path("w.qusheet"), nullptr));
  // Even with no cells the blank line ending the header is written.
  EXPECT_EQ(contents("w.qusheet"), std::string(kHead) + "col C = 116\n\n");
  Sheet frozen;
  frozen.freezeCols = 3;
  ASSERT_TRUE(saveSheet(frozen, path("f.qusheet"), nullptr));
  // Freeze is written as a pair whenever either half is set, here 0 rows and 3 columns.
  EXPECT_EQ(contents("f.qusheet"), std::string(kHead) + "freeze = 0,3\n\n");
}

TEST_F(SheetFileTest, WritesCellsInRowOrder) {
  Sheet sheet;
  sheet.autoRecalc = false;
  // Saved order is by row, then column number, so AA1 lands after B1 but before A2.
  for (const char* name : {"A2", "B1", "A1", "AA1", "B2"}) sheet.setInput(at(name), name);
  ASSERT_TRUE(saveSheet(sheet, path("o.qusheet"), nullptr));
  EXPECT_EQ(contents("o.qusheet"),
            std::string(kHead) + "\nA1\tA1\nB1\tB1\nAA1\tAA1\nA2\tA2\nB2\tB2\n");
}

TEST_F(SheetFileTest, RoundTripsInputsAttributesAndLayout) {
  Sheet sheet;
  sheet.autoRecalc = false;
  // Inputs that stress escaping: a real tab, backslashes before letters, a trailing backslash, a
  // literal backslash-t, a leading apostrophe, an unfinished formula and non-ASCII text.
  const char* inputs[] = {"a\tb", "C:\\new", "x\\q", "back\\", "'007", "=1+", "héllo ✓", "\\t"};
  for (int i = 0; i < 8; ++i) sheet.setInput(Ref{i, 1}, inputs[i]);
  sheet.edit(Ref{0, 1}).decimals = 3;
  sheet.edit(Ref{1, 1}).rotate = -90;
  sheet.edit(Ref{9, 9}).bold = true;
  // The last row and column indexes that load, since A1048577 and XFE are refused in
  // HandEditedLines.
  sheet.setRowHeight(1048575, 40);
  sheet.setColWidth(16383, 300);
  sheet.decimals = 4;
  sheet.freezeRows = 2;
  ASSERT_TRUE(saveSheet(sheet, path("r.qusheet"), nullptr));

  Sheet loaded;
  ASSERT_TRUE(loadSheet(loaded, path("r.qusheet"), nullptr));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(loaded.input(Ref{i, 1}), inputs[i]) << i;
  EXPECT_EQ(loaded.find(Ref{0, 1})->decimals, 3);
  EXPECT_EQ(loaded.find(Ref{1, 1})->rotate, -90);
  ASSERT_TRUE(loaded.find(Ref{9, 9}).has_value());
  EXPECT_TRUE(loaded.find(Ref{9, 9})->bold);
  EXPECT_EQ(loaded.rowHeight(1048575), 40);
  EXPECT_EQ(loaded.colWidth(16383), 300);
  EXPECT_EQ(loaded.decimals, 4);
  EXPECT_EQ(loaded.freezeRows, 2);
  EXPECT_EQ(loaded.freezeCols, 0);
  // Eight inputs plus the bold-only cell at Ref{9, 9}.
  EXPECT_EQ(loaded.cellCount(), 9u);
}

// Number formats and the date pattern travel in the attribute field and the
// header; a file of an older version, without them, loads as before, and
// one with them loads identically.
TEST_F(SheetFileTest, NumberFormatsAndDatePatternRoundTrip) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.dateFormat = "dd.mm.yyyy";
  const struct {
    const char* ref;
    NumberFormat format;
    int decimals;
    const char* attrs;
  } cells[] = {
      {"A1", NumberFormat::Scientific, 3, "d=3,f=sci"},   {"A2", NumberFormat::Percent, 1, "d=1,f=pct"},
      {"A3", NumberFormat::Thousands, -1, "f=thousands"}, {"A4", NumberFormat::Date, -1, "f=date"},
      {"A5", NumberFormat::Time, -1, "f=time"},           {"A6", NumberFormat::DateTime, -1, "f=datetime"},
  };
  for (const auto& c : cells) {
    sheet.setInput(at(c.ref), "0.5");
    sheet.edit(at(c.ref)).format = c.format;
    sheet.edit(at(c.ref)).decimals = c.decimals;
  }
  ASSERT_TRUE(saveSheet(sheet, path("f.qusheet"), nullptr));
  // The date pattern is a header line, written because it differs from the default.
  std::string expected = std::string(kHead) + "date_format = dd.mm.yyyy\n\n";
  for (const auto& c : cells) expected += std::string(c.ref) + "\t0.5\t" + c.attrs + "\n";
  EXPECT_EQ(contents("f.qusheet"), expected);

  Sheet loaded;
  ASSERT_TRUE(loadSheet(loaded, path("f.qusheet"), nullptr));
  EXPECT_EQ(loaded.dateFormat, "dd.mm.yyyy");
  for (const auto& c : cells) {
    EXPECT_EQ(loaded.attrs(at(c.ref)).format, c.format) << c.ref;
    EXPECT_EQ(loaded.attrs(at(c.ref)).decimals, c.decimals) << c.ref;
  }
  // Written again, the same bytes.
  ASSERT_TRUE(saveSheet(loaded, path("g.qusheet"), nullptr));
  // Loading then saving again gives the same bytes.
  EXPECT_EQ(contents("g.qusheet"), expected);

  // An unknown format word (from a newer version) is passed over.
  write("n.qusheet", std::string(kHead) + "\nB2\t7\tb,f=currency\n");
  Sheet older;
  ASSERT_TRUE(loadSheet(older, path("n.qusheet"), nullptr));
  EXPECT_TRUE(older.attrs(at("B2")).bold);
  EXPECT_EQ(older.attrs(at("B2")).format, NumberFormat::General);
  // Without a date_format line the pattern stays empty.
  EXPECT_EQ(older.dateFormat, "");
}

// The same content in every line-end style, with and without a byte-order mark.
TEST_F(SheetFileTest, LoadsAnyLineEndsAndByteOrderMark) {
  const std::string body[] = {"# quern sheet 1", "decimals = 1", "A1\t=2*3", "B2\tx\\ty", "", "C3\t'9"};
  const std::string ends[] = {"\n", "\r\n", "\r"};
  // The second prefix is the UTF-8 byte-order mark.
  for (const std::string& bom : {std::string(), std::string("\xEF\xBB\xBF")}) {
    for (const std::string& end : ends) {
      std::string text = bom;
      for (const std::string& line : body) text += line + end;
      Sheet sheet;
      ASSERT_TRUE(loadSheet(sheet, write("e.qusheet", text), nullptr));
      EXPECT_EQ(sheet.decimals, 1);
      EXPECT_EQ(sheet.input(at("A1")), "=2*3");
      EXPECT_EQ(sheet.input(at("B2")), "x\ty");
      // '9 is stored as text, so its value is the text "9" and not a number.
      EXPECT_EQ(sheet.value(at("C3")).text, "9");
      // The blank line is not a cell, leaving A1, B2 and C3.
      EXPECT_EQ(sheet.cellCount(), 3u);
    }
  }
}

// The first line must start with "# quern sheet " (trailing space included) and end with a line
// end; whatever follows the space, such as a version number, is not checked. A missing space,
// missing line end, leading blank line or leading space all fail.
TEST_F(SheetFileTest, MagicLine) {
  struct Case {
    std::string text;
    bool loads;
  } cases[] = {
      {"# quern sheet 1\n", true},
      {"# quern sheet 7\nA1\t5\n", true},
      {"# quern sheet \n", true},
      {"# quern sheet", false},
      {"# quern sheet\n", false},
      {"", false},
      {"\n# quern sheet 1\n", false},
      {" # quern sheet 1\n", false},
      {"a,b,c\n1,2,3\n", false},
      {"\xEF\xBB\xBF\n", false},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.setInput(at("Z9"), "keep");
    std::string message = "untouched";
    std::string p = write("m.qusheet", c.text);
    EXPECT_EQ(loadSheet(sheet, p, &message), c.loads) << c.text;
    EXPECT_EQ(message, c.loads ? "untouched" : p + " is not a quern sheet") << c.text;
    // A rejected file leaves Z9 alone; an accepted one replaces the whole sheet, so Z9 is gone.
    EXPECT_EQ(sheet.input(at("Z9")), c.loads ? "" : "keep") << c.text;
  }
}

TEST_F(SheetFileTest, UnreadableFile) {
  Sheet sheet;
  sheet.setInput(at("A1"), "keep");
  // A missing file and a directory both give the same message, and the sheet keeps its input.
  for (const std::string& p : {path("missing.qusheet"), dir_.string()}) {
    std::string message;
    EXPECT_FALSE(loadSheet(sheet, p, &message));
    EXPECT_EQ(message, "cannot read " + p);
    EXPECT_EQ(sheet.input(at("A1")), "keep");
  }
}

// Hand-edited and malformed lines: each is read as the format says or skipped.
TEST_F(SheetFileTest, HandEditedLines) {
  // Every kind of line tolerated or skipped: indented comments, whitespace-only lines, $ markers,
  // addresses beyond XFD or row 1048576, lines without an address, empty inputs, a trailing
  // backslash, padded or unknown attributes, unparseable values, sizes out of range, a one-number
  // freeze and unknown settings.
  std::string text =
      "# quern sheet 1\n"
      "   # an indented comment\n"
      " \t \r\n"
      "$B$2\tdollars\n"
      "ZZ1\twide\n"
      "XFE1\ttoo wide\n"
      "A1048577\ttoo deep\n"
      "nonsense\tskipped\n"
      "\tno address\n"
      "C1\t\tb\n"
      "C2\t\n"
      "C3\tx\\q\\\n"
      "C4\t7\t b , d=3 ,r=12.5, zz, d\n"
      "C5\t8\td=abc\n"
      "C6\t9\tr=nan\n"
      "col A = 5\n"
      "col b = 2000\n"
      "col 1 = 50\n"
      "col XFE = 50\n"
      "row 0 = 30\n"
      "row 1048577 = 30\n"
      "row 2 = 1\n"
      "row x = 30\n"
      "freeze = 2\n"
      "just text\n"
      "mystery = 4\n"
      "decimals = abc\n";
  Sheet sheet;
  ASSERT_TRUE(loadSheet(sheet, write("h.qusheet", text), nullptr));
  EXPECT_EQ(sheet.input(at("B2")), "dollars");
  EXPECT_EQ(sheet.input(at("ZZ1")), "wide");
  ASSERT_TRUE(sheet.find(at("C1")).has_value());
  EXPECT_TRUE(sheet.find(at("C1"))->bold);
  EXPECT_EQ(sheet.input(at("C1")), "");
  // An empty input with no attributes stores no cell.
  EXPECT_FALSE(sheet.find(at("C2")).has_value());
  // A lone trailing backslash is kept as a backslash.
  EXPECT_EQ(sheet.input(at("C3")), "x\\q\\");
  const std::optional<Cell> c4 = sheet.find(at("C4"));
  ASSERT_TRUE(c4.has_value());
  EXPECT_TRUE(c4->bold);
  // Spaces around attributes are trimmed; "zz" and a bare "d" are ignored and leave d=3 in force.
  EXPECT_EQ(c4->decimals, 3);
  EXPECT_EQ(c4->rotate, 12.5f);
  // An unparseable d=abc gives 0 decimals.
  EXPECT_EQ(sheet.find(at("C5"))->decimals, 0);
  EXPECT_TRUE(std::isnan(sheet.find(at("C6"))->rotate));
  EXPECT_EQ(sheet.cellCount(), 7u);  // B2 ZZ1 C1 C3 C4 C5 C6 and nothing else
  EXPECT_FALSE(sheet.find(Ref{0, 0}).has_value());
  // Width 5 is raised to 24 and 2000 lowered to 900; a lowercase letter is accepted; "col 1" and
  // XFE are skipped.
  EXPECT_EQ(sheet.colWidth(0), 24);
  EXPECT_EQ(sheet.colWidth(1), 900);
  EXPECT_EQ(sheet.colWidths.size(), 2u);
  // Height 1 is raised to 12 for row 2; rows 0, 1048577 and x are skipped.
  EXPECT_EQ(sheet.rowHeight(1), 12);
  EXPECT_EQ(sheet.rowHeights.size(), 1u);
  EXPECT_EQ(sheet.freezeRows, 2);
  EXPECT_EQ(sheet.freezeCols, 0);
  // An unparseable decimals value gives 0, not the default -1.
  EXPECT_EQ(sheet.decimals, 0);
}

// Negative values clamp to 0, unparseable ones give 0, a huge one clamps to 1048576, a single
// number sets rows only, and spaces around the key, '=' and the comma are allowed.
TEST_F(SheetFileTest, FreezeValues) {
  struct Case {
    std::string line;
    int rows, cols;
  } cases[] = {
      {"freeze = 2", 2, 0},        {"freeze = -1,3", 0, 3},   {"freeze = 1,2", 1, 2},
      {"freeze = x,y", 0, 0},      {"freeze =", 0, 0},        {"freeze = 99999999999,5", 1048576, 5},
      {"freeze = 3,-7", 3, 0},     {" freeze  =  4 , 5 ", 4, 5},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    ASSERT_TRUE(loadSheet(sheet, write("z.qusheet", "# quern sheet 1\n" + c.line + "\n"), nullptr));
    EXPECT_EQ(sheet.freezeRows, c.rows) << c.line;
    EXPECT_EQ(sheet.freezeCols, c.cols) << c.line;
  }
}

TEST_F(SheetFileTest, LoadingReplacesTheTarget) {
  Sheet target;
  target.autoRecalc = false;
  target.decimals = 2;
  target.freezeRows = 3;
  target.setColWidth(0, 200);
  target.setInput(at("A1"), "old");
  target.note("old note");
  target.defaultColWidth = 80;
  target.defaultRowHeight = 20;
  // A marker pointer, to show that loading keeps the target's kernels.
  Kernels* registry = reinterpret_cast<Kernels*>(&target);  // only compared, never used
  target.kernels = registry;
  std::string p = write("t.qusheet", "# quern sheet 1\nB1\tnew\n");
  ASSERT_TRUE(loadSheet(target, p, nullptr));
  // Content and layout are reset to the file's (decimals back to -1, freeze, widths, inputs,
  // notes), while kernels, autoRecalc and default sizes stay as the target had them; the path is
  // set and dirty cleared.
  EXPECT_EQ(target.decimals, -1);
  EXPECT_EQ(target.freezeRows, 0);
  EXPECT_TRUE(target.colWidths.empty());
  EXPECT_EQ(target.input(at("A1")), "");
  EXPECT_EQ(target.input(at("B1")), "new");
  EXPECT_TRUE(target.notes.empty());
  EXPECT_EQ(target.kernels, registry);
  EXPECT_FALSE(target.autoRecalc);
  EXPECT_FALSE(target.dirty);
  EXPECT_EQ(target.path, p);
  EXPECT_EQ(target.defaultColWidth, 80);
  EXPECT_EQ(target.defaultRowHeight, 20);
  EXPECT_EQ(target.usedRows, 1);
  // With only B1 filled, the used area is 1 row by 2 columns.
  EXPECT_EQ(target.usedCols, 2);
}

// Values are never stored: opening recalculates, whatever the target's setting.
TEST_F(SheetFileTest, LoadingRecalculates) {
  Sheet target;
  target.autoRecalc = false;
  std::string p = write("c.qusheet",
                        "# quern sheet 1\nA1\t=B1*2\nB1\t=C1+1\nC1\t20\nD1\t=TRANSPOSE(A1:C1)\n"
                        "E1\t=D1+D3\nF1\t=F2\nF2\t=F1\n");
  ASSERT_TRUE(loadSheet(target, p, nullptr));
  EXPECT_EQ(target.value(at("A1")).num, 42);
  EXPECT_EQ(target.value(at("D3")).num, 20);  // a spill placed in a later pass
  EXPECT_EQ(target.value(at("E1")).num, 62);
  // F1 and F2 refer to each other, so F1 gets the circular error.
  EXPECT_EQ(target.value(at("F1")).text, "#CIRCULAR!");
  EXPECT_FALSE(target.dirty);
  // Saving writes inputs only, so the file comes back unchanged.
  ASSERT_TRUE(saveSheet(target, path("again.qusheet"), nullptr));
  EXPECT_EQ(contents("again.qusheet"), std::string(kHead) +
                                           "\nA1\t=B1*2\nB1\t=C1+1\nC1\t20\nD1\t=TRANSPOSE(A1:C1)\n"
                                           "E1\t=D1+D3\nF1\t=F2\nF2\t=F1\n");
}

TEST_F(SheetFileTest, SaveFailures) {
  Sheet sheet;
  sheet.setInput(at("A1"), "1");
  std::filesystem::create_directory(dir_ / "folder");
  // A path under missing directories and a path that is a directory both fail with the same
  // message.
  for (const std::string& p : {path("no/such/dir/x.qusheet"), path("folder")}) {
    std::string message;
    EXPECT_FALSE(saveSheet(sheet, p, &message)) << p;
    EXPECT_EQ(message, "cannot write " + p);
  }
}

// Runs in a child: a save cut short by the file size limit reports failure
// and the previous file is still there, whole.
void saveUnderSizeLimit(const std::string& target) {
  // 8192 bytes is far less than 5000 rows need, so the save is cut short; the limit holds for the
  // whole process, which is why this runs in a child.
  testing::limitFileSize(8192);
  Sheet sheet;
  sheet.autoRecalc = false;
  for (int r = 0; r < 5000; ++r) sheet.setInput(Ref{r, 0}, "row " + std::to_string(r));
  std::string message;
  bool saved = saveSheet(sheet, target, &message);
  Sheet back;
  bool kept = loadSheet(back, target, nullptr) && back.input(Ref{0, 0}) == "precious" &&
              back.cellCount() == 1;
  // Exits 0 only if the save failed, the message names the target and the old one-cell file still
  // loads intact.
  std::exit(!saved && message == "cannot write " + target && kept ? 0 : 1);
}

TEST_F(SheetFileTest, FailedSaveKeepsPreviousFile) {
  std::string p = write("keep.qusheet", "# quern sheet 1\nA1\tprecious\n");
  // EXPECT_EXIT runs the function in a separate process, so the file size limit does not reach the
  // other tests.
  EXPECT_EXIT(saveUnderSizeLimit(p), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quern
