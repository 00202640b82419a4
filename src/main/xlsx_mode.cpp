/*
 * Loads a workbook into the sheet and writes the sheet out as one, logging the importer's or
 * exporter's notes as "note: ..." lines.
 */
#include "main/xlsx_mode.h"

#include "platform/system.h"

#include <vector>

#include "sheet/sheet.h"
#include "xlsx/xlsx_export.h"
#include "xlsx/xlsx_import.h"

namespace quern {
namespace {

void logNotes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) logLine("note: " + note);
}

}  // namespace

ExitCode loadWorkbook(const std::string& path, Kernels* kernels, Sheet* sheet) {
  std::string message;
  std::vector<std::string> notes;
  // On failure only the message is logged; any notes gathered are dropped.
  if (!importXlsx(*sheet, path, &message, &notes)) {
    logLine(message);
    return ExitCode::LoadFailed;
  }
  logNotes(notes);
  sheet->kernels = kernels;  // the import recalculated with them already
  return ExitCode::Ok;
}

ExitCode runXlsx(const Sheet& sheet, const std::string& path) {
  std::string message;
  std::vector<std::string> notes;
  // As with the import, a failed export logs the message but none of the notes.
  if (!exportXlsx(sheet, path, &message, &notes)) {
    logLine(message);
    return ExitCode::XlsxFailed;
  }
  logNotes(notes);
  logLine("wrote " + path);
  return ExitCode::Ok;
}

}  // namespace quern
