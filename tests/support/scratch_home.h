// A headless run in a scratch directory (see temp_dir.h) that is also its
// per-user data directory (SDL looks for the preference directory under
// XDG_DATA_HOME), so each test chooses its own configuration and finds its
// own plot files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace quern::testing {

// The interpreters Debian installs, named explicitly: "python" on a PATH may
// be some other Python without NumPy and pandas.
inline const char kDebianKernels[] = "r_path = /usr/bin/Rscript\npython_path = /usr/bin/python3\n";

class ScratchHome : public ScratchDirTest {
 protected:
  ScratchHome() : ScratchDirTest("quern-run-") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    prefDir_ = (dir_ / "data/velmarsh/quern-sheets").string();  // made by SDL or writeConfig
  }

  std::string configPath() const { return prefDir_ + "/quern-sheets.cfg"; }
  void writeConfig(const std::string& text) const {
    std::filesystem::create_directories(prefDir_);
    write(configPath(), text);
  }
  std::string plotDir() const { return prefDir_ + "/plots"; }

  ProgramRun run(std::vector<std::string> args, const std::string& input = "") const {
    ProgramSpec spec;
    spec.args = std::move(args);
    spec.input = input;
    spec.env = {{"XDG_DATA_HOME", path("data")}, {"HOME", path("home")}};
    spec.workDir = dir_.string();
    return runProgram(spec);
  }

  std::string prefDir_;
};

// A sheet file from address and input pairs.
inline std::string sheetText(const std::vector<std::pair<std::string, std::string>>& cells) {
  std::string text = "# quern sheet 1\n";
  for (const auto& [at, input] : cells) text += at + "\t" + input + "\n";
  return text;
}

}  // namespace quern::testing
