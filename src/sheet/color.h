// Colours as four bytes, and their "#rrggbb" form.
#pragma once

#include <cstdint>
#include <string>

namespace quern {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// "#rrggbb" or "rrggbbaa" (one leading "#" optional, either case); on false
// the colour is left unchanged.
bool parseHexColor(const std::string& text, Color* out);
// "#" and r, g, b as lower-case hex; alpha is never written.
std::string hexOfColor(const Color& c);

}  // namespace quern
