#include "main/setup.h"

#include <SDL3/SDL.h>

#include "config/config.h"
#include "sheet/sheet.h"

namespace quern {

std::string prefDirectory() {
  char* dir = SDL_GetPrefPath("velmarsh", "quern-sheets");
  if (!dir) return "";
  std::string out = dir;
  SDL_free(dir);
  return out;
}

void loadUserConfig(Config* config) {
  std::string dir = prefDirectory();
  if (!dir.empty()) config->load(dir + "quern-sheets.cfg");
}

void applySheetSettings(const Config& config, Kernels* kernels, Sheet* sheet) {
  sheet->kernels = kernels;
  sheet->decimals = config.decimals;
  sheet->defaultColWidth = config.col_width;
  sheet->defaultRowHeight = config.row_height;
}

}  // namespace quern
