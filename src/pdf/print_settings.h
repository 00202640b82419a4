// The print options the configuration asks for, shared by the command line
// and the window.
#pragma once

#include "pdf/pdf_options.h"

namespace quern {

struct Config;
class Sheet;

// Fonts, sizes, paper and colours from the configuration (fonts found on disk
// where it names none), the sheet's display name as the title, everything
// else as defaulted. The window adds its own grid-line setting.
PdfOptions pdfOptionsFromConfig(const Config& config, const Sheet& sheet);

// True when some spill of the sheet is a plot, which printing redraws for paper.
bool sheetHasPlot(const Sheet& sheet);

}  // namespace quern
