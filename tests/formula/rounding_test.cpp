// ROUND and TEXT on decimal halfway cases: a number is rounded as its
// shortest text shows it, halfway cases away from zero, and TEXT shows the
// digits ROUND gives.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "base/numbers.h"
#include "eval_support.h"

namespace quern {
namespace {

// The integer written in `digits` times 10^-places, as decimal text.
std::string scaled(std::string digits, int places) {
  if (places <= 0) return digits + std::string(size_t(-places), '0');
  if (digits.size() <= size_t(places)) digits.insert(0, size_t(places) + 1 - digits.size(), '0');
  digits.insert(digits.size() - size_t(places), ".");
  return digits;
}

// The significant digits of the shortest text of x (in exponent form, where
// they are never padded with zeros), without the point and the sign.
std::string significantDigits(double x) {
  char buf[64];
  const std::string text(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr);
  std::string digits;
  for (char c : text.substr(0, text.find('e')))
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

Value eval(const std::string& formula) { return evalExpression(formula, nullptr, nullptr); }

// x = (10 m + 5) * 10^-(d + 1) rounds to (m + 1) * 10^-d: the answer is
// known from the integers alone.
TEST(FormulaRounding, HalfwayCasesGoAwayFromZero) {
  std::mt19937_64 random(26);
  int checked = 0, texts = 0;
  for (int k = 0; k < 3000; ++k) {
    const int digits = 1 + int(random() % 16);
    uint64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    const uint64_t m = random() % limit;
    const int d = -4 + int(random() % 20);
    const std::string x = scaled(std::to_string(10 * m + 5), d + 1);
    const std::string want = scaled(std::to_string(m + 1), d);
    double value = 0;
    ASSERT_TRUE(parseNumber(x, &value)) << x;
    // Sixteen or seventeen digits need not be the shortest text of any double.
    const std::string written = std::to_string(10 * m + 5);
    if (written.size() > 15 && significantDigits(value) != written) continue;
    ASSERT_EQ(significantDigits(value), written) << x;
    for (const std::string sign : {"", "-"}) {
      double exact = 0;
      ASSERT_TRUE(parseNumber(sign + want, &exact));
      const Value r = eval("=ROUND(" + sign + x + "," + std::to_string(d) + ")");
      ASSERT_TRUE(r.isNumber()) << sign << x << " " << d;
      EXPECT_EQ(r.num, exact) << "ROUND(" << sign << x << "," << d << ")";
      if (d >= 0 && d <= 15) {
        EXPECT_EQ(eval("=TEXT(" + sign + x + "," + std::to_string(d) + ")").text, sign + want)
            << "TEXT(" << sign << x << "," << d << ")";
        ++texts;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 2500);
  EXPECT_GT(texts, 2500);
}

// Whatever the number, TEXT(x, d) reads back as ROUND(x, d).
TEST(FormulaRounding, TextReadsBackAsRound) {
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> mantissa(1, 10);
  for (int k = 0; k < 3000; ++k) {
    const double x = (random() % 2 ? -1 : 1) * mantissa(random) * std::pow(10, int(random() % 40) - 20);
    const int d = int(random() % 16);
    const std::string args = formatShortest(x) + "," + std::to_string(d);
    const Value r = eval("=ROUND(" + args + ")");
    const Value t = eval("=TEXT(" + args + ")");
    double back = 0;
    ASSERT_TRUE(parseNumber(t.text, &back)) << t.text;
    ASSERT_TRUE(r.isNumber());
    EXPECT_EQ(back, r.num) << args << ": " << t.text << " and " << tagged(r);
  }
}

// The edges: no NaN or infinity from finite arguments, digits beyond a
// number's precision leave it alone.
TEST(FormulaRounding, Edges) {
  const struct {
    const char* formula;
    const char* want;
  } cases[] = {
      {"=ROUND(1.005,2)", "n:1.01"},
      {"=ROUND(0.285,2)", "n:0.29"},
      {"=ROUND(0.49999999999999994,0)", "n:0"},
      {"=ROUND(4503599627370497,0)", "n:4503599627370497"},
      {"=ROUND(1e300,10)", "n:1e+300"},
      {"=ROUND(5,400)", "n:5"},
      {"=ROUND(5,1e300)", "n:5"},
      {"=ROUND(5,-400)", "n:0"},
      {"=ROUND(1.7e308,-308)", "e:#NUM!"},
      {"=ISNUMBER(ROUND(5,400))", "b:TRUE"},
      {"=ROUND(1e308*10,2)", "e:#NUM!"},
      {"=ROUND(2.5,1e308*10)", "n:2.5"},
      {"=ROUND(-0.001,2)&\"\"", "t:0"},
      {"=TEXT(-0.001,2)", "t:-0.00"},
      {"=TEXT(1.005,2)", "t:1.01"},
      {"=TEXT(2.675,2)", "t:2.68"},
      {"=TEXT(1.0000000005)", "t:1.000000001"},
      {"=1.0000000005&\"\"", "t:1.000000001"},
      {"=ROUND(2.345,1.5)", "n:2.3400854685246006"},
      {"=ROUND(2.5,0.5)", "n:2.5298221281347035"},
      {"=ROUND(1e300,0.5)", "n:1e+300"},
      {"=ROUND(1e300,-300.5)", "n:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagged(eval(c.formula)), c.want) << c.formula;
}

}  // namespace
}  // namespace quern
