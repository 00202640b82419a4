// The help page overlay: keys and commands side by side, or the list of the
// built-in functions in as many columns as the window holds.
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/palette.h"
#include "app/reference.h"
#include "formula/eval.h"

namespace quern {

namespace {

// A key or command and what it does; kKeys also feeds keyReference.
struct HelpEntry {
  const char* key;
  const char* description;
};

constexpr HelpEntry kKeys[] = {
    {"arrows / tab", "move"},
    {"shift + arrows", "extend the selection"},
    {"ctrl + arrows", "jump to the edge of the data"},
    {"drag a header edge", "resize that column or row"},
    {"double-click edge", "autofit the column to its content"},
    {"type / F2", "edit the cell"},
    {"enter / tab", "commit, move down / right"},
    {"esc", "abandon the edit"},
    {"delete", "clear the selection"},
    {"ctrl s / o / n", "save / open / new"},
    {"ctrl p", "print to PDF"},
    {"ctrl c / x / v", "copy / cut / paste (formulas move)"},
    {"ctrl d / shift d", "fill down / right"},
    {"/ or ctrl f", "find; F3 / shift F3 next / previous"},
    {"ctrl h", "replace (:s/old/new/)"},
    {"ctrl z / y", "undo / redo"},
    {"ctrl r", "recalculate"},
    {"ctrl l", "the console: R, Python or Julia"},
    {"ctrl + / - / 0", "zoom in, out, reset"},
    {"ctrl shift z", "zen -- and how to leave it"},
    {":", "command line"},
    {"?", "this"},
};

constexpr HelpEntry kCommands[] = {
    {":w [path]", "save"},
    {":e path", "open"},
    {":new", "empty sheet"},
    {":q  :q!", "quit"},
    {":recover", "open work kept at an earlier quit"},
    {":import path", "read a csv or tsv"},
    {":csv path", "write values"},
    {":csvf path", "write formulas"},
    {":recalc  :recalc!", "recalculate, forgetting the memo"},
    {":kernels", "what R, Python and Julia are doing"},
    {":restart r", "start that language again"},
    {":width 140", "the selected columns"},
    {":dec 4", "decimals for the selection"},
    {":fmt pct 1  :fmt date", "number format for the selection"},
    {":freeze  :unfreeze", "pin rows and columns at the cursor"},
    {":insrow  :delrow", "insert / delete rows (:inscol, :delcol)"},
    {":sort B desc, A", "sort the rows (:sort! with the heading)"},
    {":describe", "n, mean, sd, quartiles per column"},
    {":rotate  :rotate 45", "cycle or set cell rotation"},
    {":repl r  :repl py", "the console, on that language"},
    {":set nogrid", "any config key"},
    {":= expr", "evaluate without a cell"},
    {":A1  :goto A1", "jump"},
};

// Drawn under the commands column, at the y where that table ends.
constexpr char kExample[] = "=R(\"code\", A1:A9)   =RDF(\"lm(y ~ x, df)\", A1:B99)";

}  // namespace

void App::drawHelp() {
  if (!helpVisible) return;
  flushGlyphs();
  // The backdrop is nearly opaque (239 of 255), covering the whole output; flushGlyphs comes
  // before it and again after the overlay's own text.
  fillRect(0, 0, float(outputWidth), float(outputHeight), palette::kBackground, 239 / 255.0f);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  // m is the outer margin, o the line step of one and a half mono line heights, and t the title's
  // baseline.
  float m = std::round(40 * scale);
  float o = std::round(1.5f * mono.lineHeight);
  float t = m + mono.ascent;

  if (!helpFunctions) {
    drawString(FaceSlot::Serif, m, t, "quern sheets", palette::kBrass);
    float keyGap = std::round(150 * scale);
    // Each table starts 1.6 lines below the title, draws the key at x and its description keyGap
    // to the right, and returns the y after its last row.
    auto table = [&](const auto& entries, float x) {
      float y = t + 1.6f * o;
      for (const HelpEntry& e : entries) {
        drawString(FaceSlot::Mono, x, y, e.key, palette::kText);
        drawString(FaceSlot::Mono, x + keyGap, y, e.description, palette::kMuted);
        y += o;
      }
      return y;
    };
    table(kKeys, m);
    // The commands table begins at half the output width, beside the keys.
    float after = table(kCommands, std::round(float(outputWidth) / 2));
    drawString(FaceSlot::Mono, std::round(float(outputWidth) / 2), after, kExample, palette::kEmber);
    flushGlyphs();
    return;
  }

  drawString(FaceSlot::Serif, m, t, "q  functions", palette::kBrass);
  int count = 0;
  const BuiltinDoc* docs = builtinDocs(&count);
  float first = t + 1.4f * o;
  float rowStep = std::round(0.72f * o);
  float colWidth = std::round(300 * scale);
  // How many rows of rowStep fit between the first line and the bottom margin, at least 1; e.g.
  // height 800, first 100, m 40 and rowStep 20 give 33.
  int rows = rowStep > 0 ? std::max(1, int((float(outputHeight) - first - m) / rowStep)) : 1;
  int cols = colWidth > 0 ? std::max(1, int((float(outputWidth) - 2 * m) / colWidth)) : 1;
  // The call forms while they all fit; else the names alone, in narrower
  // columns, so that a window of ordinary size still shows every function.
  const bool namesOnly = count > rows * cols;
  // The names alone take 150 scaled pixels instead of 300, so about twice as many columns fit.
  if (namesOnly) {
    colWidth = std::round(150 * scale);
    cols = colWidth > 0 ? std::max(1, int((float(outputWidth) - 2 * m) / colWidth)) : 1;
  }
  // No more than the grid of rows by columns can hold.
  int shown = std::min(count, rows * cols);
  for (int i = 0; i < shown; ++i) {
    std::string line = std::string(docs[i].name) + (namesOnly ? "" : "(" + std::string(docs[i].args) + ")");
    // Filled column by column: i / rows picks the column, i % rows the row, so with 33 rows entry
    // 40 sits in column 1, row 7.
    drawString(FaceSlot::Mono, m + float(i / rows) * colWidth, first + float(i % rows) * rowStep, line,
               palette::kText);
  }
  // Says how many did not fit, half a margin above the bottom.
  if (shown < count)
    drawString(FaceSlot::Mono, m, float(outputHeight) - m / 2,
               std::to_string(count - shown) + " more -- widen the window, or quern-sheets --functions",
               palette::kEmber);
  flushGlyphs();
}

// The key table as reference rows, with an empty middle field.
std::vector<ReferenceRow> keyReference() {
  std::vector<ReferenceRow> rows;
  for (const HelpEntry& e : kKeys) rows.push_back({e.key, "", e.description});
  return rows;
}

}  // namespace quern
