// Image: one plot picture embedded in a PDF as raw RGB samples.
#pragma once

#include <string>

#include "sheet/color.h"

namespace quern::pdf {

struct Image {
  int obj = 0;  // object number
  int width = 0, height = 0;
  std::string rgb;   // width * height * 3 bytes, rows top to bottom, no padding
  std::string name;  // "Im" and its 1-based position in the image list
};

// Reads a PNG plot into packed RGB. Transparent parts are laid over the
// paper colour, so a plot drawn on a clear background prints on the page's
// colour rather than on black. False when the file does not load.
bool loadImage(const std::string& path, const Color& paper, Image* image);

}  // namespace quern::pdf
