// PNG files read into SDL surfaces, for the plot pictures the printer embeds.
#pragma once

#include <string>

struct SDL_Surface;

namespace quern {

// Reads a PNG file into a new 32-bit RGBA surface (SDL_PIXELFORMAT_RGBA32)
// that the caller releases with SDL_DestroySurface. Null when the file cannot
// be read, is not a PNG, is damaged or is too large to hold in memory.
SDL_Surface* loadPng(const std::string& path);

}  // namespace quern
