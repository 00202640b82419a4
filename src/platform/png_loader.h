// PNG files read into plain RGBA pixels, for the plot pictures the printer
// embeds and the grid draws; and written, for the program's icons.
#pragma once

#include <string>

namespace quern {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::string pixels;  // width * height * 4 bytes r, g, b, a; rows top to bottom, no padding
};

// False when the file cannot be read, is not a PNG, is damaged or is too
// large to hold in memory; *image is then left empty.
bool loadPng(const std::string& path, RgbaImage* image);

// Writes image as an RGBA PNG file, replacing path safely; false with
// *message when it cannot be encoded or written.
bool savePng(const std::string& path, const RgbaImage& image, std::string* message);

}  // namespace quern
