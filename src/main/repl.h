// The kernel REPL of the command line: lines from standard input go to one
// kernel, answers go to standard output.
#pragma once

#include "main/exit_code.h"

#include <string>

namespace quern {

class Kernels;

// Runs until standard input ends or a line reads "bye" or "quit". Returns 0,
// 8 when langText names no language (after logging it), or 9 when any line
// failed. Kernels are left running; the caller stops them.
ExitCode runRepl(const std::string& langText, Kernels* kernels, int decimals);

}  // namespace quern
