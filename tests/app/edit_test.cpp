// The cell editor, moves and the undo model, driven through keys and text.
#include <cmath>

#include "app/app_keys.h"

namespace quern::testing {
namespace {

using Editing = AppKeys;

// Typing starts an edit, and Enter commits it as one change in one step.
TEST_F(Editing, TypingThenEnterRecordsOneStepAndMovesDown) {
  ASSERT_TRUE(start());
  type("1");
  type("2");
  EXPECT_EQ(app().mode, kModeEdit);
  key(Key::Enter);
  EXPECT_EQ(input("A1"), "12");
  EXPECT_EQ(cursorName(), "A2");
  EXPECT_EQ(app().mode, kModeNormal);
  ASSERT_EQ(app().undoStack.size(), 1u);
  EXPECT_EQ(app().undoStack[0].changes.size(), 1u);
  EXPECT_EQ(refName(app().undoStack[0].cursorBefore), "A1");
  // The step is recorded before the cursor moves down, so A1 is both the before and the after
  // cursor.
  EXPECT_EQ(refName(app().undoStack[0].cursorAfter), "A1");  // recorded before the move
}

// Setup: x is written to A1 and then overwritten with y, and undoing that leaves x in A1 and y
// waiting on the redo stack.
TEST_F(Editing, CommittingUnchangedTextRecordsNoStepAndKeepsRedo) {
  ASSERT_TRUE(start());
  enter("x");
  go("A1");
  enter("y");
  key(Key::Z, true);
  ASSERT_EQ(app().redoStack.size(), 1u);
  ASSERT_EQ(app().undoStack.size(), 1u);
  for (Key opener : {Key::Enter, Key::F2}) {
    go("A1");
    key(opener);
    // Both Enter and F2 open the editor on the cell's text, with the caret at its end (byte 1).
    EXPECT_EQ(app().editText, "x");
    EXPECT_EQ(app().editCaret, 1u);
    key(Key::Enter);
    EXPECT_EQ(app().undoStack.size(), 1u);
    EXPECT_EQ(app().redoStack.size(), 1u) << "redo kept";
  }
  // Redo still replays y, which shows that the empty commits did not drop it.
  key(Key::Y, true);
  EXPECT_EQ(input("A1"), "y");
}

TEST_F(Editing, UndoAndRedoRestoreInputAndCursor) {
  ASSERT_TRUE(start());
  enter("=A2*2");
  enter("5");
  // A1 doubles A2, so 5 gives 10.
  EXPECT_EQ(app().sheet.value(at("A1")).num, 10);
  key(Key::Z, true);
  EXPECT_EQ(input("A2"), "");
  EXPECT_EQ(cursorName(), "A2");
  // Undoing A2's entry sends the cursor back to A2, and A1 falls to 0 once it is recalculated.
  EXPECT_EQ(app().sheet.value(at("A1")).num, 0) << "one recalculation after the restore";
  key(Key::Z, true);
  EXPECT_EQ(input("A1"), "");
  EXPECT_EQ(cursorName(), "A1");
  key(Key::Z, true);
  // With both steps undone, a third undo changes nothing and only sets the status.
  EXPECT_EQ(app().status, "nothing to undo");
  key(Key::Y, true);
  key(Key::Y, true);
  EXPECT_EQ(input("A2"), "5");
  EXPECT_EQ(app().sheet.value(at("A1")).num, 10);
  key(Key::Y, true);
  EXPECT_EQ(app().status, "nothing to redo");
  EXPECT_TRUE(app().sheet.autoRecalc) << "the flag comes back after replaying";
}

TEST_F(Editing, UndoOfAStepWritingACellTwiceRestoresTheEarliestInput) {
  ASSERT_TRUE(start());
  enter("first");
  // A paste writes many cells in one step, here the same one twice.
  app().beginStep();
  app().put(at("A1"), "second");
  app().put(at("B1"), "b");
  app().put(at("A1"), "third");
  app().endStep();
  ASSERT_EQ(app().undoStack.back().changes.size(), 3u);
  key(Key::Z, true);
  EXPECT_EQ(input("A1"), "first");
  EXPECT_EQ(input("B1"), "");
  key(Key::Y, true);
  EXPECT_EQ(input("A1"), "third");
  EXPECT_EQ(input("B1"), "b");
}

// The first resize had no own width before it, so undoing it removes the entry rather than storing
// a width. The second resize had 150 before it, so its undo puts 150 back.
TEST_F(Editing, UndoOfAFirstResizeRemovesTheOwnWidthAndOfALaterOneRestoresIt) {
  ASSERT_TRUE(start());
  command("width 150");
  EXPECT_EQ(app().sheet.colWidth(0), 150);
  key(Key::Z, true);
  EXPECT_EQ(app().sheet.colWidths.count(0), 0u) << "no own width left behind";
  key(Key::Y, true);
  command("width 200");
  key(Key::Z, true);
  ASSERT_EQ(app().sheet.colWidths.count(0), 1u);
  EXPECT_EQ(app().sheet.colWidth(0), 150);
}

TEST_F(Editing, ResizesWithinOneStepRecordOneChangePerColumn) {
  ASSERT_TRUE(start());
  // A drag: many motions, one step, one record per column.
  app().beginStep();
  // Ten motions from 100 to 190 and one oversized one make a single record for column 2, whose
  // after value is the 900 the sheet clamped 5000 to.
  for (float w = 100; w < 200; w += 10) app().putSize(true, 2, w);
  app().putSize(true, 2, 5000);  // clamped by the sheet
  app().endStep();
  ASSERT_EQ(app().undoStack.size(), 1u);
  ASSERT_EQ(app().undoStack[0].sizes.size(), 1u);
  EXPECT_EQ(app().undoStack[0].sizes[0].after, 900) << "the size the sheet kept";
  // A drag that ends where it began changes nothing but the own-size mark.
  app().beginStep();
  app().putSize(true, 2, 300);
  app().putSize(true, 2, 900);
  app().endStep();
  EXPECT_EQ(app().undoStack.size(), 1u) << "no step for a drag back to the start";
}

TEST_F(Editing, UndoOfBoldOnAnEmptyCellRemovesTheCell) {
  ASSERT_TRUE(start());
  go("B2");
  // Bold on an empty cell creates a cell that holds only its format, so undoing it removes the
  // whole cell.
  EXPECT_EQ(command("bold"), "bold");
  ASSERT_TRUE(app().sheet.find(at("B2")).has_value());
  EXPECT_TRUE(app().sheet.find(at("B2"))->bold);
  key(Key::Z, true);
  EXPECT_FALSE(app().sheet.find(at("B2")).has_value());
  key(Key::Y, true);
  ASSERT_TRUE(app().sheet.find(at("B2")).has_value());
  EXPECT_TRUE(app().sheet.find(at("B2"))->bold);
}

TEST_F(Editing, ClearingABoldCellKeepsItsBoldAndUndoBringsTheTextBack) {
  ASSERT_TRUE(start());
  enter("word");
  go("A1");
  command("bold");
  // Delete clears the text but keeps the cell, because it still carries bold.
  key(Key::Delete);
  ASSERT_TRUE(app().sheet.find(at("A1")).has_value());
  EXPECT_EQ(input("A1"), "");
  EXPECT_TRUE(app().sheet.find(at("A1"))->bold);
  key(Key::Z, true);
  EXPECT_EQ(input("A1"), "word");
  EXPECT_TRUE(app().sheet.find(at("A1"))->bold);
}

TEST_F(Editing, ClearSelectionIsOneStepOverTheRectangleOnly) {
  ASSERT_TRUE(start());
  for (const char* r : {"A1", "B1", "A2", "B2", "C3"}) {
    go(r);
    enter(r);
  }
  go("A1");
  // Shift Right and shift Down select A1:B2. Backspace clears those four cells as one step and
  // leaves C3 alone.
  key(Key::Right, false, true);
  key(Key::Down, false, true);
  size_t steps = app().undoStack.size();
  key(Key::Backspace);
  EXPECT_EQ(app().undoStack.size(), steps + 1);
  for (const char* r : {"A1", "B1", "A2", "B2"}) EXPECT_EQ(input(r), "") << r;
  EXPECT_EQ(input("C3"), "C3");
  key(Key::Z, true);
  for (const char* r : {"A1", "B1", "A2", "B2"}) EXPECT_EQ(input(r), r);
  // Clearing empty cells records nothing.
  go("H8");
  // H8 is empty, so nothing is recorded, and the undone clear is still there to redo.
  key(Key::Delete);
  EXPECT_EQ(app().redoStack.size(), 1u);
}

// A long block leaves in one step and comes back with undo and goes again
// with redo, formatting kept where a cell had some.
TEST_F(Editing, ClearingALongBlockIsOneStepAndUndoes) {
  ASSERT_TRUE(start());
  Sheet& sheet = app().sheet;
  // Each A cell holds r+1 and each B cell doubles it. C1 therefore sums 2*(1+...+60000) =
  // 60000*60001.
  for (int32_t r = 0; r < 60000; ++r) {
    sheet.setInput(Ref{r, 0, false, false}, std::to_string(r + 1));
    sheet.setInput(Ref{r, 1, false, false}, "=A" + std::to_string(r + 1) + "*2");
  }
  sheet.edit(at("A7")).bold = true;
  sheet.setInput(at("C1"), "=SUM(B1:B60000)");
  go("A1");
  key(Key::Right, false, true);
  // Ctrl shift Down runs to A60000, the end of the filled run, so the selection is A1:B60000.
  key(Key::Down, true, true);  // to the end of the filled run
  key(Key::Delete);
  // C1 lies outside the selection, and A7 stays behind for its bold.
  EXPECT_EQ(sheet.cellCount(), 2u);  // C1, and A7 for its bold
  EXPECT_TRUE(sheet.attrs(at("A7")).bold);
  EXPECT_EQ(sheet.value(at("C1")).num, 0);
  key(Key::Z, true);
  EXPECT_EQ(input("A60000"), "60000");
  EXPECT_EQ(input("B59999"), "=A59999*2");
  EXPECT_EQ(input("A7"), "7");
  EXPECT_EQ(sheet.value(at("C1")).num, 60000.0 * 60001);
  key(Key::Y, true);
  EXPECT_EQ(sheet.cellCount(), 2u);
  EXPECT_TRUE(sheet.attrs(at("A7")).bold);
  EXPECT_EQ(sheet.value(at("C1")).num, 0);
}

// A start cell, the key pressed with ctrl, and the cell where the cursor should land.
struct JumpCase {
  const char* from;
  Key key;
  const char* to;
};

TEST_F(Editing, CtrlArrowRunsToTheEdgeOfFilledCells) {
  ASSERT_TRUE(start());
  // A1:A5 and A9 filled; C2:E2 filled; G1 holds an array spilling into G2:G3.
  for (const char* r : {"A1", "A2", "A3", "A4", "A5", "A9", "C2", "D2", "E2"}) {
    go(r);
    enter("1");
  }
  // A kernel's array as recalculation leaves it: only the anchor is stored.
  Spill spill;
  spill.area = Range{at("G1"), at("G3")};
  spill.rows = 3;
  spill.cols = 1;
  spill.values = {Value::number(1), Value::number(2), Value::number(3)};
  app().sheet.spills[cellKey(at("G1"))] = spill;
  app().sheet.rebuildSpillIndex();
  // For example, from E2 F2 is empty, so Right runs to the next filled cell, G2, which is spilled.
  // From A9 nothing lies below, so Down stops at the last row. From the last row, Up reaches A9.
  const JumpCase cases[] = {
      {"A1", Key::Down, "A5"},       // end of the run
      {"A3", Key::Up, "A1"},
      {"A5", Key::Down, "A9"},       // at the end of a run: across the gap
      {"A6", Key::Down, "A9"},       // from an empty cell: the next filled one
      {"A9", Key::Down, "A1048576"},  // nothing below: the last row
      {"B2", Key::Right, "C2"},
      {"C2", Key::Right, "E2"},
      {"E2", Key::Right, "G2"},      // a spilled cell counts as filled
      {"G2", Key::Down, "G3"},
      {"H5", Key::Left, "A5"},
      {"B7", Key::Up, "B1"},
      {"XFA1", Key::Right, "XFD1"},
      {"A1048570", Key::Down, "A1048576"},
      {"A1048576", Key::Up, "A9"},
      {"B1", Key::Left, "A1"},
      {"C5", Key::Left, "A5"},
      {"D1", Key::Right, "XFD1"},
  };
  for (const JumpCase& c : cases) {
    go(c.from);
    key(c.key, true);
    EXPECT_EQ(cursorName(), c.to) << "from " << c.from;
    // A ctrl jump without shift leaves the anchor on the new cursor.
    EXPECT_EQ(anchorName(), c.to) << "the selection collapses";
  }
  go("A1");
  key(Key::Down, true, true);
  EXPECT_EQ(cursorName(), "A5");
  EXPECT_EQ(anchorName(), "A1") << "shift extends";
}

TEST_F(Editing, The401stStepLeaves201) {
  ASSERT_TRUE(start());
  // Queued and dispatched in one pass: a frame per entry would be slow.
  for (int i = 0; i < 400; ++i) queueEnter(std::to_string(i));
  pass();
  EXPECT_EQ(app().undoStack.size(), 400u);
  enter("last");
  // At 400 steps, one more entry leaves 201: the stack drops its 200 oldest steps at once and
  // keeps the newest one, which is checked next.
  EXPECT_EQ(app().undoStack.size(), 201u);
  EXPECT_EQ(app().undoStack.back().changes[0].after, "last");
}

TEST_F(Editing, EditingKeysCommitMoveOrAbandon) {
  // The key that ends the edit, whether shift is held, where the cursor should land, and what B2
  // should hold.
  struct Case {
    Key key;
    bool shift;
    const char* cursor;
    const char* b2;
  };
  const Case cases[] = {
      {Key::Tab, false, "C2", "v"},  {Key::Tab, true, "A2", "v"},   {Key::Enter, false, "B3", "v"},
      {Key::Enter, true, "B1", "v"}, {Key::KeypadEnter, false, "B3", "v"}, {Key::Down, false, "B3", "v"},
      {Key::Up, false, "B1", "v"},   {Key::Escape, false, "B2", ""},
  };
  ASSERT_TRUE(start());
  for (const Case& c : cases) {
    go("B2");
    key(Key::Delete);
    // The range's anchor is C3 and its cursor is B2, so ending the edit has to collapse a real
    // selection.
    go("C3:B2");  // a range the commit must collapse, the cursor on B2
    ASSERT_EQ(cursorName(), "B2");
    type("v");
    key(c.key, false, c.shift);
    EXPECT_EQ(app().mode, kModeNormal);
    EXPECT_EQ(input("B2"), c.b2) << int(c.key);
    EXPECT_EQ(cursorName(), c.cursor) << int(c.key) << " shift " << c.shift;
    // Escape abandons the edit and leaves the range as it was, so only committing keys are checked
    // for a collapsed selection.
    if (c.key != Key::Escape) {
      EXPECT_EQ(anchorName(), c.cursor) << "selection collapsed";
    }
  }
}

TEST_F(Editing, CtrlZWhileEditingContinuesTheEditAndCtrlShiftZTogglesZen) {
  ASSERT_TRUE(start());
  enter("a");
  type("b");
  // After entering "a" the cursor is on A2, where "b" is being edited. Ctrl Z stays inside that
  // edit, and A1 keeps "a", so no sheet step was undone.
  key(Key::Z, true);
  EXPECT_EQ(app().mode, kModeEdit);
  EXPECT_EQ(app().editText, "b");
  EXPECT_EQ(input("A1"), "a");
  bool zen = app().config.zen;
  key(Key::Z, true, true);
  EXPECT_EQ(app().config.zen, !zen);
  EXPECT_EQ(app().mode, kModeEdit);
}

TEST_F(Editing, NormalKeysMoveAndExtend) {
  ASSERT_TRUE(start());
  go("D4");
  enter("x");
  go("B2");
  struct Case {
    Key key;
    bool ctrl, shift;
    const char* cursor;
    const char* anchor;
  };
  // D4 is the only filled cell. End therefore goes to column D and ctrl End to D4. Shift moves
  // keep the A1 anchor until Escape collapses the selection onto the cursor, and Left or Up at the
  // sheet's edge stays put.
  const Case cases[] = {
      {Key::Tab, false, false, "C2", "C2"},  {Key::Tab, false, true, "B2", "B2"},
      {Key::End, false, false, "D2", "D2"},  {Key::Home, false, false, "A2", "A2"},
      {Key::End, true, false, "D4", "D4"},   {Key::Home, true, false, "A1", "A1"},
      {Key::Right, false, true, "B1", "A1"}, {Key::Down, false, true, "B2", "A1"},
      {Key::Escape, false, false, "B2", "B2"}, {Key::Left, false, false, "A2", "A2"},
      {Key::Left, false, false, "A2", "A2"},  {Key::Up, false, false, "A1", "A1"},
      {Key::Up, false, false, "A1", "A1"},
  };
  for (const Case& c : cases) {
    key(c.key, c.ctrl, c.shift);
    EXPECT_EQ(cursorName(), c.cursor) << int(c.key);
    EXPECT_EQ(anchorName(), c.anchor) << int(c.key);
  }
  key(Key::PageDown);
  // PageDown from A1 moves by a page of rows, more than five here; PageUp then returns to A1.
  int page = app().cursor.row;
  EXPECT_GT(page, 5);
  key(Key::PageUp);
  EXPECT_EQ(cursorName(), "A1");
  // Ctrl A selects the used area, from A1 to D4.
  key(Key::A, true);
  EXPECT_EQ(anchorName(), "A1");
  EXPECT_EQ(cursorName(), "D4");
}

TEST_F(Editing, MovingFarScrollsTheCursorIntoViewAndBack) {
  ASSERT_TRUE(start());
  go("Z500");
  pass();
  EXPECT_GT(app().scrollX, 0);
  EXPECT_GT(app().scrollY, 0);
  // The cursor cell must lie fully inside the grid: right of the row headers, within the window's
  // width, and between the grid's top and bottom.
  float x = app().screenXOfCol(app().cursor.col), y = app().screenYOfRow(app().cursor.row);
  EXPECT_GE(x, app().rowHeaderWidth);
  EXPECT_LE(x + app().colWidthPx(app().cursor.col), float(app().outputWidth));
  EXPECT_GE(y, app().gridTop());
  EXPECT_LE(y + app().rowHeightPx(app().cursor.row), app().gridBottom());
  key(Key::Home, true);
  EXPECT_EQ(app().scrollX, 0);
  EXPECT_EQ(app().scrollY, 0);
}

// One editing case: text typed into a fresh edit, Left presses, one erase, and the expected text
// with its caret as a byte offset.
struct Utf8Case {
  const char* typed;
  int lefts;           // Left presses after typing
  Key erase;           // Backspace or Delete
  const char* after;   // the text left
  size_t caret;        // its caret
};

// "é" is 2 bytes, "中" 3, "😀" 4.
const Utf8Case kUtf8Cases[] = {
    {"a\xC3\xA9", 0, Key::Backspace, "a", 1},
    {"\xC3\xA9\xE4\xB8\xAD", 1, Key::Backspace, "\xE4\xB8\xAD", 0},
    {"\xC3\xA9\xE4\xB8\xAD", 1, Key::Delete, "\xC3\xA9", 2},
    {"x\xF0\x9F\x98\x80y", 2, Key::Delete, "xy", 1},
    {"x\xF0\x9F\x98\x80y", 1, Key::Backspace, "xy", 1},
    {"\xE4\xB8\xAD\xF0\x9F\x98\x80", 2, Key::Backspace, "\xE4\xB8\xAD\xF0\x9F\x98\x80", 0},
};

TEST_F(Editing, TheCellEditorStepsOverWholeUtf8Characters) {
  ASSERT_TRUE(start());
  // For example, in é中 one Left puts the caret at byte 2, before 中, and Backspace removes both
  // bytes of é, leaving 中 with the caret at 0. In the last case the caret reaches 0, and Backspace
  // there removes nothing.
  for (const Utf8Case& c : kUtf8Cases) {
    type(c.typed);
    for (int i = 0; i < c.lefts; ++i) key(Key::Left);
    key(c.erase);
    EXPECT_EQ(app().editText, c.after) << c.typed;
    EXPECT_EQ(app().editCaret, c.caret) << c.typed;
    // Enter commits and moves down, and Up returns to the cell to check that the stored text
    // matches the edit.
    key(Key::Enter);
    key(Key::Up);
    EXPECT_EQ(input(cursorName()), c.after);
  }
  // Right and End over multi-byte text.
  type("\xC3\xA9\xE4\xB8\xAD");
  key(Key::Home);
  key(Key::Right);
  // From Home, Right steps over é to byte 2 and over 中 to byte 5, and at the end it stays at 5.
  EXPECT_EQ(app().editCaret, 2u);
  key(Key::Right);
  EXPECT_EQ(app().editCaret, 5u);
  key(Key::Right);
  EXPECT_EQ(app().editCaret, 5u);
}

TEST_F(Editing, TheCommandLineStepsOverWholeUtf8Characters) {
  ASSERT_TRUE(start());
  for (const Utf8Case& c : kUtf8Cases) {
    type(":");
    type(c.typed);
    for (int i = 0; i < c.lefts; ++i) key(Key::Left);
    key(c.erase);
    // Only the last case has Backspace at the start leaving the text whole. On the command line
    // that closes the line instead of editing it.
    if (c.caret == 0 && c.erase == Key::Backspace && std::string(c.after) == c.typed) {
      EXPECT_FALSE(app().commandActive) << "backspace at the start closes the line";
      continue;
    }
    EXPECT_EQ(app().commandText, c.after) << c.typed;
    EXPECT_EQ(app().commandCaret, c.caret) << c.typed;
    key(Key::Escape);
  }
  EXPECT_EQ(app().mode, kModeNormal);
  // Every command line was abandoned with Escape, so no cell was written.
  EXPECT_TRUE(app().sheet.cellCount() == 0);
}

TEST_F(Editing, CommandLineHistoryKeepsTheNewest200) {
  ASSERT_TRUE(start());
  for (int i = 0; i < 205; ++i) queueCommand("goto A" + std::to_string(i + 1));
  pass();
  EXPECT_EQ(app().commandHistory.size(), 200u);
  // Of 205 commands the oldest five are dropped, leaving goto A6 as the oldest.
  EXPECT_EQ(app().commandHistory.front(), "goto A6");
  type(":");
  key(Key::Up);
  EXPECT_EQ(app().commandText, "goto A205");
  key(Key::Up);
  EXPECT_EQ(app().commandText, "goto A204");
  // Two Downs from A204 pass A205 and return to the empty new line.
  key(Key::Down);
  key(Key::Down);
  EXPECT_EQ(app().commandText, "");
  key(Key::Backspace);
  EXPECT_FALSE(app().commandActive) << "backspace on an empty line closes it";
}

TEST_F(Editing, AutofitFitsTheWidestValueOrResetsAnEmptyColumn) {
  ASSERT_TRUE(start());
  go("C1");
  enter("a rather long line of text in one cell");
  app().beginStep();
  app().autofitColumn(2);
  app().endStep();
  float fitted = app().sheet.colWidth(2);
  // The measured width is in pixels, so it is divided by the scale to compare with the column
  // width in sheet units; the fit adds 16 to it.
  float text = app().measureString(FaceSlot::Serif, "a rather long line of text in one cell") / app().scale;
  EXPECT_NEAR(fitted, text + 16, 0.01);
  command("width 300");
  go("D1");
  app().beginStep();
  app().autofitColumn(3);
  app().endStep();
  // Column D holds nothing, so autofit sets it to the configured default width.
  EXPECT_EQ(app().sheet.colWidth(3), app().config.col_width);
}

}  // namespace
}  // namespace quern::testing
