/*
 * Checks the PDF writer's text helpers and object assembly by comparing their output with exact
 * expected strings. The text helpers covered are number formatting, colours, string escaping,
 * UTF-8 decoding and UTF-16 hex. Number formatting is also compared with printf across hundreds of
 * thousands of values.
 */
#include "pdf/pdf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace quern {
namespace {

using namespace pdf;

TEST(PdfFormat, FmtTrimsZerosAndPoint) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {8.5, "8.5"},        {40, "40"},       {0.35, "0.35"},  {612, "612"},
      {595.28, "595.28"}, {0.5, "0.5"},     {1.0, "1"},      {841.89, "841.89"},
      {-0.001, "-0"},      {-12.25, "-12.25"}, {0.004, "0"},  {1234567.126, "1234567.13"},
      {100, "100"},        {0.1, "0.1"},
      {std::numeric_limits<double>::infinity(), "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {3.6e31, "1000000000"}, {-1e12, "-1000000000"}, {999999999.994, "999999999.99"},
  };
  // The cases show that fmt rounds to two places, trims trailing zeros and a bare point, prints
  // infinity and NaN as "0", and clamps magnitudes at 1000000000; -0.001 rounds to "-0" as
  // printf's "-0.00" would.
  for (const auto& c : cases) EXPECT_EQ(fmt(c.x), c.text) << c.x;
}

TEST(PdfFormat, RgbIgnoresAlpha) {
  // Each channel is divided by 255 and formatted, so 0x2B = 43 gives 43/255 ≈ 0.1686, printed as
  // "0.17".
  EXPECT_EQ(rgb(Color{0x2B, 0x25, 0x1F, 0}), "0.17 0.15 0.12");
  EXPECT_EQ(rgb(Color{255, 0, 128, 255}), "1 0 0.5");
}

TEST(PdfFormat, LiteralStringEscapes) {
  EXPECT_EQ(litstr("plain"), "(plain)");
  EXPECT_EQ(litstr("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
  EXPECT_EQ(litstr(""), "()");
}

TEST(PdfFormat, Hex4KeepsLowSixteenBits) {
  EXPECT_EQ(hex4(0), "0000");
  EXPECT_EQ(hex4(0xAB), "00AB");
  EXPECT_EQ(hex4(0xFFFF), "FFFF");
  EXPECT_EQ(hex4(0x1F600), "F600");
}

TEST(PdfFormat, TextStringUsesUtf16ForNonAscii) {
  EXPECT_EQ(textString("q1 (draft)"), "(q1 \\(draft\\))");
  EXPECT_EQ(textString("caf\xC3\xA9"), "<FEFF00630061006600E9>");
  // U+1F600 lies past the 16-bit range, so it is written as the surrogate pair D83D DE00 after the
  // FEFF byte-order mark.
  EXPECT_EQ(textString("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");
}

TEST(PdfFormat, DecodeUtf8ReplacesMalformedSequences) {
  const struct {
    std::string text;
    std::u32string code;
  } cases[] = {
      {"abc", U"abc"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC3", U"\uFFFD"},                    // cut off
      {"\xE2\x82", U"\uFFFD\uFFFD"},          // cut off; the tail byte is stray
      {"\xC0\xAF", U"\uFFFD\uFFFD"},          // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF5\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a\x80" "b", U"a\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeUtf8(c.text), c.code) << c.text;
}

TEST(PdfFormat, Utf16HexWritesSurrogatePairs) {
  EXPECT_EQ(utf16Hex(U"fi"), "00660069");
  EXPECT_EQ(utf16Hex(U"\U0001D400x"), "D835DC000078");
  EXPECT_EQ(utf16Hex(U"\U0010FFFF"), "DBFFDFFF");
}

TEST(PdfWriter, NumbersAllocateFromOne) {
  Writer w;
  EXPECT_EQ(w.allocate(), 1);
  EXPECT_EQ(w.allocate(), 2);
  EXPECT_EQ(w.offsets.size(), 2u);
}

TEST(PdfWriter, ObjectsStreamsAndCrossReference) {
  Writer w;
  w.out = "%PDF-1.6\n";
  const int a = w.allocate(), b = w.allocate();
  w.beginStream(b, "", "xyz");
  w.begin(a, "<< /K 1 >>");
  const std::string file = w.finish(a, b);
  // Object 2 starts right after the 9-byte header, and its 53 bytes put object 1 at 62. Object 1's
  // 26 bytes put the xref at 88. Size is the two allocated numbers plus the free entry 0.
  const std::string expected =
      "%PDF-1.6\n"
      "2 0 obj\n<<  /Length 3 >>\nstream\nxyz\nendstream\nendobj\n"
      "1 0 obj\n<< /K 1 >>\nendobj\n"
      "xref\n0 3\n"
      "0000000000 65535 f \n"
      "0000000062 00000 n \n"
      "0000000009 00000 n \n"
      "trailer\n<< /Size 3 /Root 1 0 R /Info 2 0 R >>\nstartxref\n88\n%%EOF\n";
  EXPECT_EQ(file, expected);
}

TEST(PdfWriter, StreamLengthCountsBytes) {
  Writer w;
  w.allocate();
  const std::string data("a\0b\xFF", 4);
  w.beginStream(1, "/Subtype /OpenType", data);
  EXPECT_EQ(w.out, "1 0 obj\n<< /Subtype /OpenType /Length 4 >>\nstream\n" + data +
                       "\nendstream\nendobj\n");
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

std::string printfTwoPlaces(double x) {
  char buf[400];
  // With %.2f every finite value gets a decimal point; "inf" and "nan" have none, so the trim
  // below leaves them whole.
  std::snprintf(buf, sizeof buf, "%.2f", x);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// fmt takes a short cut past printf; it must agree with it everywhere,
// rounding ties included.
TEST(PdfFormat, FmtAgreesWithPrintf) {
  std::vector<double> xs;
  for (int i = -200000; i <= 200000; ++i) xs.push_back(i / 1000.0);
  // Multiples of 0.005 land on or near third-place ties, where fmt must round the stored binary
  // value exactly as printf does.
  for (int i = -20000; i <= 20000; ++i) xs.push_back(i * 0.005);  // ties at the third place
  for (double x : {1e9, 123456789.125, 5e-324, -0.0, 0.005, 0.015, 2.675,
                   1.005, 99999999.995, 0.125, 0.375})
    xs.push_back(x);
  // A fixed xorshift seed keeps the random values the same on every run.
  uint64_t state = 88172645463325252ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    // The top 53 bits give a double in [0, 1), so after centring and scaling by 10^-3 to 10^9 each
    // value stays below half a billion.
    const double unit = double(state >> 11) / double(1ull << 53);
    xs.push_back((unit - 0.5) * std::pow(10.0, double(state % 13) - 3));
  }
  for (double x : xs) ASSERT_EQ(fmt(x), printfTwoPlaces(x)) << x;
}

}  // namespace
}  // namespace quern
