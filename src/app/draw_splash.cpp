// The start-up mark: floating runes, the glowing initial, the name, the
// tagline, the kernels found and the version, fading out at the end.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/palette.h"
#include "base/version.h"

namespace quern {

namespace {

const char kTagline[] = "a gothic spreadsheet with a statistician's disposition";
constexpr float kPi = 3.14159265358979f;

// Lists the available kernels in the order R, Python, Julia, three spaces apart, or a fixed
// sentence when there are none.
std::string kernelList(const Kernels& kernels) {
  std::string out;
  for (Lang lang : {Lang::R, Lang::Python, Lang::Julia}) {
    if (!kernels.available(lang)) continue;
    if (!out.empty()) out += "   ";
    out += langName(lang);
  }
  return out.empty() ? "no language kernel found" : out;
}

}  // namespace

// In the last 320 ms before splashEnd everything fades, because fade multiplies every alpha. The
// layers are a background veil, the runes, the glowing initial, the name over a rule, the tagline,
// the kernel list, and the version in the corner.
void App::drawSplash() {
  uint64_t now = nowMs();
  float remaining = now >= splashEnd ? 0 : float(splashEnd - now);
  // With 160 ms left, fade is 0.5; once it is negligible nothing is drawn.
  float fade = remaining >= 320 ? 1 : remaining / 320;
  if (fade <= 0.004f) return;
  flushGlyphs();
  fillRect(0, 0, float(outputWidth), float(outputHeight), palette::kBackground, fade);

  float cx = float(outputWidth) / 2, cy = 0.44f * float(outputHeight);
  float taglineWidth = measureString(FaceSlot::Mono, kTagline);

  if (!splashRunes.empty()) {
    float t = float(now - splashStart) / 1000.0f;
    // The runes fade in over the first 0.55 s.
    float appear = std::min(t / 0.55f, 1.0f) * fade;
    if (appear > 0.004f) {
      float ex = std::max(240 * scale, 0.62f * taglineWidth), ey = 172 * scale;
      float ocx = cx, ocy = cy + 78 * scale;
      for (const SplashRune& r : splashRunes) {
        // f, the fractional part of phase plus speed*t, loops each rune from 60*scale before one
        // edge to 60*scale past the other. Drifting runes travel across along a horizontal lane,
        // the rest fall down a vertical one, and a sine sway offsets them sideways.
        float p = r.phase + r.speed * t;
        float f = p - std::floor(p);
        float s = std::sin(2 * kPi * (r.swayRate * t + r.phase));
        float x, y;
        if (r.drifting) {
          x = (float(outputWidth) + 120 * scale) * f - 60 * scale;
          y = float(outputHeight) * r.lane + r.sway * s;
        } else {
          x = float(outputWidth) * r.lane + r.sway * s;
          y = (float(outputHeight) + 120 * scale) * f - 60 * scale;
        }
        float alpha = appear * r.opacity;
        // Runes dim inside an ellipse around a point 78*scale below the initial: alpha is scaled
        // by 0.82*d*d + 0.18, from 0.18 at the centre to 1 at the rim.
        float dx = (x - ocx) / ex, dy = (y - ocy) / ey;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d < 1) alpha *= 0.82f * d * d + 0.18f;
        if (alpha <= 0.003f) continue;
        const GlyphImage* image = text.glyph(FaceSlot::Rune, r.glyph, 0);
        if (!image || image->empty) continue;
        float w = float(image->width) * r.glyphScale, h = float(image->height) * r.glyphScale;
        // The colour depends only on the glyph number, so a rune keeps its colour from frame to
        // frame.
        bool blood = (uint32_t(r.glyph * 2654435761u) % 7u) == 0;
        drawGlyphQuad(*image, x - w / 2, y - h / 2, w, h, x, y, r.angle + r.spin * t,
                      blood ? palette::kBlood : palette::kBrass, alpha);
      }
      flushGlyphs();
    }
  }

  FaceSlot initialFace = text.faceLoaded(FaceSlot::Display) ? FaceSlot::Display : FaceSlot::Serif;
  const FaceMetrics& im = text.metrics[int(initialFace)];
  float iw = measureString(initialFace, "q");
  float ix = cx - iw / 2, baseline = cy + im.xHeight / 2;
  // The glow is eight faint blood copies 7*scale away at 45-degree steps, then four ember copies
  // 3*scale away, under the brass letter.
  for (int k = 0; k < 8; ++k) {
    float a = float(k) * 45 * kPi / 180;
    drawString(initialFace, ix + 7 * scale * std::cos(a), baseline + 7 * scale * std::sin(a), "q", palette::kBlood,
               0.16f * fade);
  }
  for (int k = 0; k < 4; ++k) {
    float a = float(k) * 90 * kPi / 180;
    drawString(initialFace, ix + 3 * scale * std::cos(a), baseline + 3 * scale * std::sin(a), "q", palette::kEmber,
               0.3f * fade);
  }
  drawString(initialFace, ix, baseline, "q", palette::kBrass, fade);
  flushGlyphs();

  const FaceMetrics& serif = text.metrics[int(FaceSlot::Serif)];
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  const std::string name = "quern sheets";
  float nw = measureString(FaceSlot::Serif, name);
  float nameBase = baseline + 1.9f * serif.ascent;
  drawString(FaceSlot::Serif, cx - nw / 2, nameBase, name, palette::kText, fade);
  flushGlyphs();
  // The rule is at least 220*scale wide, or 1.9 times the name when that is wider.
  float ruleW = std::max(220 * scale, 1.9f * nw);
  fillRect(cx - ruleW / 2, nameBase + serif.descent + 10 * scale, ruleW, std::max(scale, 1.0f), palette::kBlood,
           0.7f * fade);

  float tagBase = nameBase + serif.descent + 30 * scale + mono.ascent;
  drawString(FaceSlot::Mono, cx - taglineWidth / 2, tagBase, kTagline, palette::kMuted, 0.9f * fade);

  std::string langs = kernelList(kernels);
  float lw = measureString(FaceSlot::Mono, langs);
  drawString(FaceSlot::Mono, cx - lw / 2, tagBase + 1.8f * mono.lineHeight, langs, palette::kBrass, 0.75f * fade);

  float vw = measureString(FaceSlot::Mono, kVersion);
  drawString(FaceSlot::Mono, float(outputWidth) - 16 * scale - vw, float(outputHeight) - 14 * scale, kVersion,
             palette::kDim, 0.8f * fade);
  flushGlyphs();
}

}  // namespace quern
