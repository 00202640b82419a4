// The program's icon: the start-up mark's glowing initial -- a brass "q"
// with its blood and ember halo -- on the window's background, as an SVG
// document and as pictures of any size.
#pragma once

#include <string>

#include "platform/png_loader.h"

namespace quern {

// The sizes of picture a desktop looks for.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// fontPath is the serif face the mark is drawn in; false with *err when it
// has no "q".
bool iconSvg(const std::string& fontPath, std::string* svg, std::string* err);
bool iconPicture(const std::string& fontPath, int size, RgbaImage* picture, std::string* err);

}  // namespace quern
