/*
 * Reads and writes PNG through libpng's simplified png_image interface, wholly in memory. Loading
 * reads the file into a string and decodes it into an RGBA buffer sized from the header. Saving
 * encodes into a string and hands it to replaceFile, so the old file is replaced whole or kept as
 * it was. ImageGuard frees libpng's state on every return.
 */
#include "platform/png_loader.h"

#include <png.h>

#include "base/text_file.h"
#include "platform/file_system.h"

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

bool loadPng(const std::string& path, RgbaImage* out) {
  *out = RgbaImage();
  bool readable = false;
  std::string bytes = readTextFile(path, &readable);
  if (!readable || bytes.empty()) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&image};
  // The side limit caps the buffer at 16384 × 16384 × 4 bytes, which is 1 GiB; a zero side is
  // refused too.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) || image.width == 0 ||
      image.height == 0 || image.width > kMaxSide || image.height > kMaxSide)
    return false;
  image.format = PNG_FORMAT_RGBA;
  RgbaImage result;
  result.width = int(image.width);
  result.height = int(image.height);
  result.pixels.resize(size_t(image.width) * image.height * 4);
  // A row stride of 0 means packed rows, as RgbaImage stores them; result reaches *out only on
  // success.
  if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) return false;
  *out = std::move(result);
  return true;
}

bool savePng(const std::string& path, const RgbaImage& picture, std::string* message) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGBA;
  ImageGuard guard{&image};
  png_alloc_size_t size = 0;
  // The pixel count must match exactly: 2 by 2 needs 16 bytes. The first libpng pass only measures
  // the encoded size.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 4 ||
      !png_image_write_get_memory_size(image, size, 0, picture.pixels.data(), 0, nullptr)) {
    if (message) *message = "cannot encode " + path;
    return false;
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), 0, nullptr)) {
    if (message) *message = "cannot encode " + path;
    return false;
  }
  // Shrinks the string to the bytes actually written.
  bytes.resize(size);
  return replaceFile(path, bytes, message);
}

}  // namespace quern
