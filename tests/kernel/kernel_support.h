// Shared helpers for the kernel tests: where the shims and test programs
// are, a scratch plot directory, and reading a PNG's pixel size.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "kernel/kernels.h"

namespace quern::testing {

inline std::string shimDir() {
  return (std::filesystem::path(QUERN_EXE).parent_path() / "kernels").string();
}

inline std::string testData(const std::string& name) {
  return (std::filesystem::path(QUERN_TESTDATA) / name).string();
}

inline std::string scratchDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quern-kernel-test-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::create_directories(dir);
  return dir.string();
}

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

inline Binding block(const std::string& name, int rows, int cols, std::vector<Value> cells,
                     bool header = false) {
  Binding b;
  b.name = name;
  b.rows = rows;
  b.cols = cols;
  b.cells = std::move(cells);
  b.header = header;
  return b;
}

}  // namespace quern::testing
