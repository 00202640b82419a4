// Where columns and rows are on screen and which one is under a point. Every
// answer comes from the default size plus the few columns and rows with a
// size of their own, so row 1,000,000 costs what row 1 costs.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/app.h"

namespace quern {

namespace {

// One axis (columns or rows) in scaled pixels.
struct Axis {
  // Both def and every size in own are multiplied by scale, so all offsets and lookups on this
  // axis are in scaled on-screen pixels.
  double def = 0;                                // default size
  // Only indices from 0 to last, sorted by index once built; offset and at depend on this order to
  // stop early and to walk the default runs between entries.
  std::vector<std::pair<int32_t, double>> own;  // index -> size, ascending
  // The highest index the axis allows; at and run never answer beyond it.
  int32_t last = 0;

  // Only the keys of sizes are read; each stored size comes from sizeOf times scale, and keys
  // below 0 or past last are dropped, so own stays within the axis.
  template <typename Map, typename SizeOf>
  Axis(const Map& sizes, double defaultSize, double scale, int32_t lastIndex, SizeOf sizeOf)
      : def(defaultSize * scale), last(lastIndex) {
    own.reserve(sizes.size());
    for (const auto& entry : sizes)
      if (entry.first >= 0 && entry.first <= last) own.emplace_back(entry.first, double(sizeOf(entry.first)) * scale);
    // Sorting makes own ascending even when the map's own iteration order is not.
    std::sort(own.begin(), own.end());
  }

  // The near edge of index is index default sizes, corrected by size minus def for each own entry
  // before it. With def 20 and own {(2, 50)}, offset(5) is 100 + 30 = 130, and offset(2) is 40
  // because an entry is not before itself.
  double offset(int32_t index) const {
    double pos = def * double(index);
    for (const auto& [k, size] : own) {
      if (k >= index) break;
      pos += size - def;
    }
    return pos;
  }

  // The first index whose far edge lies beyond t.
  int32_t at(double t) const {
    // A point before the start counts as index 0.
    if (t < 0) return 0;
    double pos = 0;
    int32_t prev = 0;
    // The walk alternates between a run of default-sized indices from prev up to k and the entry k
    // itself. With def 20 and own {(2, 50)}: t = 45 passes the span 0..40, then falls in 40..90,
    // so the answer is 2; t = 95 leaves the loop with pos 90 and prev 3, and run(5) gives 3.
    for (const auto& [k, size] : own) {
      double span = def * double(k - prev);
      if (t < pos + span) return std::min(last, prev + run(t - pos));
      pos += span;
      if (t < pos + size) return k;
      pos += size;
      prev = k + 1;
    }
    // Past the last own entry every index has the default size; the 64-bit sum cannot overflow
    // before it is capped at last.
    return std::min<int64_t>(last, int64_t(prev) + run(t - pos));
  }

  int32_t run(double t) const {
    // With no positive default size a division is impossible, so every point is taken to lie at
    // last.
    if (def <= 0) return last;
    double n = std::floor(t / def);
    // The cap is applied while n is still a double, so a huge t never overflows the int32_t
    // conversion.
    return n >= double(last) ? last : int32_t(n);
  }
};

// A fresh Axis is built on each call, so each lookup through the App methods below costs in
// proportion to the number of sized columns, not to the index asked for.
Axis columns(const App& a) {
  return Axis(a.sheet.colWidths, a.sheet.defaultColWidth, a.scale, kMaxCol,
              [&](int32_t c) { return a.sheet.colWidth(c); });
}

Axis rows(const App& a) {
  return Axis(a.sheet.rowHeights, a.sheet.defaultRowHeight, a.scale, kMaxRow,
              [&](int32_t r) { return a.sheet.rowHeight(r); });
}

}  // namespace

void App::updateLayout() {
  window.outputSize(&outputWidth, &outputHeight);
  int ww = 0, wh = 0;
  window.windowSize(&ww, &wh);
  // The ratio of output pixels to window units, e.g. an output 2560 wide in a window 1280 wide
  // gives 2; it falls back to 1 when either size is zero.
  mouseScale = ww > 0 && outputWidth > 0 ? float(outputWidth) / float(ww) : 1.0f;
  rowHeaderWidth = std::round((sheet.usedRows > 9999 ? 74 : 54) * scale);
  // The console takes the smaller of 32% of the output height and 190 scaled pixels.
  consoleHeight = consoleVisible ? std::min(0.32f * float(outputHeight), std::round(190 * scale)) : 0;
  menuBarHeight = formulaBarHeight = config.zen ? 0 : std::round(30 * scale);
  clampScroll();  // a larger window may show past the sheet's far edge
}

// lastX is the width of all columns, less the frozen part, less the width of the scrolling pane;
// the max with 0 keeps a sheet narrower than the pane from scrolling at all.
void App::clampScroll() {
  // No further than the last column and row standing at the pane's far edge:
  // beyond them lies nothing to show or click.
  double lastX = colOffset(kMaxCol + 1) - frozenWidth() - (double(outputWidth) - splitX());
  double lastY = rowOffset(kMaxRow + 1) - frozenHeight() - (double(gridBottom()) - splitY());
  scrollX = std::clamp(scrollX, 0.0, std::max(lastX, 0.0));
  scrollY = std::clamp(scrollY, 0.0, std::max(lastY, 0.0));
}

float App::gridTop() const { return menuBarHeight + formulaBarHeight + headerHeight; }

float App::gridBottom() const { return float(outputHeight) - statusBarHeight - consoleHeight; }

float App::colWidthPx(int32_t col) const { return sheet.colWidth(col) * scale; }

float App::rowHeightPx(int32_t row) const { return sheet.rowHeight(row) * scale; }

double App::colOffset(int32_t col) const { return columns(*this).offset(col); }

double App::rowOffset(int32_t row) const { return rows(*this).offset(row); }

int32_t App::colAtOffset(double offset) const { return columns(*this).at(offset); }

int32_t App::rowAtOffset(double offset) const { return rows(*this).at(offset); }

// The offset of the first unfrozen column equals the total width of the frozen ones.
double App::frozenWidth() const { return sheet.freezeCols > 0 ? colOffset(sheet.freezeCols) : 0; }

double App::frozenHeight() const { return sheet.freezeRows > 0 ? rowOffset(sheet.freezeRows) : 0; }

// The frozen pane is capped at 66% of the width right of the row header, so a wide freeze still
// leaves room to scroll.
float App::splitX() const {
  return rowHeaderWidth + float(std::min(0.66 * (double(outputWidth) - rowHeaderWidth), frozenWidth()));
}

float App::splitY() const {
  double top = gridTop();
  return float(top + std::min(0.66 * (double(gridBottom()) - top), frozenHeight()));
}

// Scrolled content begins at frozenWidth plus scrollX in sheet offsets; the max keeps a frozen
// column from being named as the first in the scrolling pane.
int32_t App::firstVisibleCol() const {
  return std::max(sheet.freezeCols, colAtOffset(frozenWidth() + scrollX));
}

int32_t App::firstVisibleRow() const {
  return std::max(sheet.freezeRows, rowAtOffset(frozenHeight() + scrollY));
}

// Frozen columns sit after the row header and ignore scrolling; the rest are placed from the
// split, moved left by scrollX.
float App::screenXOfCol(int32_t col) const {
  if (col < sheet.freezeCols) return rowHeaderWidth + float(colOffset(col));
  return float(double(splitX()) + (colOffset(col) - frozenWidth()) - scrollX);
}

float App::screenYOfRow(int32_t row) const {
  if (row < sheet.freezeRows) return gridTop() + float(rowOffset(row));
  return float(double(splitY()) + (rowOffset(row) - frozenHeight()) - scrollY);
}

// Left of the split the answer is capped at the last frozen column; to the right the point is
// turned into a sheet offset and clamped to no lower than the first unfrozen column.
int32_t App::colAtScreenX(float x) const {
  if (sheet.freezeCols > 0 && x < splitX())
    return std::min(sheet.freezeCols - 1, colAtOffset(double(x) - rowHeaderWidth));
  int32_t c = colAtOffset(double(x) - splitX() + frozenWidth() + scrollX);
  return std::clamp(c, std::min(sheet.freezeCols, kMaxCol), kMaxCol);
}

int32_t App::rowAtScreenY(float y) const {
  if (sheet.freezeRows > 0 && y < splitY())
    return std::min(sheet.freezeRows - 1, rowAtOffset(double(y) - gridTop()));
  int32_t r = rowAtOffset(double(y) - splitY() + frozenHeight() + scrollY);
  return std::clamp(r, std::min(sheet.freezeRows, kMaxRow), kMaxRow);
}

// Only in the column header band: answers the column whose right edge lies within 4 scaled pixels
// of x, or -1. The frozen pass stops once past the split; the scrolling pass starts at the first
// visible column and stops past the window's right edge.
int32_t App::colEdgeAt(float x, float y) const {
  float top = gridTop();
  if (y < top - headerHeight || y > top || x < rowHeaderWidth) return -1;
  float tol = 4 * scale;
  float split = splitX();
  float right = rowHeaderWidth;
  for (int32_t c = 0; c < sheet.freezeCols && right <= split + tol; ++c) {
    right += colWidthPx(c);
    if (std::abs(x - right) <= tol) return c;
  }
  int32_t c = firstVisibleCol();
  right = screenXOfCol(c);
  for (; c <= kMaxCol; ++c) {
    right += colWidthPx(c);
    if (std::abs(x - right) <= tol) return c;
    if (right > float(outputWidth) + tol) break;
  }
  return -1;
}

// The row counterpart of colEdgeAt, only in the row header strip between gridTop and gridBottom,
// ending its scrolling pass past gridBottom.
int32_t App::rowEdgeAt(float x, float y) const {
  if (x < 0 || x > rowHeaderWidth || y < gridTop() || y > gridBottom()) return -1;
  float tol = 4 * scale;
  float split = splitY();
  float bottom = gridTop();
  for (int32_t r = 0; r < sheet.freezeRows && bottom <= split + tol; ++r) {
    bottom += rowHeightPx(r);
    if (std::abs(y - bottom) <= tol) return r;
  }
  int32_t r = firstVisibleRow();
  bottom = screenYOfRow(r);
  for (; r <= kMaxRow; ++r) {
    bottom += rowHeightPx(r);
    if (std::abs(y - bottom) <= tol) return r;
    if (bottom > gridBottom() + tol) break;
  }
  return -1;
}

}  // namespace quern
