/*
 * Logs each cell whose value is an error, then every note, and turns the number of such cells into
 * the --check exit code.
 */
#include "main/check_mode.h"

#include "platform/system.h"

#include "sheet/sheet.h"

namespace quern {

ExitCode runCheck(const Sheet& sheet) {
  int errors = 0;
  sheet.forEachCell([&](const Ref& at, const Cell& cell) {
    Value v = sheet.value(at);
    if (!v.isError()) return;
    ++errors;
    logLine(refName(at) + "  " + v.text + "  " + cell.input);
  });
  for (const std::string& note : sheet.notes) logLine(note);
  // Notes are logged before this test, so they appear whether or not any cell failed.
  if (errors > 0) {
    logLine(std::to_string(errors) + " cell(s) in error");
    return ExitCode::CellsInError;
  }
  logLine("ok  " + std::to_string(sheet.usedRows) + " x " + std::to_string(sheet.usedCols));
  return ExitCode::Ok;
}

}  // namespace quern
