/*
 * Tests the locale-independent number reading and writing in base/numbers. readNumberPrefix must
 * agree with strtod in the C locale, both on the value and on how many characters it consumes.
 * leadingInteger clamps instead of overflowing. formatShortest, formatSignificant and formatFixed
 * must give printf's C-locale text. All of these must give the same bytes after the process
 * switches to a locale with a decimal comma.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "sheet/value.h"

namespace quern {
namespace {

// One strtod reference case: the input text, the value read, and the count of characters consumed,
// leading whitespace included.
struct Prefix {
  const char* text;
  double value;
  size_t used;
};

// What C's strtod gives in the "C" locale, which these readers replace.
const Prefix kPrefixes[] = {
    {"12.5", 12.5, 4},      {"  -3e2x", -300, 6},  {"+7", 7, 2},         {".5", 0.5, 2},
    {"5.", 5, 2},           {"1e", 1, 1},          {"1e+", 1, 1},        {"0x1A", 26, 4},
    {"-0x1p3", -8, 6},      {"0xg", 0, 1},         {"--5", 0, 0},        {"+-5", 0, 0},
    {"", 0, 0},             {"abc", 0, 0},         {"1e-400", 0, 6},     {"\v\f 2", 2, 4},
    {"4.9e-324", 4.9406564584124654e-324, 8},      {"1,5", 1, 1},        {"0.000", 0, 5},
};

// Examples: "1e" and "1e+" consume only the 1, since an exponent without digits is not part of the
// number. "0xg" reads just the 0. "1,5" stops at the comma.
TEST(NumbersTest, ReadsPrefixesAsStrtodDoes) {
  for (const Prefix& p : kPrefixes) {
    // The count is preset to 99 so that cases expecting 0 still prove the reader writes it.
    size_t used = 99;
    double x = readNumberPrefix(p.text, &used);
    EXPECT_EQ(x, p.value) << p.text;
    EXPECT_EQ(used, p.used) << p.text;
  }
}

// Overflow reads as a signed infinity, and underflow reads as zero, while the characters are still
// consumed.
TEST(NumbersTest, OutOfRangeGivesInfinityOrZero) {
  size_t used = 0;
  EXPECT_EQ(readNumberPrefix("1e400", &used), std::numeric_limits<double>::infinity());
  EXPECT_EQ(readNumberPrefix("-123456e999", &used), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(readNumberPrefix("0.0000001e-400", &used), 0.0);
  // Exponents beyond any integer type still tell overflow from underflow.
  EXPECT_EQ(readNumberPrefix("12e99999999999999999999", &used), std::numeric_limits<double>::infinity());
  EXPECT_EQ(readNumberPrefix("0x1p99999999999999999999", &used), std::numeric_limits<double>::infinity());
  EXPECT_EQ(readNumberPrefix("0.01e-99999999999999999999", &used), 0.0);
  // EXPECT_EQ cannot tell -0 from 0, so the sign of the underflowed negative is checked with
  // signbit.
  EXPECT_TRUE(std::signbit(readNumberPrefix("-1e-999", &used)));
  EXPECT_TRUE(std::isinf(readNumberPrefix("inf", &used)));
  EXPECT_TRUE(std::isnan(readNumberPrefix("nan", &used)));
}

// Values beyond long long clamp to its max or min. With base 16, the 0x prefix is accepted, as
// strtoll accepts it.
TEST(NumbersTest, LeadingIntegerSaturates) {
  EXPECT_EQ(leadingInteger(" 42abc"), 42);
  EXPECT_EQ(leadingInteger("-17"), -17);
  EXPECT_EQ(leadingInteger("x"), 0);
  EXPECT_EQ(leadingInteger("99999999999999999999999"), std::numeric_limits<long long>::max());
  EXPECT_EQ(leadingInteger("-99999999999999999999999"), std::numeric_limits<long long>::min());
  EXPECT_EQ(leadingInteger("ff", 16), 255);
  EXPECT_EQ(leadingInteger("0x1F600", 16), 0x1F600);
}

struct Written {
  double x;
  // These two negative values are sentinels that select a formatter in the test below, not decimal
  // counts.
  int decimals;  // -1: shortest, -2: ten significant digits
  const char* text;
};

const Written kWritten[] = {
    {0.1 + 0.2, -1, "0.30000000000000004"}, {12345678901234, -1, "12345678901234"},
    {1e21, -1, "1e+21"},                    {-0.0, -1, "-0"},
    {1.0 / 3, -2, "0.3333333333"},          {1234567890123, -2, "1.23456789e+12"},
    {2.5, 0, "2"},                          {3.14159, 2, "3.14"},
    {-0.001, 2, "-0.00"},                   {1e22, 0, "10000000000000000000000"},
};

TEST(NumbersTest, WritesAsPrintfInTheCLocale) {
  for (const Written& w : kWritten) {
    // Worked cases: 2.5 with 0 decimals gives "2", rounding half to even as printf does. -0.001 at
    // 2 decimals keeps its sign as "-0.00". Ten significant digits turn 1234567890123 into
    // exponent form.
    std::string text = w.decimals == -1   ? formatShortest(w.x)
                       : w.decimals == -2 ? formatSignificant(w.x, 10)
                                          : formatFixed(w.x, w.decimals);
    EXPECT_EQ(text, w.text) << w.x;
  }
}

// A fixed-decimals number keeps every digit, however large.
TEST(NumbersTest, FixedKeepsEveryDigit) {
  // A fixed format writes the exact binary value of 1e70, so digits past the 17th are not zeros.
  std::string text = formatFixed(1e70, 2);
  EXPECT_EQ(text, "10000000000000000725314363815292351261583744096465219555182101554790400.00");
  // The largest double has 309 integer digits, so the text is 1 (sign) + 309 + 1 (point) + 15
  // decimals long.
  EXPECT_EQ(formatFixed(-1.7976931348623157e308, 15).size(), 1 + 309 + 1 + 15u);
  double back = 0;
  // Parsing the long text must give back exactly 1e70.
  ASSERT_TRUE(parseNumber(text, &back));
  EXPECT_EQ(back, 1e70);
}

// A toolkit may switch the process to a locale with a decimal comma; numbers
// read and written must not notice.
TEST(NumbersTest, SameBytesUnderADecimalCommaLocale) {
  // setlocale may return null, so "C" is the fallback to restore.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (scripts/setup.sh --test generates it)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  double x = 0;
  // All results are captured under the comma locale and checked only after the locale is restored
  // on the line that puts it back.
  bool parsed = parseNumber("1.5", &x);
  double prefix = leadingNumber("2.25e1");
  // formatNumber with -1 gives the shortest form, and with 3 gives three fixed decimals, as the
  // expected text shows.
  std::string shown = formatNumber(1234.5, -1) + " " + formatNumber(2.5, 3) + " " +
                      formatShortest(0.1) + " " + formatSignificant(1.0 / 3, 10);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_TRUE(parsed);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(prefix, 22.5);
  EXPECT_EQ(shown, "1234.5 2.500 0.1 0.3333333333");
}

}  // namespace
}  // namespace quern
