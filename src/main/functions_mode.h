// --functions: the built-in functions, one line each, for the command line.
#pragma once

#include "main/exit_code.h"

namespace quern {

// Logs every documented built-in function as its call form, padded to 28
// characters, and its description. Needs no platform start. Returns 0.
ExitCode runFunctionListing();

}  // namespace quern
