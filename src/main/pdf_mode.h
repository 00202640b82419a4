// The --pdf mode: the loaded sheet printed to a PDF file with the print
// settings of the configuration.
#pragma once

#include "main/exit_code.h"

#include <string>

#include "pdf/pdf_options.h"
#include "pdf/print_settings.h"

namespace quern {

struct Config;
class Kernels;
class Sheet;

// Prints the sheet to path. A sheet with plots is first recalculated with
// the registry's plotLight on, so the plots are redrawn for paper. Logs
// "wrote <path>" and returns 0, or logs the message and returns 10.
ExitCode runPdf(Sheet* sheet, Kernels* kernels, const Config& config, const std::string& path);

}  // namespace quern
