#include "main/check_mode.h"

#include <SDL3/SDL_log.h>

#include "sheet/sheet.h"

namespace quern {

int runCheck(const Sheet& sheet) {
  int errors = 0;
  sheet.forEachCell([&](const Ref& at, const Cell& cell) {
    Value v = sheet.value(at);
    if (!v.isError()) return;
    ++errors;
    SDL_Log("%s  %s  %s", refName(at).c_str(), v.text.c_str(), cell.input.c_str());
  });
  for (const std::string& note : sheet.notes) SDL_Log("%s", note.c_str());
  if (errors > 0) {
    SDL_Log("%d cell(s) in error", errors);
    return 7;
  }
  SDL_Log("ok  %d x %d", sheet.usedRows, sheet.usedCols);
  return 0;
}

}  // namespace quern
