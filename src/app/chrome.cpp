// The chrome around the grid: the masthead with its menu titles, kernel
// status and sheet name; the formula bar; the status bar with the cursor,
// the sheet's size, the selection's statistics, the note and the hints.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/menu_table.h"
#include "app/palette.h"
#include "base/utf8.h"

namespace quern {

namespace {

bool rangeSelected(const App& a) { return a.cursor.row != a.anchor.row || a.cursor.col != a.anchor.col; }

}  // namespace

// The kernels whose process runs, in the order R, Python, Julia; one at work
// on a request says so, with the whole seconds it has worked.
std::string App::kernelStatusText() const {
  std::string out;
  uint64_t now = tickMs();
  for (Lang lang : {Lang::R, Lang::Python, Lang::Julia}) {
    if (!kernels.started(lang)) continue;
    if (!out.empty()) out += "  /  ";
    out += langName(lang);
    uint64_t since = kernels.runningSince(lang);
    if (since != 0) out += " busy " + std::to_string((now - std::min(now, since)) / 1000) + "s";
  }
  return out;
}

void App::drawMasthead() {
  if (menuBarHeight <= 0) return;
  fillRect(0, 0, float(outputWidth), menuBarHeight, palette::kHeader);
  fillRect(0, menuBarHeight - 1, float(outputWidth), 1, palette::kGridLine);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float baseline = std::round(menuBarHeight / 2 + mono.xHeight / 2) + 1;
  float pad = std::round(12 * scale);
  drawString(FaceSlot::Serif, pad, baseline, "q", palette::kBrass);

  float titlesEnd = 0;
  for (int i = 0; i < kMenuCount; ++i) {
    float x, w;
    menuTitleRect(i, &x, &w);
    bool open = i == openMenu;
    if (open) fillRect(x, 0, w, menuBarHeight - 1, palette::kBackground);
    const char* title = menuAt(i).title;
    float tw = measureString(FaceSlot::Mono, title);
    drawString(FaceSlot::Mono, std::round(x + (w - tw) / 2), baseline, title, open ? palette::kBrass : palette::kMuted);
    titlesEnd = x + w;
  }

  std::string kernelsText = kernelStatusText();
  kernelTextShown = kernelsText;
  bool none = kernelsText.empty();
  if (none) kernelsText = "no kernel";
  float kw = measureString(FaceSlot::Mono, kernelsText);
  float kx = float(outputWidth) - pad - kw;
  // Zoomed far in, the right-hand texts would be drawn over the titles:
  // each is shown only while it clears them.
  if (kx > titlesEnd + pad)
    drawString(FaceSlot::Mono, kx, baseline, kernelsText, none ? palette::kDim : palette::kBrass);

  std::string name = sheet.displayName() + (sheet.dirty ? " *" : "");
  float nw = measureString(FaceSlot::Mono, name);
  float nx = kx - std::round(24 * scale) - nw;
  if (nx > titlesEnd + pad) drawString(FaceSlot::Mono, nx, baseline, name, palette::kText);
  flushGlyphs();
}

void App::drawFormulaBar() {
  if (formulaBarHeight <= 0) return;
  float top = menuBarHeight;
  fillRect(0, top, float(outputWidth), formulaBarHeight, palette::kBackground);
  fillRect(0, top + formulaBarHeight - 1, float(outputWidth), 1, palette::kGridLine);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float baseline = top + std::round(formulaBarHeight / 2 + mono.xHeight / 2);
  float pad = std::round(12 * scale);

  std::string where = refName(cursor);
  if (rangeSelected(*this)) {
    int64_t rows = std::abs(int64_t(cursor.row) - anchor.row) + 1;
    int64_t cols = std::abs(int64_t(cursor.col) - anchor.col) + 1;
    where += "  " + std::to_string(rows) + "x" + std::to_string(cols);
  }
  float whereEnd = pad + drawString(FaceSlot::Mono, pad, baseline, where, palette::kBrass);

  // A long range label moves the separator right rather than run under it.
  float sepX = std::max(rowHeaderWidth + std::round(48 * scale), whereEnd + pad);
  fillRect(sepX, top + 4 * scale, 1, formulaBarHeight - 8 * scale, palette::kGridLine);
  float x = sepX + pad;
  if (mode == kModeEdit) {
    float caretX = std::round(drawEditLine(FaceSlot::Mono, x, baseline, editText, editCaret, palette::kText));
    flushGlyphs();
    fillRect(caretX, top + 5 * scale, std::max(scale, 1.0f), formulaBarHeight - 10 * scale, palette::kEmber);
  } else {
    std::string_view whole = sheet.inputView(cursor);
    std::string input(whole.substr(0, utf8Boundary(whole, drawableBytes())));  // what a line can show
    Ref source;
    if (!input.empty())
      drawString(FaceSlot::Mono, x, baseline, input, palette::kText);
    else if (sheet.inSpill(cursor, &source))
      drawString(FaceSlot::Mono, x, baseline, "-> spilled from " + refName(source), palette::kDim);
  }
  flushGlyphs();
}

const App::SelectionStats& App::selectionStats() {
  Ref from{std::min(cursor.row, anchor.row), std::min(cursor.col, anchor.col)};
  Ref to{std::max(cursor.row, anchor.row), std::max(cursor.col, anchor.col)};
  if (stats.valid && stats.revision == sheet.revision() && stats.from.row == from.row && stats.from.col == from.col &&
      stats.to.row == to.row && stats.to.col == to.col)
    return stats;
  stats.valid = true;
  stats.revision = sheet.revision();
  stats.from = from;
  stats.to = to;
  stats.count = 0;
  stats.sum = 0;
  ++stats.scans;
  // Nothing lies beyond the used area.
  int32_t r1 = std::min(to.row, sheet.usedRows - 1), c1 = std::min(to.col, sheet.usedCols - 1);
  if (r1 < from.row || c1 < from.col) return stats;
  auto add = [&](const Value& v) {
    if (v.kind == Value::Kind::Empty) return;
    bool ok = false;
    double x = v.asNumber(&ok);
    if (!ok) return;
    ++stats.count;
    stats.sum += x;
  };
  auto inside = [&](const Ref& r) { return r.row >= from.row && r.row <= r1 && r.col >= from.col && r.col <= c1; };
  double area = double(r1 - from.row + 1) * double(c1 - from.col + 1);
  if (area <= double(sheet.cellCount() + sheet.spillIndex.size())) {
    for (int32_t r = from.row; r <= r1; ++r)
      for (int32_t c = from.col; c <= c1; ++c) add(sheet.value(Ref{r, c}));
    return stats;
  }
  // A sparse sheet: visit what is stored rather than every address.
  const CellStore& store = sheet.store();
  const auto& columns = store.columns();
  for (int32_t c = from.col; c <= c1 && size_t(c) < columns.size(); ++c) {
    const CellStore::Column& column = columns[size_t(c)];
    for (size_t i = column.firstFrom(from.row); i < column.size() && column.row(i) <= r1; ++i)
      if (column.slots[i].hasInput()) add(store.value(column.slots[i]));
  }
  for (const auto& [key, anchorKey] : sheet.spillIndex) {
    Ref r = refOfKey(key);
    if (!inside(r)) continue;
    if (!sheet.inputView(r).empty()) continue;  // counted above
    add(sheet.value(r));
  }
  return stats;
}

void App::drawStatusBar() {
  float top = float(outputHeight) - statusBarHeight;
  fillRect(0, top, float(outputWidth), statusBarHeight, palette::kHeader);
  fillRect(0, top, float(outputWidth), 1, palette::kGridLine);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float baseline = top + std::round(mono.xHeight / 2 + statusBarHeight / 2);
  float pad = std::round(12 * scale);
  if (commandActive) {
    float tx = pad + drawString(FaceSlot::Mono, pad, baseline, std::string(1, commandPrompt), palette::kBrass) +
               std::round(4 * scale);
    float caretX = std::round(drawEditLine(FaceSlot::Mono, tx, baseline, commandText, commandCaret, palette::kText));
    flushGlyphs();
    fillRect(caretX, top + 5 * scale, std::max(scale, 1.0f), statusBarHeight - 10 * scale, palette::kEmber);
    return;
  }
  float x = pad + drawString(FaceSlot::Mono, pad, baseline, refName(cursor), palette::kBrass) + pad;
  x += drawString(FaceSlot::Mono, x, baseline, std::to_string(sheet.usedRows) + "x" + std::to_string(sheet.usedCols),
                  palette::kDim);
  std::string stats;
  if (rangeSelected(*this)) {
    const SelectionStats& s = selectionStats();
    if (s.count > 0)
      stats = "n " + std::to_string(s.count) + "   sum " + formatNumber(s.sum, sheet.decimals) + "   mean " +
              formatNumber(s.sum / double(s.count), sheet.decimals);
  }
  float statsX = x + std::round(14 * scale);
  float statsEnd = stats.empty() ? x : statsX + measureString(FaceSlot::Mono, stats);

  bool noting = !status.empty() && nowMs() < statusUntil;
  // With the cursor on an error, why it is one stands where the hint does.
  std::string reason = noting ? std::string() : sheet.errorReason(cursor);
  bool telling = noting || !reason.empty();
  std::string right = noting            ? status
                      : !reason.empty() ? reason
                      : trustPrompt     ? "this sheet runs R and Python code -- ctrl T to trust it"
                      : config.zen      ? "zen -- ctrl shift Z to leave"
                                        : ":  commands      ?  help";
  // A note never runs over the cell name and the sheet's size: a long one
  // is cut to the room after them.
  if (telling) right = fitString(FaceSlot::Mono, right, float(outputWidth) - pad - (x + pad));
  Color color = noting                        ? palette::kEmber
                : !reason.empty()             ? palette::kBlood
                : (trustPrompt || config.zen) ? palette::kBrass
                                              : palette::kDim;
  float rightX = float(outputWidth) - pad - measureString(FaceSlot::Mono, right);
  // In a narrow window the two sides would run into each other: a note or
  // an error's reason outranks the statistics, the statistics outrank the
  // standing hint.
  bool fits = statsEnd + pad <= rightX;
  if (!stats.empty() && (fits || !telling)) drawString(FaceSlot::Mono, statsX, baseline, stats, palette::kMuted);
  if (fits || telling) drawString(FaceSlot::Mono, rightX, baseline, right, color);
  flushGlyphs();
}

}  // namespace quern
