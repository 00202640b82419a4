/*
 * Maps format words to NumberFormat values and turns numbers into text, either under a named
 * format or under a spreadsheet-style pattern. formatInFormat dispatches to the scientific,
 * percent and thousands helpers and falls back to date text. formatByPattern reads a pattern's
 * digits, commas, point, percent sign and exponent, then hands off to the same helpers. Percent
 * scaling edits the decimal exponent of the shortest text instead of multiplying.
 */
#include "sheet/number_format.h"

#include <cmath>
#include <cstdio>

#include "base/ascii.h"
#include "base/numbers.h"
#include "sheet/value.h"

namespace quern {

// Searched by numberFormatWord, which takes the first match's word, and by numberFormatOfWord,
// which lower-cases its input before comparing against these words.
const NumberFormatName kNumberFormatNames[7] = {
    {NumberFormat::General, "general", "general"},     {NumberFormat::Scientific, "sci", "scientific"},
    {NumberFormat::Percent, "pct", "percent"},         {NumberFormat::Thousands, "thousands", "thousands"},
    {NumberFormat::Date, "date", "date"},              {NumberFormat::Time, "time", "time"},
    {NumberFormat::DateTime, "datetime", "date-time"},
};

namespace {

// Longer spellings the command takes as well.
struct FormatAlias {
  const char* word;
  NumberFormat format;
};
const FormatAlias kFormatAliases[] = {
    {"scientific", NumberFormat::Scientific}, {"percent", NumberFormat::Percent},
    {"%", NumberFormat::Percent},             {"thou", NumberFormat::Thousands},
    {"date-time", NumberFormat::DateTime},    {"datetime", NumberFormat::DateTime},
};

// x times 100 from its shortest decimal text, so 0.07 gives 7, not
// 7.000000000000001.
double hundredfold(double x) {
  // Infinity, NaN and zero have no useful decimal text, so plain multiplication is used for them;
  // zero keeps its sign.
  if (!std::isfinite(x) || x == 0) return x * 100;
  std::string s = formatShortest(x);
  size_t e = s.find_first_of("eE");
  // Adding 2 to the decimal exponent multiplies by 100: "0.07" becomes "0.07e2", read back as 7,
  // and "1.5e-5" becomes "1.5e-3".
  long long exponent = 2;
  if (e != std::string::npos) {
    exponent += leadingInteger(std::string_view(s).substr(e + 1));
    s.resize(e);
  }
  s += "e" + std::to_string(exponent);
  return leadingNumber(s);
}

// Automatic decimals: ten significant digits without trailing zeros.
std::string trimmedZeros(std::string s) {
  // Without a point every zero is significant, so none is stripped. With one, "2.50" gives "2.5"
  // and "3.00" gives "3".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

const char* numberFormatWord(NumberFormat format) {
  for (const NumberFormatName& n : kNumberFormatNames)
    if (n.format == format) return n.word;
  // Formats absent from the table are named as general.
  return "general";
}

bool numberFormatOfWord(std::string_view word, NumberFormat* format) {
  const std::string lower = lowerAscii(std::string(word));
  for (const NumberFormatName& n : kNumberFormatNames)
    if (lower == n.word) {
      *format = n.format;
      return true;
    }
  for (const FormatAlias& a : kFormatAliases)
    if (lower == a.word) {
      *format = a.format;
      return true;
    }
  return false;
}

DateKind dateKindOfFormat(NumberFormat format) {
  switch (format) {
    case NumberFormat::Date: return DateKind::Date;
    case NumberFormat::Time: return DateKind::Time;
    case NumberFormat::DateTime: return DateKind::DateTime;
    default: return DateKind::None;
  }
}

std::string scientificText(double x, int decimals, bool upper) {
  if (!std::isfinite(x)) return formatNumber(x, -1);
  const bool automatic = decimals < 0;
  // Automatic decimals use ten significant digits. Otherwise there is one digit before the point
  // plus up to 15 decimals, so decimals 2 prints with "%.2e".
  const int digits = automatic ? 10 : std::min(decimals, 15) + 1;
  const double r = x == 0 ? 0 : roundSignificant(x, digits);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, r);
  std::string s = buf;
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
  if (automatic) mantissa = trimmedZeros(mantissa);
  // After trimming, a negative zero would read "-0"; it is shown as "0".
  if (mantissa == "-0") mantissa = "0";
  return mantissa + (upper ? "E" : "e") + exponent;
}

std::string thousandsText(double x, int decimals) {
  std::string s = formatNumber(x, decimals);
  if (s.find_first_of("eEn") != std::string::npos) return s;  // exponent, inf, #NUM!
  const size_t start = s[0] == '-' ? 1 : 0;
  size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  // Commas go in every three digits leftwards from the point, stopping at the sign. For
  // "-1234567.5", commas go in at 5 and then at 2, giving "-1,234,567.5".
  for (size_t at = end; at > start + 3; at -= 3) s.insert(at - 3, 1, ',');
  return s;
}

std::string percentText(double x, int decimals) {
  if (!std::isfinite(x)) return formatNumber(x, decimals);
  return formatNumber(hundredfold(x), decimals) + "%";
}

std::string formatInFormat(double x, NumberFormat format, int decimals) {
  switch (format) {
    case NumberFormat::Scientific: return scientificText(x, decimals);
    case NumberFormat::Percent: return percentText(x, decimals);
    case NumberFormat::Thousands: return thousandsText(x, decimals);
    case NumberFormat::General: return formatNumber(x, decimals);
    default: break;
  }
  std::string text = formatDateSerial(x, dateKindOfFormat(format));
  // When formatDateSerial returns empty text, the plain number is shown instead.
  return text.empty() ? formatNumber(x, decimals) : text;
}

std::string dateText(double serial, DateKind kind, std::string_view pattern) {
  // With no pattern, or for a time alone, the standard text is used. The pattern applies whole for
  // a date, or when the pattern contains hours.
  if (pattern.empty() || kind == DateKind::Time) return formatDateSerial(serial, kind);
  if (kind == DateKind::Date || pattern.find('H') != std::string_view::npos)
    return formatDatePattern(serial, pattern);
  // A date and time under a pattern of the date alone: the ISO time follows.
  std::string iso = formatDateSerial(serial, DateKind::DateTime);
  // Flooring drops the time of day, so the pattern formats the day alone.
  std::string date = formatDatePattern(std::floor(serial), pattern);
  const size_t space = iso.rfind(' ');
  // If either text is empty or the ISO form has no space, the ISO date-time is returned unchanged.
  if (iso.empty() || date.empty() || space == std::string::npos) return iso;
  return date + iso.substr(space);
}

bool formatByPattern(double x, std::string_view pattern, std::string* out) {
  if (equalsIgnoringCase(pattern, "general")) {
    *out = formatNumber(x, -1);
    return true;
  }
  if (isDatePattern(pattern)) {
    std::string text = formatDatePattern(x, pattern);
    if (text.empty()) return false;
    *out = text;
    return true;
  }
  // A number pattern: digits 0 or #, grouping commas, one point, then a
  // percent sign or an exponent.
  bool percent = false, scientific = false, grouped = false, point = false;
  // decimals counts only placeholders after the point and before any exponent, so "0.00E+00" gives
  // 2.
  int decimals = 0, places = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '0' || c == '#') {
      ++places;
      if (point && !scientific) ++decimals;
    } else if (c == ',' && !point && !scientific) {
      grouped = true;
    } else if (c == '.' && !point && !scientific) {
      point = true;
    } else if (c == '%' && !scientific) {
      percent = true;
    } else if ((c == 'E' || c == 'e') && !scientific && !percent && i + 1 < pattern.size() &&
               (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
      scientific = true;
      // Also consumes the sign after E, so "E+" and "e-" take two characters. Any character not
      // handled here rejects the pattern.
      ++i;
    } else {
      return false;
    }
  }
  // A pattern with no digit placeholder, such as "%" alone, is rejected.
  if (places == 0) return false;
  // An exponent wins over grouping and percent. A grouped percent scales by 100 before grouping,
  // so the commas fall among the percent's digits.
  if (scientific) *out = scientificText(x, decimals);
  else if (percent) *out = grouped ? thousandsText(hundredfold(x), decimals) + "%" : percentText(x, decimals);
  else *out = grouped ? thousandsText(x, decimals) : formatNumber(x, decimals);
  return true;
}

}  // namespace quern
