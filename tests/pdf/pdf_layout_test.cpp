/*
 * Tests page layout for sheet export: split, which cuts a run of rows or columns into bands that
 * fit a length, and the path from a Sheet through pageGeometry, paginate and drawPage to a page's
 * content stream. pageGeometry turns options and the used area into a scale k and margins,
 * paginate builds page plans from that geometry, and drawPage renders one plan. The tests search
 * the content for exact operator strings built from the same geometry. Text is found through the
 * TJ operand the fixture's own faces shape, so expected and drawn text come from the same shaper.
 */
#include "pdf/pdf_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pdf/pdf_face.h"
#include "pdf/pdf_writer.h"
#include "pdf_test_support.h"
#include "sheet/sheet.h"

namespace quern {
namespace {

using namespace pdf;

using namespace pdftest;

// Reduces bands to first and last index so they compare as plain pairs.
std::vector<std::pair<int, int>> bands(const std::vector<Band>& b) {
  std::vector<std::pair<int, int>> r;
  for (const Band& x : b) r.push_back({x.first, x.last});
  return r;
}

TEST(BandSplit, Cases) {
  using P = std::vector<std::pair<int, int>>;
  const struct {
    const char* what;
    std::vector<double> sizes;
    double avail;
    P expected;
  } cases[] = {
      {"twelve equal rows, ten fit: 6 and 6", std::vector<double>(12, 10), 100, {{0, 5}, {6, 11}}},
      {"all fit: one band", std::vector<double>(5, 10), 100, {{0, 4}}},
      {"exactly full", std::vector<double>(10, 10), 100, {{0, 9}}},
      {"a column wider than the room gets a band", {50, 500, 50}, 100, {{0, 0}, {1, 1}, {2, 2}}},
      {"first item too wide", {500, 10}, 100, {{0, 0}, {1, 1}}},
      {"balancing would need more bands: greedy kept",
       std::vector<double>(7, 50), 100, {{0, 1}, {2, 3}, {4, 5}, {6, 6}}},
      {"three bands balanced", std::vector<double>(21, 10), 100, {{0, 6}, {7, 13}, {14, 20}}},
      {"zero sizes", std::vector<double>(4, 0), 0, {{0, 3}}},
  };
  // Twelve rows of 10 in room 100 would pack greedily as 10 and 2; the expected 6 and 6 show bands
  // are evened out at the same count. Seven of 50 pack as 2, 2, 2, 1 and stay so; 21 of 10 become
  // 7, 7, 7.
  for (const auto& c : cases) {
    const auto size = [&](int i) { return c.sizes[size_t(i)]; };
    // The size callback indexes c.sizes, so the range passed is 0 to size − 1.
    EXPECT_EQ(bands(split(0, int(c.sizes.size()) - 1, c.avail, size)), c.expected) << c.what;
  }
}

TEST(BandSplit, EmptyRangeIsOneEmptyBand) {
  // first > last gives one band, not none, with the bounds unchanged.
  const auto r = split(5, 4, 100, [](int) { return 10.0; });
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].first, 5);
  EXPECT_EQ(r[0].last, 4);
}

TEST(BandSplit, StartsWhereAsked) {
  // Twelve items of 10 from index 3 in room for six: bands 3–8 and 9–14, indices kept as given.
  EXPECT_EQ(bands(split(3, 14, 60, [](int) { return 10.0; })),
            (std::vector<std::pair<int, int>>{{3, 8}, {9, 14}}));
}

// Fixture with serif as F1 and mono as F2, loaded once per test, plus a sheet and the options,
// geometry and image tables a page draw reads.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    std::string err;
    // err is reused for both loads; ASSERT ends SetUp at the first failure.
    ASSERT_TRUE(serif_->load(library_, kSerif, "F1", "QuernSerif", &err)) << err;
    ASSERT_TRUE(mono_->load(library_, kMono, "F2", "QuernMono", &err)) << err;
    options_.serifFont = kSerif;
    options_.monoFont = kMono;
    sheet_.autoRecalc = false;  // spills are placed by hand
  }
  void TearDown() override {
    // Faces are released before the library they were opened from.
    serif_.reset();
    mono_.reset();
    FT_Done_FreeType(library_);
  }

  void set(const std::string& name, const std::string& input) {
    Ref ref;
    // ASSERT in a void helper only leaves the helper, not the test.
    ASSERT_TRUE(parseRef(name, &ref));
    sheet_.setInput(ref, input);
  }
  // Places an array or plot spill directly, as recalculation would.
  Spill& spill(const std::string& range, std::vector<Value> values, int rows, int cols) {
    Range r;
    EXPECT_TRUE(parseRange(range, &r));
    // The spill is keyed by its range's first cell; index and bounds are rebuilt afterwards, so
    // lookups and the used area see it.
    Spill& s = sheet_.spills[cellKey(r.from)];
    s.area = r;
    s.rows = rows;
    s.cols = cols;
    s.values = std::move(values);
    sheet_.rebuildSpillIndex();
    sheet_.rebuildBounds();
    return s;
  }
  PageGeometry geometry() { return pageGeometry(sheet_, options_, mono_.get()); }
  std::vector<PagePlan> plans() {
    // Plans are rebuilt from the current sheet and options on each call, so changes made between
    // calls take effect.
    const Pagination p = paginate(sheet_, geometry());
    std::vector<PagePlan> all;
    for (size_t i = 0; i < p.count(); ++i) all.push_back(p.page(i));
    return all;
  }
  DrawnPage page(size_t index) {
    const std::vector<PagePlan> all = plans();
    // Geometry lives in the fixture because PageInput holds a pointer to it and tests read it
    // after drawing; page numbers are 1-based.
    geometry_ = geometry();
    PageInput in;
    in.sheet = &sheet_;
    in.options = &options_;
    in.geometry = &geometry_;
    in.serif = serif_.get();
    in.mono = mono_.get();
    in.images = &images_;
    in.imageOfSpill = &imageOfSpill_;
    in.number = int(index + 1);
    in.count = int(all.size());
    return drawPage(in, all.at(index));
  }
  // The TJ operand a text shapes to.
  std::string tj(Face& face, const std::string& text) { return "[" + face.shape(text).tj + "] TJ"; }
  // The text-drawing block that draws this text, from its colour line on.
  std::string block(const std::string& content, Face& face, const std::string& text) {
    const size_t at = content.rfind(tj(face, text));  // cells come after headings
    if (at == std::string::npos) return "";
    // Backs up to the BT opening this block and returns from there up to the TJ; empty when the
    // text is not drawn.
    const size_t start = content.rfind("BT\n", at);
    return content.substr(start, at - start);
  }
  double tmX(const std::string& b) {  // x of a text matrix "1 0 0 1 x y Tm"
    // Only an unrotated matrix starts "1 0 0 1 ", and stod stops at the space after x.
    const size_t at = b.find("1 0 0 1 ");
    return std::stod(b.substr(at + 8));
  }

  FT_Library library_ = nullptr;
  std::unique_ptr<Face> serif_ = std::make_unique<Face>();
  std::unique_ptr<Face> mono_ = std::make_unique<Face>();
  PdfOptions options_;
  PageGeometry geometry_;
  Sheet sheet_;
  std::vector<Image> images_;
  // Maps a spill anchor's key to an index into images_.
  std::map<uint64_t, size_t> imageOfSpill_;
};

TEST_F(LayoutTest, GeometryOfThePage) {
  set("A1", "x");
  options_.headings = false;
  PageGeometry g = geometry();
  EXPECT_EQ(g.width, 612);
  EXPECT_EQ(g.height, 792);
  EXPECT_DOUBLE_EQ(g.k, 0.75);
  EXPECT_EQ(g.labelWidth, 0);
  EXPECT_EQ(g.headingHeight, 0);
  // Letter is 612 × 792 pt and k 0.75 turns pixels into points (96 px → 72 pt); top = 792 − 40 −
  // 22.1 = 729.9, bottom with page numbers = 40 + 18.7 = 58.7.
  EXPECT_DOUBLE_EQ(g.top, 792 - 40 - 2.6 * 8.5);
  EXPECT_DOUBLE_EQ(g.bottom, 40 + 2.2 * 8.5);
  // A4 landscape in points; scale 2 doubles k to 1.5, and with no page numbers the bottom is the
  // bare margin of 40.
  options_.a4 = true;
  options_.landscape = true;
  options_.pageNumbers = false;
  options_.headings = true;
  options_.scale = 2;
  g = geometry();
  EXPECT_DOUBLE_EQ(g.width, 841.89);
  EXPECT_DOUBLE_EQ(g.height, 595.28);
  EXPECT_DOUBLE_EQ(g.k, 1.5);
  EXPECT_DOUBLE_EQ(g.bottom, 40);
  EXPECT_DOUBLE_EQ(g.headingHeight, 1.9 * 8.5);
  // Row labels: the widest row number, "1", plus 1.4 font sizes.
  EXPECT_NEAR(g.labelWidth, 8.5 * mono_->shape("1").advance / 1000 + 1.4 * 8.5, 1e-9);
}

TEST_F(LayoutTest, UsedAreaAtLeastOneCell) {
  // An empty sheet still counts as one cell on one page.
  const PageGeometry g = geometry();
  EXPECT_EQ(g.rows, 1);
  EXPECT_EQ(g.cols, 1);
  EXPECT_EQ(plans().size(), 1u);
}

TEST_F(LayoutTest, FitWidthShrinksUntilColumnsFit) {
  set("T1", "x");  // 20 columns of 96 px
  options_.fitWidth = true;
  const PageGeometry g = geometry();
  // At full scale 20 × 96 × 0.75 = 1440 pt against 532 pt between margins; k shrinks by 0.94 per
  // step, and the first fitting step is checked from both sides.
  double sum = 20 * 96 * g.k;
  EXPECT_LE(sum + g.labelWidth, 612 - 80);
  EXPECT_GT(20 * 96 * g.k / 0.94 + g.labelWidth, 612 - 80);  // the reduction before did not fit
  EXPECT_EQ(plans().size(), 1u);
}

TEST_F(LayoutTest, FitWidthGivesUpAfterFortyReductions) {
  set("XFD1", "x");
  options_.fitWidth = true;
  // 16384 columns never fit, so k stops after 40 reductions at 0.75 × 0.94^40.
  EXPECT_NEAR(geometry().k, 0.75 * std::pow(0.94, 40), 1e-12);
}

TEST_F(LayoutTest, OnePageLabelledFromA1) {
  set("A1", "x");
  set("F40", "1");
  // Forty rows of 12 px are 360 pt, which fits one letter page.
  sheet_.setRowHeight(0, 12);
  for (int r = 0; r < 40; ++r) sheet_.setRowHeight(r, 12);
  ASSERT_EQ(plans().size(), 1u);
  const DrawnPage p = page(0);
  // The page label names the range shown, and the footer reads "1 of 1".
  EXPECT_NE(p.content.find(tj(*mono_, "A1 to F40")), std::string::npos);
  EXPECT_NE(p.content.find(tj(*mono_, "1 of 1")), std::string::npos);
}

TEST_F(LayoutTest, FrozenRowsRepeatOnEveryPage) {
  sheet_.freezeRows = 3;
  set("A200", "end");
  const auto all = plans();
  ASSERT_GT(all.size(), 2u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_GE(all[i].rows.first, 3);
    const DrawnPage p = page(i);
    const std::string label = "A1 to A" + std::to_string(all[i].rows.last + 1);
    EXPECT_NE(p.content.find(tj(*mono_, label)), std::string::npos) << label;
    // Row 1's heading is on every page; the accent rule under row 3 too.
    EXPECT_NE(p.content.find(tj(*mono_, "1")), std::string::npos);
    // Default rows of 26 px are 19.5 pt, so the rule under row 3 sits 58.5 pt below the heading
    // band.
    const double y3 = geometry_.top - geometry_.headingHeight - 3 * 26 * 0.75;
    EXPECT_NE(p.content.find(rgb(options_.accentColor) + " RG\n0.8 w\n" + fmt(40 + geometry_.labelWidth) +
                             " " + fmt(y3) + " m "),
              std::string::npos);
  }
  // Without repeating, frozen rows are ordinary rows of the first page and no accent rule is
  // drawn.
  options_.repeatFrozen = false;
  const auto flat = plans();
  EXPECT_EQ(flat[0].rows.first, 0);
  EXPECT_GT(flat[1].rows.first, 3);
  for (size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(page(i).content.find("0.8 w"), std::string::npos);
}

TEST_F(LayoutTest, AllColumnsFrozen) {
  set("C60", "x");
  // All three used columns frozen leaves each plan an empty body column band (last below first),
  // yet page 2 still shows column C.
  sheet_.freezeCols = 3;
  const auto all = plans();
  ASSERT_GT(all.size(), 1u);
  for (const PagePlan& p : all) EXPECT_LT(p.cols.last, p.cols.first);
  EXPECT_NE(page(1).content.find(tj(*mono_, "C")), std::string::npos);
}

TEST_F(LayoutTest, PagesRunDownThenAcross) {
  set("J70", "x");  // ten columns of 72 pt on letter: two column bands
  const auto all = plans();
  // Ten 72 pt columns need 720 pt, more than the width, so two column bands; 70 rows of 19.5 pt =
  // 1365 pt, so three row bands.
  ASSERT_EQ(all.size(), 6u);  // 2 column bands x 3 row bands
  EXPECT_EQ(all[0].cols.first, 0);
  EXPECT_EQ(all[2].cols.first, 0);
  EXPECT_GT(all[3].cols.first, 0);
  // Row bands run down the first column band, then repeat for the next, so pages 2 and 5 share
  // rows.
  EXPECT_EQ(all[3].rows.first, 0);  // page 4: top rows of the second column band
  EXPECT_EQ(all[1].rows.first, all[4].rows.first);
  const DrawnPage p = page(3);
  EXPECT_NE(p.content.find(tj(*mono_, "4 of 6")), std::string::npos);
}

TEST_F(LayoutTest, PaperTitleAndRule) {
  set("A1", "x");
  sheet_.path = "/tmp/books/q1.qusheet";
  const std::string c = page(0).content;
  // The page opens by filling all of 612 × 792 with the paper colour inside q … Q.
  EXPECT_EQ(c.find("q\n" + rgb(options_.paper) + " rg\n0 0 612 792 re f\nQ\n"), 0u);
  // Without a title, the file name without its directory is drawn in serif at 1.35 sizes.
  const std::string title = block(c, *serif_, "q1.qusheet");
  EXPECT_EQ(title, "BT\n/F1 " + fmt(1.35 * 8.5) + " Tf\n" + rgb(options_.ink) + " rg\n1 0 0 1 40 " +
                       fmt(792 - 40 - 1.3 * 8.5) + " Tm\n");
  // The accent rule under the title is 0.7 thick, from the left margin 40 to 572, the right
  // margin.
  EXPECT_NE(c.find(rgb(options_.accentColor) + " RG\n0.7 w\n40 " + fmt(792 - 40 - 1.9 * 8.5) +
                   " m 572 " + fmt(792 - 40 - 1.9 * 8.5) + " l S\n"),
            std::string::npos);
  // An explicit title replaces the file name.
  options_.title = "Report";
  EXPECT_NE(page(0).content.find(tj(*serif_, "Report")), std::string::npos);
}

TEST_F(LayoutTest, LongTextRunsOverEmptyNeighbours) {
  set("A1", "a long text that needs more than one column to show");
  set("F2", "x");  // the page's columns reach F
  std::string c = page(0).content;
  EXPECT_NE(block(c, *serif_, "a long text that needs more than one column to show"), "");
  // The text runs into empty cells to its right with no clip rectangle.
  EXPECT_EQ(c.find("re W n"), std::string::npos);
  // Past the page's last column the text is clipped.
  sheet_.clearCell(Ref{1, 5});
  EXPECT_NE(page(0).content.find("re W n"), std::string::npos);
  set("B1", "7");
  c = page(0).content;
  const double x0 = 40 + geometry_.labelWidth;
  const double yt = geometry_.top - geometry_.headingHeight;
  // With B1 filled the clip is exactly A1: from x0 and the row's bottom, 72 pt wide and 19.5 pt
  // high.
  EXPECT_NE(c.find("q\n" + fmt(x0) + " " + fmt(yt - 26 * 0.75) + " " + fmt(96 * 0.75) + " " +
                   fmt(26 * 0.75) + " re W n\nBT\n"),
            std::string::npos);
}

TEST_F(LayoutTest, AttributeOnlyNeighbourStopsTheRun) {
  set("A1", "a long text that needs more than one column to show");
  set("F2", "x");
  EXPECT_EQ(page(0).content.find("re W n"), std::string::npos);
  // B1 gets only a bold attribute and no value, yet the text is clipped.
  sheet_.edit(Ref{0, 1}).bold = true;
  EXPECT_NE(page(0).content.find("re W n"), std::string::npos);
}

TEST_F(LayoutTest, NumbersRightAlignedOrHashes) {
  set("A1", "42");
  set("B1", "123456789123456789");
  sheet_.setColWidth(1, 24);
  const std::string c = page(0).content;
  const std::string b = block(c, *mono_, "42");
  ASSERT_NE(b, "");
  const double x0 = 40 + geometry_.labelWidth;
  const double width = mono_->shape("42").advance * 8.5 / 1000;
  // Numbers align right: x = left + 72 − right padding 0.45 × 8.5 − width of "42".
  EXPECT_NEAR(tmX(b), x0 + 72 - 0.45 * 8.5 - width, 0.01);
  // 24 px = 18 pt less the padding leaves room for one "#" of the mono face.
  const double room = 18 - 0.9 * 8.5;
  // Room is 18 − 7.65 = 10.35 pt; count is how many "#" of that width fit, rounded down.
  const size_t count = size_t(room / (mono_->shape("#").advance * 8.5 / 1000));
  ASSERT_GE(count, 1u);
  const std::string hashes = block(c, *mono_, std::string(count, '#'));
  EXPECT_NE(hashes.find(rgb(options_.accentColor) + " rg\n"), std::string::npos);
  // Hashes are drawn in the accent colour from column B's left padding.
  EXPECT_NEAR(tmX(hashes), x0 + 72 + 0.45 * 8.5, 0.01);
}

// The page shows what the grid shows: general numbers shortened to their
// column, number formats and the date pattern.
TEST_F(LayoutTest, NumbersFitAndFormatsAsTheGridShowsThem) {
  // Columns just wide enough for the shortened text (24 px are 18 pt here).
  auto widthFor = [&](const char* text) {
    // Width in px: text advance plus 0.9 sizes of padding and 0.3 pt slack, divided by 0.75.
    return float((mono_->shape(text).advance * 8.5 / 1000 + 0.9 * 8.5 + 0.3) / 0.75);
  };
  set("A1", "3.14159265358979");
  sheet_.setColWidth(0, widthFor("3.1416"));
  set("B1", "123456789.123");
  sheet_.setColWidth(1, widthFor("1.23e+08"));
  set("C1", "0.1234");
  // Ref is row then column, so {0, 2} is C1; percent with one decimal turns 0.1234 into 12.3%.
  sheet_.edit(Ref{0, 2}).format = NumberFormat::Percent;
  sheet_.edit(Ref{0, 2}).decimals = 1;
  set("D1", "2024-03-01");
  sheet_.dateFormat = "dd.mm.yyyy";
  const std::string c = page(0).content;
  EXPECT_NE(block(c, *mono_, "3.1416"), "");
  EXPECT_NE(block(c, *mono_, "1.23e+08"), "");
  EXPECT_NE(block(c, *mono_, "12.3%"), "");
  EXPECT_NE(block(c, *mono_, "01.03.2024"), "");
  // Nothing here is drawn in the accent fill colour, so no column overflowed into hashes.
  EXPECT_EQ(c.find(rgb(options_.accentColor) + " rg"), std::string::npos) << "no hashes";
}

TEST_F(LayoutTest, ColoursOfValues) {
  set("A1", "#DIV/0!");
  set("A2", "plain");
  set("B1", "=SEQ()");
  // B1 anchors a three-row spill of 1, 2, 3, and its own computed value is set separately.
  spill("B1:B3", {Value::number(1), Value::number(2), Value::number(3)}, 3, 1);
  sheet_.setComputedValue(Ref{0, 1}, Value::number(1));
  const std::string c = page(0).content;
  // Errors are drawn in accent, text in ink, and spilled values below the anchor in the muted
  // colour.
  EXPECT_NE(block(c, *mono_, "#DIV/0!").find(rgb(options_.accentColor) + " rg"), std::string::npos);
  EXPECT_NE(block(c, *serif_, "plain").find(rgb(options_.ink) + " rg"), std::string::npos);
  EXPECT_NE(block(c, *mono_, "2").find(rgb(options_.mutedColor) + " rg"), std::string::npos);
  EXPECT_NE(block(c, *mono_, "3").find(rgb(options_.mutedColor) + " rg"), std::string::npos);
  // The anchor is not "in" its own spill.
  EXPECT_EQ(countOf(c, tj(*mono_, "1") + "\nET"), 2u);  // row heading 1 and B1
}

TEST_F(LayoutTest, DecimalsOfCellAndSheet) {
  set("A1", "3.14159");
  set("A2", "2.5");
  sheet_.decimals = 1;
  // Cell decimals override the sheet's: 3.14159 at 3 gives 3.142, while A2 uses the sheet's 1 and
  // shows 2.5.
  sheet_.edit(Ref{0, 0}).decimals = 3;
  const std::string c = page(0).content;
  EXPECT_NE(block(c, *mono_, "3.142"), "");
  EXPECT_NE(block(c, *mono_, "2.5"), "");
}

TEST_F(LayoutTest, RotatedCells) {
  set("A1", "up");
  set("B1", "slant");
  sheet_.edit(Ref{0, 0}).rotate = 90;
  sheet_.edit(Ref{0, 1}).rotate = 45;
  const std::string c = page(0).content;
  const double x0 = 40 + geometry_.labelWidth;
  // yb is the bottom of row 1.
  const double yb = geometry_.top - geometry_.headingHeight - 26 * 0.75;
  // At 90 degrees x is column A's middle (36 pt) plus 0.33 sizes, and y is 0.45 sizes above the
  // row bottom.
  EXPECT_NE(block(c, *serif_, "up").find("-0 1 -1 -0 " + fmt(x0 + 36 + 0.33 * 8.5) + " " +
                                        fmt(yb + 0.45 * 8.5) + " Tm"),
            std::string::npos);
  // The 45-degree text starts at column B's left padding.
  EXPECT_NE(block(c, *serif_, "slant").find("0.71 0.71 -0.71 0.71 " + fmt(x0 + 72 + 0.45 * 8.5) +
                                           " " + fmt(yb + 0.45 * 8.5) + " Tm"),
            std::string::npos);
}

TEST_F(LayoutTest, HeadingsAndGridlinesCanBeLeftOut) {
  set("B2", "x");
  std::string c = page(0).content;
  // Gridlines are 0.35 thick in the grid colour, and headings include the letter B.
  EXPECT_NE(c.find(rgb(options_.gridColor) + " RG\n0.35 w\n"), std::string::npos);
  EXPECT_NE(block(c, *mono_, "B"), "");
  options_.gridlines = false;
  options_.headings = false;
  options_.pageNumbers = false;
  c = page(0).content;
  EXPECT_EQ(c.find("0.35 w"), std::string::npos);
  EXPECT_EQ(block(c, *mono_, "B"), "");
  EXPECT_EQ(block(c, *mono_, "1 of 1"), "");
}

TEST_F(LayoutTest, PlotScaledToTheRoomBelowAndCellsUnderItHidden) {
  set("A30", "x");
  set("B3", "=PLOT()");
  // Plot anchored at B3 over B3:C20; 150 × 2000 px is 112.5 × 1500 pt, taller than the room below.
  Spill& s = spill("B3:C20", {Value::string("[plot]")}, 1, 1);
  s.plotPath = "/nonexistent.png";
  s.plotWidth = 150;
  s.plotHeight = 2000;
  set("C4", "hidden");
  images_.push_back(Image{14, 150, 2000, "", "Im1"});
  // cellKey(2, 1) is B3: row 2, column 1.
  imageOfSpill_[cellKey(2, 1)] = 0;
  const DrawnPage p = page(0);
  const double x = 40 + geometry_.labelWidth + 72;
  // y is the top of row 3, two rows of 19.5 pt below the headings.
  const double y = geometry_.top - geometry_.headingHeight - 2 * 26 * 0.75;
  // f shrinks the 1500 pt height to the room between y and the bottom margin.
  const double f = (y - geometry_.bottom) / (2000 * 0.75);
  // The cm matrix is width 0 0 height, then x and the lower edge y − height.
  EXPECT_NE(p.content.find("q\n" + fmt(150 * 0.75 * f) + " 0 0 " + fmt(2000 * 0.75 * f) + " " +
                           fmt(x) + " " + fmt(y - 2000 * 0.75 * f) + " cm\n/Im1 Do\nQ\n"),
            std::string::npos);
  // xobjects lists the image's name and object number for the page resources.
  EXPECT_EQ(p.xobjects, "/Im1 14 0 R ");
  // C4 lies under the plot, and the spill's placeholder string is not drawn either.
  EXPECT_EQ(block(p.content, *serif_, "hidden"), "");
  EXPECT_EQ(block(p.content, *serif_, "[plot]"), "");
}

TEST_F(LayoutTest, PlotOnlyOnThePageOfItsCorner) {
  set("A200", "x");
  // Anchored at B150, row index 149.
  spill("B150:C160", {Value::string("[plot]")}, 1, 1).plotPath = "/p.png";
  sheet_.spills[cellKey(149, 1)].plotWidth = 100;
  sheet_.spills[cellKey(149, 1)].plotHeight = 100;
  images_.push_back(Image{20, 100, 100, "", "Im1"});
  imageOfSpill_[cellKey(149, 1)] = 0;
  const auto all = plans();
  int drawn = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const DrawnPage p = page(i);
    // Only the page whose row band holds row 149 references the image.
    const bool here = all[i].rows.first <= 149 && all[i].rows.last >= 149;
    EXPECT_EQ(p.xobjects.empty(), !here) << i;
    drawn += here;
  }
  EXPECT_EQ(drawn, 1);
}

TEST_F(LayoutTest, WideRoomShrinksPlotToPageWidth) {
  set("A1", "=PLOT()");
  Spill& s = spill("A1:A1", {Value::string("[plot]")}, 1, 1);
  s.plotPath = "/p.png";
  s.plotWidth = 4000;
  s.plotHeight = 100;
  images_.push_back(Image{9, 4000, 100, "", "Im1"});
  imageOfSpill_[cellKey(0, 0)] = 0;
  const DrawnPage p = page(0);
  const double x = 40 + geometry_.labelWidth;
  // 4000 px = 3000 pt is wider than the room from x to 572, so f shrinks the plot to that width,
  // with its height scaled alike.
  const double f = (572 - x) / (4000 * 0.75);
  EXPECT_NE(p.content.find("q\n" + fmt(4000 * 0.75 * f) + " 0 0 " + fmt(100 * 0.75 * f) + " "),
            std::string::npos);
}

}  // namespace
}  // namespace quern
