#include "platform/png_loader.h"

#include <png.h>
#include <SDL3/SDL_surface.h>

#include <cstdio>

namespace quern {

namespace {

// Larger pictures than this are refused rather than risking a huge allocation
// on a damaged header; a plot is a few thousand pixels across at most.
constexpr png_uint_32 kMaxSide = 16384;

struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

}  // namespace

SDL_Surface* loadPng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&image};
  SDL_Surface* surface = nullptr;
  if (png_image_begin_read_from_stdio(&image, file) && image.width > 0 &&
      image.height > 0 && image.width <= kMaxSide && image.height <= kMaxSide) {
    image.format = PNG_FORMAT_RGBA;
    surface = SDL_CreateSurface(int(image.width), int(image.height), SDL_PIXELFORMAT_RGBA32);
    if (surface &&
        !png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
      SDL_DestroySurface(surface);
      surface = nullptr;
    }
  }
  std::fclose(file);
  return surface;
}

}  // namespace quern
