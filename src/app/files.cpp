// Files, dialogs and the clipboard: opening, saving, importing, exporting
// and printing, guarding unsaved work.
#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/app.h"
#include "base/ascii.h"
#include "files/delimited.h"
#include "files/open_route.h"
#include "files/sheet_file.h"
#include "pdf/pdf_export.h"
#include "pdf/print_settings.h"
#include "xlsx/xlsx_export.h"
#include "xlsx/xlsx_import.h"

namespace quern {

namespace {

constexpr uint64_t kDiscardArmedMs = 4000;
// A copy of more cells than this is clipped to the used area first: the
// rectangle between two far corners would not fit in memory as text.
constexpr int64_t kMaxCopyCells = 8 * 1000 * 1000;
// A copy of at most this many cells is kept as inputs, so pasting it moves
// its formulas; a larger one pastes as the clipboard's text.
constexpr int64_t kMaxMovedCopyCells = 1000 * 1000;

std::string fileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its extension (after a dot in the file name) replaced by
// ext, or ext appended when it has none; "" stays "".
std::string withExtension(const std::string& path, const std::string& ext) {
  if (path.empty()) return "";
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + ext;
  return path + ext;
}

// A path without any dot at all gets ext: a dot in a folder name counts.
std::string withDefaultExtension(const std::string& path, const std::string& ext) {
  return path.find('.') == std::string::npos ? path + ext : path;
}

const std::vector<DialogFilter> kOpenFilters = {
    {"quern sheet", "qusheet"}, {"Excel workbook", "xlsx;xlsm"}, {"Delimited text", "csv;tsv;tab;txt"}, {"All files", "*"}};
const std::vector<DialogFilter> kSaveFilters = {{"quern sheet", "qusheet"}, {"Excel workbook", "xlsx"}, {"All files", "*"}};
const std::vector<DialogFilter> kImportFilters = {{"Delimited", "csv;tsv;tab;txt"}, {"All files", "*"}};
const std::vector<DialogFilter> kPdfFilters = {{"PDF", "pdf"}, {"All files", "*"}};
const std::vector<DialogFilter> kExportFilters = {{"csv", "csv"}, {"All files", "*"}};
const std::vector<DialogFilter> kExcelFilters = {{"Excel workbook", "xlsx"}, {"All files", "*"}};
const std::vector<DialogFilter> kOpenExcelFilters = {{"Excel workbook", "xlsx;xlsm"}, {"All files", "*"}};

}  // namespace

// ---- guarding unsaved work ----

bool App::hasUnsavedWork() const {
  return sheet.dirty || (mode == kModeEdit && editText != sheet.input(editRef));
}

bool App::confirmDiscard(const std::string& keyName) {
  if (!hasUnsavedWork()) return true;
  uint64_t now = nowMs();
  if (discardArmed && discardKey == keyName && now < discardUntil) {
    discardArmed = false;
    return true;
  }
  discardArmed = true;
  discardKey = keyName;
  discardUntil = now + kDiscardArmedMs;
  note("unsaved changes -- " + keyName + " again to discard, or ctrl S first");
  return false;
}

void App::onCloseRequest() {
  if (confirmDiscard("close")) running = false;
}

// A quit from outside cannot be confirmed: keep what would be lost where the
// next start finds it, without touching the sheet's own file.
void App::onQuitRequest() {
  keepNow();
  running = false;
}

void App::resetView() {
  undoStack.clear();
  redoStack.clear();
  pendingStep = EditStep{};
  stepOpen = false;
  if (mode == kModeEdit) abandonEdit();
  drag = kDragNone;
  cursor = anchor = Ref{};
  scrollX = scrollY = 0;
  discardArmed = false;
  consoleNotesSeen = 0;  // the note log started again with the sheet
  recoveredFrom.clear();
  dropOwnKeep();  // it held the work of the sheet now gone
}

void App::newSheet() {
  sheet.clearAll();
  // A new sheet starts with nothing of the old one's layout either.
  sheet.colWidths.clear();
  sheet.rowHeights.clear();
  sheet.freezeRows = sheet.freezeCols = 0;
  sheet.decimals = config.decimals;
  sheet.dateFormat = config.date_format;
  sheet.path.clear();
  sheet.dirty = false;
  resetView();
  note("new sheet");
}

// ---- dialogs ----

void App::requestDialog(int kind, bool save, const std::vector<DialogFilter>& filters, const std::string& proposed) {
  // A second dialog would take the first one's answer as its own: an open
  // answered as a save would overwrite the file chosen to be opened.
  if (dialogOpen) {
    note("a file dialog is already open");
    return;
  }
  {
    MutexLock lock(dialogMutex);
    dialogPending = false;
    dialogKind = kind;
  }
  dialogOpen = true;
  if (save)
    showSaveDialog(window, filters, proposed, &App::dialogCallback, this);
  else
    showOpenDialog(window, filters, proposed, &App::dialogCallback, this);
}

// May run on another thread. A cancelled or failed dialog hands over an
// empty path, so the loop knows the dialog is gone.
void App::dialogCallback(void* userdata, const std::string& path) {
  App* app = static_cast<App*>(userdata);
  MutexLock lock(app->dialogMutex);
  app->dialogPath = path;
  app->dialogPending = true;
}

void App::openDialog() { requestDialog(kDialogOpen, false, kOpenFilters, ""); }
void App::saveDialog() { requestDialog(kDialogSave, true, kSaveFilters, sheet.path); }
void App::pdfDialog() { requestDialog(kDialogPdf, true, kPdfFilters, withExtension(sheet.path, ".pdf")); }
void App::importDialog() { requestDialog(kDialogImport, false, kImportFilters, ""); }

void App::exportDialog(bool formulas) {
  requestDialog(formulas ? kDialogExportFormulas : kDialogExportValues, true, kExportFilters, "");
}

void App::openExcelDialog() { requestDialog(kDialogOpen, false, kOpenExcelFilters, ""); }

void App::saveExcelDialog() {
  requestDialog(kDialogSaveExcel, true, kExcelFilters, withExtension(sheet.path, ".xlsx"));
}

void App::actOnDialog(int kind, const std::string& path) {
  dialogOpen = false;
  if (path.empty()) {  // cancelled, or the dialog could not be shown
    if (kind == kDialogSaveAndQuit) note("not saved -- the window stays open");
    return;
  }
  std::string err;
  switch (kind) {
    case kDialogOpen:
      doOpen(path);
      break;
    case kDialogSave:
      doSave(path);
      break;
    case kDialogSaveAndQuit:
      if (doSave(path)) running = false;
      break;
    case kDialogSaveExcel:
      doSave(withDefaultExtension(path, ".xlsx"));
      break;
    case kDialogImport:
      note(doImport(path, &err) ? "imported" : err);
      break;
    case kDialogExportValues:
      note(exportDelimited(sheet, path, ',', true, &err) ? "wrote csv" : err);
      break;
    case kDialogExportFormulas:
      note(exportDelimited(sheet, path, ',', false, &err) ? "wrote csv (formulas)" : err);
      break;
    case kDialogPdf:
      doExportPdf(path);
      break;
    default:
      break;
  }
}

// ---- opening ----

namespace {

// A sheet ready to take a file: the window's registry and settings, nothing else.
Sheet blankLike(const Sheet& current, Kernels* kernels, const Config& config) {
  Sheet s;
  s.kernels = kernels;
  s.autoRecalc = current.autoRecalc;
  s.defaultColWidth = current.defaultColWidth;
  s.defaultRowHeight = current.defaultRowHeight;
  s.decimals = config.decimals;
  s.dateFormat = config.date_format;
  return s;
}

}  // namespace

// Every route reads into a sheet of its own and replaces the open one only
// on success: a file that cannot be read leaves everything as it was.
void App::doOpen(const std::string& path) {
  auto openDelimited = [&](std::string* err) {
    Sheet fresh = blankLike(sheet, &kernels, config);
    if (!importDelimited(fresh, path, Ref{}, 0, err)) return false;
    fresh.path.clear();  // not a sheet file: the next save asks where
    sheet = std::move(fresh);
    resetView();
    note("imported " + path);
    return true;
  };
  std::string err;
  OpenRoute route;
  if (!openRoute(path, &route, &err)) {
    note(err);
    return;
  }
  if (route == OpenRoute::Delimited) {
    if (!openDelimited(&err)) note(err);
    return;
  }
  if (route == OpenRoute::Workbook) {
    std::vector<std::string> warnings;
    if (!importXlsx(sheet, path, &err, &warnings)) {
      note(err);
      return;
    }
    resetView();
    for (const std::string& w : warnings) sheet.note(w);
    if (!warnings.empty()) consoleVisible = true;
    note("imported " + fileName(path) + (warnings.empty() ? "" : " -- see the console"));
    return;
  }
  if (loadSheet(sheet, path, &err)) {
    resetView();
    if (isKeptWork(path)) {
      // Work kept at a quit: it belongs in a file of the user's choosing.
      sheet.path.clear();
      sheet.touch();
      recoveredFrom = path;
    }
    note("opened " + sheet.displayName());
    return;
  }
  std::string importErr;
  if (!openDelimited(&importErr)) note(!err.empty() ? err : importErr);
}

int App::placeBlock(const Sheet& block, const Ref& origin) {
  std::vector<std::pair<uint64_t, std::string>> inputs;
  block.forEachCell([&](const Ref& at, const Cell& cell) {
    if (!cell.input.empty()) inputs.push_back({cellKey(at), cell.input});
  });
  std::sort(inputs.begin(), inputs.end());  // row by row, as the undo step lists them
  beginStep();
  bool autoRecalc = sheet.autoRecalc;
  sheet.autoRecalc = false;
  int written = 0;
  for (const auto& [key, input] : inputs) {
    Ref at = refOfKey(key);
    int64_t row = int64_t(origin.row) + at.row, col = int64_t(origin.col) + at.col;
    if (row > kMaxRow || col > kMaxCol) continue;
    put(Ref{int32_t(row), int32_t(col)}, input);
    ++written;
  }
  sheet.autoRecalc = autoRecalc;
  sheet.recalc();
  endStep();
  return written;
}

bool App::doImport(const std::string& path, std::string* err) {
  Sheet block;
  block.autoRecalc = false;
  if (!importDelimited(block, path, Ref{}, 0, err)) return false;
  placeBlock(block, Ref{cursor.row, cursor.col});
  return true;
}

// ---- saving, exporting, printing ----

bool App::doSave(const std::string& path) {
  std::string err;
  if (path.size() > 5 && endsWithIgnoringCase(path, ".xlsx")) {  // an export: the sheet keeps its own file and mark
    std::vector<std::string> warnings;
    if (!exportXlsx(sheet, path, &err, &warnings)) {
      note(err);
      return false;
    }
    for (const std::string& w : warnings) sheet.note(w);
    note("wrote " + fileName(path) + (warnings.empty() ? "" : " -- see the console"));
    return true;
  }
  std::string target = withDefaultExtension(path, ".qusheet");
  if (!saveSheet(sheet, target, &err)) {
    note(err);
    return false;
  }
  sheet.path = target;
  sheet.dirty = false;
  discardArmed = false;
  dropKeptWork();
  note("wrote " + sheet.displayName());
  return true;
}

void App::writeAndQuit(const std::string& path) {
  std::string target = !path.empty() ? path : sheet.path;
  if (target.empty()) {
    requestDialog(kDialogSaveAndQuit, true, kSaveFilters, "");
    return;
  }
  if (doSave(target)) running = false;
}

void App::doExportPdf(const std::string& path) {
  std::string target = withDefaultExtension(path, ".pdf");
  PdfOptions options = pdfOptionsFromConfig(config, sheet);
  options.gridlines = config.grid_lines;  // the window prints as it shows
  // Plots are drawn again for paper, then for the screen.
  bool light = sheetHasPlot(sheet);
  if (light) {
    kernels.plotLight = true;
    sheet.recalc();
    dropPlotTextures();
  }
  std::string err;
  bool ok = exportSheetPdf(target, sheet, options, &err);
  if (light) {
    kernels.plotLight = false;
    sheet.recalc();
    dropPlotTextures();
  }
  note(ok ? "printed " + fileName(target) : err);
}

// ---- the clipboard ----

void App::copyToClipboard(bool cut, bool values) {
  Range range{anchor, cursor};
  int64_t rows = int64_t(std::abs(cursor.row - anchor.row)) + 1;
  int64_t cols = int64_t(std::abs(cursor.col - anchor.col)) + 1;
  if (rows * cols > kMaxCopyCells) {
    // Beyond the used area every cell is empty: leave those out.
    range.from = Ref{std::min(cursor.row, anchor.row), std::min(cursor.col, anchor.col)};
    range.to = Ref{std::min(std::max(cursor.row, anchor.row), std::max(sheet.usedRows - 1, 0)),
                   std::min(std::max(cursor.col, anchor.col), std::max(sheet.usedCols - 1, 0))};
    rows = int64_t(range.to.row) - range.from.row + 1;
    cols = int64_t(range.to.col) - range.from.col + 1;
    if (rows <= 0 || cols <= 0 || rows * cols > kMaxCopyCells) {
      note("too many cells to copy -- select fewer");
      return;
    }
  }
  // A cut clears the cells only once their text is safely on the clipboard.
  std::string text = copyBlock(sheet, range, values);
  if (!setClipboardText(text)) {
    note("cannot reach the clipboard -- nothing copied");
    return;
  }
  rememberCopy(range, std::move(text), !cut && !values);
  if (cut) {
    clearSelection();
    note("cut");
  } else {
    note(values ? "copied values" : "copied");
  }
}

void App::rememberCopy(const Range& range, std::string text, bool moves) {
  copied = CopiedBlock{};
  const int32_t r0 = std::min(range.from.row, range.to.row), r1 = std::max(range.from.row, range.to.row);
  const int32_t c0 = std::min(range.from.col, range.to.col), c1 = std::max(range.from.col, range.to.col);
  if (!moves || (int64_t(r1) - r0 + 1) * (int64_t(c1) - c0 + 1) > kMaxMovedCopyCells) return;
  copied.text = std::move(text);
  copied.rows = r1 - r0 + 1;
  copied.cols = c1 - c0 + 1;
  copied.from = Ref{r0, c0};
  copied.moves = true;
  copied.inputs.reserve(size_t(copied.rows) * size_t(copied.cols));
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) copied.inputs.emplace_back(sheet.inputView(Ref{r, c}));
}

void App::pasteFromClipboard() {
  std::string text = clipboardText();
  if (text.empty()) return;
  const Range target{anchor, cursor};
  const Ref topLeft{std::min(anchor.row, cursor.row), std::min(anchor.col, cursor.col)};
  Writes writes;
  if (copied.moves && text == copied.text) {
    writes = pasteWrites(copied.inputs, copied.rows, copied.cols, copied.from, target);
  } else {
    Sheet block;
    block.autoRecalc = false;
    pasteClipboard(block, Ref{}, text);
    const int32_t rows = std::max(block.usedRows, 1), cols = std::max(block.usedCols, 1);
    std::vector<std::string> inputs;
    inputs.reserve(size_t(rows) * size_t(cols));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) inputs.emplace_back(block.inputView(Ref{r, c}));
    writes = pasteWrites(inputs, rows, cols, topLeft, target);
  }
  int64_t written = 0;
  for (const auto& [at, input] : writes) written += input.empty() ? 0 : 1;
  writeStep(std::move(writes));
  note("pasted " + std::to_string(written) + " cells");
}

}  // namespace quern
