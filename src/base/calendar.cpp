/*
 * Converts civil dates to day serials and back with era-based arithmetic. It also parses ISO date
 * and time text into a serial and a DateKind, and formats serials as ISO text or through a token
 * pattern. Parsing goes through digits and parseTime. Both formatters split a serial into a whole
 * day and a rounded part of a day, carry into the next day when rounding reaches a full day, then
 * call dateOfSerial.
 */
#include "base/calendar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quern {

namespace {

// Days from 1970-01-01 to 1899-12-30, the serial epoch.
constexpr int64_t kEpochShift = 25569;
constexpr int64_t kMsPerDay = 86400000;

// Reads exactly n digits at text[*at].
bool digits(std::string_view text, size_t* at, size_t n, int* out) {
  if (*at + n > text.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = text[*at + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *at += n;
  *out = v;
  return true;
}

// H:MM or HH:MM, then :SS and .fraction if present, from text[*at] to the
// end; the seconds since midnight.
bool parseTime(std::string_view text, size_t at, double* seconds) {
  int h = 0, m = 0, s = 0;
  // The hour width depends on where the first colon is: "9:05" reads one digit, "14:30" two.
  const size_t hourDigits = at + 1 < text.size() && text[at + 1] == ':' ? 1 : 2;
  if (!digits(text, &at, hourDigits, &h) || h > 23) return false;
  if (at >= text.size() || text[at++] != ':' || !digits(text, &at, 2, &m) || m > 59) return false;
  double fraction = 0;
  if (at < text.size()) {
    if (text[at++] != ':' || !digits(text, &at, 2, &s) || s > 59) return false;
    if (at < text.size()) {
      // A point needs at least one digit after it, so "14:30:05." fails. Any number of fraction
      // digits is read.
      if (text[at++] != '.' || at == text.size()) return false;
      double scale = 0.1;
      for (; at < text.size(); ++at, scale /= 10) {
        if (text[at] < '0' || text[at] > '9') return false;
        fraction += (text[at] - '0') * scale;
      }
    }
  }
  *seconds = h * 3600.0 + m * 60.0 + s + fraction;
  return true;
}

}  // namespace

// 1900 is not a leap year; 2000 is.
bool isLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1..12; parseIsoDateTime checks it before calling.
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Counted in 400-year eras of 146097 days from 0000-03-01, so the leap day
// ends a year.
int64_t serialOfDate(int64_t year, int month, int day) {
  // January and February count as months 10 and 11 of the previous year.
  year -= month <= 2;
  // Floor division: year -1 falls in era -1, not era 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Days before the month in a year starting in March: April gives (153 + 2) / 5 = 31.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 1970-01-01 gives era 4 and dayOfEra 135080, 719468 in all, so it lands on kEpochShift.
  return era * 146097 + dayOfEra - 719468 + kEpochShift;
}

CivilDate dateOfSerial(int64_t serial) {
  const int64_t z = serial - kEpochShift + 719468;
  // Serial 0 gives z 693899, era 4 and dayOfEra 109511.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  // The terms remove leap days at 4-year, 100-year and era boundaries. For 109511 this gives year
  // of era 299.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // mp is the month counted from March, 0..11. Day 304 gives mp 9, day 30, month 12 and year 1899.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  CivilDate d;
  d.day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
  d.month = int(mp < 10 ? mp + 3 : mp - 9);
  d.year = yearOfEra + era * 400 + (d.month <= 2);
  return d;
}

bool parseIsoDateTime(std::string_view text, double* serial, DateKind* kind) {
  // Most text is not a date: it must start with a digit and have a '-' or
  // ':' where one belongs.
  if (text.size() < 4 || text[0] < '0' || text[0] > '9') return false;
  double seconds = 0;
  // A colon at index 1 or 2 means a time alone, with a serial that is a fraction of a day: 12:00
  // gives 0.5.
  if (text[1] == ':' || text[2] == ':') {
    if (!parseTime(text, 0, &seconds)) return false;
    *serial = seconds / 86400;
    *kind = DateKind::Time;
    return true;
  }
  size_t at = 0;
  int y = 0, m = 0, d = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  // Each ++at skips the dash already checked at 4 or 7.
  if (!digits(text, &at, 4, &y) || !digits(text, &++at, 2, &m) || !digits(text, &++at, 2, &d))
    return false;
  // 2023-02-29 fails here.
  if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
  DateKind k = DateKind::Date;
  if (at < text.size()) {
    // Anything after the date must be a space or T and a complete time.
    if ((text[at] != ' ' && text[at] != 'T') || !parseTime(text, at + 1, &seconds)) return false;
    k = DateKind::DateTime;
  }
  *serial = double(serialOfDate(y, m, d)) + seconds / 86400;
  *kind = k;
  return true;
}

std::string formatDateSerial(double serial, DateKind kind) {
  // About eleven thousand years either side: beyond that no calendar text.
  if (kind == DateKind::None || !std::isfinite(serial) || std::fabs(serial) > 4e6) return "";
  int64_t day = int64_t(std::floor(serial));
  // The time is rounded to milliseconds. A fraction within half a millisecond of a whole day
  // carries to 00:00 of the next day.
  int64_t ms = std::llround((serial - double(day)) * double(kMsPerDay));
  if (ms >= kMsPerDay) {
    ++day;
    ms -= kMsPerDay;
  }
  char buf[64];
  std::string out;
  if (kind != DateKind::Time) {
    const CivilDate d = dateOfSerial(day);
    // Negative years print a minus with the magnitude padded: year -5 gives "-0005".
    std::snprintf(buf, sizeof buf, "%s%04lld-%02d-%02d", d.year < 0 ? "-" : "",
                  static_cast<long long>(d.year < 0 ? -d.year : d.year), d.month, d.day);
    out = buf;
  }
  if (kind == DateKind::Date) return out;
  if (kind == DateKind::DateTime) out += ' ';
  const int64_t secs = ms / 1000, rest = ms % 1000;
  std::snprintf(buf, sizeof buf, "%02d:%02d", int(secs / 3600), int(secs / 60 % 60));
  out += buf;
  // 14:30:00.5 still shows its zero seconds, because milliseconds follow.
  if (secs % 60 != 0 || rest != 0) {
    std::snprintf(buf, sizeof buf, ":%02d", int(secs % 60));
    out += buf;
  }
  if (rest != 0) {
    std::snprintf(buf, sizeof buf, ".%03d", int(rest));
    std::string fraction = buf;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  return out;
}

namespace {

struct PatternToken {
  const char* text;
  // Each part selects its case in the switch of formatDatePattern.
  int part;  // what it shows; see datePart
};

// Longest first, so "mmm" is not read as "mm" and "m".
const PatternToken kPatternTokens[] = {
    {"yyyy", 0}, {"yy", 1}, {"mmm", 2}, {"mm", 3}, {"m", 4}, {"dd", 5}, {"d", 6},
    {"HH", 7},   {"H", 8},  {"MM", 9},  {"SS", 10},
};

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const PatternToken* tokenAt(std::string_view pattern, size_t at) {
  for (const PatternToken& t : kPatternTokens)
    if (pattern.substr(at, std::strlen(t.text)) == t.text) return &t;
  return nullptr;
}

}  // namespace

bool isDatePattern(std::string_view pattern) {
  bool quoted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Quotes toggle, so tokens inside "..." do not count.
    if (pattern[i] == '"') quoted = !quoted;
    else if (!quoted && tokenAt(pattern, i)) return true;
  }
  return false;
}

std::string formatDatePattern(double serial, std::string_view pattern) {
  if (!std::isfinite(serial) || std::fabs(serial) > 4e6) return "";
  int64_t day = int64_t(std::floor(serial));
  // Whole seconds, rounded: a pattern has no place for their fraction.
  int64_t secs = std::llround((serial - double(day)) * 86400.0);
  // Rounding to a full day carries to the next date, as in formatDateSerial.
  if (secs >= 86400) {
    ++day;
    secs -= 86400;
  }
  const CivilDate d = dateOfSerial(day);
  std::string out;
  char buf[32];
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '"') {
      size_t close = pattern.find('"', i + 1);
      // An unclosed quote copies the rest; i then runs past the end and ends the loop.
      if (close == std::string_view::npos) close = pattern.size();
      out.append(pattern.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    const PatternToken* t = tokenAt(pattern, i);
    if (!t) {
      out += pattern[i++];
      continue;
    }
    i += std::strlen(t->text);
    const long long year = static_cast<long long>(d.year);
    switch (t->part) {
      case 0: std::snprintf(buf, sizeof buf, "%04lld", year); break;
      // Keeps 0..99 for negative years too: -5 gives 95.
      case 1: std::snprintf(buf, sizeof buf, "%02lld", ((year % 100) + 100) % 100); break;
      case 2: std::snprintf(buf, sizeof buf, "%s", kMonthNames[d.month - 1]); break;
      case 3: std::snprintf(buf, sizeof buf, "%02d", d.month); break;
      case 4: std::snprintf(buf, sizeof buf, "%d", d.month); break;
      case 5: std::snprintf(buf, sizeof buf, "%02d", d.day); break;
      case 6: std::snprintf(buf, sizeof buf, "%d", d.day); break;
      case 7: std::snprintf(buf, sizeof buf, "%02d", int(secs / 3600)); break;
      case 8: std::snprintf(buf, sizeof buf, "%d", int(secs / 3600)); break;
      case 9: std::snprintf(buf, sizeof buf, "%02d", int(secs / 60 % 60)); break;
      default: std::snprintf(buf, sizeof buf, "%02d", int(secs % 60)); break;
    }
    out += buf;
  }
  return out;
}

}  // namespace quern
