#include "xlsx/workbook_dates.h"

#include "base/ascii.h"

namespace quern {
namespace {

constexpr double kFirstMarch1900 = 61;  // in both counts
constexpr double kEpoch1904 = 1462;     // 1904-01-01 here

bool isTimeOfDay(double serial, DateKind kind) { return kind == DateKind::Time && serial >= 0 && serial < 1; }

}  // namespace

bool serialFromWorkbook(double serial, bool date1904, DateKind kind, double* ours) {
  if (isTimeOfDay(serial, kind)) {
    *ours = serial;
    return true;
  }
  if (date1904) {
    *ours = serial + kEpoch1904;
    return true;
  }
  if (serial >= kFirstMarch1900) {
    *ours = serial;
    return true;
  }
  if (serial >= kFirstMarch1900 - 1) return false;  // 1900-02-29
  *ours = serial + 1;
  return true;
}

double serialForWorkbook(double ours, DateKind kind) {
  if (kind == DateKind::None || isTimeOfDay(ours, kind) || !(ours < kFirstMarch1900)) return ours;
  return ours - 1;
}

DateKind dateKindOfFormat(std::string_view code) {
  bool date = false, time = false, month = false;
  // The first section decides: the others are for negatives, zero and text.
  for (size_t i = 0; i < code.size() && code[i] != ';'; ++i) {
    const char c = toLower(code[i]);
    if (c == '"') {
      i = code.find('"', i + 1);
      if (i == std::string_view::npos) break;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown or repeated as it stands
    } else if (c == '[') {
      const size_t end = code.find(']', i);
      if (end == std::string_view::npos) break;
      const std::string_view inner = code.substr(i + 1, end - i - 1);
      bool elapsed = !inner.empty();
      for (char x : inner) elapsed = elapsed && (toLower(x) == 'h' || toLower(x) == 'm' || toLower(x) == 's');
      if (elapsed) return DateKind::None;
      i = end;
    } else if (c == 'y' || c == 'd') {
      date = true;
    } else if (c == 'h' || c == 's') {
      time = true;
    } else if (c == 'm') {
      month = true;  // a month beside a day or alone, minutes beside an hour
    }
  }
  if (date && time) return DateKind::DateTime;
  if (date || (month && !time)) return DateKind::Date;
  return time ? DateKind::Time : DateKind::None;
}

}  // namespace quern
