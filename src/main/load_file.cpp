#include "main/load_file.h"

#include "base/ascii.h"
#include "files/delimited.h"
#include "files/sheet_file.h"
#include "main/xlsx_mode.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "sheet/sheet.h"
#include "xlsx/xlsx_import.h"

namespace quern {

namespace {

// Names that are always delimited text, whatever the first line says, so an
// imported table can never pass itself off as a sheet and run kernel code.
bool isDelimitedName(const std::string& path) {
  static const char* const kEndings[] = {".csv", ".tsv", ".tab", ".txt"};
  if (path.size() < 5) return false;
  std::string end = lowerAscii(path.substr(path.size() - 4));
  for (const char* e : kEndings)
    if (end == e) return true;
  return false;
}

}  // namespace

ExitCode loadNamedFile(const std::string& path, Kernels* kernels, Sheet* sheet) {
  // A device or a pipe would be read until memory runs out, or forever.
  PathInfo info = inspectPath(path);
  if (info.exists && !info.directory && (!info.regular || info.size > kMaxLoadBytes)) {
    logLine(path + (info.regular ? " is too large to be a sheet" : " is not a regular file"));
    return ExitCode::LoadFailed;
  }
  sheet->kernels = kernels;
  if (isWorkbookName(path)) return loadWorkbook(path, kernels, sheet);
  std::string message;
  if (isDelimitedName(path)) {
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
