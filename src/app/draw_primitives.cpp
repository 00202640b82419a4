// The small drawing calls everything else is made of: filled rectangles and
// batched glyph quads against the text engine's atlas.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "base/utf8.h"

namespace quern {

void App::fillRect(float x, float y, float w, float h, Color color, float alpha) {
  window.fillRect(x, y, w, h, color.r, color.g, color.b, uint8_t(int(float(color.a) * alpha)));
}

void App::flushGlyphs() {
  if (vertices.empty()) return;
  window.drawGeometry(&text.atlas, vertices, indices);
  vertices.clear();
  indices.clear();
}

size_t App::drawableBytes() const {
  // Four bytes a pixel of the widest line the window can show: more than any
  // text the window draws in one line can use, however narrow its letters.
  return 4 * (size_t(std::max(outputWidth, 1180)) + 64);
}

const ShapedLine& App::shapeDrawable(FaceSlot slot, const std::string& s) {
  if (s.size() <= drawableBytes()) return text.shape(slot, s);
  // A line of megabytes (a JSON cell, a console line) is shaped only as far
  // as it can be seen: time and memory follow the window, not the text.
  return text.shape(slot, s.substr(0, utf8Boundary(s, drawableBytes())));
}

size_t App::editWindowStart(const std::string& s, size_t caret) const {
  size_t limit = drawableBytes();
  if (s.size() <= limit) return 0;
  return utf8Boundary(s, caret > limit / 2 ? caret - limit / 2 : 0);
}

float App::drawEditLine(FaceSlot slot, float x, float baseline, const std::string& s, size_t caret, Color color) {
  caret = std::min(caret, s.size());
  size_t from = editWindowStart(s, caret);
  drawString(slot, x, baseline, from == 0 ? s : s.substr(from, drawableBytes()), color);
  return x + measureString(slot, s.substr(from, caret - from));
}

float App::measureString(FaceSlot slot, const std::string& s, float tracking) {
  const ShapedLine& line = shapeDrawable(slot, s);
  float width = line.penX.empty() ? 0 : line.penX.back();
  return width + tracking * float(line.glyphs.size());
}

std::string App::fitString(FaceSlot slot, const std::string& s, float width) {
  // Nothing drawn in one line is wider than a few thousand bytes of text.
  constexpr size_t kMostBytes = 2048;
  std::string cut = s.size() > kMostBytes ? s.substr(0, utf8Boundary(s, kMostBytes)) : s;
  if (cut.size() == s.size() && measureString(slot, cut) <= width) return cut;
  const std::string ellipsis = "\xE2\x80\xA6";
  size_t lo = 0, hi = cut.size();  // the longest prefix that fits lies in [lo, hi]
  while (lo < hi) {
    size_t mid = utf8Boundary(cut, (lo + hi + 1) / 2);
    if (mid <= lo) mid = utf8Boundary(cut, hi);
    if (mid <= lo) break;
    if (measureString(slot, cut.substr(0, mid) + ellipsis) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  lo = utf8Boundary(cut, lo);
  return lo == 0 ? std::string() : cut.substr(0, lo) + ellipsis;
}

namespace {

void pushQuad(std::vector<Vertex>* vertices, std::vector<int>* indices, const Vertex (&quad)[4]) {
  int base = int(vertices->size());
  for (const Vertex& v : quad) vertices->push_back(v);
  for (int i : {0, 1, 2, 0, 2, 3}) indices->push_back(base + i);
}

Vertex corner(float x, float y, float u, float v, Color c, float alpha) {
  return Vertex{x, y, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha, u, v};
}

}  // namespace

void App::drawGlyphs(FaceSlot slot, const ShapedLine& line, size_t count, float x, float y, Color color,
                     float alpha) {
  float a = color.a / 255.0f * alpha;
  if (a <= 0.003f) return;
  size_t n = std::min(count, line.glyphs.size());
  for (size_t i = 0; i < n; ++i) {
    const ShapedGlyph& g = line.glyphs[i];
    float gx = line.penX[i] + x + g.xOffset;
    float ix = std::floor(gx);
    int phase = int((gx - ix) * 4);
    const GlyphImage* image = text.glyph(slot, g.glyph, phase);
    if (!image || image->empty) continue;
    float left = ix + float(image->left);
    float top = std::round(y - g.yOffset) - float(image->top);
    float right = left + float(image->width), bottom = top + float(image->height);
    Vertex quad[4] = {corner(left, top, image->texLeft, image->texTop, color, a),
                      corner(right, top, image->texRight, image->texTop, color, a),
                      corner(right, bottom, image->texRight, image->texBottom, color, a),
                      corner(left, bottom, image->texLeft, image->texBottom, color, a)};
    pushQuad(&vertices, &indices, quad);
  }
}

void App::drawGlyphQuad(const GlyphImage& image, float left, float top, float w, float h, float cx, float cy,
                        float angle, Color color, float alpha) {
  float a = color.a / 255.0f * alpha;
  if (a <= 0.003f || image.empty) return;
  // Screen y grows downwards, so a counter-clockwise turn negates the sine.
  float rad = angle * 3.14159265f / 180.0f;
  float c = std::cos(rad), s = std::sin(rad);
  auto at = [&](float x, float y, float u, float v) {
    float dx = x - cx, dy = y - cy;
    return corner(cx + dx * c + dy * s, cy - dx * s + dy * c, u, v, color, a);
  };
  Vertex quad[4] = {at(left, top, image.texLeft, image.texTop), at(left + w, top, image.texRight, image.texTop),
                    at(left + w, top + h, image.texRight, image.texBottom),
                    at(left, top + h, image.texLeft, image.texBottom)};
  pushQuad(&vertices, &indices, quad);
}

float App::drawString(FaceSlot slot, float x, float y, const std::string& s, Color color, float alpha) {
  const ShapedLine& line = shapeDrawable(slot, s);
  drawGlyphs(slot, line, line.glyphs.size(), x, y, color, alpha);
  return line.penX.empty() ? 0 : line.penX.back();
}

}  // namespace quern
