#include "pdf/pdf_image.h"

#include <SDL3/SDL_surface.h>

#include "platform/png_loader.h"

namespace quern {

namespace {

char over(uint8_t value, uint8_t alpha, uint8_t paper) {
  return char((value * alpha + paper * (255 - alpha) + 127) / 255);
}

}  // namespace

bool loadImage(const std::string& path, const Color& paper, Image* image) {
  SDL_Surface* surface = loadPng(path);
  if (!surface) return false;
  image->width = surface->w;
  image->height = surface->h;
  image->rgb.clear();
  image->rgb.reserve(size_t(surface->w) * size_t(surface->h) * 3);
  for (int y = 0; y < surface->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * surface->pitch;
    for (int x = 0; x < surface->w; ++x) {
      const uint8_t* p = row + size_t(x) * 4;  // RGBA32: bytes r, g, b, a
      image->rgb += over(p[0], p[3], paper.r);
      image->rgb += over(p[1], p[3], paper.g);
      image->rgb += over(p[2], p[3], paper.b);
    }
  }
  SDL_DestroySurface(surface);
  return true;
}

}  // namespace quern
