/*
 * Unit tests for the sheet's text helpers (trimming, number parsing and formatting), value
 * conversions, hex colours and cell-reference names, ranges and keys. Most tests are tables of
 * input and expected output that go through the same checks in a loop. Where a parse should fail,
 * the output variable is filled with a known value first, and the test checks that a rejected
 * input leaves it unchanged. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <limits>

#include "sheet/color.h"
#include "sheet/ref.h"
#include "sheet/value.h"

namespace quern {
namespace {

// Only space, tab, carriage return and newline are trimmed; vertical tab and form feed survive, as
// the third case shows.
TEST(Text, TrimCopyRemovesOnlyTheFourBlanks) {
  EXPECT_EQ(trimCopy(" \t\r\nab c\n\r\t "), "ab c");
  EXPECT_EQ(trimCopy(" \t\r\n"), "");
  EXPECT_EQ(trimCopy("\vx\f"), "\vx\f");
}

// The cases show that a trailing percent sign divides by 100 (with or without a space), commas
// between digits are dropped so "1,2,3" gives 123, a 0x prefix reads hex, and trailing blanks are
// allowed.
TEST(Text, ParseNumberAcceptsWhatAUserTypes) {
  struct Case { const char* text; double want; } cases[] = {
      {"  12.5 ", 12.5}, {"50%", 0.5}, {"50 %", 0.5}, {"1,234.5", 1234.5}, {"1,2,3", 123},
      {"1e3", 1000}, {"-7", -7}, {"0x10", 16}, {"12 \t", 12}, {" .5", 0.5}, {"1e308", 1e308},
  };
  for (const Case& c : cases) {
    // Starting at -99, which no case expects, catches a parse that reports success without writing
    // its result.
    double x = -99;
    EXPECT_TRUE(parseNumber(c.text, &x)) << c.text;
    EXPECT_EQ(x, c.want) << c.text;
  }
}

TEST(Text, ParseNumberRejectsAndLeavesOutAlone) {
  // Words for infinity and NaN are refused, "1e400" is refused because it overflows a double, and
  // blanks or a newline between digits make the text invalid.
  const char* cases[] = {"%", "", "  ", "12abc", "inf", "nan", "-inf", "1e400", ",", " , %",
                         "1 2", "abc", "12\n3"};
  for (const char* text : cases) {
    double x = -99;
    EXPECT_FALSE(parseNumber(text, &x)) << text;
    EXPECT_EQ(x, -99) << text;
  }
  double x = -99;
  EXPECT_FALSE(parseNumber(std::string("12\0abc", 6), &x));  // an embedded NUL is not an end
}

// The quick path for short decimals must give the very double strtod gives,
// sign of zero included, for every digit count and point position.
TEST(Text, ParseNumberViewRoundsAsStrtodDoes) {
  // A fixed seed gives the same 20000 cases on every run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  // The fixed cases cover signed zeros, explicit plus signs, leading and trailing points, and long
  // digit runs. 9007199254740993 lies between two doubles, so it tests the rounding.
  const char* fixed[] = {"0", "-0", "+0", "-0.0", "0.1", "0.3", "123456789012345", "1234567890123456",
                         "0.000000000000001", "999999999999999.9", "9007199254740993", "-17.5", "+2.25",
                         "1e22", "1.5E-3", "00012.50", ".5", "5."};
  std::vector<std::string> cases(std::begin(fixed), std::end(fixed));
  for (int k = 0; k < 20000; ++k) {
    // The value has up to 18 digits. It is cut to a prefix of 1 to all of its digits, and a point
    // is placed anywhere from the front to the end. For example, "48213" with point 2 gives
    // "48.213", point 0 gives ".48213", and point 5 gives "48213" with no point. About a third of
    // the cases get a minus sign.
    std::string digits = std::to_string(random() % 1000000000000000000ull);
    digits = digits.substr(0, 1 + random() % digits.size());
    size_t point = random() % (digits.size() + 1);
    std::string text = (random() % 3 == 0 ? "-" : "") + digits.substr(0, point) +
                       (point < digits.size() ? "." + digits.substr(point) : "");
    cases.push_back(text);
  }
  for (const std::string& text : cases) {
    double ours = 0;
    ASSERT_TRUE(parseNumberView(text, &ours)) << text;
    double theirs = std::strtod(text.c_str(), nullptr);
    // Comparing bytes makes -0 and +0 differ, which an equality test on doubles would miss.
    ASSERT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << text << ": " << ours << " vs " << theirs;
  }
}

// With decimals -1, the expected strings match %g-style output with ten significant digits: 1/3
// gives ten threes and 1234567890123 gives "1.23456789e+12". A request for 20 decimals yields 15.
// The -0.0 case prints "0", but -0.001 rounded to two places keeps its sign.
TEST(Text, FormatNumber) {
  struct Case { double x; int decimals; const char* want; } cases[] = {
      {2.50, -1, "2.5"}, {1.0 / 3, -1, "0.3333333333"}, {1e21, -1, "1e+21"}, {100, -1, "100"},
      {0.1 + 0.2, -1, "0.3"}, {3.14159, 2, "3.14"}, {-0.0, -1, "0"}, {-0.001, 2, "-0.00"},
      {1234567890123, -1, "1.23456789e+12"}, {0.5, 20, "0.500000000000000"}, {7, 0, "7"},
      {-1e-300, -1, "-1e-300"}, {1e-5, -1, "1e-05"}, {123456789, -1, "123456789"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.x, c.decimals), c.want) << c.x;
  // NaN prints as the sheet error, and infinities print as "inf" or "-inf" whatever decimals are
  // asked for.
  EXPECT_EQ(formatNumber(std::nan(""), -1), "#NUM!");
  EXPECT_EQ(formatNumber(HUGE_VAL, 2), "inf");
  EXPECT_EQ(formatNumber(-HUGE_VAL, -1), "-inf");
  // Every digit of the integer part, never cut to a buffer's size.
  EXPECT_EQ(formatNumber(1e300, 15).size(), 301 + 1 + 15u);
  // The full decimal expansion of the double nearest 1e70, not 1e70 with zeros.
  EXPECT_EQ(formatNumber(1e70, 2),
            "10000000000000000725314363815292351261583744096465219555182101554790400.00");
}

// Each value is checked as a number, a boolean and text. The strings "12" and "0" convert to
// numbers; "true" and "False" convert to booleans in any case but not to numbers; other text and
// errors convert to neither.
TEST(ValueTest, ConversionsByKind) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value v;
    double num; bool numOk;
    bool b; bool bOk;
    const char* text;
  } cases[] = {
      {Value(), 0, true, false, true, ""},
      {Value::number(2.5), 2.5, true, true, true, "2.5"},
      {Value::number(0), 0, true, false, true, "0"},
      {Value::string("12"), 12, true, true, true, "12"},
      {Value::string("0"), 0, true, false, true, "0"},
      {Value::string("true"), 0, false, true, true, "true"},
      {Value::string("False"), 0, false, false, true, "False"},
      {Value::string("abc"), 0, false, false, false, "abc"},
      {Value::boolean(true), 1, true, true, true, "TRUE"},
      {Value::boolean(false), 0, true, false, true, "FALSE"},
      {Value::error("#DIV/0!"), 0, false, false, false, "#DIV/0!"},
  };
  for (const Case& c : cases) {
    // The ok flag starts opposite to the expected result, so the check passes only if the call
    // writes it.
    bool ok = !c.numOk;
    EXPECT_EQ(c.v.asNumber(&ok), c.num) << c.text;
    EXPECT_EQ(ok, c.numOk) << c.text;
    ok = !c.bOk;
    EXPECT_EQ(c.v.asBool(&ok), c.b) << c.text;
    EXPECT_EQ(ok, c.bOk) << c.text;
    EXPECT_EQ(c.v.asText(), c.text);
  }
  // A NaN number counts as true.
  EXPECT_TRUE(Value::number(nan).asBool());
  Value nanBool = Value::boolean(true);
  // With num overwritten by NaN, a boolean true still converts to 1, so a boolean's number does
  // not come from the stored num.
  nanBool.num = nan;
  EXPECT_EQ(nanBool.asNumber(), 1);
  EXPECT_EQ(Value::number(1.0 / 3).display(3), "0.333");
  EXPECT_EQ(Value::string("x").display(3), "x");
  // These pin the numeric values of the kind enumeration for empty (0) and error (4).
  EXPECT_EQ(int(Value().kind), 0);
  EXPECT_EQ(int(Value::error("#N/A").kind), 4);
}

// Six hex digits give full alpha and eight set alpha too; digits may be upper or lower case, and
// blanks around the text are allowed. Rejected inputs leave the colour untouched. hexOfColor
// writes six lowercase digits and leaves out alpha.
TEST(ColorTest, HexColours) {
  Color c;
  ASSERT_TRUE(parseHexColor("#FFAA00", &c));
  EXPECT_EQ(c.r, 255); EXPECT_EQ(c.g, 170); EXPECT_EQ(c.b, 0); EXPECT_EQ(c.a, 255);
  ASSERT_TRUE(parseHexColor(" ffaa0080 ", &c));
  EXPECT_EQ(c.a, 128);
  for (const char* bad : {"#fff", "#ggg000", "", "#", "##ffaa00", "ffaa00801", "ff aa00"}) {
    Color keep{1, 2, 3, 4};
    EXPECT_FALSE(parseHexColor(bad, &keep)) << bad;
    EXPECT_EQ(keep.r, 1); EXPECT_EQ(keep.a, 4);
  }
  EXPECT_EQ(hexOfColor(Color{0x1f, 0x25, 0x2b, 7}), "#1f252b");
}

// The names count like bijective base 26: 25 is Z, 26 is AA, 701 is ZZ and 702 is AAA. 16383 (XFD)
// is the last column accepted, so XFE is rejected; a negative column is named "?". Lowercase names
// parse too.
TEST(Refs, ColumnNames) {
  struct Case { int col; const char* name; } cases[] = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}, {-1, "?"}};
  for (const Case& c : cases) {
    EXPECT_EQ(colName(c.col), c.name);
    int out = -5;
    if (c.col >= 0) {
      EXPECT_TRUE(parseColName(c.name, &out));
      EXPECT_EQ(out, c.col);
    }
  }
  int out = -5;
  EXPECT_TRUE(parseColName("xfd", &out));
  EXPECT_EQ(out, 16383);
  for (const char* bad : {"XFE", "", "ABCD", "A1", "$A"}) EXPECT_FALSE(parseColName(bad, &out)) << bad;
}

// A dollar sign before the letters marks the column absolute, and one before the digits marks the
// row absolute. Rows are written from 1, so "b7" is row 6, and leading zeros are allowed. Row 0,
// rows past 1048576, blanks, non-ASCII letters and digit runs that overflow are rejected, and the
// Ref is left as it was.
TEST(Refs, ParseRef) {
  struct Case { const char* text; int row, col; bool rowAbs, colAbs; } good[] = {
      {"$a$1", 0, 0, true, true}, {"A01", 0, 0, false, false}, {"C$3", 2, 2, true, false},
      {"$XFD1048576", 1048575, 16383, false, true}, {"b7", 6, 1, false, false}};
  for (const Case& c : good) {
    Ref r;
    ASSERT_TRUE(parseRef(c.text, &r)) << c.text;
    EXPECT_EQ(r.row, c.row); EXPECT_EQ(r.col, c.col);
    EXPECT_EQ(r.rowAbs, c.rowAbs); EXPECT_EQ(r.colAbs, c.colAbs);
  }
  for (const char* bad : {" A1", "A", "1", "ABCD1", "A0", "A1048577", "$", "A$", "$$A1", "A1 ",
                          "XFE1", "A-1", "A99999999999999999999", "\xc3\xa9" "1"}) {
    Ref keep{5, 6, true, false};
    EXPECT_FALSE(parseRef(bad, &keep)) << bad;
    EXPECT_EQ(keep.row, 5); EXPECT_EQ(keep.col, 6); EXPECT_TRUE(keep.rowAbs);
  }
}

TEST(Refs, RangesAndNames) {
  Range r;
  // Blanks around each corner and the colon are accepted, and the name is written without them.
  ASSERT_TRUE(parseRange(" A1 : B2 ", &r));
  EXPECT_EQ(rangeName(r), "A1:B2");
  ASSERT_TRUE(parseRange("B2:A1", &r));
  // Reversed corners are kept as typed, not swapped.
  EXPECT_EQ(r.from.col, 1);
  EXPECT_EQ(rangeName(r), "B2:A1");
  ASSERT_TRUE(parseRange("C3", &r));
  EXPECT_EQ(rangeName(r), "C3");
  EXPECT_FALSE(parseRange("A1:", &r));
  EXPECT_FALSE(parseRange(":A1", &r));
  EXPECT_EQ(rangeName(Range{Ref{0, 0, true, true}, Ref{1, 1}}), "$A$1:B2");
  // When both corners are the same cell, the name is the first corner alone, and the second
  // corner's dollar signs are dropped.
  EXPECT_EQ(rangeName(Range{Ref{0, 0}, Ref{0, 0, true, true}}), "A1");
  EXPECT_EQ(refName(Ref{1048575, 16383, false, true}), "$XFD1048576");
}

// The name written without allocation reads back as the same reference,
// at the edges of every column-letter and row-digit count.
TEST(Refs, WrittenNamesReadBack) {
  // The columns sit where the letter count changes (Z to AA, ZZ to AAA) and the last column. The
  // rows sit where the written row number gains a digit (9 to 10, 99 to 100, 999999 to 1000000)
  // and the last row.
  const int32_t cols[] = {0, 25, 26, 701, 702, 16383};
  const int32_t rows[] = {0, 8, 9, 99, 999999, 1048575};
  for (int32_t col : cols)
    for (int32_t row : rows)
      for (int abs = 0; abs < 4; ++abs) {
        // Bit 0 of abs sets the row absolute and bit 1 sets the column absolute, which covers all
        // four combinations.
        const Ref ref{row, col, (abs & 1) != 0, (abs & 2) != 0};
        char name[kRefNameRoom];
        // writeRefName fills the buffer and returns the length written, so the string takes
        // exactly that many characters.
        const std::string written(name, writeRefName(ref, name));
        EXPECT_EQ(written, refName(ref));
        Ref back;
        ASSERT_TRUE(parseRef(written, &back)) << written;
        EXPECT_TRUE(back.row == row && back.col == col && back.rowAbs == ref.rowAbs && back.colAbs == ref.colAbs)
            << written;
      }
  EXPECT_EQ(refName(Ref{0, 702}), "AAA1");
  EXPECT_EQ(refName(Ref{9, 26, true, true}), "$AA$10");
}

TEST(Refs, CellKeysSortColumnByColumn) {
  // The key is the column shifted into the upper 32 bits with the row in the lower bits, so every
  // row of column 0 sorts before any cell of column 1. refOfKey drops the absolute flags.
  EXPECT_EQ(cellKey(Ref{1, 0}), 1u);
  EXPECT_EQ(cellKey(Ref{0, 1}), uint64_t(1) << 32);
  EXPECT_LT(cellKey(Ref{1048575, 0}), cellKey(Ref{0, 1}));
  Ref back = refOfKey(cellKey(Ref{77, 12345, true, true}));
  EXPECT_EQ(back.row, 77); EXPECT_EQ(back.col, 12345); EXPECT_FALSE(back.rowAbs);
}

}  // namespace
}  // namespace quern
