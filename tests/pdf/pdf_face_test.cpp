/*
 * Checks the font loader and shaper, Face, against DejaVu and URW fonts on disk: loading and its
 * error messages, turning UTF-8 into a TJ hex string with kerning numbers and a total advance, and
 * the glyph tables that shaping fills. Each shape call adds to face.advances and face.unicode, and
 * embed later turns those tables into the PDF width array and ToUnicode CMap, so tests shape first
 * and embed last. The fixture owns one FreeType library per test, and the loaded face is released
 * before that library is closed.
 */
#include "pdf/pdf_face.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pdf/pdf_writer.h"
#include "pdf_test_support.h"

namespace quern {
namespace {

using namespace pdf;

using namespace pdftest;

// Fixture holding a FreeType library and at most one loaded Face; files the cases write go into
// the scratch directory from ScratchDir.
class FaceTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override {
    // The face must go before FT_Done_FreeType, since it was opened from library_.
    face_.reset();
    FT_Done_FreeType(library_);
    ScratchDir::TearDown();
  }
  Face& load(const std::string& path) {
    // Each call replaces the previous face; a load failure is reported but the face is still
    // returned. Every case passes resource name F1 and font name QuernSerif.
    face_ = std::make_unique<Face>();
    std::string err;
    EXPECT_TRUE(face_->load(library_, path, "F1", "QuernSerif", &err)) << err;
    return *face_;
  }
  // The five objects of the loaded face, numbered 1 to 5.
  std::string embedded() {
    // Allocation order gives Type0 font 1, CID font 2, descriptor 3, font file 4 and ToUnicode
    // CMap 5, the numbers the expected "N 0 obj" and "N 0 R" strings rely on; a face must be
    // loaded first, since face_ is dereferenced.
    Writer w;
    face_->type0Obj = w.allocate();
    face_->cidObj = w.allocate();
    face_->descriptorObj = w.allocate();
    face_->fileObj = w.allocate();
    face_->toUnicodeObj = w.allocate();
    face_->embed(&w);
    return w.out;
  }

  FT_Library library_ = nullptr;
  std::unique_ptr<Face> face_;
};

TEST_F(FaceTest, LoadFailuresNameTheFile) {
  // Unreadable inputs (absent, empty, a directory) give "cannot read font", bytes that are no
  // usable font give "not a usable font", each followed by the path.
  writeBytes(path("empty.ttf"), "");
  writeBytes(path("text.ttf"), "this is not a font at all");
  // A 16-byte file that starts with the collection tag but is refused as a font; the length is
  // passed so the embedded zero bytes are kept.
  writeBytes(path("bad.ttc"), std::string("ttcf\0\1\0\0\0\0\0\1\0\0\xFF\xFF", 16));
  const struct {
    std::string path, err;
  } cases[] = {
      {path("absent.ttf"), "cannot read font: " + path("absent.ttf")},
      {path("empty.ttf"), "cannot read font: " + path("empty.ttf")},
      {dir_.string(), "cannot read font: " + dir_.string()},
      {path("text.ttf"), "not a usable font: " + path("text.ttf")},
      {path("bad.ttc"), "not a usable font: " + path("bad.ttc")},
  };
  for (const auto& c : cases) {
    Face face;
    std::string err;
    EXPECT_FALSE(face.load(library_, c.path, "F1", "QuernSerif", &err));
    EXPECT_EQ(err, c.err);
  }
}

// A font file cut short still opens in FreeType but draws nothing; it is
// refused, whether the cut falls in a table or in the table directory.
TEST_F(FaceTest, TruncatedFontsAreNotUsable) {
  const std::string whole = readBytes(kSerif);
  // Cuts at half, three quarters, 4096 bytes and 200 bytes of the serif file; keep is streamed
  // with each failure to tell the cases apart.
  for (size_t keep : {whole.size() / 2, whole.size() * 3 / 4, size_t(4096), size_t(200)}) {
    std::string cut = path("cut" + std::to_string(keep) + ".ttf");
    writeBytes(cut, whole.substr(0, keep));
    Face face;
    std::string err;
    EXPECT_FALSE(face.load(library_, cut, "F1", "QuernSerif", &err)) << keep;
    EXPECT_EQ(err, "not a usable font: " + cut) << keep;
  }
}

TEST_F(FaceTest, NameUntilLoaded) {
  Face face;
  // Before load the name is the default; after load it is the name passed in, and four features
  // are set up.
  EXPECT_EQ(face.name, "QuernFace");
  Face& loaded = load(kSerif);
  EXPECT_EQ(loaded.name, "QuernSerif");
  EXPECT_EQ(loaded.resName, "F1");
  EXPECT_EQ(loaded.features.size(), 4u);
}

TEST_F(FaceTest, EmptyTextShapesToNothing) {
  Face& face = load(kSerif);
  // Empty input yields an empty TJ operand and zero advance, and records no glyphs.
  const ShapedText s = face.shape("");
  EXPECT_EQ(s.tj, "");
  EXPECT_EQ(s.advance, 0);
  EXPECT_TRUE(face.advances.empty());
}

TEST_F(FaceTest, TabularFiguresNeedNoPositioning) {
  Face& face = load(kSerif);
  // Equal-width figures with no kerning give one hex string: two angle brackets plus four hex
  // digits per glyph, 2 + 20 = 22 characters, and no spaces from inserted numbers.
  const ShapedText s = face.shape("12345");
  EXPECT_EQ(s.tj.find(' '), std::string::npos) << s.tj;
  EXPECT_EQ(s.tj.front(), '<');
  EXPECT_EQ(s.tj.size(), 2 + 5 * 4u);
  // tnum: every figure is as wide as every other.
  EXPECT_EQ(face.advances.size(), 5u);
  for (const auto& [glyph, advance] : face.advances) EXPECT_EQ(advance, face.advances.begin()->second);
  EXPECT_DOUBLE_EQ(s.advance, 5.0 * face.advances.begin()->second);
}

TEST_F(FaceTest, KerningBreaksTheRunWithAnAdjustment) {
  Face& face = load(kSerif);
  // Hex 0024 is glyph 36, A; hex 0039 is glyph 57, V.
  const ShapedText s = face.shape("AV");
  // "A" then a positive number (V moves left), then "V".
  ASSERT_EQ(s.tj.substr(0, 6), "<0024>");
  // stod reads the number right after "<0024>" and stops at the next "<".
  const double adjust = std::stod(s.tj.substr(6));
  EXPECT_GT(adjust, 0);
  int nominal = 0;
  for (const auto& [glyph, advance] : face.advances) nominal += advance;
  // TJ numbers are thousandths of an em taken off the advance, so the run's advance is the two
  // nominal advances less the adjustment.
  EXPECT_NEAR(s.advance, nominal - adjust, 0.01);
  EXPECT_EQ(s.tj.substr(s.tj.size() - 6), "<0039>");
}

TEST_F(FaceTest, LigatureStandsForAllItsCharacters) {
  Face& face = load(kSerif);
  // Both calls add to the same unicode map, so ligatures from either text are present.
  face.shape("office");
  face.shape("fi");
  std::vector<std::u32string> texts;
  for (const auto& [glyph, text] : face.unicode) texts.push_back(text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), U"ff"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), U"fi"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), U"o"), texts.end());
  const std::string cmap = embedded();
  // ToUnicode maps each ligature glyph to its characters as UTF-16 hex: ff is 0066 0066, fi is
  // 0066 0069.
  EXPECT_NE(cmap.find("> <00660066>\n"), std::string::npos);
  EXPECT_NE(cmap.find("> <00660069>\n"), std::string::npos);
}

TEST_F(FaceTest, ThreeCharacterLigatureInACffFont) {
  Face& face = load(kCffFont);
  const ShapedText s = face.shape("office");
  // Six characters shape to four glyphs, so 2 + 16 hex characters.
  EXPECT_EQ(s.tj.size(), 2 + 4 * 4u) << s.tj;  // o, ffi, c, e
  bool found = false;
  for (const auto& [glyph, text] : face.unicode) found = found || text == U"ffi";
  EXPECT_TRUE(found);
}

TEST_F(FaceTest, SupplementaryCharactersAsSurrogatePairs) {
  Face& face = load(kSerifBold);
  face.shape("\xF0\x9D\x90\x80");  // U+1D400 MATHEMATICAL BOLD CAPITAL A
  ASSERT_EQ(face.unicode.size(), 1u);
  EXPECT_EQ(face.unicode.begin()->second, U"\U0001D400");
  EXPECT_NE(face.unicode.begin()->first, 0u);
  // U+1D400 in UTF-16: 0x1D400 − 0x10000 = 0xD400; high unit 0xD800 + (0xD400 >> 10) = 0xD835, low
  // unit 0xDC00 + (0xD400 & 0x3FF) = 0xDC00.
  EXPECT_NE(embedded().find("> <D835DC00>\n"), std::string::npos);
}

TEST_F(FaceTest, MissingCharacterMapsToReplacement) {
  Face& face = load(kSerif);
  face.shape("\xE4\xB8\xAD");  // a CJK character DejaVu does not have
  // A character the font lacks shapes to glyph 0, whose text is recorded as U+FFFD.
  ASSERT_EQ(face.unicode.count(0), 1u);
  EXPECT_EQ(face.unicode[0], U"\uFFFD");
}

TEST_F(FaceTest, FirstTextForAGlyphStays) {
  Face& face = load(kSerif);
  face.shape("a");
  const uint32_t glyph = face.unicode.begin()->first;
  // The glyph for a turns up again in "xa"; its entry keeps the text from the first shape.
  face.shape("xa");
  EXPECT_EQ(face.unicode[glyph], U"a");
}

TEST_F(FaceTest, GlyphInSeveralRunsListedOnce) {
  Face& face = load(kSerif);
  face.shape("AVAVA");
  face.shape("AA");
  const std::string pdf = embedded();
  // A and V occur in several runs, yet the CMap has two entries and the width array lists each
  // glyph once as "glyph [width]", glyph 36 opening it and never appearing after a space.
  EXPECT_EQ(countOf(pdf, "<0024> <0041>\n"), 1u);
  EXPECT_EQ(countOf(pdf, " 36 ["), 0u);
  EXPECT_EQ(countOf(pdf, "[36 ["), 1u);  // A is glyph 36, the first in the array
  EXPECT_EQ(countOf(pdf, "57 ["), 1u);   // V
  EXPECT_EQ(countOf(pdf, "2 beginbfchar\n"), 1u);
}

TEST_F(FaceTest, UnicodeMapInBlocksOfAHundred) {
  Face& face = load(kSerif);
  int shaped = 0;
  // Shapes 150 single characters: 0x21 to 0x7E gives 94, then the loop jumps to 0xA1 and takes 56
  // more.
  for (char32_t cp = 0x21; shaped < 150; ++cp) {
    if (cp == 0x7F) cp = 0xA1;
    std::u32string one(1, cp);
    std::string utf8;
    // Characters below 0x80 take one byte, the rest here two: 0xA1 becomes C2 A1.
    if (cp < 0x80) utf8 = char(cp);
    else utf8 = {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
    face.shape(utf8);
    ++shaped;
  }
  // 150 distinct glyphs come out as a CMap block of 100 followed by one of 50.
  ASSERT_EQ(face.unicode.size(), 150u);
  const std::string pdf = embedded();
  EXPECT_EQ(countOf(pdf, "100 beginbfchar\n"), 1u);
  EXPECT_EQ(countOf(pdf, "50 beginbfchar\n"), 1u);
  EXPECT_EQ(countOf(pdf, "endbfchar\n"), 2u);
  EXPECT_LT(pdf.find("100 beginbfchar"), pdf.find("50 beginbfchar"));
}

TEST_F(FaceTest, TrueTypeOutlinesEmbedAsFontFile2) {
  Face& face = load(kSerif);
  face.shape("Qu");
  const std::string pdf = embedded();
  const std::string file = readBytes(kSerif);
  // The font file object comes first in the output and holds the whole file, so /Length1 and
  // /Length both equal its size.
  EXPECT_EQ(pdf.find("4 0 obj\n<< /Length1 " + std::to_string(file.size()) + " /Length " +
                     std::to_string(file.size()) + " >>\nstream\n"),
            0u);
  EXPECT_NE(pdf.find(file), std::string::npos);
  // Object 5 is the ToUnicode CMap; with "Qu" shaped it has two bfchar entries.
  EXPECT_NE(pdf.find("5 0 obj\n<<  /Length "), std::string::npos);
  EXPECT_NE(pdf.find("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n2 beginbfchar\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\n"
                     "end\n\nendstream"),
            std::string::npos);
  EXPECT_NE(pdf.find("3 0 obj\n<< /Type /FontDescriptor /FontName /QuernSerif /Flags 32 "
                     "/FontBBox ["),
            std::string::npos);
  EXPECT_NE(pdf.find("/ItalicAngle 0 /Ascent "), std::string::npos);
  // TrueType outlines are referenced through /FontFile2 from the descriptor.
  EXPECT_NE(pdf.find(" /CapHeight 700 /StemV 80 /FontFile2 4 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Font /Subtype /CIDFontType2 /BaseFont /QuernSerif "
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                     "/FontDescriptor 3 0 R /DW 500 /W ["),
            std::string::npos);
  // With CIDToGIDMap Identity the codes in the TJ strings are glyph indices.
  EXPECT_NE(pdf.find("] /CIDToGIDMap /Identity >>\nendobj"), std::string::npos);
  EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /QuernSerif "
                     "/Encoding /Identity-H /DescendantFonts [2 0 R] /ToUnicode 5 0 R >>"),
            std::string::npos);
}

TEST_F(FaceTest, CffOutlinesEmbedAsOpenType) {
  Face& face = load(kCffFont);
  face.shape("Qu");
  const std::string pdf = embedded();
  // CFF outlines go into a stream of subtype OpenType referenced by /FontFile3, the CID font is
  // type 0 and has no CIDToGIDMap.
  EXPECT_EQ(pdf.find("4 0 obj\n<< /Subtype /OpenType /Length "), 0u);
  EXPECT_NE(pdf.find("/FontFile3 4 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("/Subtype /CIDFontType0 /BaseFont /QuernSerif"), std::string::npos);
  EXPECT_EQ(pdf.find("CIDToGIDMap"), std::string::npos);
}

TEST_F(FaceTest, DescriptorInThousandthsOfAnEm) {
  Face& face = load(kSerif);
  const std::string pdf = embedded();
  // Font units become thousandths of an em: with 2048 units per em, a value of 1024 becomes 500.
  const double unit = 1000.0 / face.ft->units_per_EM;
  EXPECT_NE(pdf.find("/FontBBox [" + fmt(face.ft->bbox.xMin * unit) + " " +
                     fmt(face.ft->bbox.yMin * unit) + " " + fmt(face.ft->bbox.xMax * unit) + " " +
                     fmt(face.ft->bbox.yMax * unit) + "] /ItalicAngle 0 /Ascent " +
                     fmt(face.ft->ascender * unit) + " /Descent " +
                     fmt(face.ft->descender * unit) + " "),
            std::string::npos);
  // With nothing shaped the width array is empty.
  EXPECT_NE(pdf.find("/W [] "), std::string::npos);  // nothing shaped yet
}

// A collection holding the serif and the mono face: the first one is used.
TEST_F(FaceTest, CollectionEmbedsItsFirstFont) {
  const std::string a = readBytes(kSerif), b = readBytes(kMono);
  // A 32-bit value as four big-endian bytes.
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // In a collection, table offsets count from the start of the whole file, so each offset of a
  // font placed at base gets base added: the table count is at bytes 4–5, 16-byte records start at
  // byte 12, and the offset sits 8 bytes into each record.
  auto rebase = [&](std::string font, uint32_t base) {
    const auto* p = reinterpret_cast<const unsigned char*>(font.data());
    const int tables = (p[4] << 8) | p[5];
    for (int t = 0; t < tables; ++t) {
      const size_t at = 12 + 16 * size_t(t) + 8;
      const uint32_t off = (uint32_t(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
      font.replace(at, 4, be32(off + base));
    }
    return font;
  };
  // The header is 20 bytes (tag, version, font count, two offsets), so the first font starts at 20
  // and the second right after it.
  const uint32_t first = 20, second = uint32_t(20 + a.size());
  writeBytes(path("pair.ttc"), "ttcf" + be32(0x00010000) + be32(2) + be32(first) + be32(second) +
                                   rebase(a, first) + rebase(b, second));
  Face& face = load(path("pair.ttc"));
  EXPECT_STREQ(face.ft->family_name, "DejaVu Serif");
  // The stored bytes start with the TrueType version tag, not the collection tag, so only the
  // first font is kept for embedding.
  EXPECT_EQ(face.bytes.compare(0, 4, std::string("\0\1\0\0", 4)), 0);
  EXPECT_EQ(face.shape("Ab").tj.size(), 2 + 2 * 4u);
  EXPECT_NE(embedded().find("/FontFile2"), std::string::npos);
}

TEST_F(FaceTest, TextPrimitive) {
  Face& face = load(kSerif);
  face.resName = "F1";
  // Each component is divided by 255 and printed to two places: 0x2B = 43, 43/255 = 0.1686 → 0.17;
  // 0x25 → 0.15; 0x1F → 0.12.
  const Color ink{0x2B, 0x25, 0x1F, 255};
  std::string out;
  // Empty text draws nothing, not even an empty BT/ET block.
  drawText(&out, &face, 10, 20.5, 8.5, ink, 0, "");
  EXPECT_EQ(out, "");
  drawText(&out, &face, 10, 20.5, 8.5, ink, 0, "12");
  // Arguments are x, y, size, colour, angle and text; unrotated text gets the matrix 1 0 0 1 x y.
  EXPECT_EQ(out, "BT\n/F1 8.5 Tf\n0.17 0.15 0.12 rg\n1 0 0 1 10 20.5 Tm\n[<00140015>] TJ\nET\n");
  out.clear();
  drawText(&out, &face, 10, 20, 10, ink, 90, "1");
  // A rotated matrix is cos, sin, −sin, cos of the angle, each printed to two places.
  EXPECT_EQ(out, "BT\n/F1 10 Tf\n0.17 0.15 0.12 rg\n-0 1 -1 -0 10 20 Tm\n[<0014>] TJ\nET\n");
  out.clear();
  drawText(&out, &face, 0, 0, 10, ink, 45, "1");
  // At 45 degrees cos and sin are both 0.7071, printed as 0.71.
  EXPECT_NE(out.find("\n0.71 0.71 -0.71 0.71 0 0 Tm\n"), std::string::npos);
}

}  // namespace
}  // namespace quern
