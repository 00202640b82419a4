// Fill, insert and delete of rows and columns, and sort, on the sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text_file.h"
#include "files/sheet_file.h"
#include "recalc/sheet_edits.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

// A name that fails to parse records a test failure but still returns the default Ref, so the test
// keeps running and fails further on.
Ref at(const char* name) {
  Ref r;
  EXPECT_TRUE(parseRef(name, &r)) << name;
  return r;
}

Range range(const char* name) {
  Range r;
  EXPECT_TRUE(parseRange(name, &r)) << name;
  return r;
}

// A fresh Sheet recalculates on each setInput, so values read right after put or applyWrites
// already reflect the writes.
void put(Sheet& sheet, std::vector<std::pair<const char*, const char*>> cells) {
  for (const auto& [name, input] : cells) sheet.setInput(at(name), input);
}

// Writes are applied in their listed order, so a later pair for the same cell replaces an earlier
// one.
void applyWrites(Sheet& sheet, const Writes& writes) {
  for (const auto& [ref, input] : writes) sheet.setInput(ref, input);
}

// Reads only the numeric part of the value; each use below is on a cell expected to hold a number.
double num(const Sheet& sheet, const char* name) { return sheet.value(at(name)).num; }

// The fixture provides path() for the scratch files that the save comparisons write.
class SheetEdits : public testing::ScratchDirTest {};

TEST_F(SheetEdits, FillDownAndRightMoveFormulasAndCopyConstants) {
  Sheet sheet;
  put(sheet, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "=A1*10+$A$1"}, {"C1", "x"}});
  // Filling B1:C3 down moves B1's relative A1 to A3 while $A$1 stays, so B3 gives 3*10+1 = 31; the
  // constant "x" is copied unchanged.
  applyWrites(sheet, fillWrites(sheet, range("B1:C3"), false));
  EXPECT_EQ(sheet.input(at("B3")), "=A3*10+$A$1");
  EXPECT_EQ(num(sheet, "B3"), 31);
  EXPECT_EQ(sheet.input(at("C2")), "x");
  // Filling right from B1 to D1 is a two-column move, so A1 becomes C1.
  applyWrites(sheet, fillWrites(sheet, range("B1:D1"), true));
  EXPECT_EQ(sheet.input(at("D1")), "=C1*10+$A$1");
}

TEST_F(SheetEdits, PasteMovesFormulasAndFillsWholeCopies) {
  const std::vector<std::string> block = {"=AVERAGE(A2:A154)", "=MAX(A2:A154)", "7", ""};
  // The block is 4 rows by 1 column, copied from I2. J2:L2 is three columns wide, giving three
  // copies, and one row tall, which is less than the block, giving one copy down. That makes 3×4 =
  // 12 cells, less the 3 empty ones, which leaves 9. Column shifts of 1 to 3 move A to B through
  // D.
  Writes w = pasteWrites(block, 4, 1, at("I2"), range("J2:L2"));
  ASSERT_EQ(w.size(), 9u);  // the hole keeps what is under it
  EXPECT_EQ(refName(w[0].first), "J2");
  EXPECT_EQ(w[0].second, "=AVERAGE(B2:B154)");
  EXPECT_EQ(refName(w[7].first), "L3");
  EXPECT_EQ(w[7].second, "=MAX(D2:D154)");
  // A selection smaller than the block, or a single cell, takes one copy.
  EXPECT_EQ(pasteWrites(block, 2, 2, at("A1"), range("C3")).size(), 3u);
  // Two whole copies fit down a selection of five rows, not three.
  EXPECT_EQ(pasteWrites({"=A1"}, 1, 1, at("A1"), range("B1:B5")).size(), 5u);
  // A 2-row block fits twice in 5 rows, giving 4 writes and leaving B5 alone.
  EXPECT_EQ(pasteWrites({"=A1", "1"}, 2, 1, at("A1"), range("B1:B5")).size(), 4u);
}

// Saves, then reads the file back as text, so comparing two results checks everything the file
// holds: widths, heights, formatting, panes and formulas.
std::string saved(const Sheet& sheet, const std::string& path) {
  std::string err;
  EXPECT_TRUE(saveSheet(sheet, path, &err)) << err;
  bool ok = false;
  std::string text = readTextFile(path, &ok);
  EXPECT_TRUE(ok);
  return text;
}

// An insert of three rows or columns followed by a delete of three at the same place must give
// back the identical file. The positions run from before the data and the frozen panes to well
// past them, and E1's whole-column range must survive.
TEST_F(SheetEdits, InsertThenDeleteLeavesTheSameFile) {
  Sheet sheet;
  put(sheet, {{"A1", "h"}, {"A2", "1"}, {"A3", "2"}, {"A4", "3"}, {"B2", "=SUM(A2:A4)"}, {"C5", "=a2+$A$3"},
              {"D9", "=IF(A4>1,B2,C5)"}, {"E1", "=SUM(A1:A1048576)"}});
  sheet.setColWidth(2, 150);
  sheet.setRowHeight(3, 40);
  sheet.edit(at("B3")).bold = true;
  sheet.freezeRows = 2;
  sheet.freezeCols = 1;
  const std::string file = path("t.qusheet");
  const std::string before = saved(sheet, file);
  for (bool cols : {false, true}) {
    for (int32_t where : {0, 1, 2, 3, 6, 40}) {
      std::string err;
      ShiftRecord rec;
      // The record is only written here. The delete alone has to restore the sheet, with no
      // unshift.
      ASSERT_TRUE(shiftSheet(sheet, SheetShift{cols, where, 3}, &rec, &err));
      ASSERT_TRUE(shiftSheet(sheet, SheetShift{cols, where, -3}, &rec, &err));
      EXPECT_EQ(saved(sheet, file), before) << (cols ? "columns at " : "rows at ") << where;
    }
  }
}

TEST_F(SheetEdits, DeleteRewritesAndItsRecordPutsEverythingBack) {
  Sheet sheet;
  put(sheet, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"B1", "=SUM(A1:A4)"}, {"B5", "=A3*2"},
              {"C6", "=A4"}});
  sheet.setRowHeight(2, 50);
  sheet.edit(at("D3")).decimals = 2;
  const std::string file = path("t.qusheet");
  const std::string before = saved(sheet, file);
  // Deleting row 3 shrinks SUM(A1:A4) to A1:A3, giving 1+2+4 = 7. A3*2 loses its target and
  // becomes #REF!. C6 moves up to C5 and reads A3, which now holds 4. The row height at index 2 is
  // dropped.
  const SheetShift del{false, 2, -1};  // row 3
  ShiftRecord rec;
  std::string err;
  ASSERT_TRUE(shiftSheet(sheet, del, &rec, &err));
  EXPECT_EQ(sheet.input(at("B1")), "=SUM(A1:A3)");
  EXPECT_EQ(num(sheet, "B1"), 7);
  EXPECT_EQ(sheet.input(at("B4")), "=#REF!*2");
  EXPECT_EQ(sheet.input(at("C5")), "=A3");
  EXPECT_EQ(num(sheet, "C5"), 4);
  EXPECT_EQ(sheet.rowHeights.count(2), 0u);
  // Unshifting with the delete's record restores the exact file and B5's 3*2 = 6.
  unshiftSheet(sheet, del, rec);
  EXPECT_EQ(saved(sheet, file), before);
  EXPECT_EQ(num(sheet, "B5"), 6);
}

TEST_F(SheetEdits, InsertMovesSpillsSizesAndPanes) {
  Sheet sheet;
  put(sheet, {{"A1", "1"}, {"A2", "2"}, {"B1", "3"}, {"A3", "=TRANSPOSE(A1:B1)"}});
  sheet.freezeRows = 2;
  sheet.setRowHeight(4, 33);
  std::string err;
  const uint64_t content = sheet.contentRevision();
  // Inserting two rows at index 1 falls inside the two frozen rows, so the panes grow to 4. The
  // height at index 4 moves to 6 and the anchor moves to A5. A1:B1 lies above the insert and keeps
  // its name, and the spill now covers A5:A6.
  ASSERT_TRUE(shiftSheet(sheet, SheetShift{false, 1, 2}, nullptr, &err));
  EXPECT_NE(sheet.contentRevision(), content) << "the kept copy of the work follows";
  EXPECT_EQ(sheet.freezeRows, 4);
  EXPECT_EQ(sheet.rowHeight(6), 33);
  EXPECT_EQ(sheet.input(at("A5")), "=TRANSPOSE(A1:B1)");
  EXPECT_EQ(num(sheet, "A6"), 3);
  EXPECT_EQ(sheet.usedRows, 6);
  // Deleting the first row shrinks the frozen panes by one.
  ASSERT_TRUE(shiftSheet(sheet, SheetShift{false, 0, -1}, nullptr, &err));
  EXPECT_EQ(sheet.freezeRows, 3);
}

TEST_F(SheetEdits, InsertRefusesToPushCellsOffTheSheet) {
  Sheet sheet;
  put(sheet, {{"A1048575", "x"}, {"A1", "=A1048575"}});
  std::string err;
  // The first insert moves the cell to the last row. The second would push it off, so it is
  // refused and nothing changes, and A1's reference still points at the last row.
  EXPECT_TRUE(shiftSheet(sheet, SheetShift{false, 0, 1}, nullptr, &err));
  EXPECT_FALSE(shiftSheet(sheet, SheetShift{false, 0, 1}, nullptr, &err));
  EXPECT_EQ(err, "cannot insert: cells at the bottom of the sheet would fall off it");
  EXPECT_EQ(sheet.input(at("A2")), "=A1048576");
  EXPECT_TRUE(shiftSheet(sheet, SheetShift{false, kMaxRow, 1}, nullptr, &err) == false);
}

TEST_F(SheetEdits, SortOrderIsNumbersTextBooleansErrorsThenEmpty) {
  // The values are listed in ascending order, so sortOrder must be negative exactly when the first
  // index is smaller.
  const Value values[] = {Value::number(-1), Value::number(2.5), Value::string("Apple"), Value::string("apple"),
                          Value::string("banana"), Value::boolean(false), Value::boolean(true),
                          Value::error("#DIV/0!"), Value()};
  const size_t n = std::size(values);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const int asc = sortOrder(values[i], values[j], false);
      EXPECT_EQ(asc < 0, i < j) << i << " " << j;
      // Descending reverses within a type; the types keep their order and
      // empty cells stay last.
      const bool sameType = values[i].kind == values[j].kind;
      const int desc = sortOrder(values[i], values[j], true);
      EXPECT_EQ(desc, sameType ? -asc : asc) << i << " " << j;
    }
  }
}

TEST_F(SheetEdits, SortIsStableKeepsAHeadingAndMovesFormulasWithTheirRows) {
  Sheet sheet;
  put(sheet, {{"A1", "Ozone"}, {"B1", "Day"}, {"C1", "Twice"},
              {"A2", "3"}, {"B2", "a"}, {"C2", "=A2*2"},
              {"A3", "1"}, {"B3", "b"}, {"C3", "=A3*2"},
              {"A4", "3"}, {"B4", "c"}, {"C4", "=A4*2"},
              {"A5", ""},  {"B5", "d"}, {"C5", "=A5*2"},
              {"A6", "x"}, {"B6", "e"}, {"C6", "=$A$2"}});
  bool header = false;
  // Header detection keeps row 1 in place. Descending on A puts the two 3s first in their original
  // order (a, then c), then 1, then text, then the empty cell. Relative references are rewritten
  // for each row's new position, so row c's =A4*2 becomes =A3*2 and row b's becomes =A4*2, which
  // is 1*2 = 2. The absolute $A$2 is moved unchanged.
  applyWrites(sheet, sortWrites(sheet, range("A1:C6"), {SortKey{0, true}}, true, &header));
  EXPECT_TRUE(header);
  std::string days;
  for (int r = 1; r <= 6; ++r) days += sheet.input(Ref{r - 1, 1});
  EXPECT_EQ(days, "Dayacbed");  // 3, 3 (in their order), 1, text, empty last
  EXPECT_EQ(sheet.input(at("C2")), "=A2*2");
  EXPECT_EQ(sheet.input(at("C3")), "=A3*2");
  EXPECT_EQ(sheet.input(at("C4")), "=A4*2");
  EXPECT_EQ(num(sheet, "C4"), 2);
  EXPECT_EQ(sheet.input(at("C5")), "=$A$2");
  // Two keys: the second breaks the ties of the first.
  applyWrites(sheet, sortWrites(sheet, range("A2:C6"), {SortKey{0, false}, SortKey{1, true}}, false, nullptr));
  days.clear();
  for (int r = 2; r <= 6; ++r) days += sheet.input(Ref{r - 1, 1});
  EXPECT_EQ(days, "bcaed");
}

// The figures are R 4's, printed with options(digits = 17):
//   x <- airquality$Ozone[1:20]; summary(x); sd(x, na.rm = TRUE)
//   y <- c(0.1, 0.7, 1e10, -3.3, 2.2, 2.2, 5); quantile(y, c(.25, .5, .75)); sd(y); mean(y)
TEST_F(SheetEdits, DescribeMatchesRsSummaryAndSd) {
  Sheet sheet;
  const char* ozone[] = {"41", "36", "12", "18", "NA", "28", "23", "19", "8", "", "7", "16", "11", "14", "18",
                         "14", "34", "6", "30", "11"};
  const char* y[] = {"0.1", "0.7", "1e10", "-3.3", "2.2", "2.2", "5"};
  sheet.setInput(at("A1"), "Ozone");
  sheet.setInput(at("B1"), "y");
  // "NA" and "" count as missing, so Ozone has 18 numbers and 2 missing in its 20 rows. y has 7
  // numbers, so its other 13 rows are missing.
  for (int i = 0; i < 20; ++i) sheet.setInput(Ref{1 + i, 0}, ozone[i]);
  for (int i = 0; i < 7; ++i) sheet.setInput(Ref{1 + i, 1}, y[i]);
  applyWrites(sheet, describeWrites(sheet, range("A1:B21"), at("D1")));
  struct Row {
    const char* label;
    const char* ozone;
    const char* y;
  };
  const Row rows[] = {
      {"n", "18", "7"},
      {"missing", "2", "13"},
      {"mean", "19.222222222222221", "1428571429.557143"},
      {"sd", "10.535963930638355", "3779644729.6576133"},
      {"min", "6", "-3.3"},
      {"25%", "11.25", "0.39999999999999997"},
      {"median", "17", "2.20000000000000018"},
      {"75%", "26.75", "3.60000000000000009"},
      {"max", "41", "1e10"},
  };
  EXPECT_EQ(sheet.input(at("E1")), "Ozone");
  EXPECT_EQ(sheet.input(at("F1")), "y");
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(sheet.input(Ref{1 + i, 3}), rows[i].label);
    EXPECT_EQ(sheet.value(Ref{1 + i, 4}).num, std::strtod(rows[i].ozone, nullptr)) << rows[i].label;
    EXPECT_EQ(sheet.value(Ref{1 + i, 5}).num, std::strtod(rows[i].y, nullptr)) << rows[i].label;
  }
  // One number: no sd; none at all: no figures.
  Sheet one;
  one.setInput(at("A1"), "5");
  // A lone number is data rather than a heading, so the heading falls back to the column letter.
  // The sd row (D5) shows #N/A, and 25% (D7) is 5.
  applyWrites(one, describeWrites(one, range("A1:A1"), at("C1")));
  EXPECT_EQ(one.input(at("D1")), "A");
  EXPECT_EQ(one.input(at("D5")), "#N/A");
  EXPECT_EQ(one.value(at("D7")).num, 5);
}

TEST_F(SheetEdits, DataRegionIsTheBlockAroundTheCell) {
  Sheet sheet;
  put(sheet, {{"B2", "1"}, {"C2", "2"}, {"B3", "3"}, {"D4", "4"}, {"F9", "far"}});
  // D4 only touches the block around B2:C3 at a corner and is still taken in. An isolated cell, or
  // an empty one, gives just itself.
  EXPECT_EQ(rangeName(dataRegion(sheet, at("B2"))), "B2:D4");
  EXPECT_EQ(rangeName(dataRegion(sheet, at("F9"))), "F9");
  EXPECT_EQ(rangeName(dataRegion(sheet, at("H20"))), "H20");
}

}  // namespace
}  // namespace quern
