// Value: what a cell or an expression computes, and the text conversions
// that go with numbers as a user types and reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/calendar.h"

namespace quern {

struct Value {
  enum class Kind : uint8_t { Empty = 0, Number = 1, Text = 2, Boolean = 3, Error = 4 };

  Kind kind = Kind::Empty;
  DateKind date = DateKind::None;  // a Number that is a date or time shows as one
  double num = 0;     // the number; 1 or 0 for Boolean ("number" names the builder)
  std::string text;   // the error's name for Error

  static Value number(double x);
  static Value dateValue(double serial, DateKind date);
  static Value boolean(bool b);
  static Value string(std::string s);
  static Value error(const std::string& name);
  // The marks of a formula that waits for a kernel's answer, and of one
  // whose kernel code was not run because its sheet is not trusted. Kept as
  // errors no one can type, so they are never read as a number; never
  // written to a file as a value of their own.
  static Value pending();
  static Value notRun();

  bool isEmpty() const { return kind == Kind::Empty; }
  bool isNumber() const { return kind == Kind::Number; }
  bool isText() const { return kind == Kind::Text; }
  bool isBoolean() const { return kind == Kind::Boolean; }
  bool isError() const { return kind == Kind::Error; }
  bool isPending() const;
  bool isNotRun() const;
  bool isMark() const { return isPending() || isNotRun(); }

  double asNumber(bool* ok = nullptr) const;
  bool asBool(bool* ok = nullptr) const;
  std::string asText() const { return display(-1); }
  std::string display(int decimals) const;
};

extern const char kPendingMark[];  // "…"
extern const char kNotRunMark[];   // "not run"

// The longest text a formula may produce, in bytes: an Excel cell holds 32,767
// characters, so a result of at most this many bytes fits a workbook cell in
// any encoding. Longer results are the error "#VALUE!", which keeps a chain
// of doubling concatenations from exhausting memory.
constexpr size_t kMaxTextBytes = 32767;

// The error names a user may type, in their canonical spelling. "#NULL!"
// (an empty intersection elsewhere) is never produced here but comes in
// with workbooks.
constexpr int kErrorCount = 11;
extern const char* const kErrorNames[kErrorCount];
// What an error name means, in a few words for the status bar; "" for a
// name that is not one of kErrorNames.
const char* errorMeaning(std::string_view name);

// Reads a number as typed into a cell; on false *out is untouched.
bool parseNumber(const std::string& text, double* out);
// The same without a copy for the common plain decimal forms.
bool parseNumberView(std::string_view text, double* out);
// decimals < 0: as many digits as needed (ten significant); otherwise that
// many decimals (at most 15) after every digit of the integer part.
std::string formatNumber(double x, int decimals);

}  // namespace quern
