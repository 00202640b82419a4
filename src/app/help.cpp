// The help page overlay: keys and commands, or the function list.
#include "app/app.h"
#include "app/palette.h"

namespace quern {

void App::drawHelp() {
  if (!helpVisible) return;
  flushGlyphs();
  fillRect(0, 0, float(outputWidth), float(outputHeight), palette::kBackground, 0.94f);
  drawString(FaceSlot::Mono, 24 * scale, 48 * scale, "help is not available yet -- esc returns", palette::kText);
  flushGlyphs();
}

}  // namespace quern
