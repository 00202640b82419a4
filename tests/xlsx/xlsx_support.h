// Shared pieces of the workbook tests: a scratch directory per test and
// workbooks assembled member by member.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sheet/sheet.h"
#include "sheet/text_file.h"
#include "zip/archive.h"

namespace quern {

inline Ref at(const std::string& name) {
  Ref r;
  EXPECT_TRUE(parseRef(name, &r)) << name;
  return r;
}

// The member of an archive, or "(missing)".
inline std::string member(const std::string& file, const std::string& name) {
  zip::Entries entries;
  std::string message;
  if (!zip::read(file, &entries, &message)) return "(" + message + ")";
  for (const zip::Entry& e : entries)
    if (e.name == name) return e.data;
  return "(missing)";
}

// A valid one-pixel PNG (red), as a plot file.
inline const std::string kOnePixelPng = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0\x0cIDATx\x9c"
    "c\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef\0\0\0\0IEND\xae" "B`\x82",
    69);

class XlsxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quern-xlsx-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // QUERN_KEEP_TEST_FILES=1 keeps the scratch folders for a look afterwards.
  void TearDown() override {
    if (!std::getenv("QUERN_KEEP_TEST_FILES")) std::filesystem::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  std::string contents(const std::string& name) const {
    bool ok = false;
    return readTextFile(path(name), &ok);
  }
  // A workbook of the given members.
  std::string archive(const std::string& name, const zip::Entries& members) const {
    std::string message;
    EXPECT_TRUE(zip::write(path(name), members, &message)) << message;
    return path(name);
  }
  // A workbook holding only a worksheet whose sheetData is cells, plus
  // whatever other members are given.
  std::string book(const std::string& cells, zip::Entries more = {}, const std::string& before = "") const {
    more.push_back({"xl/worksheets/sheet1.xml",
                    "<?xml version=\"1.0\"?><worksheet>" + before + "<sheetData>" + cells +
                        "</sheetData></worksheet>"});
    return archive("book.xlsx", more);
  }
  std::filesystem::path dir_;
};

}  // namespace quern
