/*
 * Builds the drifting runes of the start-up mark from a seeded xorshift generator.
 * buildSplashRunes looks up glyph indices for a fixed set of runic code points in the Rune face,
 * falls back to Latin look-alikes, and passes the indices to makeSplashRunes. makeSplashRunes
 * steps the generator in a fixed order per rune, so the same glyph list always gives the same
 * layout.
 */
#include "app/splash_rune.h"

#include "app/app.h"

namespace quern {

namespace {

// The 24 letters of the Elder Futhark.
const uint32_t kFuthark[] = {0x16A0, 0x16A2, 0x16A6, 0x16A8, 0x16B1, 0x16B2, 0x16B7, 0x16B9,
                             0x16BA, 0x16BE, 0x16C1, 0x16C3, 0x16C7, 0x16C8, 0x16C9, 0x16CA,
                             0x16CF, 0x16D2, 0x16D6, 0x16D7, 0x16DA, 0x16DC, 0x16DE, 0x16DF};
// Rune-like Latin letters for a face without runes; the initial's two forms last.
const uint32_t kLatinRunes[] = {'I', 'X', 'Y', 'T', 'F', 'K', 'N', 'M', 'W', 'V',
                                'A', 'H', 'L', 'E', 'P', 'R', 'B', 'D', 'q', 'Q'};

// 32-bit xorshift with shifts 13, 17 and 5; a zero state would stay zero for ever.
struct XorShift {
  uint32_t s;
  void step() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
  }
  // Maps the low 24 bits onto 0..1 with both ends reachable: 0 gives 0.0 and 0xFFFFFF gives 1.0.
  float u() const { return float(s & 0xFFFFFF) / 16777215.0f; }
};

}  // namespace

std::vector<SplashRune> makeSplashRunes(const std::vector<uint32_t>& glyphs) {
  std::vector<SplashRune> runes;
  if (glyphs.empty()) return runes;
  XorShift g{kSplashSeed};
  runes.reserve(kSplashRuneCount);
  for (int i = 0; i < kSplashRuneCount; ++i) {
    SplashRune r;
    // The first glyph is picked from the seed itself, before any step.
    r.glyph = glyphs[g.s % glyphs.size()];
    g.step();
    // 26 of the 100 residues make a rune drift sideways.
    r.drifting = g.s % 100 < 26;
    g.step();
    float a = g.u();
    g.step();
    float b = g.u();
    g.step();
    float d = g.u();
    // Lane runs from -0.04 to 1.04, so some runes sit partly past the window edges.
    r.lane = a * 1.08f - 0.04f;
    r.phase = b;
    // d also sets speed, opacity and sway below, so larger runes move faster and show more
    // strongly.
    r.glyphScale = d * 1.25f + 0.42f;
    if (r.drifting) {
      r.speed = 0.055f * d + 0.03f;
      // The sign bit is the low bit of the state after the first two shifts of the next step. The
      // step follows, so changing this alters every later rune.
      uint32_t before = g.s;
      uint32_t t = before ^ (before << 13);
      bool negate = ((t ^ (t >> 17)) & 1u) != 0;
      g.step();
      if (negate) r.speed = -r.speed;
    } else {
      // Non-drifting runes always move forward, at 0.055 to 0.155.
      r.speed = 0.1f * d + 0.055f;
    }
    r.opacity = d * 0.16f + 0.045f;
    g.step();
    // 6..40 pixels times 0.5..1.5, so 3 to 60 pixels.
    r.sway = (g.u() * 34 + 6) * (0.5f + d);
    g.step();
    r.swayRate = g.u() * 0.17f + 0.05f;
    g.step();
    r.angle = g.u() * 28 - 14;
    g.step();
    r.spin = g.u() * 10 - 5;
    g.step();
    runes.push_back(r);
  }
  return runes;
}

void App::buildSplashRunes() {
  std::vector<uint32_t> glyphs;
  for (uint32_t c : kFuthark)
    if (uint32_t g = text.glyphIndex(FaceSlot::Rune, c)) glyphs.push_back(g);
  // Five or fewer runic glyphs counts as a face without runes. If the Latin list also yields
  // nothing, the mark has no runes.
  if (glyphs.size() <= 5) {
    glyphs.clear();
    for (uint32_t c : kLatinRunes)
      if (uint32_t g = text.glyphIndex(FaceSlot::Rune, c)) glyphs.push_back(g);
  }
  splashRunes = makeSplashRunes(glyphs);
}

}  // namespace quern
