#include "main/icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/palette.h"
#include "text/glyph_shape.h"

namespace quern {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMargin = 1.0f / 32;  // of the side, around the rounded square
constexpr float kCorner = 0.16f;      // corner radius, of the side
constexpr float kGlyphHeight = 0.6f;  // the initial's height, of the side

// The start-up mark's halo: copies of the initial around a circle, sized for
// its 88-pixel face (a radius of 7 pixels, then of 3).
struct Halo {
  int copies;
  float radius;  // of the face's pixel size
  Color color;
  float opacity;
};
const Halo kHalo[] = {
    {8, 7.0f / 88, palette::kBlood, 0.16f},
    {4, 3.0f / 88, palette::kEmber, 0.3f},
    {1, 0, palette::kBrass, 1.0f},
};

// The initial loaded at the pixel size that makes it kGlyphHeight of side,
// with the offset that centres its box.
struct Placed {
  GlyphShape shape;
  float pixelSize = 0;
  float dx = 0, dy = 0;
};

bool placeInitial(const std::string& fontPath, float side, Placed* out, std::string* err) {
  GlyphShape probe;
  if (!loadGlyphShape(fontPath, 'q', 100, &probe, err)) return false;
  float height = probe.bottom - probe.top;
  if (!(height > 0)) {
    *err = fontPath + " draws an empty q";
    return false;
  }
  out->pixelSize = 100 * kGlyphHeight * side / height;
  if (!loadGlyphShape(fontPath, 'q', out->pixelSize, &out->shape, err)) return false;
  out->dx = side / 2 - (out->shape.left + out->shape.right) / 2;
  out->dy = side / 2 - (out->shape.top + out->shape.bottom) / 2;
  return true;
}

std::string hex(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", double(v));
  return buf;
}

// Coverage of the rounded square at a pixel, sampled 4 x 4.
float squareCoverage(float side, int x, int y) {
  float m = kMargin * side, r = kCorner * side;
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      float px = float(x) + (float(sx) + 0.5f) / 4, py = float(y) + (float(sy) + 0.5f) / 4;
      float cx = std::clamp(px, m + r, side - m - r), cy = std::clamp(py, m + r, side - m - r);
      float ddx = px - cx, ddy = py - cy;
      if (px >= m && px <= side - m && py >= m && py <= side - m && ddx * ddx + ddy * ddy <= r * r) ++inside;
    }
  return float(inside) / 16;
}

// The glyph's coverage, 0..1, at a point in its own pixel frame, bilinear.
float glyphCoverage(const GlyphShape& g, float x, float y) {
  float gx = x - float(g.coverageLeft) - 0.5f, gy = y + float(g.coverageTop) - 0.5f;
  int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
  float fx = gx - float(x0), fy = gy - float(y0);
  auto at = [&](int cx, int cy) -> float {
    if (cx < 0 || cy < 0 || cx >= g.width || cy >= g.height) return 0;
    return float(g.coverage[size_t(cy) * size_t(g.width) + size_t(cx)]) / 255;
  };
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Source-over of one colour at alpha a onto a straight-alpha RGBA pixel.
void blend(uint8_t* p, Color c, float a) {
  if (a <= 0) return;
  float da = float(p[3]) / 255, oa = a + da * (1 - a);
  const uint8_t src[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; ++i) {
    float v = (float(src[i]) * a + float(p[i]) * da * (1 - a)) / oa;
    p[i] = uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
  }
  p[3] = uint8_t(std::lround(oa * 255));
}

}  // namespace

bool iconSvg(const std::string& fontPath, std::string* svg, std::string* err) {
  const float side = 256;
  Placed q;
  if (!placeInitial(fontPath, side, &q, err)) return false;
  float m = kMargin * side;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"256\" "
      "height=\"256\" viewBox=\"0 0 256 256\">\n"
      "  <title>quern sheets</title>\n"
      "  <defs><path id=\"q\" d=\"" + q.shape.svgPath + "\"/></defs>\n"
      "  <rect x=\"" + number(m) + "\" y=\"" + number(m) + "\" width=\"" + number(side - 2 * m) + "\" height=\"" +
      number(side - 2 * m) + "\" rx=\"" + number(kCorner * side) + "\" fill=\"" + hex(palette::kBackground) + "\"/>\n";
  for (const Halo& h : kHalo)
    for (int k = 0; k < h.copies; ++k) {
      float a = 2 * kPi * float(k) / float(h.copies);
      float x = q.dx + h.radius * q.pixelSize * std::cos(a), y = q.dy + h.radius * q.pixelSize * std::sin(a);
      out += "  <use xlink:href=\"#q\" transform=\"translate(" + number(x) + " " + number(y) + ")\" fill=\"" +
             hex(h.color) + "\"" + (h.opacity < 1 ? " fill-opacity=\"" + number(h.opacity) + "\"" : "") + "/>\n";
    }
  out += "</svg>\n";
  *svg = out;
  return true;
}

bool iconPicture(const std::string& fontPath, int size, RgbaImage* picture, std::string* err) {
  const float side = float(size);
  Placed q;
  if (!placeInitial(fontPath, side, &q, err)) return false;
  RgbaImage out;
  out.width = out.height = size;
  out.pixels.assign(size_t(size) * size_t(size) * 4, '\0');
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      auto* p = reinterpret_cast<uint8_t*>(&out.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4]);
      float square = squareCoverage(side, x, y);
      blend(p, palette::kBackground, square);
      for (const Halo& h : kHalo)
        for (int k = 0; k < h.copies; ++k) {
          float a = 2 * kPi * float(k) / float(h.copies);
          float ox = q.dx + h.radius * q.pixelSize * std::cos(a), oy = q.dy + h.radius * q.pixelSize * std::sin(a);
          // Pixel centres, in the glyph's frame.
          float c = glyphCoverage(q.shape, float(x) + 0.5f - ox, float(y) + 0.5f - oy);
          blend(p, h.color, c * h.opacity * square);
        }
    }
  *picture = std::move(out);
  return true;
}

}  // namespace quern
