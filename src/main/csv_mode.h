// The --csv mode: the loaded sheet written as comma-separated text.
#pragma once

#include "main/exit_code.h"

#include <string>

namespace quern {

class Sheet;

// Writes the values as shown (or the inputs as typed, with formulas) to
// path. Logs the message and returns 6 when the file cannot be written,
// else returns 0.
ExitCode runCsv(const Sheet& sheet, const std::string& path, bool formulas);

}  // namespace quern
