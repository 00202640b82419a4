/*
 * Finds the per-user preference directory, loads the configuration from it, and copies the
 * configuration's display settings onto the sheet.
 */
#include "main/setup.h"

#include "config/config.h"
#include "platform/system.h"
#include "sheet/sheet.h"

namespace quern {

std::string prefDirectory() {
  return preferenceDirectory("velmarsh", "quern-sheets");
}

void loadUserConfig(Config* config) {
  std::string dir = prefDirectory();
  // The file name is appended directly, because the directory already ends in a separator; an
  // empty directory skips loading.
  if (!dir.empty()) config->load(dir + "quern-sheets.cfg");
}

void applySheetSettings(const Config& config, Kernels* kernels, Sheet* sheet) {
  sheet->kernels = kernels;
  sheet->decimals = config.decimals;
  sheet->dateFormat = config.date_format;
  sheet->defaultColWidth = config.col_width;
  sheet->defaultRowHeight = config.row_height;
}

}  // namespace quern
