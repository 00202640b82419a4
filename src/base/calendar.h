// Calendar arithmetic for date and time values: a date is a serial number
// of days since 1899-12-30 with the time of day as its fraction, as
// workbooks count, on the proleptic Gregorian calendar throughout (no
// 1900 leap day; negative serials run on before 1899-12-30).
// Used by typed constants, the date functions and what a cell shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quern {

// How a number that is a date or time is shown.
enum class DateKind : uint8_t { None = 0, Date = 1, Time = 2, DateTime = 3 };

struct CivilDate {
  int64_t year = 1899;
  int month = 12;  // 1..12
  int day = 30;    // 1..31
};

bool isLeapYear(int64_t year);
int daysInMonth(int64_t year, int month);
// Days since 1899-12-30 of a valid date.
int64_t serialOfDate(int64_t year, int month, int day);
CivilDate dateOfSerial(int64_t serial);

// A date or time typed in ISO form: 2024-03-01, 2024-03-01 14:30,
// 2024-03-01T14:30:05, 14:30, 14:30:05.25. False, *serial and *kind
// untouched, for anything else, an impossible date (2024-02-30) among them.
bool parseIsoDateTime(std::string_view text, double* serial, DateKind* kind);

// The serial's ISO text for the kind: 2024-03-01, 14:30:05,
// 2024-03-01 14:30. Seconds show when not zero, their fraction to the
// millisecond when not zero. A time shows the time of day of its serial.
std::string formatDateSerial(double serial, DateKind kind);

// The serial shown by a pattern: yyyy (year), yy (its last two digits),
// mmm (Jan..Dec), mm and m (month), dd and d (day), HH and H (hour),
// MM (minute), SS (second); everything else as it stands, text between
// double quotes too. Empty when the serial is too far out for a calendar.
std::string formatDatePattern(double serial, std::string_view pattern);
// Whether a pattern names any part of a date or time.
bool isDatePattern(std::string_view pattern);

}  // namespace quern
