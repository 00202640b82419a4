// Pixels of the chrome: masthead, formula bar, status bar, an open menu and
// the help page; and the status bar's statistics, counted once per change.
#include "app/chrome_support.h"

namespace quern::testing {
namespace {

using Chrome = ChromeHarness;

// Text is anti-aliased: a glyph's solid pixels are within a few steps of its colour.
constexpr int kGlyphTol = 8;

// Returns the right edge, in output pixels, of the last menu title. The masthead tests treat that
// edge as where the free space before the right-aligned kernel status begins.
float titlesEnd(App& a) {
  float x, w;
  a.menuTitleRect(kMenuCount - 1, &x, &w);
  return x + w;
}

// The path is set and a cell is typed before the first frame, so the masthead draws a dirty sheet
// with a name.
TEST_F(Chrome, MastheadShowsInitialTitlesKernelStatusAndTheUnsavedName) {
  ASSERT_TRUE(start());
  App& a = app();
  a.sheet.path = "/tmp/quarterly.qusheet";
  a.sheet.setInput(Ref{0, 0}, "1");  // unsaved
  frame();
  // Truncating to int makes bar - 1 the last pixel row inside the masthead, where the grid-line
  // rule is expected.
  int bar = int(a.menuBarHeight);
  EXPECT_TRUE(rgbIs(pixel(a.outputWidth / 2, 1), palette::kHeader));
  EXPECT_TRUE(rgbIs(pixel(a.outputWidth / 2, bar - 1), palette::kGridLine));
  // The masthead's side padding is 12 units scaled and rounded. For example, scale 2 gives 24 and
  // scale 1.5 gives 18.
  int pad = int(std::round(12 * a.scale));
  // The initial is searched for in a 20-pixel strip that starts at the padding and spans the whole
  // bar height.
  EXPECT_GT(countNear(pad, 0, 20, bar, palette::kBrass, kGlyphTol), 0) << "the initial";
  float fx, fw;
  a.menuTitleRect(0, &fx, &fw);
  EXPECT_GT(countNear(int(fx), 0, int(fw), bar, palette::kMuted, kGlyphTol), 0) << "File";
  float kw = a.measureString(FaceSlot::Mono, "no kernel");
  // The kernel status is right-aligned, so its left edge is the output width less the padding and
  // the measured text width.
  int kx = a.outputWidth - pad - int(kw);
  EXPECT_GT(countNear(kx, 0, int(kw), bar, palette::kDim, kGlyphTol), 0) << "no kernel";
  // The sheet name is looked for only between the titles' end plus padding and the kernel status.
  int end = int(titlesEnd(a)) + pad;
  EXPECT_GT(countNear(end, 0, kx - end, bar, palette::kText, kGlyphTol), 0) << "sheet name";

  // An open menu's title sits on the background colour, in brass.
  openMenu(2);
  // A frame is drawn after openMenu so that the open state is painted before pixels are read.
  frame();
  float x, w;
  a.menuTitleRect(2, &x, &w);
  // The sample sits one pixel inside the title's left edge at row 1, where a closed menu shows the
  // header colour.
  EXPECT_TRUE(rgbIs(pixel(int(x) + 1, 1), palette::kBackground));
  EXPECT_GT(countNear(int(x), 0, int(w), bar, palette::kBrass, kGlyphTol), 0);
}

// At 520 pixels the long name cannot fit between the titles and the kernel status, so it must not
// be drawn at all.
TEST_F(Chrome, SheetNameGivesWayWhenTheWindowIsTooNarrow) {
  ASSERT_TRUE(start());
  App& a = app();
  a.sheet.path = "/tmp/a_sheet_with_a_really_rather_long_name.qusheet";
  a.window.setSize(520, 400);
  frame();
  ASSERT_EQ(a.outputWidth, 520);
  int pad = int(std::round(12 * a.scale));
  // The strip starts only 2 pixels past the titles, which is tighter than the padding used
  // elsewhere, so any part of the name would fall inside it.
  int end = int(titlesEnd(a)) + 2;
  int kx = a.outputWidth - pad - int(a.measureString(FaceSlot::Mono, "no kernel"));
  // The tolerance of 60 also catches faint anti-aliased pixels of the name. The height leaves out
  // the bottom rule row.
  EXPECT_EQ(countNear(end, 0, kx - end, int(a.menuBarHeight) - 1, palette::kText, 60), 0);
  EXPECT_TRUE(rgbIs(pixel(end + 2, int(a.menuBarHeight) / 2), palette::kHeader));
}

// At zoom 4 the scaled titles run into the space where the kernel status would stand.
TEST_F(Chrome, ZoomedFarInTheKernelStatusIsNotDrawnOverTheTitles) {
  addConfig("zoom = 4\n");
  ASSERT_TRUE(start());
  App& a = app();
  frame();
  int pad = int(std::round(12 * a.scale));
  int kx = a.outputWidth - pad - int(a.measureString(FaceSlot::Mono, "no kernel"));
  // If the titles did not reach the status, the check below would prove nothing, so the test stops
  // here.
  ASSERT_LT(kx, int(titlesEnd(a)) + pad) << "the titles must reach the status for this test";
  // The whole bar is scanned with a tight tolerance: no dim pixel may appear, so the status is
  // left out rather than drawn over the titles.
  EXPECT_EQ(countNear(0, 0, a.outputWidth, int(a.menuBarHeight), palette::kDim, 3), 0);
}

// Cells are addressed as Ref{row, column}, so Ref{0, 1} is B1 and the transpose spills A1:A3.
TEST_F(Chrome, FormulaBarShowsTheRangeSizeTheInputAndASpillsSource) {
  ASSERT_TRUE(start());
  App& a = app();
  a.sheet.setInput(Ref{0, 1}, "1");
  a.sheet.setInput(Ref{0, 2}, "2");
  a.sheet.setInput(Ref{0, 3}, "3");
  a.sheet.setInput(Ref{0, 0}, "=TRANSPOSE(B1:D1)");  // spills down A1:A3
  ASSERT_TRUE(a.sheet.inSpill(Ref{2, 0}));
  // Two Down presses move the cursor from A1 to A3, a cell filled only by the spill.
  pushKey(Key::Down);
  pushKey(Key::Down);
  frame();
  int top = int(a.menuBarHeight), h = int(a.formulaBarHeight);
  // The content starts after the row header, a 48-unit label box and a 12-unit gap. For example, a
  // 50-pixel row header at scale 1 gives 50 + 48 + 12 = 110.
  int content = int(a.rowHeaderWidth + std::round(48 * a.scale) + std::round(12 * a.scale));
  // The separator is drawn 12 scaled pixels before the content start, at the bar's middle row.
  EXPECT_TRUE(rgbIs(pixel(content - int(std::round(12 * a.scale)), top + h / 2), palette::kGridLine)) << "separator";
  EXPECT_TRUE(rgbIs(pixel(a.outputWidth - 3, top + h - 1), palette::kGridLine)) << "bottom rule";
  // A3 has no input of its own, so the bar shows only the dim note naming the spill's source and
  // no text-coloured input.
  EXPECT_GT(countNear(content, top, 200, h, palette::kDim, kGlyphTol), 0) << "-> spilled from A1";
  EXPECT_EQ(countNear(content, top, 200, h, palette::kText, kGlyphTol), 0);

  // The third argument extends the selection, so Shift-Up selects A2:A3 and the label gains a size
  // after the cell name.
  pushKey(Key::Up, false, true);
  frame();
  int pad = int(std::round(12 * a.scale));
  // The brass pixels of the label are counted between the left padding and the separator's
  // padding.
  int oneRef = countNear(pad, top, content - 2 * pad, h, palette::kBrass, kGlyphTol);
  // Escape drops the selection and two Up presses reach A1, so the label is a bare cell name with
  // fewer brass pixels.
  pushKey(Key::Escape);
  pushKey(Key::Up);
  pushKey(Key::Up);
  frame();
  EXPECT_EQ(a.cursor.row, 0);
  EXPECT_GT(oneRef, countNear(pad, top, content - 2 * pad, h, palette::kBrass, kGlyphTol)) << "A3  2x1 is longer";
  // A1 holds the transpose formula itself, so its input is now drawn in the text colour.
  EXPECT_GT(countNear(content, top, 200, h, palette::kText, kGlyphTol), 0) << "the formula";

  // Editing: the text and an ember caret after it.
  pushKey(Key::F2);
  // F2 starts editing. The frame then shows editText with the caret at its end.
  frame();
  // The caret's x is the content start plus the measured edit text, rounded to match the
  // renderer's pixel.
  float caret = std::round(content + a.measureString(FaceSlot::Mono, a.editText));
  EXPECT_TRUE(rgbIs(pixel(int(caret), top + h / 2), palette::kEmber));
}

TEST_F(Chrome, ALongRangeLabelMovesTheFormulaBarSeparatorInsteadOfRunningUnderIt) {
  ASSERT_TRUE(start());
  App& a = app();
  // Ref{999999, 100} is the millionth row and the 101st column, so select-all spans 1000000 rows
  // by 101 columns.
  a.sheet.setInput(Ref{999999, 100}, "1");
  pushKey(Key::A, true);
  frame();
  // The label is built as the bar shows it: the cell name, two spaces, then rows x columns.
  std::string label = refName(a.cursor) + "  1000000x101";
  int pad = int(std::round(12 * a.scale));
  float labelEnd = pad + a.measureString(FaceSlot::Mono, label);
  // This is where the separator stands for a short label, the same position the spill test derives
  // from the content start.
  float usual = a.rowHeaderWidth + std::round(48 * a.scale);
  // This precondition makes sure the label really overflows the usual box. Otherwise both pixel
  // checks would be meaningless.
  ASSERT_GT(labelEnd + pad, usual) << "the label must be wider than the usual room";
  int y = int(a.menuBarHeight + a.formulaBarHeight / 2);
  // The separator must move to the label's end plus padding, and the usual spot must no longer
  // carry the grid-line colour.
  EXPECT_TRUE(rgbIs(pixel(int(labelEnd + pad), y), palette::kGridLine));
  EXPECT_FALSE(sameRgb(pixel(int(usual), y), palette::kGridLine));
}

TEST_F(Chrome, StatusBarShowsStatisticsOfANumericSelectionOnly) {
  ASSERT_TRUE(start());
  App& a = app();
  const char* inputs[] = {"1", "2", "6", "x"};
  // Column A gets three numbers and the text "x", and column B gets two texts, so the sheet is 4
  // rows by 2 columns.
  for (int r = 0; r < 4; ++r) a.sheet.setInput(Ref{r, 0}, inputs[r]);
  a.sheet.setInput(Ref{0, 1}, "words");
  a.sheet.setInput(Ref{1, 1}, "more");
  frame();
  // The status bar occupies the last statusBarHeight rows. Its top row is a grid-line rule and the
  // rest is header colour.
  int top = a.outputHeight - int(a.statusBarHeight), h = int(a.statusBarHeight);
  EXPECT_TRUE(rgbIs(pixel(a.outputWidth / 2, top), palette::kGridLine));
  EXPECT_TRUE(rgbIs(pixel(a.outputWidth / 2, top + h - 2), palette::kHeader));
  int pad = int(std::round(12 * a.scale));
  // The statistics start after the padded cell name and sheet size plus a 14-unit gap. They are
  // measured for the A4 cursor and the 4x2 sheet used below.
  float statsX = pad + a.measureString(FaceSlot::Mono, "A4") + pad + a.measureString(FaceSlot::Mono, "4x2") +
                 std::round(14 * a.scale);
  int hintW = int(a.measureString(FaceSlot::Mono, ":  commands      ?  help"));
  EXPECT_GT(countNear(a.outputWidth - pad - hintW, top, hintW, h, palette::kDim, kGlyphTol), 0) << "the hint";
  // A single cell selection shows no statistics, so no muted pixels appear where they would stand.
  EXPECT_EQ(countNear(int(statsX), top, 300, h, palette::kMuted, kGlyphTol), 0);

  // Three Shift-Down presses select A1:A4.
  pushKey(Key::Down, false, true);
  pushKey(Key::Down, false, true);
  pushKey(Key::Down, false, true);  // A1:A4
  frame();
  // Only numeric cells count: 1, 2 and 6 give n 3, sum 9 and mean 3, and "x" is skipped.
  EXPECT_EQ(a.stats.count, 3);
  EXPECT_DOUBLE_EQ(a.stats.sum, 9);
  EXPECT_GT(countNear(int(statsX), top, 300, h, palette::kMuted, kGlyphTol), 0) << "n 3   sum 9   mean 3";

  // Text only: no statistics.
  pushKey(Key::Escape);
  // The cursor goes back to A1, moves right to B1, and Shift-Down selects B1:B2, which hold only
  // text.
  pushKey(Key::Up);
  pushKey(Key::Up);
  pushKey(Key::Up);
  pushKey(Key::Right);
  pushKey(Key::Down, false, true);
  frame();
  EXPECT_EQ(a.stats.count, 0);
  EXPECT_EQ(countNear(int(statsX), top, 300, h, palette::kMuted, kGlyphTol), 0);

  // A note replaces the hint in ember.
  a.note("hello there");
  frame();
  // The note is right-aligned where the hint stood, so its box is measured from the right padding.
  int noteW = int(a.measureString(FaceSlot::Mono, "hello there"));
  EXPECT_GT(countNear(a.outputWidth - pad - noteW, top, noteW, h, palette::kEmber, kGlyphTol), 0);
}

TEST_F(Chrome, StatusBarSidesNeverRunIntoEachOtherInANarrowWindow) {
  ASSERT_TRUE(start());
  App& a = app();
  a.window.setSize(520, 400);
  // Each value has about fifteen digits, so the statistics string is wide enough to compete with
  // the hint for room.
  for (int r = 0; r < 3; ++r) a.sheet.setInput(Ref{r, 0}, "1234567.123456" + std::to_string(r));
  pushKey(Key::Down, false, true);
  pushKey(Key::Down, false, true);
  frame();
  ASSERT_EQ(a.outputWidth, 520);
  int top = a.outputHeight - int(a.statusBarHeight), h = int(a.statusBarHeight);
  int pad = int(std::round(12 * a.scale));
  int hintW = int(a.measureString(FaceSlot::Mono, ":  commands      ?  help"));
  // The left side for cursor A3 and the 3-row, 1-column sheet ends here, followed by the 14-unit
  // gap.
  int statsX = pad + int(a.measureString(FaceSlot::Mono, "A3") + pad + a.measureString(FaceSlot::Mono, "3x1")) +
               int(std::round(14 * a.scale));
  EXPECT_GT(countNear(statsX, top, 60, h, palette::kMuted, kGlyphTol), 0) << "statistics shown";
  // The dim pixels in the whole bar, less those left of the statistics, must be zero. The hint
  // therefore vanishes instead of overlapping.
  EXPECT_EQ(countNear(0, top, a.outputWidth, h, palette::kDim, 2) -
                countNear(0, top, statsX, h, palette::kDim, 2), 0) << "the hint gives way";
  (void)hintW;
  // A note outranks the statistics: once it is set, the muted text disappears and ember pixels
  // appear instead.
  a.note("a note that matters more than statistics");
  frame();
  EXPECT_EQ(countNear(statsX, top, 60, h, palette::kMuted, kGlyphTol), 0) << "statistics give way to a note";
  EXPECT_GT(countNear(0, top, a.outputWidth, h, palette::kEmber, kGlyphTol), 0);
}

// A note wider than the bar is cut short after the cell name and the
// sheet's size rather than drawn over them; one that fits is whole.
TEST_F(Chrome, ALongNoteIsCutBeforeTheCellNameAndSize) {
  ASSERT_TRUE(start());
  App& a = app();
  // The note has 300 padding characters, which is far wider than any window, so it must be cut.
  a.note("unsaved work from an earlier quit is in " + std::string(300, 'x') + " -- :e to open it");
  frame();
  int top = a.outputHeight - int(a.statusBarHeight), h = int(a.statusBarHeight);
  int pad = int(std::round(12 * a.scale));
  // On an empty sheet the left side reads cell name A1 and size 0x0. leftEnd is where that text
  // stops.
  int leftEnd = pad + int(a.measureString(FaceSlot::Mono, "A1") + pad + a.measureString(FaceSlot::Mono, "0x0"));
  EXPECT_GT(countNear(0, top, leftEnd, h, palette::kBrass, kGlyphTol), 0) << "the cell name";
  // Half a padding past the left text, no ember pixel may appear, so the note never covers the
  // name.
  EXPECT_EQ(countNear(0, top, leftEnd + pad / 2, h, palette::kEmber, kGlyphTol), 0) << "no note over it";
  EXPECT_GT(countNear(leftEnd + pad, top, a.outputWidth - leftEnd - pad, h, palette::kEmber, kGlyphTol), 0);
  // The same fitString call with the room left of the padding gives the shown string. Its
  // beginning must match the note.
  std::string shown = a.fitString(FaceSlot::Mono, a.status, float(a.outputWidth - pad - leftEnd - pad));
  EXPECT_EQ(shown.substr(0, 20), a.status.substr(0, 20));
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << "an ellipsis says it goes on";
  // A string that fits the width comes back unchanged.
  EXPECT_EQ(a.fitString(FaceSlot::Mono, "short", 500), "short");
}

// With the cursor on an error the status bar says why, in the error's
// colour where the hint stands, cut before the cell name in a narrow window;
// a kernel's error shows its first line.
TEST_F(Chrome, StatusBarTellsWhyTheCellUnderTheCursorIsAnError) {
  // A python_path is configured so that the PY formulas reach a kernel, which is taken from the
  // kernels directory beside the test executable.
  addConfig("python_path = /usr/bin/python3\n");
  ASSERT_TRUE(start());
  App& a = app();
  a.kernels.kernelDir = (std::filesystem::path(QUERN_EXE).parent_path() / "kernels").string();
  // A1 divides by zero, B1 depends on A1, C1 fails in Python, D1 stays empty, and E1 raises a
  // 300-character error.
  a.sheet.setInput(Ref{0, 0}, "=1/0");
  a.sheet.setInput(Ref{0, 1}, "=A1*2");
  a.sheet.setInput(Ref{0, 2}, "=PY(\"1/0\")");
  a.sheet.setInput(Ref{0, 4}, "=PY(\"raise ValueError('x' * 300)\")");
  settle();  // the kernel's answers come to later passes
  frame();
  int top = a.outputHeight - int(a.statusBarHeight), h = int(a.statusBarHeight);
  int pad = int(std::round(12 * a.scale));
  // Counts blood-coloured pixels in a right-aligned box as wide as the given text, which is the
  // spot the hint would use.
  auto rightText = [&](const std::string& text) {
    int w = int(a.measureString(FaceSlot::Mono, text));
    return countNear(a.outputWidth - pad - w, top, w, h, palette::kBlood, kGlyphTol);
  };
  int hintW = int(a.measureString(FaceSlot::Mono, ":  commands      ?  help"));
  EXPECT_GT(rightText("division by zero"), 0);
  // With the cursor on A1 the error replaces the hint entirely, so no dim hint pixels remain.
  EXPECT_EQ(countNear(a.outputWidth - pad - hintW, top, hintW, h, palette::kDim, 2), 0) << "no hint";

  // B1 inherits the error, and its reason names the source cell before the original message.
  pushKey(Key::Right);
  frame();
  EXPECT_EQ(a.sheet.errorReason(a.cursor), "from A1: division by zero");
  EXPECT_GT(rightText("from A1: division by zero"), 0);

  pushKey(Key::Right);
  frame();
  EXPECT_EQ(a.sheet.errorReason(a.cursor), "Python: ZeroDivisionError: division by zero");
  EXPECT_GT(rightText("Python: ZeroDivisionError: division by zero"), 0);

  // D1 is empty, so the error colour leaves the bar and the dim hint returns.
  pushKey(Key::Right);  // an empty cell: the hint again
  frame();
  EXPECT_EQ(countNear(0, top, a.outputWidth, h, palette::kBlood, kGlyphTol), 0);
  EXPECT_GT(countNear(a.outputWidth - pad - hintW, top, hintW, h, palette::kDim, kGlyphTol), 0);

  // Longer than the bar: cut after the cell name and the sheet's size.
  pushKey(Key::Right);
  // The window is narrowed after reaching E1 so that the long Python message must be cut.
  a.window.setSize(520, 400);
  frame();
  ASSERT_EQ(a.outputWidth, 520);
  // The output height changed, so the status bar's top is computed again.
  top = a.outputHeight - int(a.statusBarHeight);
  EXPECT_EQ(a.sheet.errorReason(a.cursor), "Python: ValueError: " + std::string(300, 'x'));
  // The left side now reads E1 and the sheet's size of 1 row by 5 columns.
  int leftEnd = pad + int(a.measureString(FaceSlot::Mono, "E1") + pad + a.measureString(FaceSlot::Mono, "1x5"));
  EXPECT_GT(countNear(0, top, leftEnd, h, palette::kBrass, kGlyphTol), 0) << "the cell name";
  EXPECT_EQ(countNear(0, top, leftEnd + pad / 2, h, palette::kBlood, kGlyphTol), 0) << "nothing over it";
  EXPECT_GT(countNear(leftEnd + pad, top, a.outputWidth - leftEnd - pad, h, palette::kBlood, kGlyphTol), 0);
}

TEST_F(Chrome, SelectingAMillionRowsCountsOnceNotEveryFrame) {
  ASSERT_TRUE(start());
  App& a = app();
  a.sheet.setInput(Ref{0, 0}, "4");
  // Row index 999999 is the millionth row, so select-all must span a million rows.
  a.sheet.setInput(Ref{999999, 0}, "6");
  a.sheet.setInput(Ref{500000, 1}, "text");
  // Ctrl-A selects the whole used range, which puts the cursor on the last row.
  pushKey(Key::A, true);
  frame();
  ASSERT_EQ(a.cursor.row, 999999);
  // Only the numbers 4 and 6 count, giving n 2 and sum 10, and the text in column B is skipped.
  EXPECT_EQ(a.stats.count, 2);
  EXPECT_DOUBLE_EQ(a.stats.sum, 10);
  // stats.scans counts full passes over the selection. Redrawing without a change must not raise
  // it.
  uint64_t scans = a.stats.scans;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(a.stats.scans, scans);
  // Any edit to the sheet, even outside the counted column, triggers exactly one new scan. The new
  // 5 makes the count 3.
  a.sheet.setInput(Ref{10, 1}, "5");  // the sheet changed: counted again
  frame();
  EXPECT_EQ(a.stats.scans, scans + 1);
  EXPECT_EQ(a.stats.count, 3);
}

TEST_F(Chrome, OpenMenuShowsItsDropAndTheHoveredItem) {
  ASSERT_TRUE(start());
  App& a = app();
  frame();
  // openMenu clicks the title's centre. The move below then hovers the Copy band without clicking.
  openMenu(1);
  int copy = itemIndex(1, "Copy");
  float x, y;
  itemCentre(1, copy, &x, &y);
  move(x, y);
  frame();
  float dx, dy, dw, dh, ih;
  a.menuDropRect(1, &dx, &dy, &dw, &dh, &ih);
  // The hovered band is blood at alpha 76 over the header colour. A one-pixel countNear with
  // tolerance 2 absorbs rounding in the blend.
  EXPECT_TRUE(rgbIs(pixel(int(dx + dw - 4), int(y)), blend(palette::kHeader, palette::kBlood, 76)) ||
              countNear(int(dx + dw - 4), int(y), 1, 1, blend(palette::kHeader, palette::kBlood, 76), 2) == 1)
      << "hovered band";
  float cut, cutY;
  itemCentre(1, itemIndex(1, "Cut"), &cut, &cutY);
  EXPECT_TRUE(rgbIs(pixel(int(dx + dw - 4), int(cutY)), palette::kHeader)) << "other items";
  EXPECT_TRUE(rgbIs(pixel(int(dx), int(dy + dh / 2)), palette::kGridLine)) << "left edge";
  // The top line is brass at alpha 140 over the header and must cover more than half the drop's
  // width.
  EXPECT_GT(countNear(int(dx), int(dy), int(dw), 1, blend(palette::kHeader, palette::kBrass, 140), 2), int(dw / 2))
      << "brass top line";
  // Labels start 14 scaled units inside the drop's left edge.
  int inset = int(std::round(14 * a.scale));
  EXPECT_GT(countNear(int(dx) + inset, int(y - ih / 2), 60, int(ih), palette::kText, kGlyphTol), 0) << "label lit";
  float sx, sy;
  // Item 2 of this menu is treated as a separator, so its band is the shorter separator height.
  itemCentre(1, 2, &sx, &sy);  // separator
  // A 5-pixel-high strip around the separator's centre must hold exact grid-line pixels across
  // more than half the width.
  EXPECT_GT(countNear(int(dx), int(sy) - 2, int(dw), 5, palette::kGridLine, 0), int(dw / 2)) << "separator";
}

TEST_F(Chrome, HelpPagesAndTheOverflowLineAtASmallWindow) {
  ASSERT_TRUE(start());
  App& a = app();
  // Typing "?" as text opens the help page.
  pushText("?");
  frame();
  ASSERT_TRUE(a.helpVisible);
  // The help page's margin is 40 scaled units. The title sits within it at the top left.
  float m = std::round(40 * a.scale);
  Color veil = blend(palette::kBackground, palette::kBackground, 239);
  EXPECT_GT(countNear(int(m), 0, 200, int(m * 2), palette::kBrass, kGlyphTol), 0) << "the title";
  EXPECT_GT(countNear(a.outputWidth / 2, int(m), a.outputWidth / 2, a.outputHeight - int(m), palette::kEmber,
                      kGlyphTol), 0) << "the example formulas";
  (void)veil;

  pushKey(Key::Escape);
  // pass runs the event without drawing, which is enough for the visibility flag to change.
  pass();
  EXPECT_FALSE(a.helpVisible);

  // The function list fits a large window...
  chooseItem(6, "Function list");
  // The Function list item sets helpFunctions, and the frame draws that page.
  frame();
  ASSERT_TRUE(a.helpFunctions);
  // The overflow line would sit half a margin above the bottom edge.
  int lineY = a.outputHeight - int(m / 2);
  // In the large window the list fits, so no ember appears near the bottom.
  EXPECT_EQ(countNear(0, lineY - int(m / 2), a.outputWidth, int(m / 2) + 4, palette::kEmber, kGlyphTol), 0);
  // ...but not a small one.
  a.window.setSize(520, 360);
  frame();
  ASSERT_EQ(a.outputHeight, 360);
  EXPECT_GT(countNear(int(m), lineY = a.outputHeight - int(m / 2), 1, 1, palette::kEmber, 255), 0);
  // At 360 pixels high the list overflows, and an ember line appears in the bottom margin strip.
  EXPECT_GT(countNear(int(m), a.outputHeight - int(m), 300, int(m / 2) + 4, palette::kEmber, kGlyphTol), 0)
      << "more -- widen the window";
}

}  // namespace
}  // namespace quern::testing
