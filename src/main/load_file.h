// Loading the sheet file named on the command line: a workbook by its name,
// otherwise the native sheet file first, then delimited text.
#pragma once

#include <cstdint>
#include <string>

#include "main/exit_code.h"

namespace quern {

class Kernels;
class Sheet;

// Far more than any sheet needs (a million cells of typed text take some
// 20 MB); loading holds the text and the cells made from it at once, so a
// bigger file would only exhaust memory.
constexpr uint64_t kMaxLoadBytes = uint64_t(1) << 30;

// Loads path into the sheet with the kernel registry (not owned) attached,
// recalculating once. A path that is not a regular file (a device, a pipe)
// or is larger than kMaxLoadBytes is refused with a message. When neither
// loader can read the file, logs the native loader's message. Failures
// give LoadFailed.
ExitCode loadNamedFile(const std::string& path, Kernels* kernels, Sheet* sheet);

}  // namespace quern
