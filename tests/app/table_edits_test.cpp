// Fill, paste that moves formulas, insert and delete of rows and columns,
// sort and the long ctrl-arrow jump, driven through keys, ":" lines and
// menus, each one undo step.
#include "app/app_keys.h"
#include "app/menu_table.h"

namespace quern::testing {
namespace {

using TableEdits = AppKeys;

// The menu action with this label, run as a click would.
void runMenu(App& app, const std::string& label) {
  // Walks every menu in bar order, skips separators, and runs the first item whose label matches,
  // straight through runMenuAction with no drop opened; an unknown label records a failure and the
  // test goes on.
  for (int m = 0; m < kMenuCount; ++m) {
    const Menu& menu = menuAt(m);
    for (int i = 0; i < menu.count; ++i) {
      if (!menu.items[i].separator() && label == menu.items[i].label) {
        app.runMenuAction(menu.items[i].action);
        return;
      }
    }
  }
  ADD_FAILURE() << "no menu item " << label;
}

TEST_F(TableEdits, CtrlDFillsDownAndCtrlShiftDRightAsOneStepEach) {
  ASSERT_TRUE(start());
  for (const char* v : {"1", "2", "3", "4"}) enter(v);
  go("B1");
  enter("=A1*2");
  go("B1:B4");
  const size_t steps = app().undoStack.size();
  // Ctrl D over B1:B4 copies B1 down with its relative reference moved by row: B4 gets =A4*2,
  // which is 4 times 2, or 8.
  key(Key::D, true);
  EXPECT_EQ(app().status, "filled down");
  EXPECT_EQ(input("B4"), "=A4*2");
  EXPECT_EQ(app().sheet.value(at("B4")).num, 8);
  EXPECT_EQ(app().undoStack.size(), steps + 1);
  key(Key::Z, true);
  EXPECT_EQ(input("B4"), "");
  key(Key::Y, true);
  EXPECT_EQ(input("B3"), "=A3*2");
  go("B1:D2");
  // Ctrl shift D fills B1:D2 right from column B, so D2 takes B2's =A2*2 shifted two columns,
  // =C2*2; the :fill down after it leaves D2 as it was.
  key(Key::D, true, true);
  EXPECT_EQ(input("D2"), "=C2*2");
  command("fill down");
  EXPECT_EQ(input("D2"), "=C2*2");
  go("A1:A4");
  runMenu(app(), "Fill right");
  EXPECT_EQ(app().status, "select columns to fill right into");
}

TEST_F(TableEdits, PasteMovesFormulasAndFillsTheSelectionWithWholeCopies) {
  ASSERT_TRUE(start());
  for (const char* v : {"1", "2", "3"}) enter(v);
  go("B1");
  for (const char* v : {"10", "20", "30"}) enter(v);
  go("I1");
  enter("=AVERAGE(A1:A3)");
  enter("=MAX($A$1:A3)");
  go("I1:I2");
  key(Key::C, true);
  EXPECT_EQ(clipboardText(), "=AVERAGE(A1:A3)\n=MAX($A$1:A3)\n") << "other programs see the inputs";
  go("J1");
  // Pasting at J1 shifts the relative parts one column: A1:A3 becomes B1:B3, whose average of 10,
  // 20 and 30 is 20, while $A$1 stays.
  key(Key::V, true);
  EXPECT_EQ(input("J1"), "=AVERAGE(B1:B3)");
  EXPECT_EQ(input("J2"), "=MAX($A$1:B3)");
  EXPECT_EQ(app().sheet.value(at("J1")).num, 20);
  go("K1:L4");
  const size_t steps = app().undoStack.size();
  // The two-cell block fills the four-by-two target whole, twice down each of K and L, as one
  // step; the copy at L3 is shifted three columns and two rows, so A1:A3 becomes D3:D5, and the
  // copy at K4 is shifted two and two, so A3 becomes C5.
  key(Key::V, true);
  EXPECT_EQ(app().status, "pasted 8 cells");
  EXPECT_EQ(input("L3"), "=AVERAGE(D3:D5)");
  EXPECT_EQ(input("K4"), "=MAX($A$1:C5)");
  EXPECT_EQ(app().undoStack.size(), steps + 1);
  key(Key::Z, true);
  EXPECT_EQ(input("L3"), "");
  // Text from elsewhere is typed as it stands.
  setClipboardText("=A1\n");
  go("N5");
  key(Key::V, true);
  EXPECT_EQ(input("N5"), "=A1");
}

TEST_F(TableEdits, InsertAndDeleteRowsAndColumnsRewriteFormulasAndUndo) {
  ASSERT_TRUE(start());
  for (const char* v : {"1", "2", "3", "4"}) enter(v);
  go("B1");
  enter("=SUM(A1:A4)");
  go("C3");
  enter("=A3");
  go("A2:A3");
  // As many rows are inserted as the selection is high: the sum's range grows to A1:A6, C3 moves
  // to C5 with its reference, and the 2 from A2 lands in A4.
  EXPECT_EQ(command("insrow"), "inserted 2 rows");
  EXPECT_EQ(input("B1"), "=SUM(A1:A6)");
  EXPECT_EQ(input("C5"), "=A5");
  EXPECT_EQ(input("A4"), "2");
  key(Key::Z, true);
  EXPECT_EQ(input("B1"), "=SUM(A1:A4)");
  EXPECT_EQ(input("C3"), "=A3");
  EXPECT_EQ(input("A2"), "2");
  key(Key::Y, true);
  EXPECT_EQ(input("C5"), "=A5");
  key(Key::Z, true);
  go("A3");
  // Deleting row 3 takes its 3 and the =A3 in C3 with it; the sum's range shrinks to A1:A3, giving
  // 1 + 2 + 4 = 7, and undo brings back 10.
  EXPECT_EQ(command("delrow"), "deleted 1 row");
  EXPECT_EQ(input("B1"), "=SUM(A1:A3)");
  EXPECT_EQ(app().sheet.value(at("B1")).num, 7);
  EXPECT_EQ(input("C2"), "");
  key(Key::Z, true);
  EXPECT_EQ(input("C3"), "=A3");
  EXPECT_EQ(app().sheet.value(at("B1")).num, 10);
  go("A1");
  EXPECT_EQ(command("inscol 2"), "inserted 2 columns");
  EXPECT_EQ(input("D1"), "=SUM(C1:C4)");
  go("C1");
  runMenu(app(), "Delete columns");
  // Deleting column C removes the whole range C1:C4 that the sum read, so its reference becomes
  // #REF!; the sum itself had moved from D1 to C1.
  EXPECT_EQ(input("C1"), "=SUM(#REF!)");
  key(Key::Z, true);
  key(Key::Z, true);
  EXPECT_EQ(input("B1"), "=SUM(A1:A4)");
  go("A1");
  runMenu(app(), "Insert rows");
  EXPECT_EQ(input("A2"), "1");
  go("A1");
  // After Insert rows, A1 is blank and 1, 2, 3 sit in A2 to A4; deleting three rows from A1 leaves
  // the 3 in A1.
  command("delrow 3");
  EXPECT_EQ(input("A1"), "3");
}

TEST_F(TableEdits, SortKeepsTheHeadingAndUndoes) {
  ASSERT_TRUE(start());
  for (const char* v : {"Ozone", "41", "36", "12", "36"}) enter(v);
  go("B1");
  for (const char* v : {"Day", "a", "b", "c", "d"}) enter(v);
  go("A3");
  // From A3 the sort takes A1:B5, keeps the Ozone heading and orders the four rows by A
  // descending: 41 a, 36 b, 36 d, 12 c, with the two 36s kept in their former order.
  EXPECT_EQ(command("sort desc"), "sorted 4 rows below the heading (:sort! sorts it too)");
  std::string days;
  for (const char* r : {"B1", "B2", "B3", "B4", "B5"}) days += input(r);
  EXPECT_EQ(days, "Dayabdc");
  EXPECT_EQ(anchorName(), "A1");
  EXPECT_EQ(cursorName(), "B5");
  command("sort B");
  days.clear();
  for (const char* r : {"B2", "B3", "B4", "B5"}) days += input(r);
  EXPECT_EQ(days, "abcd");
  key(Key::Z, true);
  EXPECT_EQ(input("B3"), "b");
  EXPECT_EQ(input("B4"), "d");
  go("A1");
  runMenu(app(), "Sort ascending");
  EXPECT_EQ(input("A2"), "12");
  EXPECT_EQ(command("sort Q"), "column Q is not among the columns sorted (A:B)");
  EXPECT_EQ(command("sort B up"), "not a sort key: up -- give columns, each with asc or desc (:sort B desc, A)");
}

TEST_F(TableEdits, SlashFindsF3RepeatsAndTheSearchWraps) {
  ASSERT_TRUE(start());
  for (const char* v : {"Temp", "ozone", "=\"OZ\"&\"ONE\"", "wind", "Ozone"}) enter(v);
  go("B1");
  enter("=1/4");
  go("A1");
  type("/");
  EXPECT_TRUE(app().commandActive);
  EXPECT_EQ(app().commandPrompt, '/');
  type("ozone");
  key(Key::Enter);
  EXPECT_EQ(cursorName(), "A2");
  // A lowercase query ignores case, so ozone finds A2, A3's shown OZONE, and A5: three matches.
  EXPECT_EQ(app().status, "ozone: 1 of 3");
  EXPECT_TRUE(app().searchMarks);
  key(Key::F3);
  EXPECT_EQ(cursorName(), "A3") << "a shown value matches";
  key(Key::F3);
  EXPECT_EQ(cursorName(), "A5");
  key(Key::F3);
  EXPECT_EQ(cursorName(), "A2");
  EXPECT_EQ(app().status, "search wrapped to the top -- 1 of 3");
  key(Key::F3, false, true);
  EXPECT_EQ(cursorName(), "A5");
  EXPECT_EQ(app().status, "search wrapped to the bottom -- 3 of 3");
  key(Key::F, true);
  type("Ozone");  // a capital: the case counts
  key(Key::Enter);
  // Only A5 matches Ozone with its case; the search starts after the cursor at A5, so it wraps to
  // reach it.
  EXPECT_EQ(cursorName(), "A5");
  EXPECT_EQ(app().status, "search wrapped to the top -- 1 of 1");
  key(Key::F, true);
  type("0.25");
  key(Key::Enter);
  EXPECT_EQ(cursorName(), "B1");
  key(Key::F, true);
  type("nowhere");
  key(Key::Enter);
  EXPECT_EQ(app().status, "not found: nowhere");
  key(Key::Escape);
  EXPECT_FALSE(app().searchMarks);
}

TEST_F(TableEdits, ReplaceIsOneStepOverTheSelectionOrTheSheet) {
  ASSERT_TRUE(start());
  for (const char* v : {"cat", "Cat cat", "dog", "=LEN(\"cat\")"}) enter(v);
  go("A1:A2");
  // A lowercase pattern replaces Cat as well: the cat in A1 and both in A2 make three occurrences,
  // and A4 lies outside the selection.
  EXPECT_EQ(command("s/cat/cow/"), "replaced 3 occurrences in 2 cells of the selection");
  EXPECT_EQ(input("A2"), "cow cow");
  EXPECT_EQ(input("A4"), "=LEN(\"cat\")");
  key(Key::Z, true);
  EXPECT_EQ(input("A2"), "Cat cat");
  go("C9");
  // From a single cell the whole sheet is searched: A1, both words in A2 and the text inside A4's
  // formula make four in three cells, and LEN("horse") is 5; the closing slash may be left off.
  EXPECT_EQ(command("s/cat/horse"), "replaced 4 occurrences in 3 cells of the sheet");
  EXPECT_EQ(app().sheet.value(at("A4")).num, 5);
  key(Key::H, true);
  EXPECT_EQ(app().commandText, "s/");
  key(Key::Escape);
  EXPECT_EQ(command("s/"), "replace with :s/old/new/ (in the selection, or the whole sheet from one cell)");
}

TEST_F(TableEdits, DescribeAsksWhereThenWritesTheSummary) {
  ASSERT_TRUE(start());
  for (const char* v : {"Ozone", "41", "36", "12", "18"}) enter(v);
  go("A2");
  command("describe");
  EXPECT_TRUE(app().commandActive);
  EXPECT_EQ(app().commandText, "describe C1");
  const size_t steps = app().undoStack.size();
  key(Key::Enter);
  EXPECT_EQ(app().status, "described 1 column at C1");
  EXPECT_EQ(input("D1"), "Ozone");
  EXPECT_EQ(input("C4"), "mean");
  // The mean of 41, 36, 12 and 18 is 107 / 4 = 26.75, and the median is the mean of 18 and 36,
  // which is 27.
  EXPECT_EQ(app().sheet.value(at("D4")).num, 26.75);
  EXPECT_EQ(app().sheet.value(at("D8")).num, 27);  // the median
  EXPECT_EQ(app().undoStack.size(), steps + 1);
  go("A2");
  EXPECT_EQ(command("describe D3"), "D3:E12 is not empty -- give another cell (:describe C1)");
  runMenu(app(), "Describe...");
  EXPECT_EQ(app().commandText, "describe C1");
}

TEST_F(TableEdits, CtrlDownCrossesAMillionRowRunInOnePress) {
  ASSERT_TRUE(start());
  Sheet& sheet = app().sheet;
  sheet.autoRecalc = false;
  // storeInput with autoRecalc off fills the run, and rebuildBounds then brings the sheet's bounds
  // up to date before the jump.
  for (int32_t r = 0; r < 1000000; ++r) sheet.storeInput(Ref{r, 0}, "1");
  sheet.rebuildBounds();
  go("A1");
  key(Key::Down, true);
  EXPECT_EQ(cursorName(), "A1000000");
  key(Key::Up, true, true);
  EXPECT_EQ(cursorName(), "A1");
  EXPECT_EQ(anchorName(), "A1000000");
}

}  // namespace
}  // namespace quern::testing
