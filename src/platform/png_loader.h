// PNG files read into plain RGBA pixels, for the plot pictures the printer
// embeds and the grid draws.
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

}  // namespace quern
