// Loading the sheet file named on the command line: a workbook by its name,
// otherwise the native sheet file first, then delimited text.
#pragma once

#include <string>

namespace quern {

class Kernels;
class Sheet;

// Loads path into the sheet, attaches the kernel registry (not owned) and
// recalculates. When neither loader can read the file, logs the native
// loader's message and returns 4; otherwise returns 0.
int loadNamedFile(const std::string& path, Kernels* kernels, Sheet* sheet);

}  // namespace quern
