/*
 * Loads a PNG and flattens each RGBA pixel onto the paper colour, one channel at a time, into the
 * packed RGB samples an Image holds.
 */
#include "pdf/pdf_image.h"

#include "platform/png_loader.h"

namespace quern::pdf {

namespace {

char over(uint8_t value, uint8_t alpha, uint8_t paper) {
  // Alpha blend rounded to nearest: value 200, alpha 128, paper 245 gives (25600 + 31115 + 127) /
  // 255 = 222.
  return char((value * alpha + paper * (255 - alpha) + 127) / 255);
}

}  // namespace

bool loadImage(const std::string& path, const Color& paper, Image* image) {
  RgbaImage png;
  if (!loadPng(path, &png)) return false;
  image->width = png.width;
  image->height = png.height;
  image->rgb.clear();
  image->rgb.reserve(size_t(png.width) * size_t(png.height) * 3);
  const auto* p = reinterpret_cast<const uint8_t*>(png.pixels.data());
  for (size_t i = 0; i < png.pixels.size(); i += 4) {
    image->rgb += over(p[i], p[i + 3], paper.r);
    image->rgb += over(p[i + 1], p[i + 3], paper.g);
    image->rgb += over(p[i + 2], p[i + 3], paper.b);
  }
  return true;
}

}  // namespace quern::pdf
