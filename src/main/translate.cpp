#include "main/translate.h"

#include <SDL3/SDL.h>

#include "formula/excel_dialect.h"
#include "formula/formula.h"

namespace quern {

int runTranslation(const Options& options) {
  bool toExcel = options.toExcel.has_value();
  // Excel's "_xlfn." prefixes are dropped as the workbook import drops them.
  const std::string text = toExcel ? *options.toExcel : withoutExcelPrefixes(*options.fromExcel);
  Formula formula;
  std::string error;
  if (!formula.parse(text, &error, toExcel ? Dialect::Native : Dialect::Excel)) {
    SDL_Log("%s", error.c_str());
    return 11;
  }
  bool exact = false;
  std::string translated = formula.toText(toExcel ? Dialect::Excel : Dialect::Native, &exact);
  SDL_Log("%s", translated.c_str());
  if (!exact) {
    SDL_Log("(no exact equivalent -- the value would be written instead)");
    return 12;
  }
  return 0;
}

}  // namespace quern
