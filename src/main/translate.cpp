/*
 * Parses one formula in its source dialect, writes it out in the other and logs the text.
 */
#include "main/translate.h"

#include "platform/system.h"

#include "formula/excel_dialect.h"
#include "formula/formula.h"

namespace quern {

ExitCode runTranslation(const Options& options) {
  // At least one of the two must be set; --to-excel takes precedence when both are.
  bool toExcel = options.toExcel.has_value();
  // Excel's "_xlfn." prefixes are dropped as the workbook import drops them.
  const std::string text = toExcel ? *options.toExcel : withoutExcelPrefixes(*options.fromExcel);
  Formula formula;
  std::string error;
  if (!formula.parse(text, &error, toExcel ? Dialect::Native : Dialect::Excel)) {
    logLine(error);
    return ExitCode::FormulaUnparsed;
  }
  bool exact = false;
  std::string translated = formula.toText(toExcel ? Dialect::Excel : Dialect::Native, &exact);
  // The translation is logged even when it is inexact, ahead of the note and the non-zero code.
  logLine(translated);
  if (!exact) {
    logLine("(no exact equivalent -- the value would be written instead)");
    return ExitCode::NoExactEquivalent;
  }
  return ExitCode::Ok;
}

}  // namespace quern
