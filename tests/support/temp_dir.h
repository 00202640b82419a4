// A scratch directory per test, removed afterwards unless
// QUERN_KEEP_TEST_FILES is set (then it stays for a look afterwards).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace quern::testing {

class ScratchDirTest : public ::testing::Test {
 protected:
  // The directory is <temp>/<prefix><pid>-<suite>-<test>. With keepFailed a
  // failed test leaves its directory behind too.
  explicit ScratchDirTest(std::string prefix = "quern-test-", bool keepFailed = false)
      : prefix_(std::move(prefix)), keepFailed_(keepFailed) {}

  void SetUp() override;
  void TearDown() override;

  // A path inside the scratch directory.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes bytes to a file inside it; gives the file's path.
  std::string write(const std::string& name, const std::string& bytes) const;
  // A file's bytes; empty when it cannot be read.
  std::string contents(const std::string& name) const;

  std::filesystem::path dir_;

 private:
  std::string prefix_;
  bool keepFailed_;
};

}  // namespace quern::testing
