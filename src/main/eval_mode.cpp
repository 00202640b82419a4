#include "main/eval_mode.h"

#include <SDL3/SDL_log.h>

#include "formula/eval.h"
#include "sheet/sheet.h"

namespace quern {

int runEval(const std::string& expression, const Sheet& sheet) {
  std::string message;
  const Value v = evalExpression(expression, &sheet, &message);
  SDL_Log("%s", v.display(sheet.decimals).c_str());
  if (!message.empty()) SDL_Log("%s", message.c_str());
  return v.isError() ? 5 : 0;
}

}  // namespace quern
