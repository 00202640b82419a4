// One pane of the grid: row bands and lines, plots, selection, cursor and
// the cells with their values.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/palette.h"

namespace quern {

namespace {

// The indices a pane's walk actually reached; last = first - 1 means none were reached.
struct Extent {
  int32_t first = 0, last = -1;  // visible indices, inclusive
};

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

// Caches textures by path: the first request loads the PNG with linear scaling, and later requests
// return the same entry until dropPlotTextures empties the cache.
const Texture& App::plotTexture(const std::string& path) {
  auto it = plotTextures.find(path);
  if (it == plotTextures.end())  // a failed load is kept too, so it is not retried every frame
    it = plotTextures.emplace(path, window.loadPngTexture(path, ScaleMode::Linear)).first;
  return it->second;
}

void App::dropPlotTextures() { plotTextures.clear(); }

// Draws in this order, all clipped to the pane: bands and grid lines, plots, selection tint,
// cursor frame, then the cells, so cell text lies over the tint and lines. drawnRegion is kept for
// drawCell, which clips overflowing text to this pane.
void App::drawRegion(const GridRegion& r) {
  if (r.w < 1 || r.h < 1) return;
  drawnRegion = r;
  window.setClip(int(r.x), int(r.y), int(r.w), int(r.h));
  float right = r.x + r.w, bottom = r.y + r.h;

  // Visible rows and columns of the pane, walked once from the first.
  Extent rows{r.firstRow, r.firstRow - 1}, cols{r.firstCol, r.firstCol - 1};
  float rowTop0 = screenYOfRow(r.firstRow), colLeft0 = screenXOfCol(r.firstCol);
  {
    float y = rowTop0;
    // Heights accumulate from the first row until the bottom or lastRow is passed, leaving
    // rows.last at the last row that starts inside. Rows ending above the pane's top get no band
    // or line but still advance y. Bands go on odd rows only.
    for (int32_t row = r.firstRow; row <= r.lastRow && y < bottom; ++row) {
      float h = rowHeightPx(row);
      if (y + h > r.y) {
        if (config.banded_rows && (row % 2) == 1) fillRect(r.x, y, r.w, h, palette::kBand);
        if (config.grid_lines) fillRect(r.x, y + h - 1, r.w, 1, palette::kGridLine);
      }
      rows.last = row;
      y += h;
    }
    float x = colLeft0;
    // Each column's line is drawn one pixel inside its right edge.
    for (int32_t col = r.firstCol; col <= r.lastCol && x < right; ++col) {
      float w = colWidthPx(col);
      if (config.grid_lines) fillRect(x + w - 1, r.y, 1, r.h, palette::kGridLine);
      cols.last = col;
      x += w;
    }
  }

  // Plots anchored inside the pane's ranges.
  for (const auto& [key, spill] : sheet.spills) {
    // Only spills carrying a plot image are drawn. Their anchor must fall within this pane's row
    // and column ranges, so a plot anchored in another pane is not drawn here even if it would
    // reach in.
    if (spill.plotPath.empty()) continue;
    Ref at = refOfKey(key);
    if (!inRange(at.col, r.firstCol, r.lastCol) || !inRange(at.row, r.firstRow, r.lastRow)) continue;
    float px = screenXOfCol(at.col), py = screenYOfRow(at.row);
    // The plot's size is stored unscaled and multiplied by scale here.
    float pw = float(spill.plotWidth) * scale, ph = float(spill.plotHeight) * scale;
    // Plots whose rectangle misses the pane entirely are skipped before any texture load.
    if (px >= right || py >= bottom || px + pw <= r.x || py + ph <= r.y) continue;
    const Texture& tex = plotTexture(spill.plotPath);
    // A loaded image gets a one-pixel frame; a failed one shows a header-coloured box with a
    // message instead.
    if (tex.valid()) {
      window.drawTexture(tex, px, py, pw, ph);
      fillRect(px, py, pw, 1, palette::kGridLine);
      fillRect(px, py + ph - 1, pw, 1, palette::kGridLine);
      fillRect(px, py, 1, ph, palette::kGridLine);
      fillRect(px + pw - 1, py, 1, ph, palette::kGridLine);
    } else {
      fillRect(px, py, pw, ph, palette::kHeader);
      drawString(FaceSlot::Mono, px + 8 * scale, py + text.metrics[int(FaceSlot::Mono)].ascent + 8 * scale,
                 "plot could not be read", palette::kBlood);
      flushGlyphs();
    }
  }

  // Selection, then the cursor.
  int32_t c0 = std::min(cursor.col, anchor.col), c1 = std::max(cursor.col, anchor.col);
  int32_t r0 = std::min(cursor.row, anchor.row), r1 = std::max(cursor.row, anchor.row);
  // The tint appears only when the selection covers more than one cell, and only over the part of
  // it the walk reached in this pane.
  if (c0 != c1 || r0 != r1) {
    int32_t a = std::max(c0, cols.first), b = std::min(c1, cols.last);
    int32_t p = std::max(r0, rows.first), q = std::min(r1, rows.last);
    if (a <= b && p <= q) {
      float x0 = screenXOfCol(a), x1 = screenXOfCol(b) + colWidthPx(b);
      float y0 = screenYOfRow(p), y1 = screenYOfRow(q) + rowHeightPx(q);
      fillRect(x0, y0, x1 - x0, y1 - y0, palette::kBlood, 40 / 255.0f);
    }
  }
  // The frame needs the cursor inside the pane's ranges and within the rows and columns actually
  // reached.
  if (inRange(cursor.col, r.firstCol, r.lastCol) && inRange(cursor.row, r.firstRow, r.lastRow) &&
      cursor.col <= cols.last && cursor.row <= rows.last) {
    float x = screenXOfCol(cursor.col), y = screenYOfRow(cursor.row);
    float w = colWidthPx(cursor.col), h = rowHeightPx(cursor.row);
    // Thickness is 1.5*scale rounded, at least one pixel: scale 2 gives 3. The side bars run only
    // between the top and bottom bars, so no pixel is filled twice.
    float t = std::max(std::round(1.5f * scale), 1.0f);
    Color c = mode == kModeEdit ? palette::kEmber : palette::kBlood;
    fillRect(x, y, w, t, c);
    fillRect(x, y + h - t, w, t, c);
    fillRect(x, y + t, t, h - 2 * t, c);
    fillRect(x + w - t, y + t, t, h - 2 * t, c);
  }

  // Cells.
  float y = rowTop0;
  // Rows above the pane's top are skipped but still advance y, keeping later rows in place.
  for (int32_t row = rows.first; row <= rows.last; ++row) {
    float h = rowHeightPx(row);
    if (y + h > r.y) {
      float x = colLeft0;
      for (int32_t col = cols.first; col <= cols.last; ++col) {
        float w = colWidthPx(col);
        drawCell(Ref{row, col}, x, y, w, h);
        x += w;
      }
    }
    y += h;
  }
  // Batched glyphs are flushed while this pane's clip still holds.
  flushGlyphs();
  window.resetClip();
}

// Widens the right edge column by column while the text still needs room. It stops before the
// first filled cell or the cell being edited, or at kMaxCol, so the edge returned can still fall
// short of needed. For example, text ending at 260 from a right edge of 100, with empty columns 80
// wide, reaches 180 and then 260.
float App::overflowEdge(const Ref& ref, float right, float needed) const {
  Ref next = ref;
  while (right < needed && next.col < kMaxCol) {
    ++next.col;
    if (filledForJump(next.row, next.col) || (mode == kModeEdit && editRef.row == next.row && editRef.col == next.col))
      break;
    right += colWidthPx(next.col);
  }
  return right;
}

// The cell being edited shows only the editor and caret. Any other cell gets its search tint, then
// its text one of three ways: rotated glyph by glyph, right-aligned with fitting, or left-aligned
// overflowing into empty neighbours. The formula mark comes last.
void App::drawCell(const Ref& ref, float x, float y, float w, float h) {
  float pad = std::round(6 * scale);
  if (mode == kModeEdit && editRef.row == ref.row && editRef.col == ref.col) {
    fillRect(x + 1, y + 1, w - 2, h - 2, palette::kBackground);
    float tx = x + pad;
    float caretX = std::round(drawEditLine(FaceSlot::Serif, tx, y + baselinePx, editText, editCaret, palette::kText));
    flushGlyphs();
    fillRect(caretX, y + 3 * scale, std::max(scale, 1.0f), h - 6 * scale, palette::kEmber);
    return;
  }
  if (searchMarks && !searchText.empty() && cellMatches(sheet, ref, Search(searchText)))
    fillRect(x + 1, y + 1, w - 2, h - 2, palette::kBrass, 0.22f);
  const CellDisplay shownCell = cellDisplay(sheet, ref);
  // A plot's anchor and every cell under the picture stay undrawn.
  if (shownCell.plot || shownCell.value.isEmpty()) return;
  const std::string& shown = shownCell.text;
  const FaceSlot face = faceFor(shownCell.face, shownCell.bold);
  const bool rightAligned = shownCell.align == Alignment::Right;
  const Color color = shownCell.color == ColorRole::Accent  ? palette::kBlood
                      : shownCell.color == ColorRole::Muted ? palette::kMuted
                                                            : config.text_color;

  float baseline = y + baselinePx;
  float rotate = shownCell.rotate;
  if (rotate != 0) {
    const ShapedLine& line = shapeDrawable(face, shown);
    const FaceMetrics& m = text.metrics[int(face)];
    float ox = x + pad, oy = y + h - pad;
    // For turns between 85 and 95 degrees, the origin moves to the cell's horizontal middle plus
    // half of ascent minus descent. Otherwise the origin stays at the bottom-left inside the
    // padding.
    if (rotate >= 85 && rotate <= 95) ox = x + w / 2 + (m.ascent - m.descent) / 2;
    float a = color.a / 255.0f;
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
      const ShapedGlyph& g = line.glyphs[i];
      // Rotated glyphs use the phase-0 image only.
      const GlyphImage* image = text.glyph(face, g.glyph, 0);
      if (!image || image->empty) continue;
      // Unrotated quad relative to the origin, then turned about it.
      float left = ox + line.penX[i] + g.xOffset + float(image->left);
      float top = oy - g.yOffset - float(image->top);
      drawGlyphQuad(*image, left, top, float(image->width), float(image->height), ox, oy, rotate, color, a);
    }
  } else if (rightAligned) {
    float tw = measureString(face, shown);
    const float room = w - 2 * pad;
    // A general number too wide shows shortened; "#" when nothing fits.
    const std::string fitted =
        tw <= room ? shown : fittedText(shownCell, room, [&](const std::string& t) { return measureString(face, t); });
    if (fitted.empty()) {
      float hashW = measureString(face, "#");
      // The hashes fill the room: room 60 and a hash 9 wide give 6. A hash narrower than half a
      // pixel gives a single hash.
      int n = hashW <= 0.5f ? 1 : std::max(1, int(room / hashW));
      drawString(face, x + pad, baseline, std::string(size_t(n), '#'), palette::kBlood, 0.75f);
    } else {
      if (fitted != shown) tw = measureString(face, fitted);
      drawString(face, x + w - pad - tw, baseline, fitted, color);
    }
  } else {
    float tx = x + pad, needed = tx + measureString(face, shown);
    // Overflow is sought only when the text passes the cell's right edge.
    float stop = needed > x + w ? overflowEdge(ref, x + w, needed) : needed;
    if (needed > stop) {
      // Cut at the first filled neighbour, whose own value shows there, and
      // at the pane's edge: a frozen pane's text never runs into the next.
      flushGlyphs();
      float left = std::max(x, drawnRegion.x);
      float cut = std::min(stop, drawnRegion.x + drawnRegion.w);
      if (int(cut) > int(left)) {
        window.setClip(int(left), int(drawnRegion.y), int(cut) - int(left), int(drawnRegion.h));
        drawString(face, tx, baseline, shown, color);
        flushGlyphs();
      }
      // The pane's clip is restored for the cells drawn after this one.
      window.setClip(int(drawnRegion.x), int(drawnRegion.y), int(drawnRegion.w), int(drawnRegion.h));
    } else {
      drawString(face, tx, baseline, shown, color);
    }
  }
  flushGlyphs();

  // A mark needs input starting with '=' and longer than that sign alone. It is a corner triangle
  // of n one-pixel columns with heights n down to 1 (scale 1: 4, 3, 2, 1), ember when the cell
  // uses a kernel and brass otherwise.
  std::string_view input = shownCell.stored ? sheet.inputView(ref) : std::string_view();
  if (config.marks && input.size() > 1 && input[0] == '=') {
    int n = int(std::round(4 * scale));
    Color mark = sheet.usesKernel(ref) ? palette::kEmber : palette::kBrass;
    for (int q = 0; q < n; ++q) fillRect(x + w - 2 - float(q), y + 2, 1, float(n - q), mark, 216 / 255.0f);
  }
}

}  // namespace quern
