// Shared helpers for the kernel tests: where the shims and test programs
// are and a scratch plot directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "kernel/kernels.h"
#include "support/png_size.h"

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
