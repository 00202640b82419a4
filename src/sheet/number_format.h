// Number formats: how a cell shows its number, beside its decimals. The
// one home of their names (for the ":fmt" command and the sheet file) and
// of the text each gives, which what a cell shows, TEXT and the exports
// all use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/calendar.h"

namespace quern {

// General shows automatic digits, or a fixed count when decimals are set;
// the others take decimals as the digits after the point (automatic when
// none are set).
enum class NumberFormat : uint8_t { General = 0, Scientific, Percent, Thousands, Date, Time, DateTime };

struct NumberFormatName {
  NumberFormat format;
  const char* word;  // the ":fmt" word and the sheet file's "f=" value
  const char* label;  // for notes and menus
};
extern const NumberFormatName kNumberFormatNames[7];

const char* numberFormatWord(NumberFormat format);
// The format a word names ("sci", "pct", "thousands", "date", ... and a
// few longer spellings); false for anything else.
bool numberFormatOfWord(std::string_view word, NumberFormat* format);
// The date kind a format shows a number as; None for the numeric formats.
DateKind dateKindOfFormat(NumberFormat format);

// x in scientific form with that many decimals in the mantissa (automatic,
// at most ten significant digits, when negative): 1.23E+04, 5E-07. The
// exponent has at least two digits, as other spreadsheets show it.
std::string scientificText(double x, int decimals, bool upper = true);
// x with its integer digits grouped by three with commas: 1,234,567.5.
std::string thousandsText(double x, int decimals);
// x as a percentage: 12.5%.
std::string percentText(double x, int decimals);
// x shown in the numeric format (General, Scientific, Percent, Thousands)
// with the decimals; a date format gives its ISO form.
std::string formatInFormat(double x, NumberFormat format, int decimals);

// A date or time serial shown as the kind, through the pattern when one is
// given (see formatDatePattern) and in ISO form otherwise. A time keeps its
// ISO form under a pattern without hours; a date and time shows the
// pattern's date with the ISO time when the pattern has no hours. Empty
// when the serial is beyond a calendar.
std::string dateText(double serial, DateKind kind, std::string_view pattern);

// TEXT's pattern: a date pattern (yyyy-mm-dd HH:MM), or a number pattern
// 0, 0.00, 0.0%, 0.00E+00, #,##0.00, or "General". False when the pattern
// is none of these.
bool formatByPattern(double x, std::string_view pattern, std::string* out);

}  // namespace quern
