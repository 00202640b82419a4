/*
 * Prints a loaded sheet for the --pdf mode, with page options taken from the configuration.
 */
#include "main/pdf_mode.h"

#include "platform/system.h"

#include "kernel/kernels.h"
#include "pdf/pdf_export.h"
#include "pdf/print_settings.h"
#include "config/config.h"
#include "sheet/sheet.h"

namespace quern {

namespace {

}  // namespace

ExitCode runPdf(Sheet* sheet, Kernels* kernels, const Config& config, const std::string& path) {
  const PdfOptions options = pdfOptionsFromConfig(config, *sheet);
  // plotLight is set before the recalculation so that the recalculated plots reach the export in
  // that state; a null kernels pointer still recalculates.
  if (sheetHasPlot(*sheet)) {
    if (kernels) kernels->plotLight = true;
    sheet->recalc();
  }
  std::string message;
  if (!exportSheetPdf(path, *sheet, options, &message)) {
    logLine(message);
    return ExitCode::PdfFailed;
  }
  logLine("wrote " + path);
  return ExitCode::Ok;
}

}  // namespace quern
