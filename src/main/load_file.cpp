#include "main/load_file.h"

#include <SDL3/SDL_log.h>

#include "files/delimited.h"
#include "files/sheet_file.h"
#include "main/xlsx_mode.h"
#include "sheet/sheet.h"

namespace quern {

int loadNamedFile(const std::string& path, Kernels* kernels, Sheet* sheet) {
  if (isWorkbookName(path)) return loadWorkbook(path, kernels, sheet);
  std::string message;
  if (!loadSheet(*sheet, path, &message)) {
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
