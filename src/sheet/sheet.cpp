#include "sheet/sheet.h"

#include <algorithm>
#include <atomic>

namespace quern {
namespace {

bool isFormulaText(const std::string& text) { return text.size() > 1 && text[0] == '='; }

// The value a typed constant stands for.
Value constantValue(const std::string& text) {
  if (text[0] == '\'') return Value::string(text.substr(1));
  double x = 0;
  if (parseNumber(text, &x)) return Value::number(x);
  std::string up = upperAscii(text);
  if (up == "TRUE") return Value::boolean(true);
  if (up == "FALSE") return Value::boolean(false);
  if (text[0] == '#') {
    for (const char* name : kErrorNames)
      if (up == name) return Value::error(name);
  }
  return Value::string(text);
}

// Adds delta to counts[i], growing the table as needed, and keeps *top one
// past the last non-zero entry.
void bump(std::vector<int32_t>& counts, int32_t* top, int32_t i, int delta) {
  if (size_t(i) >= counts.size()) counts.resize(std::max<size_t>(size_t(i) + 1, counts.size() * 2), 0);
  counts[size_t(i)] += delta;
  if (delta > 0) {
    *top = std::max(*top, i + 1);
  } else {
    while (*top > 0 && counts[size_t(*top - 1)] == 0) --*top;
  }
}

}  // namespace

Sheet::Sheet() = default;
Sheet::~Sheet() = default;
Sheet::Sheet(Sheet&&) noexcept = default;
Sheet& Sheet::operator=(Sheet&&) noexcept = default;

const Cell* Sheet::find(const Ref& ref) const {
  auto it = cells.find(cellKey(ref));
  return it == cells.end() ? nullptr : &it->second;
}

std::string Sheet::input(const Ref& ref) const {
  const Cell* c = find(ref);
  return c ? c->input : std::string();
}

Value Sheet::value(const Ref& ref) const {
  uint64_t key = cellKey(ref);
  auto it = cells.find(key);
  if (it != cells.end() && !it->second.input.empty()) return it->second.value;
  auto at = spillIndex.find(key);
  if (at == spillIndex.end()) return Value();
  auto sp = spills.find(at->second);
  if (sp == spills.end()) return Value();
  const Spill& s = sp->second;
  long dr = long(ref.row) - std::min(s.area.from.row, s.area.to.row);
  long dc = long(ref.col) - std::min(s.area.from.col, s.area.to.col);
  if (dr < 0 || dc < 0 || dr >= s.rows || dc >= s.cols) return Value();
  size_t i = size_t(dr * s.cols + dc);
  return i < s.values.size() ? s.values[i] : Value();
}

bool Sheet::inSpill(const Ref& ref, Ref* anchor) const {
  auto at = spillIndex.find(cellKey(ref));
  if (at == spillIndex.end()) return false;
  if (anchor) *anchor = refOfKey(at->second);
  return true;
}

const Spill* Sheet::spillAt(const Ref& ref) const {
  auto it = spills.find(cellKey(ref));
  if (it != spills.end()) return &it->second;
  auto at = spillIndex.find(cellKey(ref));
  if (at == spillIndex.end()) return nullptr;
  it = spills.find(at->second);
  return it == spills.end() ? nullptr : &it->second;
}

float Sheet::colWidth(int32_t col) const {
  auto it = colWidths.find(col);
  return it == colWidths.end() ? defaultColWidth : it->second;
}

float Sheet::rowHeight(int32_t row) const {
  auto it = rowHeights.find(row);
  return it == rowHeights.end() ? defaultRowHeight : it->second;
}

std::string Sheet::displayName() const {
  if (path.empty()) return "untitled";
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Block Sheet::read(const Range& range) const {
  auto span = [](int32_t a, int32_t b, int32_t used, int32_t* lo, int32_t* hi) {
    *lo = std::max(0, std::min(a, b));
    *hi = std::min(std::max(a, b), std::max(used - 1, *lo));
  };
  int32_t r0, r1, c0, c1;
  span(range.from.row, range.to.row, usedRows, &r0, &r1);
  span(range.from.col, range.to.col, usedCols, &c0, &c1);
  Block b;
  if (r1 < r0 || c1 < c0) {
    b.rows = b.cols = 1;
    b.values.resize(1);
    return b;
  }
  b.rows = r1 - r0 + 1;
  b.cols = c1 - c0 + 1;
  b.values.reserve(size_t(b.rows) * size_t(b.cols));
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) b.values.push_back(value(Ref{r, c}));
  return b;
}

Range Sheet::plotArea(const Ref& anchor, int width, int height) const {
  auto count = [](int32_t start, int size, int32_t limit, int maxCount, auto extent) {
    if (size <= 0) return 1;
    double sum = 0;
    int n = 0;
    while (true) {
      sum += extent(start + n);
      ++n;
      if (sum >= size || n >= maxCount || start + n > limit) break;
    }
    return n;
  };
  int cols = count(anchor.col, width, kMaxCol, 64, [this](int32_t c) { return colWidth(c); });
  int rows = count(anchor.row, height, kMaxRow, 256, [this](int32_t r) { return rowHeight(r); });
  return Range{anchor, Ref{anchor.row + rows - 1, anchor.col + cols - 1, false, false}};
}

bool Sheet::areaBlocked(const Ref& anchor, const Range& area) const {
  if (area.to.row > kMaxRow || area.to.col > kMaxCol) return true;
  int32_t r0 = std::min(area.from.row, area.to.row), r1 = std::max(area.from.row, area.to.row);
  int32_t c0 = std::min(area.from.col, area.to.col), c1 = std::max(area.from.col, area.to.col);
  uint64_t self = cellKey(anchor);
  // Walk whichever is smaller: the rectangle or the cells.
  if (uint64_t(r1 - r0 + 1) * uint64_t(c1 - c0 + 1) <= cells.size()) {
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) {
        uint64_t key = cellKey(r, c);
        if (key == self) continue;
        auto it = cells.find(key);
        if (it != cells.end() && !it->second.input.empty()) return true;
      }
    return false;
  }
  for (const auto& [key, cell] : cells) {
    if (key == self || cell.input.empty()) continue;
    Ref at = refOfKey(key);
    if (at.row >= r0 && at.row <= r1 && at.col >= c0 && at.col <= c1) return true;
  }
  return false;
}

void Sheet::setInput(const Ref& ref, const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
  if (t.empty()) {
    clearCell(ref);
    return;
  }
  uint64_t key = cellKey(ref);
  Cell& cell = cells[key];
  if (cell.input.empty()) countInput(ref, +1);
  cell.input = t;
  if (!isFormulaText(t)) {
    if (spills.erase(key)) rebuildSpillIndex();
    cell.value = constantValue(t);
  }
  changed();
}

bool Sheet::removeCell(uint64_t key) {
  auto it = cells.find(key);
  if (it == cells.end()) return false;
  if (!it->second.input.empty()) countInput(refOfKey(key), -1);
  cells.erase(it);
  if (spills.erase(key)) rebuildSpillIndex();
  return true;
}

void Sheet::clearCell(const Ref& ref) {
  if (removeCell(cellKey(ref))) changed();
}

void Sheet::clearRange(const Range& range) {
  int32_t r0 = std::max(0, std::min(range.from.row, range.to.row));
  int32_t r1 = std::max(range.from.row, range.to.row);
  int32_t c0 = std::max(0, std::min(range.from.col, range.to.col));
  int32_t c1 = std::max(range.from.col, range.to.col);
  bool removed = false;
  if (uint64_t(r1 - r0 + 1) * uint64_t(c1 - c0 + 1) <= cells.size()) {
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) removed |= removeCell(cellKey(r, c));
  } else {
    std::vector<uint64_t> doomed;
    for (const auto& entry : cells) {
      Ref at = refOfKey(entry.first);
      if (at.row >= r0 && at.row <= r1 && at.col >= c0 && at.col <= c1) doomed.push_back(entry.first);
    }
    for (uint64_t key : doomed) removed |= removeCell(key);
  }
  if (removed) changed();
}

void Sheet::clearAll() {
  cells.clear();
  spills.clear();
  spillIndex.clear();
  notes.clear();
  rowInputs_.clear();
  colInputs_.clear();
  inputRows_ = inputCols_ = 0;
  usedRows = usedCols = 0;
  dirty = true;
  bumpRevision();
}

Cell& Sheet::edit(const Ref& ref) { return cells[cellKey(ref)]; }

void Sheet::setColWidth(int32_t col, float width) {
  colWidths[col] = std::clamp(width, 24.0f, 900.0f);
  dirty = true;
}

void Sheet::setRowHeight(int32_t row, float height) {
  rowHeights[row] = std::clamp(height, 12.0f, 400.0f);
  dirty = true;
}

void Sheet::clearColWidth(int32_t col) {
  if (colWidths.erase(col)) dirty = true;
}

void Sheet::clearRowHeight(int32_t row) {
  if (rowHeights.erase(row)) dirty = true;
}

void Sheet::note(const std::string& message) {
  if (message.empty()) return;
  notes.push_back(message);
  if (notes.size() >= 401) notes.erase(notes.begin(), notes.begin() + 200);
}

void Sheet::countInput(const Ref& ref, int delta) {
  bump(rowInputs_, &inputRows_, ref.row, delta);
  bump(colInputs_, &inputCols_, ref.col, delta);
}

// Bounds from the input counters plus the corners of every spill; spills are
// few next to cells, so they are walked each time.
void Sheet::updateBounds() {
  int32_t rows = inputRows_, cols = inputCols_;
  for (const auto& entry : spills) {
    const Range& a = entry.second.area;
    rows = std::max({rows, a.from.row + 1, a.to.row + 1});
    cols = std::max({cols, a.from.col + 1, a.to.col + 1});
  }
  usedRows = rows;
  usedCols = cols;
}

void Sheet::bumpRevision() {
  static std::atomic<uint64_t> counter{0};
  revision = ++counter;
}

void Sheet::changed() {
  dirty = true;
  bumpRevision();
  updateBounds();
  if (autoRecalc) recalc();
}

void Sheet::rebuildBounds() {
  rowInputs_.clear();
  colInputs_.clear();
  inputRows_ = inputCols_ = 0;
  for (const auto& [key, cell] : cells)
    if (!cell.input.empty()) countInput(refOfKey(key), +1);
  updateBounds();
}

void Sheet::rebuildSpillIndex() {
  spillIndex.clear();
  for (const auto& [anchor, spill] : spills) {
    const Range& a = spill.area;
    int32_t r0 = std::min(a.from.row, a.to.row), r1 = std::max(a.from.row, a.to.row);
    int32_t c0 = std::min(a.from.col, a.to.col), c1 = std::max(a.from.col, a.to.col);
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) {
        uint64_t key = cellKey(r, c);
        if (key != anchor) spillIndex[key] = anchor;
      }
  }
}

bool Sheet::reflowPlots() {
  bool moved = false;
  for (auto& [anchor, spill] : spills) {
    if (spill.plotPath.empty()) continue;
    Range area = plotArea(spill.area.from, spill.plotWidth, spill.plotHeight);
    if (area.to.row == spill.area.to.row && area.to.col == spill.area.to.col) continue;
    if (areaBlocked(spill.area.from, area)) continue;
    spill.area = area;
    moved = true;
  }
  if (moved) {
    rebuildSpillIndex();
    rebuildBounds();
  }
  return moved;
}

}  // namespace quern
