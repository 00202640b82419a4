// Lookup, conditions and structure: VLOOKUP and its kin, the criteria of
// SUMIF and COUNTIF, SUBTOTAL, SUMPRODUCT over expressions of ranges, and
// the small questions about cells (ROW, ISNA, N). Matching text ignores
// letter case and reads the wildcards * ? ~ as the common spreadsheets do.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/ascii.h"
#include "formula/function_groups.h"
#include "formula/stats.h"

namespace quern {

namespace {

Value err(const char* name) { return Value::error(name); }

// ---- Areas: the cells an argument names.

// A rectangle of cells: a range or one cell of the sheet, or the value of
// any other expression as 1 by 1. Only the part of the sheet in use is read;
// every cell beyond it is blank.
struct Area {
  int32_t top = 0, left = 0;  // the sheet's row and column of cell (0, 0)
  int32_t rows = 1, cols = 1;
  bool reference = false;  // names cells of the sheet
  Block data;              // the used part, from the top-left corner

  const Value& at(int32_t i, int32_t j) const {
    static const Value kBlank;
    if (i >= data.rows || j >= data.cols) return kBlank;
    return data.values[size_t(i) * size_t(data.cols) + size_t(j)];
  }
  // One cell, read from the sheet when the area was not read whole.
  Value cell(int32_t i, int32_t j, const EvalContext& ctx) const {
    if (!reference || !data.values.empty() || !ctx.sheet) return at(i, j);
    return ctx.sheet->value(Ref{top + i, left + j, false, false});
  }
  double cells() const { return double(rows) * double(cols); }
};

bool readUsed(const Range& r, EvalContext& ctx, Area* area, Value* error);

// With read false a range's cells are left unread (data empty), for the
// callers that want a line or a cell of it.
bool areaOf(const Node& arg, EvalContext& ctx, Area* area, Value* error, bool read = true) {
  if (arg.kind != NodeKind::Range && arg.kind != NodeKind::Ref) {
    area->data.rows = area->data.cols = 1;
    area->data.values.assign(1, evalNode(arg, ctx));
    return true;
  }
  if (!ctx.sheet) {
    *error = err("#REF!");
    return false;
  }
  const Range r = arg.kind == NodeKind::Ref ? Range{placedRef(arg.ref, ctx), placedRef(arg.ref, ctx)}
                                            : placedRange(arg.range, ctx);
  area->top = std::min(r.from.row, r.to.row);
  area->left = std::min(r.from.col, r.to.col);
  area->rows = std::abs(r.to.row - r.from.row) + 1;
  area->cols = std::abs(r.to.col - r.from.col) + 1;
  area->reference = true;
  if (area->top < 0 || area->left < 0) {
    *error = err("#REF!");
    return false;
  }
  if (!read) return true;
  if (arg.kind == NodeKind::Ref) {
    area->data.rows = area->data.cols = 1;
    area->data.values.assign(1, evalNode(arg, ctx));  // keeps the self-reference test
    return true;
  }
  return readUsed(r, ctx, area, error);
}

// An area of the given size from a corner, as SUMIF's values follow the
// size of its criteria range.
bool areaFrom(int32_t top, int32_t left, int32_t rows, int32_t cols, EvalContext& ctx, Area* area, Value* error) {
  const Range r{Ref{top, left, false, false}, Ref{top + rows - 1, left + cols - 1, false, false}};
  *area = Area{top, left, rows, cols, true, {}};
  return readUsed(r, ctx, area, error);
}

bool readUsed(const Range& r, EvalContext& ctx, Area* area, Value* error) {
  const Range used = ctx.sheet->usedPart(r);
  const double cells = (std::abs(double(used.to.row) - used.from.row) + 1) *
                       (std::abs(double(used.to.col) - used.from.col) + 1);
  if (cells > double(kMaxMatrixCells)) {
    ctx.notes.push_back("a range of more than " + std::to_string(kMaxMatrixCells) + " cells is too large to read whole");
    *error = err("#VALUE!");
    return false;
  }
  area->data = ctx.sheet->read(used);
  return true;
}

bool intArg(const Node& arg, EvalContext& ctx, double* out, Value* error) {
  if (!numberArg(arg, ctx, out, error)) return false;
  *out = std::trunc(*out);
  return true;
}

// ---- Matching values.

// Text compared as the common spreadsheets compare it: ASCII letters
// ignoring case, byte by byte otherwise.
int compareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = uint8_t(toLower(a[i])), y = uint8_t(toLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

size_t utf8Length(std::string_view s, size_t i) {
  const uint8_t c = uint8_t(s[i]);
  const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

// Whether text matches a pattern in which "*" stands for any run of
// characters, "?" for one character and "~" makes the next character plain.
// Greedy with one backtrack point: linear in practice, never exponential.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t += utf8Length(text, t);
      continue;
    }
    if (p < pattern.size()) {
      const size_t q = pattern[p] == '~' && p + 1 < pattern.size() ? p + 1 : p;
      if (toLower(pattern[q]) == toLower(text[t])) {
        p = q + 1;
        ++t;
        continue;
      }
    }
    if (starP == std::string::npos) return false;
    p = starP;
    t = starT += utf8Length(text, starT);
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool hasWildcards(const std::string& s) { return s.find_first_of("*?~") != std::string::npos; }

// The order of two values of one kind (numbers, texts or booleans); kinds
// that differ do not compare (false).
bool sameKindOrder(const Value& a, const Value& b, int* order) {
  if (a.kind != b.kind || a.isEmpty() || a.isError()) return false;
  if (a.isText()) {
    *order = compareText(a.text, b.text);
  } else {
    *order = a.num < b.num ? -1 : (b.num < a.num ? 1 : 0);
  }
  return true;
}

// Whether a cell holds the value looked up; text may hold wildcards.
bool sameAs(const Value& cell, const Value& wanted, bool wildcards) {
  if (wildcards && wanted.isText() && cell.isText() && hasWildcards(wanted.text))
    return wildcardMatch(wanted.text, cell.text);
  int order = 0;
  return sameKindOrder(cell, wanted, &order) && order == 0;
}

// ---- Criteria: "=x", ">5", "<>", "a*" and plain values.

enum class Relation { Eq, Ne, Lt, Le, Gt, Ge };

struct Criterion {
  Relation relation = Relation::Eq;
  Value operand;  // a number, text, boolean, or empty for "=" and "<>" alone
  std::string text;  // the operand as written, when the criterion is text
  bool emptyText = false;  // the criterion "": blank cells and empty texts
};

// Reads a criterion; an error value is itself the answer.
bool criterionOf(const Value& v, Criterion* c, Value* error) {
  if (v.isError()) {
    *error = v;
    return false;
  }
  c->relation = Relation::Eq;
  if (!v.isText()) {
    c->operand = v.isEmpty() ? Value::number(0) : v;  // a blank cell asks for 0
    if (v.isBoolean() || v.isEmpty()) c->operand.date = DateKind::None;
    return true;
  }
  static const struct {
    const char* prefix;
    Relation relation;
  } kPrefixes[] = {{"<>", Relation::Ne}, {"<=", Relation::Le}, {">=", Relation::Ge},
                   {"<", Relation::Lt},  {">", Relation::Gt},  {"=", Relation::Eq}};
  std::string rest = v.text;
  for (const auto& p : kPrefixes) {
    const size_t n = std::char_traits<char>::length(p.prefix);
    if (rest.compare(0, n, p.prefix) == 0) {
      c->relation = p.relation;
      rest = rest.substr(n);
      break;
    }
  }
  double x = 0;
  c->text = rest;
  c->emptyText = v.text.empty();
  if (rest.empty()) {
    c->operand = Value();
  } else if (parseNumber(rest, &x)) {
    c->operand = Value::number(x);
  } else if (compareText(rest, "TRUE") == 0 || compareText(rest, "FALSE") == 0) {
    c->operand = Value::boolean(compareText(rest, "TRUE") == 0);
  } else {
    c->operand = Value::string(rest);
  }
  return true;
}

bool holds(Relation r, int order) {
  switch (r) {
    case Relation::Eq: return order == 0;
    case Relation::Ne: return order != 0;
    case Relation::Lt: return order < 0;
    case Relation::Le: return order <= 0;
    case Relation::Gt: return order > 0;
    case Relation::Ge: return order >= 0;
  }
  return false;
}

bool meets(const Value& cell, const Criterion& c) {
  if (cell.isError()) return false;
  if (c.operand.isEmpty()) {
    // "" asks for cells that look blank, "=" for cells that are.
    if (c.relation == Relation::Eq) return cell.isEmpty() || (c.emptyText && cell.isText() && cell.text.empty());
    if (c.relation == Relation::Ne) return !cell.isEmpty();
    return false;
  }
  // A number written as text also finds the same text: "1" finds "1".
  if (c.operand.isNumber() && cell.isText() && !c.text.empty() &&
      (c.relation == Relation::Eq || c.relation == Relation::Ne))
    return (compareText(cell.text, c.text) == 0) == (c.relation == Relation::Eq);
  if (c.operand.isText() && cell.isText() && (c.relation == Relation::Eq || c.relation == Relation::Ne) &&
      hasWildcards(c.operand.text))
    return wildcardMatch(c.operand.text, cell.text) == (c.relation == Relation::Eq);
  int order = 0;
  if (!sameKindOrder(cell, c.operand, &order)) return c.relation == Relation::Ne;
  return holds(c.relation, order);
}

// ---- Lookup.

// findIn down one column of the sheet, straight from the store: most cells
// are compared without making a Value of them. The sheet must have no
// spills (their cells are not in the store). Rows count from top.
long findInColumn(const Sheet& sheet, int32_t col, int32_t top, long n, const Value& wanted, bool sorted,
                  bool descending, bool wildcards) {
  const CellStore& store = sheet.store();
  if (size_t(col) >= store.columns().size()) return -1;
  const CellStore::Column& column = store.columns()[size_t(col)];
  const bool pattern = !sorted && wildcards && wanted.isText() && hasWildcards(wanted.text);
  long found = -1;
  for (size_t i = column.firstFrom(top); i < column.size() && column.row(i) < top + n; ++i) {
    const CellStore::Slot& slot = column.slots[i];
    if (!slot.hasInput() || slot.kind != wanted.kind) continue;
    int order = 0;
    if (slot.kind == Value::Kind::Text && (slot.flags & CellStore::kTextFromInput)) {
      std::string_view text = store.input(slot);
      if (slot.flags & CellStore::kSkipFirst) text.remove_prefix(1);
      order = pattern ? (wildcardMatch(wanted.text, text) ? 0 : 1) : compareText(text, wanted.text);
    } else if (slot.kind == Value::Kind::Number || slot.kind == Value::Kind::Boolean) {
      order = slot.num < wanted.num ? -1 : (wanted.num < slot.num ? 1 : 0);
    } else {
      const Value v = store.value(slot);
      if (!sorted) {
        order = sameAs(v, wanted, wildcards) ? 0 : 1;
      } else if (!sameKindOrder(v, wanted, &order)) {
        continue;
      }
    }
    const long at = long(column.row(i) - top);
    if (!sorted) {
      if (order == 0) return at;
      continue;
    }
    if (descending) order = -order;
    if (order > 0) break;
    found = at;
  }
  return found;
}

// The position of the value in a line of n cells (get(i)): exact, or with
// sorted the last cell not above it before the first above it (the answer
// a binary search gives on sorted data); -1 when there is none. descending
// reverses the order looked for (MATCH's -1).
template <typename Get>
long findIn(const Get& get, long n, const Value& wanted, bool sorted, bool descending, bool wildcards) {
  if (!sorted) {
    for (long i = 0; i < n; ++i)
      if (sameAs(get(i), wanted, wildcards)) return i;
    return -1;
  }
  long found = -1;
  for (long i = 0; i < n; ++i) {
    int order = 0;
    if (!sameKindOrder(get(i), wanted, &order)) continue;
    if (descending) order = -order;
    if (order > 0) break;
    found = i;
  }
  return found;
}

Value vlookup(const Node& call, EvalContext& ctx, bool vertical) {
  Value wanted = evalNode(*call.kids[0], ctx);
  if (wanted.isError()) return wanted;
  Area table;
  Value e;
  double index = 0, sorted = 1;
  if (!areaOf(*call.kids[1], ctx, &table, &e, false) || !intArg(*call.kids[2], ctx, &index, &e)) return e;
  if (call.kids.size() > 3) {
    const Value s = evalNode(*call.kids[3], ctx);
    if (s.isError()) return s;
    bool ok = false;
    sorted = s.asBool(&ok);
    if (!ok) return err("#VALUE!");
  }
  if (index < 1) return err("#VALUE!");
  if (index > (vertical ? table.cols : table.rows)) return err("#REF!");
  const int32_t k = int32_t(index) - 1;
  // Only the first column (row) is searched; only the answer's cell is read.
  if (vertical && table.reference && ctx.sheet->spills.empty()) {
    const long i = findInColumn(*ctx.sheet, table.left, table.top, table.rows, wanted, sorted != 0, false, true);
    return i < 0 ? err("#N/A") : table.cell(int32_t(i), k, ctx);
  }
  Area keys = table;
  if (table.reference &&
      !areaFrom(table.top, table.left, vertical ? table.rows : 1, vertical ? 1 : table.cols, ctx, &keys, &e))
    return e;
  const long n = vertical ? std::min(keys.rows, keys.data.rows) : std::min(keys.cols, keys.data.cols);
  auto get = [&](long i) -> const Value& { return vertical ? keys.at(int32_t(i), 0) : keys.at(0, int32_t(i)); };
  const long i = findIn(get, n, wanted, sorted != 0, false, true);
  if (i < 0) return err("#N/A");
  return vertical ? table.cell(int32_t(i), k, ctx) : table.cell(k, int32_t(i), ctx);
}

Value match(const Node& call, EvalContext& ctx) {
  Value wanted = evalNode(*call.kids[0], ctx);
  if (wanted.isError()) return wanted;
  Area line;
  Value e;
  double type = 1;
  if (!areaOf(*call.kids[1], ctx, &line, &e, false)) return e;
  if (call.kids.size() > 2 && !intArg(*call.kids[2], ctx, &type, &e)) return e;
  if (line.rows > 1 && line.cols > 1) return err("#N/A");
  if (line.reference && line.cols == 1 && ctx.sheet->spills.empty()) {
    const long i = findInColumn(*ctx.sheet, line.left, line.top, line.rows, wanted, type != 0, type < 0, true);
    return i < 0 ? err("#N/A") : Value::number(double(i + 1));
  }
  if (line.reference && !areaFrom(line.top, line.left, line.rows, line.cols, ctx, &line, &e)) return e;
  const bool vertical = line.cols == 1;
  const long n = vertical ? std::min(line.rows, line.data.rows) : std::min(line.cols, line.data.cols);
  auto get = [&](long i) -> const Value& { return vertical ? line.at(int32_t(i), 0) : line.at(0, int32_t(i)); };
  const long i = findIn(get, n, wanted, type != 0, type < 0, true);
  return i < 0 ? err("#N/A") : Value::number(double(i + 1));
}

// XLOOKUP(value, line, results, [if not found], [match mode], [search mode]).
Value xlookup(const Node& call, EvalContext& ctx) {
  Value wanted = evalNode(*call.kids[0], ctx);
  if (wanted.isError()) return wanted;
  Area line, results;
  Value e;
  double mode = 0, search = 1;
  if (!areaOf(*call.kids[1], ctx, &line, &e) || !areaOf(*call.kids[2], ctx, &results, &e, false)) return e;
  if (call.kids.size() > 4 && !intArg(*call.kids[4], ctx, &mode, &e)) return e;
  if (call.kids.size() > 5 && !intArg(*call.kids[5], ctx, &search, &e)) return e;
  if (mode < -1 || mode > 2 || !(search == 1 || search == -1 || search == 2 || search == -2)) return err("#VALUE!");
  if (line.rows > 1 && line.cols > 1) return err("#VALUE!");
  const bool vertical = line.cols == 1 && line.rows > 1;
  const long n = vertical ? line.rows : line.cols;
  if ((vertical ? results.rows : results.cols) != n) return err("#VALUE!");
  const long used = vertical ? std::min<long>(n, line.data.rows) : std::min<long>(n, line.data.cols);
  auto get = [&](long i) -> const Value& { return vertical ? line.at(int32_t(i), 0) : line.at(0, int32_t(i)); };
  // Exact first; modes -1 and 1 then take the nearest smaller or larger.
  const bool backwards = search < 0;
  long found = -1, nearest = -1;
  for (long s = 0; s < used && found < 0; ++s) {
    const long i = backwards ? used - 1 - s : s;
    const Value v = get(i);
    if (sameAs(v, wanted, mode == 2)) {
      found = i;
      break;
    }
    int order = 0;
    if (mode == 0 || mode == 2 || !sameKindOrder(v, wanted, &order)) continue;
    if ((mode == -1 && order < 0) || (mode == 1 && order > 0)) {
      int better = 0;
      if (nearest < 0 || (sameKindOrder(v, get(nearest), &better) && (mode == -1 ? better > 0 : better < 0)))
        nearest = i;
    }
  }
  if (found < 0) found = nearest;
  if (found < 0) return call.kids.size() > 3 ? evalNode(*call.kids[3], ctx) : err("#N/A");
  const int32_t count = vertical ? results.cols : results.rows;
  std::vector<Value> out;
  out.reserve(size_t(count));
  for (int32_t k = 0; k < count; ++k)
    out.push_back(vertical ? results.cell(int32_t(found), k, ctx) : results.cell(k, int32_t(found), ctx));
  if (count == 1) return out[0];
  ctx.spillRows = vertical ? 1 : count;
  ctx.spillCols = vertical ? count : 1;
  ctx.spill = std::move(out);
  ctx.spillNames.clear();
  ctx.spillFrom = &call;
  return ctx.spill[0];
}

// ---- Conditions.

}  // namespace

// The cells of the criteria areas that meet every criterion, summed, counted
// or averaged over the value area. The areas are all of one size (the value
// area of SUMIF and AVERAGEIF takes that size from its top-left corner);
// only the used part is visited, and the blanks beyond it counted at once.
Value conditionFn(const Node& call, EvalContext& ctx, int op) {
  const bool many = op >= kSumIfs;
  const int kind = many ? op - kSumIfs : op;  // 0 sum, 1 count, 2 average
  const size_t first = many && kind != 1 ? 1 : 0;
  const size_t pairs = (call.kids.size() - first) / 2;
  if (many && (pairs == 0 || (call.kids.size() - first) % 2 != 0)) return err("#VALUE!");
  std::vector<Area> areas(many ? pairs : 1);
  std::vector<Criterion> criteria(areas.size());
  Value e;
  for (size_t p = 0; p < areas.size(); ++p) {
    if (!areaOf(*call.kids[first + 2 * p], ctx, &areas[p], &e)) return e;
    if (!criterionOf(evalNode(*call.kids[first + 2 * p + 1], ctx), &criteria[p], &e)) return e;
    if (areas[p].rows != areas[0].rows || areas[p].cols != areas[0].cols) return err("#VALUE!");
  }
  Area values;
  const Node* valueArg = many ? (kind != 1 ? call.kids[0].get() : nullptr)
                              : (call.kids.size() > 2 ? call.kids[2].get() : nullptr);
  if (kind != 1) {
    if (!areaOf(valueArg ? *valueArg : *call.kids[0], ctx, &values, &e)) return e;
    if (many && (values.rows != areas[0].rows || values.cols != areas[0].cols)) return err("#VALUE!");
    if (!many && values.reference && (values.rows != areas[0].rows || values.cols != areas[0].cols) &&
        !areaFrom(values.top, values.left, areas[0].rows, areas[0].cols, ctx, &values, &e))
      return e;
  }
  const int32_t rows = areas[0].rows, cols = areas[0].cols;
  int32_t usedRows = std::min(rows, values.data.rows), usedCols = std::min(cols, values.data.cols);
  for (const Area& a : areas) {
    usedRows = std::max(usedRows, std::min(rows, a.data.rows));
    usedCols = std::max(usedCols, std::min(cols, a.data.cols));
  }
  std::vector<double> picked;
  double count = 0;
  for (int32_t i = 0; i < usedRows; ++i)
    for (int32_t j = 0; j < usedCols; ++j) {
      bool all = true;
      for (size_t p = 0; p < areas.size() && all; ++p) all = meets(areas[p].at(i, j), criteria[p]);
      if (!all) continue;
      if (kind == 1) {
        ++count;
        continue;
      }
      const Value v = values.at(i, j);
      if (v.isError()) return v;
      if (v.isNumber()) picked.push_back(v.num);
    }
  if (kind == 1) {
    bool blanksMeet = true;
    for (const Criterion& c : criteria) blanksMeet = blanksMeet && meets(Value(), c);
    if (blanksMeet) count += double(rows) * cols - double(usedRows) * usedCols;
    return Value::number(count);
  }
  if (kind == 0) return Value::number(accurateSum(picked));
  if (picked.empty()) return err("#DIV/0!");
  const double mean = meanOf(picked);
  return std::isfinite(mean) ? Value::number(mean) : err("#NUM!");
}

namespace {

// ---- SUBTOTAL.

// Whether a cell's formula is itself a SUBTOTAL, which an enclosing
// SUBTOTAL leaves out so that subtotals do not count twice.
bool holdsSubtotal(const Sheet& sheet, const Ref& ref) {
  const std::string_view input = sheet.inputView(ref);
  if (input.empty() || input[0] != '=') return false;
  const std::string upper = upperAscii(std::string(input));
  return upper.find("SUBTOTAL(") != std::string::npos;
}

}  // namespace

Value subtotalFn(const Node& call, EvalContext& ctx, int) {
  double code = 0;
  Value e;
  if (!intArg(*call.kids[0], ctx, &code, &e)) return e;
  // 101 to 111 also skip hidden rows; no row is hidden here. The range is
  // checked on the double, before any conversion could overflow.
  if (!(code >= 1 && code <= 11) && !(code >= 101 && code <= 111)) return err("#VALUE!");
  const int fn = code > 100 ? int(code) - 100 : int(code);
  std::vector<double> xs;
  double filled = 0;
  Value firstError;
  auto take = [&](const Value& v, bool fromCell) {
    if (v.isEmpty()) return true;
    ++filled;
    if (v.isError()) {
      if (firstError.isEmpty()) firstError = v;
      return true;
    }
    if (fromCell && ctx.excelRules && !v.isNumber()) return true;
    bool ok = false;
    const double x = v.asNumber(&ok);
    if (ok) xs.push_back(x);
    return ok || fromCell;
  };
  for (size_t k = 1; k < call.kids.size(); ++k) {
    const Node& arg = *call.kids[k];
    Area area;
    if (!areaOf(arg, ctx, &area, &e)) return e;
    if (!area.reference) {
      if (!take(area.data.values[0], false) && fn != 2 && fn != 3) return err("#VALUE!");
      continue;
    }
    for (int32_t i = 0; i < std::min(area.rows, area.data.rows); ++i)
      for (int32_t j = 0; j < std::min(area.cols, area.data.cols); ++j) {
        const Value v = area.at(i, j);
        if (v.isEmpty() || holdsSubtotal(*ctx.sheet, Ref{area.top + i, area.left + j, false, false})) continue;
        take(v, true);
      }
  }
  if (fn == 2) return Value::number(double(xs.size()));
  if (fn == 3) return Value::number(filled);
  if (!firstError.isEmpty()) return firstError;
  const double n = double(xs.size());
  switch (fn) {
    case 6: return Value::number(productOf(xs));
    case 9: return Value::number(accurateSum(xs));
  }
  if (xs.empty()) return err("#DIV/0!");
  double r = 0;
  switch (fn) {
    case 1: r = meanOf(xs); break;
    case 4: r = *std::max_element(xs.begin(), xs.end()); break;
    case 5: r = *std::min_element(xs.begin(), xs.end()); break;
    case 8: r = stdevOf(momentsOf(xs, 2), n); break;
    case 11: r = varianceOf(momentsOf(xs, 2), n); break;
    default:
      if (xs.size() < 2) return err("#DIV/0!");
      r = fn == 7 ? stdevOf(momentsOf(xs, 2), n - 1) : varianceOf(momentsOf(xs, 2), n - 1);
  }
  return std::isfinite(r) ? Value::number(r) : err("#NUM!");
}

namespace {

// ---- Arrays of an expression over ranges, for SUMPRODUCT.

// An expression's value at every cell of the ranges in it. Rows past
// `values` all hold the row `beyond` (the blanks below the used area, and
// what the expression makes of them), so a whole column costs its data.
struct Array {
  int32_t rows = 1, cols = 1;
  std::vector<Value> values;  // row-major, whole rows
  std::vector<Value> beyond;  // one row, cols wide; empty when values is whole
  int32_t usedRows() const { return int32_t(values.size() / size_t(cols)); }
  const Value& at(int32_t i, int32_t j) const {
    if (rows == 1) i = 0;
    if (cols == 1) j = 0;
    return i < usedRows() ? values[size_t(i) * size_t(cols) + size_t(j)] : beyond[size_t(j)];
  }
};

bool arrayOf(const Node& node, EvalContext& ctx, Array* out, Value* error);

bool combine(const Array& a, const Array& b, const std::string& op, const EvalContext& ctx, Array* out,
             Value* error) {
  const auto fit = [](int32_t x, int32_t y, int32_t* r) {
    *r = std::max(x, y);
    return x == y || x == 1 || y == 1;
  };
  if (!fit(a.rows, b.rows, &out->rows) || !fit(a.cols, b.cols, &out->cols)) {
    *error = err("#VALUE!");
    return false;
  }
  int32_t used = out->rows;
  if (out->rows > 1) {
    used = 0;
    for (const Array* x : {&a, &b})
      if (x->rows > 1) used = std::max(used, x->usedRows());
  }
  if (double(used) * out->cols > double(kMaxMatrixCells)) {
    *error = err("#VALUE!");
    return false;
  }
  out->values.reserve(size_t(used) * size_t(out->cols));
  for (int32_t i = 0; i < used; ++i)
    for (int32_t j = 0; j < out->cols; ++j) out->values.push_back(binaryOperation(op, a.at(i, j), b.at(i, j), ctx));
  if (used < out->rows)
    for (int32_t j = 0; j < out->cols; ++j)
      out->beyond.push_back(binaryOperation(op, a.at(out->rows - 1, j), b.at(out->rows - 1, j), ctx));
  return true;
}

bool arrayOf(const Node& node, EvalContext& ctx, Array* out, Value* error) {
  switch (node.kind) {
    case NodeKind::Range: {
      Area area;
      if (!areaOf(node, ctx, &area, error)) return false;
      out->rows = area.rows;
      out->cols = area.cols;
      const int32_t used = std::min(area.rows, area.data.rows);
      out->values.reserve(size_t(used) * size_t(area.cols));
      for (int32_t i = 0; i < used; ++i)
        for (int32_t j = 0; j < area.cols; ++j) out->values.push_back(area.at(i, j));
      if (used < area.rows) out->beyond.assign(size_t(area.cols), Value());
      return true;
    }
    case NodeKind::Unary:
    case NodeKind::Percent: {
      Array inner;
      if (node.kids.size() != 1 || !arrayOf(*node.kids[0], ctx, &inner, error)) return false;
      for (Value& v : inner.values) v = unaryOperation(node.kind, v);
      for (Value& v : inner.beyond) v = unaryOperation(node.kind, v);
      *out = std::move(inner);
      return true;
    }
    case NodeKind::Binary: {
      Array a, b;
      if (node.kids.size() != 2 || !arrayOf(*node.kids[0], ctx, &a, error) ||
          !arrayOf(*node.kids[1], ctx, &b, error))
        return false;
      return combine(a, b, node.text, ctx, out, error);
    }
    default:
      out->values.assign(1, evalNode(node, ctx));
      return true;
  }
}

}  // namespace

// SUMPRODUCT(array, ...): arrays of one size, multiplied cell by cell and
// summed; a cell that is not a number counts as 0, an error is the answer.
Value sumProductFn(const Node& call, EvalContext& ctx, int) {
  std::vector<Array> arrays(call.kids.size());
  Value e;
  for (size_t k = 0; k < arrays.size(); ++k) {
    if (!arrayOf(*call.kids[k], ctx, &arrays[k], &e)) return e;
    if (arrays[k].rows != arrays[0].rows || arrays[k].cols != arrays[0].cols) return err("#VALUE!");
  }
  int32_t used = 0;
  for (const Array& a : arrays) used = std::max(used, a.usedRows());
  const int32_t rows = arrays[0].rows, cols = arrays[0].cols;
  std::vector<double> terms;
  auto addRow = [&](int32_t i, double times) -> bool {
    for (int32_t j = 0; j < cols; ++j) {
      double p = times;
      for (const Array& a : arrays) {
        const Value& v = a.at(i, j);
        if (v.isError()) {
          e = v;
          return false;
        }
        p *= v.isNumber() ? v.num : 0.0;
      }
      terms.push_back(p);
    }
    return true;
  };
  for (int32_t i = 0; i < std::min(used, rows); ++i)
    if (!addRow(i, 1)) return e;
  if (used < rows && !addRow(rows - 1, double(rows - used))) return e;
  const double s = accurateSum(terms);
  return std::isfinite(s) ? Value::number(s) : err("#NUM!");
}


Value lookupFn(const Node& call, EvalContext& ctx, int op) {
  switch (op) {
    case kVlookup: return vlookup(call, ctx, true);
    case kHlookup: return vlookup(call, ctx, false);
    case kMatch: return match(call, ctx);
  }
  return xlookup(call, ctx);
}

// INDEX(area, row, [column]): row or column 0 stands for all of them, which
// spill. One index into a single row counts columns.
Value indexFn(const Node& call, EvalContext& ctx, int) {
  Area area;
  Value e;
  double row = 0, col = 0;
  if (!areaOf(*call.kids[0], ctx, &area, &e, false) || !intArg(*call.kids[1], ctx, &row, &e)) return e;
  if (call.kids.size() > 2 && !intArg(*call.kids[2], ctx, &col, &e)) return e;
  if (call.kids.size() > 3) {
    double which = 1;
    if (!intArg(*call.kids[3], ctx, &which, &e)) return e;
    if (which != 1) return err("#REF!");
  }
  if (call.kids.size() == 2) {
    if (area.rows == 1 && area.cols > 1) std::swap(row, col);
    if (area.cols == 1) col = 1;
  }
  if (row < 0 || col < 0) return err("#VALUE!");
  if (row > area.rows || col > area.cols) return err("#REF!");
  if (row > 0 && col > 0) return area.cell(int32_t(row) - 1, int32_t(col) - 1, ctx);
  const int32_t rows = row > 0 ? 1 : area.rows, cols = col > 0 ? 1 : area.cols;
  const int32_t r0 = row > 0 ? int32_t(row) - 1 : 0, c0 = col > 0 ? int32_t(col) - 1 : 0;
  if (double(rows) * cols > double(kMaxMatrixCells)) return err("#VALUE!");
  if (area.reference && !areaFrom(area.top + r0, area.left + c0, rows, cols, ctx, &area, &e)) return e;
  const int32_t i0 = area.reference ? 0 : r0, j0 = area.reference ? 0 : c0;
  std::vector<Value> out;
  out.reserve(size_t(rows) * size_t(cols));
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) out.push_back(area.at(i0 + i, j0 + j));
  if (out.size() == 1) return out[0];
  ctx.spillRows = rows;
  ctx.spillCols = cols;
  ctx.spill = std::move(out);
  ctx.spillNames.clear();
  ctx.spillFrom = &call;
  return ctx.spill[0];
}

// CHOOSE(index, value...): only the chosen value is evaluated.
Value chooseFn(const Node& call, EvalContext& ctx, int) {
  double index = 0;
  Value e;
  if (!intArg(*call.kids[0], ctx, &index, &e)) return e;
  if (index < 1 || index >= double(call.kids.size())) return err("#VALUE!");
  return evalNode(*call.kids[size_t(index)], ctx);
}

// ROW([reference]), COLUMN([reference]): 1-based; of the formula's own cell
// without an argument, of the top-left cell of a range.
Value placeFn(const Node& call, EvalContext& ctx, int op) {
  Ref at = ctx.cell;
  if (!call.kids.empty()) {
    const Node& arg = *call.kids[0];
    if (arg.kind == NodeKind::Ref) {
      at = placedRef(arg.ref, ctx);
    } else if (arg.kind == NodeKind::Range) {
      const Range r = placedRange(arg.range, ctx);
      at = Ref{std::min(r.from.row, r.to.row), std::min(r.from.col, r.to.col), false, false};
    } else {
      return err("#VALUE!");
    }
  }
  const int32_t x = op == kRowOf ? at.row : at.col;
  if (x < 0) return err(call.kids.empty() ? "#VALUE!" : "#REF!");
  return Value::number(double(x) + 1);
}

// ISNA, ISERR (an error other than #N/A), T (text or ""), N (the number, 0
// for text; a boolean as 1 or 0).
Value infoFn(const Node& call, EvalContext& ctx, int op) {
  const Value v = evalNode(*call.kids[0], ctx);
  switch (op) {
    case kIsNa: return Value::boolean(v.isError() && v.text == "#N/A");
    case kIsErr: return Value::boolean(v.isError() && v.text != "#N/A");
    case kTextOnly:
      if (v.isError() || v.isText()) return v;
      return Value::string("");
  }
  if (v.isError() || v.isNumber()) return v;
  return Value::number(v.isBoolean() ? v.num : 0);
}

Value ifNaFn(const Node& call, EvalContext& ctx, int) {
  Value v = evalNode(*call.kids[0], ctx);
  return v.isError() && v.text == "#N/A" ? evalNode(*call.kids[1], ctx) : v;
}

}  // namespace quern
