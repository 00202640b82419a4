// The --check mode: report every cell whose value is an error, then the notes.
#pragma once

#include "main/exit_code.h"

namespace quern {

class Sheet;

// Logs the cells in error and the sheet's notes; returns the exit code
// (0 when no cell is in error, 7 otherwise).
ExitCode runCheck(const Sheet& sheet);

}  // namespace quern
