// Loading the sheet file named on the command line: a workbook by its name,
// otherwise the native sheet file first, then delimited text.
#pragma once

#include <string>

#include "main/exit_code.h"

namespace quern {

class Kernels;
class Sheet;

// Loads path into the sheet with the kernel registry (not owned) attached,
// recalculating once, by the route openRoute chooses; a file it refuses is
// refused with its message. When neither loader can read the file, logs the
// native loader's message. Failures give LoadFailed.
ExitCode loadNamedFile(const std::string& path, Kernels* kernels, Sheet* sheet);

}  // namespace quern
