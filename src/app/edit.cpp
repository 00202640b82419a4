// Editing, navigation and undo: the cell editor, cursor moves, and the writes
// every user action goes through (put, putSize, putAttrs), recorded as steps.
#include <algorithm>
#include <cmath>

#include "app/app.h"

namespace quern {

namespace {

Ref clampRef(Ref r) {
  r.row = std::clamp(r.row, 0, kMaxRow);
  r.col = std::clamp(r.col, 0, kMaxCol);
  return r;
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

void App::put(const Ref& ref, const std::string& input) {
  std::string before = sheet.input(ref);
  if (before == input) return;
  if (stepOpen) pendingStep.changes.push_back(Change{ref, before, input});
  sheet.setInput(ref, input);
}

void App::putSize(bool isCol, int32_t index, float size) {
  if (isCol)
    sheet.setColWidth(index, size);
  else
    sheet.setRowHeight(index, size);
}

void App::putAttrs(const Ref& ref, int32_t decimals, int bold, float rotate) {
  Cell& cell = sheet.edit(ref);
  if (decimals != -2) cell.decimals = decimals;
  if (bold != -1) cell.bold = bold != 0;
  if (!std::isnan(rotate)) cell.rotate = rotate;
  sheet.touch();
}

void App::autofitColumn(int32_t col) { note("autofit is not available yet"); }

void App::clearSelection() {
  beginStep();
  int32_t r0 = std::min(cursor.row, anchor.row), r1 = std::max(cursor.row, anchor.row);
  int32_t c0 = std::min(cursor.col, anchor.col), c1 = std::max(cursor.col, anchor.col);
  // Only stored cells can hold input: visit them instead of the rectangle.
  std::vector<Ref> targets;
  for (const auto& [key, cell] : sheet.cells) {
    Ref r = refOfKey(key);
    if (!cell.input.empty() && r.row >= r0 && r.row <= r1 && r.col >= c0 && r.col <= c1) targets.push_back(r);
  }
  for (const Ref& r : targets) put(r, "");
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

void App::jumpToEdge(int dRow, int dCol, bool extend) {
  auto filled = [&](int32_t row, int32_t col) {
    Ref r{row, col};
    const Cell* c = sheet.find(r);
    if (c && !c->input.empty()) return true;
    Ref anchorRef;
    return sheet.inSpill(r, &anchorRef) && !(anchorRef.row == row && anchorRef.col == col);
  };
  auto inside = [](int32_t row, int32_t col) { return row >= 0 && row <= kMaxRow && col >= 0 && col <= kMaxCol; };
  int32_t row = cursor.row, col = cursor.col;
  if (filled(row, col)) {
    for (int i = 0; i < 100000 && inside(row + dRow, col + dCol) && filled(row + dRow, col + dCol); ++i) {
      row += dRow;
      col += dCol;
    }
  } else {
    for (int i = 0; i < 100000 && inside(row + dRow, col + dCol); ++i) {
      row += dRow;
      col += dCol;
      if (filled(row, col)) break;
    }
  }
  Ref to = cursor;
  to.row = row;
  to.col = col;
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
  scrollX = std::max(scrollX, 0.0);
  scrollY = std::max(scrollY, 0.0);
}

void App::selectAll() {
  anchor = Ref{};
  moveTo(Ref{std::max(sheet.usedRows - 1, 0), std::max(sheet.usedCols - 1, 0)}, true);
}

void App::beginStep() {
  pendingStep = EditStep{};
  stepOpen = true;
  pendingStep.cursorBefore = cursor;
}

void App::endStep() {
  stepOpen = false;
  if (pendingStep.changes.empty() && pendingStep.sizes.empty() && pendingStep.attrs.empty()) return;
  pendingStep.cursorAfter = cursor;
  undoStack.push_back(std::move(pendingStep));
  pendingStep = EditStep{};
  redoStack.clear();
  if (undoStack.size() > 400) undoStack.erase(undoStack.begin(), undoStack.begin() + 200);
}

// Undo and redo replay steps; until they land, there is nothing to replay.
bool App::undo() { return false; }

bool App::redo() { return false; }

}  // namespace quern
