#include "base/numbers.h"

#include <charconv>
#include <climits>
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
    long long e = leadingInteger(digits.substr(i + 1));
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

}  // namespace quern
