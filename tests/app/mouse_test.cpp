// The mouse on the grid: header edges resize and reset, headers select whole
// columns and rows, cells are clicked, shift-clicked, dragged and edited.
#include "app/chrome_support.h"

namespace quern::testing {
namespace {

using Mouse = ChromeHarness;

// Column header band and row header positions of the current frame.
float bandY(App& a) { return a.gridTop() - a.headerHeight / 2; }
// Edges are where header drags and double clicks grab; the centres keep clicks away from those
// edges.
float colRight(App& a, int col) { return a.screenXOfCol(col) + a.colWidthPx(col); }
float rowBottom(App& a, int row) { return a.screenYOfRow(row) + a.rowHeightPx(row); }
float cellX(App& a, int col) { return a.screenXOfCol(col) + a.colWidthPx(col) / 2; }
float cellY(App& a, int row) { return a.screenYOfRow(row) + a.rowHeightPx(row) / 2; }

TEST_F(Mouse, DraggingAColumnEdgeInsideASelectionResizesEveryColumnAsOneStep) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  click(cellX(a, 1), cellY(a, 0));                 // B1
  click(cellX(a, 3), cellY(a, 0), 1, true);         // shift: B1:D1
  ASSERT_EQ(a.anchor.col, 1);
  ASSERT_EQ(a.cursor.col, 3);
  float before = a.sheet.colWidth(2);
  size_t steps = a.undoStack.size();
  float edge = colRight(a, 2);                      // C's right edge
  // A press on C's right edge in the column band, inside the selection B:D, starts a column drag
  // and opens one undo step that stays open until release.
  down(edge, bandY(a));
  EXPECT_EQ(a.drag, kDragColumns);
  EXPECT_TRUE(a.stepOpen);
  move(edge + 20, bandY(a));
  // Moves are in screen pixels and widths in sheet units, so 40 times scale on screen adds 40 to
  // the width; the earlier move of 20 adds nothing, since the width follows the last position.
  move(edge + 40 * a.scale, bandY(a));
  up(edge + 40 * a.scale, bandY(a));
  EXPECT_EQ(a.drag, kDragNone);
  EXPECT_FALSE(a.stepOpen);
  // Each column of the selection gets C's new width, and E, outside it, keeps the default.
  for (int col : {1, 2, 3}) EXPECT_FLOAT_EQ(a.sheet.colWidth(col), before + 40) << colName(col);
  EXPECT_FLOAT_EQ(a.sheet.colWidth(4), a.sheet.defaultColWidth);
  EXPECT_EQ(a.undoStack.size(), steps + 1);  // the whole drag is one step
  EXPECT_EQ(a.cursor.col, 3);                // the selection is untouched
  pushKey(Key::Z, true);                     // one undo takes all three back
  pass();
  for (int col : {1, 2, 3}) EXPECT_FLOAT_EQ(a.sheet.colWidth(col), before) << colName(col);
  EXPECT_EQ(a.undoStack.size(), steps);
}

TEST_F(Mouse, AColumnEdgeOutsideTheSelectionResizesOnlyItsColumn) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  float edge = colRight(a, 4);
  down(edge, bandY(a));
  // Moving left by 30 times scale takes 30 from E's width.
  move(edge - 30 * a.scale, bandY(a));
  up(edge - 30 * a.scale, bandY(a));
  EXPECT_FLOAT_EQ(a.sheet.colWidth(4), a.sheet.defaultColWidth - 30);
  EXPECT_FLOAT_EQ(a.sheet.colWidth(3), a.sheet.defaultColWidth);
}

TEST_F(Mouse, DraggingARowEdgeResizesTheRow) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  float edge = rowBottom(a, 2);
  float x = a.rowHeaderWidth / 2;
  down(x, edge);
  EXPECT_EQ(a.drag, kDragRows);
  move(x, edge + 12 * a.scale);
  up(x, edge + 12 * a.scale);
  EXPECT_FLOAT_EQ(a.sheet.rowHeight(2), a.sheet.defaultRowHeight + 12);
}

TEST_F(Mouse, DoubleClickOnARowEdgeResetsTheSelectedRows) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  // Rows 2, 3, 4 and 6 are made 60 high; the double click on row 3's bottom edge, inside the
  // selection of rows 2 to 4, resets those three to the configured row_height and leaves row 6 at
  // 60.
  for (int row : {1, 2, 3, 5}) a.sheet.setRowHeight(row, 60);
  frame();
  click(cellX(a, 0), cellY(a, 1));
  click(cellX(a, 0), cellY(a, 3), 1, true);  // rows 2 to 4
  frame();
  float edge = rowBottom(a, 2);
  click(a.rowHeaderWidth / 2, edge, 2);
  EXPECT_EQ(a.drag, kDragNone);
  for (int row : {1, 2, 3}) EXPECT_FLOAT_EQ(a.sheet.rowHeight(row), a.config.row_height) << row;
  EXPECT_FLOAT_EQ(a.sheet.rowHeight(5), 60);
  EXPECT_EQ(a.status, "row height reset");
}

TEST_F(Mouse, DoubleClickOnAColumnEdgeAutofitsWithoutStartingADrag) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  size_t steps = a.undoStack.size();
  // A double click on B's right edge autofits it and leaves no drag and no undo step open; the
  // check allows either no new undo step or one.
  click(colRight(a, 1), bandY(a), 2);
  EXPECT_EQ(a.drag, kDragNone);
  EXPECT_FALSE(a.stepOpen);
  EXPECT_EQ(a.status, "autofit");
  EXPECT_LE(a.undoStack.size(), steps + 1);
}

TEST_F(Mouse, AClickOnAnEdgeCommitsAnOpenEdit) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  pushText("7");
  pass();
  ASSERT_EQ(a.mode, kModeEdit);
  // A click on a header edge while an edit is open first stores 7 in A1 and leaves edit mode.
  click(colRight(a, 2), bandY(a));
  EXPECT_EQ(a.mode, kModeNormal);
  EXPECT_EQ(a.sheet.input(Ref{0, 0}), "7");
}

TEST_F(Mouse, HeaderClicksSelectColumnsAndRowsToTheirLastUsedCell) {
  ASSERT_TRUE(start());
  App& a = app();
  // Refs are row first: Ref{6, 2} is C7 and Ref{4, 5} is F5, which makes row 7 the last used row
  // of C and F the last used column of row 5.
  a.sheet.setInput(Ref{6, 2}, "1");   // C7
  a.sheet.setInput(Ref{4, 5}, "2");   // F5
  frame();
  click(cellX(a, 2), bandY(a));
  EXPECT_EQ(a.anchor.row, 0);
  EXPECT_EQ(a.anchor.col, 2);
  EXPECT_EQ(a.cursor.row, 6);
  EXPECT_EQ(a.cursor.col, 2);
  click(cellX(a, 7), bandY(a));  // an empty column: just its first row
  EXPECT_EQ(a.cursor.row, 0);
  EXPECT_EQ(a.cursor.col, 7);
  click(a.rowHeaderWidth / 3, cellY(a, 4));
  EXPECT_EQ(a.anchor.row, 4);
  EXPECT_EQ(a.anchor.col, 0);
  EXPECT_EQ(a.cursor.row, 4);
  EXPECT_EQ(a.cursor.col, 5);
}

// A header is clicked where it is seen: the view does not move away.
TEST_F(Mouse, HeaderClicksKeepTheView) {
  ASSERT_TRUE(start());
  App& a = app();
  a.sheet.setInput(Ref{2, 30}, "far right");  // AE3
  a.sheet.setInput(Ref{500, 3}, "far down");  // D501
  // Moving to row 301, column AO scrolls the view both ways, as the two asserts below require.
  a.moveTo(Ref{300, 40}, false);
  frame();
  const float scrollX = a.scrollX, scrollY = a.scrollY;
  ASSERT_GT(scrollY, 0);
  ASSERT_GT(scrollX, 0);
  // The column under that x is read before the click, so the check does not depend on how far the
  // view scrolled.
  const int32_t col = a.colAtScreenX(cellX(a, 42));
  click(cellX(a, 42), bandY(a));
  EXPECT_EQ(a.anchor.row, 0);
  EXPECT_EQ(a.anchor.col, col);
  EXPECT_EQ(a.scrollX, scrollX);
  EXPECT_EQ(a.scrollY, scrollY);
  click(a.rowHeaderWidth / 3, cellY(a, 302));
  EXPECT_EQ(a.anchor.row, 302);
  EXPECT_EQ(a.anchor.col, 0);
  EXPECT_EQ(a.scrollX, scrollX);
  EXPECT_EQ(a.scrollY, scrollY);
}

TEST_F(Mouse, GridClicksMoveExtendDragAndEdit) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  click(cellX(a, 1), cellY(a, 1));
  EXPECT_EQ(a.cursor.row, 1);
  EXPECT_EQ(a.cursor.col, 1);
  click(cellX(a, 3), cellY(a, 4), 1, true);
  EXPECT_EQ(a.anchor.row, 1);
  EXPECT_EQ(a.cursor.row, 4);
  EXPECT_EQ(a.cursor.col, 3);

  down(cellX(a, 0), cellY(a, 0));
  EXPECT_EQ(a.drag, kDragSelect);
  move(cellX(a, 2), cellY(a, 3));
  up(cellX(a, 2), cellY(a, 3));
  EXPECT_EQ(a.drag, kDragNone);
  EXPECT_EQ(a.anchor.row, 0);
  EXPECT_EQ(a.anchor.col, 0);
  EXPECT_EQ(a.cursor.row, 3);
  EXPECT_EQ(a.cursor.col, 2);

  a.sheet.setInput(Ref{5, 1}, "abc");
  // A double click edits with the cell's input as the edit text; a later single click on that same
  // cell keeps the edit, while a click elsewhere stores abcd before the cursor moves to D7.
  click(cellX(a, 1), cellY(a, 5), 2);
  EXPECT_EQ(a.mode, kModeEdit);
  EXPECT_EQ(a.editText, "abc");
  click(cellX(a, 1), cellY(a, 5));  // the edited cell itself: nothing
  EXPECT_EQ(a.mode, kModeEdit);
  pushText("d");
  pass();
  click(cellX(a, 3), cellY(a, 6));  // elsewhere: commits first
  EXPECT_EQ(a.mode, kModeNormal);
  EXPECT_EQ(a.sheet.input(Ref{5, 1}), "abcd");
  EXPECT_EQ(a.cursor.row, 6);
}

TEST_F(Mouse, HelpPageAndStartUpMarkSwallowTheFirstClick) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  pushText("?");
  pass();
  ASSERT_TRUE(a.helpVisible);
  click(cellX(a, 2), cellY(a, 2));
  EXPECT_FALSE(a.helpVisible);
  EXPECT_EQ(a.cursor.row, 0);
  // With a start-up mark due to last ten more seconds, the click only clears splashEnd to 0.
  a.splashEnd = a.nowMs() + 10000;
  click(cellX(a, 2), cellY(a, 2));
  EXPECT_EQ(a.splashEnd, 0u);
  EXPECT_EQ(a.cursor.row, 0);
}

}  // namespace
}  // namespace quern::testing
