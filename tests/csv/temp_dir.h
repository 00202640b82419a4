// A scratch directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sheet/text_file.h"

namespace quern {

// Each test gets a directory under the system temporary folder named from the process id and the
// test name, so separate tests and concurrent runs keep apart; TearDown removes it with everything
// inside.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quern-csv-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The full path is returned so it can go straight to the code under test.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  std::string contents(const std::string& name) const {
    bool ok = false;
    // The read flag is dropped; callers compare only the text.
    return readTextFile(path(name), &ok);
  }

  std::filesystem::path dir_;
};

}  // namespace quern
