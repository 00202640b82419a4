// SplashRune: one floating rune of the start-up mark, and the generator that
// places the 96 of them the same way at every start.
#pragma once

#include <cstdint>
#include <vector>

namespace quern {

struct SplashRune {
  uint32_t glyph = 0;     // glyph index in the Rune face
  bool drifting = false;  // travels horizontally instead of vertically
  float lane = 0;         // across the travel, a fraction of the window
  float phase = 0;        // start along the travel, a fraction
  float speed = 0;        // fractions of the travel per second, signed
  float sway = 0;         // pixels, amplitude of the sideways sine sway
  float swayRate = 0;     // sway cycles per second
  float glyphScale = 1;   // size factor of the drawn glyph
  float angle = 0;        // degrees
  float spin = 0;         // degrees per second
  float opacity = 0;      // peak alpha
};

constexpr int kSplashRuneCount = 96;
constexpr uint32_t kSplashSeed = 1359758873u;

// 96 runes drawn from glyphs (empty glyphs: no runes) by the xorshift
// generator from kSplashSeed.
std::vector<SplashRune> makeSplashRunes(const std::vector<uint32_t>& glyphs);

}  // namespace quern
