/*
 * Keeps a sheet's cells in a column-wise store with per-cell attributes in a side map, and lays
 * spills (arrays and plots placed from an anchor cell) over them through spillIndex, which maps
 * each covered address to its anchor. Reads try a cell's stored input first and fall back to the
 * spill covering that address. Per-row and per-column counts of inputs and of spill corners, kept
 * by bump, let usedRows and usedCols follow edits without a rescan; rebuildBounds recomputes them
 * from scratch. Edits record changed keys for incremental recalculation and mark revisions, which
 * revision and contentRevision number only when asked.
 */
#include "sheet/sheet.h"

#include <algorithm>
#include <atomic>

namespace quern {
namespace {

// A lone "=" counts as plain text, not as an empty formula.
bool isFormulaText(std::string_view text) { return text.size() > 1 && text[0] == '='; }

// Adds delta to counts[i], growing the table as needed, and keeps *top one
// past the last non-zero entry.
void bump(std::vector<int32_t>& counts, int32_t* top, int32_t i, int delta) {
  // The table grows to at least double its size, so raising indices one at a time costs amortised
  // constant time.
  if (size_t(i) >= counts.size()) counts.resize(std::max<size_t>(size_t(i) + 1, counts.size() * 2), 0);
  counts[size_t(i)] += delta;
  // Adding can only raise the top. Removing walks the top back past trailing zeros: with counts
  // {2,0,1} and top 3, taking 1 from index 2 leaves a top of 1.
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

// Builds a copy of the cell. The input is copied out of the store, and attributes are read from
// attrs_ only when the slot's kAttrs flag is set; otherwise those fields keep Cell's own values.
std::optional<Cell> Sheet::find(const Ref& ref) const {
  const CellStore::Slot* slot = store_.find(ref.row, ref.col);
  if (!slot) return std::nullopt;
  Cell cell;
  cell.input = std::string(store_.input(*slot));
  cell.value = store_.value(*slot);
  if (slot->flags & CellStore::kAttrs) {
    const CellAttrs& a = attrs_.at(cellKey(ref));
    cell.rotate = a.rotate;
    cell.decimals = a.decimals;
    cell.bold = a.bold;
    cell.format = a.format;
  }
  return cell;
}

std::string Sheet::input(const Ref& ref) const { return std::string(inputView(ref)); }

// Returns a view into the store's text rather than a copy, and an empty view when no cell is
// stored.
std::string_view Sheet::inputView(const Ref& ref) const {
  const CellStore::Slot* slot = store_.find(ref.row, ref.col);
  return slot ? store_.input(*slot) : std::string_view();
}

CellAttrs Sheet::attrs(const Ref& ref) const {
  const CellStore::Slot* slot = store_.find(ref.row, ref.col);
  // attrs_.at is reached only when the flag is set; edit sets the flag and the map entry together,
  // and forgetCell clears the entry.
  if (!slot || !(slot->flags & CellStore::kAttrs)) return CellAttrs{};
  return attrs_.at(cellKey(ref));
}

// Visits column by column and, within a column, in the store's row order; each cell is handed over
// as a copy built by find.
void Sheet::forEachCell(const std::function<void(const Ref&, const Cell&)>& visit) const {
  const auto& columns = store_.columns();
  for (size_t c = 0; c < columns.size(); ++c)
    for (size_t i = 0; i < columns[c].size(); ++i) {
      Ref ref{columns[c].row(i), int32_t(c), false, false};
      // Dereferenced without a check because the address comes from a slot that is stored.
      visit(ref, *find(ref));
    }
}

bool Sheet::anyBold() const {
  for (const auto& [key, a] : attrs_)
    if (a.bold) return true;
  return false;
}

// A stored cell with input wins over any spill covering it. A slot without input, such as one made
// by edit for attributes only, falls through to the spill lookup.
Value Sheet::value(const Ref& ref) const {
  const CellStore::Slot* slot = store_.find(ref.row, ref.col);
  if (slot && slot->hasInput()) return store_.value(*slot);
  if (spillIndex.empty()) return Value();
  auto at = spillIndex.find(cellKey(ref));
  if (at == spillIndex.end()) return Value();
  auto sp = spills.find(at->second);
  if (sp == spills.end()) return Value();
  const Spill& s = sp->second;
  // Offsets are measured from the area's top-left corner and index the values row by row. In a 2x3
  // spill at B2, cell D3 has dr = 1 and dc = 2 and reads values[1*3 + 2], which is values[5].
  long dr = long(ref.row) - std::min(s.area.from.row, s.area.to.row);
  long dc = long(ref.col) - std::min(s.area.from.col, s.area.to.col);
  // Cells of the area beyond rows × cols read as empty. This happens with a plot, whose area is
  // larger than its single value.
  if (dr < 0 || dc < 0 || dr >= s.rows || dc >= s.cols) return Value();
  size_t i = size_t(dr * s.cols + dc);
  return i < s.values.size() ? s.values[i] : Value();
}

// Only covered cells are indexed, never the anchor itself, so this is false at an anchor.
bool Sheet::inSpill(const Ref& ref, Ref* anchor) const {
  auto at = spillIndex.find(cellKey(ref));
  if (at == spillIndex.end()) return false;
  if (anchor) *anchor = refOfKey(at->second);
  return true;
}

// Tries the address as an anchor first, then as a cell covered by a spill.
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
  // Both slash kinds count as separators, so a Windows-style path also yields just its file name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// A range with its corners ordered and inside the sheet.
void ordered(const Range& range, int32_t* r0, int32_t* r1, int32_t* c0, int32_t* c1) {
  *r0 = std::clamp(std::min(range.from.row, range.to.row), 0, kMaxRow);
  *r1 = std::clamp(std::max(range.from.row, range.to.row), 0, kMaxRow);
  *c0 = std::clamp(std::min(range.from.col, range.to.col), 0, kMaxCol);
  *c1 = std::clamp(std::max(range.from.col, range.to.col), 0, kMaxCol);
}

Range rangeOf(int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
  return Range{Ref{r0, c0, false, false}, Ref{r1, c1, false, false}};
}

}  // namespace

Range Sheet::usedPart(const Range& range) const {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  // Clipped to the used area, but never to less than one row or column. A1:Z1000 with 10 used rows
  // and 3 used columns gives A1:C10, and a range lying wholly below the used rows keeps its first
  // row.
  return rangeOf(r0, std::min(r1, std::max(usedRows - 1, r0)), c0, std::min(c1, std::max(usedCols - 1, c0)));
}

Range Sheet::dataExtent(const Range& range) const {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  // The extent starts as the range's top-left cell, so a range with no data gives that single
  // cell. Each column is searched from the bottom of the range upward for its last stored input,
  // and lastCol becomes the rightmost column that has one.
  int32_t lastRow = r0, lastCol = c0;
  const auto& columns = store_.columns();
  for (int32_t c = c0; c <= c1 && size_t(c) < columns.size(); ++c) {
    const CellStore::Column& col = columns[size_t(c)];
    const size_t first = col.firstFrom(r0);
    for (size_t i = col.firstFrom(r1 + 1); i > first; --i) {
      if (!col.slots[i - 1].hasInput()) continue;
      lastRow = std::max(lastRow, col.row(i - 1));
      lastCol = c;
      break;
    }
  }
  for (const auto& [key, spill] : spills) {
    const Range& a = spill.area;
    const int32_t top = std::min(a.from.row, a.to.row), bottom = std::max(a.from.row, a.to.row);
    const int32_t left = std::min(a.from.col, a.to.col), right = std::max(a.from.col, a.to.col);
    // A spill widens the extent only by the part of its area that overlaps the range.
    if (bottom < r0 || top > r1 || right < c0 || left > c1) continue;
    lastRow = std::max(lastRow, std::min(bottom, r1));
    lastCol = std::max(lastCol, std::min(right, c1));
  }
  return rangeOf(r0, lastRow, c0, lastCol);
}

// Walks each column's stored rows in order; only the gaps between them are
// looked up in the spill index.
Block Sheet::read(const Range& range) const {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  Block b;
  // A range that lies wholly before row 0 or column 0 reads as one empty value instead of a block
  // of its clamped size.
  if (std::max(range.from.row, range.to.row) < 0 || std::max(range.from.col, range.to.col) < 0) {
    b.rows = b.cols = 1;
    b.values.resize(1);
    return b;
  }
  b.rows = r1 - r0 + 1;
  b.cols = c1 - c0 + 1;
  b.values.reserve(size_t(b.rows) * size_t(b.cols));
  // Row by row, each column's stored cells followed with a cursor, so the
  // block is written in order; an address with no stored input may still be
  // covered by a spill.
  const auto& columns = store_.columns();
  const bool spilled = !spillIndex.empty();
  // Each column of the range gets a cursor, started at firstFrom(r0). A cursor advances only when
  // its slot's row is the row being read, so stored cells are met in order without a search at
  // every address.
  std::vector<size_t> cursor(size_t(b.cols), 0);
  for (int32_t c = c0; c <= c1 && size_t(c) < columns.size(); ++c) {
    cursor[size_t(c - c0)] = columns[size_t(c)].firstFrom(r0);
  }
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) {
      const CellStore::Slot* slot = nullptr;
      if (size_t(c) < columns.size()) {
        const CellStore::Column& col = columns[size_t(c)];
        size_t& i = cursor[size_t(c - c0)];
        if (i < col.size() && col.row(i) == r) slot = &col.slots[i++];
      }
      // The spill lookup is skipped entirely when no spill exists.
      if (slot && slot->hasInput()) b.values.push_back(store_.value(*slot));
      else if (spilled) b.values.push_back(value(Ref{r, c}));
      else b.values.emplace_back();
    }
  return b;
}

Range Sheet::plotArea(const Ref& anchor, int width, int height) const {
  // Counts cells from start until their sizes add up to at least size, and also stops at maxCount
  // or at the sheet's last index; the result is at least 1. With a width of 200 and columns 80
  // wide, the sums 80, 160 and 240 give three columns.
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
  // A plot spans at most 64 columns and 256 rows.
  int cols = count(anchor.col, width, kMaxCol, 64, [this](int32_t c) { return colWidth(c); });
  int rows = count(anchor.row, height, kMaxRow, 256, [this](int32_t r) { return rowHeight(r); });
  return Range{anchor, Ref{anchor.row + rows - 1, anchor.col + cols - 1, false, false}};
}

bool Sheet::areaBlocked(const Ref& anchor, const Range& area) const {
  // An area ending past the sheet, as spillArea leaves oversized arrays, is always blocked.
  if (area.to.row > kMaxRow || area.to.col > kMaxCol) return true;
  int32_t r0 = std::min(area.from.row, area.to.row), r1 = std::max(area.from.row, area.to.row);
  int32_t c0 = std::max(0, std::min(area.from.col, area.to.col)), c1 = std::max(area.from.col, area.to.col);
  const auto& columns = store_.columns();
  for (int32_t c = c0; c <= c1 && size_t(c) < columns.size(); ++c) {
    const CellStore::Column& col = columns[size_t(c)];
    for (size_t i = col.firstFrom(r0); i < col.size() && col.row(i) <= r1; ++i) {
      if (!col.slots[i].hasInput()) continue;
      // The anchor's own formula does not block its spill.
      if (col.row(i) == anchor.row && c == anchor.col) continue;
      return true;
    }
  }
  return false;
}

void Sheet::storeInput(const Ref& ref, std::string_view text) {
  CellStore::Slot& slot = store_.insert(ref.row, ref.col);
  if (!slot.hasInput()) countInput(ref, +1);
  uint64_t key = cellKey(ref);
  noteChange(key);
  if (isFormulaText(text)) {
    // A formula keeps its previous value, and its spill, until recalculated;
    // a text value borrowed from the old input gets its own copy first.
    bool borrowed = slot.flags & CellStore::kTextFromInput;
    // The borrowed value is read and stored back while the old input is still in place, which is
    // why this comes before setInput.
    Value kept = borrowed ? store_.value(slot) : Value();
    slot.flags |= CellStore::kFormula;
    if (borrowed) store_.setValue(slot, kept);
    store_.setInput(slot, text);
    return;
  }
  // Any other input clears the formula flag and drops a spill anchored here, so the old array no
  // longer covers its neighbours.
  slot.flags &= uint8_t(~CellStore::kFormula);
  store_.setInput(slot, text);
  if (!spills.empty()) removeSpill(key);
  std::string_view kept = store_.input(slot);
  // When the store keeps no text, whether because the input was empty or the pool is full, the
  // value is reset to empty instead of being derived from it.
  if (kept.empty()) {
    store_.setValue(slot, Value());  // the pool is full: nothing was kept
    return;
  }
  store_.setConstant(slot);
}

// Everything the sheet keeps of a stored cell beside its slot, let go; the
// caller then erases the slot. False when no cell is stored there.
bool Sheet::forgetCell(const Ref& ref) {
  const CellStore::Slot* slot = store_.find(ref.row, ref.col);
  if (!slot) return false;
  const uint64_t key = cellKey(ref);
  // The input count is lowered only for a slot that had input, matching the raise in storeInput.
  if (slot->hasInput()) countInput(ref, -1);
  if (slot->flags & CellStore::kAttrs) attrs_.erase(key);
  noteChange(key);
  removeSpill(key);
  return true;
}

bool Sheet::removeCell(const Ref& ref) {
  if (!forgetCell(ref)) return false;
  store_.erase(ref.row, ref.col);
  return true;
}

bool Sheet::removeCells(int32_t col, const std::vector<int32_t>& rows) {
  std::vector<int32_t> present;
  for (int32_t row : rows)
    if (forgetCell(Ref{row, col, false, false})) present.push_back(row);
  // Every row is forgotten one by one; the rows that had a stored cell are then erased from the
  // column in a single call.
  store_.eraseRows(col, present);
  return !present.empty();
}

void Sheet::moveCells(const SheetShift& shift) {
  if (shift.count == 0) return;
  if (shift.cols)
    store_.shiftCols(shift.at, shift.count);
  else
    store_.shiftRows(shift.at, shift.count);
  // Maps a cell key along the moving axis. It returns false when the cell is deleted or pushed off
  // the sheet, and such a cell's attributes are dropped.
  auto moveKey = [&](uint64_t key, uint64_t* out) {
    Ref r = refOfKey(key);
    if (!shift.map(shift.cols ? r.col : r.row, shift.cols ? &r.col : &r.row)) return false;
    *out = cellKey(r);
    return true;
  };
  // Built into a new map because keys change, and a moved key could collide with one not yet
  // visited.
  std::unordered_map<uint64_t, CellAttrs> attrs;
  for (const auto& [key, a] : attrs_) {
    uint64_t moved;
    if (moveKey(key, &moved)) attrs.emplace(moved, a);
  }
  attrs_ = std::move(attrs);
  std::unordered_map<int32_t, float>& sizes = shift.cols ? colWidths : rowHeights;
  std::unordered_map<int32_t, float> kept;
  for (const auto& [index, size] : sizes) {
    int32_t moved;
    if (shift.map(index, &moved)) kept.emplace(moved, size);
  }
  sizes = std::move(kept);
  // Frozen rows take in rows inserted among them and lose those deleted.
  int32_t& frozen = shift.cols ? freezeCols : freezeRows;
  // Only a change before the frozen edge moves it. Deleting with at = 2 and count = -4 while 5
  // rows are frozen removes frozen rows 2 to 4: min(5, 6) - 2 = 3, leaving 2.
  if (shift.at < frozen) {
    if (shift.count > 0)
      frozen = int32_t(std::min<int64_t>(int64_t(frozen) + shift.count, shift.cols ? kMaxCol : kMaxRow));
    else
      frozen -= int32_t(std::min<int64_t>(frozen, int64_t(shift.at) - shift.count) - shift.at);
  }
  // A spill moves with its anchor, whole; recalculation places it again.
  std::unordered_map<uint64_t, Spill> moved;
  for (auto& [anchor, spill] : spills) {
    uint64_t to;
    // A spill whose anchor is deleted is dropped. Otherwise both corners move by the anchor's
    // offset and are clamped to the sheet.
    if (!moveKey(anchor, &to)) continue;
    const Ref was = refOfKey(anchor), now = refOfKey(to);
    const int32_t dr = now.row - was.row, dc = now.col - was.col;
    for (Ref* corner : {&spill.area.from, &spill.area.to}) {
      corner->row = std::clamp(corner->row + dr, 0, kMaxRow);
      corner->col = std::clamp(corner->col + dc, 0, kMaxCol);
    }
    moved.emplace(to, std::move(spill));
  }
  spills = std::move(moved);
  // The index, the bounds and the change journal are rebuilt in full, because any key may have
  // moved.
  rebuildSpillIndex();
  rebuildBounds();
  changed_.clear();
  changedAll_ = true;
  touch();
  bumpRevision();
}

void Sheet::setComputedValue(const Ref& ref, const Value& value) {
  CellStore::Slot* slot = store_.find(ref.row, ref.col);
  // Only an existing slot takes the value; an address with no stored cell is ignored.
  if (slot) store_.setValue(*slot, value);
}

void Sheet::clearAll() {
  store_.clear();
  attrs_.clear();
  spills.clear();
  spillIndex.clear();
  notes.clear();
  rowInputs_.clear();
  colInputs_.clear();
  inputRows_ = inputCols_ = 0;
  rowSpills_.clear();
  colSpills_.clear();
  spillRows_ = spillCols_ = 0;
  usedRows = usedCols = 0;
  changed_.clear();
  changedAll_ = true;
  touch();
  bumpRevision();
}

CellAttrs& Sheet::edit(const Ref& ref) {
  CellStore::Slot& slot = store_.insert(ref.row, ref.col);
  slot.flags |= CellStore::kAttrs;
  // The slot is created without input, so it adds nothing to the input counts. The content mark is
  // set before the change because the returned reference lets the caller write without any further
  // call.
  contentMoved_ = true;  // the caller is about to change them
  return attrs_[cellKey(ref)];
}

void Sheet::setColWidth(int32_t col, float width) {
  // Widths are held between 24 and 900.
  colWidths[col] = std::clamp(width, 24.0f, 900.0f);
  touch();
}

void Sheet::setRowHeight(int32_t row, float height) {
  // Heights are held between 12 and 400.
  rowHeights[row] = std::clamp(height, 12.0f, 400.0f);
  touch();
}

void Sheet::clearColWidth(int32_t col) {
  if (colWidths.erase(col)) touch();
}

void Sheet::clearRowHeight(int32_t row) {
  if (rowHeights.erase(row)) touch();
}

void Sheet::note(const std::string& message) {
  if (message.empty()) return;
  notes.push_back(message);
  // When the list reaches 401 notes, the oldest 200 are dropped, leaving 201, so at most 400
  // remain between calls.
  if (notes.size() >= 401) notes.erase(notes.begin(), notes.begin() + 200);
}

void Sheet::countInput(const Ref& ref, int delta) {
  bump(rowInputs_, &inputRows_, ref.row, delta);
  bump(colInputs_, &inputCols_, ref.col, delta);
  updateBounds();
}

uint64_t Sheet::revision() const {
  // The counter is static inside the function, so every Sheet shares it and numbers are unique
  // across sheets. A new number is drawn only when something has marked the revision as moved.
  static std::atomic<uint64_t> counter{0};
  if (revisionMoved_) {
    revision_ = ++counter;
    revisionMoved_ = false;
  }
  return revision_;
}

uint64_t Sheet::contentRevision() const {
  // This counter is separate from revision's, so a content number cannot be compared with a
  // revision number.
  static std::atomic<uint64_t> counter{0};
  if (contentMoved_) {
    content_ = ++counter;
    contentMoved_ = false;
  }
  return content_;
}

void Sheet::countSpill(const Range& a, int delta) {
  // A spill is counted only by its bottom and right extremes, clamped at 0, which is all usedRows
  // and usedCols need.
  bump(rowSpills_, &spillRows_, std::max({0, a.from.row, a.to.row}), delta);
  bump(colSpills_, &spillCols_, std::max({0, a.from.col, a.to.col}), delta);
  updateBounds();
}

void Sheet::updateBounds() {
  // The used area reaches as far as either stored input or a spill corner.
  usedRows = std::max(inputRows_, spillRows_);
  usedCols = std::max(inputCols_, spillCols_);
}

// The journal of changed inputs is what incremental recalculation starts
// from; past a limit (or before any recalculation) it gives up and asks for
// a full one, so a bulk load keeps no list.
void Sheet::noteChange(uint64_t key) {
  // Every change bumps the revision and sets the content mark, even when the journal has already
  // given way to a full recalculation.
  bumpRevision();
  contentMoved_ = true;
  if (changedAll_) return;
  // Past 100000 keys the journal is dropped, and the next recalculation has to be full.
  if (changed_.size() >= 100000) {
    changedAll_ = true;
    changed_.clear();
    changed_.shrink_to_fit();
    return;
  }
  changed_.push_back(key);
}

// Empties the journal and turns key-by-key listing back on, so later edits are recorded until the
// limit is reached again.
void Sheet::forgetChanges() {
  changed_.clear();
  changedAll_ = false;
}

CellStore& Sheet::beginFill(std::string text, int32_t columns) {
  store_.beginFill(std::move(text), columns);
  return store_;
}

// Row counts come from the caller. Column counts are taken as the number of slots in each
// non-empty column of the store.
void Sheet::endFill(std::vector<int32_t> cellsPerRow) {
  rowInputs_ = std::move(cellsPerRow);
  inputRows_ = int32_t(rowInputs_.size());
  while (inputRows_ > 0 && rowInputs_[size_t(inputRows_ - 1)] == 0) --inputRows_;
  colInputs_.clear();
  inputCols_ = 0;
  const auto& columns = store_.columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].empty()) continue;
    colInputs_.resize(c + 1, 0);
    colInputs_[c] = int32_t(columns[c].size());
    inputCols_ = int32_t(c) + 1;
  }
  updateBounds();
  changed_.clear();
  changedAll_ = true;
  touch();
  bumpRevision();
}

void Sheet::rebuildBounds() {
  rowInputs_.clear();
  colInputs_.clear();
  inputRows_ = inputCols_ = 0;
  rowSpills_.clear();
  colSpills_.clear();
  spillRows_ = spillCols_ = 0;
  const auto& columns = store_.columns();
  // countInput updates the bounds for every cell it counts; the final updateBounds covers a sheet
  // with no input and no spills.
  for (size_t c = 0; c < columns.size(); ++c)
    for (size_t i = 0; i < columns[c].size(); ++i)
      if (columns[c].slots[i].hasInput()) countInput(Ref{columns[c].row(i), int32_t(c)}, +1);
  for (const auto& entry : spills) countSpill(entry.second.area, +1);
  updateBounds();
}

// Where spill areas overlap, the spill anchored further right (then further
// down) owns the cell, whatever order the spills were placed in.
void Sheet::claimSpilled(uint64_t key, uint64_t anchor) {
  // Keys order by column, then row, so the larger anchor key is the spill further right, then
  // further down: where spills at B1 and A5 overlap, B1 wins.
  auto [it, fresh] = spillIndex.emplace(key, anchor);
  if (!fresh && it->second < anchor) it->second = anchor;
}

void Sheet::indexSpill(uint64_t anchor, const Spill& spill) {
  forEachKeyIn(spill.area, [&](uint64_t key) {
    // The anchor's own cell is left out of the index, because it holds the anchor's stored
    // formula.
    if (key != anchor) claimSpilled(key, anchor);
  });
}

// Takes out the entries that point at this anchor; where another spill's area
// overlaps, that spill gets the cell back.
void Sheet::unindexSpill(uint64_t anchor, const Spill& spill) {
  const Range& a = spill.area;
  int32_t r0 = std::min(a.from.row, a.to.row), r1 = std::max(a.from.row, a.to.row);
  int32_t c0 = std::min(a.from.col, a.to.col), c1 = std::max(a.from.col, a.to.col);
  // Only entries still owned by this anchor are erased; cells that another spill had won stay with
  // that spill.
  forEachKeyIn(a, [&](uint64_t key) {
    auto it = spillIndex.find(key);
    if (it != spillIndex.end() && it->second == anchor) spillIndex.erase(it);
  });
  // Every other spill that overlaps the freed rectangle reclaims its cells in the overlap, and
  // claimSpilled settles cells where several spills still meet. This scans all spills.
  for (const auto& [other, s] : spills) {
    if (other == anchor) continue;
    const Range& b = s.area;
    if (std::max(b.from.row, b.to.row) < r0 || std::min(b.from.row, b.to.row) > r1 ||
        std::max(b.from.col, b.to.col) < c0 || std::min(b.from.col, b.to.col) > c1)
      continue;
    for (int32_t r = std::max(r0, std::min(b.from.row, b.to.row)); r <= std::min(r1, std::max(b.from.row, b.to.row)); ++r)
      for (int32_t c = std::max(c0, std::min(b.from.col, b.to.col)); c <= std::min(c1, std::max(b.from.col, b.to.col)); ++c) {
        uint64_t key = cellKey(r, c);
        if (key != other) claimSpilled(key, other);
      }
  }
}

void Sheet::placeSpill(uint64_t anchor, Spill spill) {
  auto it = spills.find(anchor);
  if (it != spills.end()) {
    const Range& a = it->second.area;
    const Range& b = spill.area;
    if (a.from.row == b.from.row && a.from.col == b.from.col && a.to.row == b.to.row && a.to.col == b.to.col) {
      it->second = std::move(spill);  // same place: the index stands
      return;
    }
    // A spill that moves is removed first, which lowers the counts and frees its cells, before the
    // new area is counted and indexed.
    removeSpill(anchor);
  }
  countSpill(spill.area, +1);
  indexSpill(anchor, spill);
  spills.emplace(anchor, std::move(spill));
}

bool Sheet::removeSpill(uint64_t anchor) {
  auto it = spills.find(anchor);
  if (it == spills.end()) return false;
  // The spill is moved out and erased before unindexing, so the reclaim loop in unindexSpill sees
  // only the other spills.
  Spill old = std::move(it->second);
  spills.erase(it);
  countSpill(old.area, -1);
  unindexSpill(anchor, old);
  return true;
}

void Sheet::rebuildSpillIndex() {
  spillIndex.clear();
  // Because claimSpilled decides overlaps by key, the rebuilt index does not depend on the map's
  // iteration order.
  for (const auto& [anchor, spill] : spills) indexSpill(anchor, spill);
}

bool Sheet::reflowPlots() {
  // Moves are collected first and applied afterwards, because placeSpill changes spills and would
  // disturb a loop running over it.
  std::vector<std::pair<uint64_t, Range>> moves;
  for (const auto& [anchor, spill] : spills) {
    if (spill.plotPath.empty()) continue;
    Range area = plotArea(spill.area.from, spill.plotWidth, spill.plotHeight);
    // Only the far corner is compared, since plotArea starts the new area at the same anchor
    // corner.
    if (area.to.row == spill.area.to.row && area.to.col == spill.area.to.col) continue;
    // A plot whose new size would overlap stored input keeps its old area.
    if (areaBlocked(spill.area.from, area)) continue;
    moves.emplace_back(anchor, area);
  }
  for (const auto& [anchor, area] : moves) {
    // Copied, because placeSpill removes the stored spill before placing it in the new area.
    Spill spill = spills.at(anchor);
    spill.area = area;
    placeSpill(anchor, std::move(spill));
  }
  return !moves.empty();
}

}  // namespace quern
