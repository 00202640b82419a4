// The ":" command line's commands, the ":set" settings and recalculation.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.h"
#include "app/reference.h"
#include "base/numbers.h"
#include "files/delimited.h"
#include "formula/eval.h"

namespace quern {

namespace {

constexpr char kConfigName[] = "quern-sheets.cfg";
// Attribute commands touch every cell of the selection; a whole-sheet
// selection would create billions of cells.
constexpr int64_t kMaxAttrCells = 1000000;

// ---- reading arguments ----

// The platform's reading of a number; unreadable (or not a number at all) is 0.
double numberArg(const std::string& arg) {
  // NaN becomes 0, but infinities pass through unchanged, which is why cmdRotate still tests
  // isfinite after calling this.
  double v = leadingNumber(arg);
  return std::isnan(v) ? 0 : v;
}

// The value is clamped as a long long before narrowing, so the cast can never overflow:
// intArg("99", -1, 15) gives 15, and intArg("-7", -1, 15) gives -1.
int32_t intArg(const std::string& arg, int32_t lo, int32_t hi) {
  return int32_t(std::clamp<long long>(leadingInteger(arg), lo, hi));
}

// All four bounds are inclusive, with r0 <= r1 and c0 <= c1 once built by selection().
struct Rect {
  int32_t r0, r1, c0, c1;
  // Both factors are widened to 64 bits before multiplying, so a whole-sheet selection cannot
  // overflow; rows 0..9 by columns 2..4 gives 10 × 3 = 30.
  int64_t cells() const { return int64_t(r1 - r0 + 1) * int64_t(c1 - c0 + 1); }
};

// Sorts cursor and anchor per axis, so the rectangle is the same whichever corner the cursor sits
// on.
Rect selection(const App& a) {
  return Rect{std::min(a.cursor.row, a.anchor.row), std::max(a.cursor.row, a.anchor.row),
              std::min(a.cursor.col, a.anchor.col), std::max(a.cursor.col, a.anchor.col)};
}

// Callers test this before beginStep and return at once when it is true, so a refused command
// changes nothing and leaves only the note.
bool selectionTooLarge(App& a) {
  if (selection(a).cells() <= kMaxAttrCells) return false;
  a.note("too many cells -- select at most " + std::to_string(kMaxAttrCells));
  return true;
}

// ---- commands ----

using CommandFn = void (*)(App&, const std::string& word, const std::string& arg);

// One row of kCommands. The typed word is handed to run, so a single function can act differently
// per spelling (cmdExportDelimited reads it to choose the delimiter).
struct Command {
  const char* words[3];  // up to three spellings, unused ones null
  CommandFn run;
  const char* usage;     // what may follow the word
  const char* what;      // one line, lower case
};

// The destination is chosen in order: the argument, then the path the sheet came from, and only
// when both are empty the save dialog.
void cmdWrite(App& a, const std::string&, const std::string& arg) {
  if (!arg.empty())
    a.doSave(arg);
  else if (!a.sheet.path.empty())
    a.doSave(a.sheet.path);
  else
    a.saveDialog();
}

// Quits only once the file is written; without a path the save dialog's
// answer decides.
void cmdWriteQuit(App& a, const std::string&, const std::string& arg) { a.writeAndQuit(arg); }

// running is cleared only when hasUnsavedWork is false; otherwise the note names the forced and
// the saving forms and nothing else happens.
void cmdQuit(App& a, const std::string&, const std::string&) {
  if (a.hasUnsavedWork())
    a.note("unsaved changes -- :q! to discard, :wq to save");
  else
    a.running = false;
}

// Clears running with no hasUnsavedWork check at all.
void cmdForceQuit(App& a, const std::string&, const std::string&) { a.running = false; }

// Shared by :e and :e!; an empty argument hands the choice to the open dialog.
void openPathOrDialog(App& a, const std::string& arg) {
  if (!arg.empty())
    a.doOpen(arg);
  else
    a.openDialog();
}

// Clears the dirty mark together with discardArmed and discardUntil, so no earlier request to
// confirm a discard carries over to the next confirmDiscard.
void forgetUnsaved(App& a) {
  a.sheet.dirty = false;
  a.discardArmed = false;
  a.discardUntil = 0;
}

// The unsaved mark goes only with the sheet it belongs to: a path that cannot
// be opened leaves the work, and its mark, in place.
void cmdForceEdit(App& a, const std::string&, const std::string& arg) {
  // Only the armed flag is cleared here; the dirty mark is left for the open itself, unlike :new!,
  // which drops it before starting.
  a.discardArmed = false;
  openPathOrDialog(a, arg);
}

void cmdEdit(App& a, const std::string&, const std::string& arg) {
  // confirmDiscard is given the spelling ":e"; the sheet is opened only when it returns true.
  if (a.confirmDiscard(":e")) openPathOrDialog(a, arg);
}

void cmdRecover(App& a, const std::string&, const std::string&) { a.recoverKeptWork(); }

void cmdNew(App& a, const std::string&, const std::string&) {
  if (a.confirmDiscard(":new")) a.newSheet();
}

void cmdForceNew(App& a, const std::string&, const std::string&) {
  // The unsaved mark is dropped before newSheet runs, so the new sheet never inherits it.
  forgetUnsaved(a);
  a.newSheet();
}

// With no path the import dialog takes over; otherwise doImport's result chooses between the
// success note and the error text it filled in.
void cmdImport(App& a, const std::string&, const std::string& arg) {
  if (arg.empty()) {
    a.importDialog();
    return;
  }
  std::string err;
  a.note(a.doImport(arg, &err) ? "imported " + arg : err);
}

// The spelling decides the output: "tsv" uses a tab and every other spelling a comma, and only
// "csvf" writes formulas (values false). So ":csvf out.csv" writes comma-separated formulas.
void cmdExportDelimited(App& a, const std::string& word, const std::string& arg) {
  if (arg.empty()) {
    a.note("give a path: :" + word + " out.csv");
    return;
  }
  std::string err;
  char delimiter = word == "tsv" ? '\t' : ',';
  bool values = word != "csvf";
  a.note(exportDelimited(a.sheet, arg, delimiter, values, &err) ? "wrote " + arg : err);
}

// Both spellings share recalcNow; only the flag differs, and :recalc! also clears the kernels'
// memo and plot textures.
void cmdRecalc(App& a, const std::string&, const std::string&) { a.recalcNow(false); }
void cmdRecalcFull(App& a, const std::string&, const std::string&) { a.recalcNow(true); }

// Shows the console, then adds one status line each for R, Python and Julia and a line of the call
// and memo-hit counters to the sheet's notes.
void cmdKernels(App& a, const std::string&, const std::string&) {
  a.consoleVisible = true;
  for (Lang lang : {Lang::R, Lang::Python, Lang::Julia}) a.sheet.note(a.kernels.status(lang));
  a.sheet.note("calls " + std::to_string(a.kernels.calls) + "   memo hits " + std::to_string(a.kernels.memoHits));
  a.note("kernels");
}

// An argument parseLang rejects only produces the note; the kernels are left untouched.
void cmdRestart(App& a, const std::string&, const std::string& arg) {
  Lang lang;
  if (!parseLang(arg, &lang)) {
    a.note("which? :restart r | py | julia");
    return;
  }
  a.kernels.restart(lang);
  a.note(std::string(langName(lang)) + " will start again on the next call");
}

// Both scroll offsets return to 0 whenever the frozen panes change, then the sheet is touched and
// its plots reflowed.
void setFreeze(App& a, int32_t rows, int32_t cols) {
  a.sheet.freezeRows = rows;
  a.sheet.freezeCols = cols;
  a.scrollX = a.scrollY = 0;
  a.sheet.touch();
  a.sheet.reflowPlots();
}

// Without an argument the rows above and the columns left of the cursor are frozen: a cursor at
// row 3, column 2 freezes 3 rows and 2 columns. With one, the leading number gives the rows and
// the text after the first space or comma gives the columns, so "5" freezes 5 rows and 0 columns,
// and "2,1" freezes 2 rows and 1 column.
void cmdFreeze(App& a, const std::string&, const std::string& arg) {
  int32_t rows = a.cursor.row, cols = a.cursor.col;
  if (!arg.empty()) {
    rows = intArg(arg, 0, kMaxRow + 1);
    size_t sep = arg.find_first_of(" ,");
    cols = sep == std::string::npos ? 0 : intArg(arg.substr(sep + 1), 0, kMaxCol + 1);
  }
  setFreeze(a, rows, cols);
  // Pluralises by count: count(1, "row") gives "1 row", while count(0, "column") gives "0
  // columns".
  auto count = [](int32_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
  a.note("frozen " + count(rows, "row") + ", " + count(cols, "column"));
}

void cmdUnfreeze(App& a, const std::string&, const std::string&) {
  setFreeze(a, 0, 0);
  a.note("unfrozen");
}

// ".xlsx" is appended unless the path already ends with it: "out" is saved as "out.xlsx", and
// "out.xlsx" is kept as given.
void cmdXlsx(App& a, const std::string&, const std::string& arg) {
  if (arg.empty()) {
    a.note("give a path: :xlsx out.xlsx");
    return;
  }
  bool hasSuffix = arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".xlsx") == 0;
  a.doSave(hasSuffix ? arg : arg + ".xlsx");
}

void cmdPdf(App& a, const std::string&, const std::string& arg) {
  if (!arg.empty())
    a.doExportPdf(arg);
  else
    a.pdfDialog();
}

// No argument means actual size (1). Values above 5 are read as percentages, so "150" gives 1.5,
// while "2" and "5" are factors as they stand; an unreadable value reaches setZoom as 0.
void cmdZoom(App& a, const std::string&, const std::string& arg) {
  if (arg.empty()) {
    a.setZoom(1);
    return;
  }
  double z = numberArg(arg);
  a.setZoom(float(z > 5 ? z / 100 : z));
}

// Goes through applySetting, so the toggle is saved to the config file and noted like ":set zen"
// or ":set nozen".
void cmdZen(App& a, const std::string&, const std::string&) { a.applySetting(a.config.zen ? "nozen" : "zen"); }

void cmdConsole(App& a, const std::string&, const std::string&) {
  if (a.consoleVisible)
    a.hideConsole();
  else
    a.openConsole(a.consoleLang);
}

// Without an argument the console opens on its current language; an argument must name one, or
// nothing opens.
void cmdRepl(App& a, const std::string&, const std::string& arg) {
  Lang lang = a.consoleLang;
  if (!arg.empty() && !parseLang(arg, &lang)) {
    a.note("which? :repl r | py | julia");
    return;
  }
  a.openConsole(lang);
}

// consoleNotesSeen is reset along with the cleared lists, so it never counts notes that no longer
// exist.
void cmdClearLog(App& a, const std::string&, const std::string&) {
  a.sheet.notes.clear();
  a.consoleLines.clear();
  a.consoleNotesSeen = 0;
}

void cmdHelp(App& a, const std::string&, const std::string&) { a.helpVisible = true; }

void cmdSet(App& a, const std::string&, const std::string& arg) { a.applySetting(arg); }

// width and height: one step sizing every column (row) of the selection.
void sizeSelection(App& a, bool isCol, const std::string& arg) {
  // numberArg has already turned unreadable text into 0, so this test refuses zero and negative
  // sizes; infinity gets through and is capped below.
  double size = numberArg(arg);
  if (!(size > 0)) {
    a.note(isCol ? "give a width: :width 140" : "give a height: :height 30");
    return;
  }
  // There is no selectionTooLarge check here, because only one size is written per row or column,
  // not one per cell.
  Rect s = selection(a);
  a.beginStep();
  // The loop runs over columns c0..c1 or rows r0..r1 depending on isCol, with the whole loop
  // inside a single step.
  for (int32_t i = isCol ? s.c0 : s.r0; i <= (isCol ? s.c1 : s.r1); ++i)
    a.putSize(isCol, i, float(std::min(size, double(std::numeric_limits<float>::max()))));
  a.endStep();
  a.sheet.reflowPlots();
  a.note((isCol ? "width " : "height ") + arg);
}

void cmdWidth(App& a, const std::string&, const std::string& arg) { sizeSelection(a, true, arg); }
void cmdHeight(App& a, const std::string&, const std::string& arg) { sizeSelection(a, false, arg); }

// One step applying attributes to every cell of the selection.
void attrsOnSelection(App& a, int32_t decimals, int bold, float rotate, int format = -1) {
  Rect s = selection(a);
  a.beginStep();
  for (int32_t r = s.r0; r <= s.r1; ++r)
    for (int32_t c = s.c0; c <= s.c1; ++c) a.putAttrs(Ref{r, c}, decimals, bold, rotate, format);
  a.endStep();
}

// With one cell selected and no argument, the sheet-wide default becomes -1 instead of any cell's,
// and the sheet is touched only if that value really changed. Otherwise every selected cell is
// set: ":dec 3" gives 3, ":dec 40" is capped at 15, and a bare ":dec" on a range gives -1.
void cmdDecimals(App& a, const std::string&, const std::string& arg) {
  bool single = a.cursor.row == a.anchor.row && a.cursor.col == a.anchor.col;
  if (arg.empty() && single) {
    if (a.sheet.decimals != -1) a.sheet.touch();
    a.sheet.decimals = -1;
    a.note("decimals: free");
    return;
  }
  if (selectionTooLarge(a)) return;
  // -1 follows the sheet; the display shows at most 15 decimals.
  attrsOnSelection(a, arg.empty() ? -1 : intArg(arg, -1, 15), -1, NAN);
  a.note("decimals " + arg);
}

// :fmt general | fixed [n] | sci [n] | pct [n] | thousands [n] | date |
// time | datetime: the number format and its decimals for the selection,
// one step. Without n the digits are automatic (fixed: two).
void cmdFormat(App& a, const std::string&, const std::string& arg) {
  // ":fmt sci 3" splits into word "sci" and count "3"; the word is lowercased, so "SCI" is
  // accepted as well.
  const size_t space = arg.find(' ');
  const std::string word = lowerAscii(arg.substr(0, space));
  const std::string count = space == std::string::npos ? std::string() : trimCopy(arg.substr(space + 1));
  NumberFormat format = NumberFormat::General;
  // "fixed" has no entry of its own in the format lookup: it is kept as the General format with
  // decimals of 0 or more, and that is what the decimals rules below rely on.
  const bool fixed = word == "fixed";
  if (word.empty()) {
    a.note("give a format: :fmt general, fixed 2, sci 3, pct 1, thousands 2, date, time, datetime");
    return;
  }
  if (!fixed && !numberFormatOfWord(word, &format)) {
    a.note("no such format: " + word);
    return;
  }
  // The format word is checked before the size limit, so a misspelt format is reported even on an
  // oversized selection.
  if (selectionTooLarge(a)) return;
  // Without a count, fixed gets 2 and every other format -1 (automatic). General without fixed,
  // and every date kind, are forced back to -1. So ":fmt fixed" notes "format fixed 2", and ":fmt
  // general 4" notes only "format general".
  int32_t decimals = count.empty() ? (fixed ? 2 : -1) : intArg(count, 0, 15);
  if (format == NumberFormat::General && !fixed) decimals = -1;
  if (dateKindOfFormat(format) != DateKind::None) decimals = -1;
  attrsOnSelection(a, decimals, -1, NAN, int(format));
  std::string said = fixed ? "fixed" : numberFormatWord(format);
  if (decimals >= 0 && (fixed || format != NumberFormat::General)) said += " " + std::to_string(decimals);
  a.note("format " + said);
}

// The tallest rotated text in one row of the selection, in screen pixels.
float tallestRotated(App& a, int32_t row, int32_t c0, int32_t c1, float angle) {
  double rad = angle * M_PI / 180.0;
  float s = float(std::fabs(std::sin(rad))), c = float(std::fabs(std::cos(rad)));
  float tallest = 0;
  auto measure = [&](int32_t col) {
    const CellDisplay shown = cellDisplay(a.sheet, Ref{row, col});
    if (shown.value.isEmpty()) return;
    FaceSlot face = a.faceFor(shown.face, shown.bold);
    const FaceMetrics& m = a.text.metrics[int(face)];
    float h = a.measureString(face, shown.text) * s + (m.ascent + m.descent) * c;
    tallest = std::max(tallest, h);
  };
  // When the selected span of columns is no wider than the sheet's cell count, each column is
  // measured. Otherwise only the store's columns are walked, skipping empty ones and stopping at
  // the end of that list, which keeps a whole-row selection cheap.
  if (int64_t(c1 - c0 + 1) <= int64_t(a.sheet.cellCount())) {
    for (int32_t col = c0; col <= c1; ++col) measure(col);
  } else {
    // A whole row selected: only the stored columns can hold a value.
    const auto& columns = a.sheet.store().columns();
    for (int32_t col = c0; col <= c1 && size_t(col) < columns.size(); ++col)
      if (!columns[size_t(col)].empty()) measure(col);
  }
  return tallest;
}

// An argument is reduced to [0, 360): "-90" becomes 270, "720" becomes 0, and a non-finite value
// becomes 0. Without an argument the cursor cell's angle steps through 0 → 45 → 90 → 0.
void cmdRotate(App& a, const std::string&, const std::string& arg) {
  double angle;
  if (!arg.empty()) {
    angle = numberArg(arg);
    if (!std::isfinite(angle)) angle = 0;
    angle = std::fmod(angle, 360.0);  // what adding or taking 360 repeatedly comes to
    if (angle < 0) angle += 360;
    // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360 in double, so
    // this second check is what keeps the result below 360.
    if (angle >= 360) angle -= 360;
  } else {
    const bool stored = a.sheet.has(a.cursor);
    float now = a.sheet.attrs(a.cursor).rotate;
    // A cell with nothing stored counts as 0 and goes to 45; stored angles below 22.5 go to 45,
    // those below 67.5 go to 90, and the rest go to 0.
    angle = !stored || now < 22.5f ? 45 : now < 67.5f ? 90 : 0;
  }
  if (selectionTooLarge(a)) return;
  Rect s = selection(a);
  a.beginStep();
  // Only the rotation is written here (decimals -2, bold -1).
  for (int32_t r = s.r0; r <= s.r1; ++r)
    for (int32_t c = s.c0; c <= s.c1; ++c) a.putAttrs(Ref{r, c}, -2, -1, float(angle));
  // For a nonzero angle each selected row grows to fit its tallest rotated text plus 12, converted
  // from screen pixels by dividing by scale. Rows are only raised, never shrunk, and the raise
  // happens inside the same step as the attributes.
  if (angle != 0) {
    for (int32_t r = s.r0; r <= s.r1; ++r) {
      float want = 12 + tallestRotated(a, r, s.c0, s.c1, float(angle)) / a.scale;
      if (want > a.sheet.rowHeight(r)) a.putSize(false, r, want);
    }
  }
  a.endStep();
  a.sheet.touch();
  a.sheet.reflowPlots();
  // formatNumber with -1 decimals shows the angle as it is, so 270 shows as "rotate 270".
  a.note("rotate " + formatNumber(angle, -1));
}

// The new state is the opposite of the cursor cell's bold, applied to the whole selection, so a
// mixed selection ends up all bold or all plain.
void cmdBold(App& a, const std::string&, const std::string&) {
  if (selectionTooLarge(a)) return;
  bool on = !a.sheet.attrs(a.cursor).bold;
  attrsOnSelection(a, -2, on ? 1 : 0, NAN);
  a.note(on ? "bold" : "bold off");
}

// A reference that parseRef rejects leaves the cursor where it was and notes the text.
void cmdGoto(App& a, const std::string&, const std::string& arg) {
  Ref ref;
  if (parseRef(arg, &ref))
    a.moveTo(ref, false);
  else
    a.note("not a reference: " + arg);
}

// Matched in this order; the first match runs. The usage and the line after
// it are the manual page's.
// ---- rearranging the table ----

void cmdFill(App& a, const std::string&, const std::string& arg) {
  // The direction is case-insensitive, and an empty argument means down.
  const std::string way = lowerAscii(arg);
  if (way == "down" || way == "d" || way.empty())
    a.fillSelection(false);
  else if (way == "right" || way == "r")
    a.fillSelection(true);
  else
    a.note("fill down or fill right");
}

// A count after the word; 0 (the selection's) without one.
int32_t countArg(const std::string& arg) { return arg.empty() ? 0 : intArg(arg, 1, kMaxRow + 1); }

// A count of 0 comes from countArg when no number is given and stands for the size of the
// selection.
void cmdInsertRows(App& a, const std::string&, const std::string& arg) { a.insertCells(false, countArg(arg)); }
void cmdInsertCols(App& a, const std::string&, const std::string& arg) { a.insertCells(true, countArg(arg)); }

// Deletes the selected rows (columns), or n from the cursor on.
void deleteArg(App& a, bool cols, const std::string& arg) {
  // With a count, the selection shrinks to the cursor and then extends n − 1 along the axis,
  // capped at the sheet's edge. The 64-bit sum cannot overflow. Cursor row 10 with ":delrow 3"
  // selects rows 10..12.
  if (int32_t n = countArg(arg); n > 0) {
    a.anchor = a.cursor;
    (cols ? a.cursor.col : a.cursor.row) =
        int32_t(std::min<int64_t>(int64_t(cols ? a.cursor.col : a.cursor.row) + n - 1, cols ? kMaxCol : kMaxRow));
  }
  a.deleteCells(cols);
}

void cmdDeleteRows(App& a, const std::string&, const std::string& arg) { deleteArg(a, false, arg); }
void cmdDeleteCols(App& a, const std::string&, const std::string& arg) { deleteArg(a, true, arg); }

// "B desc, A": key columns, each ascending unless "desc" follows; a lone
// "desc" or "asc" is the cursor's column.
bool sortKeys(const App& a, const std::string& arg, std::vector<SortKey>* keys, std::string* bad) {
  // at moves across the comma-separated parts and is set past the end after the last one, which
  // ends the loop. An empty argument yields no keys and true, and empty parts such as the one
  // between ",," are skipped.
  size_t at = 0;
  while (at <= arg.size() && !arg.empty()) {
    size_t comma = arg.find(',', at);
    std::string part = trimCopy(arg.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    at = comma == std::string::npos ? arg.size() + 1 : comma + 1;
    if (part.empty()) continue;
    size_t space = part.find(' ');
    // "B desc" splits into first "B" and rest "desc"; "A" alone gives first "A" and an empty rest,
    // which means ascending.
    std::string first = part.substr(0, space), rest = space == std::string::npos ? "" : trimCopy(part.substr(space + 1));
    SortKey key{a.cursor.col, false};
    const std::string lower = lowerAscii(first);
    // A lone direction word keeps the cursor's column and becomes the direction itself, so ":sort
    // desc" sorts the cursor's column in descending order.
    if (lower == "desc" || lower == "asc") {
      rest = lower;
    } else if (int col = 0; parseColName(first, &col)) {
      key.col = col;
    } else {
      *bad = first;
      return false;
    }
    const std::string dir = lowerAscii(rest);
    if (dir == "desc" || dir == "descending") key.descending = true;
    else if (!dir.empty() && dir != "asc" && dir != "ascending") {
      *bad = rest;
      return false;
    }
    keys->push_back(key);
  }
  return true;
}

// A key that cannot be read produces only the note, and the sheet is left unchanged; the everyRow
// flag is passed to sortSelection as it stands.
void sortWith(App& a, const std::string& arg, bool everyRow) {
  std::vector<SortKey> keys;
  std::string bad;
  if (!sortKeys(a, arg, &keys, &bad)) {
    a.note("not a sort key: " + bad + " -- give columns, each with asc or desc (:sort B desc, A)");
    return;
  }
  a.sortSelection(keys, everyRow);
}

void cmdSort(App& a, const std::string&, const std::string& arg) { sortWith(a, arg, false); }
void cmdSortAll(App& a, const std::string&, const std::string& arg) { sortWith(a, arg, true); }

// The selection (or the data around the cursor) summarised, at a cell the
// user confirms: without one, the command line offers two columns right of
// the data, and Enter takes it.
void cmdDescribe(App& a, const std::string&, const std::string& arg) {
  // A single cell takes the data region around the cursor; otherwise the range runs from the
  // anchor to the cursor. Only the first row and the column span are used below.
  const bool single = a.cursor.row == a.anchor.row && a.cursor.col == a.anchor.col;
  const Range range = single ? dataRegion(a.sheet, a.cursor) : Range{a.anchor, a.cursor};
  const int32_t r0 = std::min(range.from.row, range.to.row);
  const int32_t c0 = std::min(range.from.col, range.to.col), c1 = std::max(range.from.col, range.to.col);
  if (arg.empty()) {
    // Without a target, the command line is refilled with the place two columns right of the
    // data's last column, on its first row, with the caret at the end, so Enter runs it. Data in
    // A1:C20 offers E1.
    const Ref place{r0, std::min(c1 + 2, kMaxCol)};
    a.openCommandLine();
    a.commandText = "describe " + refName(place);
    a.commandCaret = a.commandText.size();
    a.note("Enter puts the summary at " + refName(place) + " -- or give another cell");
    return;
  }
  Ref to;
  if (!parseRef(arg, &to)) {
    a.note("not a cell: " + arg);
    return;
  }
  // The area is kDescribeRows tall and one column wider than the described span, with both ends
  // capped at the sheet's edge; three described columns take four columns from the target.
  const Range area{to, Ref{std::min(to.row + kDescribeRows - 1, kMaxRow), std::min(to.col + (c1 - c0) + 1, kMaxCol)}};
  // The scan is limited to the used part of the area. Any input or spill cell there refuses the
  // command before anything is written.
  const Range used = a.sheet.usedPart(area);
  for (int32_t r = area.from.row; r <= used.to.row; ++r)
    for (int32_t c = area.from.col; c <= used.to.col; ++c)
      if (!a.sheet.inputView(Ref{r, c}).empty() || a.sheet.inSpill(Ref{r, c})) {
        a.note(rangeName(area) + " is not empty -- give another cell (:describe " + refName(Ref{r0, c1 + 2}) + ")");
        return;
      }
  // All of the summary is written in one step.
  a.writeStep(describeWrites(a.sheet, range, to));
  a.note("described " + std::to_string(c1 - c0 + 1) + (c1 == c0 ? " column" : " columns") + " at " + refName(to));
}

// exCommand handles "s/old/new/" before splitting on spaces. This entry catches ":s /old/new/",
// whose trimmed argument is rebuilt as "s/old/new/".
void cmdSubstitute(App& a, const std::string&, const std::string& arg) { a.replaceInputs("s" + arg); }

// The words feed both findCommand and commandReference, while usage and what feed only the
// reference. Forms with "!" need their own rows because words are compared whole.
const Command kCommands[] = {
    {{"w", "write"}, cmdWrite, "[path]", "save the sheet (to path, or where it came from, or where the dialog says)"},
    {{"wq", "x"}, cmdWriteQuit, "[path]", "save, then quit once the file is written"},
    {{"q", "quit"}, cmdQuit, "", "quit; refused while there are unsaved changes"},
    {{"q!", "quit!"}, cmdForceQuit, "", "quit, discarding unsaved changes"},
    {{"e", "edit", "open"}, cmdEdit, "[path]", "open a sheet, workbook or delimited file (a dialog without path)"},
    {{"e!"}, cmdForceEdit, "[path]", "open, discarding unsaved changes"},
    {{"recover"}, cmdRecover, "", "open the newest work kept at an earlier quit, crash or lost display"},
    {{"new"}, cmdNew, "", "start an empty sheet"},
    {{"new!"}, cmdForceNew, "", "start an empty sheet, discarding unsaved changes"},
    {{"import"}, cmdImport, "[path]", "read a csv or tsv file into the sheet at the cursor"},
    {{"csv", "csvf", "tsv"}, cmdExportDelimited, "path",
     "write the values as csv (csvf: the formulas; tsv: tab-separated values)"},
    {{"recalc"}, cmdRecalc, "", "recalculate"},
    {{"recalc!"}, cmdRecalcFull, "", "recalculate, forgetting the kernels' memo"},
    {{"kernels"}, cmdKernels, "", "what R, Python and Julia are doing, and which interpreter runs each"},
    {{"restart"}, cmdRestart, "r|py|julia", "start that language's kernel again on its next call"},
    {{"freeze"}, cmdFreeze, "[rows [cols]]", "pin rows and columns (those above and left of the cursor without a count)"},
    {{"unfreeze", "freeze!"}, cmdUnfreeze, "", "unpin rows and columns"},
    {{"xlsx", "excel"}, cmdXlsx, "path", "save the sheet as an Excel workbook"},
    {{"pdf", "print"}, cmdPdf, "[path]", "print the sheet to a PDF file"},
    {{"zoom"}, cmdZoom, "[factor|percent]", "zoom the sheet; actual size without a value"},
    {{"zen"}, cmdZen, "", "hide or show everything but the grid"},
    {{"log", "console"}, cmdConsole, "", "show or hide the console"},
    {{"repl"}, cmdRepl, "[r|py|julia]", "the console, on that language"},
    {{"clearlog"}, cmdClearLog, "", "forget the notes and the console's lines"},
    {{"help", "h"}, cmdHelp, "", "the page of keys and commands"},
    {{"set"}, cmdSet, "name | noname | key = value", "change a setting (see SETTINGS)"},
    {{"width"}, cmdWidth, "pixels", "width of the selected columns"},
    {{"height"}, cmdHeight, "pixels", "height of the selected rows"},
    {{"dec", "decimals"}, cmdDecimals, "[n]", "decimals shown in the selection; free without n"},
    {{"fmt", "format"}, cmdFormat, "general|fixed|sci|pct|thousands [n] | date|time|datetime",
     "number format of the selection, with n decimals (automatic without)"},
    {{"rotate", "rot"}, cmdRotate, "[degrees]", "rotate the selection's text, or cycle 0, 45, 90"},
    {{"bold"}, cmdBold, "", "bold on or off for the selection"},
    {{"goto"}, cmdGoto, "ref", "move the cursor to a cell (also :A1, or :A1:B9 to select)"},
    {{"fill"}, cmdFill, "down|right", "fill the selection from its top row or left column (ctrl D, ctrl shift D)"},
    {{"insrow"}, cmdInsertRows, "[n]", "insert rows above the selection (as many as selected, or n)"},
    {{"inscol"}, cmdInsertCols, "[n]", "insert columns left of the selection (as many as selected, or n)"},
    {{"delrow"}, cmdDeleteRows, "[n]", "delete the selected rows (or n from the cursor's)"},
    {{"delcol"}, cmdDeleteCols, "[n]", "delete the selected columns (or n from the cursor's)"},
    {{"sort"}, cmdSort, "[col [desc]], ...",
     "sort the selected rows (or the data around the cursor) by columns; a heading stays on top"},
    {{"s"}, cmdSubstitute, "/old/new/",
     "replace old by new in the inputs of the selection, or of the sheet from one cell (ctrl H)"},
    {{"describe"}, cmdDescribe, "[cell]",
     "n, missing, mean, sd, quartiles of each selected column, at the cell (asks without one)"},
    {{"sort!"}, cmdSortAll, "[col [desc]], ...", "sort every row, the first one too"},
};

// The comparison is exact and case-sensitive, and unused null spellings are skipped; nullptr lets
// exCommand try the word as a cell or range.
const Command* findCommand(const std::string& word) {
  for (const Command& c : kCommands)
    for (const char* w : c.words)
      if (w && word == w) return &c;
  return nullptr;
}

// ---- settings ----

struct Switch {
  // Up to two spellings, with an unused one left null; field points at the bool in Config that the
  // switch turns on or off.
  const char* names[2];
  bool Config::*field;
};

// applySetting writes the switch into config; "recalc" is also copied into sheet.autoRecalc.
const Switch kSwitches[] = {
    {{"grid", "gridlines"}, &Config::grid_lines},   {{"band", "banded"}, &Config::banded_rows},
    {{"marks"}, &Config::marks},                    {{"zen"}, &Config::zen},
    {{"numericmono", "nummono"}, &Config::numeric_mono}, {{"recalc", "autorecalc"}, &Config::auto_recalc},
};

// A keyed setting: stores the value and does what the change needs; false
// (with a note) when the value cannot be taken, and nothing changes.
using SettingFn = bool (*)(App&, const std::string& value);

// Looked up by findNamed; apply receives the trimmed text after the "=".
struct KeySetting {
  const char* names[2];
  SettingFn apply;
};

// Fonts set up again after a change; when that fails the old value comes
// back with the faces it had, so a mistyped path cannot leave the grid blank.
template <typename T>
bool refont(App& a, T Config::*field, T value) {
  // The new value has to be in config before initFonts reads it. If that fails, the old value is
  // put back and the fonts are set up again; the result of that second setup is ignored, and the
  // note shows the first error.
  T old = a.config.*field;
  a.config.*field = value;
  std::string err;
  if (a.initFonts(&err)) return true;
  a.config.*field = old;
  std::string ignored;
  a.initFonts(&ignored);
  a.note(err);
  return false;
}

// The clamp is done in double before narrowing. Unreadable text reads as 0 and so becomes lo:
// floatArg("x", 7, 72) gives 7.
float floatArg(const std::string& value, float lo, float hi) {
  return float(std::clamp(numberArg(value), double(lo), double(hi)));
}

bool setDecimals(App& a, const std::string& v) {
  // One assignment sets both the saved default and the open sheet's own value, clamped to -1..15.
  a.config.decimals = a.sheet.decimals = intArg(v, -1, 15);
  return true;
}

// A pattern of yyyy, mm, dd, HH, MM, SS for every date the sheet shows;
// empty for ISO form.
bool setDateFormat(App& a, const std::string& v) {
  // The pattern is checked before anything is stored, and the sheet is touched only when its
  // pattern really changes.
  if (!v.empty() && !isDatePattern(v)) {
    a.note("not a date pattern: " + v + " (yyyy, mm, dd, HH, MM, SS)");
    return false;
  }
  a.config.date_format = v;
  if (a.sheet.dateFormat != v) a.sheet.touch();
  a.sheet.dateFormat = v;
  return true;
}

// Font sizes are clamped to 7..72 before the fonts are set up again.
bool setFontSize(App& a, const std::string& v) { return refont(a, &Config::font_size, floatArg(v, 7, 72)); }
bool setSerifFont(App& a, const std::string& v) { return refont(a, &Config::serif_font, v); }
bool setMonoFont(App& a, const std::string& v) { return refont(a, &Config::mono_font, v); }
bool setNumericFont(App& a, const std::string& v) { return refont(a, &Config::numeric_font, v); }

// Any text is accepted and stored; it is passed to the text layer at once.
bool setFeatures(App& a, const std::string& v) {
  a.config.features = v;
  a.text.setFeatures(v);
  return true;
}

// The sheet's default row height is changed only after the font setup succeeds, so a failed change
// leaves both config and sheet as they were.
bool setRowHeight(App& a, const std::string& v) {
  float h = floatArg(v, 12, 400);  // the range of a row's own height
  if (!refont(a, &Config::row_height, h)) return false;
  a.sheet.defaultRowHeight = h;
  a.sheet.reflowPlots();
  return true;
}

// Only the width default changes, so no font setup is needed; it is clamped to 24..900.
bool setColWidth(App& a, const std::string& v) {
  a.config.col_width = a.sheet.defaultColWidth = floatArg(v, 24, 900);
  a.sheet.reflowPlots();
  return true;
}

// The path is written both to config and to the running kernels through pointers to their members,
// and restart makes the next call in that language use the new path.
bool setKernelPath(App& a, Lang lang, std::string Config::*field, std::string Kernels::*path, const std::string& v) {
  a.config.*field = v;
  a.kernels.*path = v;
  a.kernels.restart(lang);
  return true;
}

bool setRPath(App& a, const std::string& v) { return setKernelPath(a, Lang::R, &Config::r_path, &Kernels::rPath, v); }
bool setPythonPath(App& a, const std::string& v) {
  return setKernelPath(a, Lang::Python, &Config::python_path, &Kernels::pythonPath, v);
}
bool setJuliaPath(App& a, const std::string& v) {
  return setKernelPath(a, Lang::Julia, &Config::julia_path, &Kernels::juliaPath, v);
}

// Clamped to 120..4000. The kernels' memo and the plot textures are dropped and the sheet
// recalculated, so plots are drawn again at the new size.
bool setPlotSize(App& a, int32_t Config::*field, int Kernels::*size, const std::string& v) {
  a.config.*field = a.kernels.*size = intArg(v, 120, 4000);
  a.kernels.invalidate();
  a.dropPlotTextures();
  a.sheet.recalc();
  return true;
}

bool setPlotWidth(App& a, const std::string& v) { return setPlotSize(a, &Config::plot_width, &Kernels::plotWidth, v); }
bool setPlotHeight(App& a, const std::string& v) {
  return setPlotSize(a, &Config::plot_height, &Kernels::plotHeight, v);
}

// The timeout is clamped between 500 and the int32 maximum, and the same value goes to config and
// to the kernels.
bool setTimeout(App& a, const std::string& v) {
  a.config.kernel_timeout = a.kernels.timeoutMs = intArg(v, 500, std::numeric_limits<int32_t>::max());
  return true;
}

// A colour that parseHexColor rejects returns false with a note, leaving config untouched, so
// nothing is saved.
bool setTextColor(App& a, const std::string& v) {
  Color c;
  if (!parseHexColor(v, &c)) {
    a.note("not a colour: " + v);
    return false;
  }
  a.config.text_color = c;
  return true;
}

// Besides being searched by key, this table decides whether "key value" in applySetting is read as
// "key=value".
const KeySetting kKeySettings[] = {
    {{"decimals", "dec"}, setDecimals},     {{"font_size", "size"}, setFontSize},
    {{"date_format"}, setDateFormat},
    {{"serif_font"}, setSerifFont},         {{"mono_font"}, setMonoFont},
    {{"numeric_font"}, setNumericFont},     {{"features"}, setFeatures},
    {{"row_height"}, setRowHeight},         {{"col_width"}, setColWidth},
    {{"r_path"}, setRPath},                 {{"python_path"}, setPythonPath},
    {{"julia_path"}, setJuliaPath},         {{"plot_width"}, setPlotWidth},
    {{"plot_height"}, setPlotHeight},       {{"kernel_timeout"}, setTimeout},
    {{"text_color"}, setTextColor},
};

// This works for any table whose rows have a names array, so one function serves both kSwitches
// and kKeySettings; N is deduced from the array.
template <typename Row, size_t N>
const Row* findNamed(const Row (&rows)[N], const std::string& name) {
  for (const Row& r : rows)
    for (const char* n : r.names)
      if (n && name == n) return &r;
  return nullptr;
}

}  // namespace

// Each line is checked in a fixed order: an expression starting with "=", then "s/" substitution,
// then a command word, then a bare cell or range. Because the first word is looked up as a command
// before being read as a reference, a cell name can never hide a command.
void App::exCommand(const std::string& line) {
  std::string text = trimCopy(line);
  if (text.empty()) return;
  if (text[0] == '=') {
    std::string message;
    // The text is evaluated with its "=" included. ":=1+2" notes "=1+2  → 3", shown with the
    // sheet's decimals, and an error that comes with a message shows both.
    Value v = evalExpression(text, &sheet, &message);
    if (v.isError() && !message.empty())
      note(v.text + "  " + message);
    else
      note(text + "  \xE2\x86\x92  " + v.display(sheet.decimals));
    return;
  }
  if (text.size() >= 2 && text[0] == 's' && text[1] == '/') {
    replaceInputs(text);
    return;
  }
  size_t space = text.find(' ');
  std::string word = text.substr(0, space);
  std::string arg = space == std::string::npos ? std::string() : trimCopy(text.substr(space + 1));
  if (const Command* c = findCommand(word)) {
    c->run(*this, word, arg);
    return;
  }
  Ref ref;
  Range range;
  // A reference is taken only with nothing after it, so ":A1 x" is "no such command".
  if (arg.empty() && parseRef(word, &ref)) {
    moveTo(ref, false);
  } else if (arg.empty() && parseRange(word, &range)) {
    moveTo(range.from, false);
    moveTo(range.to, true);
  } else {
    note("no such command: " + word);
  }
}

// Accepts "grid", "nogrid", "size=14" and "size 14". The space is turned into "=" only when there
// is no "=" and the first word names a keyed setting, so "set size 14" becomes key "size", value
// "14".
void App::applySetting(const std::string& setting) {
  std::string text = trimCopy(setting);
  if (text.empty()) return;
  size_t eq = text.find('=');
  // "key value" reads as "key=value" when the key is one that takes a value.
  const size_t space = text.find_first_of(" \t");
  if (eq == std::string::npos && space != std::string::npos && findNamed(kKeySettings, text.substr(0, space))) {
    text[space] = '=';
    eq = space;
  }
  if (eq == std::string::npos) {
    // Without "=", a leading "no" turns the switch off: "nogrid" looks up "grid" and stores false.
    bool on = text.compare(0, 2, "no") != 0;
    std::string name = on ? text : text.substr(2);
    const Switch* s = findNamed(kSwitches, name);
    if (!s) {
      note("no such setting: " + name);
      return;
    }
    // Each switch change is saved to the config file at once.
    config.*(s->field) = on;
    if (s->field == &Config::auto_recalc) sheet.autoRecalc = on;
    config.save(prefFile(kConfigName));
    note("set " + text);
    return;
  }
  std::string key = trimCopy(text.substr(0, eq));
  std::string value = trimCopy(text.substr(eq + 1));
  const KeySetting* k = findNamed(kKeySettings, key);
  if (!k) {
    note("no such setting: " + key);
    return;
  }
  // When apply refuses, the config is not saved and only the note apply left remains.
  if (!k->apply(*this, value)) return;
  config.save(prefFile(kConfigName));
  note("set " + key + " = " + value);
}

// The full form drops the kernels' memo and the plot textures before recalculating, so every
// kernel call runs again.
void App::recalcNow(bool full) {
  if (full) {
    kernels.invalidate();
    dropPlotTextures();
  }
  sheet.recalc();
  note(full ? "recalculated, memo cleared" : "recalculated");
}

namespace {

// Stops at n or at the first null spelling; {"e", "edit", "open"} with ":" and "  " gives ":e
// :edit  :open".
std::string spellings(const char* const* words, size_t n, const char* prefix, const char* separator) {
  std::string out;
  for (size_t i = 0; i < n && words[i]; ++i) out += (out.empty() ? "" : separator) + std::string(prefix) + words[i];
  return out;
}

}  // namespace

// One row per command, in table order.
std::vector<ReferenceRow> commandReference() {
  std::vector<ReferenceRow> rows;
  for (const Command& c : kCommands) rows.push_back({spellings(c.words, 3, ":", "  "), c.usage, c.what});
  return rows;
}

// Each switch's spellings are joined with " or ", as in "grid or gridlines".
std::vector<std::string> switchNames() {
  std::vector<std::string> names;
  for (const Switch& s : kSwitches) names.push_back(spellings(s.names, 2, "", " or "));
  return names;
}

// Keyed settings are listed the same way: "decimals or dec".
std::vector<std::string> keySettingNames() {
  std::vector<std::string> names;
  for (const KeySetting& k : kKeySettings) names.push_back(spellings(k.names, 2, "", " or "));
  return names;
}

}  // namespace quern
