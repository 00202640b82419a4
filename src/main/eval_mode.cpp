/*
 * Evaluates one expression against the sheet, logs its display and any message, and turns an error
 * value into EvalError.
 */
#include "main/eval_mode.h"

#include "platform/system.h"

#include "formula/eval.h"
#include "sheet/sheet.h"

namespace quern {

ExitCode runEval(const std::string& expression, const Sheet& sheet) {
  std::string message;
  const Value v = evalExpression(expression, &sheet, &message);
  logLine(v.display(sheet.decimals));
  if (!message.empty()) logLine(message);
  return v.isError() ? ExitCode::EvalError : ExitCode::Ok;
}

}  // namespace quern
