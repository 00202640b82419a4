// GlyphShape: one character of a font file as the icon needs it, without a
// window: its outline as SVG path data and its coverage rasterised at a
// pixel size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quern {

struct GlyphShape {
  std::string svgPath;  // outline in pixels at the loaded size, y down, origin on the baseline
  float left = 0, top = 0, right = 0, bottom = 0;  // the outline's box, same units
  // Coverage 0..255, width * height, rows top to bottom; its top-left
  // corner lies at (coverageLeft, -coverageTop) from the origin.
  int width = 0, height = 0;
  int coverageLeft = 0, coverageTop = 0;
  std::vector<uint8_t> coverage;
};

// Loads codepoint from the font at path at pixelSize; false with *err when
// the font cannot be read or has no such character.
bool loadGlyphShape(const std::string& path, uint32_t codepoint, float pixelSize, GlyphShape* out,
                    std::string* err);

}  // namespace quern
