// Recalculation: formula cells evaluated in an order drawn from the ranges
// they reference, arrays and plots placed as spills, cycles marked. A full
// run evaluates every formula; an incremental run only the formulas an edit
// reaches, directly, through ranges or through spills.
#include <algorithm>
#include <cstdlib>
#include <deque>

#include "formula/eval.h"
#include "recalc/recalc_state.h"

namespace quern {

namespace {

constexpr int kMaxPasses = 3;

struct Span {
  int32_t lo, hi;
};

// A range's rows or columns, clipped to the used area.
Span clip(int32_t a, int32_t b, int32_t used) {
  int32_t lo = std::max(0, std::min(a, b));
  return Span{lo, std::min(std::max(a, b), std::max(used - 1, lo))};
}

Range placedAt(const Range& range, const Ref& origin, const Ref& cell) {
  auto move = [&](const Ref& r) {
    Ref p = r;
    if (!p.rowAbs) p.row += cell.row - origin.row;
    if (!p.colAbs) p.col += cell.col - origin.col;
    return p;
  };
  return Range{move(range.from), move(range.to)};
}

Range spillArea(const Ref& cell, int64_t rows, int64_t cols) {
  // Sizes past the sheet's edge are kept past it, without overflowing, so
  // that the area counts as blocked.
  int64_t lastRow = std::min<int64_t>(cell.row + rows - 1, int64_t(kMaxRow) + 1);
  int64_t lastCol = std::min<int64_t>(cell.col + cols - 1, int64_t(kMaxCol) + 1);
  return Range{cell, Ref{int32_t(lastRow), int32_t(lastCol), false, false}};
}

bool sameArea(const Range& a, const Range& b) {
  return a.from.row == b.from.row && a.from.col == b.from.col && a.to.row == b.to.row &&
         a.to.col == b.to.col;
}

bool sameExtent(const Range& a, const Range& b) {
  return std::abs(a.to.row - a.from.row) == std::abs(b.to.row - b.from.row) &&
         std::abs(a.to.col - a.from.col) == std::abs(b.to.col - b.from.col);
}

// What evaluating one formula cell gave: its value and, when it made an
// array or a plot that fits, the spill to place.
struct Outcome {
  Value value;
  bool spills = false;
  bool blocked = false;  // an array or plot that did not fit
  Spill spill;
  std::string reason;   // an error's message, when the evaluation gave one
};

// Keeps or forgets the message behind a formula's error.
void keepReason(RecalcState& state, uint64_t key, Outcome& out) {
  if (out.value.isError() && !out.reason.empty())
    state.reasons[key] = std::move(out.reason);
  else
    state.reasons.erase(key);
}

Outcome evaluate(Sheet& sheet, const SharedFormula& f, const Ref& cell) {
  Outcome out;
  if (!f.formula.root) {
    out.value = Value::error("#SYNTAX!");
    return out;
  }
  EvalContext ctx;
  ctx.sheet = &sheet;
  ctx.cell = cell;
  ctx.rowShift = cell.row - f.origin.row;
  ctx.colShift = cell.col - f.origin.col;
  out.value = f.formula.eval(ctx);
  for (const std::string& message : ctx.notes) sheet.note(refName(cell) + ": " + message);
  if (out.value.isError() && !ctx.notes.empty()) out.reason = ctx.notes.back();
  Spill& spill = out.spill;
  if (!ctx.plotPath.empty()) {
    spill.area = sheet.plotArea(cell, ctx.plotWidth, ctx.plotHeight);
    spill.rows = spill.cols = 1;
    spill.values = {Value::string("[plot]")};
    spill.plotPath = ctx.plotPath;
    spill.plotWidth = ctx.plotWidth;
    spill.plotHeight = ctx.plotHeight;
  } else if (ctx.spillRows >= 1 && ctx.spillCols >= 1 && !(ctx.spillRows == 1 && ctx.spillCols == 1)) {
    // An array whose size does not match its values cannot be placed.
    if (uint64_t(ctx.spillRows) * uint64_t(ctx.spillCols) != ctx.spill.size()) {
      out.value = Value::error("#VALUE!");
      return out;
    }
    spill.area = spillArea(cell, ctx.spillRows, ctx.spillCols);
    spill.rows = ctx.spillRows;
    spill.cols = ctx.spillCols;
    spill.values = std::move(ctx.spill);
    spill.names = std::move(ctx.spillNames);
  } else {
    return out;
  }
  if (sheet.areaBlocked(cell, spill.area)) {
    out.value = Value::error("#SPILL!");
    out.blocked = true;
    return out;
  }
  out.value = spill.values.empty() ? Value() : spill.values[0];
  out.spills = true;
  return out;
}

// Brings the formula registrations up to date with the inputs changed since
// the last run: all of them when the sheet asks for it, else the journal.
// Returns the changed cells (none after a rebuild).
std::vector<uint64_t> syncFormulas(Sheet& sheet, RecalcState& state) {
  std::vector<uint64_t> changes;
  if (!state.ready || sheet.changedAll()) {
    clearFormulas(state);
    state.circular.clear();
    state.spillBlocked.clear();
    state.reasons.clear();
    const auto& columns = sheet.store().columns();
    // Tables sized once: a large sheet would otherwise rehash them repeatedly.
    size_t formulas = 0;
    for (const CellStore::Column& column : columns)
      for (const CellStore::Slot& slot : column.slots) formulas += (slot.flags & CellStore::kFormula) != 0;
    state.formulaOf.reserve(formulas);
    for (size_t c = 0; c < columns.size() && formulas > 0; ++c)
      for (size_t i = 0; i < columns[c].size(); ++i) {
        const CellStore::Slot& slot = columns[c].slots[i];
        if (!(slot.flags & CellStore::kFormula)) continue;
        attachFormula(state, cellKey(columns[c].row(i), int32_t(c)), sheet.store().input(slot));
      }
    state.ready = false;
  } else {
    changes = sheet.changedInputs();
    std::sort(changes.begin(), changes.end());
    changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
    for (uint64_t key : changes) {
      detachFormula(state, key);
      Ref at = refOfKey(key);
      const CellStore::Slot* slot = sheet.store().find(at.row, at.col);
      if (slot && (slot->flags & CellStore::kFormula)) {
        attachFormula(state, key, sheet.store().input(*slot));
      } else {
        state.circular.erase(key);
        state.spillBlocked.erase(key);
        state.reasons.erase(key);
      }
    }
  }
  sheet.forgetChanges();
  return changes;
}

// The dependency graph of one run over a list of formula cells: edges from
// each formula to the formulas that read it, released in order.
struct Graph {
  std::vector<uint64_t> formulas;                 // cell keys, sorted
  std::vector<std::pair<int32_t, int32_t>> edges;  // (from, to)
  std::vector<int32_t> waiting;                    // unresolved dependencies
  std::vector<bool> blocked;                       // behind a cycle outside the run

  void add(int32_t from, int32_t to) {
    if (from < 0 || from == to) return;
    edges.emplace_back(from, to);
    ++waiting[size_t(to)];
  }
  // The index of a formula cell in the run, -1 when it is not in it. A
  // search of the sorted keys: a hash table of them costs more to build than
  // the lookups save.
  int32_t indexOf(uint64_t key) const {
    auto it = std::lower_bound(formulas.begin(), formulas.end(), key);
    return it != formulas.end() && *it == key ? int32_t(it - formulas.begin()) : -1;
  }
};

// The formula in the run that stands behind an address: the formula cell
// there, or else the anchor of the spill covering it. -1 for none; *outside
// gets a formula cell outside the run.
int32_t sourceAt(const Graph& g, const Sheet& sheet, uint64_t key, uint64_t* outside) {
  int32_t f = g.indexOf(key);
  if (f >= 0) return f;
  auto s = sheet.spillIndex.empty() ? sheet.spillIndex.end() : sheet.spillIndex.find(key);
  if (s != sheet.spillIndex.end()) {
    int32_t a = g.indexOf(s->second);
    if (a >= 0) return a;
    *outside = s->second;
    return -1;
  }
  *outside = key;
  return -1;
}

// Edges from one referenced rectangle into formula i, in reading order (row
// by row, left to right). A large, sparse rectangle is searched through the
// run's formulas and the spilled cells instead of address by address. A
// formula outside the run that sits on or behind a cycle blocks i.
void addRangeEdges(Graph& g, const Sheet& sheet, const RecalcState& state, bool partial, int32_t i,
                   Span rows, Span cols) {
  auto visit = [&](uint64_t key) {
    uint64_t outside = UINT64_MAX;
    int32_t j = sourceAt(g, sheet, key, &outside);
    if (j >= 0) {
      g.add(j, i);
    } else if (partial && outside != UINT64_MAX && state.circular.count(outside) && outside != g.formulas[size_t(i)]) {
      g.blocked[size_t(i)] = true;
    }
  };
  uint64_t area = uint64_t(rows.hi - rows.lo + 1) * uint64_t(cols.hi - cols.lo + 1);
  size_t sparse = g.formulas.size() + sheet.spillIndex.size() + (partial ? state.circular.size() : 0);
  if (area <= sparse) {
    for (int32_t r = rows.lo; r <= rows.hi; ++r)
      for (int32_t c = cols.lo; c <= cols.hi; ++c) visit(cellKey(r, c));
    return;
  }
  auto inside = [&](uint64_t key) {
    Ref at = refOfKey(key);
    return at.row >= rows.lo && at.row <= rows.hi && at.col >= cols.lo && at.col <= cols.hi;
  };
  std::vector<uint64_t> hits;
  for (uint64_t key : g.formulas)
    if (inside(key)) hits.push_back(key);
  for (const auto& entry : sheet.spillIndex)
    if (inside(entry.first) && g.indexOf(entry.first) < 0) hits.push_back(entry.first);
  if (partial)
    for (uint64_t key : state.circular)
      if (inside(key) && g.indexOf(key) < 0) hits.push_back(key);
  std::sort(hits.begin(), hits.end(), [](uint64_t x, uint64_t y) {
    Ref a = refOfKey(x), b = refOfKey(y);
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  for (uint64_t key : hits) visit(key);
}

void buildEdges(Graph& g, const Sheet& sheet, const RecalcState& state, bool partial) {
  const size_t n = g.formulas.size();
  g.waiting.assign(n, 0);
  g.blocked.assign(n, false);
  for (size_t i = 0; i < n; ++i) {
    const SharedFormula* f = sharedOf(state, g.formulas[i]);
    if (!f || !f->formula.root) continue;
    Ref self = refOfKey(g.formulas[i]);
    bool readsItself = false;
    for (const Range& written : f->formula.refs) {
      Range range = placedAt(written, f->origin, self);
      Span rows = clip(range.from.row, range.to.row, sheet.usedRows);
      Span cols = clip(range.from.col, range.to.col, sheet.usedCols);
      addRangeEdges(g, sheet, state, partial, int32_t(i), rows, cols);
      bool many = range.from.row != range.to.row || range.from.col != range.to.col;
      readsItself |= many && self.row >= rows.lo && self.row <= rows.hi && self.col >= cols.lo &&
                     self.col <= cols.hi;
    }
    // A range over the formula's own cell would read its previous value and
    // grow at every recalculation: it is a cycle of one, never released. (A
    // one-cell reference to itself is the evaluator's to report.)
    if (readsItself || g.blocked[i]) ++g.waiting[i];
  }
}

// Evaluates the graph's formulas in dependency order. Every outcome goes to
// place(index, outcome); the indices never released are returned.
template <class Place>
std::vector<int32_t> run(Graph& g, Sheet& sheet, const RecalcState& state, Place place) {
  const size_t n = g.formulas.size();
  // Edges grouped by their source, in the order they were added.
  std::vector<int32_t> start(n + 1, 0), targets(g.edges.size());
  for (const auto& e : g.edges) ++start[size_t(e.first) + 1];
  for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  for (const auto& e : g.edges) targets[size_t(fill[size_t(e.first)]++)] = e.second;
  std::vector<std::pair<int32_t, int32_t>>().swap(g.edges);

  std::deque<int32_t> queue;
  for (size_t i = 0; i < n; ++i)
    if (g.waiting[i] == 0) queue.push_back(int32_t(i));
  std::vector<bool> processed(n, false);
  while (!queue.empty()) {
    int32_t i = queue.front();
    queue.pop_front();
    processed[size_t(i)] = true;
    uint64_t key = g.formulas[size_t(i)];
    place(i, evaluate(sheet, *sharedOf(state, key), refOfKey(key)));
    for (int32_t k = start[size_t(i)]; k < start[size_t(i) + 1]; ++k) {
      int32_t d = targets[size_t(k)];
      if (--g.waiting[size_t(d)] == 0) queue.push_back(d);
    }
  }
  std::vector<int32_t> stuck;
  for (size_t i = 0; i < n; ++i)
    if (!processed[i]) stuck.push_back(int32_t(i));
  return stuck;
}

void rememberLayout(const Sheet& sheet, RecalcState& state) {
  state.spillAreas.clear();
  for (const auto& [anchor, spill] : sheet.spills) state.spillAreas.emplace(anchor, spill.area);
  state.usedRows = sheet.usedRows;
  state.usedCols = sheet.usedCols;
}

}  // namespace

bool Sheet::recalcOnce() {
  bumpRevision();
  RecalcState& state = recalcStateOf(*this);
  syncFormulas(*this, state);
  Graph g;
  g.formulas.reserve(state.formulaOf.size());
  for (const auto& entry : state.formulaOf) g.formulas.push_back(entry.first);
  std::sort(g.formulas.begin(), g.formulas.end());
  state.circular.clear();
  state.spillBlocked.clear();
  buildEdges(g, *this, state, false);

  std::unordered_map<uint64_t, Spill> fresh;
  std::vector<int32_t> stuck = run(g, *this, state, [&](int32_t i, Outcome out) {
    uint64_t key = g.formulas[size_t(i)];
    Ref cell = refOfKey(key);
    setComputedValue(cell, out.value);
    keepReason(state, key, out);
    if (out.blocked) state.spillBlocked.insert(key);
    if (!out.spills) return;
    // Over the old spill at once when the area is unchanged, so that readers
    // ordered after the anchor see this pass's values.
    auto old = spills.find(key);
    if (old != spills.end() && sameArea(old->second.area, out.spill.area)) old->second = out.spill;
    fresh[key] = std::move(out.spill);
  });
  // Whatever was never released sits on a cycle or behind one.
  for (int32_t i : stuck) {
    setComputedValue(refOfKey(g.formulas[size_t(i)]), Value::error("#CIRCULAR!"));
    state.circular.insert(g.formulas[size_t(i)]);
    state.reasons.erase(g.formulas[size_t(i)]);
  }

  bool changed = fresh.size() != spills.size();
  for (const auto& [anchor, spill] : fresh) {
    if (changed) break;
    auto old = spills.find(anchor);
    changed = old == spills.end() || !sameExtent(old->second.area, spill.area);
  }
  std::vector<uint64_t> gone;
  for (const auto& entry : spills)
    if (!fresh.count(entry.first)) gone.push_back(entry.first);
  for (uint64_t anchor : gone) removeSpill(anchor);
  for (auto& [anchor, spill] : fresh) placeSpill(anchor, std::move(spill));
  rememberLayout(*this, state);
  state.ready = true;
  return changed;
}

void Sheet::recalc() {
  for (int pass = 0; pass < kMaxPasses; ++pass)
    if (!recalcOnce()) break;
}

void Sheet::recalcChanged() {
  RecalcState& state = recalcStateOf(*this);
  if (!state.ready || changedAll()) {
    recalc();
    return;
  }
  ensureReaders(state);  // before the changed formulas detach from it
  std::vector<uint64_t> changes = syncFormulas(*this, state);

  // The addresses whose values may have changed, and the formulas to rerun.
  std::vector<uint64_t> frontier = changes;
  std::unordered_set<uint64_t> dirtySet;
  std::vector<uint64_t> dirty;
  auto addFormula = [&](uint64_t key) {
    if (!state.formulaOf.count(key) || !dirtySet.insert(key).second) return;
    dirty.push_back(key);
    frontier.push_back(key);
    auto sp = spills.find(key);
    if (sp == spills.end()) return;
    forEachKeyIn(sp->second.area, [&](uint64_t cell) { frontier.push_back(cell); });
  };
  for (uint64_t key : changes) {
    addFormula(key);
    Ref anchor;
    if (inSpill(refOfKey(key), &anchor)) addFormula(cellKey(anchor));  // typed into a spill
  }
  // Spills taken away with the cell or input that made them.
  for (const auto& [anchor, area] : state.spillAreas) {
    auto now = spills.find(anchor);
    if (now != spills.end() && sameArea(now->second.area, area)) continue;
    forEachKeyIn(area, [&](uint64_t cell) { frontier.push_back(cell); });
  }
  // A formula whose array did not fit may fit now; the clock has moved.
  for (uint64_t key : state.spillBlocked) addFormula(key);
  for (uint64_t key : state.volatiles) addFormula(key);
  // Ranges are read clipped to the used area: when it moves, every range
  // reaching past its smaller extent reads a differently sized block.
  if (usedRows != state.usedRows || usedCols != state.usedCols) {
    int32_t rows = std::min(usedRows, state.usedRows), cols = std::min(usedCols, state.usedCols);
    auto reaches = [&](const RangeReader& r) { return r.r1 >= rows || r.c1 >= cols; };
    for (const auto& entry : state.columnReaders)
      for (const RangeReader& r : entry.second)
        if (reaches(r)) addFormula(r.reader);
    for (const RangeReader& r : state.wideReaders)
      if (reaches(r)) addFormula(r.reader);
  }
  while (!frontier.empty()) {
    uint64_t key = frontier.back();
    frontier.pop_back();
    forEachReader(state, key, addFormula);
  }
  if (dirty.empty()) {
    rememberLayout(*this, state);
    return;
  }

  bumpRevision();
  Graph g;
  g.formulas = std::move(dirty);
  std::sort(g.formulas.begin(), g.formulas.end());
  buildEdges(g, *this, state, true);
  bool reshaped = false;
  std::vector<int32_t> stuck = run(g, *this, state, [&](int32_t i, Outcome out) {
    uint64_t key = g.formulas[size_t(i)];
    setComputedValue(refOfKey(key), out.value);
    keepReason(state, key, out);
    state.circular.erase(key);
    if (out.blocked) {
      state.spillBlocked.insert(key);
    } else {
      state.spillBlocked.erase(key);
    }
    auto old = spills.find(key);
    if (!out.spills) {
      reshaped |= old != spills.end();
    } else if (old == spills.end() || !sameArea(old->second.area, out.spill.area)) {
      reshaped = true;
    } else {
      old->second = std::move(out.spill);
    }
  });
  for (int32_t i : stuck) {
    uint64_t key = g.formulas[size_t(i)];
    setComputedValue(refOfKey(key), Value::error("#CIRCULAR!"));
    state.circular.insert(key);
    state.spillBlocked.erase(key);
    state.reasons.erase(key);
    reshaped |= spills.count(key) > 0;
  }
  // A spill that appears, goes or changes shape moves what its neighbours
  // read and may block or free others: the full passes settle that.
  if (reshaped) {
    recalc();
    return;
  }
  rememberLayout(*this, state);
}

}  // namespace quern
