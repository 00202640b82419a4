// Reading a PNG file's pixel size, for tests of plot files.
#pragma once

#include <fstream>
#include <string>

namespace quern::testing {

// Width and height from a PNG's header; false when it is not a PNG.
inline bool pngSize(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  if (head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return false;
  auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  *width = be32(16);
  *height = be32(20);
  return true;
}

}  // namespace quern::testing
