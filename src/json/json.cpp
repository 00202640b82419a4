// A recursive-descent reader over one position in the caller's text, and the
// two literal writers.
#include "json/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/utf8.h"
#include "base/ascii.h"
#include "base/numbers.h"

namespace quern::json {

namespace {

constexpr int kMaxDepth = 65;

struct Word {
  const char* text;
  Value::Kind kind;
  bool truth;
};

// Recognised by prefix; the NaN and infinity spellings have no JSON value and
// become null.
const Word kWords[] = {
    {"true", Value::Kind::Bool, true},     {"false", Value::Kind::Bool, false},
    {"null", Value::Kind::Null, false},    {"NaN", Value::Kind::Null, false},
    {"nan", Value::Kind::Null, false},     {"Infinity", Value::Kind::Null, false},
    {"-Infinity", Value::Kind::Null, false},
};

const char kSimpleEscapes[] = "\"\"//\\\\b\bf\fn\nr\rt\t";

struct Reader {
  const std::string& text;
  size_t pos = 0;
  std::string error;

  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }

  bool fail(const char* message) {
    if (error.empty()) error = std::string(message) + " at byte " + std::to_string(pos);
    return false;
  }

  void skipSpace() {
    while (!atEnd()) {
      char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos;
    }
  }

  bool readValue(int depth, Value* out);
  bool readObject(int depth, Value* out);
  bool readArray(int depth, Value* out);
  bool readString(std::string* out);
  bool readEscape(std::string* out);
  bool readHex4(unsigned* unit);
  bool readWord(Value* out);
  bool readNumber(Value* out);
};


bool Reader::readValue(int depth, Value* out) {
  if (depth == kMaxDepth) return fail("nesting too deep");
  skipSpace();
  if (atEnd()) return fail("unexpected end of input");
  char c = peek();
  if (c == '{') return readObject(depth, out);
  if (c == '[') return readArray(depth, out);
  if (c == '"') {
    out->kind = Value::Kind::String;
    return readString(&out->text);
  }
  if (readWord(out)) return true;
  return readNumber(out);
}

bool Reader::readObject(int depth, Value* out) {
  out->kind = Value::Kind::Object;
  ++pos;
  skipSpace();
  if (!atEnd() && peek() == '}') {
    ++pos;
    return true;
  }
  for (;;) {
    skipSpace();
    std::string key;
    if (!readString(&key)) return false;
    skipSpace();
    if (atEnd() || peek() != ':') return fail("expected ':'");
    ++pos;
    out->members.push_back(Member{std::move(key), Value()});
    if (!readValue(depth + 1, &out->members.back().second)) return false;
    skipSpace();
    if (atEnd()) return fail("expected ',' or '}'");
    char c = text[pos++];
    if (c == '}') return true;
    if (c != ',') {
      --pos;
      return fail("expected ',' or '}'");
    }
  }
}

bool Reader::readArray(int depth, Value* out) {
  out->kind = Value::Kind::Array;
  ++pos;
  skipSpace();
  if (!atEnd() && peek() == ']') {
    ++pos;
    return true;
  }
  for (;;) {
    out->items.emplace_back();
    if (!readValue(depth + 1, &out->items.back())) return false;
    skipSpace();
    if (atEnd()) return fail("expected ',' or ']'");
    char c = text[pos++];
    if (c == ']') return true;
    if (c != ',') {
      --pos;
      return fail("expected ',' or ']'");
    }
  }
}

bool Reader::readString(std::string* out) {
  if (atEnd() || peek() != '"') return fail("expected a string");
  ++pos;
  for (;;) {
    // Copy the plain run up to the next quote or backslash in one go.
    size_t stop = text.find_first_of("\"\\", pos);
    if (stop == std::string::npos) {
      pos = text.size();
      return fail("unterminated string");
    }
    out->append(text, pos, stop - pos);
    pos = stop + 1;
    if (text[stop] == '"') return true;
    if (!readEscape(out)) return false;
  }
}

// Called just after a backslash.
bool Reader::readEscape(std::string* out) {
  if (atEnd()) return fail("unterminated escape");
  char c = text[pos++];
  if (c == 'u') {
    unsigned unit = 0;
    if (!readHex4(&unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF && text.compare(pos, 2, "\\u") == 0) {
      size_t resume = pos;
      std::string saved = error;
      pos += 2;
      unsigned low = 0;
      if (readHex4(&low) && low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(0x10000 + (unit - 0xD800) * 1024 + (low - 0xDC00), out);
        return true;
      }
      // Not a pair after all: the high half stands alone and the second
      // escape is read again on its own.
      error = saved;
      pos = resume;
    }
    appendUtf8(unit, out);
    return true;
  }
  for (const char* e = kSimpleEscapes; *e; e += 2) {
    if (e[0] == c) {
      out->push_back(e[1]);
      return true;
    }
  }
  return fail("unknown escape");
}

bool Reader::readHex4(unsigned* unit) {
  if (text.size() - pos < 4) return fail("truncated \\u escape");
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    int d = hexDigit(text[pos++]);
    if (d < 0) return fail("bad hex digit in \\u escape");
    value = value * 16 + unsigned(d);
  }
  *unit = value;
  return true;
}

bool Reader::readWord(Value* out) {
  for (const Word& w : kWords) {
    size_t n = std::strlen(w.text);
    if (text.compare(pos, n, w.text) == 0) {
      out->kind = w.kind;
      out->boolean = w.truth;
      pos += n;
      return true;
    }
  }
  return false;
}

// What a numeral that from_chars calls out of range tends to: infinity when
// its decimal magnitude is positive, zero otherwise.
double outOfRange(const char* first, const char* last) {
  bool negative = *first == '-';
  long magnitude = 0;
  bool seenNonZero = false, inFraction = false;
  const char* p = first;
  for (; p != last && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      inFraction = true;
    } else if (isDigit(*p)) {
      if (*p != '0') seenNonZero = true;
      if (!inFraction && seenNonZero) ++magnitude;
      if (inFraction && !seenNonZero) --magnitude;
    }
  }
  // The exponent saturates; bounded again so the sum cannot overflow.
  if (p != last)
    magnitude += std::clamp(leadingInteger(std::string_view(p + 1, size_t(last - p - 1))), -(1LL << 60), 1LL << 60);
  double big = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -big : big;
}

bool Reader::readNumber(Value* out) {
  size_t start = pos;
  if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos;
  size_t digits = 0;
  while (!atEnd() && isDigit(peek())) ++pos, ++digits;
  if (!atEnd() && peek() == '.') {
    ++pos;
    while (!atEnd() && isDigit(peek())) ++pos, ++digits;
  }
  if (digits == 0) return fail("expected a number");
  size_t mantissaEnd = pos;
  if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
    ++pos;
    if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos;
    while (!atEnd() && isDigit(peek())) ++pos;
  }
  const char* first = text.data() + start;
  if (*first == '+') ++first;
  const char* last = text.data() + pos;
  // An exponent without digits ("1e") counts for nothing.
  if (!isDigit(last[-1])) last = text.data() + mantissaEnd;
  double x = 0;
  auto [ptr, ec] = std::from_chars(first, last, x);
  if (ec == std::errc::result_out_of_range) x = outOfRange(first, last);
  out->kind = Value::Kind::Number;
  out->number = x;
  return true;
}

}  // namespace

const Value* Value::get(const std::string& key) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& member : members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

double Value::numberOr(double fallback) const {
  if (kind == Kind::Number) return number;
  if (kind == Kind::Bool) return boolean ? 1 : 0;
  return fallback;
}

std::string Value::stringOr(const std::string& fallback) const {
  return kind == Kind::String ? text : fallback;
}

bool Value::boolOr(bool fallback) const {
  if (kind == Kind::Bool) return boolean;
  if (kind == Kind::Number) return number != 0;  // NaN != 0 holds
  return fallback;
}

bool parse(const std::string& text, Value* out, std::string* err) {
  Reader reader{text, 0, {}};
  if (!reader.readValue(0, out)) {
    *err = reader.error.empty() ? "malformed JSON" : reader.error;
    return false;
  }
  reader.skipSpace();
  if (!reader.atEnd()) {
    *err = "trailing data at byte " + std::to_string(reader.pos);
    return false;
  }
  return true;
}

void writeString(const std::string& text, std::string* out) {
  out->push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case 8: out->append("\\b"); break;
      case 9: out->append("\\t"); break;
      case 10: out->append("\\n"); break;
      case 12: out->append("\\f"); break;
      case 13: out->append("\\r"); break;
      default:
        if (c < 32) {
          static const char kHex[] = "0123456789abcdef";
          out->append("\\u00");
          out->push_back(kHex[c >> 4]);
          out->push_back(kHex[c & 15]);
        } else {
          out->push_back(char(c));
        }
    }
  }
  out->push_back('"');
}

void writeNumber(double x, std::string* out) {
  if (!std::isfinite(x)) {
    out->append("null");
    return;
  }
  // to_chars is printf's "%.17g" without the locale's decimal point.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17);
  out->append(buf, end);
}

}  // namespace quern::json
