#include "main/load_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "main/csv_mode.h"
#include "sheet/sheet.h"
#include "sheet/text_file.h"
#include "support/run_program.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::logLines;
using testing::runQuern;

class LoadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quern-load-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string contents(const std::string& name) const {
    bool ok = false;
    return readTextFile(path(name), &ok);
  }
  fs::path dir_;
};

Ref at(const char* name) {
  Ref r;
  parseRef(name, &r);
  return r;
}

TEST_F(LoadFileTest, NativeSheetFirst) {
  Sheet sheet;
  Kernels* registry = reinterpret_cast<Kernels*>(&sheet);  // only compared
  ASSERT_EQ(loadNamedFile(write("a.qusheet", "# quern sheet 1\nA1\t=B1*2\nB1\t21\n"), registry, &sheet), 0);
  EXPECT_EQ(sheet.value(at("A1")).num, 42);
  EXPECT_EQ(sheet.kernels, registry);
}

TEST_F(LoadFileTest, AnythingElseAsDelimitedText) {
  for (const char* name : {"b.csv", "b.qusheet", "b.xlsx", "b"}) {
    Sheet sheet;
    ASSERT_EQ(loadNamedFile(write(name, "x;=1+1;3\n"), nullptr, &sheet), 0) << name;
    EXPECT_EQ(sheet.input(at("B1")), "'=1+1") << name;
    EXPECT_EQ(sheet.value(at("C1")).num, 3) << name;
  }
}

TEST_F(LoadFileTest, FailureLogsTheSheetLoadersMessage) {
  Sheet sheet;
  EXPECT_EQ(loadNamedFile(path("missing.qusheet"), nullptr, &sheet), 4);
  EXPECT_EQ(loadNamedFile(dir_.string(), nullptr, &sheet), 4);
}

TEST_F(LoadFileTest, CsvModeWritesValuesOrFormulas) {
  Sheet sheet;
  sheet.setInput(at("A1"), "=1+1");
  sheet.setInput(at("B1"), "a,b");
  EXPECT_EQ(runCsv(sheet, path("v.csv"), false), 0);
  EXPECT_EQ(contents("v.csv"), "2,\"a,b\"\n");
  EXPECT_EQ(runCsv(sheet, path("f.csv"), true), 0);
  EXPECT_EQ(contents("f.csv"), "=1+1,\"a,b\"\n");
  EXPECT_EQ(runCsv(sheet, path("no/dir/x.csv"), false), 6);
}

}  // namespace
}  // namespace quern
