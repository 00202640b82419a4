/*
 * Builds the PDF options from the configuration and a sheet, and tells whether the sheet holds a
 * plot. Fonts come from the configuration or, when it names none, from a system font search. For
 * the mono slot, the numeric font wins over the mono font.
 */
#include "pdf/print_settings.h"

#include "config/config.h"
#include "sheet/sheet.h"
#include "text/fonts.h"

namespace quern {

PdfOptions pdfOptionsFromConfig(const Config& config, const Sheet& sheet) {
  PdfOptions o;
  o.serifFont = !config.serif_font.empty() ? config.serif_font : findSystemFont(false);
  o.monoFont = !config.numeric_font.empty() ? config.numeric_font
               : !config.mono_font.empty()  ? config.mono_font
                                            : findSystemFont(true);
  o.serifBoldFont = findBoldFont(o.serifFont);
  // When no mono font was found, the mono bold is looked up from the serif font instead.
  o.monoBoldFont = findBoldFont(o.monoFont.empty() ? o.serifFont : o.monoFont);
  o.title = sheet.displayName();
  o.fontSize = config.pdf_font_size;
  o.margin = config.pdf_margin;
  o.a4 = config.pdf_page;
  o.landscape = config.pdf_landscape;
  o.scale = config.pdf_scale;
  o.fitWidth = config.pdf_fit_width;
  o.compact = config.pdf_compact;
  o.ink = config.pdf_ink;
  o.paper = config.pdf_paper;
  return o;
}

bool sheetHasPlot(const Sheet& sheet) {
  for (const auto& [key, spill] : sheet.spills)
    if (!spill.plotPath.empty()) return true;
  return false;
}

}  // namespace quern
