#include "main/pdf_mode.h"

#include "platform/system.h"

#include "kernel/kernels.h"
#include "pdf/pdf_export.h"
#include "config/config.h"
#include "text/fonts.h"
#include "sheet/sheet.h"

namespace quern {

namespace {

bool hasPlot(const Sheet& sheet) {
  for (const auto& [key, spill] : sheet.spills)
    if (!spill.plotPath.empty()) return true;
  return false;
}

}  // namespace

PdfOptions pdfOptionsFromConfig(const Config& config, const Sheet& sheet) {
  PdfOptions o;
  o.serifFont = !config.serif_font.empty() ? config.serif_font : findSystemFont(false);
  o.monoFont = !config.numeric_font.empty() ? config.numeric_font
               : !config.mono_font.empty()  ? config.mono_font
                                            : findSystemFont(true);
  o.title = sheet.displayName();
  o.fontSize = config.pdf_font_size;
  o.margin = config.pdf_margin;
  o.a4 = config.pdf_page;
  o.landscape = config.pdf_landscape;
  o.scale = config.pdf_scale;
  o.fitWidth = config.pdf_fit_width;
  o.ink = config.pdf_ink;
  o.paper = config.pdf_paper;
  return o;
}

ExitCode runPdf(Sheet* sheet, Kernels* kernels, const Config& config, const std::string& path) {
  const PdfOptions options = pdfOptionsFromConfig(config, *sheet);
  if (hasPlot(*sheet)) {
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
