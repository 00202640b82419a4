#include "main/load_file.h"

#include "files/delimited.h"
#include "files/open_route.h"
#include "files/sheet_file.h"
#include "main/xlsx_mode.h"
#include "platform/system.h"
#include "sheet/sheet.h"
#include "xlsx/xlsx_import.h"

namespace quern {

ExitCode loadNamedFile(const std::string& path, Kernels* kernels, Sheet* sheet) {
  std::string message;
  OpenRoute route;
  if (!openRoute(path, &route, &message)) {
    logLine(message);
    return ExitCode::LoadFailed;
  }
  sheet->kernels = kernels;
  if (route == OpenRoute::Workbook) return loadWorkbook(path, kernels, sheet);
  if (route == OpenRoute::Delimited) {
    if (!importDelimited(*sheet, path, Ref{}, 0, &message)) {
      logLine(message);
      return ExitCode::LoadFailed;
    }
  } else if (!loadSheet(*sheet, path, &message)) {
    // Anything that is not a sheet file is tried as delimited text; the
    // sheet loader's message says best what went wrong when that fails too.
    sheet->clearAll();
    std::string ignored;
    if (!importDelimited(*sheet, path, Ref{}, 0, &ignored)) {
      logLine(message);
      return ExitCode::LoadFailed;
    }
  }
  // The loaders recalculate; a second pass would ask the kernels again for
  // every call they failed to answer (a time-out costs twice).
  sheet->kernels = kernels;
  return ExitCode::Ok;
}

}  // namespace quern
