// The command line's workbook pieces: loading a named workbook and the
// --xlsx mode that writes the loaded sheet as a workbook.
#pragma once

#include "main/exit_code.h"

#include <string>

namespace quern {

class Kernels;
class Sheet;

// Imports the workbook into the sheet, logs each note as "note: ...",
// attaches the kernel registry (not owned) and recalculates. Logs the
// importer's message and returns 4 when the file cannot be read; else 0.
ExitCode loadWorkbook(const std::string& path, Kernels* kernels, Sheet* sheet);

// Writes the sheet to path as a workbook. Logs each note as "note: ..." and
// "wrote <path>" and returns 0, or logs the message and returns 13.
ExitCode runXlsx(const Sheet& sheet, const std::string& path);

}  // namespace quern
