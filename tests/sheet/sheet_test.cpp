/*
 * Tests Sheet and CellStore directly, with recalculation turned off so that only the stored state
 * is visible; one test calls recalc to create a real spill. The cases follow typed text as it
 * becomes inputs, values and date kinds, then check the used bounds and block clearing against
 * cell-by-cell clearing. Hand-built spills go into sheet.spills and become visible only after
 * rebuildSpillIndex, and they count in the bounds only after rebuildBounds. Later cases check
 * ranged reads and extents, size clamps, plot areas and reflow, the note cap, clearAll and moving
 * a sheet.
 */
#include <gtest/gtest.h>

#include "sheet/cell_display.h"
#include "sheet/sheet.h"
#include "support/refs.h"

namespace quern {
namespace {

using testing::at;

// Parses an A1-style range; a bad name fails the test without stopping it and returns a default
// Range.
Range area(const char* name) {
  Range r;
  EXPECT_TRUE(parseRange(name, &r)) << name;
  return r;
}

// A sheet that does not recalculate, so these tests see the store alone.
struct StoreTest : ::testing::Test {
  StoreTest() { sheet.autoRecalc = false; }
  Sheet sheet;
};

TEST_F(StoreTest, TypedConstantsBecomeValues) {
  // Only trailing CR and LF are cut ("12\r\n" becomes "12"); the spaces in " hello " stay. A
  // leading apostrophe stays in the input and is dropped from what is shown. Only known error
  // words become errors, so "#oops" stays text.
  struct Case { const char* text; const char* input; Value::Kind kind; double num; const char* shown; } cases[] = {
      {"12\r\n", "12", Value::Kind::Number, 12, "12"},
      {"'007", "'007", Value::Kind::Text, 0, "007"},
      {"007", "007", Value::Kind::Number, 7, "7"},
      {"'", "'", Value::Kind::Text, 0, ""},
      {"true", "true", Value::Kind::Boolean, 1, "TRUE"},
      {"FaLsE", "FaLsE", Value::Kind::Boolean, 0, "FALSE"},
      {"#div/0!", "#div/0!", Value::Kind::Error, 0, "#DIV/0!"},
      {"#n/a", "#n/a", Value::Kind::Error, 0, "#N/A"},
      {"#oops", "#oops", Value::Kind::Text, 0, "#oops"},
      {"=", "=", Value::Kind::Text, 0, "="},
      {"50%", "50%", Value::Kind::Number, 0.5, "0.5"},
      {" hello \n\r", " hello ", Value::Kind::Text, 0, " hello "},
  };
  for (const Case& c : cases) {
    sheet.setInput(at("B2"), c.text);
    const std::optional<Cell> cell = sheet.find(at("B2"));
    ASSERT_TRUE(cell.has_value()) << c.text;
    EXPECT_EQ(cell->input, c.input);
    EXPECT_EQ(cell->value.kind, c.kind) << c.text;
    EXPECT_EQ(cell->value.num, c.num) << c.text;
    // -1 asks for automatic decimals, as the format tests also use it.
    EXPECT_EQ(sheet.value(at("B2")).display(-1), c.shown) << c.text;
  }
}

// A date or time typed in ISO form is a number with a date kind; the input
// stays as typed, the cell shows it in ISO form, and retyping drops the kind.
TEST_F(StoreTest, TypedDatesBecomeDatedNumbers) {
  const struct {
    const char* input;
    double num;
    DateKind date;
    const char* shown;
  } cases[] = {
      {"2024-03-01", 45352, DateKind::Date, "2024-03-01"},
      {"2024-03-01 14:30", 45352 + 14.5 / 24, DateKind::DateTime, "2024-03-01 14:30"},
      {"2024-03-01T14:30:05", 45352 + 52205 / 86400.0, DateKind::DateTime, "2024-03-01 14:30:05"},
      {"14:30", 14.5 / 24, DateKind::Time, "14:30"},
      {"14:30:05.25", 52205.25 / 86400, DateKind::Time, "14:30:05.25"},
      {"1899-01-01", -363, DateKind::Date, "1899-01-01"},
      {"2024-02-30", 0, DateKind::None, "2024-02-30"},  // no such day: text
      {"45352", 45352, DateKind::None, "45352"},
  };
  for (const auto& c : cases) {
    sheet.setInput(at("B2"), c.input);
    const Value v = sheet.value(at("B2"));
    EXPECT_EQ(sheet.input(at("B2")), c.input);
    // Only the impossible day is text: it has no date kind and a zero number, while "45352" has no
    // kind but a nonzero number.
    EXPECT_EQ(v.kind, c.date == DateKind::None && c.num == 0 ? Value::Kind::Text : Value::Kind::Number)
        << c.input;
    EXPECT_DOUBLE_EQ(v.num, c.num) << c.input;
    EXPECT_EQ(v.date, c.date) << c.input;
    EXPECT_EQ(cellDisplay(sheet, at("B2")).text, c.shown) << c.input;
    EXPECT_EQ(cellDisplay(sheet, at("B2"), TextForm::Exported).text, c.shown) << c.input;
    // Decimals do not apply to a date.
    sheet.edit(at("B2")).decimals = 2;
    if (c.date != DateKind::None) {
      EXPECT_EQ(cellDisplay(sheet, at("B2")).text, c.shown) << c.input;
    }
    // Back to automatic, so the next case starts without chosen decimals.
    sheet.edit(at("B2")).decimals = -1;
  }
}

// A computed value keeps its date kind in the store; a plain number stored
// over it, or a constant typed over it, loses it.
TEST(CellStoreDates, StoredValuesKeepTheirKind) {
  CellStore store;
  CellStore::Slot& slot = store.insert(0, 0);
  store.setValue(slot, Value::dateValue(45352.5, DateKind::DateTime));
  EXPECT_EQ(store.value(slot).date, DateKind::DateTime);
  EXPECT_EQ(store.value(slot).num, 45352.5);
  // A plain number stored over a dated value drops the date kind.
  store.setValue(slot, Value::number(3));
  EXPECT_EQ(store.value(slot).date, DateKind::None);
  // The input is set first, then parsed as a constant, and the parse gives "14:30" its Time kind.
  store.setInput(slot, "14:30");
  store.setConstant(slot);
  EXPECT_EQ(store.value(slot).date, DateKind::Time);
  store.setInput(slot, "12");
  store.setConstant(slot);
  EXPECT_EQ(store.value(slot).date, DateKind::None);
  EXPECT_EQ(store.value(slot).num, 12);
}

TEST_F(StoreTest, FormulaKeepsItsValueUntilRecalculated) {
  sheet.setInput(at("A1"), "5");
  // The broken formula replaces the input, but with no recalculation the old value 5 stays.
  sheet.setInput(at("A1"), "=1+");
  EXPECT_EQ(sheet.input(at("A1")), "=1+");
  EXPECT_EQ(sheet.value(at("A1")).num, 5);
  sheet.setInput(at("A2"), "=1");
  // A new formula has no value until it is recalculated.
  EXPECT_TRUE(sheet.value(at("A2")).isEmpty());
}

TEST_F(StoreTest, EmptyInputClearsTheCellWithItsAttributes) {
  sheet.setInput(at("C3"), "x");
  sheet.edit(at("C3")).bold = true;
  // "\n" trims to empty, which removes the cell and its bold attribute.
  sheet.setInput(at("C3"), "\n");
  EXPECT_FALSE(sheet.find(at("C3")).has_value());
  EXPECT_EQ(sheet.usedRows, 0);
  sheet.dirty = false;
  sheet.clearCell(at("C3"));  // nothing there: nothing happens
  EXPECT_FALSE(sheet.dirty);
}

TEST_F(StoreTest, BoundsFollowEveryChange) {
  sheet.setInput(at("C10"), "1");
  sheet.setInput(at("E2"), "1");
  EXPECT_EQ(sheet.usedRows, 10);
  EXPECT_EQ(sheet.usedCols, 5);
  // Z100 carries only an attribute, so a full rebuild still finds 10 rows.
  sheet.edit(at("Z100")).bold = true;  // attribute-only cells do not count
  sheet.rebuildBounds();
  EXPECT_EQ(sheet.usedRows, 10);
  sheet.clearCell(at("C10"));
  // With C10 gone, E2 sets 2 rows and keeps 5 columns.
  EXPECT_EQ(sheet.usedRows, 2);
  EXPECT_EQ(sheet.usedCols, 5);
  sheet.clearRange(area("A1:Z100"));
  EXPECT_EQ(sheet.usedRows, 0);
  EXPECT_EQ(sheet.usedCols, 0);
  EXPECT_EQ(sheet.cellCount(), 0u);
}

// Clearing a block removes each column's cells in one pass; the result must
// be what removing them one by one gives, bounds, attributes and the pool
// (compacted on the way) included.
TEST_F(StoreTest, ClearingABlockMatchesClearingCellByCell) {
  // Both sheets hold 120000 numbers in column A and text in B for every third row, plus
  // attribute-only cells and C5 outside the block.
  Sheet byBlock, byCell;
  for (Sheet* s : {&byBlock, &byCell}) {
    s->autoRecalc = false;
    for (int32_t r = 0; r < 120000; ++r) {
      s->storeInput(Ref{r, 0, false, false}, std::to_string(r));
      if (r % 3 == 0) s->storeInput(Ref{r, 1, false, false}, "text number " + std::to_string(r));
    }
    s->edit(at("B30")).bold = true;
    s->edit(at("A119000")).decimals = 2;
    s->storeInput(at("C5"), "kept");
  }
  const Range block = area("A10:B119990");
  byBlock.clearRange(block);
  for (int32_t c = 0; c <= 1; ++c)  // from the bottom: each removal shifts little
    for (int32_t r = 119989; r >= 9; --r) byCell.clearCell(Ref{r, c, false, false});
  EXPECT_EQ(byBlock.cellCount(), byCell.cellCount());
  // What is left: A1..A9 (9); B1, B4, B7 (3); A119991..A120000 (10); B119992, B119995, B119998
  // (3); C5 (1).
  EXPECT_EQ(byBlock.cellCount(), 9u + 3u + 10u + 3u + 1u);
  EXPECT_EQ(byBlock.usedRows, byCell.usedRows);
  EXPECT_EQ(byBlock.usedRows, 120000);
  std::vector<std::string> a, b;
  byBlock.forEachCell([&](const Ref& ref, const Cell& cell) { a.push_back(refName(ref) + "=" + cell.input); });
  byCell.forEachCell([&](const Ref& ref, const Cell& cell) { b.push_back(refName(ref) + "=" + cell.input); });
  EXPECT_EQ(a, b);
  EXPECT_EQ(byBlock.input(at("A120000")), "119999");
  EXPECT_EQ(byBlock.input(at("B9")), "");
  EXPECT_EQ(byBlock.input(at("B119992")), "text number 119991");
  // B30 held only an attribute; the block clear removes that as well.
  EXPECT_FALSE(byBlock.attrs(at("B30")).bold);
  byBlock.clearRange(area("A1:C120000"));
  EXPECT_EQ(byBlock.cellCount(), 0u);
  EXPECT_EQ(byBlock.usedRows, 0);
  EXPECT_EQ(byBlock.usedCols, 0);
}

TEST_F(StoreTest, SpillsCountInTheBoundsAndShowTheirValues) {
  Spill s;
  s.area = area("B2:C4");
  s.rows = 3;
  s.cols = 2;
  for (int i = 0; i < 6; ++i) s.values.push_back(Value::number(i));
  sheet.setInput(at("B2"), "=SEQ()");
  // The spills map is keyed by the anchor; the index rebuild lets spillAt and inSpill find the new
  // entry.
  sheet.spills[cellKey(at("B2"))] = s;
  sheet.rebuildSpillIndex();
  sheet.rebuildBounds();
  EXPECT_EQ(sheet.usedRows, 4);
  EXPECT_EQ(sheet.usedCols, 3);
  // Values are row-major: C4 is row 2, column 1 of a two-wide block, index 2*2+1 = 5, and B3 is
  // index 2.
  EXPECT_EQ(sheet.value(at("C4")).num, 5);
  EXPECT_EQ(sheet.value(at("B3")).num, 2);
  Ref anchor;
  EXPECT_TRUE(sheet.inSpill(at("C3"), &anchor));
  EXPECT_EQ(refName(anchor), "B2");
  // The anchor holds the formula, so it is not counted as inside its own spill.
  EXPECT_FALSE(sheet.inSpill(at("B2")));
  EXPECT_EQ(sheet.spillAt(at("C4")), sheet.spillAt(at("B2")));
  EXPECT_EQ(sheet.spillAt(at("D4")), nullptr);
  // An attribute-only cell inside the spill still shows the spilled value.
  sheet.edit(at("C3")).bold = true;
  EXPECT_EQ(sheet.value(at("C3")).num, 3);
  // A constant typed over the anchor removes the spill at once.
  sheet.setInput(at("B2"), "7");
  EXPECT_TRUE(sheet.spills.empty());
  EXPECT_TRUE(sheet.value(at("C3")).isEmpty());
  // Only B2 is left, so the rows shrink from 4 to 2.
  EXPECT_EQ(sheet.usedRows, 2);
}

// A read gives every cell the range names; the used part and the data
// extent say how far readers that pass over blanks need go.
TEST_F(StoreTest, ReadGivesTheWholeRangeAndItsExtents) {
  for (int r = 0; r < 10; ++r) sheet.setInput(Ref{r, 0}, std::to_string(r));
  // Spills A1:A2 across as C3:D3, which widens the used columns to D.
  sheet.setInput(at("C3"), "=TRANSPOSE(A1:A2)");
  sheet.recalc();
  ASSERT_TRUE(sheet.inSpill(at("D3")));
  Block part = sheet.read(area("A9:A12"));
  EXPECT_EQ(part.rows, 4);
  EXPECT_EQ(part.cols, 1);
  EXPECT_EQ(part.values[1].num, 9);
  EXPECT_TRUE(part.values[3].isEmpty());
  Block beyond = sheet.read(area("Z100:Z200"));
  EXPECT_EQ(beyond.rows, 101);
  EXPECT_TRUE(beyond.values[100].isEmpty());
  // Read as A2:B3, row-major: index 0 is A2 = 1 and index 2 is A3 = 2.
  Block reversed = sheet.read(area("B3:A2"));
  EXPECT_EQ(reversed.rows, 2);
  EXPECT_EQ(reversed.cols, 2);
  EXPECT_EQ(reversed.values[0].num, 1);
  EXPECT_EQ(reversed.values[2].num, 2);
  // A range wholly before the sheet reads as one empty cell.
  Block negative = sheet.read(Range{Ref{-5, -5}, Ref{-2, -2}});
  EXPECT_EQ(negative.rows, 1);
  EXPECT_TRUE(negative.values[0].isEmpty());
  struct Case {
    const char* range;
    const char* used;
    const char* data;
  } cases[] = {
      {"A1:A1048576", "A1:A10", "A1:A10"}, {"A1:Z1000", "A1:D10", "A1:D10"}, {"B1:B1048576", "B1:B10", "B1"},
      {"C1:XFD1", "C1:D1", "C1"},          {"A3:XFD3", "A3:D3", "A3:D3"},  {"Z100:Z200", "Z100", "Z100"},
      {"D1:A5", "A1:D5", "A1:D5"},
  };
  // usedPart clips a range to the used 10 rows and 4 columns. dataExtent trims further to the
  // cells that hold something, so empty column B gives only B1. A range past all data gives its
  // top-left cell.
  for (const Case& c : cases) {
    EXPECT_EQ(rangeName(sheet.usedPart(area(c.range))), std::string(c.used)) << c.range;
    EXPECT_EQ(rangeName(sheet.dataExtent(area(c.range))), std::string(c.data)) << c.range;
  }
}

TEST_F(StoreTest, SizesAreClampedAndNames) {
  sheet.setColWidth(0, 5);
  sheet.setRowHeight(0, 1000);
  // Widths are raised to at least 24, heights capped at 400, and an unset width is 96.
  EXPECT_EQ(sheet.colWidth(0), 24);
  EXPECT_EQ(sheet.rowHeight(0), 400);
  EXPECT_EQ(sheet.colWidth(1), 96);
  sheet.dirty = false;
  // Clearing a width that was never set marks nothing dirty.
  sheet.clearColWidth(1);
  EXPECT_FALSE(sheet.dirty);
  sheet.clearColWidth(0);
  EXPECT_TRUE(sheet.dirty);
  EXPECT_EQ(sheet.colWidth(0), 96);
  EXPECT_EQ(sheet.displayName(), "untitled");
  sheet.path = "C:\\data\\q1.qusheet";
  // Either slash or backslash ends the directory part.
  EXPECT_EQ(sheet.displayName(), "q1.qusheet");
  sheet.path = "/home/me/b.csv";
  EXPECT_EQ(sheet.displayName(), "b.csv");
}

TEST_F(StoreTest, PlotAreaAndBlocking) {
  // 300 by 100 needs four 96-wide columns and four rows, which gives A1:D4.
  Range r = sheet.plotArea(at("A1"), 300, 100);
  EXPECT_EQ(rangeName(r), "A1:D4");
  EXPECT_EQ(rangeName(sheet.plotArea(at("B2"), 0, 0)), "B2");
  EXPECT_EQ(rangeName(sheet.plotArea(at("A1"), 96, 26)), "A1");
  // At most 64 columns and 256 rows, and never past the last column.
  EXPECT_EQ(sheet.plotArea(at("A1"), 1000000, 1000000).to.col, 63);
  EXPECT_EQ(sheet.plotArea(at("A1"), 1000000, 1000000).to.row, 255);
  EXPECT_EQ(sheet.plotArea(at("XFC1"), 1000, 10).to.col, 16383);
  EXPECT_EQ(sheet.plotArea(at("A1048575"), 10, 1000).to.row, 1048575);

  // The area runs past the last row, so it is blocked.
  EXPECT_TRUE(sheet.areaBlocked(at("A1048576"), Range{at("A1048576"), Ref{1048576, 0}}));
  sheet.setInput(at("A1"), "=anchor()");
  EXPECT_FALSE(sheet.areaBlocked(at("A1"), area("A1:D4")));
  sheet.edit(at("B2")).bold = true;
  // The anchor's own cell and an attribute-only cell do not block.
  EXPECT_FALSE(sheet.areaBlocked(at("A1"), area("A1:D4")));
  Spill other;
  other.area = area("F1:F3");
  other.rows = 3;
  other.cols = 1;
  other.values.resize(3);
  sheet.spills[cellKey(at("F1"))] = other;
  sheet.rebuildSpillIndex();
  EXPECT_FALSE(sheet.areaBlocked(at("E2"), area("E2:F2")));  // merely spilled
  sheet.setInput(at("D4"), "x");
  EXPECT_TRUE(sheet.areaBlocked(at("A1"), area("A1:D4")));
  // A reversed range is blocked the same way.
  EXPECT_TRUE(sheet.areaBlocked(at("A1"), area("D4:A1")));
}

TEST_F(StoreTest, ReflowPlotsFollowsSizesUnlessBlocked) {
  sheet.setInput(at("A1"), "=plot()");
  Spill plot;
  plot.area = sheet.plotArea(at("A1"), 300, 100);
  plot.rows = plot.cols = 1;
  plot.values = {Value::string("[plot]")};
  plot.plotPath = "p.png";
  plot.plotWidth = 300;
  plot.plotHeight = 100;
  sheet.spills[cellKey(at("A1"))] = plot;
  sheet.rebuildSpillIndex();
  // Nothing changed, so reflow reports false.
  EXPECT_FALSE(sheet.reflowPlots());
  sheet.setColWidth(0, 300);
  EXPECT_TRUE(sheet.reflowPlots());
  // A 300-wide column A now holds the plot's width, so it needs only A1:A4.
  EXPECT_EQ(rangeName(sheet.spillAt(at("A1"))->area), "A1:A4");
  EXPECT_FALSE(sheet.inSpill(at("B1")));
  sheet.setInput(at("C1"), "blocker");
  sheet.setColWidth(0, 24);  // the plot would need A..D again, but C1 is typed
  // The wider area would cover typed C1, so the plot keeps its old area and reflow reports false.
  EXPECT_FALSE(sheet.reflowPlots());
  EXPECT_EQ(rangeName(sheet.spillAt(at("A1"))->area), "A1:A4");
}

TEST_F(StoreTest, NotesKeepTheNewest) {
  sheet.note("");
  EXPECT_TRUE(sheet.notes.empty());
  // Of 401 notes only the newest 201 are kept, n200 to n400.
  for (int i = 0; i < 401; ++i) sheet.note("n" + std::to_string(i));
  ASSERT_EQ(sheet.notes.size(), 201u);
  EXPECT_EQ(sheet.notes.front(), "n200");
  EXPECT_EQ(sheet.notes.back(), "n400");
}

TEST_F(StoreTest, ClearAllKeepsLayout) {
  sheet.setInput(at("A1"), "1");
  sheet.setColWidth(2, 50);
  sheet.freezeRows = 1;
  sheet.decimals = 3;
  sheet.note("x");
  sheet.dirty = false;
  sheet.clearAll();
  EXPECT_EQ(sheet.cellCount(), 0u);
  EXPECT_TRUE(sheet.notes.empty());
  EXPECT_TRUE(sheet.dirty);
  EXPECT_EQ(sheet.usedRows, 0);
  // Widths, frozen rows and sheet decimals survive clearAll.
  EXPECT_EQ(sheet.colWidth(2), 50);
  EXPECT_EQ(sheet.freezeRows, 1);
  EXPECT_EQ(sheet.decimals, 3);
  sheet.setInput(at("B2"), "1");  // the counters start over cleanly
  EXPECT_EQ(sheet.usedRows, 2);
}

TEST_F(StoreTest, MovedSheetKeepsEverything) {
  sheet.setInput(at("B3"), "hello");
  // The cells and the bounds travel with the move.
  Sheet moved = std::move(sheet);
  EXPECT_EQ(moved.value(at("B3")).text, "hello");
  moved.clearCell(at("B3"));
  EXPECT_EQ(moved.usedRows, 0);
}

}  // namespace
}  // namespace quern
