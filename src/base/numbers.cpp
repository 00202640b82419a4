#include "base/numbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quern {

namespace {

// C's isspace in the "C" locale.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  return i;
}

// Where the first significant digit sits against the radix point, plus the
// written exponent: its sign tells an overflow from an underflow once
// from_chars has reported the value out of range.
bool exceedsOne(std::string_view digits, bool hex) {
  long long magnitude = 0;
  bool fraction = false, seen = false;
  size_t i = 0;
  char exponentMark = hex ? 'p' : 'e';
  for (; i < digits.size() && toLower(digits[i]) != exponentMark; ++i) {
    char c = digits[i];
    if (c == '.') {
      fraction = true;
    } else {
      if (c != '0') seen = true;
      if (!fraction && seen) ++magnitude;
      if (fraction && !seen) --magnitude;
    }
  }
  if (i < digits.size()) {
    // Saturated by leadingInteger; bounded again so the sum cannot overflow
    // (the digits count stays far below the bound).
    long long e = std::clamp(leadingInteger(digits.substr(i + 1)), -(1LL << 60), 1LL << 60);
    magnitude = hex ? magnitude * 4 + e : magnitude + e;
  }
  return magnitude > 0;
}

}  // namespace

double readNumberPrefix(std::string_view text, size_t* used) {
  *used = 0;
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  double x = 0;
  std::from_chars_result r{first, std::errc::invalid_argument};
  bool hex = last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X');
  if (hex) {
    r = std::from_chars(first + 2, last, x, std::chars_format::hex);
    // "0x" followed by no hexadecimal digits is the number 0 and an "x".
    if (r.ptr == first + 2) hex = false;
  }
  if (!hex) r = std::from_chars(first, last, x, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0;
  if (r.ec == std::errc::result_out_of_range) {
    std::string_view digits(hex ? first + 2 : first, size_t(r.ptr - (hex ? first + 2 : first)));
    x = exceedsOne(digits, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  *used = size_t(r.ptr - text.data());
  return negative ? -x : x;
}

double leadingNumber(std::string_view text) {
  size_t used = 0;
  return readNumberPrefix(text, &used);
}

long long leadingInteger(std::string_view text, int base) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (base == 16 && text.size() - i > 2 && text[i] == '0' && toLower(text[i + 1]) == 'x' &&
      hexDigit(text[i + 2]) >= 0)
    i += 2;
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    int d = base == 16 ? hexDigit(text[i]) : isDigit(text[i]) ? text[i] - '0' : -1;
    if (d < 0 || d >= base) break;
    if (magnitude > (ULLONG_MAX - unsigned(d)) / unsigned(base)) overflow = true;
    else magnitude = magnitude * unsigned(base) + unsigned(d);
  }
  if (negative) {
    if (overflow || magnitude > (unsigned long long)LLONG_MAX + 1) return LLONG_MIN;
    return magnitude == (unsigned long long)LLONG_MAX + 1 ? LLONG_MIN : -(long long)magnitude;
  }
  return overflow || magnitude > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)magnitude;
}

std::string formatFixed(double x, int decimals) {
  // 309 integer digits, a sign, a point and the decimals.
  char buf[340 + 64];
  if (decimals > 64) decimals = 64;
  if (decimals < 0) decimals = 0;
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string formatSignificant(double x, int digits) {
  char buf[64];
  if (digits > 40) digits = 40;
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

std::string formatShortest(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

namespace {

// The shortest text of a finite, non-zero |x| as its significant digits and
// the power of ten of the first of them.
struct ShortestDigits {
  char digits[24];
  int count = 0;
  int exponent = 0;
};

ShortestDigits shortestDigits(double x) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  ShortestDigits d;  // buf holds d[.ddd]e±XX
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') d.digits[d.count++] = *p;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, d.exponent);
  return d;
}

// Whether keeping `keep` digits cuts the text at a halfway case: one digit
// more, and that a 5. Only there can the text and the double round apart;
// elsewhere the double's own correct rounding gives the same digits, since
// a boundary between them would be a shorter text of the same double.
bool cutsHalfway(const ShortestDigits& d, long keep) {
  return keep >= 0 && keep == d.count - 1 && d.digits[keep] == '5';
}

// x rounded half away from zero to the first `keep` of its shortest digits;
// with keep <= 0 none survive and the first digit decides between 0 and one
// unit at the place `keep` positions above it.
double roundToDigits(double x, const ShortestDigits& d, long keep) {
  if (keep >= d.count) return x;
  if (keep < 0 || (keep == 0 && d.digits[0] < '5')) return std::copysign(0.0, x);
  char text[48];
  int n = 0;
  for (; n < keep; ++n) text[n] = d.digits[n];
  if (d.digits[keep] >= '5') {
    int i = n;
    while (i > 0 && text[i - 1] == '9') text[--i] = '0';
    if (i == 0) {
      std::memmove(text + 1, text, size_t(n));
      text[0] = '1';
      ++n;
    } else {
      ++text[i - 1];
    }
  }
  // Then the power of ten of the last kept digit (keep is below 17 here).
  text[n++] = 'e';
  n = int(std::to_chars(text + n, text + sizeof text, long(d.exponent) - keep + 1).ptr - text);
  double y = 0;
  auto r = std::from_chars(text, text + n, y);
  if (r.ec == std::errc::result_out_of_range) y = std::numeric_limits<double>::infinity();
  return std::copysign(y, x);
}

long decimalsToKeep(const ShortestDigits& d, int decimals) { return long(d.exponent) + decimals + 1; }

// Whether x may lie on a halfway case at that many places: x 10^decimals
// (exact up to an ulp) is then within a few ulps of an odd multiple of 1/2.
// Cheaper than the shortest text, which most numbers shown need not make.
bool nearHalfway(double x, int decimals) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals < 0 || decimals > 15) return true;
  const double y = std::fabs(x) * kTens[decimals];
  if (!(y < 0x1p50)) return true;
  return std::fabs(y - std::floor(y) - 0.5) <= std::max(y, 1.0) * 0x1p-49;
}

}  // namespace

double roundDecimal(double x, int decimals) {
  if (!std::isfinite(x) || x == 0) return x;
  const ShortestDigits d = shortestDigits(x);
  return roundToDigits(x, d, decimalsToKeep(d, decimals));
}

double roundSignificant(double x, int digits) {
  if (!std::isfinite(x) || x == 0) return x;
  return roundToDigits(x, shortestDigits(x), digits < 1 ? 1 : digits);
}

std::string formatRoundedFixed(double x, int decimals) {
  if (std::isfinite(x) && x != 0 && nearHalfway(x, decimals)) {
    const ShortestDigits d = shortestDigits(x);
    const long keep = decimalsToKeep(d, decimals);
    if (cutsHalfway(d, keep)) return formatFixed(roundToDigits(x, d, keep), decimals);
  }
  return formatFixed(x, decimals);
}

std::string formatRoundedSignificant(double x, int digits) {
  if (std::isfinite(x) && x != 0) {
    const ShortestDigits d = shortestDigits(x);
    if (cutsHalfway(d, digits)) {
      const double y = roundToDigits(x, d, digits);
      if (std::isfinite(y)) return formatSignificant(y, digits);
    }
  }
  return formatSignificant(x, digits);
}

}  // namespace quern
