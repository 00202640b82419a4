#include "sheet/value.h"

#include <charconv>
#include <cmath>

#include "base/numbers.h"

namespace quern {

const char* const kErrorNames[kErrorCount] = {"#VALUE!",  "#DIV/0!",  "#NAME?",  "#REF!",
                                              "#CIRCULAR!", "#NUM!", "#SYNTAX!", "#KERNEL!",
                                              "#SPILL!", "#N/A",     "#NULL!"};

const char* errorMeaning(std::string_view name) {
  static const struct {
    const char* name;
    const char* meaning;
  } kMeanings[] = {
      {"#VALUE!", "a value of the wrong kind, or a text too long"},
      {"#DIV/0!", "division by zero"},
      {"#NAME?", "an unknown function"},
      {"#REF!", "a reference outside the sheet"},
      {"#CIRCULAR!", "the formula depends on its own value"},
      {"#NUM!", "a number out of range"},
      {"#SYNTAX!", "the formula cannot be read"},
      {"#KERNEL!", "the kernel reported an error"},
      {"#SPILL!", "the array's cells are not empty"},
      {"#N/A", "no value available"},
      {"#NULL!", "an empty intersection"},
  };
  for (const auto& m : kMeanings)
    if (name == m.name) return m.meaning;
  return "";
}

Value Value::number(double x) {
  Value v;
  v.kind = Kind::Number;
  v.num = x;
  return v;
}

Value Value::dateValue(double serial, DateKind date) {
  Value v = number(serial);
  v.date = date;
  return v;
}

Value Value::boolean(bool b) {
  Value v;
  v.kind = Kind::Boolean;
  v.num = b ? 1.0 : 0.0;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.kind = Kind::Text;
  v.text = std::move(s);
  return v;
}

Value Value::error(const std::string& name) {
  Value v;
  v.kind = Kind::Error;
  v.text = name;
  return v;
}

double Value::asNumber(bool* ok) const {
  bool good = true;
  double x = 0;
  switch (kind) {
    case Kind::Empty: break;
    case Kind::Number: x = num; break;
    case Kind::Text: {
      // A date or time in ISO form reads as its serial, as an unambiguous
      // date text does in other spreadsheets.
      DateKind date = DateKind::None;
      good = parseNumber(text, &x) || parseIsoDateTime(text, &x, &date);
      break;
    }
    case Kind::Boolean: x = (num != 0 || std::isnan(num)) ? 1 : 0; break;
    case Kind::Error: good = false; break;
  }
  if (ok) *ok = good;
  return good ? x : 0;
}

bool Value::asBool(bool* ok) const {
  bool good = true, b = false;
  switch (kind) {
    case Kind::Empty: break;
    case Kind::Number:
    case Kind::Boolean: b = num != 0; break;
    case Kind::Text: {
      std::string up = upperAscii(text);
      double x = 0;
      if (up == "TRUE") b = true;
      else if (up == "FALSE") b = false;
      else if (parseNumber(text, &x)) b = x != 0;
      else good = false;
      break;
    }
    case Kind::Error: good = false; break;
  }
  if (ok) *ok = good;
  return b;
}

std::string Value::display(int decimals) const {
  switch (kind) {
    case Kind::Empty: return "";
    case Kind::Number: return formatNumber(num, decimals);
    case Kind::Boolean: return num != 0 ? "TRUE" : "FALSE";
    case Kind::Text:
    case Kind::Error: return text;
  }
  return "";
}

bool parseNumber(const std::string& text, double* out) {
  std::string t = trimCopy(text);
  if (t.empty()) return false;
  bool percent = false;
  if (t.back() == '%') {
    t.pop_back();
    t = trimCopy(t);
    percent = true;
    if (t.empty()) return false;
  }
  std::string digits;
  digits.reserve(t.size());
  for (char c : t)
    if (c != ',') digits += c;
  if (digits.empty()) return false;
  size_t end = 0;
  double x = readNumberPrefix(digits, &end);
  if (end == 0) return false;
  while (end < digits.size() && (digits[end] == ' ' || digits[end] == '\t')) ++end;
  if (end != digits.size()) return false;
  if (!std::isfinite(x)) return false;
  *out = percent ? x / 100 : x;
  return true;
}

// Plain decimal text ([-+]digits[.digits][e[-+]digits]) goes through
// from_chars, which rounds exactly as strtod does; anything else through
// parseNumber.
bool parseNumberView(std::string_view text, double* out) {
  size_t i = 0, n = text.size();
  uint64_t mantissa = 0;
  size_t count = 0;  // digits in mantissa
  auto digits = [&] {
    size_t from = i;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
      if (count < 19) {
        mantissa = mantissa * 10 + uint64_t(text[i] - '0');
        ++count;
      }
    return i - from;
  };
  const bool negative = n > 0 && text[0] == '-';
  if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
  size_t whole = digits(), fraction = 0;
  if (i < n && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  bool plain = whole + fraction > 0, exponent = false;
  if (plain && i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    exponent = true;
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    plain = digits() > 0;
  }
  // Digits then a '-' or ':' where no exponent is: a date or a time, never
  // a number, turned away before the slow reading below copies it.
  if (whole > 0 && !exponent && i < n && (text[i] == '-' || text[i] == ':')) return false;
  if (!plain || i != n) {
    // A number starts, after blanks, with a sign, a digit, a point or a
    // thousands comma: other text (most text) is turned away without a copy.
    unsigned char first = text.empty() ? 0 : (unsigned char)text[0];
    bool maybe = first <= ' ' || (first >= '0' && first <= '9') || first == '+' || first == '-' ||
                 first == '.' || first == ',';
    return maybe && parseNumber(std::string(text), out);
  }
  // At most 15 digits over a power of ten up to 22: both exact doubles, so
  // one division rounds correctly, as from_chars would.
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (!exponent && whole + fraction <= 15 && fraction <= 22) {
    double x = double(mantissa) / kTens[fraction];
    *out = negative ? -x : x;
    return true;
  }
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  double x = 0;
  auto [end, ec] = std::from_chars(first, text.data() + n, x);
  if (ec != std::errc() || end != text.data() + n || !std::isfinite(x))
    return parseNumber(std::string(text), out);
  *out = x;
  return true;
}

std::string formatNumber(double x, int decimals) {
  if (std::isnan(x)) return "#NUM!";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // Digits are cut from the number as its shortest text shows it, halfway
  // cases away from zero, the rule of ROUND.
  if (decimals < 0) {
    std::string s = formatRoundedSignificant(x, 10);
    if (s.find('.') != std::string::npos && s.find_first_of("eE") == std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
  }
  // Every digit of a large number: a cut would show a different number.
  return formatRoundedFixed(x, decimals > 15 ? 15 : decimals);
}

}  // namespace quern
