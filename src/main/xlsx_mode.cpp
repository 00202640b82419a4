#include "main/xlsx_mode.h"

#include <SDL3/SDL_log.h>

#include <vector>

#include "sheet/sheet.h"
#include "xlsx/xlsx_export.h"
#include "xlsx/xlsx_import.h"
#include "base/ascii.h"

namespace quern {
namespace {

void logNotes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) SDL_Log("note: %s", note.c_str());
}

}  // namespace

bool isWorkbookName(const std::string& path) {
  return path.size() > 5 && endsWithIgnoringCase(path, ".xlsx");
}

int loadWorkbook(const std::string& path, Kernels* kernels, Sheet* sheet) {
  std::string message;
  std::vector<std::string> notes;
  if (!importXlsx(*sheet, path, &message, &notes)) {
    SDL_Log("%s", message.c_str());
    return 4;
  }
  logNotes(notes);
  sheet->kernels = kernels;
  sheet->recalc();
  return 0;
}

int runXlsx(const Sheet& sheet, const std::string& path) {
  std::string message;
  std::vector<std::string> notes;
  if (!exportXlsx(sheet, path, &message, &notes)) {
    SDL_Log("%s", message.c_str());
    return 13;
  }
  logNotes(notes);
  SDL_Log("wrote %s", path.c_str());
  return 0;
}

}  // namespace quern
