/*
 * Cuts a sheet's used area into pages and paints each page as a PDF content stream. pageGeometry
 * fixes the page size, the scale and the room left for the grid once per document. paginate splits
 * the rows and columns past the frozen ones into bands with split. drawPage builds a PagePainter
 * for one column band and row band and runs its steps in a fixed order, so later marks lie on top
 * of earlier ones. Face advances come in thousandths of an em and become points as advance * size
 * / 1000.
 */
#include "pdf/pdf_layout.h"

#include <algorithm>
#include <cmath>

#include "pdf/pdf_face.h"
#include "pdf/pdf_writer.h"
#include "sheet/sheet.h"
#include "sheet/cell_display.h"

namespace quern::pdf {

namespace {

// The start of a text that can appear on a page of the given extent: no glyph
// is narrower than a twentieth of an em, so characters past that many per
// page width can never be seen. Shaping a cell of 50 MB whole took half a
// minute and gigabytes.
std::string visiblePart(const std::string& text, double extent, double size) {
  // Characters needed to cross extent at the narrowest glyph, plus one: at size 8.5 on an
  // 841.89-point side, ceil(841.89 / 0.425) + 1 = 1982. A size of zero or less keeps a single
  // character.
  const double most = size > 0 ? std::ceil(extent / (0.05 * size)) + 1 : 1;
  // A text has no more characters than bytes, so one with at most that many bytes is returned
  // whole; the negated test also returns it whole if most is not a number.
  if (!(most < double(text.size()))) return text;
  const size_t limit = size_t(most);
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Counts only lead bytes, skipping 10xxxxxx continuations, and cuts just before the lead byte
    // of character limit + 1, so no UTF-8 sequence is split.
    if ((uint8_t(text[i]) & 0xC0) != 0x80 && ++chars > limit) return text.substr(0, i);
  }
  return text;
}

// Fills bands in order until the next item would pass avail. A break needs total > 0, so an item
// wider than avail still gets a band of its own. At least one band is always returned, and the
// last one ends at end.
std::vector<Band> greedy(int start, int end, double avail, const std::function<double(int)>& size) {
  std::vector<Band> bands;
  int first = start;
  double total = 0;
  for (int i = start; i <= end; ++i) {
    const double s = size(i);
    // With sizes 30, 50, 40 and avail 80: 30 + 50 = 80 fits, 40 would make 120, so the bands are
    // {0, 1} and then {2, 2}.
    if (total > 0 && total + s > avail) {
      bands.push_back({first, i - 1});
      first = i;
      total = 0;
    }
    total += s;
  }
  bands.push_back({first, end});
  return bands;
}

void line(std::string* out, double x1, double y1, double x2, double y2) {
  *out += fmt(x1) + " " + fmt(y1) + " m " + fmt(x2) + " " + fmt(y2) + " l S\n";
}

void strokeStyle(std::string* out, const Color& color, const char* width) {
  *out += rgb(color) + " RG\n" + width + " w\n";
}

// Rows or columns of a page: the frozen ones, then the band's.
std::vector<int> pageIndices(int frozen, const Band& band) {
  std::vector<int> r;
  for (int i = 0; i < frozen; ++i) r.push_back(i);
  for (int i = band.first; i <= band.last; ++i) r.push_back(i);
  return r;
}

// Position of a row or column in the page's list, or -1.
int indexOn(int frozen, const Band& band, int i) {
  // Matches the order pageIndices builds: frozen items first, then the band's.
  if (i < frozen) return i;
  if (i >= band.first && i <= band.last) return frozen + (i - band.first);
  return -1;
}

// The drawing of one page, step by step.
struct PagePainter {
  const PageInput& in;
  const PagePlan& plan;
  const Sheet& sheet;
  const PdfOptions& o;
  const PageGeometry& g;
  double fs;
  std::vector<int> cols, rows;
  std::vector<double> xs, ys;  // column and row edges
  DrawnPage page;

  PagePainter(const PageInput& input, const PagePlan& p)
      : in(input), plan(p), sheet(*input.sheet), o(*input.options), g(*input.geometry),
        fs(g.fontSize) {
    cols = pageIndices(g.frozenCols, plan.cols);
    rows = pageIndices(g.frozenRows, plan.rows);
    // xs holds cols.size() + 1 edges, starting right of the row labels. ys starts below the
    // heading strip and decreases, because PDF y grows upward.
    xs.push_back(g.margin + g.labelWidth);
    for (int c : cols) xs.push_back(xs.back() + sheet.colWidth(c) * g.k);
    ys.push_back(g.top - g.headingHeight);
    for (int r : rows) ys.push_back(ys.back() - sheet.rowHeight(r) * g.k);
  }

  void text(Face* face, double x, double y, double size, const Color& c, const std::string& s) {
    drawText(&page.content, face, x, y, size, c, 0, s);
  }

  void paper() {
    page.content += "q\n" + rgb(o.paper) + " rg\n0 0 " + fmt(g.width) + " " + fmt(g.height) +
                    " re f\nQ\n";
  }

  void titleLine() {
    const double baseline = g.height - g.margin - 1.3 * fs;
    text(in.serif, g.margin, baseline, 1.35 * fs, o.ink,
         o.title.empty() ? sheet.displayName() : o.title);
    // Names the first and last printed cell, so with frozen panes the range starts at the first
    // frozen row and column.
    const std::string label = colName(cols.front()) + std::to_string(rows.front() + 1) +
                              " to " + colName(cols.back()) + std::to_string(rows.back() + 1);
    const ShapedText shaped = in.mono->shape(label);
    const double size = 0.9 * fs;
    // Right-aligns the label at the right margin.
    drawShaped(&page.content, *in.mono, shaped, g.width - g.margin - shaped.advance * size / 1000,
               baseline, size, o.mutedColor, 0);
    const double y = g.height - g.margin - 1.9 * fs;
    strokeStyle(&page.content, o.accentColor, "0.7");
    line(&page.content, g.margin, y, g.width - g.margin, y);
  }

  void headings() {
    if (!o.headings) return;
    const double size = 0.92 * fs;
    // Centres the baseline in the heading strip, lowered by 0.3 fs for the letters' height.
    const double baseline = g.top - 0.5 * g.headingHeight - 0.3 * fs;
    for (size_t i = 0; i < cols.size(); ++i) {
      const ShapedText s = in.mono->shape(colName(cols[i]));
      const double x = (xs[i] + xs[i + 1]) / 2 - s.advance * size / 1000 / 2;
      drawShaped(&page.content, *in.mono, s, x, baseline, size, o.headingColor, 0);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const ShapedText s = in.mono->shape(std::to_string(rows[i] + 1));
      // Right-aligns the row number half a font size left of the grid's first edge.
      const double x = xs[0] - 0.5 * fs - s.advance * size / 1000;
      drawShaped(&page.content, *in.mono, s, x, (ys[i] + ys[i + 1]) / 2 - 0.3 * fs, size,
                 o.headingColor, 0);
    }
  }

  void gridlines() {
    if (!o.gridlines) return;
    strokeStyle(&page.content, o.gridColor, "0.35");
    for (double x : xs) line(&page.content, x, ys.front(), x, ys.back());
    for (double y : ys) line(&page.content, xs.front(), y, xs.back(), y);
  }

  void frozenRules() {
    if (g.frozenCols <= 0 && g.frozenRows <= 0) return;
    strokeStyle(&page.content, o.accentColor, "0.8");
    if (g.frozenCols > 0)
      line(&page.content, xs[size_t(g.frozenCols)], ys.front(), xs[size_t(g.frozenCols)], ys.back());
    if (g.frozenRows > 0)
      line(&page.content, xs.front(), ys[size_t(g.frozenRows)], xs.back(), ys[size_t(g.frozenRows)]);
  }

  void plots() {
    if (!in.images || !in.imageOfSpill || in.imageOfSpill->empty()) return;
    for (const auto& [key, spill] : sheet.spills) {
      if (spill.plotPath.empty()) continue;
      const auto found = in.imageOfSpill->find(key);
      if (found == in.imageOfSpill->end()) continue;
      // Uses the spill area's top-left cell, whichever corner from and to name.
      const int row = std::min(spill.area.from.row, spill.area.to.row);
      const int col = std::min(spill.area.from.col, spill.area.to.col);
      const int ci = indexOn(g.frozenCols, plan.cols, col);
      const int ri = indexOn(g.frozenRows, plan.rows, row);
      // A plot is drawn only when its anchor cell is on this page; a page that shows only part of
      // the spill draws nothing.
      if (ci < 0 || ri < 0) continue;
      const Image& image = (*in.images)[found->second];
      placePicture(image, xs[size_t(ci)], ys[size_t(ri)], spill.plotWidth * g.k,
                   spill.plotHeight * g.k);
    }
  }

  // Shrinks a picture, keeping its proportions, to the room right of and
  // below its top-left corner.
  void placePicture(const Image& image, double x, double y, double w, double h) {
    // f only shrinks. With w 400 and right 300, f is 0.75; with below 200 and h 300, 0.667 < 0.75
    // wins. Room of 1 point or less leaves that side unscaled.
    double f = 1;
    const double right = (g.width - g.margin) - x;
    if (w > right && right > 1) f = right / w;
    const double below = y - g.bottom;
    if (below < h && below > 1 && below / h < f) f = below / h;
    // The cm matrix maps the unit square onto the picture; its bottom-left corner is y - h * f
    // because y is the top edge.
    page.content += "q\n" + fmt(w * f) + " 0 0 " + fmt(h * f) + " " + fmt(x) + " " +
                    fmt(y - h * f) + " cm\n/" + image.name + " Do\nQ\n";
    page.xobjects += "/" + image.name + " " + std::to_string(image.obj) + " 0 R ";
  }

  void cells() {
    for (size_t ri = 0; ri < rows.size(); ++ri)
      for (size_t ci = 0; ci < cols.size(); ++ci) cell(ri, ci);
  }

  void cell(size_t ri, size_t ci) {
    const Ref ref{rows[ri], cols[ci], false, false};
    const CellDisplay shownCell = cellDisplay(sheet, ref);
    // Plot cells are painted by plots(), and empty values draw nothing.
    if (shownCell.plot || shownCell.value.isEmpty()) return;
    // Uses the longer page side as extent, so even rotated text keeps every visible character.
    const std::string shown = visiblePart(shownCell.text, std::max(g.width, g.height), fs);
    if (shown.empty()) return;

    const Color& color = shownCell.color == ColorRole::Accent  ? o.accentColor
                         : shownCell.color == ColorRole::Muted ? o.mutedColor
                                                               : o.ink;
    const bool text = shownCell.face == FaceRole::Text;
    Face* face = text ? in.serif : in.mono;
    bool embolden = false;
    // Uses the bold face when one is loaded; otherwise keeps the regular face and strokes it.
    if (shownCell.bold) {
      Face* bold = text ? in.serifBold : in.monoBold;
      face = bold ? bold : face;
      embolden = !bold;
    }
    const bool leftAligned = shownCell.align == Alignment::Left;
    const double xl = xs[ci], xr = xs[ci + 1], yt = ys[ri], yb = ys[ri + 1];
    const double pad = 0.45 * fs;

    if (shownCell.rotate != 0) {
      // Turned a quarter, the glyphs stand left of the baseline: put the
      // baseline right of the centre line so the text is centred on it.
      const double r = shownCell.rotate;
      // Near a quarter turn (85 to 95 degrees) the text is centred across the column. Other angles
      // start one pad in from the left edge. Either way the baseline starts one pad above the
      // bottom edge.
      const double x = r >= 85 && r <= 95 ? xl + 0.5 * (xr - xl) + 0.33 * fs : xl + pad;
      drawText(&page.content, face, x, yb + pad, fs, color, r, shown, embolden);
      return;
    }
    // Puts the baseline at the cell's vertical centre, lowered by a third of the font size.
    const double baseline = yt - 0.5 * (yt - yb) - 0.33 * fs;
    double room = (xr - xl) - 2 * pad;
    ShapedText shaped = face->shape(shown);
    double width = shaped.advance * fs / 1000;
    // Only text that is not left-aligned is offered a shortened form. fittedText measures each
    // candidate through the callback, in points at this font size.
    if (width > room && !leftAligned) {
      // A general number too wide shows shortened, as the grid shows it.
      const std::string fitted = fittedText(shownCell, room, [&](const std::string& t) {
        return face->shape(t).advance * fs / 1000;
      });
      if (!fitted.empty()) {
        shaped = face->shape(fitted);
        width = shaped.advance * fs / 1000;
      }
    }
    // Three outcomes: the text fits and is aligned; left-aligned text overflows to the right;
    // anything else becomes #.
    if (width <= room) {
      const double x = leftAligned ? xl + pad : xr - pad - width;
      drawShaped(&page.content, *face, shaped, x, baseline, fs, color, 0, embolden);
    } else if (leftAligned) {
      overflowText(ri, ci, *face, shaped, width, room, baseline, color, embolden);
    } else {
      hashes(face, xl + pad, baseline, room);
    }
  }

  // A long text runs on over empty neighbours to its right, else is clipped.
  void overflowText(size_t ri, size_t ci, const Face& face, const ShapedText& shaped, double width, double room,
                    double baseline, const Color& color, bool embolden) {
    const double xl = xs[ci], yt = ys[ri], yb = ys[ri + 1];
    const double pad = 0.45 * fs;
    // Widens the room by each following column while the text is still too wide and that cell
    // holds nothing and is not in a spill.
    for (size_t next = ci + 1; width > room && next < cols.size(); ++next) {
      const Ref ref{rows[ri], cols[next], false, false};
      if (sheet.has(ref) || sheet.inSpill(ref)) break;
      room += xs[next + 1] - xs[next];
    }
    if (width <= room) {
      drawShaped(&page.content, face, shaped, xl + pad, baseline, fs, color, 0, embolden);
      return;
    }
    // Clips to the cell plus the columns it ran into: width room + 2 * pad, starting at the cell's
    // left edge.
    page.content += "q\n" + fmt(xl) + " " + fmt(yb) + " " + fmt(room + 2 * pad) + " " +
                    fmt(yt - yb) + " re W n\n";
    drawShaped(&page.content, face, shaped, xl + pad, baseline, fs, color, 0, embolden);
    page.content += "Q\n";
  }

  // A number too wide for its column shows as a row of #. The count is
  // capped so that an absurd scale cannot ask for a gigantic string.
  void hashes(Face* face, double x, double baseline, double room) {
    const double one = face->shape("#").advance * fs / 1000;
    // The 0.05-point floor guards the division. The count stays between 1 and 1000: room 40 with a
    // # of 5.1 points gives 7.
    const double fit = one > 0.05 ? std::floor(room / one) : 1;
    const size_t count = fit > 1 ? size_t(std::min(fit, 1000.0)) : 1;
    drawText(&page.content, face, x, baseline, fs, o.accentColor, 0, std::string(count, '#'));
  }

  void pageNumber() {
    if (!o.pageNumbers) return;
    const double size = 0.85 * fs;
    const ShapedText s =
        in.mono->shape(std::to_string(in.number) + " of " + std::to_string(in.count));
    drawShaped(&page.content, *in.mono, s, g.width / 2 - s.advance * size / 1000 / 2,
               0.72 * g.margin, size, o.mutedColor, 0);
  }
};

}  // namespace

std::vector<Band> split(int start, int end, double avail, const std::function<double(int)>& size) {
  // An empty range gives one empty band rather than none, so Pagination::count is never zero.
  if (end < start) return {Band{start, end}};
  std::vector<Band> first = greedy(start, end, avail, size);
  if (first.size() == 1) return first;
  double total = 0;
  for (int i = start; i <= end; ++i) total += size(i);
  // The even share of the total plus 2 %, never above avail. With a total of 500 and avail of 200,
  // greedy makes 3 bands and the target is min(170, 200) = 170. If uneven item sizes make the
  // rerun need more bands, the first cut is kept.
  const double target = std::min(total / double(first.size()) * 1.02, avail);
  std::vector<Band> balanced = greedy(start, end, target, size);
  if (balanced.size() > first.size()) return first;
  return balanced;
}

PageGeometry pageGeometry(const Sheet& sheet, const PdfOptions& o, Face* mono) {
  PageGeometry g;
  // Sizes in points: A4 is 595.28 by 841.89, US letter is 612 by 792.
  g.width = o.a4 ? 595.28 : 612;
  g.height = o.a4 ? 841.89 : 792;
  if (o.landscape) std::swap(g.width, g.height);
  g.fontSize = o.fontSize;
  g.margin = o.margin;
  const double fs = o.fontSize, m = o.margin;
  g.k = o.scale * 0.75;
  // At least one row and one column, so the bands and pageIndices are never empty.
  g.rows = std::max(1, sheet.usedRows);
  g.cols = std::max(1, sheet.usedCols);
  if (o.repeatFrozen) {
    g.frozenRows = std::clamp(sheet.freezeRows, 0, g.rows);
    g.frozenCols = std::clamp(sheet.freezeCols, 0, g.cols);
  }
  if (o.headings) {
    // The row count has the most digits of any row number, so its width plus padding fits every
    // label.
    g.labelWidth = fs * mono->shape(std::to_string(g.rows)).advance / 1000 + 1.4 * fs;
    g.headingHeight = 1.9 * fs;
  }
  // Leaves room for the title line and its rule at 1.3 and 1.9 font sizes below the margin.
  g.top = g.height - m - 2.6 * fs;
  g.bottom = m + (o.pageNumbers ? 2.2 * fs : 0);
  if (o.fitWidth) {
    // Shrinks by 6 % a round, for at most 40 rounds. 0.94^40 is about 0.084, so very wide sheets
    // can still overflow after the last round.
    for (int round = 0; round < 40; ++round) {
      double sum = 0;
      for (int c = 0; c < g.cols; ++c) sum += sheet.colWidth(c) * g.k;
      if (g.width - 2 * m >= sum + g.labelWidth) break;
      g.k *= 0.94;
    }
  }
  // Frozen extents are summed after fitting, so they use the final k.
  for (int c = 0; c < g.frozenCols; ++c) g.frozenWidth += sheet.colWidth(c) * g.k;
  for (int r = 0; r < g.frozenRows; ++r) g.frozenHeight += sheet.rowHeight(r) * g.k;
  return g;
}

Pagination paginate(const Sheet& sheet, const PageGeometry& g) {
  const double m = g.margin;
  Pagination p;
  // Bands start after the frozen items; each page's room excludes the labels and the frozen
  // extent, which every page repeats.
  p.colBands = split(g.frozenCols, g.cols - 1, g.width - 2 * m - g.labelWidth - g.frozenWidth,
                     [&](int c) { return sheet.colWidth(c) * g.k; });
  p.rowBands = split(g.frozenRows, g.rows - 1, g.top - g.bottom - g.headingHeight - g.frozenHeight,
                     [&](int r) { return sheet.rowHeight(r) * g.k; });
  return p;
}

DrawnPage drawPage(const PageInput& input, const PagePlan& plan) {
  // Paper first, then headings, gridlines, frozen rules and plots, with cell text and the page
  // number on top.
  PagePainter painter(input, plan);
  painter.paper();
  painter.titleLine();
  painter.headings();
  painter.gridlines();
  painter.frozenRules();
  painter.plots();
  painter.cells();
  painter.pageNumber();
  return std::move(painter.page);
}

}  // namespace quern::pdf
