#include "main/translate.h"

#include "platform/system.h"

#include "formula/formula.h"

namespace quern {

ExitCode runTranslation(const Options& options) {
  bool toExcel = options.toExcel.has_value();
  const std::string& text = toExcel ? *options.toExcel : *options.fromExcel;
  Formula formula;
  std::string error;
  if (!formula.parse(text, &error, toExcel ? Dialect::Native : Dialect::Excel)) {
    logLine(error);
    return ExitCode::FormulaUnparsed;
  }
  bool exact = false;
  std::string translated = formula.toText(toExcel ? Dialect::Excel : Dialect::Native, &exact);
  logLine(translated);
  if (!exact) {
    logLine("(no exact equivalent -- the value would be written instead)");
    return ExitCode::NoExactEquivalent;
  }
  return ExitCode::Ok;
}

}  // namespace quern
