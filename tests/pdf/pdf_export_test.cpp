/*
 * Exercises exportSheetPdf end to end. Each test fills a Sheet, sets PdfOptions and reads back the
 * written bytes. The bytes are matched directly against expected PDF syntax or checked with qpdf
 * and the poppler tools pdffonts, pdfinfo, pdftoppm, pdftotext and pdfimages. The ExportTest
 * fixture owns the options and the sheet. set parses an address and stores an input, plot places a
 * plot spill by hand, print writes and reads a file, and checkWithTools and text inspect the
 * result.
 */
#include "pdf/pdf_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "pdf/pdf_writer.h"
#include "pdf_test_support.h"
#include "sheet/sheet.h"

namespace quern {
namespace {

using namespace pdf;

using namespace pdftest;

class ExportTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    options_.serifFont = kSerif;
    options_.monoFont = kMono;
    sheet_.autoRecalc = false;  // spills are placed by hand
  }
  // On a bad address, ASSERT_TRUE returns only from this helper, and the test carries on.
  void set(const std::string& name, const std::string& input) {
    Ref ref;
    ASSERT_TRUE(parseRef(name, &ref));
    sheet_.setInput(ref, input);
  }
  // Places a one-value spill over range, anchored at its first cell, with the given picture and
  // drawn size. The spill index and the sheet bounds are both rebuilt after the spill changes.
  Spill& plot(const std::string& range, const std::string& png, int width, int height) {
    Range r;
    EXPECT_TRUE(parseRange(range, &r));
    sheet_.setInput(r.from, "=PLOT()");
    Spill& s = sheet_.spills[cellKey(r.from)];
    s.area = r;
    s.rows = s.cols = 1;
    s.values = {Value::string("[plot]")};
    s.plotPath = png;
    s.plotWidth = width;
    s.plotHeight = height;
    sheet_.rebuildSpillIndex();
    sheet_.rebuildBounds();
    return s;
  }
  // Fails the test if the export or qpdf's check fails, then returns the file's bytes for
  // matching.
  std::string print(const std::string& name = "out.pdf") {
    std::string err;
    EXPECT_TRUE(exportSheetPdf(path(name), sheet_, options_, &err)) << err;
    expectQpdfClean(path(name));
    return readBytes(path(name));
  }
  // The file passes qpdf's check without warnings, both fonts are embedded
  // and every page renders; returns the page count.
  int checkWithTools(const std::string& name = "out.pdf") {
    expectQpdfClean(path(name));
    // Each face must show in pdffonts as an embedded, unsubsetted CID font with Identity-H
    // encoding and a Unicode map.
    const Output fonts = shell("pdffonts '" + path(name) + "'");
    EXPECT_EQ(fonts.status, 0) << fonts.text;
    EXPECT_TRUE(std::regex_search(fonts.text, std::regex("QuernSerif +CID TrueType +Identity-H +yes no  yes")))
        << fonts.text;
    EXPECT_TRUE(std::regex_search(fonts.text, std::regex("QuernMono +CID TrueType +Identity-H +yes no  yes")))
        << fonts.text;
    const Output info = shell("pdfinfo '" + path(name) + "'");
    std::smatch m;
    const std::string infoText = info.text;
    EXPECT_TRUE(std::regex_search(infoText, m, std::regex("Pages: +([0-9]+)"))) << info.text;
    // A missing Pages line counts as zero pages.
    const int pages = m.empty() ? 0 : std::stoi(m[1]);
    const Output render = shell("pdftoppm -r 20 -png '" + path(name) + "' '" + path("page") + "'");
    EXPECT_EQ(render.status, 0) << render.text;
    EXPECT_EQ(render.text, "");  // poppler complains on stderr about anything it cannot draw
    int rendered = 0;
    // pdftoppm writes one page-N file per page, so counting those names checks that every page
    // rendered.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      rendered += e.path().filename().string().rfind("page-", 0) == 0;
    EXPECT_EQ(rendered, pages);
    return pages;
  }
  // Extracts the text to stdout in UTF-8, giving what a reader gets back.
  std::string text(const std::string& name = "out.pdf") {
    return shell("pdftotext -enc UTF-8 '" + path(name) + "' -").text;
  }

  PdfOptions options_;
  Sheet sheet_;
};

// Each case is one failure with its exact message: an empty serif path, an unreadable font, a file
// that is not a font, a missing output directory, and an output path that is the directory itself.
TEST_F(ExportTest, FailuresAndTheirMessages) {
  writeBytes(path("junk.ttf"), "junk");
  const struct {
    std::string serif, mono, out, err;
  } cases[] = {
      {"", kMono, path("a.pdf"), "no font to embed"},
      {path("none.ttf"), kMono, path("a.pdf"), "cannot read font: " + path("none.ttf")},
      {kSerif, path("junk.ttf"), path("a.pdf"), "not a usable font: " + path("junk.ttf")},
      {kSerif, kMono, path("no/such/dir/a.pdf"), "cannot write " + path("no/such/dir/a.pdf")},
      {kSerif, kMono, dir_.string(), "cannot write " + dir_.string()},
  };
  set("A1", "x");
  for (const auto& c : cases) {
    options_.serifFont = c.serif;
    options_.monoFont = c.mono;
    std::string err;
    EXPECT_FALSE(exportSheetPdf(c.out, sheet_, options_, &err));
    EXPECT_EQ(err, c.err);
  }
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(e.path().extension(), ".ttf") << e.path();  // nothing half-written left behind
}

// A single far-off cell makes export refuse with a message starting too many pages to print, and
// no file is written.
TEST_F(ExportTest, RefusesAbsurdPageCounts) {
  set("XFD1048576", "far away");
  std::string err;
  EXPECT_FALSE(exportSheetPdf(path("a.pdf"), sheet_, options_, &err));
  EXPECT_EQ(err.rfind("too many pages to print: ", 0), 0u) << err;
  EXPECT_FALSE(std::filesystem::exists(path("a.pdf")));
}

// One text cell gives 15 objects plus entry 0, so the cross-reference holds 16 entries and the
// trailer's Size is 16. The page is object 14 and its content stream is object 15.
TEST_F(ExportTest, OnePageSkeleton) {
  set("A1", "hello");
  const std::string pdf = print();
  EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
  EXPECT_NE(pdf.find("xref\n0 16\n0000000000 65535 f \n"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 16 /Root 1 0 R /Info 3 0 R >>\nstartxref\n"),
            std::string::npos);
  EXPECT_EQ(pdf.substr(pdf.size() - 7), "\n%%EOF\n");
  EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Pages /Count 1 /Kids [14 0 R ] >>\nendobj\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("3 0 obj\n<< /Producer (quern sheets) /Creator (quern sheets) "
                     "/Title (untitled) >>\nendobj\n"),
            std::string::npos);
  // The MediaBox is portrait letter, the PdfOptions default, unlike the landscape default that the
  // configuration gives.
  EXPECT_NE(pdf.find("14 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                     "/Resources << /Font << /F1 4 0 R /F2 9 0 R >> >> /Contents 15 0 R >>"),
            std::string::npos);
  // Objects in writing order: content, page, then the faces, tree, catalog, info.
  std::vector<size_t> at;
  // Searching for each header between newlines keeps 1 0 obj from matching inside 11 0 obj.
  for (const char* obj : {"15 0 obj", "14 0 obj", "7 0 obj", "8 0 obj", "6 0 obj", "5 0 obj",
                          "4 0 obj", "12 0 obj", "13 0 obj", "11 0 obj", "10 0 obj", "9 0 obj",
                          "2 0 obj", "1 0 obj", "3 0 obj"})
    at.push_back(pdf.find(std::string("\n") + obj + "\n"));
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_EQ(checkWithTools(), 1);
  EXPECT_NE(text().find("hello"), std::string::npos);
}

TEST_F(ExportTest, CrossReferenceOffsetsPointAtObjects) {
  set("A1", "x");
  const std::string pdf = print();
  const size_t xref = pdf.find("xref\n");
  for (int n = 1; n <= 15; ++n) {
    // Entry n starts 10 + 20n bytes after xref. The lines xref\n and 0 16\n take 10 bytes and each
    // entry takes 20, its first 10 being the offset. For n = 1 the offset is bytes 30 to 39.
    const size_t offset = std::stoul(pdf.substr(xref + 10 + 20 * size_t(n), 10));
    // At that offset the text must read n 0 obj: the digits of n plus six characters.
    EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
  }
  // startxref must give the offset of the xref keyword itself.
  const size_t start = std::stoul(pdf.substr(pdf.find("startxref\n") + 10));
  EXPECT_EQ(start, xref);
}

TEST_F(ExportTest, TitleEscapedOrInUtf16) {
  set("A1", "x");
  // Parentheses and backslashes in a literal string are escaped with a backslash.
  options_.title = "Q1 (draft) \\ final";
  EXPECT_NE(print().find("/Title (Q1 \\(draft\\) \\\\ final) >>"), std::string::npos);
  // A title outside ASCII goes in as a hex string instead, and pdfinfo gives the same UTF-8 back.
  options_.title = "Caf\xC3\xA9";
  EXPECT_NE(print().find("/Title <FEFF00430061006600E9> >>"), std::string::npos);
  EXPECT_NE(shell("pdfinfo '" + path("out.pdf") + "'").text.find("Caf\xC3\xA9"), std::string::npos);
  // With no title, the file name from the sheet's path is used, escaped the same way.
  options_.title.clear();
  sheet_.path = "/data/book (2).qusheet";
  EXPECT_NE(print().find("/Title (book \\(2\\).qusheet) >>"), std::string::npos);
}

// With monoFont empty, the serif file fills both slots: its whole bytes appear twice, once under
// each base name.
TEST_F(ExportTest, SameFontTwiceWhenNoMonoFace) {
  set("A1", "x");
  set("B1", "1");
  options_.monoFont.clear();
  const std::string pdf = print();
  const std::string font = readBytes(kSerif);
  EXPECT_EQ(countOf(pdf, font), 2u);
  EXPECT_NE(pdf.find("/BaseFont /QuernSerif"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /QuernMono"), std::string::npos);
  checkWithTools();
}

// Bold cells print in the family's bold face where it has one, else in the
// regular face stroked thicker; a sheet without bold embeds no bold face.
TEST_F(ExportTest, BoldCellsPrintInTheBoldFaceOrStroked) {
  set("A1", "plain");
  set("B1", "12");
  // Without bold cells, neither a bold face nor any text render mode operator is written.
  std::string pdf = print();
  EXPECT_EQ(pdf.find("QuernSerifBold"), std::string::npos);
  EXPECT_EQ(pdf.find(" Tr"), std::string::npos);
  set("A2", "heavy");
  set("B2", "34");
  // Ref{1, 0} and Ref{1, 1} are A2 and B2. The serif has a bold face here, but the mono slot does
  // not.
  sheet_.edit(Ref{1, 0}).bold = true;
  sheet_.edit(Ref{1, 1}).bold = true;
  options_.serifBoldFont = kSerifBold;
  options_.monoBoldFont.clear();  // no bold figures: stroked
  pdf = print("bold.pdf");
  EXPECT_NE(pdf.find("/BaseFont /QuernSerifBold"), std::string::npos);
  EXPECT_EQ(pdf.find("QuernMonoBold"), std::string::npos);
  // 2 Tr fills and strokes the text. It is set once, around the bold figures only.
  EXPECT_EQ(countOf(pdf, "2 Tr "), 1u) << "only the bold figures are stroked";
  EXPECT_EQ(countOf(pdf, "0 Tr"), 1u) << "and the mode goes back after them";
  std::string back = text("bold.pdf");
  for (const char* word : {"plain", "12", "heavy", "34"}) EXPECT_NE(back.find(word), std::string::npos) << word;
  checkWithTools("bold.pdf");
}

// Ligatures, kerning, accents and figures come back from the file as typed.
TEST_F(ExportTest, TextComesBackExactly) {
  const std::vector<std::string> texts = {
      "office",        "affluent baffle", "fjord finish flow", "AVATAR Tower",
      "na\xC3\xAFve caf\xC3\xA9", "\xC3\x85ngstr\xC3\xB6m", "Stra\xC3\x9F" "e", "x\xCC\x81 y"};
  // Column A holds the strings, and column B holds a number, a negative, a boolean and an error.
  for (size_t i = 0; i < texts.size(); ++i) set("A" + std::to_string(i + 1), texts[i]);
  set("B1", "1234.5");
  set("B2", "-0.25");
  set("B3", "TRUE");
  set("B4", "#N/A");
  // Column A is widened to 300 to give the longer strings room.
  sheet_.setColWidth(0, 300);
  const std::string pdf = print();
  EXPECT_NE(pdf.find("<00660066>"), std::string::npos);  // a ligature was set and mapped
  checkWithTools();
  const std::string back = text();
  // Each string, including the ligature and accent cases, must come back from pdftotext unchanged.
  for (const std::string& t : texts) EXPECT_NE(back.find(t), std::string::npos) << t << "\n" << back;
  for (const char* t : {"1234.5", "-0.25", "TRUE", "#N/A"})
    EXPECT_NE(back.find(t), std::string::npos) << t;
}

TEST_F(ExportTest, SupplementaryPlaneTextComesBack) {
  options_.serifFont = kSerifBold;
  set("A1", "\xF0\x9D\x90\x80\xF0\x9D\x90\x81 bold");  // U+1D400 U+1D401
  print();
  EXPECT_NE(text().find("\xF0\x9D\x90\x80\xF0\x9D\x90\x81 bold"), std::string::npos) << text();
}

// A CFF-outline font is embedded with subtype OpenType and reported by pdffonts as Type 0C (OT).
// Text extraction and rendering must still work.
TEST_F(ExportTest, CffFontsEmbedAsOpenType) {
  options_.serifFont = kCffFont;
  set("A1", "office suite");
  const std::string pdf = print();
  EXPECT_NE(pdf.find("/Subtype /OpenType /Length "), std::string::npos);
  const Output fonts = shell("pdffonts '" + path("out.pdf") + "'");
  EXPECT_TRUE(std::regex_search(fonts.text, std::regex("QuernSerif +CID Type 0C \\(OT\\) +Identity-H +yes no  yes")))
      << fonts.text;
  EXPECT_NE(text().find("office suite"), std::string::npos);
  EXPECT_EQ(shell("pdftoppm -r 20 -png '" + path("out.pdf") + "' '" + path("p") + "'").text, "");
}

TEST_F(ExportTest, ManyPagesWithFrozenPanes) {
  // 120 rows by 14 columns. Column A labels each row and the other cells hold row times column,
  // the largest being 120 * 14 = 1680.
  for (int r = 0; r < 120; ++r)
    for (int c = 0; c < 14; ++c)
      set(colName(c) + std::to_string(r + 1), c == 0 ? "row " + std::to_string(r + 1)
                                                     : std::to_string((r + 1) * (c + 1)));
  // Freezing row 1 and column A repeats them on every page, so row 1 shows once per page.
  sheet_.freezeRows = 1;
  sheet_.freezeCols = 1;
  print();
  const int pages = checkWithTools();
  EXPECT_GE(pages, 6);
  const std::string back = text();
  EXPECT_EQ(countOf(back, "row 1\n"), size_t(pages));  // A1 on every page
  EXPECT_NE(back.find("row 120"), std::string::npos);
  EXPECT_NE(back.find(std::to_string(120 * 14)), std::string::npos);
  // The last page carries its number in the form pages of pages.
  EXPECT_NE(back.find(std::to_string(pages) + " of " + std::to_string(pages)), std::string::npos);
}

TEST_F(ExportTest, PlotPictureEmbedded) {
  // Left half opaque red, right half fully transparent (prints as paper).
  ASSERT_TRUE(writePng(path("plot.png"), 4, 2, [](int x, int) {
    return x < 2 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
  }));
  set("A1", "x");
  plot("B2:C4", path("plot.png"), 200, 100);
  const std::string pdf = print();
  // The image is object 14, raw RGB with no alpha: 4 * 2 pixels * 3 bytes = 24 bytes.
  const std::string dict =
      "14 0 obj\n<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Length 24 >>\nstream\n";
  const size_t at = pdf.find(dict);
  ASSERT_NE(at, std::string::npos);
  // p is the paper colour that the transparent pixels take, so each row reads red, red, p, p.
  const std::string p{char(0xF5), char(0xEF), char(0xE2)};
  const std::string red{char(255), 0, 0};
  EXPECT_EQ(pdf.substr(at + dict.size(), 24), red + red + p + p + red + red + p + p);
  EXPECT_NE(pdf.find("/XObject << /Im1 14 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("/Im1 Do\n"), std::string::npos);
  // One more object than the one-page file, so Size goes from 16 to 17.
  EXPECT_NE(pdf.find("/Size 17 "), std::string::npos);
  checkWithTools();
  EXPECT_NE(shell("pdfimages -list '" + path("out.pdf") + "'").text.find("rgb"), std::string::npos);
}

// A PNG that cannot be read is skipped. The file is byte for byte the one written with plots off,
// with no XObject and Size 16.
TEST_F(ExportTest, UnreadablePlotIsLeftOut) {
  writeBytes(path("bad.png"), "\x89PNG\r\n\x1a\nbroken");
  set("A1", "x");
  plot("B2:C4", path("bad.png"), 200, 100);
  const std::string withBad = print("bad.pdf");
  options_.plots = false;
  EXPECT_EQ(print("none.pdf"), withBad);
  EXPECT_EQ(withBad.find("/XObject"), std::string::npos);
  EXPECT_NE(withBad.find("/Size 16 "), std::string::npos);
  checkWithTools("bad.pdf");
}

// An existing file is overwritten, and no out.pdf.part is left next to it.
TEST_F(ExportTest, ReplacesAnExistingFile) {
  writeBytes(path("out.pdf"), "old contents");
  set("A1", "new");
  const std::string pdf = print();
  EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.6");
  EXPECT_FALSE(std::filesystem::exists(path("out.pdf.part")));
}

namespace quern {
namespace {

// Settings read from a hand-edited configuration may be absurd; printing
// still ends with a sound file or a message, never a crash or a hang.
TEST_F(ExportTest, AbsurdSettingsStillGiveASoundFile) {
  // Zero, negative, NaN, huge and tiny values for font size, margin and scale. Every case must
  // still export and pass qpdf.
  const double nan = std::nan("");
  const struct {
    const char* what;
    float fontSize, margin, scale;
  } cases[] = {
      {"zero font size", 0, 40, 1},       {"negative font size", -8, 40, 1},
      {"NaN scale", 8.5f, 40, float(nan)}, {"huge scale", 8.5f, 40, 1e30f},
      {"tiny scale", 8.5f, 40, 1e-30f},    {"margin wider than the page", 8.5f, 1000, 1},
      {"NaN margin", 8.5f, float(nan), 1}, {"huge font", 1e6f, 40, 1},
  };
  set("A1", "a long text that runs over");
  set("B2", "123456789");
  set("C3", "#N/A");
  for (const auto& c : cases) {
    options_.fontSize = c.fontSize;
    options_.margin = c.margin;
    options_.scale = c.scale;
    std::string err;
    EXPECT_TRUE(exportSheetPdf(path("odd.pdf"), sheet_, options_, &err)) << c.what << ": " << err;
    expectQpdfClean(path("odd.pdf"));
  }
}

}  // namespace
}  // namespace quern

// Compact printing: deflated streams and fonts cut to the glyphs used give
// a much smaller file that draws the same pixels and gives back the same
// text, for TrueType and CFF outlines alike.
TEST_F(ExportTest, CompactFileIsSmallAndDrawsTheSame) {
  // A TrueType pair and a CFF font are each printed plain and compact from the same 60 by 8 cells.
  struct Case {
    std::string serif, mono, fontType;
  };
  const std::vector<Case> cases = {{kSerif, kMono, "CID TrueType"},
                                   {kCffFont, kCffFont, "CID Type 0C \\(OT\\)"}};
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 8; ++c)
      set(std::string(1, char('A' + c)) + std::to_string(r + 1),
          c == 0 ? "office na\xC3\xAFve " + std::to_string(r) : std::to_string(r * 8 + c + 0.25));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.serif);
    options_.serifFont = k.serif;
    options_.monoFont = k.mono;
    options_.compact = false;
    const std::string plain = print("plain.pdf");
    options_.compact = true;
    const std::string compact = print("compact.pdf");
    // The compact file must come in under a fifth of the plain size.
    EXPECT_LT(compact.size() * 5, plain.size()) << compact.size() << " vs " << plain.size();
    EXPECT_NE(compact.find("/Filter /FlateDecode"), std::string::npos);
    const Output fonts = shell("pdffonts '" + path("compact.pdf") + "'");
    // A six-letter tag before the name and yes under subset show the font was cut to the glyphs
    // used.
    EXPECT_TRUE(std::regex_search(
        fonts.text, std::regex("[A-Z]{6}\\+QuernSerif +" + k.fontType + " +Identity-H +yes yes yes")))
        << fonts.text;
    // The extracted text is the same for both files.
    EXPECT_EQ(text("compact.pdf"), text("plain.pdf"));
    EXPECT_NE(text("compact.pdf").find("office na\xC3\xAFve 7"), std::string::npos);
    for (const char* name : {"plain", "compact"}) {
      const Output render = shell("pdftoppm -r 50 '" + path(std::string(name) + ".pdf") + "' '" +
                                  path(name) + "'");
      EXPECT_EQ(render.text, "") << name;
    }
    // Page 1 of each file renders to identical pixels at 50 dpi.
    const std::string plainPixels = readBytes(path("plain-1.ppm"));
    EXPECT_FALSE(plainPixels.empty());
    EXPECT_TRUE(plainPixels == readBytes(path("compact-1.ppm")));
  }
}

}  // namespace
}  // namespace quern
