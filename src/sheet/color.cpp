/*
 * Reads hex colour text into a Color and writes a colour back as lower-case hex. Reading accepts
 * six or eight digits.
 */
#include "sheet/color.h"

#include "base/utf8.h"
#include "sheet/value.h"

namespace quern {

bool parseHexColor(const std::string& text, Color* out) {
  std::string t = trimCopy(text);
  if (!t.empty() && t[0] == '#') t.erase(0, 1);
  if (t.size() != 6 && t.size() != 8) return false;
  // Alpha starts at 255, so six digits give an opaque colour. Each pair fills the next byte: "80"
  // gives 8*16+0 = 128.
  uint8_t bytes[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < t.size(); i += 2) {
    int hi = hexDigit(t[i]), lo = hexDigit(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i / 2] = uint8_t(hi * 16 + lo);
  }
  *out = Color{bytes[0], bytes[1], bytes[2], bytes[3]};
  return true;
}

std::string hexOfColor(const Color& c) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

}  // namespace quern
