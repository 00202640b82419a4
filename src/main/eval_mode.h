// The --eval mode: evaluate one expression against the sheet and log it.
#pragma once

#include "main/exit_code.h"

#include <string>

namespace quern {

class Sheet;

// Logs the value with the sheet's decimals, then the message if there is
// one; returns the exit code (5 when the value is an error, else 0).
ExitCode runEval(const std::string& expression, const Sheet& sheet);

}  // namespace quern
