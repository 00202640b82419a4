// Shared pieces of the workbook tests: a scratch directory per test and
// workbooks assembled member by member.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sheet/sheet.h"
#include "support/refs.h"
#include "support/temp_dir.h"
#include "zip/archive.h"

namespace quern {

using testing::at;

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

class XlsxTest : public testing::ScratchDirTest {
 protected:
  XlsxTest() : ScratchDirTest("quern-xlsx-") {}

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
};

}  // namespace quern
