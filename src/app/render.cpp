// One frame, in its order: panes, headers, freeze lines, chrome, console,
// overlays, the start-up mark.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/palette.h"

namespace quern {

namespace {

// An inclusive range of indices, with lo never above hi.
struct Span {
  int32_t lo, hi;
};

// The selection's column span in either order. For example, cursor column 7 and anchor column 3
// give {3, 7}.
Span selectionCols(const App& a) {
  return {std::min(a.cursor.col, a.anchor.col), std::max(a.cursor.col, a.anchor.col)};
}

Span selectionRows(const App& a) {
  return {std::min(a.cursor.row, a.anchor.row), std::max(a.cursor.row, a.anchor.row)};
}

}  // namespace

// Layout is updated first so every position below uses this frame's sizes.
void App::render() {
  updateLayout();
  window.resetClip();
  Color bg = palette::kBackground;
  window.clear(bg.r, bg.g, bg.b);

  float top = gridTop(), bottom = gridBottom();
  // The panes are skipped when the grid has no height or the row header fills the width.
  if (top < bottom && rowHeaderWidth < float(outputWidth)) {
    float sx = splitX(), sy = splitY();
    int32_t fc = sheet.freezeCols, fr = sheet.freezeRows;
    int32_t col0 = firstVisibleCol(), row0 = firstVisibleRow();
    float right = float(outputWidth);
    // There are four panes. The frozen corner sits top left. Frozen columns scroll with the rows
    // below it. Frozen rows scroll with the columns to its right. The body scrolls both ways from
    // the first visible row and column.
    GridRegion panes[4] = {
        {rowHeaderWidth, top, sx - rowHeaderWidth, sy - top, 0, fc - 1, 0, fr - 1},
        {rowHeaderWidth, sy, sx - rowHeaderWidth, bottom - sy, 0, fc - 1, row0, kMaxRow},
        {sx, top, right - sx, sy - top, col0, kMaxCol, 0, fr - 1},
        {sx, sy, right - sx, bottom - sy, col0, kMaxCol, row0, kMaxRow},
    };
    // With no freeze, only the body draws. Freezing 2 columns and no rows draws panes 1 and 3.
    bool frozen[4] = {fc > 0 && fr > 0, fc > 0, fr > 0, true};
    for (int i = 0; i < 4; ++i)
      if (frozen[i] && panes[i].w > 0.5f && panes[i].h > 0.5f) drawRegion(panes[i]);
    window.resetClip();
  }

  drawColumnHeaders();
  drawRowHeaders();
  drawFreezeLines();
  drawMasthead();
  drawFormulaBar();
  if (consoleHeight > 0) drawConsole();
  drawStatusBar();
  drawMenus();
  drawHelp();
  // The last splash frame, drawn once the clock passes splashEnd, clears it. frameDue then stops
  // forcing frames.
  if (splashEnd != 0) {
    drawSplash();
    if (nowMs() >= splashEnd) splashEnd = 0;
  }
  flushGlyphs();
  window.resetClip();

  // The frame is copied before present, and the flag clears so only one frame is captured per
  // request.
  if (captureFrame) {
    frame = window.readPixels(0, 0, outputWidth, outputHeight);
    frameWidth = outputWidth;
    frameHeight = outputHeight;
    captureFrame = false;
  }
  window.present();
  ++framesDrawn;
  redraw = false;
  // statusShown records that a note is on screen, so frameDue can draw one more frame when the
  // note expires.
  statusShown = !status.empty() && nowMs() < statusUntil;
}

void App::drawColumnHeaders() {
  float bandTop = gridTop() - headerHeight;
  fillRect(0, bandTop, rowHeaderWidth, headerHeight, palette::kHeader);
  fillRect(rowHeaderWidth, bandTop, float(outputWidth) - rowHeaderWidth, headerHeight, palette::kHeader);
  fillRect(0, bandTop + headerHeight - 1, float(outputWidth), 1, palette::kGridLine);

  Span sel = selectionCols(*this);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float baseline = bandTop + std::round(headerHeight / 2 + mono.xHeight / 2);
  float sx = splitX();
  struct Part {
    float from, to;
    int32_t first, last;
  };
  // Frozen columns start at 0, and the rest start at the first visible column. Each part is
  // clipped to its own span so labels never cross the freeze line.
  Part parts[2] = {{rowHeaderWidth, sx, 0, sheet.freezeCols - 1}, {sx, float(outputWidth), firstVisibleCol(), kMaxCol}};
  for (const Part& p : parts) {
    // With freezeCols of 0, the first part's last index is -1, so that part is skipped.
    if (p.to - p.from < 0.5f || p.first > p.last) continue;
    window.setClip(int(p.from), int(bandTop), int(p.to - p.from), int(headerHeight));
    float x = screenXOfCol(p.first);
    // Drawing stops at the part's right edge rather than at kMaxCol.
    for (int32_t c = p.first; c <= p.last && x < p.to; ++c) {
      float w = colWidthPx(c);
      bool selected = c >= sel.lo && c <= sel.hi;
      // Selected headers get a blood tint at 51/255 alpha, about 20 percent.
      if (selected) fillRect(x, bandTop, w, headerHeight, palette::kBlood, 51 / 255.0f);
      std::string name = colName(c);
      float tw = measureString(FaceSlot::Mono, name);
      drawString(FaceSlot::Mono, std::round(x + (w - tw) / 2), baseline, name,
                 selected ? palette::kBrass : palette::kDim);
      // The column separators stop 4 scaled pixels short of the band's top and bottom.
      fillRect(x + w - 1, bandTop + 4 * scale, 1, headerHeight - 8 * scale, palette::kGridLine);
      x += w;
    }
    flushGlyphs();
  }
  window.resetClip();
}

void App::drawRowHeaders() {
  float top = gridTop(), bottom = gridBottom();
  fillRect(0, top, rowHeaderWidth, bottom - top, palette::kHeader);
  fillRect(rowHeaderWidth - 1, top - headerHeight, 1, bottom - top + headerHeight, palette::kGridLine);

  Span sel = selectionRows(*this);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float pad = std::round(8 * scale);
  float sy = splitY();
  struct Part {
    float from, to;
    int32_t first, last;
  };
  // The rows are split the same way as the columns: frozen rows from 0, then the scrolled rows
  // from the first visible one.
  Part parts[2] = {{top, sy, 0, sheet.freezeRows - 1}, {sy, bottom, firstVisibleRow(), kMaxRow}};
  for (const Part& p : parts) {
    if (p.to - p.from < 0.5f || p.first > p.last) continue;
    window.setClip(0, int(p.from), int(rowHeaderWidth), int(p.to - p.from));
    float y = screenYOfRow(p.first);
    for (int32_t r = p.first; r <= p.last && y < p.to; ++r) {
      float h = rowHeightPx(r);
      bool selected = r >= sel.lo && r <= sel.hi;
      if (selected) fillRect(0, y, rowHeaderWidth, h, palette::kBlood, 51 / 255.0f);
      // Labels are 1-based, so row index 0 shows as "1".
      std::string label = std::to_string(r + 1);
      float tw = measureString(FaceSlot::Mono, label);
      // Numbers are right-aligned with one pad of space before the header's edge.
      drawString(FaceSlot::Mono, rowHeaderWidth - pad - tw, y + std::round(mono.xHeight / 2 + h / 2), label,
                 selected ? palette::kBrass : palette::kDim);
      fillRect(pad / 2, y + h - 1, rowHeaderWidth - pad, 1, palette::kGridLine);
      y += h;
    }
    flushGlyphs();
  }
  window.resetClip();
}

void App::drawFreezeLines() {
  // Freeze lines are at least 1 px thick, even at scales below 1.
  float thick = std::max(scale, 1.0f);
  float alpha = 140 / 255.0f;
  if (sheet.freezeCols > 0) {
    float top = gridTop() - headerHeight;
    // The column freeze line also crosses the header band, while the row freeze line spans the
    // whole window width.
    fillRect(splitX() - 1, top, thick, gridBottom() - top, palette::kBrass, alpha);
  }
  if (sheet.freezeRows > 0) fillRect(0, splitY() - 1, float(outputWidth), thick, palette::kBrass, alpha);
}

}  // namespace quern
