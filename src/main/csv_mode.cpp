#include "main/csv_mode.h"

#include <SDL3/SDL_log.h>

#include "files/delimited.h"

namespace quern {

int runCsv(const Sheet& sheet, const std::string& path, bool formulas) {
  std::string message;
  if (exportDelimited(sheet, path, ',', !formulas, &message)) return 0;
  SDL_Log("%s", message.c_str());
  return 6;
}

}  // namespace quern
