// Files, dialogs and the clipboard: opening, saving, importing, exporting
// and printing, guarding unsaved work.
#include <algorithm>

#include "app/app.h"
#include "files/delimited.h"
#include "files/sheet_file.h"
#include "xlsx/xlsx_import.h"

namespace quern {

namespace {

bool endsWith(const std::string& path, const char* suffix) {
  std::string lower = lowerAscii(path);
  std::string s = suffix;
  return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
}

std::string fileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::vector<DialogFilter> kOpenFilters = {
    {"quern sheet", "qusheet"}, {"Excel workbook", "xlsx"}, {"Delimited text", "csv;tsv;tab;txt"}, {"All files", "*"}};
const std::vector<DialogFilter> kSaveFilters = {{"quern sheet", "qusheet"}, {"Excel workbook", "xlsx"}, {"All files", "*"}};
const std::vector<DialogFilter> kPdfFilters = {{"PDF", "pdf"}, {"All files", "*"}};

}  // namespace

bool App::confirmDiscard(const std::string& keyName) {
  if (!sheet.dirty) return true;
  if (discardArmed && nowMs() < discardUntil) {
    discardArmed = false;
    return true;
  }
  discardArmed = true;
  discardUntil = nowMs() + 4000;
  note("unsaved changes -- " + keyName + " again to discard, or ctrl S first");
  return false;
}

void App::newSheet() {
  sheet.clearAll();
  sheet.path.clear();
  sheet.dirty = false;
  undoStack.clear();
  redoStack.clear();
  cursor = anchor = Ref{};
  scrollX = scrollY = 0;
  note("new sheet");
}

void App::requestDialog(int kind, bool save, const std::vector<DialogFilter>& filters, const std::string& proposed) {
  {
    MutexLock lock(dialogMutex);
    dialogPending = false;
    dialogKind = kind;
  }
  if (save)
    showSaveDialog(window, filters, proposed, &App::dialogCallback, this);
  else
    showOpenDialog(window, filters, proposed, &App::dialogCallback, this);
}

void App::dialogCallback(void* userdata, const std::string& path) {
  if (path.empty()) return;  // cancelled or failed
  App* app = static_cast<App*>(userdata);
  MutexLock lock(app->dialogMutex);
  app->dialogPath = path;
  app->dialogPending = true;
}

void App::openDialog() { requestDialog(kDialogOpen, false, kOpenFilters, ""); }

void App::saveDialog() { requestDialog(kDialogSave, true, kSaveFilters, sheet.path); }

void App::pdfDialog() { requestDialog(kDialogPdf, true, kPdfFilters, ""); }

void App::doOpen(const std::string& path) {
  std::string err;
  auto importText = [&]() {
    newSheet();
    std::string why;
    if (importDelimited(sheet, path, Ref{}, 0, &why)) {
      note("imported " + path);
      return true;
    }
    err = err.empty() ? why : err;
    return false;
  };
  auto reset = [&]() {
    undoStack.clear();
    redoStack.clear();
    cursor = anchor = Ref{};
    scrollX = scrollY = 0;
  };
  if (endsWith(path, ".csv") || endsWith(path, ".tsv") || endsWith(path, ".tab")) {
    if (!importText()) note(err);
    return;
  }
  if (endsWith(path, ".xlsx")) {
    std::vector<std::string> warnings;
    if (!importXlsx(sheet, path, &err, &warnings)) {
      note(err);
      return;
    }
    reset();
    for (const std::string& w : warnings) sheet.note(w);
    note("imported " + fileName(path) + (warnings.empty() ? "" : " -- see the console"));
    return;
  }
  if (loadSheet(sheet, path, &err)) {
    reset();
    note("opened " + sheet.displayName());
    return;
  }
  if (!importText()) note(err);
}

void App::doSave(const std::string& path) {
  std::string target = path;
  if (target.find('.') == std::string::npos) target += ".qusheet";
  std::string err;
  if (saveSheet(sheet, target, &err)) {
    sheet.path = target;
    sheet.dirty = false;
    note("wrote " + sheet.displayName());
  } else {
    note(err);
  }
}

void App::doExportPdf(const std::string& path) { note("printing is not available yet"); }

void App::copyToClipboard(bool cut, bool values) {
  Range range{anchor, cursor};
  setClipboardText(copyBlock(sheet, range, values));
  if (cut) {
    clearSelection();
    note("cut");
  } else {
    note(values ? "copied values" : "copied");
  }
}

void App::pasteFromClipboard() { note("paste is not available yet"); }

}  // namespace quern
