// The chrome around the grid: masthead, formula bar and status bar.
#include <cmath>

#include "app/app.h"
#include "app/palette.h"

namespace quern {

void App::drawMasthead() {
  if (menuBarHeight <= 0) return;
  fillRect(0, 0, float(outputWidth), menuBarHeight, palette::kHeader);
  fillRect(0, menuBarHeight - 1, float(outputWidth), 1, palette::kGridLine);
}

void App::drawFormulaBar() {
  if (formulaBarHeight <= 0) return;
  float top = menuBarHeight;
  fillRect(0, top + formulaBarHeight - 1, float(outputWidth), 1, palette::kGridLine);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float baseline = top + std::round(formulaBarHeight / 2 + mono.xHeight / 2);
  float pad = std::round(12 * scale);
  float x = pad + drawString(FaceSlot::Mono, pad, baseline, refName(cursor), palette::kBrass);
  std::string shown = mode == kModeEdit ? editText : sheet.input(cursor);
  drawString(FaceSlot::Mono, x + pad, baseline, shown, palette::kText);
  flushGlyphs();
}

void App::drawStatusBar() {
  float top = float(outputHeight) - statusBarHeight;
  fillRect(0, top, float(outputWidth), statusBarHeight, palette::kHeader);
  fillRect(0, top, float(outputWidth), 1, palette::kGridLine);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float baseline = top + std::round(statusBarHeight / 2 + mono.xHeight / 2);
  float pad = std::round(12 * scale);
  if (commandActive) {
    std::string line = std::string(1, commandPrompt) + commandText;
    drawString(FaceSlot::Mono, pad, baseline, line, palette::kText);
  } else if (!status.empty() && nowMs() < statusUntil) {
    drawString(FaceSlot::Mono, pad, baseline, status, palette::kMuted);
  }
  flushGlyphs();
}

}  // namespace quern
