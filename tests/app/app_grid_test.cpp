// The grid as drawn: layout, geometry from the few own sizes, and pixels of
// the frame checked against the palette.
#include <cmath>

#include "app/app_harness.h"
#include "app/palette.h"
#include "text/fonts.h"

namespace quern::testing {
namespace {

// What alpha blending of src over dst gives, per channel.
Color over(Color src, float alpha, Color dst) {
  auto mix = [&](uint8_t s, uint8_t d) { return uint8_t(std::lround(s * alpha + d * (1 - alpha))); };
  return Color{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), 255};
}

::testing::AssertionResult near(Color got, Color want, int tolerance = 2) {
  auto off = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
  if (!off(got.r, want.r) && !off(got.g, want.g) && !off(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel is " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                       << ", wanted about " << int(want.r) << "," << int(want.g) << ","
                                       << int(want.b);
}

class Grid : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    ASSERT_TRUE(start());
    frame();
    ASSERT_FLOAT_EQ(app().scale, 1.0f) << "the offscreen display has scale 1";
  }
  // The middle of a cell, or a point at an offset from its top-left corner.
  int cx(int col, float dx = -1) const {
    return int(app_->screenXOfCol(col) + (dx < 0 ? app_->colWidthPx(col) / 2 : dx));
  }
  int cy(int row, float dy = -1) const {
    return int(app_->screenYOfRow(row) + (dy < 0 ? app_->rowHeightPx(row) / 2 : dy));
  }
  // Pixels inside a cell (its border left out) that pass the test.
  template <class Test>
  int countInCell(int col, int row, Test test) const {
    int n = 0;
    int x0 = int(app_->screenXOfCol(col)) + 3, y0 = int(app_->screenYOfRow(row)) + 3;
    int w = int(app_->colWidthPx(col)) - 6, h = int(app_->rowHeightPx(row)) - 6;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += test(pixel(x, y)) ? 1 : 0;
    return n;
  }
  // Pixels of a cell that lean red: the blood of errors and overflow marks.
  int reddish(int col, int row) const {
    return countInCell(col, row, [](Color p) { return p.r > 50 && p.r > p.g + 45; });
  }
  int lightText(int col, int row) const {
    return countInCell(col, row, [](Color p) { return p.r > 100 && std::abs(int(p.r) - int(p.g)) < 30; });
  }
};

TEST_F(Grid, LayoutFollowsTheScaledConstants) {
  App& a = app();
  EXPECT_EQ(a.outputWidth, 1180);
  EXPECT_EQ(a.outputHeight, 760);
  EXPECT_FLOAT_EQ(a.rowHeaderWidth, 54);
  EXPECT_FLOAT_EQ(a.gridTop(), 30 + 30 + 22);
  EXPECT_FLOAT_EQ(a.gridBottom(), 760 - 26);
  EXPECT_FLOAT_EQ(a.rowPx, a.config.row_height);
  EXPECT_FLOAT_EQ(a.screenXOfCol(0), 54);
  EXPECT_FLOAT_EQ(a.screenXOfCol(2), 54 + 2 * a.config.col_width);
  EXPECT_FLOAT_EQ(a.screenYOfRow(1), 82 + a.config.row_height);
}

TEST_F(Grid, BackgroundBandsHeadersAndTheCursorInBlood) {
  EXPECT_TRUE(rgbIs(pixel(cx(1), cy(0)), palette::kBackground));  // B1, an even row
  EXPECT_TRUE(rgbIs(pixel(cx(1), cy(1)), palette::kBand));        // B2, an odd row
  EXPECT_TRUE(rgbIs(pixel(cx(1, 5), int(app().gridTop()) - 18), palette::kHeader));  // column band
  EXPECT_TRUE(rgbIs(pixel(5, cy(2)), palette::kHeader));                          // row band
  EXPECT_TRUE(near(pixel(cx(0, 5), int(app().gridTop()) - 18), over(palette::kBlood, 51 / 255.0f, palette::kHeader)));
  EXPECT_TRUE(rgbIs(pixel(cx(0), cy(0, 0)), palette::kBlood));  // the cursor's top border
  EXPECT_TRUE(rgbIs(pixel(cx(0), cy(0, 1)), palette::kBlood));  // two pixels thick at scale 1
  EXPECT_TRUE(rgbIs(pixel(cx(0), cy(0, 2)), palette::kBackground));
  EXPECT_TRUE(rgbIs(pixel(cx(1), cy(0, app().rowHeightPx(0) - 1)), palette::kGridLine));
}

TEST_F(Grid, CursorTurnsEmberWhileEditing) {
  pushText("x");
  frame();
  EXPECT_EQ(app().mode, kModeEdit);
  EXPECT_TRUE(rgbIs(pixel(cx(0), cy(0, 0)), palette::kEmber));
}

TEST_F(Grid, NoBandsAndNoLinesWhenSwitchedOff) {
  app().config.banded_rows = false;
  app().config.grid_lines = false;
  frame();
  EXPECT_TRUE(rgbIs(pixel(cx(1), cy(1)), palette::kBackground));
  EXPECT_TRUE(rgbIs(pixel(cx(1), cy(0, app().rowHeightPx(0) - 1)), palette::kBackground));
}

TEST_F(Grid, FreezeLinesInBrassOverTheSplit) {
  app().sheet.freezeRows = 2;
  app().sheet.freezeCols = 1;
  frame();
  App& a = app();
  EXPECT_FLOAT_EQ(a.splitX(), 54 + a.colWidthPx(0));
  EXPECT_FLOAT_EQ(a.splitY(), a.gridTop() + 2 * a.rowHeightPx(0));
  Color brass = over(palette::kBrass, 140 / 255.0f, palette::kGridLine);
  EXPECT_TRUE(near(pixel(int(a.splitX()) - 1, 400), brass));
  EXPECT_TRUE(near(pixel(600, int(a.splitY()) - 1), brass));
  // Frozen columns and rows stay while the rest scrolls.
  a.scrollX = 500;
  a.scrollY = 1000;
  frame();
  EXPECT_FLOAT_EQ(a.screenXOfCol(0), 54);
  EXPECT_FLOAT_EQ(a.screenYOfRow(1), a.gridTop() + a.rowHeightPx(0));
  EXPECT_EQ(a.colAtScreenX(60), 0);
  EXPECT_EQ(a.rowAtScreenY(a.gridTop() + 1), 0);
  EXPECT_GE(a.firstVisibleCol(), 1);
  EXPECT_EQ(a.colAtScreenX(a.splitX() + 1), a.firstVisibleCol());
}

TEST_F(Grid, FrozenPanesTakeAtMostTwoThirds) {
  app().sheet.freezeCols = 60;
  app().sheet.freezeRows = 400;
  frame();
  App& a = app();
  EXPECT_NEAR(a.splitX(), 54 + 0.66 * (1180 - 54), 1e-3);
  EXPECT_NEAR(a.splitY(), a.gridTop() + 0.66 * (a.gridBottom() - a.gridTop()), 1e-3);
  // The scrolling pane starts at the first unfrozen column.
  EXPECT_EQ(a.firstVisibleCol(), 60);
  EXPECT_EQ(a.firstVisibleRow(), 400);
  EXPECT_EQ(a.colAtScreenX(a.splitX() + 2), 60);
}

TEST_F(Grid, RowHeaderWidensPastNineThousandNineHundredNinetyNineUsedRows) {
  app().sheet.setInput(Ref{9998, 0}, "x");  // 9999 used rows
  frame();
  EXPECT_FLOAT_EQ(app().rowHeaderWidth, 54);
  EXPECT_TRUE(rgbIs(pixel(60, cy(2)), palette::kBackground));
  app().sheet.setInput(Ref{9999, 0}, "x");  // 10000
  frame();
  EXPECT_FLOAT_EQ(app().rowHeaderWidth, 74);
  EXPECT_FLOAT_EQ(app().screenXOfCol(0), 74);
  EXPECT_TRUE(rgbIs(pixel(60, cy(2)), palette::kHeader));
}

TEST_F(Grid, ZenModeGivesTheBarsSpaceToTheGrid) {
  pushKey(Key::Z, true, true);
  frame();
  ASSERT_TRUE(app().config.zen);
  EXPECT_FLOAT_EQ(app().menuBarHeight, 0);
  EXPECT_FLOAT_EQ(app().formulaBarHeight, 0);
  EXPECT_FLOAT_EQ(app().gridTop(), app().headerHeight);
  EXPECT_TRUE(rgbIs(pixel(cx(1, 5), 3), palette::kHeader));  // the column band at the very top
  pushKey(Key::Z, true, true);
  frame();
  EXPECT_FLOAT_EQ(app().gridTop(), 82);
}

TEST_F(Grid, TooWideNumberShowsHashesInBlood) {
  App& a = app();
  a.sheet.setColWidth(1, 40);
  a.sheet.setInput(Ref{0, 1}, "123456789");
  a.sheet.setInput(Ref{0, 2}, "123456789");
  frame();
  EXPECT_GT(reddish(1, 0), 10);  // B1: "#" marks
  EXPECT_EQ(reddish(2, 0), 0);   // C1 is wide enough: the number in the text colour
  EXPECT_GT(lightText(2, 0), 10);
}

// A general number too wide for its column shows with fewer decimals, then
// in scientific form, and as "#" only when not even that fits.
TEST_F(Grid, GeneralNumbersShortenToFitTheirColumn) {
  App& a = app();
  const FaceSlot face = a.faceFor(FaceRole::Figures, false);
  // Just wide enough for the text between the cell's two pads of 6.
  auto widthFor = [&](const char* text) { return std::ceil(a.measureString(face, text)) + 12 + 1; };
  // Where a cell's ink begins, from its left edge; -1 for none.
  auto inkFrom = [&](int col) {
    const int x0 = int(a.screenXOfCol(col)) + 2, w = int(a.colWidthPx(col)) - 4;
    for (int x = x0; x < x0 + w; ++x)
      for (int y = int(a.screenYOfRow(0)) + 3; y < int(a.screenYOfRow(0) + a.rowHeightPx(0)) - 3; ++y)
        if (pixel(x, y).r > 100) return x - int(a.screenXOfCol(col));
    return -1;
  };
  const char* pi = "3.14159265358979";
  a.sheet.setColWidth(1, float(widthFor("3.1416")));  // B: pi rounded to four decimals
  a.sheet.setColWidth(2, float(widthFor("3.1416")));  // C: 3.1416 as typed
  a.sheet.setInput(Ref{0, 1}, pi);
  a.sheet.setInput(Ref{0, 2}, "3.1416");
  a.sheet.setColWidth(3, float(widthFor("1.23e+08")));  // D: scientific, two decimals
  a.sheet.setInput(Ref{0, 3}, "123456789.123");
  a.sheet.setColWidth(4, float(widthFor("1e+08") - 3));  // E: nothing fits
  a.sheet.setInput(Ref{0, 4}, "123456789.123");
  a.sheet.setColWidth(5, float(widthFor("3.14159") - 3));  // F: one decimal fewer than G
  a.sheet.setInput(Ref{0, 5}, pi);
  a.sheet.setColWidth(6, float(widthFor("3.14159")));
  a.sheet.setInput(Ref{0, 6}, pi);
  frame();
  ASSERT_FLOAT_EQ(a.colWidthPx(1), a.colWidthPx(2));
  for (int col : {1, 3, 5, 6}) EXPECT_EQ(reddish(col, 0), 0) << "column " << col;
  // B draws exactly what C draws.
  int differ = 0;
  const int y0 = int(a.screenYOfRow(0)), h = int(a.rowHeightPx(0)), w = int(a.colWidthPx(1));
  for (int y = y0 + 2; y < y0 + h - 2; ++y)
    for (int x = 2; x < w - 2; ++x)
      differ += sameRgb(pixel(int(a.screenXOfCol(1)) + x, y), pixel(int(a.screenXOfCol(2)) + x, y)) ? 0 : 1;
  EXPECT_EQ(differ, 0);
  // The ink of D, F and G starts where their shortened text does.
  auto startsAt = [&](int col, const char* text) {
    return int(a.colWidthPx(col)) - 6 - int(std::round(a.measureString(face, text)));
  };
  EXPECT_NEAR(inkFrom(3), startsAt(3, "1.23e+08"), 3);
  EXPECT_NEAR(inkFrom(5), startsAt(5, "3.1416"), 3);
  EXPECT_NEAR(inkFrom(6), startsAt(6, "3.14159"), 3);
  EXPECT_GT(reddish(4, 0), 10);
  // A fixed count of decimals is never shortened: "#" instead.
  a.sheet.edit(Ref{0, 1}).decimals = 6;
  frame();
  EXPECT_GT(reddish(1, 0), 10);
}

// Text runs on over empty neighbours and stops at the first filled one,
// whose own value stays readable under nothing.
TEST_F(Grid, OverflowingTextStopsAtTheFirstFilledNeighbour) {
  App& a = app();
  auto leftPart = [&](int col, int row) {  // the text side of a cell: where a number is not
    int n = 0;
    int x0 = int(a.screenXOfCol(col)) + 2, y0 = int(a.screenYOfRow(row)) + 3, h = int(a.rowHeightPx(row)) - 6;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + 30; ++x) n += pixel(x, y).r > 100 ? 1 : 0;
    return n;
  };
  std::string longText = "INTERCEPT(A,D) runs on well past its own column and the next";
  a.sheet.setColWidth(1, 240);  // the numbers keep to the right, well clear of the text side
  a.sheet.setColWidth(2, 240);
  a.sheet.setInput(Ref{0, 0}, longText);
  a.sheet.setInput(Ref{0, 1}, "69.4107");
  a.sheet.setInput(Ref{1, 0}, longText);  // B2 empty, C2 filled
  a.sheet.setInput(Ref{1, 2}, "1");
  frame();
  EXPECT_EQ(leftPart(1, 0), 0) << "nothing drawn over the number in B1";
  EXPECT_GT(lightText(1, 0), 10) << "the number itself";
  EXPECT_GT(leftPart(1, 1), 10) << "the text runs on over the empty B2";
  EXPECT_EQ(leftPart(2, 1), 0) << "and stops at C2";
}

// Text in a frozen pane that is cut at a filled neighbour further along
// stays inside its pane: the scrolled columns beside it show their own.
TEST_F(Grid, OverflowCutAtANeighbourStaysInsideItsPane) {
  App& a = app();
  a.sheet.freezeCols = 1;
  a.sheet.setInput(Ref{0, 0}, std::string(120, 'W'));
  a.sheet.setInput(Ref{0, 4}, "7");  // E1: the text is cut there
  a.scrollX = a.colOffset(10) - a.colOffset(1);
  frame();
  ASSERT_EQ(a.firstVisibleCol(), 10);
  EXPECT_GT(lightText(0, 0), 10) << "the text in A1";
  for (int col : {10, 11, 12}) EXPECT_EQ(lightText(col, 0), 0) << "nothing over column " << col;
}

// A bold cell is drawn bold: more ink than the same text in the regular
// face, from the family's bold face here (DejaVu Serif Bold), or thickened.
TEST_F(Grid, BoldCellsAreDrawnBold) {
  App& a = app();
  for (int row : {0, 1}) {
    a.sheet.setInput(Ref{row, 0}, "Heavy words");
    a.sheet.setInput(Ref{row, 1}, "12345");
  }
  a.sheet.edit(Ref{1, 0}).bold = true;
  a.sheet.edit(Ref{1, 1}).bold = true;
  a.sheet.touch();
  frame();
  auto ink = [&](int col, int row) {
    return countInCell(col, row, [](Color p) { return p.r > 100 && std::abs(int(p.r) - int(p.g)) < 30; });
  };
  EXPECT_GT(ink(0, 1), ink(0, 0) * 6 / 5) << "text";
  EXPECT_GT(ink(1, 1), ink(1, 0) * 6 / 5) << "figures";
  EXPECT_TRUE(a.text.faceLoaded(FaceSlot::SerifBold));
}

// A cell of megabytes (a JSON or base64 column), edited too, and a console
// line as long are shaped only as far as the window shows them: what the
// text engine keeps follows the window, not the text.
TEST_F(Grid, AHugeCellAndConsoleLineAreShapedOnlyAsFarAsTheyShow) {
  App& a = app();
  std::string huge;
  while (huge.size() < (6u << 20)) huge += "{\"k\":\"QmFzZTY0IGJsb2Igb2YgZGF0YQ==\",\"n\":12345},";
  a.sheet.setInput(Ref{0, 0}, huge);
  frame();
  EXPECT_GT(lightText(0, 0), 10) << "its start shows";
  pushKey(Key::F2);
  frame();
  EXPECT_EQ(a.mode, kModeEdit);
  pushKey(Key::Home);
  frame();
  pushKey(Key::Escape);
  a.consoleSay(ConsoleLine::Kind::Output, huge);
  a.openConsole(Lang::R);
  frame();
  for (FaceSlot slot : {FaceSlot::Serif, FaceSlot::Mono, FaceSlot::Numeric})
    EXPECT_LT(a.text.shapedBytes(slot), size_t(256 << 10)) << int(slot);
}

TEST_F(Grid, ErrorsAreBloodAndFormulaMarksBrass) {
  App& a = app();
  a.sheet.setInput(Ref{2, 1}, "=1/0");
  a.sheet.setInput(Ref{2, 2}, "=1+2");
  frame();
  EXPECT_GT(reddish(1, 2), 10);
  EXPECT_EQ(reddish(2, 2), 0);
  // The mark's corner pixel: column q = 0 stands at right - 2, from top + 2.
  int right = int(a.screenXOfCol(2) + a.colWidthPx(2));
  int top = int(a.screenYOfRow(2));
  EXPECT_TRUE(near(pixel(right - 2, top + 2), over(palette::kBrass, 216 / 255.0f, palette::kBackground)));
  a.config.marks = false;
  frame();
  EXPECT_TRUE(rgbIs(pixel(right - 2, top + 2), palette::kBackground));
}

TEST_F(Grid, UnreadablePlotShowsItsBox) {
  App& a = app();
  Spill plot;
  plot.area = Range{Ref{2, 2}, Ref{5, 4}};
  plot.rows = 1;
  plot.cols = 1;
  plot.values = {Value::string("plot")};
  plot.plotPath = path("missing-plot.png");
  plot.plotWidth = 240;
  plot.plotHeight = 130;
  a.sheet.spills[cellKey(2, 2)] = plot;
  a.sheet.rebuildSpillIndex();
  frame();
  int x = int(a.screenXOfCol(2)), y = int(a.screenYOfRow(2));
  EXPECT_TRUE(rgbIs(pixel(x + 230, y + 120), palette::kHeader));
  EXPECT_TRUE(rgbIs(pixel(x + 5, y + 120), palette::kHeader));
  int red = 0;
  for (int j = y + 4; j < y + 30; ++j)
    for (int i = x + 6; i < x + 230; ++i) {
      Color p = pixel(i, j);
      if (p.r > 50 && p.r > p.g + 45) ++red;
    }
  EXPECT_GT(red, 30) << "\"plot could not be read\" in blood";
  EXPECT_EQ(a.plotTextures.size(), 1u);  // the failed load is kept
  EXPECT_FALSE(a.plotTextures.begin()->second.valid());
}

TEST_F(Grid, GeometryComesFromTheOwnSizesAlone) {
  App& a = app();
  Sheet& s = a.sheet;
  s.setRowHeight(5, 100);
  s.setRowHeight(999999, 60);
  s.setRowHeight(1000001, 12);
  s.setColWidth(3, 300);
  double def = s.defaultRowHeight;
  EXPECT_DOUBLE_EQ(a.rowOffset(0), 0);
  EXPECT_DOUBLE_EQ(a.rowOffset(6), 6 * def + (100 - def));
  EXPECT_DOUBLE_EQ(a.rowOffset(1000000), 1000000 * def + (100 - def) + (60 - def));
  EXPECT_DOUBLE_EQ(a.rowOffset(1000002), 1000002 * def + (100 - def) + (60 - def) + (12 - def));
  EXPECT_EQ(a.rowAtOffset(5 * def + 99), 5);
  EXPECT_EQ(a.rowAtOffset(5 * def + 100), 6);
  EXPECT_EQ(a.rowAtOffset(a.rowOffset(1000000) - 1), 999999);
  EXPECT_EQ(a.rowAtOffset(a.rowOffset(1000000)), 1000000);
  EXPECT_EQ(a.rowAtOffset(1e12), kMaxRow);
  EXPECT_EQ(a.colAtOffset(1e12), kMaxCol);
  EXPECT_EQ(a.colAtOffset(3 * s.defaultColWidth + 299), 3);

  // The cursor at row 1,000,000: visible, and the hit test finds it back.
  a.moveTo(Ref{1000000, 3}, false);
  frame();
  float y = a.screenYOfRow(1000000);
  EXPECT_GE(y, a.gridTop());
  EXPECT_LE(y + a.rowHeightPx(1000000), a.gridBottom() + 0.01f);
  EXPECT_EQ(a.rowAtScreenY(y + 1), 1000000);
  EXPECT_EQ(a.colAtScreenX(a.screenXOfCol(3) + 299), 3);
  EXPECT_TRUE(rgbIs(pixel(cx(3), int(y)), palette::kBlood));
}

TEST_F(Grid, EdgesAreFoundWithinFourPixels) {
  App& a = app();
  float band = a.gridTop() - a.headerHeight / 2;
  float edgeA = a.screenXOfCol(1);
  EXPECT_EQ(a.colEdgeAt(edgeA + 3, band), 0);
  EXPECT_EQ(a.colEdgeAt(edgeA - 4, band), 0);
  EXPECT_EQ(a.colEdgeAt(edgeA - 6, band), -1);
  EXPECT_EQ(a.colEdgeAt(edgeA, a.gridTop() + 10), -1);  // only in the column band
  float edgeRow0 = a.screenYOfRow(1);
  EXPECT_EQ(a.rowEdgeAt(10, edgeRow0 + 2), 0);
  EXPECT_EQ(a.rowEdgeAt(a.rowHeaderWidth + 5, edgeRow0), -1);  // only in the row band
  a.sheet.freezeCols = 2;
  frame();
  EXPECT_EQ(a.colEdgeAt(a.screenXOfCol(2) - 1, band), 1);
}

TEST_F(Grid, EnsureVisibleScrollsOnlyAsFarAsNeeded) {
  App& a = app();
  a.moveTo(Ref{0, 20}, false);
  double pos = a.colOffset(20);
  EXPECT_DOUBLE_EQ(a.scrollX, pos + a.colWidthPx(20) - (a.outputWidth - a.rowHeaderWidth));
  a.moveTo(Ref{0, 2}, false);
  EXPECT_DOUBLE_EQ(a.scrollX, a.colOffset(2));
  a.moveTo(Ref{0, 0}, false);
  EXPECT_DOUBLE_EQ(a.scrollX, 0);
}

// At the sheet's far corner neither zooming out nor a larger window scrolls
// the view into the void past XFD1048576: the last cell stays at the edge.
TEST_F(Grid, TheViewNeverScrollsPastTheSheetsFarCorner) {
  App& a = app();
  a.moveTo(Ref{kMaxRow, kMaxCol}, false);
  frame();
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    double lastX = a.colOffset(kMaxCol + 1) - a.frozenWidth() - (double(a.outputWidth) - a.splitX());
    double lastY = a.rowOffset(kMaxRow + 1) - a.frozenHeight() - (double(a.gridBottom()) - a.splitY());
    EXPECT_LE(a.scrollX, lastX + 1e-6);
    EXPECT_LE(a.scrollY, lastY + 1e-6);
    EXPECT_EQ(a.colAtScreenX(float(a.outputWidth) - 2), kMaxCol);
    EXPECT_EQ(a.rowAtScreenY(a.gridBottom() - 2), kMaxRow);
  };
  check("moved there");
  a.setZoom(0.5f);
  frame();
  check("zoomed out");
  a.setZoom(1.0f);
  a.window.setSize(1600, 1000);
  frame();
  ASSERT_EQ(a.outputWidth, 1600);
  check("a larger window");
}

// The bold faces are looked up once: zooming in and out asks fontconfig
// nothing more, and bold cells stay bold.
TEST_F(Grid, ZoomingLooksUpNoBoldFaceAgain) {
  App& a = app();
  uint64_t asked = boldFontQueries();
  for (float z : {1.1f, 1.21f, 0.9f, 2.0f, 1.0f}) a.setZoom(z);
  frame();
  EXPECT_EQ(boldFontQueries(), asked);
  EXPECT_TRUE(a.text.faceLoaded(FaceSlot::SerifBold));
}

TEST_F(Grid, StartUpMarkDrawsTheInitialInBrassOverTheBackground) {
  app_.reset();
  addConfig("splash = 1\nsplash_ms = 6000\n");
  ASSERT_TRUE(start({"--no-splash"}));  // no mark yet: turned on below with a known clock
  App& a = app();
  a.splashStart = a.nowMs();
  a.splashEnd = a.splashStart + 6000;
  frame();
  int cxm = a.outputWidth / 2, cym = int(0.44f * a.outputHeight);
  int brass = 0, other = 0;
  for (int y = cym - 60; y < cym + 20; ++y)
    for (int x = cxm - 40; x < cxm + 40; ++x) {
      Color p = pixel(x, y);
      if (near(p, palette::kBrass, 12)) ++brass;
    }
  // The grid is covered: no header band colour at the top left any more.
  other = count(0, 0, 200, 100, palette::kHeader);
  EXPECT_GT(brass, 20);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(a.waitTimeout(), 16);
  // After its time the mark is gone and the grid is back.
  a.splashEnd = a.nowMs();
  frame();
  EXPECT_EQ(a.splashEnd, 0u);
  frame();
  EXPECT_GT(count(0, 0, 200, 100, palette::kHeader), 100);
}

}  // namespace
}  // namespace quern::testing

namespace quern::testing {
namespace {

// Exact palette colours appear where glyph strokes are fully covered.
TEST_F(Grid, SpilledValuesAreMutedAndTheAnchorIsNot) {
  App& a = app();
  a.sheet.setInput(Ref{0, 0}, "1");
  a.sheet.setInput(Ref{1, 0}, "2");
  a.sheet.setInput(Ref{3, 2}, "=TRANSPOSE(A1:A2)");
  a.moveTo(Ref{8, 8}, false);
  frame();
  ASSERT_TRUE(a.sheet.inSpill(Ref{3, 3}));
  auto cellCount = [&](int col, int row, Color c) {
    return count(int(a.screenXOfCol(col)), int(a.screenYOfRow(row)), int(a.colWidthPx(col)),
                 int(a.rowHeightPx(row)), c);
  };
  EXPECT_GT(cellCount(2, 3, a.config.text_color), 0);
  EXPECT_EQ(cellCount(2, 3, palette::kMuted), 0);
  EXPECT_GT(cellCount(3, 3, palette::kMuted), 0);
  EXPECT_EQ(cellCount(3, 3, a.config.text_color), 0);
}

// What a cell shows is one rule for the grid and the printer: a spilled
// boolean leans right in the figures face, as its anchor does and as print
// has it, only muted.
TEST_F(Grid, SpilledBooleansLeanRightAsOnPaper) {
  App& a = app();
  a.sheet.setInput(Ref{0, 0}, "TRUE");
  a.sheet.setInput(Ref{1, 0}, "FALSE");
  a.sheet.setInput(Ref{3, 2}, "=TRANSPOSE(A1:A2)");
  a.moveTo(Ref{8, 8}, false);
  frame();
  ASSERT_TRUE(a.sheet.inSpill(Ref{3, 3}));
  // The left or right quarter of a cell in row 4.
  auto quarter = [&](int col, bool right, Color c) {
    int w = int(a.colWidthPx(col)) / 4;
    return count(int(a.screenXOfCol(col)) + (right ? 3 * w : 0), int(a.screenYOfRow(3)), w, int(a.rowHeightPx(3)), c);
  };
  EXPECT_GT(quarter(2, true, a.config.text_color), 0);
  EXPECT_EQ(quarter(2, false, a.config.text_color), 0);
  EXPECT_GT(quarter(3, true, palette::kMuted), 0);
  EXPECT_EQ(quarter(3, false, palette::kMuted), 0);
}

}  // namespace
}  // namespace quern::testing
