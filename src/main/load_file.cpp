#include "main/load_file.h"

#include <SDL3/SDL_log.h>

#include <cctype>

#include "files/delimited.h"
#include "files/sheet_file.h"
#include "main/xlsx_mode.h"
#include "sheet/sheet.h"

namespace quern {

namespace {

// Names that are always delimited text, whatever the first line says, so an
// imported table can never pass itself off as a sheet and run kernel code.
bool isDelimitedName(const std::string& path) {
  static const char* const kEndings[] = {".csv", ".tsv", ".tab", ".txt"};
  if (path.size() < 5) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* e : kEndings)
    if (end == e) return true;
  return false;
}

}  // namespace

int loadNamedFile(const std::string& path, Kernels* kernels, Sheet* sheet) {
  if (isWorkbookName(path)) return loadWorkbook(path, kernels, sheet);
  std::string message;
  if (isDelimitedName(path)) {
    if (!importDelimited(*sheet, path, Ref{}, 0, &message)) {
      SDL_Log("%s", message.c_str());
      return 4;
    }
  } else if (!loadSheet(*sheet, path, &message)) {
    // Anything that is not a sheet file is tried as delimited text; the
    // sheet loader's message says best what went wrong when that fails too.
    sheet->clearAll();
    std::string ignored;
    if (!importDelimited(*sheet, path, Ref{}, 0, &ignored)) {
      SDL_Log("%s", message.c_str());
      return 4;
    }
  }
  sheet->kernels = kernels;
  sheet->recalc();
  return 0;
}

}  // namespace quern
