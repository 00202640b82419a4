// Recalculation: every formula cell evaluated in an order drawn from the
// ranges it references, arrays and plots placed as spills, cycles marked.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>

#include "formula/eval.h"
#include "formula/formula.h"
#include "sheet/sheet.h"

namespace quern {

namespace {

constexpr size_t kFormulaCacheLimit = 4096;
constexpr int kMaxPasses = 3;

bool isFormulaText(const std::string& text) { return text.size() > 1 && text[0] == '='; }

// The working data of one pass; indices are positions in the sorted list.
struct Pass {
  std::vector<uint64_t> formulas;                 // cell keys, ascending
  std::unordered_map<uint64_t, int32_t> indexOf;  // cell key -> index
  std::vector<std::vector<int32_t>> dependents;   // edges j -> i, as added
  std::vector<int32_t> waiting;                   // unresolved dependencies
  std::unordered_map<uint64_t, Spill> spills;     // the new spill map
};

struct Span {
  int32_t lo, hi;
};

// A range's rows or columns, clipped to the used area.
Span clip(int32_t a, int32_t b, int32_t used) {
  int32_t lo = std::max(0, std::min(a, b));
  return Span{lo, std::min(std::max(a, b), std::max(used - 1, lo))};
}

// The formula that stands behind an address: the formula cell there, or
// else the anchor of the spill covering it. -1 for none.
int32_t sourceAt(const Pass& pass, const Sheet& sheet, uint64_t key) {
  auto f = pass.indexOf.find(key);
  if (f != pass.indexOf.end()) return f->second;
  auto s = sheet.spillIndex.find(key);
  if (s == sheet.spillIndex.end()) return -1;
  auto a = pass.indexOf.find(s->second);
  return a == pass.indexOf.end() ? -1 : a->second;
}

void addEdge(Pass& pass, int32_t from, int32_t to) {
  if (from < 0 || from == to) return;
  pass.dependents[size_t(from)].push_back(to);
  ++pass.waiting[size_t(to)];
}

// Edges from one referenced rectangle into formula i, in reading order (row
// by row, left to right). A large, sparse rectangle is searched through the
// formulas and spilled cells instead of address by address.
void addRangeEdges(Pass& pass, const Sheet& sheet, int32_t i, Span rows, Span cols) {
  uint64_t area = uint64_t(rows.hi - rows.lo + 1) * uint64_t(cols.hi - cols.lo + 1);
  if (area <= pass.formulas.size() + sheet.spillIndex.size()) {
    for (int32_t r = rows.lo; r <= rows.hi; ++r)
      for (int32_t c = cols.lo; c <= cols.hi; ++c) addEdge(pass, sourceAt(pass, sheet, cellKey(r, c)), i);
    return;
  }
  auto inside = [&](uint64_t key) {
    Ref at = refOfKey(key);
    return at.row >= rows.lo && at.row <= rows.hi && at.col >= cols.lo && at.col <= cols.hi;
  };
  std::vector<std::pair<Ref, int32_t>> hits;
  for (size_t j = 0; j < pass.formulas.size(); ++j)
    if (inside(pass.formulas[j])) hits.emplace_back(refOfKey(pass.formulas[j]), int32_t(j));
  for (const auto& [key, anchor] : sheet.spillIndex) {
    if (!inside(key) || pass.indexOf.count(key)) continue;
    auto a = pass.indexOf.find(anchor);
    if (a != pass.indexOf.end()) hits.emplace_back(refOfKey(key), a->second);
  }
  std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
    return x.first.row != y.first.row ? x.first.row < y.first.row : x.first.col < y.first.col;
  });
  for (const auto& hit : hits) addEdge(pass, hit.second, i);
}

Range spillArea(const Ref& cell, int64_t rows, int64_t cols) {
  // Sizes past the sheet's edge are kept past it, without overflowing, so
  // that the area counts as blocked.
  int64_t lastRow = std::min<int64_t>(cell.row + rows - 1, int64_t(kMaxRow) + 1);
  int64_t lastCol = std::min<int64_t>(cell.col + cols - 1, int64_t(kMaxCol) + 1);
  return Range{cell, Ref{int32_t(lastRow), int32_t(lastCol), false, false}};
}

bool sameExtent(const Range& a, const Range& b) {
  return std::abs(a.to.row - a.from.row) == std::abs(b.to.row - b.from.row) &&
         std::abs(a.to.col - a.from.col) == std::abs(b.to.col - b.from.col);
}

bool sameArea(const Range& a, const Range& b) {
  return a.from.row == b.from.row && a.from.col == b.from.col && a.to.row == b.to.row &&
         a.to.col == b.to.col;
}

// Places a computed array or plot: into the new map, and over the old spill
// at once when the area is unchanged, so that readers ordered after the
// anchor see this pass's values rather than the last pass's.
Value placeSpill(Sheet& sheet, std::unordered_map<uint64_t, Spill>& fresh, const Ref& cell, Spill spill) {
  if (sheet.areaBlocked(cell, spill.area)) return Value::error("#SPILL!");
  uint64_t key = cellKey(cell);
  Value first = spill.values.empty() ? Value() : spill.values[0];
  auto old = sheet.spills.find(key);
  if (old != sheet.spills.end() && sameArea(old->second.area, spill.area)) old->second = spill;
  fresh[key] = std::move(spill);
  return first;
}

Value evaluateCell(Sheet& sheet, std::unordered_map<uint64_t, Spill>& fresh, const Ref& cell,
                   const std::string& input) {
  const Formula& formula = sheet.compile(input);
  if (!formula.root) return Value::error("#SYNTAX!");
  EvalContext ctx;
  ctx.sheet = &sheet;
  ctx.cell = cell;
  Value value = formula.eval(ctx);
  for (const std::string& message : ctx.notes) sheet.note(refName(cell) + ": " + message);
  Spill spill;
  if (!ctx.plotPath.empty()) {
    spill.area = sheet.plotArea(cell, ctx.plotWidth, ctx.plotHeight);
    spill.rows = spill.cols = 1;
    spill.values = {Value::string("[plot]")};
    spill.plotPath = ctx.plotPath;
    spill.plotWidth = ctx.plotWidth;
    spill.plotHeight = ctx.plotHeight;
    return placeSpill(sheet, fresh, cell, std::move(spill));
  }
  if (ctx.spillRows >= 1 && ctx.spillCols >= 1 && !(ctx.spillRows == 1 && ctx.spillCols == 1)) {
    // An array whose size does not match its values cannot be placed.
    if (uint64_t(ctx.spillRows) * uint64_t(ctx.spillCols) != ctx.spill.size()) return Value::error("#VALUE!");
    spill.area = spillArea(cell, ctx.spillRows, ctx.spillCols);
    spill.rows = ctx.spillRows;
    spill.cols = ctx.spillCols;
    spill.values = std::move(ctx.spill);
    spill.names = std::move(ctx.spillNames);
    return placeSpill(sheet, fresh, cell, std::move(spill));
  }
  return value;
}

}  // namespace

void Sheet::FormulaDeleter::operator()(Formula* formula) const { delete formula; }

const Formula& Sheet::compile(const std::string& text) const {
  auto it = formulaCache.find(text);
  if (it != formulaCache.end()) return *it->second;
  if (formulaCache.size() > kFormulaCacheLimit) formulaCache.clear();
  std::unique_ptr<Formula, FormulaDeleter> formula(new Formula);
  std::string error;
  formula->parse(text, &error, Dialect::Native);  // a failed parse is cached too
  return *formulaCache.emplace(text, std::move(formula)).first->second;
}

bool Sheet::usesKernel(const Ref& ref) const {
  const Cell* cell = find(ref);
  return cell && isFormulaText(cell->input) && compile(cell->input).usesKernel;
}

bool Sheet::recalcOnce() {
  bumpRevision();
  rebuildBounds();
  Pass pass;
  for (const auto& [key, cell] : cells)
    if (isFormulaText(cell.input)) pass.formulas.push_back(key);
  if (pass.formulas.empty()) {
    bool had = !spills.empty();
    spills.clear();
    spillIndex.clear();
    rebuildBounds();
    return had;
  }
  std::sort(pass.formulas.begin(), pass.formulas.end());
  const size_t n = pass.formulas.size();
  pass.indexOf.reserve(n);
  for (size_t i = 0; i < n; ++i) pass.indexOf.emplace(pass.formulas[i], int32_t(i));
  pass.dependents.resize(n);
  pass.waiting.assign(n, 0);

  for (size_t i = 0; i < n; ++i) {
    const Formula& formula = compile(cells.at(pass.formulas[i]).input);
    if (!formula.root) continue;
    Ref self = refOfKey(pass.formulas[i]);
    bool readsItself = false;
    for (const Range& range : formula.refs) {
      Span rows = clip(range.from.row, range.to.row, usedRows);
      Span cols = clip(range.from.col, range.to.col, usedCols);
      addRangeEdges(pass, *this, int32_t(i), rows, cols);
      bool many = range.from.row != range.to.row || range.from.col != range.to.col;
      readsItself |= many && self.row >= rows.lo && self.row <= rows.hi && self.col >= cols.lo &&
                     self.col <= cols.hi;
    }
    // A range over the formula's own cell would read its previous value and
    // grow at every recalculation: it is a cycle of one, never released. (A
    // one-cell reference to itself is the evaluator's to report.)
    if (readsItself) ++pass.waiting[i];
  }

  std::deque<int32_t> queue;
  for (size_t i = 0; i < n; ++i)
    if (pass.waiting[i] == 0) queue.push_back(int32_t(i));
  std::vector<bool> processed(n, false);
  while (!queue.empty()) {
    int32_t i = queue.front();
    queue.pop_front();
    processed[size_t(i)] = true;
    Cell& cell = cells.at(pass.formulas[size_t(i)]);
    cell.value = evaluateCell(*this, pass.spills, refOfKey(pass.formulas[size_t(i)]), cell.input);
    for (int32_t d : pass.dependents[size_t(i)])
      if (--pass.waiting[size_t(d)] == 0) queue.push_back(d);
  }
  // Whatever was never released sits on a cycle or behind one.
  for (size_t i = 0; i < n; ++i)
    if (!processed[i]) cells.at(pass.formulas[i]).value = Value::error("#CIRCULAR!");

  bool changed = pass.spills.size() != spills.size();
  for (const auto& [anchor, spill] : pass.spills) {
    if (changed) break;
    auto old = spills.find(anchor);
    changed = old == spills.end() || !sameExtent(old->second.area, spill.area);
  }
  spills = std::move(pass.spills);
  rebuildSpillIndex();
  rebuildBounds();
  return changed;
}

void Sheet::recalc() {
  for (int pass = 0; pass < kMaxPasses; ++pass)
    if (!recalcOnce()) break;
}

}  // namespace quern
