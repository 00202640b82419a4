// Editing, navigation and undo: the cell editor, cursor moves, and the writes
// every user action goes through (put, putSize, putAttrs), recorded as steps.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/app.h"

namespace quern {

namespace {

// Steps kept on the undo stack, and how many of the oldest go when it overflows.
constexpr size_t kMaxSteps = 400;
constexpr size_t kTrimSteps = 200;

Ref clampRef(Ref r) {
  r.row = std::clamp(r.row, 0, kMaxRow);
  r.col = std::clamp(r.col, 0, kMaxCol);
  return r;
}

bool hasAttrs(const CellAttrs& c) {
  return c.bold || c.decimals >= 0 || !(c.rotate == 0) || c.format != NumberFormat::General;
}

// Floats compared as the undo model needs: a NaN differs from everything.
bool sameFloat(float a, float b) { return a == b; }

uint64_t sizeKey(bool isCol, int32_t index) { return (uint64_t(isCol) << 32) | uint32_t(index); }

bool hasOwnSize(const Sheet& sheet, bool isCol, int32_t index) {
  return isCol ? sheet.colWidths.count(index) != 0 : sheet.rowHeights.count(index) != 0;
}

float sizeOf(const Sheet& sheet, bool isCol, int32_t index) {
  return isCol ? sheet.colWidth(index) : sheet.rowHeight(index);
}

void setSize(Sheet& sheet, bool isCol, int32_t index, float size) {
  if (isCol)
    sheet.setColWidth(index, size);
  else
    sheet.setRowHeight(index, size);
}

void clearSize(Sheet& sheet, bool isCol, int32_t index) {
  if (isCol)
    sheet.clearColWidth(index);
  else
    sheet.clearRowHeight(index);
}

// Switches automatic recalculation off for a batch of writes; the owner
// recalculates once at the end.
class RecalcPause {
 public:
  explicit RecalcPause(Sheet& sheet) : sheet_(sheet), was_(sheet.autoRecalc) { sheet_.autoRecalc = false; }
  ~RecalcPause() { sheet_.autoRecalc = was_; }
  RecalcPause(const RecalcPause&) = delete;
  RecalcPause& operator=(const RecalcPause&) = delete;
  bool was() const { return was_; }

 private:
  Sheet& sheet_;
  bool was_;
};

// Line ends alone are no input: writing them empties the cell.
bool empties(const std::string& input) { return input.find_first_not_of("\r\n") == std::string::npos; }

// A cell with no input and plain attributes holds nothing: it goes, so
// "bold off" over an empty range leaves no blank cells behind.
void dropIfBlank(Sheet& sheet, const Ref& ref) {
  if (!sheet.has(ref) || !sheet.inputView(ref).empty() || hasAttrs(sheet.attrs(ref))) return;
  RecalcPause pause(sheet);
  sheet.clearCell(ref);
}

void setAttrs(Sheet& sheet, const Ref& ref, int32_t decimals, bool bold, float rotate, NumberFormat format) {
  CellAttrs& cell = sheet.edit(ref);
  cell.decimals = decimals;
  cell.format = format;
  cell.bold = bold;
  cell.rotate = rotate;
  sheet.touch();
  dropIfBlank(sheet, ref);
}

}  // namespace

void App::beginEdit(bool replace) {
  editRef = cursor;
  editText = replace ? std::string() : sheet.input(cursor);
  mode = kModeEdit;
  editCaret = editText.size();
}

void App::commitEdit(int dRow, int dCol) {
  beginStep();
  put(editRef, editText);
  abandonEdit();
  endStep();
  if (dRow != 0 || dCol != 0) moveBy(dRow, dCol, false);
}

void App::abandonEdit() {
  mode = kModeNormal;
  editText.clear();
  editCaret = 0;
}

void App::writeInput(const Ref& ref, const std::string& input) {
  if (!empties(input) || !sheet.has(ref) || !hasAttrs(sheet.attrs(ref))) {
    sheet.setInput(ref, input);
    return;
  }
  // Emptying a cell keeps its bold, decimals, format and rotation: only
  // what was typed goes, and an undo of the clear finds the formatting
  // still there.
  const CellAttrs kept = sheet.attrs(ref);
  sheet.setInput(ref, "");
  setAttrs(sheet, ref, kept.decimals, kept.bold, kept.rotate, kept.format);
}

// In sheet order, so cells coming back append to their columns; cells
// emptied without formatting to keep leave their columns in one pass each.
// One at a time, a long column would shift for every cell.
void App::writeInputs(std::vector<std::pair<Ref, std::string>> inputs) {
  std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) {
    return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
  });
  std::map<int32_t, std::vector<int32_t>> gone;  // column -> rows, ascending
  for (const auto& [ref, input] : inputs) {
    if (empties(input) && sheet.has(ref) && !hasAttrs(sheet.attrs(ref))) gone[ref.col].push_back(ref.row);
    else writeInput(ref, input);
  }
  for (const auto& [col, rows] : gone) sheet.removeCells(col, rows);
  if (!gone.empty()) sheet.touch();
}

void App::put(const Ref& ref, const std::string& input) {
  std::string before = sheet.input(ref);
  if (before == input) return;
  if (stepOpen) pendingStep.changes.push_back(Change{ref, before, input});
  writeInput(ref, input);
}

void App::writeStep(Writes writes) {
  beginStep();
  {
    RecalcPause pause(sheet);
    std::vector<std::pair<Ref, std::string>> changed;
    changed.reserve(writes.size());
    for (auto& [ref, input] : writes) {
      std::string before = sheet.input(ref);
      if (before == input) continue;
      pendingStep.changes.push_back(Change{ref, std::move(before), input});
      changed.emplace_back(ref, std::move(input));
    }
    writeInputs(std::move(changed));
    if (pause.was()) sheet.recalcChanged();
  }
  endStep();
}

void App::pushStep(EditStep step) {
  step.cursorAfter = cursor;
  undoStack.push_back(std::move(step));
  redoStack.clear();
  if (undoStack.size() > kMaxSteps) undoStack.erase(undoStack.begin(), undoStack.begin() + kTrimSteps);
}

void App::putSize(bool isCol, int32_t index, float size) {
  if (stepOpen) {
    auto [it, added] = pendingSizes_.try_emplace(sizeKey(isCol, index), pendingStep.sizes.size());
    if (added)
      pendingStep.sizes.push_back(SizeChange{isCol, index, sizeOf(sheet, isCol, index),
                                             hasOwnSize(sheet, isCol, index), size});
    else
      pendingStep.sizes[it->second].after = size;
  }
  setSize(sheet, isCol, index, size);
}

void App::putAttrs(const Ref& ref, int32_t decimals, int bold, float rotate, int format) {
  if (stepOpen) {
    auto [it, added] = pendingAttrs_.try_emplace(cellKey(ref), pendingStep.attrs.size());
    if (added) {
      AttrChange a;
      a.ref = ref;
      a.existed = sheet.has(ref);
      const CellAttrs before = sheet.attrs(ref);
      a.decimalsBefore = before.decimals;
      a.boldBefore = before.bold;
      a.rotateBefore = before.rotate;
      a.formatBefore = before.format;
      pendingStep.attrs.push_back(a);
    }
    AttrChange& a = pendingStep.attrs[it->second];
    const CellAttrs now = sheet.attrs(ref);
    a.decimalsAfter = decimals != -2 ? decimals : now.decimals;
    a.boldAfter = bold != -1 ? bold != 0 : now.bold;
    a.rotateAfter = !std::isnan(rotate) ? rotate : now.rotate;
    a.formatAfter = format >= 0 ? NumberFormat(format) : now.format;
  }
  CellAttrs& cell = sheet.edit(ref);
  if (decimals != -2) cell.decimals = decimals;
  if (bold != -1) cell.bold = bold != 0;
  if (!std::isnan(rotate)) cell.rotate = rotate;
  if (format >= 0) cell.format = NumberFormat(format);
  sheet.touch();
  dropIfBlank(sheet, ref);
}

FaceSlot App::faceFor(FaceRole role, bool bold) const {
  if (role == FaceRole::Figures && config.numeric_mono) return bold ? FaceSlot::NumericBold : FaceSlot::Numeric;
  return bold ? FaceSlot::SerifBold : FaceSlot::Serif;
}

void App::autofitColumn(int32_t col) {
  // Only stored cells and spills hold values; every other row measures 0.
  std::vector<int32_t> rows;
  const auto& columns = sheet.store().columns();
  if (col >= 0 && size_t(col) < columns.size())
    for (size_t i = 0; i < columns[size_t(col)].size(); ++i) rows.push_back(columns[size_t(col)].row(i));
  for (const auto& [key, spill] : sheet.spills) {
    int32_t c0 = std::min(spill.area.from.col, spill.area.to.col), c1 = std::max(spill.area.from.col, spill.area.to.col);
    if (col < c0 || col > c1) continue;
    int32_t r0 = std::min(spill.area.from.row, spill.area.to.row), r1 = std::max(spill.area.from.row, spill.area.to.row);
    for (int32_t r = r0; r <= r1; ++r) rows.push_back(r);
  }
  float widest = 0;
  for (int32_t row : rows) {
    const CellDisplay shown = cellDisplay(sheet, Ref{row, col});
    if (shown.value.isEmpty()) continue;
    widest = std::max(widest, measureString(faceFor(shown.face, shown.bold), shown.text));
  }
  float width = widest > 0 ? widest / scale + 12 + 4 : config.col_width;
  putSize(true, col, width);
}

void App::clearSelection() {
  int32_t r0 = std::min(cursor.row, anchor.row), r1 = std::max(cursor.row, anchor.row);
  int32_t c0 = std::min(cursor.col, anchor.col), c1 = std::max(cursor.col, anchor.col);
  // Only stored cells can hold input: visit them instead of the rectangle,
  // in sheet order so the step reads as the rectangle would.
  std::vector<uint64_t> keys;
  const auto& columns = sheet.store().columns();
  for (int32_t c = c0; c <= c1 && size_t(c) < columns.size(); ++c) {
    const CellStore::Column& column = columns[size_t(c)];
    for (size_t i = column.firstFrom(r0); i < column.size() && column.row(i) <= r1; ++i)
      if (column.slots[i].hasInput()) keys.push_back(cellKey(column.row(i), c));
  }
  std::sort(keys.begin(), keys.end(), [](uint64_t a, uint64_t b) {
    Ref ra = refOfKey(a), rb = refOfKey(b);
    return ra.row != rb.row ? ra.row < rb.row : ra.col < rb.col;
  });
  beginStep();
  {
    // One recalculation for the whole clear instead of one per cell.
    RecalcPause pause(sheet);
    std::vector<std::pair<Ref, std::string>> emptied;
    for (uint64_t key : keys) {
      const Ref ref = refOfKey(key);
      if (stepOpen) pendingStep.changes.push_back(Change{ref, sheet.input(ref), ""});
      emptied.emplace_back(ref, "");
    }
    writeInputs(std::move(emptied));
    if (pause.was() && !keys.empty()) sheet.recalc();
  }
  endStep();
}

void App::moveTo(const Ref& ref, bool extend) {
  cursor = clampRef(ref);
  if (!extend) anchor = cursor;
  ensureVisible(cursor);
}

void App::moveBy(int dRow, int dCol, bool extend) {
  Ref to = cursor;
  to.row = int32_t(std::clamp<int64_t>(int64_t(to.row) + dRow, 0, kMaxRow));
  to.col = int32_t(std::clamp<int64_t>(int64_t(to.col) + dCol, 0, kMaxCol));
  moveTo(to, extend);
}

bool App::filledForJump(int32_t row, int32_t col) const {
  Ref r{row, col};
  if (!sheet.inputView(r).empty()) return true;
  Ref anchorRef;
  return sheet.inSpill(r, &anchorRef) && !(anchorRef.row == row && anchorRef.col == col);
}

// The nearest filled cell beyond `from` along one row or column, found from
// the stored cells and spills instead of by walking the empty ones; false
// when there is none.
bool App::nextFilled(const Ref& from, int dRow, int dCol, Ref* found) const {
  bool vertical = dRow != 0;
  int dir = vertical ? dRow : dCol;
  int32_t start = vertical ? from.row : from.col;
  int64_t best = -1;
  auto consider = [&](uint64_t key) {
    Ref r = refOfKey(key);
    if (vertical ? r.col != from.col : r.row != from.row) return;
    int32_t pos = vertical ? r.row : r.col;
    if ((pos - start) * dir <= 0) return;
    int64_t dist = int64_t(pos - start) * dir;
    if (best < 0 || dist < best) best = dist;
  };
  // Along a column, the column's rows are sorted; across a row, each column
  // answers for that one row.
  const auto& columns = sheet.store().columns();
  if (vertical) {
    if (size_t(from.col) < columns.size()) {
      const CellStore::Column& column = columns[size_t(from.col)];
      // The first filled row beyond `from`, found from where it would sit.
      if (dir > 0) {
        for (size_t i = column.firstFrom(from.row + 1); i < column.size(); ++i)
          if (column.slots[i].hasInput()) {
            consider(cellKey(column.row(i), from.col));
            break;
          }
      } else {
        for (size_t i = column.firstFrom(from.row); i-- > 0;)
          if (column.slots[i].hasInput()) {
            consider(cellKey(column.row(i), from.col));
            break;
          }
      }
    }
  } else {
    for (size_t c = 0; c < columns.size(); ++c) {
      const CellStore::Slot* slot = sheet.store().find(from.row, int32_t(c));
      if (slot && slot->hasInput()) consider(cellKey(from.row, int32_t(c)));
    }
  }
  for (const auto& [covered, anchorKey] : sheet.spillIndex)
    if (covered != anchorKey) consider(covered);
  if (best < 0) return false;
  *found = from;
  (vertical ? found->row : found->col) = int32_t(start + best * dir);
  return true;
}

// The last cell of the filled run that holds `from`, going one way: the
// column's stored rows are walked in memory while they run on without a
// gap, and a spill is crossed to its far edge at once, so a run of any
// length takes one press.
Ref App::runEnd(const Ref& from, int dRow, int dCol) const {
  auto inside = [](int32_t row, int32_t col) { return row >= 0 && row <= kMaxRow && col >= 0 && col <= kMaxCol; };
  Ref at = from;
  const auto& columns = sheet.store().columns();
  while (inside(at.row + dRow, at.col + dCol) && filledForJump(at.row + dRow, at.col + dCol)) {
    at.row += dRow;
    at.col += dCol;
    Ref anchorRef;
    if (sheet.inSpill(at, &anchorRef) && !(anchorRef.row == at.row && anchorRef.col == at.col)) {
      const Range& area = sheet.spillAt(at)->area;
      if (dRow != 0) at.row = dRow > 0 ? std::max(area.from.row, area.to.row) : std::min(area.from.row, area.to.row);
      if (dCol != 0) at.col = dCol > 0 ? std::max(area.from.col, area.to.col) : std::min(area.from.col, area.to.col);
      continue;
    }
    if (dRow == 0 || size_t(at.col) >= columns.size()) continue;
    const CellStore::Column& column = columns[size_t(at.col)];
    size_t i = column.indexOf(at.row);
    if (i == column.size()) continue;
    if (dRow > 0) {
      while (i + 1 < column.size() && column.row(i + 1) == column.row(i) + 1 && column.slots[i + 1].hasInput()) ++i;
    } else {
      while (i > 0 && column.row(i - 1) == column.row(i) - 1 && column.slots[i - 1].hasInput()) --i;
    }
    at.row = column.row(i);
  }
  return at;
}

void App::jumpToEdge(int dRow, int dCol, bool extend) {
  auto inside = [](int32_t row, int32_t col) { return row >= 0 && row <= kMaxRow && col >= 0 && col <= kMaxCol; };
  Ref to = cursor;
  const int32_t row = cursor.row, col = cursor.col;
  const bool inRun = filledForJump(row, col) && inside(row + dRow, col + dCol) && filledForJump(row + dRow, col + dCol);
  if (inRun) {
    const Ref end = runEnd(cursor, dRow, dCol);
    to.row = end.row;
    to.col = end.col;
  } else if (!nextFilled(cursor, dRow, dCol, &to)) {
    // Nothing ahead (also at the end of a run, where the gap is crossed
    // rather than staying put): the edge of the sheet.
    if (dRow != 0) to.row = dRow > 0 ? kMaxRow : 0;
    if (dCol != 0) to.col = dCol > 0 ? kMaxCol : 0;
  }
  moveTo(to, extend);
}

void App::ensureVisible(const Ref& ref) {
  if (outputWidth <= 0) updateLayout();
  if (ref.col >= sheet.freezeCols) {
    double frozen = frozenWidth();
    double pos = colOffset(ref.col) - frozen;
    double avail = double(outputWidth) - rowHeaderWidth;
    double view = avail - std::min(0.66 * avail, frozen);
    double w = colWidthPx(ref.col);
    if (scrollX > pos)
      scrollX = pos;
    else if (pos + w > scrollX + view)
      scrollX = pos + w - view;
  }
  if (ref.row >= sheet.freezeRows) {
    double frozen = frozenHeight();
    double pos = rowOffset(ref.row) - frozen;
    double avail = double(gridBottom()) - gridTop();
    double view = avail - std::min(0.66 * avail, frozen);
    double h = rowHeightPx(ref.row);
    if (scrollY > pos)
      scrollY = pos;
    else if (pos + h > scrollY + view)
      scrollY = pos + h - view;
  }
  clampScroll();
}

void App::selectAll() {
  anchor = Ref{};
  moveTo(Ref{std::max(sheet.usedRows - 1, 0), std::max(sheet.usedCols - 1, 0)}, true);
}

void App::beginStep() {
  pendingStep.changes.clear();
  pendingStep.sizes.clear();
  pendingStep.attrs.clear();
  pendingSizes_.clear();
  pendingAttrs_.clear();
  stepOpen = true;
  pendingStep.cursorBefore = cursor;
  pendingStep.cursorAfter = Ref{};
}

void App::endStep() {
  stepOpen = false;
  pendingSizes_.clear();
  pendingAttrs_.clear();
  EditStep& step = pendingStep;
  std::erase_if(step.sizes, [&](SizeChange& s) {
    s.after = sizeOf(sheet, s.isCol, s.index);  // the sheet clamps
    return sameFloat(s.after, s.before) && hasOwnSize(sheet, s.isCol, s.index) == s.hadOwn;
  });
  std::erase_if(step.attrs, [](const AttrChange& a) {
    return a.decimalsAfter == a.decimalsBefore && a.boldAfter == a.boldBefore &&
           sameFloat(a.rotateAfter, a.rotateBefore) && a.formatAfter == a.formatBefore;
  });
  if (step.changes.empty() && step.sizes.empty() && step.attrs.empty()) return;
  step.cursorAfter = cursor;
  undoStack.push_back(std::move(step));
  pendingStep = EditStep{};
  redoStack.clear();
  if (undoStack.size() > kMaxSteps) undoStack.erase(undoStack.begin(), undoStack.begin() + kTrimSteps);
}

void App::landAfterReplay(const Ref& at) {
  cursor = clampRef(at);
  anchor = cursor;
  ensureVisible(cursor);
}

bool App::undo() {
  if (undoStack.empty()) return false;
  EditStep step = std::move(undoStack.back());
  undoStack.pop_back();
  if (step.shift.count != 0) {
    unshiftSheet(sheet, step.shift, step.shiftRecord);
    step.shiftRecord = ShiftRecord{};  // redo records it afresh
    landAfterReplay(step.cursorBefore);
    redoStack.push_back(std::move(step));
    return true;
  }
  {
    RecalcPause pause(sheet);
    // Each cell back at its earliest input in the step.
    std::vector<std::pair<Ref, std::string>> inputs;
    std::unordered_set<uint64_t> seen;
    for (const Change& c : step.changes)
      if (seen.insert(cellKey(c.ref)).second) inputs.emplace_back(c.ref, c.before);
    writeInputs(std::move(inputs));
    for (const SizeChange& s : step.sizes) {
      if (s.hadOwn)
        setSize(sheet, s.isCol, s.index, s.before);
      else
        clearSize(sheet, s.isCol, s.index);
    }
    // A cell that was not there before and holds nothing now goes again.
    for (const AttrChange& a : step.attrs) setAttrs(sheet, a.ref, a.decimalsBefore, a.boldBefore, a.rotateBefore, a.formatBefore);
  }
  if (!step.changes.empty()) sheet.recalc();
  if (!step.sizes.empty()) sheet.reflowPlots();
  landAfterReplay(step.cursorBefore);
  redoStack.push_back(std::move(step));
  return true;
}

bool App::redo() {
  if (redoStack.empty()) return false;
  EditStep step = std::move(redoStack.back());
  redoStack.pop_back();
  if (step.shift.count != 0) {
    std::string err;
    if (!shiftSheet(sheet, step.shift, &step.shiftRecord, &err)) {
      note(err);
      return true;
    }
    landAfterReplay(step.cursorAfter);
    undoStack.push_back(std::move(step));
    return true;
  }
  {
    RecalcPause pause(sheet);
    // Each cell at its latest input in the step.
    std::vector<std::pair<Ref, std::string>> inputs;
    std::unordered_map<uint64_t, size_t> at;
    for (const Change& c : step.changes) {
      auto [it, fresh] = at.try_emplace(cellKey(c.ref), inputs.size());
      if (fresh) inputs.emplace_back(c.ref, c.after);
      else inputs[it->second].second = c.after;
    }
    writeInputs(std::move(inputs));
    for (const SizeChange& s : step.sizes) setSize(sheet, s.isCol, s.index, s.after);
    for (const AttrChange& a : step.attrs) setAttrs(sheet, a.ref, a.decimalsAfter, a.boldAfter, a.rotateAfter, a.formatAfter);
  }
  if (!step.changes.empty()) sheet.recalc();
  if (!step.sizes.empty()) sheet.reflowPlots();
  landAfterReplay(step.cursorAfter);
  undoStack.push_back(std::move(step));
  return true;
}

}  // namespace quern
