/*
 * Hands the sheet to the delimited exporter with a comma as separator and turns its result into an
 * exit code.
 */
#include "main/csv_mode.h"

#include "platform/system.h"

#include "files/delimited.h"

namespace quern {

ExitCode runCsv(const Sheet& sheet, const std::string& path, bool formulas) {
  std::string message;
  if (exportDelimited(sheet, path, ',', !formulas, &message)) return ExitCode::Ok;
  logLine(message);
  return ExitCode::CsvFailed;
}

}  // namespace quern
