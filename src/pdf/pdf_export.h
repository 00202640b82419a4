// Printing a sheet to a PDF 1.6 file with two embedded fonts and the plot
// pictures.
#pragma once

#include <string>

#include "pdf/pdf_options.h"

namespace quern {

class Sheet;

// The most pages one file may hold; a stray cell far out on a sheet would
// otherwise ask for millions of nearly empty pages.
constexpr size_t kMaxPdfPages = 100000;

// Writes the sheet to path (through a temporary file beside it, renamed
// into place once complete). False with the message in *err.
bool exportSheetPdf(const std::string& path, const Sheet& sheet, const PdfOptions& options,
                    std::string* err);

}  // namespace quern
