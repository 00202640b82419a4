// Reading and writing numbers without the process locale: a window toolkit or
// a dialog may switch the locale to one with a decimal comma, and files, the
// clipboard and kernels must still see "1.5".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quern {

// Reads a number at the start of text the way C's strtod does in the "C"
// locale: leading white space, a sign, decimal or "0x" hexadecimal digits
// with an exponent, "inf", "infinity" and "nan". Beyond a double's range it
// gives an infinity, below it a zero. *used is the count of bytes taken (0,
// and the result 0, when no number starts the text).
double readNumberPrefix(std::string_view text, size_t* used);

// readNumberPrefix without the count: malformed text reads as 0.
double leadingNumber(std::string_view text);

// strtoll's reading: white space, a sign, digits of the base (16 also takes
// a "0x"); saturated at the range of long long; 0 when no digits start it.
long long leadingInteger(std::string_view text, int base = 10);

// printf's "%.*f": every digit of the integer part, however long.
std::string formatFixed(double x, int decimals);
// printf's "%.*g" with that many significant digits.
std::string formatSignificant(double x, int digits);
// The shortest text that reads back as exactly x (1e+21, 0.1, 12345678901234).
std::string formatShortest(double x);

// x rounded to `decimals` places after the point (before it when negative),
// half away from zero. The halfway test is made on the decimal number as it
// is shown, the shortest text that reads back as x: 1.005 is 1.01 to two
// places although its double lies a little below 1.005. Places beyond that
// text leave x as it is; a result beyond the range of a double is an
// infinity of x's sign; the sign of a zero is kept.
double roundDecimal(double x, int decimals);
// The same rule to `digits` significant digits (at least 1).
double roundSignificant(double x, int digits);
// formatFixed and formatSignificant showing the digits of roundDecimal and
// roundSignificant: what a cell shows is what ROUND gives.
std::string formatRoundedFixed(double x, int decimals);
std::string formatRoundedSignificant(double x, int digits);

}  // namespace quern
