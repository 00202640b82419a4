/*
 * Loads every font face the window draws with at the current scale and derives the row, baseline
 * and bar heights from the serif face's metrics. initFonts needs a serif font and, where others
 * fail, falls back to serif for the mono and numeric faces, and loadBoldFace builds the bold slots
 * from whichever regular files loaded. setZoom changes the scale and reruns initFonts, so each
 * face and pixel size is rebuilt at the new zoom.
 */
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "text/fonts.h"

namespace quern {

bool App::initFonts(std::string* err) {
  text.gamma = config.gamma;
  if (!text.init(&window, err)) return false;

  std::string serif = config.serif_font.empty() ? findSystemFont(false) : config.serif_font;
  std::string mono = config.mono_font.empty() ? findSystemFont(true) : config.mono_font;
  if (serif.empty()) {
    *err = "no serif font found -- set serif_font in quern-sheets.cfg";
    return false;
  }
  if (mono.empty()) mono = serif;

  if (!text.loadFace(FaceSlot::Serif, serif, config.font_size * scale, config.weight, err)) return false;
  std::string ignored;
  if (!text.loadFace(FaceSlot::Mono, mono, config.ui_font_size * scale, 400, &ignored))
    text.loadFace(FaceSlot::Mono, serif, config.ui_font_size * scale, 400, &ignored);
  std::string numeric = config.numeric_font.empty() ? mono : config.numeric_font;
  if (!text.loadFace(FaceSlot::Numeric, numeric, config.font_size * scale, config.weight, &ignored)) {
    // Numeric is reset to serif so that the bold numeric face below is built from the file that
    // actually loaded.
    numeric = serif;
    text.loadFace(FaceSlot::Numeric, serif, config.font_size * scale, config.weight, &ignored);
  }
  loadBoldFace(FaceSlot::SerifBold, serif);
  loadBoldFace(FaceSlot::NumericBold, numeric);

  if (config.splash) {
    text.loadFace(FaceSlot::Display, serif, std::round(88 * scale), config.weight, &ignored);
    std::string rune = findRuneFont();
    float runePx = std::round(34 * scale);
    if (rune.empty() || !text.loadFace(FaceSlot::Rune, rune, runePx, 400, &ignored))
      text.loadFace(FaceSlot::Rune, serif, runePx, 400, &ignored);
    buildSplashRunes();
  }

  const FaceMetrics& m = text.metrics[int(FaceSlot::Serif)];
  rowPx = std::round(config.row_height * scale);
  // With ascent 14, descent 4 and a 24 px row, the baseline sits at (14 + 24 - 4) / 2 = 17.
  baselinePx = std::round((m.ascent + rowPx - m.descent) * 0.5f);
  menuBarHeight = formulaBarHeight = std::round(30 * scale);
  headerHeight = std::round(22 * scale);
  statusBarHeight = std::round(26 * scale);

  text.setFeatures(config.features);
  redraw = true;
  return true;
}

// Bold cells: the family's own bold face where fontconfig finds one, else
// the regular file at a bold weight where it has a weight axis, else its
// letters thickened.
void App::loadBoldFace(FaceSlot slot, const std::string& regular) {
  float px = config.font_size * scale, weight = std::max(700.0f, config.weight);
  std::string ignored, bold = findBoldFont(regular);
  if (!bold.empty() && text.loadFace(slot, bold, px, weight, &ignored)) return;
  // The regular file is thickened only when its weight axis could not reach the bold weight.
  if (text.loadFace(slot, regular, px, weight, &ignored) && !text.weightApplied(slot)) text.setEmbolden(slot, true);
}

void App::setZoom(float z) {
  zoom = std::clamp(z, 0.25f, 4.0f);
  config.zoom = zoom;
  scale = displayScale * zoom;
  std::string err;
  // A font failure is only noted here: the zoom is still applied and the plots still reflow.
  if (!initFonts(&err)) note(err);
  sheet.reflowPlots();
  ensureVisible(cursor);
  note("zoom " + formatNumber(100.0 * zoom, 0) + "%");
}

}  // namespace quern
