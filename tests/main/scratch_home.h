// A headless run in a scratch directory that is also its per-user data
// directory (SDL looks for the preference directory under XDG_DATA_HOME), so
// each test chooses its own configuration and finds its own plot files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace quern::testing {

// The interpreters Debian installs, named explicitly: "python" on a PATH may
// be some other Python without NumPy and pandas.
inline const char kDebianKernels[] = "r_path = /usr/bin/Rscript\npython_path = /usr/bin/python3\n";

class ScratchHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quern-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    prefDir_ = dir_ + "/data/velmarsh/quern-sheets/";
    std::filesystem::create_directories(prefDir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void writeConfig(const std::string& text) const { write(prefDir_ + "quern-sheets.cfg", text); }
  // Writes a file (a path inside the scratch directory unless absolute).
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string path = name.empty() || name[0] != '/' ? dir_ + "/" + name : name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string plotDir() const { return prefDir_ + "plots"; }

  ProgramRun run(std::vector<std::string> args, const std::string& input = "") const {
    ProgramSpec spec;
    spec.args = std::move(args);
    spec.input = input;
    spec.env = {{"XDG_DATA_HOME", dir_ + "/data"}, {"HOME", dir_ + "/home"}};
    spec.workDir = dir_;
    return runProgram(spec);
  }

  std::string dir_, prefDir_;
};

// A sheet file from address and input pairs.
inline std::string sheetText(const std::vector<std::pair<std::string, std::string>>& cells) {
  std::string text = "# quern sheet 1\n";
  for (const auto& [at, input] : cells) text += at + "\t" + input + "\n";
  return text;
}

}  // namespace quern::testing
