#include "formula/eval.h"

#include <algorithm>
#include <cmath>

#include "base/ascii.h"

namespace quern {

namespace {

const char* const kPlotNotPlaced = "a plot drawn inside a larger expression was not placed";

Value numberOrValueError(const Value& v, double scale, bool negate) {
  if (v.isError()) return v;
  bool ok = false;
  double x = v.asNumber(&ok);
  if (!ok) return Value::error("#VALUE!");
  return Value::number(negate ? -x : x / scale);
}

Value refValue(const Node& node, EvalContext& ctx) {
  if (!ctx.sheet) return Value::error("#REF!");
  const Ref ref = placedRef(node.ref, ctx);
  if (ref.row == ctx.cell.row && ref.col == ctx.cell.col) return Value::error("#CIRCULAR!");
  return ctx.sheet->value(ref);
}

Value rangeCornerValue(const Node& node, EvalContext& ctx) {
  if (!ctx.sheet) return Value::error("#REF!");
  const Range r = placedRange(node.range, ctx);
  return ctx.sheet->value(Ref{std::min(r.from.row, r.to.row), std::min(r.from.col, r.to.col), false, false});
}

template <typename T>
int sign(T x, T y) {
  return x < y ? -1 : (y < x ? 1 : 0);
}

// The common spreadsheets' order: numbers, then text ignoring case, then
// booleans; a blank stands for 0, "" or FALSE as the other side needs.
int excelOrder(const Value& a, const Value& b) {
  if (a.isEmpty() && b.isEmpty()) return 0;
  if (a.isEmpty()) return -excelOrder(b, a);
  auto rank = [](const Value& v) { return v.isNumber() ? 0 : v.isText() ? 1 : 2; };
  if (b.isEmpty()) {
    if (a.isText()) return a.text.empty() ? 0 : 1;
    return sign(a.num, 0.0);
  }
  if (rank(a) != rank(b)) return sign(rank(a), rank(b));
  if (!a.isText()) return sign(a.num, b.num);
  const int c = lowerAscii(a.text).compare(lowerAscii(b.text));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The order of two values for the comparison operators: -1, 0 or 1.
int compareValues(const Value& a, const Value& b) {
  if (a.isNumber()) return b.isNumber() ? sign(a.num, b.num) : -1;
  if (a.isBoolean() && b.isBoolean()) return sign(a.num != 0, b.num != 0);
  if (a.isEmpty() && b.isEmpty()) return 0;
  if (b.isNumber()) return 1;
  const int c = a.asText().compare(b.asText());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct Comparison {
  const char* op;
  bool (*holds)(int m);
};

const Comparison kComparisons[] = {
    {"=", [](int m) { return m == 0; }},  {"<>", [](int m) { return m != 0; }},
    {"<", [](int m) { return m == -1; }}, {"<=", [](int m) { return m != 1; }},
    {">", [](int m) { return m == 1; }},  {">=", [](int m) { return m != -1; }},
};

Value arithmetic(char op, double a, double b) {
  switch (op) {
    case '+': return Value::number(a + b);
    case '-': return Value::number(a - b);
    case '*': return Value::number(a * b);
    case '/': return b == 0 ? Value::error("#DIV/0!") : Value::number(a / b);
    case '^': {
      const double r = std::pow(a, b);
      return std::isfinite(r) ? Value::number(r) : Value::error("#NUM!");
    }
  }
  return Value::error("#SYNTAX!");
}

// A date plus a number is a date and a date plus a time a date-time; a date
// less a number stays a date, a date less a date is a count of days.
DateKind dateOfArithmetic(char op, DateKind a, DateKind b) {
  if (op == '+') return DateKind(uint8_t(a) | uint8_t(b));
  if (op == '-' && b == DateKind::None) return a;
  return DateKind::None;
}

Value evalBinary(const Node& node, EvalContext& ctx) {
  if (node.kids.size() != 2) return Value::error("#SYNTAX!");
  Value left = evalNode(*node.kids[0], ctx);
  if (left.isError()) return left;
  Value right = evalNode(*node.kids[1], ctx);
  if (right.isError()) return right;
  return binaryOperation(node.text, left, right, ctx);
}

Value evalSingleKid(const Node& node, EvalContext& ctx, bool negate) {
  if (node.kids.size() != 1) return Value::error("#SYNTAX!");
  return numberOrValueError(evalNode(*node.kids[0], ctx), 100, negate);
}

}  // namespace

Value unaryOperation(NodeKind kind, const Value& operand) {
  return numberOrValueError(operand, 100, kind == NodeKind::Unary);
}

Value binaryOperation(const std::string& op, const Value& left, const Value& right, const EvalContext& ctx) {
  if (left.isError()) return left;
  if (right.isError()) return right;
  // Arithmetic first: it is the common case, and its one-character
  // operators are none of the others.
  const bool arithmeticOp = op.size() == 1 && (op[0] == '+' || op[0] == '-' || op[0] == '*' || op[0] == '/' || op[0] == '^');
  if (arithmeticOp) {
    bool okLeft = false, okRight = false;
    const double a = left.asNumber(&okLeft), b = right.asNumber(&okRight);
    if (!okLeft || !okRight) return Value::error("#VALUE!");
    Value result = arithmetic(op[0], a, b);
    if (result.isNumber()) result.date = dateOfArithmetic(op[0], left.date, right.date);
    return result;
  }
  if (op == "&") {
    std::string a = left.asText(), b = right.asText();
    if (a.size() + b.size() > kMaxTextBytes) return Value::error("#VALUE!");
    return Value::string(a + b);
  }
  for (const Comparison& c : kComparisons)
    if (op == c.op)
      return Value::boolean(c.holds(ctx.excelRules ? excelOrder(left, right) : compareValues(left, right)));
  return Value::error("#SYNTAX!");
}

Ref placedRef(const Ref& ref, const EvalContext& ctx) {
  Ref r = ref;
  if (!r.rowAbs) r.row += ctx.rowShift;
  if (!r.colAbs) r.col += ctx.colShift;
  return r;
}

Range placedRange(const Range& range, const EvalContext& ctx) {
  return Range{placedRef(range.from, ctx), placedRef(range.to, ctx)};
}

Value evalNode(const Node& node, EvalContext& ctx) {
  switch (node.kind) {
    case NodeKind::Number: return Value::number(node.number);
    case NodeKind::Text:
      return node.text.size() > kMaxTextBytes ? Value::error("#VALUE!") : Value::string(node.text);
    case NodeKind::Bool: return Value::boolean(node.number != 0);
    case NodeKind::Error: return Value::error(node.text);
    case NodeKind::Ref: return refValue(node, ctx);
    case NodeKind::Range: return rangeCornerValue(node, ctx);
    case NodeKind::Unary: return evalSingleKid(node, ctx, true);
    case NodeKind::Percent: return evalSingleKid(node, ctx, false);
    case NodeKind::Binary: return evalBinary(node, ctx);
    case NodeKind::Call: return evalCall(node, ctx);
  }
  return Value::error("#SYNTAX!");
}

Value Formula::eval(EvalContext& ctx) const {
  ctx.spillRows = ctx.spillCols = 0;
  ctx.spill.clear();
  ctx.spillNames.clear();
  ctx.spillFrom = nullptr;
  ctx.plotPath.clear();
  ctx.plotWidth = ctx.plotHeight = 0;
  if (!root) return Value::error("#SYNTAX!");
  Value v = evalNode(*root, ctx);
  // An array spills, and a plot is placed, only when its call is the whole
  // formula.
  if (ctx.spillFrom != root.get()) {
    ctx.spillRows = ctx.spillCols = 0;
    ctx.spill.clear();
    ctx.spillNames.clear();
    ctx.spillFrom = nullptr;
    if (!ctx.plotPath.empty()) {
      ctx.notes.push_back(kPlotNotPlaced);
      ctx.plotPath.clear();
      ctx.plotWidth = ctx.plotHeight = 0;
    }
  }
  return v;
}

void flattenArg(const Node& arg, EvalContext& ctx, std::vector<Item>* items) {
  if (arg.kind != NodeKind::Range) {
    // Elsewhere a reference to one cell is a range of one.
    items->push_back(Item{evalNode(arg, ctx), ctx.excelRules && arg.kind == NodeKind::Ref});
    return;
  }
  if (!ctx.sheet) {
    items->push_back(Item{Value::error("#REF!"), true});
    return;
  }
  // Blanks are passed over by every reader of flattened items (COUNTBLANK
  // counts them from the range's size): nothing beyond the used area.
  Block block = ctx.sheet->read(ctx.sheet->usedPart(placedRange(arg.range, ctx)));
  items->reserve(items->size() + block.values.size());
  for (Value& v : block.values) items->push_back(Item{std::move(v), true});
}

std::vector<Item> flatten(std::span<const NodePtr> args, EvalContext& ctx) {
  std::vector<Item> items;
  for (const NodePtr& arg : args) flattenArg(*arg, ctx, &items);
  return items;
}

namespace {

// A range of one column in a sheet without spills: its cells can be read
// straight from the store's column.
bool oneColumn(const Node& arg, const EvalContext& ctx) {
  if (arg.kind != NodeKind::Range || !ctx.sheet || !ctx.sheet->spills.empty()) return false;
  const Range range = placedRange(arg.range, ctx);
  return range.from.col == range.to.col && range.from.col >= 0;
}

// Calls take(row, x) for each number of one column's rows r0..r1, in row
// order, as flattening would give them, but without a Value per cell; the
// first error is kept in *firstError.
template <typename Take>
void eachColumnNumber(const EvalContext& ctx, int32_t col, int32_t r0, int32_t r1, Value* firstError, Take take) {
  const CellStore& store = ctx.sheet->store();
  const auto& columns = store.columns();
  if (size_t(col) >= columns.size()) return;
  const CellStore::Column& column = columns[size_t(col)];
  for (size_t i = column.firstFrom(r0); i < column.size() && column.row(i) <= r1; ++i) {
    const CellStore::Slot& slot = column.slots[i];
    if (!slot.hasInput()) continue;
    if (slot.kind == Value::Kind::Number) {
      take(column.row(i), slot.num);
      continue;
    }
    const Value v = store.value(slot);
    if (v.isError()) {
      if (firstError->isEmpty()) *firstError = v;
      continue;
    }
    if (ctx.excelRules && !v.isNumber()) continue;
    bool ok = false;
    const double x = v.asNumber(&ok);
    if (ok && !v.isEmpty()) take(column.row(i), x);
  }
}

// Such a range's numbers in row order.
void columnNumbers(const Node& arg, const EvalContext& ctx, std::vector<double>* out, Value* firstError) {
  const Range range = placedRange(arg.range, ctx);
  const int32_t r0 = std::max(0, std::min(range.from.row, range.to.row));
  const int32_t r1 = std::max(range.from.row, range.to.row);
  eachColumnNumber(ctx, range.from.col, r0, r1, firstError, [&](int32_t, double x) { out->push_back(x); });
}

// A one-column range's numbers by their place in the range's used part (as
// flattening would place them); *height is that part's height.
struct PlacedNumber {
  int32_t offset;
  double x;
};

void placedNumbers(const Node& arg, const EvalContext& ctx, std::vector<PlacedNumber>* out, int32_t* height,
                   Value* firstError) {
  const Range range = ctx.sheet->usedPart(placedRange(arg.range, ctx));
  const int32_t r0 = std::max(0, std::min(range.from.row, range.to.row));
  const int32_t r1 = std::max(range.from.row, range.to.row);
  *height = r1 - r0 + 1;
  eachColumnNumber(ctx, range.from.col, r0, r1, firstError,
                   [&](int32_t row, double x) { out->push_back(PlacedNumber{row - r0, x}); });
}

}  // namespace

bool pairedColumns(const Node& a, const Node& b, EvalContext& ctx, std::vector<double>* xs,
                   std::vector<double>* ys, Value* error, bool* applies) {
  *applies = oneColumn(a, ctx) && oneColumn(b, ctx);
  if (!*applies) return true;
  std::vector<PlacedNumber> left, right;
  int32_t leftHeight = 0, rightHeight = 0;
  Value leftError, rightError;
  placedNumbers(a, ctx, &left, &leftHeight, &leftError);
  placedNumbers(b, ctx, &right, &rightHeight, &rightError);
  if (!leftError.isEmpty() || !rightError.isEmpty()) {
    *error = !leftError.isEmpty() ? leftError : rightError;
    return false;
  }
  // Pairs are the places where both hold a number, up to the shorter part.
  const int32_t n = std::min(leftHeight, rightHeight);
  xs->clear();
  ys->clear();
  xs->reserve(std::min(left.size(), right.size()));
  ys->reserve(std::min(left.size(), right.size()));
  size_t j = 0;
  for (const PlacedNumber& p : left) {
    if (p.offset >= n) break;
    while (j < right.size() && right[j].offset < p.offset) ++j;
    if (j == right.size()) break;
    if (right[j].offset != p.offset) continue;
    xs->push_back(p.x);
    ys->push_back(right[j].x);
  }
  return true;
}

bool numbersOf(std::span<const NodePtr> args, EvalContext& ctx, std::vector<double>* out, Value* error) {
  // The common case, every argument a one-column range, without flattening.
  bool columns = !args.empty();
  for (const NodePtr& arg : args) columns = columns && oneColumn(*arg, ctx);
  if (columns) {
    out->clear();
    Value firstError;
    for (const NodePtr& arg : args) columnNumbers(*arg, ctx, out, &firstError);
    if (firstError.isEmpty()) return true;
    *error = firstError;
    return false;
  }
  const std::vector<Item> items = flatten(args, ctx);
  out->clear();
  for (const Item& item : items) {
    if (item.value.isError()) {
      *error = item.value;
      return false;
    }
  }
  for (const Item& item : items) {
    if (item.value.isEmpty() || (ctx.excelRules && item.fromRange && !item.value.isNumber())) continue;
    bool ok = false;
    const double x = item.value.asNumber(&ok);
    if (ok) {
      out->push_back(x);
    } else if (!item.fromRange) {
      *error = Value::error("#VALUE!");
      return false;
    }
  }
  return true;
}

bool numberArg(const Node& arg, EvalContext& ctx, double* out, Value* error) {
  Value v = evalNode(arg, ctx);
  if (v.isError()) {
    *error = std::move(v);
    return false;
  }
  bool ok = false;
  *out = v.asNumber(&ok);
  if (!ok) *error = Value::error("#VALUE!");
  return ok;
}

bool matrixOfArg(const Node& arg, EvalContext& ctx, Block* block, Value* error) {
  if (arg.kind != NodeKind::Range || !ctx.sheet) {
    block->rows = block->cols = 1;
    block->values.assign(1, evalNode(arg, ctx));
    return true;
  }
  // A range is every cell it names, blanks included. A whole column (or
  // row) stops at its last row (column) holding a value: a million blanks
  // below the data would tell a kernel nothing, and where it stops depends
  // on the column's own cells alone.
  Range range = placedRange(arg.range, ctx);
  const bool wholeColumn = std::min(range.from.row, range.to.row) <= 0 &&
                           std::max(range.from.row, range.to.row) >= kMaxRow;
  const bool wholeRow = std::min(range.from.col, range.to.col) <= 0 &&
                        std::max(range.from.col, range.to.col) >= kMaxCol;
  if (wholeColumn || wholeRow) {
    const Range data = ctx.sheet->dataExtent(range);
    range = Range{data.from, Ref{wholeColumn ? data.to.row : std::max(range.from.row, range.to.row),
                                 wholeRow ? data.to.col : std::max(range.from.col, range.to.col), false, false}};
  }
  const double cells = (std::abs(double(range.to.row) - range.from.row) + 1) *
                       (std::abs(double(range.to.col) - range.from.col) + 1);
  if (cells > double(kMaxMatrixCells)) {
    ctx.notes.push_back("a range of more than " + std::to_string(kMaxMatrixCells) + " cells is too large to read whole");
    *error = Value::error("#VALUE!");
    return false;
  }
  *block = ctx.sheet->read(range);
  return true;
}

namespace {

bool isComparison(const Node& node) {
  return node.kind == NodeKind::Binary && node.text != "&" && std::string("+-*/^").find(node.text) == std::string::npos;
}

// A node whose value is a number or an error whatever the cells hold.
bool alwaysNumber(const Node& node) {
  switch (node.kind) {
    case NodeKind::Number: case NodeKind::Unary: case NodeKind::Percent: case NodeKind::Error: return true;
    case NodeKind::Binary: return !isComparison(node) && node.text != "&";
    default: return false;
  }
}

// Whether a referenced column holds text or a boolean (textColumns[c]).
bool touchesText(const Range& range, const std::vector<bool>& textColumns) {
  const int32_t c0 = std::max(0, std::min(range.from.col, range.to.col));
  const int32_t c1 = std::max(range.from.col, range.to.col);
  for (int32_t c = c0; c <= c1 && size_t(c) < textColumns.size(); ++c)
    if (textColumns[size_t(c)]) return true;
  return false;
}

// Whether excelRules can change the node's value: a comparison of anything
// but two numbers, or a reference handed to a function where the columns
// referenced hold text or booleans.
bool rulesMatter(const Node& node, const std::vector<bool>& textColumns) {
  if (isComparison(node) && !(alwaysNumber(*node.kids[0]) && alwaysNumber(*node.kids[1]))) return true;
  for (const NodePtr& kid : node.kids) {
    const bool reference = kid->kind == NodeKind::Ref || kid->kind == NodeKind::Range;
    if (node.kind == NodeKind::Call && reference && touchesText(kid->range, textColumns)) return true;
    if (rulesMatter(*kid, textColumns)) return true;
  }
  return false;
}

// The same question on the text, to pass by most formulas without parsing
// them: a comparison needs "<", ">" or a second "=", a call "(".
bool rulesMayMatter(std::string_view input, bool textOrBooleans) {
  bool quoted = false;
  for (size_t i = 1; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '<' || c == '>' || c == '=' || (c == '(' && textOrBooleans)) return true;
  }
  return false;
}

bool sameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind || a.text != b.text) return false;
  return a.num == b.num || (std::isnan(a.num) && std::isnan(b.num));
}

}  // namespace

std::vector<Ref> excelDisagreements(const Sheet& sheet) {
  const CellStore& store = sheet.store();
  const auto& columns = store.columns();
  std::vector<bool> textColumns(columns.size());
  bool textOrBooleans = false;
  for (size_t c = 0; c < columns.size(); ++c) {
    for (const CellStore::Slot& slot : columns[c].slots) {
      if (slot.kind != Value::Kind::Text && slot.kind != Value::Kind::Boolean) continue;
      textColumns[c] = textOrBooleans = true;
      break;
    }
  }
  std::vector<Ref> out;
  const double now = nowSerial();  // one clock for both readings
  for (size_t c = 0; c < columns.size(); ++c) {
    const CellStore::Column& column = columns[c];
    for (size_t i = 0; i < column.size(); ++i) {
      const CellStore::Slot& slot = column.slots[i];
      if (!(slot.flags & CellStore::kFormula)) continue;
      const std::string_view input = store.input(slot);
      if (!rulesMayMatter(input, textOrBooleans)) continue;
      Formula formula;
      std::string error;
      if (!formula.parse(std::string(input), &error) || formula.usesKernel ||
          !rulesMatter(*formula.root, textColumns))
        continue;
      // Both evaluated afresh: the stored value may not be computed yet.
      EvalContext own, excel;
      own.sheet = excel.sheet = &sheet;
      own.cell = excel.cell = Ref{column.row(i), int32_t(c), false, false};
      own.now = excel.now = now;
      excel.excelRules = true;
      if (!sameValue(formula.eval(excel), formula.eval(own))) out.push_back(own.cell);
    }
  }
  return out;
}

Value evalExpression(const std::string& text, const Sheet* sheet, std::string* message) {
  Formula formula;
  std::string error;
  if (!formula.parse(text, &error, Dialect::Native)) {
    if (message) *message = error;
    return Value::error("#SYNTAX!");
  }
  EvalContext ctx;
  ctx.sheet = sheet;
  Value v = formula.eval(ctx);
  if (!ctx.notes.empty() && message) *message = ctx.notes.back();
  return v;
}

}  // namespace quern
