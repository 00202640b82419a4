// The built-in functions: one table from upper-cased name to argument counts
// and the code that computes the result.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/calendar.h"
#include "base/numbers.h"
#include "formula/eval.h"
#include "formula/function_groups.h"
#include "formula/kernel_call.h"
#include "formula/statistical_functions.h"
#include "formula/stats.h"
#include "sheet/number_format.h"
#include "platform/system.h"

namespace quern {

namespace {

// Used only as a maxArgs value. PI, TRUE, FALSE and NA take 0 to kAny arguments, so a call such as
// PI(1) passes the count check and constantFn never reads the extra argument.
constexpr int kAny = -1;  // no upper bound on the argument count

// Declared ahead because Handler takes a Builtin and Builtin holds a Handler.
struct Builtin;
using Handler = Value (*)(const Node& call, EvalContext& ctx, const Builtin& self);

// One row of the dispatch table. evalCall checks a call's argument count against minArgs and
// maxArgs, then hands the row itself to run. That is how one handler serves several names, told
// apart only by op. For example, ABS, SQRT and LN all reach math1Fn with ops 0, 2 and 4.
struct Builtin {
  const char* name;
  int minArgs;
  int maxArgs;  // kAny: no limit
  Handler run;
  // Its meaning belongs to the handler: an index into kKernelForms or kMath1, a case number, or a
  // value of an enum such as Aggregate, StatisticalFunction or one of the family enums.
  int op;  // which member of the handler's family
  // Read only by isVolatileFunction. In the table, only TODAY, NOW, RAND and RANDBETWEEN set it.
  bool recalcAlways = false;  // its result changes with no cell changing
};

Value err(const char* name) { return Value::error(name); }

// Clamps first and count to the call's arguments, so no argument outside the call is ever read.
// With 2 arguments, argsOf(call, 1, 1) is the second one alone, and argsOf(call, 5) is an empty
// span. With no bounds it gives every argument.
std::span<const NodePtr> argsOf(const Node& call, size_t first = 0, size_t count = SIZE_MAX) {
  std::span<const NodePtr> all(call.kids);
  first = std::min(first, all.size());
  return all.subspan(first, std::min(count, all.size() - first));
}

// A number as int, truncated; NaN and anything out of range become INT_MIN.
int toInt(double x) {
  // The test is negated so that NaN fails it too. The open bounds let fractions truncate into
  // range: 2147483647.9 gives INT_MAX, while 2147483648 gives INT_MIN.
  if (!(x > double(INT_MIN) - 1 && x < double(INT_MAX) + 1)) return INT_MIN;
  return int(x);
}

// The pointer aims into items, so it stays valid only while that vector lives. Callers copy *e
// before returning.
const Value* firstError(const std::vector<Item>& items) {
  for (const Item& item : items)
    if (item.value.isError()) return &item.value;
  return nullptr;
}

// ---- Kernels, constants and logic.

const struct {
  // Indexed by the op of the R, PY, JULIA, RDF, PYDF and JULIADF rows: ops 0 to 2 are plain calls
  // and 3 to 5 are data-frame calls.
  Lang lang;
  bool dataFrame;
} kKernelForms[] = {{Lang::R, false}, {Lang::Python, false}, {Lang::Julia, false},
                    {Lang::R, true},  {Lang::Python, true},  {Lang::Julia, true}};

Value kernelFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  // evalCall skips its argument-count check for this handler, so evalKernelCall sees every call,
  // including one with no code.
  return evalKernelCall(call, ctx, kKernelForms[self.op].lang, kKernelForms[self.op].dataFrame);
}

Value constantFn(const Node&, EvalContext&, const Builtin& self) {
  // NA has op 3 and no case here; it reaches the "#N/A" return below.
  switch (self.op) {
    case 0: return Value::number(3.141592653589793);
    case 1: return Value::boolean(true);
    case 2: return Value::boolean(false);
  }
  return err("#N/A");
}

Value ifFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // Only the chosen branch is evaluated, so an error in the other branch never shows. An error in
  // the test is passed on unchanged. A test that asBool cannot read is "#VALUE!". With no third
  // argument, a false test gives FALSE.
  Value test = evalNode(*call.kids[0], ctx);
  if (test.isError()) return test;
  bool ok = false;
  const bool yes = test.asBool(&ok);
  if (!ok) return err("#VALUE!");
  if (yes) return evalNode(*call.kids[1], ctx);
  return call.kids.size() > 2 ? evalNode(*call.kids[2], ctx) : Value::boolean(false);
}

Value ifErrorFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // The fallback is evaluated only when the first value is an error; otherwise that value is
  // returned as it is.
  Value v = evalNode(*call.kids[0], ctx);
  return v.isError() ? evalNode(*call.kids[1], ctx) : v;
}

Value isFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  // Indexed by op: 0 ISERROR, 1 ISBLANK, 2 ISNUMBER, 3 ISTEXT. Only the kind is compared, so text
  // such as "12" is not a number here. An error argument gives a boolean rather than being passed
  // on.
  static const Value::Kind kKinds[] = {Value::Kind::Error, Value::Kind::Empty, Value::Kind::Number, Value::Kind::Text};
  return Value::boolean(evalNode(*call.kids[0], ctx).kind == kKinds[self.op]);
}

Value notFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // An error is passed on; a value asBool cannot read is "#VALUE!".
  Value v = evalNode(*call.kids[0], ctx);
  if (v.isError()) return v;
  bool ok = false;
  const bool b = v.asBool(&ok);
  return ok ? Value::boolean(!b) : err("#VALUE!");
}

// op 0: AND, 1: OR.
Value andOrFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  // Every argument is flattened first, so an error anywhere wins before any value is tested.
  const std::vector<Item> items = flatten(argsOf(call), ctx);
  if (const Value* e = firstError(items)) return *e;
  const bool isAnd = self.op == 0;
  // Starts at the identity: true for AND, false for OR. read records whether any value took part;
  // with none, the result is "#VALUE!". Example: AND(A1:A2), where A1 is blank and A2 holds "x",
  // reads nothing and gives "#VALUE!".
  bool result = isAnd, read = false;
  for (const Item& item : items) {
    // Blanks never count. Under excelRules, text that comes from a range is skipped before
    // conversion is tried.
    if (item.value.isEmpty() || (ctx.excelRules && item.fromRange && item.value.isText())) continue;
    bool ok = false;
    const bool b = item.value.asBool(&ok);
    if (!ok) {
      // A value from a range that asBool cannot read is skipped; the same value typed directly as
      // an argument is "#VALUE!".
      if (item.fromRange) continue;
      return err("#VALUE!");
    }
    read = true;
    result = isAnd ? (result && b) : (result || b);
  }
  return read ? Value::boolean(result) : err("#VALUE!");
}

// op 0: COUNT, 1: COUNTA, 2: COUNTBLANK. A range's blanks are its size
// less the values read, since nothing beyond the used area is read.
Value countFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  // Each argument is flattened on its own, because COUNTBLANK needs that argument's count of
  // filled values.
  double n = 0;
  for (const NodePtr& arg : argsOf(call)) {
    std::vector<Item> items;
    flattenArg(*arg, ctx, &items);
    double filled = 0;
    for (const Item& item : items) {
      const Value& v = item.value;
      bool ok = false;
      // asNumber is called only for its ok flag: for COUNT, text that converts, such as "3",
      // counts as a number.
      if (!v.isEmpty() && self.op == 0) v.asNumber(&ok);
      // Under excelRules, a value read from a range counts only if it is stored as a number, so
      // "3" in a cell is not counted.
      if (ctx.excelRules && item.fromRange) ok = v.isNumber();
      if ((self.op == 0 && ok) || (self.op == 1 && !v.isEmpty())) ++n;
      if (!v.isEmpty()) ++filled;
    }
    if (self.op != 2) continue;
    // For a range on a sheet, blanks are the area less the filled values. Example: A1:B3 with 4
    // filled cells gives 3 × 2 − 4 = 2. abs lets reversed corners give the same area.
    if (arg->kind == NodeKind::Range && ctx.sheet) {
      const Range r = placedRange(arg->range, ctx);
      n += (std::abs(double(r.to.row) - r.from.row) + 1) * (std::abs(double(r.to.col) - r.from.col) + 1) - filled;
    } else {
      // For any other argument, blanks are the flattened items that are empty.
      n += double(items.size()) - filled;
    }
  }
  return Value::number(n);
}

// op 0: ROWS, 1: COLUMNS.
Value spanFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  const Node& arg = *call.kids[0];
  // Any argument that is not a range counts as one row and one column.
  if (arg.kind != NodeKind::Range) return Value::number(1);
  const Range r = placedRange(arg.range, ctx);
  // long arithmetic with labs lets a range written with reversed corners measure the same.
  // Example: A2:C5 has 5 − 2 + 1 = 4 rows and 3 columns.
  const long d = self.op == 0 ? long(r.to.row) - r.from.row : long(r.to.col) - r.from.col;
  return Value::number(double(std::labs(d) + 1));
}

// ---- Text.

Value concatFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // Any error among the flattened values is returned before any text is joined.
  const std::vector<Item> items = flatten(argsOf(call), ctx);
  if (const Value* e = firstError(items)) return *e;
  std::string out;
  for (const Item& item : items) {
    out += item.value.asText();
    // The size is checked after each piece, so the join stops as soon as it passes kMaxTextBytes.
    if (out.size() > kMaxTextBytes) return err("#VALUE!");
  }
  return Value::string(std::move(out));
}

// Spaces (only those) stripped at both ends and inner runs of them made
// one, as the common spreadsheets' TRIM does.
std::string squeezeSpaces(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // A space is dropped when nothing is kept yet, which covers leading spaces, or when the last
    // kept character is a space, which covers inner runs. Only one trailing space can remain, and
    // the next step removes it. Trace: "  a  b  " becomes "a b".
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// op 0: LEN, 1: UPPER, 2: LOWER, 3: TRIM, 4: TRIMSPACES.
Value textFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  // Every case works on the argument's text form, so LEN(12.5) measures the text of the number.
  // LEN counts bytes, as std::string::size does.
  Value v = evalNode(*call.kids[0], ctx);
  if (v.isError()) return v;
  std::string s = v.asText();
  switch (self.op) {
    case 0: return Value::number(double(s.size()));
    case 1: return Value::string(upperAscii(std::move(s)));
    case 2: return Value::string(lowerAscii(std::move(s)));
    case 4: return Value::string(squeezeSpaces(s));
  }
  // Op 3 (TRIM) has no case and reaches trimCopy; op 4 (TRIMSPACES) uses squeezeSpaces.
  return Value::string(trimCopy(s));
}

// op 0: LEFT, 1: RIGHT.
Value leftRightFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  Value v = evalNode(*call.kids[0], ctx);
  if (v.isError()) return v;
  // The count defaults to 1 and is truncated; anything not above 0 becomes 0, which gives "".
  double n = 1;
  Value e;
  if (call.kids.size() > 1 && !numberArg(*call.kids[1], ctx, &n, &e)) return e;
  n = n <= 0 ? 0 : std::trunc(n);
  std::string s = v.asText();
  // Written as a negation so that a NaN count also returns the whole text. Example: LEFT("abc", 2)
  // is "ab" and RIGHT("abc", 2) is substr(1), "bc".
  if (!(n < double(s.size()))) return Value::string(std::move(s));
  const size_t k = size_t(n);
  return Value::string(self.op == 0 ? s.substr(0, k) : s.substr(s.size() - k));
}

Value midFn(const Node& call, EvalContext& ctx, const Builtin&) {
  Value v = evalNode(*call.kids[0], ctx);
  if (v.isError()) return v;
  double start = 0, count = 0;
  Value e;
  if (!numberArg(*call.kids[1], ctx, &start, &e) || !numberArg(*call.kids[2], ctx, &count, &e)) return e;
  if (!(start >= 1)) return err("#VALUE!");  // NaN as well as below 1
  const std::string s = v.asText();
  // Example: MID("hello", 2, 3) gives pos 1, so substr(1, 3) is "ell". A start past the end, or a
  // count not above 0, gives "".
  const double pos = std::trunc(start) - 1;
  if (pos >= double(s.size()) || !(count > 0)) return Value::string("");
  // A fractional count is truncated by size_t, so 2.7 takes 2 characters. Counts at or above the
  // length are capped before the cast; substr caps the rest at the text's end.
  return Value::string(s.substr(size_t(pos), count >= double(s.size()) ? s.size() : size_t(count)));
}

Value textFormatFn(const Node& call, EvalContext& ctx, const Builtin&) {
  Value v = evalNode(*call.kids[0], ctx);
  if (v.isError()) return v;
  // −1 is passed to display when no second argument is given.
  double decimals = -1;
  if (call.kids.size() > 1) {
    // A text other than a count of decimals is a pattern: 0.00, 0.0%,
    // 0.00E+00, #,##0, yyyy-mm-dd HH:MM. Text that is no number comes
    // back as it stands.
    Value how = evalNode(*call.kids[1], ctx);
    if (how.isError()) return how;
    double x = 0;
    const std::string count = how.isText() ? trimCopy(how.text) : std::string();
    // Only text that is empty, or has a character other than a digit once trimmed, is taken as a
    // pattern. Digit-only text such as "2" falls through to asNumber and counts decimals.
    if (how.isText() && (count.empty() || count.find_first_not_of("0123456789") != std::string::npos)) {
      // Booleans are kept out of pattern formatting, so TEXT(TRUE, "0.00") returns the boolean's
      // own text.
      bool number = !v.isBoolean();
      if (number) x = v.asNumber(&number);
      if (!number) return Value::string(v.asText());
      std::string text;
      if (!formatByPattern(x, how.text, &text)) return err("#VALUE!");
      return Value::string(std::move(text));
    }
    bool ok = true;
    decimals = how.asNumber(&ok);
    if (!ok) return err("#VALUE!");
  }
  // toInt turns a count out of int's range, or NaN, into INT_MIN before it reaches display.
  return Value::string(v.display(toInt(decimals)));
}

Value valueFn(const Node& call, EvalContext& ctx, const Builtin&) {
  Value v = evalNode(*call.kids[0], ctx);
  if (v.isError()) return v;
  double x = 0;
  // Numbers also go through their text form and parseNumber; any text parseNumber rejects is
  // "#VALUE!".
  return parseNumber(v.asText(), &x) ? Value::number(x) : err("#VALUE!");
}

// ---- Dates and times: serial days since 1899-12-30, the time of day as the
// fraction (base/calendar.h).

// Whole days of a serial and the seconds into its day, kept to the
// microsecond so that 14:30 stored as a binary fraction reads as 14:30.
int64_t dayOf(double serial) { return int64_t(std::floor(serial)); }
double secondsOfDay(double serial) {
  // dayOf floors rather than truncates, so −0.25 is day −1 with 64800 seconds into it. Rounding to
  // the microsecond gives 14:30 stored as 0.604166… exactly 52200 seconds.
  const double s = (serial - std::floor(serial)) * 86400;
  // A moment a hair before midnight stays in its day: hour 23, not 24.
  return std::min(std::round(s * 1e6) / 1e6, 86399.999999);
}

// Numbers of the arguments in order, each checked for a date's range: the
// serials within about 11,000 years of 1900, so days and years fit an int.
bool dateArgs(const Node& call, EvalContext& ctx, double* out, size_t count, Value* error) {
  // out must hold count entries. The first argument that fails stops the loop with *error set, and
  // later arguments are not evaluated.
  for (size_t i = 0; i < count; ++i) {
    if (!numberArg(*call.kids[i], ctx, &out[i], error)) return false;
    // The negated test also rejects NaN.
    if (!(std::fabs(out[i]) < 4e6)) {
      *error = err("#NUM!");
      return false;
    }
  }
  return true;
}

// The month `months` after the date's, on its day or the month's last.
int64_t addMonths(int64_t serial, int64_t months, bool lastDay) {
  CivilDate d = dateOfSerial(serial);
  // Counts months from year 0, so that adding months is one integer sum.
  const int64_t total = d.year * 12 + (d.month - 1) + months;
  // Floor division, so negative totals land in the right year: total −1 gives year −1, and month
  // −1 − (−12) + 1 = 12.
  const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
  const int month = int(total - year * 12) + 1;
  const int last = daysInMonth(year, month);
  // The day is capped at the target month's length, so Jan 31 plus one month is the last day of
  // February. lastDay always takes that last day.
  return serialOfDate(year, month, lastDay ? last : std::min(d.day, last));
}

// DATE(year, month, day): months and days past their ends carry; years 0 to
// 29 are 2000 to 2029 and 30 to 99 are 1930 to 1999; each argument is
// truncated and lies within -32768..32767.
Value dateFn(const Node& call, EvalContext& ctx, const Builtin&) {
  double a[3];
  Value e;
  for (int i = 0; i < 3; ++i)
    if (!numberArg(*call.kids[size_t(i)], ctx, &a[i], &e)) return e;
  int64_t v[3];
  for (int i = 0; i < 3; ++i) {
    const double t = std::trunc(a[i]);
    // The negated range test also catches NaN.
    if (!(t >= -32768 && t <= 32767)) return err("#NUM!");
    v[i] = int64_t(t);
  }
  int64_t year = v[0];
  // A negative year is "#NUM!"; years of 100 and above are used as given.
  if (year < 0) return err("#NUM!");
  if (year < 30) year += 2000;
  else if (year < 100) year += 1900;
  // Months carry through addMonths from January 1, and days by plain serial arithmetic. Example:
  // DATE(2024, 14, 0) starts at 2025-02-01 and steps back one day to 2025-01-31.
  const int64_t first = addMonths(serialOfDate(year, 1, 1), v[1] - 1, false);
  return Value::dateValue(double(first + v[2] - 1), DateKind::Date);
}

// TIME(hours, minutes, seconds): untruncated, the time of day of their sum.
Value timeFn(const Node& call, EvalContext& ctx, const Builtin&) {
  double a[3];
  Value e;
  // dateArgs also bounds each part below 4e6 in size.
  if (!dateArgs(call, ctx, a, 3, &e)) return e;
  const double seconds = a[0] * 3600 + a[1] * 60 + a[2];
  if (seconds < 0) return err("#NUM!");
  // Only a negative total is refused; fmod wraps past a day, so TIME(25, 0, 0) is 1/24.
  return Value::dateValue(std::fmod(seconds, 86400) / 86400, DateKind::Time);
}

// op 0..2: YEAR, MONTH, DAY of the serial's day.
Value datePartFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  double x = 0;
  Value e;
  if (!dateArgs(call, ctx, &x, 1, &e)) return e;
  // The serial is floored first, so the time of day never moves the date.
  const CivilDate d = dateOfSerial(dayOf(x));
  const double parts[3] = {double(d.year), double(d.month), double(d.day)};
  return Value::number(parts[self.op]);
}

// op 0..2: HOUR, MINUTE, SECOND of the time of day. Hours and minutes are
// cut, seconds rounded: 23:59:59.9 is hour 23, minute 59, second 0.
Value timePartFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  double x = 0;
  Value e;
  if (!dateArgs(call, ctx, &x, 1, &e)) return e;
  // secondsOfDay caps below 86400, so the hour is never 24.
  const double s = secondsOfDay(x);
  switch (self.op) {
    case 0: return Value::number(std::floor(s / 3600));
    case 1: return Value::number(std::fmod(std::floor(s / 60), 60));
    default: return Value::number(std::fmod(std::round(s), 60));
  }
}

// WEEKDAY(date, type): type 1 (or none) counts Sunday 1 .. Saturday 7, 2
// Monday 1 .. Sunday 7, 3 Monday 0 .. Sunday 6, 11 to 17 from 1 on Monday
// .. Sunday.
Value weekdayFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // a[1] stays 1 when the type is omitted, because dateArgs reads only as many entries as there
  // are arguments.
  double a[2] = {0, 1};
  Value e;
  if (!dateArgs(call, ctx, a, call.kids.size(), &e)) return e;
  // 0 for Monday up to 6 for Sunday. The extra + 7 and % 7 keep negative serials in range. Serial
  // 0 gives 5.
  const int64_t fromMonday = ((dayOf(a[0]) + 5) % 7 + 7) % 7;  // 1899-12-30 was a Saturday
  const int type = toInt(a[1]);
  // Type 1 shifts to Sunday = 1. For serial 0: (5 + 1) % 7 + 1 = 7, Saturday.
  if (type == 1) return Value::number(double((fromMonday + 1) % 7 + 1));
  if (type == 2) return Value::number(double(fromMonday + 1));
  if (type == 3) return Value::number(double(fromMonday));
  // Type 11 starts the week on Monday, and each step up starts it one day later. Example: type 16
  // for serial 0 gives (5 − 5 + 7) % 7 + 1 = 1.
  if (type >= 11 && type <= 17) return Value::number(double((fromMonday - (type - 11) + 7) % 7 + 1));
  return err("#NUM!");
}

// op 0: TODAY, 1: NOW, from the local clock.
}  // namespace

double nowSerial() {
  LocalTime t;
  // NaN marks a clock that could not be read, and clockFn turns it into "#N/A".
  if (!localTimeNow(&t)) return std::numeric_limits<double>::quiet_NaN();
  const double day = double(serialOfDate(t.year, t.month, t.day));
  // The nanoseconds keep the fraction of a second in the serial's time of day.
  const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.nanosecond * 1e-9;
  return day + seconds / 86400;
}

namespace {

Value clockFn(const Node&, EvalContext& ctx, const Builtin& self) {
  // A ctx.now that is not NaN is used instead of the clock, so every call in one evaluation can
  // share one fixed moment.
  const double now = std::isnan(ctx.now) ? nowSerial() : ctx.now;
  if (std::isnan(now)) return err("#N/A");
  // TODAY floors NOW's serial to its day.
  if (self.op == 0) return Value::dateValue(std::floor(now), DateKind::Date);
  return Value::dateValue(now, DateKind::DateTime);
}

// op 0: EDATE, 1: EOMONTH: the date months later (truncated), on the
// same day or the month's last.
Value monthsFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  double a[2];
  Value e;
  if (!dateArgs(call, ctx, a, 2, &e)) return e;
  // The date is floored to its day and the months are truncated toward zero. EOMONTH passes
  // lastDay, so it always lands on the month's last day.
  return Value::dateValue(double(addMonths(dayOf(a[0]), int64_t(std::trunc(a[1])), self.op == 1)),
                          DateKind::Date);
}

// DATEVALUE(text): the day of a date written in ISO form.
Value dateValueFn(const Node& call, EvalContext& ctx, const Builtin&) {
  Value v = evalNode(*call.kids[0], ctx);
  if (v.isError()) return v;
  double serial = 0;
  DateKind kind = DateKind::None;
  // A value that is not text, text parseIsoDateTime rejects, and a time-only text are all "#NUM!".
  // Any time part of a date-time is dropped by the floor below.
  if (!v.isText() || !parseIsoDateTime(v.text, &serial, &kind) || kind == DateKind::Time) return err("#NUM!");
  return Value::dateValue(std::floor(serial), DateKind::Date);
}

// DAYS(end, start): the days between, as the serials differ.
Value daysFn(const Node& call, EvalContext& ctx, const Builtin&) {
  double a[2];
  Value e;
  // Unlike the other date functions, there is no range check and fractions stay: DAYS(10.5, 3) is
  // 7.5.
  if (!numberArg(*call.kids[0], ctx, &a[0], &e) || !numberArg(*call.kids[1], ctx, &a[1], &e)) return e;
  return Value::number(a[0] - a[1]);
}

// ---- Arithmetic.

double sign(double x) { return double((x > 0) - (x < 0)); }
double normsdist(double x) { return normalCdf(x); }
double normsinv(double p) { return normalInv(p); }

// A statistic whose answer lies beyond a double, or that met a non-finite
// number, is "#NUM!" rather than an infinity or a NaN shown as a number.
Value finiteNumber(double x) { return std::isfinite(x) ? Value::number(x) : err("#NUM!"); }

// A function of one number, with its domain: NaN from fn means "#NUM!".
const struct {
  // The result for the argument. math1Fn checks each row's domain before calling it.
  double (*fn)(double);
  // Rows in the order of their op values. FLOOR's row in the dispatch table uses op 6, the same
  // std::floor as INT.
  bool positiveOnly;  // x <= 0 is "#NUM!"
} kMath1[] = {
    {[](double x) { return std::fabs(x); }, false},  {sign, false},
    {[](double x) { return std::sqrt(x); }, false},
    {[](double x) { return std::exp(x); }, false},   {[](double x) { return std::log(x); }, true},
    {[](double x) { return std::log10(x); }, true},  {[](double x) { return std::floor(x); }, false},
    {[](double x) { return std::trunc(x); }, false}, {[](double x) { return std::ceil(x); }, false},
    {normsdist, false},                              {normsinv, false},
};
// The rows of kMath1 that math1Fn checks by index; they must stay equal to those rows' positions
// in the table.
enum { kSqrtOp = 2, kNormsinvOp = 10 };

// LN(0) and LOG10(−1) fail through positiveOnly, and SQRT(−4) through its own check. A non-finite
// NORMSINV result is "#NUM!" as well.
Value math1Fn(const Node& call, EvalContext& ctx, const Builtin& self) {
  double x = 0;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e)) return e;
  if (kMath1[self.op].positiveOnly && x <= 0) return err("#NUM!");
  if (self.op == kSqrtOp && x < 0) return err("#NUM!");
  const double r = kMath1[self.op].fn(x);
  if (self.op == kNormsinvOp && !std::isfinite(r)) return err("#NUM!");
  return Value::number(r);
}

Value logFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // The base defaults to 10. Base 1 must be refused before the power-of-two branch: frexp(1) is
  // 0.5 with exponent 1, which would divide by zero.
  double x = 0, base = 10;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e)) return e;
  if (call.kids.size() > 1 && !numberArg(*call.kids[1], ctx, &base, &e)) return e;
  if (x <= 0 || base <= 0 || base == 1) return err("#NUM!");
  // The C library's base-10 and base-2 logarithms are exact at the powers
  // of their base, where ln x / ln base often misses by an ulp (and
  // INT(LOG(1000)) would be 2).
  if (base == 10) return finiteNumber(std::log10(x));
  int exponent = 0;
  // frexp gives exactly 0.5 only for a power of two, whose log2 is exponent − 1. Example: base 8
  // is 0.5 × 2^4, so the result is log2(x) / 3. Base 0.5 has exponent 0, which divides by −1.
  if (std::frexp(base, &exponent) == 0.5) return finiteNumber(std::log2(x) / (exponent - 1));
  const double tens = std::log10(base);
  // A whole power of ten such as 100 or 0.01 divides log10(x) by 2 or −2.
  if (tens == std::nearbyint(tens) && std::pow(10, tens) == base) return finiteNumber(std::log10(x) / tens);
  return finiteNumber(std::log(x) / std::log(base));
}

// ROUND: whole digits round the number as it is shown, halfway cases away
// from zero (roundDecimal, as the display rounds); digits that are not whole
// scale by 10^digits. Digits beyond the number's precision leave it as it is.
Value roundOf(double a, double digits) {
  // Whole digits are clamped to ±400 so that the int cast cannot overflow.
  if (!std::isfinite(a) || std::isnan(digits)) return err("#NUM!");
  if (digits == std::trunc(digits)) return finiteNumber(roundDecimal(a, int(std::clamp(digits, -400.0, 400.0))));
  const double f = std::pow(10, digits);
  // A scale that underflows to 0 gives a zero with the number's sign.
  if (f == 0) return Value::number(std::copysign(0.0, a));
  const double y = a * f;
  // When scaling overflows, or reaches 2^52, the scaled value has no fraction left to round, so
  // the number comes back as it is.
  if (!std::isfinite(f) || !std::isfinite(y) || std::fabs(y) >= 0x1p52) return Value::number(a);
  // Example: ROUND(2.5, 0.5) scales by about 3.162 to about 7.906, rounds to 8, and divides back
  // to about 2.530.
  return finiteNumber(std::round(y) / f);
}

// op 0: POWER, 1: MOD, 2: ROUND, 3: QUOTIENT.
Value math2Fn(const Node& call, EvalContext& ctx, const Builtin& self) {
  double a = 0, b = 0;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &a, &e) || !numberArg(*call.kids[1], ctx, &b, &e)) return e;
  switch (self.op) {
    case 0: {
      const double r = std::pow(a, b);
      // An overflow, or a NaN such as a negative number to a fractional power, is "#NUM!".
      return std::isfinite(r) ? Value::number(r) : err("#NUM!");
    }
    case 1: {
      if (b == 0) return err("#DIV/0!");
      double r = std::fmod(a, b);
      // The result takes the divisor's sign. For MOD(−7, 3), fmod gives −1, the signs differ, and
      // the result is 2.
      if (r != 0 && (r < 0) != (b < 0)) r += b;
      return Value::number(r == 0 ? 0.0 : r);  // no -0 from fmod
    }
    case 2: return roundOf(a, b);
  }
  // QUOTIENT truncates toward zero: QUOTIENT(−7, 2) is −3.
  return b == 0 ? err("#DIV/0!") : Value::number(std::trunc(a / b));
}

// The distributions, tests and models, whose code names the function.
Value statisticalFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  // op holds a StatisticalFunction code from the table.
  return statisticalCall(StatisticalFunction(self.op), call, ctx);
}

// ---- Aggregates.

enum Aggregate {
  // These values are the op of the aggregate rows and are matched by name in aggregateOf.
  kSum, kSumSq, kProduct, kAverage, kMedian, kMin, kMax, kVar, kVarP, kStdev, kStdevP, kSkew, kKurt, kGeomean, kSem,
  kSkewS, kKurtS
};

// SUM, SUMSQ and PRODUCT are returned before the empty check, so only they answer for no numbers.
// Every later op needs at least one number.
Value aggregateOf(int op, const std::vector<double>& xs) {
  const double n = double(xs.size());
  if (op == kSum) return Value::number(accurateSum(xs));
  if (op == kSumSq) {
    std::vector<double> squares;
    squares.reserve(xs.size());
    for (double x : xs) squares.push_back(x * x);
    return Value::number(accurateSum(squares));
  }
  if (op == kProduct) return Value::number(productOf(xs));
  if (xs.empty()) return err("#DIV/0!");
  switch (op) {
    case kAverage: return finiteNumber(meanOf(xs));
    case kMedian: return finiteNumber(quantileOf(xs, 0.5));
    // MIN and MAX return the element as it is, without the finiteNumber check.
    case kMin: return Value::number(*std::min_element(xs.begin(), xs.end()));
    case kMax: return Value::number(*std::max_element(xs.begin(), xs.end()));
    case kVarP: return finiteNumber(varianceOf(momentsOf(xs, 2), n));
    case kStdevP: return finiteNumber(stdevOf(momentsOf(xs, 2), n));
    case kGeomean:
      // Any number not above 0 makes GEOMEAN "#NUM!".
      for (double x : xs)
        if (x <= 0) return err("#NUM!");
      return finiteNumber(geometricMean(xs));
  }
  if (op == kVar || op == kStdev || op == kSem) {
    // Sample statistics need 2 numbers. SEM passes (n − 1) × n as stdevOf's divisor where STDEV
    // passes n − 1.
    if (xs.size() < 2) return err("#DIV/0!");
    const Moments m = momentsOf(xs, 2);
    return finiteNumber(op == kVar ? varianceOf(m, n - 1) : stdevOf(m, op == kStdev ? n - 1 : (n - 1) * n));
  }
  // Skewness needs 3 numbers and KURTS 4. Identical values give s2 of 0 and "#DIV/0!".
  if (xs.size() < (op == kKurtS ? 4u : 3u)) return err("#DIV/0!");
  const Moments m = momentsOf(xs);
  if (m.s2 == 0) return err("#DIV/0!");
  switch (op) {
    case kSkew: return finiteNumber(skewnessOf(m));
    case kSkewS: return finiteNumber(sampleSkewnessOf(m));
    case kKurtS: return finiteNumber(sampleKurtosisOf(m));
  }
  // Only kKurt is left to reach this line.
  return finiteNumber(kurtosisOf(m));
}

Value aggregateFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  std::vector<double> xs;
  Value e;
  // numbersOf collects the numbers of every argument, or returns the first error it meets.
  if (!numbersOf(argsOf(call), ctx, &xs, &e)) return e;
  return aggregateOf(self.op, xs);
}

// op 0: QUARTILE, 1: PERCENTILE.
Value quantileFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  std::vector<double> xs;
  double q = 0;
  Value e;
  // The first argument gives the data and the second the quantile.
  if (!numbersOf(argsOf(call, 0, 1), ctx, &xs, &e) || !numberArg(*call.kids[1], ctx, &q, &e)) return e;
  if (xs.empty()) return err("#DIV/0!");
  const double top = self.op == 0 ? 4 : 1;
  // q is not truncated. QUARTILE's q runs from 0 to 4 and is scaled by 0.25, so QUARTILE(x, 3) is
  // the 0.75 quantile and 1.5 gives 0.375.
  if (!(q >= 0 && q <= top)) return err("#NUM!");
  return finiteNumber(quantileOf(std::move(xs), self.op == 0 ? q * 0.25 : q));
}

// ---- Paired statistics.

enum Paired { kCorrel, kCovar, kCovarP, kSlope, kIntercept, kRsq };

Value pairedFn(const Node& call, EvalContext& ctx, const Builtin& self) {
  // Each side is flattened on its own, and errors are checked on each side before any pairing.
  const std::vector<Item> a = flatten(argsOf(call, 0, 1), ctx);
  const std::vector<Item> b = flatten(argsOf(call, 1, 1), ctx);
  if (const Value* e = firstError(a)) return *e;
  if (const Value* e = firstError(b)) return *e;
  std::vector<double> xs, ys;
  // Values pair by position, only up to the shorter side. Example: a = {1, "", 3} and b = {2, 5,
  // 7} pair as (1, 2) and (3, 7).
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i].value.isEmpty() || b[i].value.isEmpty()) continue;
    // Under excelRules, a pair is dropped unless both values are stored numbers; otherwise it is
    // dropped only if either fails to convert.
    if (ctx.excelRules && (!a[i].value.isNumber() || !b[i].value.isNumber())) continue;
    bool okX = false, okY = false;
    const double x = a[i].value.asNumber(&okX), y = b[i].value.asNumber(&okY);
    if (!okX || !okY) continue;
    xs.push_back(x);
    ys.push_back(y);
  }
  // The checks run in order. Fewer than 2 pairs is "#DIV/0!" and NaN sums are "#NUM!". Covariances
  // need no spread. Slope and intercept need x to vary, and RSQ and correlation also need y to
  // vary.
  if (xs.size() < 2) return err("#DIV/0!");
  const PairedSums s = pairedSums(xs, ys);
  if (std::isnan(s.sxy + s.sxx + s.syy)) return err("#NUM!");
  if (self.op == kCovar) return finiteNumber(covarianceOf(s, s.n - 1));
  if (self.op == kCovarP) return finiteNumber(covarianceOf(s, s.n));
  if (!(s.sxx > 0)) return err("#DIV/0!");
  if (self.op == kSlope) return finiteNumber(slopeOf(s));
  if (self.op == kIntercept) return finiteNumber(interceptOf(s));
  if (!(s.syy > 0)) return err("#DIV/0!");
  return finiteNumber(self.op == kRsq ? rSquaredOf(s) : correlationOf(s));
}

Value zscoreFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // The first argument is the value to score; every number of the second is the sample.
  double x = 0;
  std::vector<double> xs;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e) || !numbersOf(argsOf(call, 1, 1), ctx, &xs, &e)) return e;
  if (xs.size() < 2) return err("#DIV/0!");
  const Moments m = momentsOf(xs, 2);
  if (std::isnan(m.s2)) return err("#NUM!");
  // The checks need at least 2 numbers, and variance that is neither NaN nor 0.
  if (!(m.s2 > 0)) return err("#DIV/0!");
  return finiteNumber(zScoreOf(x, xs, m));
}

// ---- Lookup and arrays.

Value transposeFn(const Node& call, EvalContext& ctx, const Builtin&) {
  // Returns "#VALUE!" when there is no sheet, before the argument is evaluated.
  if (!ctx.sheet) return err("#VALUE!");
  Block block;
  Value e;
  if (!matrixOfArg(*call.kids[0], ctx, &block, &e)) return e;
  // A 1 × 1 block returns its only value without setting up a spill.
  if (block.rows * block.cols == 1) return std::move(block.values[0]);
  std::vector<Value> out;
  out.reserve(block.values.size());
  // Reads the row-major block column by column. Example: 2 × 3 [a b c; d e f] gives a d b e c f
  // and spills as 3 rows by 2 columns.
  for (int i = 0; i < block.cols; ++i)
    for (int j = 0; j < block.rows; ++j) out.push_back(block.values[size_t(j) * block.cols + i]);
  ctx.spillRows = block.cols;
  ctx.spillCols = block.rows;
  ctx.spill = std::move(out);
  ctx.spillNames = std::move(block.names);
  ctx.spillFrom = &call;
  // The call's own value is the first element; the spill fields, with spillFrom naming this call,
  // carry the rest.
  return ctx.spill[0];
}

// A family of functions kept in a file of its own (formula/function_groups.h).
template <FamilyHandler F>
Value family(const Node& call, EvalContext& ctx, const Builtin& self) {
  // Fixes the family handler when the template is instantiated, so the table can hold it as a
  // plain Handler and pass it the row's op.
  return F(call, ctx, self.op);
}

// In dispatch order; the first name that matches decides.
const Builtin kBuiltins[] = {
    {"R", 1, kAny, kernelFn, 0},
    {"PY", 1, kAny, kernelFn, 1},
    {"JULIA", 1, kAny, kernelFn, 2},
    {"RDF", 1, kAny, kernelFn, 3},
    {"PYDF", 1, kAny, kernelFn, 4},
    {"JULIADF", 1, kAny, kernelFn, 5},
    {"PI", 0, kAny, constantFn, 0},
    {"TRUE", 0, kAny, constantFn, 1},
    {"FALSE", 0, kAny, constantFn, 2},
    {"NA", 0, kAny, constantFn, 3},
    {"IF", 2, kAny, ifFn, 0},
    {"IFERROR", 2, kAny, ifErrorFn, 0},
    {"ISERROR", 1, 1, isFn, 0},
    {"ISBLANK", 1, 1, isFn, 1},
    {"ISNUMBER", 1, 1, isFn, 2},
    {"ISTEXT", 1, 1, isFn, 3},
    {"NOT", 1, 1, notFn, 0},
    {"AND", 0, kAny, andOrFn, 0},
    {"OR", 0, kAny, andOrFn, 1},
    {"COUNT", 0, kAny, countFn, 0},
    {"COUNTA", 0, kAny, countFn, 1},
    {"COUNTBLANK", 0, kAny, countFn, 2},
    {"ROWS", 1, 1, spanFn, 0},
    {"COLUMNS", 1, 1, spanFn, 1},
    {"CONCAT", 0, kAny, concatFn, 0},
    {"CONCATENATE", 0, kAny, concatFn, 0},
    {"LEN", 1, 1, textFn, 0},
    {"UPPER", 1, 1, textFn, 1},
    {"LOWER", 1, 1, textFn, 2},
    {"TRIM", 1, 1, textFn, 3},
    {"TRIMSPACES", 1, 1, textFn, 4},
    {"LEFT", 1, kAny, leftRightFn, 0},
    {"RIGHT", 1, kAny, leftRightFn, 1},
    {"MID", 3, 3, midFn, 0},
    {"TEXT", 1, kAny, textFormatFn, 0},
    {"VALUE", 1, 1, valueFn, 0},
    {"ABS", 1, 1, math1Fn, 0},
    {"SIGN", 1, 1, math1Fn, 1},
    {"SQRT", 1, 1, math1Fn, 2},
    {"EXP", 1, 1, math1Fn, 3},
    {"LN", 1, 1, math1Fn, 4},
    {"LOG10", 1, 1, math1Fn, 5},
    {"INT", 1, 1, math1Fn, 6},
    {"TRUNC", 1, 1, math1Fn, 7},
    {"FLOOR", 1, 1, math1Fn, 6},
    {"CEILING", 1, 1, math1Fn, 8},
    {"NORMSDIST", 1, 1, math1Fn, 9},
    {"NORMSINV", 1, 1, math1Fn, 10},
    {"LOG", 1, kAny, logFn, 0},
    {"POWER", 2, 2, math2Fn, 0},
    {"MOD", 2, 2, math2Fn, 1},
    {"ROUND", 2, 2, math2Fn, 2},
    {"QUOTIENT", 2, 2, math2Fn, 3},
    {"NORMDIST", 3, 4, statisticalFn, kNormDist},
    {"NORMINV", 3, 3, statisticalFn, kNormInv},
    {"NORM.INV", 3, 3, statisticalFn, kNormInv},
    {"T.DIST", 3, 3, statisticalFn, kTDist},
    {"T.DIST.2T", 2, 2, statisticalFn, kTDist2T},
    {"T.DIST.RT", 2, 2, statisticalFn, kTDistRT},
    {"T.INV", 2, 2, statisticalFn, kTInv},
    {"T.INV.2T", 2, 2, statisticalFn, kTInv2T},
    {"TDIST", 3, 3, statisticalFn, kTDistTails},
    {"TINV", 2, 2, statisticalFn, kTInv2T},
    {"CHISQ.DIST", 3, 3, statisticalFn, kChisqDist},
    {"CHISQ.DIST.RT", 2, 2, statisticalFn, kChisqDistRT},
    {"CHISQ.INV", 2, 2, statisticalFn, kChisqInv},
    {"CHISQ.INV.RT", 2, 2, statisticalFn, kChisqInvRT},
    {"CHIDIST", 2, 2, statisticalFn, kChisqDistRT},
    {"CHIINV", 2, 2, statisticalFn, kChisqInvRT},
    {"F.DIST", 4, 4, statisticalFn, kFDist},
    {"F.DIST.RT", 3, 3, statisticalFn, kFDistRT},
    {"F.INV", 3, 3, statisticalFn, kFInv},
    {"F.INV.RT", 3, 3, statisticalFn, kFInvRT},
    {"FDIST", 3, 3, statisticalFn, kFDistRT},
    {"FINV", 3, 3, statisticalFn, kFInvRT},
    {"BINOM.DIST", 4, 4, statisticalFn, kBinomDist},
    {"BINOMDIST", 4, 4, statisticalFn, kBinomDist},
    {"BINOM.INV", 3, 3, statisticalFn, kBinomInv},
    {"CRITBINOM", 3, 3, statisticalFn, kBinomInv},
    {"POISSON.DIST", 3, 3, statisticalFn, kPoissonDist},
    {"POISSON", 3, 3, statisticalFn, kPoissonDist},
    {"GAMMA.DIST", 4, 4, statisticalFn, kGammaDist},
    {"GAMMADIST", 4, 4, statisticalFn, kGammaDist},
    {"GAMMA.INV", 3, 3, statisticalFn, kGammaInv},
    {"GAMMAINV", 3, 3, statisticalFn, kGammaInv},
    {"GAMMALN", 1, 1, statisticalFn, kGammaLn},
    {"GAMMALN.PRECISE", 1, 1, statisticalFn, kGammaLn},
    {"BETA.DIST", 4, 6, statisticalFn, kBetaDist},
    {"BETADIST", 3, 5, statisticalFn, kBetaDistCumulative},
    {"BETA.INV", 3, 5, statisticalFn, kBetaInv},
    {"BETAINV", 3, 5, statisticalFn, kBetaInv},
    {"LOGNORM.DIST", 4, 4, statisticalFn, kLognormDist},
    {"LOGNORMDIST", 3, 3, statisticalFn, kLognormDistCumulative},
    {"LOGNORM.INV", 3, 3, statisticalFn, kLognormInv},
    {"LOGINV", 3, 3, statisticalFn, kLognormInv},
    {"EXPON.DIST", 3, 3, statisticalFn, kExponDist},
    {"EXPONDIST", 3, 3, statisticalFn, kExponDist},
    {"WEIBULL.DIST", 4, 4, statisticalFn, kWeibullDist},
    {"WEIBULL", 4, 4, statisticalFn, kWeibullDist},
    {"FISHER", 1, 1, statisticalFn, kFisher},
    {"FISHERINV", 1, 1, statisticalFn, kFisherInv},
    {"CONFIDENCE.NORM", 3, 3, statisticalFn, kConfidenceNorm},
    {"CONFIDENCE", 3, 3, statisticalFn, kConfidenceNorm},
    {"CONFIDENCE.T", 3, 3, statisticalFn, kConfidenceT},
    {"T.TEST", 4, 4, statisticalFn, kTTest},
    {"TTEST", 4, 4, statisticalFn, kTTest},
    {"Z.TEST", 2, 3, statisticalFn, kZTest},
    {"ZTEST", 2, 3, statisticalFn, kZTest},
    {"CHISQ.TEST", 2, 2, statisticalFn, kChisqTest},
    {"CHITEST", 2, 2, statisticalFn, kChisqTest},
    {"F.TEST", 2, 2, statisticalFn, kFTest},
    {"FTEST", 2, 2, statisticalFn, kFTest},
    {"FORECAST.LINEAR", 3, 3, statisticalFn, kForecast},
    {"FORECAST", 3, 3, statisticalFn, kForecast},
    {"STEYX", 2, 2, statisticalFn, kSteyx},
    {"LINEST", 1, 4, statisticalFn, kLinest},
    {"SUM", 0, kAny, aggregateFn, kSum},
    {"SUMSQ", 0, kAny, aggregateFn, kSumSq},
    {"PRODUCT", 0, kAny, aggregateFn, kProduct},
    {"AVERAGE", 0, kAny, aggregateFn, kAverage},
    {"MEAN", 0, kAny, aggregateFn, kAverage},
    {"MEDIAN", 0, kAny, aggregateFn, kMedian},
    {"MIN", 0, kAny, aggregateFn, kMin},
    {"MAX", 0, kAny, aggregateFn, kMax},
    {"VAR", 0, kAny, aggregateFn, kVar},
    {"VARP", 0, kAny, aggregateFn, kVarP},
    {"STDEV", 0, kAny, aggregateFn, kStdev},
    {"STDEVP", 0, kAny, aggregateFn, kStdevP},
    {"SKEW", 0, kAny, aggregateFn, kSkew},
    {"KURT", 0, kAny, aggregateFn, kKurt},
    {"SKEWS", 0, kAny, aggregateFn, kSkewS},
    {"KURTS", 0, kAny, aggregateFn, kKurtS},
    {"GEOMEAN", 0, kAny, aggregateFn, kGeomean},
    {"SEM", 0, kAny, aggregateFn, kSem},
    {"QUARTILE", 2, 2, quantileFn, 0},
    {"PERCENTILE", 2, 2, quantileFn, 1},
    {"CORREL", 2, 2, pairedFn, kCorrel},
    {"CORR", 2, 2, pairedFn, kCorrel},
    {"PEARSON", 2, 2, pairedFn, kCorrel},
    {"COVAR", 2, 2, pairedFn, kCovar},
    {"COVARP", 2, 2, pairedFn, kCovarP},
    {"SLOPE", 2, 2, pairedFn, kSlope},
    {"INTERCEPT", 2, 2, pairedFn, kIntercept},
    {"RSQ", 2, 2, pairedFn, kRsq},
    {"ZSCORE", 2, 2, zscoreFn, 0},
    {"INDEX", 2, 4, family<indexFn>, 0},
    {"TRANSPOSE", 1, 1, transposeFn, 0},
    {"DATE", 3, 3, dateFn, 0},
    {"TIME", 3, 3, timeFn, 0},
    {"YEAR", 1, 1, datePartFn, 0},
    {"MONTH", 1, 1, datePartFn, 1},
    {"DAY", 1, 1, datePartFn, 2},
    {"HOUR", 1, 1, timePartFn, 0},
    {"MINUTE", 1, 1, timePartFn, 1},
    {"SECOND", 1, 1, timePartFn, 2},
    {"WEEKDAY", 1, 2, weekdayFn, 0},
    {"TODAY", 0, 0, clockFn, 0, true},
    {"NOW", 0, 0, clockFn, 1, true},
    {"EDATE", 2, 2, monthsFn, 0},
    {"EOMONTH", 2, 2, monthsFn, 1},
    {"DATEVALUE", 1, 1, dateValueFn, 0},
    {"DAYS", 2, 2, daysFn, 0},
    {"VLOOKUP", 3, 4, family<lookupFn>, kVlookup},
    {"HLOOKUP", 3, 4, family<lookupFn>, kHlookup},
    {"MATCH", 2, 3, family<lookupFn>, kMatch},
    {"XLOOKUP", 3, 6, family<lookupFn>, kXlookup},
    {"CHOOSE", 2, kAny, family<chooseFn>, 0},
    {"SUMIF", 2, 3, family<conditionFn>, kSumIf},
    {"SUMIFS", 3, kAny, family<conditionFn>, kSumIfs},
    {"COUNTIF", 2, 2, family<conditionFn>, kCountIf},
    {"COUNTIFS", 2, kAny, family<conditionFn>, kCountIfs},
    {"AVERAGEIF", 2, 3, family<conditionFn>, kAverageIf},
    {"AVERAGEIFS", 3, kAny, family<conditionFn>, kAverageIfs},
    {"SUBTOTAL", 2, kAny, family<subtotalFn>, 0},
    {"SUMPRODUCT", 1, kAny, family<sumProductFn>, 0},
    {"ROW", 0, 1, family<placeFn>, kRowOf},
    {"COLUMN", 0, 1, family<placeFn>, kColumnOf},
    {"ISNA", 1, 1, family<infoFn>, kIsNa},
    {"ISERR", 1, 1, family<infoFn>, kIsErr},
    {"T", 1, 1, family<infoFn>, kTextOnly},
    {"N", 1, 1, family<infoFn>, kNumberOnly},
    {"IFNA", 2, 2, family<ifNaFn>, 0},
    {"ROUNDUP", 1, 2, family<roundDirectedFn>, kRoundUp},
    {"ROUNDDOWN", 1, 2, family<roundDirectedFn>, kRoundDown},
    {"MROUND", 2, 2, family<mroundFn>, 0},
    {"FACT", 1, 1, family<countingFn>, kFact},
    {"COMBIN", 2, 2, family<countingFn>, kCombin},
    {"PERMUT", 2, 2, family<countingFn>, kPermut},
    {"GCD", 1, kAny, family<divisorFn>, kGcd},
    {"LCM", 1, kAny, family<divisorFn>, kLcm},
    {"SIN", 1, 1, family<real1Fn>, kSin},
    {"COS", 1, 1, family<real1Fn>, kCos},
    {"TAN", 1, 1, family<real1Fn>, kTan},
    {"ASIN", 1, 1, family<real1Fn>, kAsin},
    {"ACOS", 1, 1, family<real1Fn>, kAcos},
    {"ATAN", 1, 1, family<real1Fn>, kAtan},
    {"ATAN2", 2, 2, family<atan2Fn>, 0},
    {"SINH", 1, 1, family<real1Fn>, kSinh},
    {"COSH", 1, 1, family<real1Fn>, kCosh},
    {"TANH", 1, 1, family<real1Fn>, kTanh},
    {"RADIANS", 1, 1, family<real1Fn>, kRadians},
    {"DEGREES", 1, 1, family<real1Fn>, kDegrees},
    {"EVEN", 1, 1, family<real1Fn>, kEven},
    {"ODD", 1, 1, family<real1Fn>, kOdd},
    {"RAND", 0, 0, family<randomFn>, kRand, true},
    {"RANDBETWEEN", 2, 2, family<randomFn>, kRandBetween, true},
    {"LARGE", 2, 2, family<kthFn>, kLarge},
    {"SMALL", 2, 2, family<kthFn>, kSmall},
    {"RANK.EQ", 2, 3, family<rankFn>, kRankEq},
    {"RANK", 2, 3, family<rankFn>, kRankEq},
    {"RANK.AVG", 2, 3, family<rankFn>, kRankAvg},
    {"MODE.SNGL", 1, kAny, family<modeFn>, 0},
    {"MODE", 1, kAny, family<modeFn>, 0},
    {"PERCENTRANK.INC", 2, 3, family<percentRankFn>, 0},
    {"PERCENTRANK", 2, 3, family<percentRankFn>, 0},
    {"PERCENTILE.EXC", 2, 2, family<exclusiveQuantileFn>, kPercentileExc},
    {"QUARTILE.EXC", 2, 2, family<exclusiveQuantileFn>, kQuartileExc},
};

const Builtin* findBuiltin(const std::string& upper) {
  // Built once, on the first lookup. The key must already be upper-cased; every caller shown
  // passes upperAscii of the name.
  static const std::unordered_map<std::string, const Builtin*> byName = [] {
    std::unordered_map<std::string, const Builtin*> m;
    for (const Builtin& b : kBuiltins) m.emplace(b.name, &b);  // emplace keeps the first
    return m;
  }();
  auto it = byName.find(upper);
  return it == byName.end() ? nullptr : it->second;
}

}  // namespace

bool isVolatileFunction(const std::string& name) {
  // Unknown names are not volatile.
  const Builtin* b = findBuiltin(upperAscii(name));
  return b && b->recalcAlways;
}

bool isBuiltinFunction(const std::string& name) { return findBuiltin(upperAscii(name)) != nullptr; }

Value evalCall(const Node& call, EvalContext& ctx) {
  // Names are matched upper-cased, so "sum" finds SUM; a name not in the table is "#NAME?".
  const Builtin* b = findBuiltin(upperAscii(call.text));
  if (!b) return err("#NAME?");
  // Clamped so that the cast to int cannot overflow.
  const int n = int(std::min(call.kids.size(), size_t(INT_MAX)));
  // The kernel forms report a call without code themselves.
  if (b->run != kernelFn && (n < b->minArgs || (b->maxArgs != kAny && n > b->maxArgs))) return err("#VALUE!");
  return b->run(call, ctx, *b);
}

}  // namespace quern
