// Which reader a file named for opening goes to, for the window and the
// command line alike, and the files refused before any reader sees them.
#include "files/open_route.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quern {
namespace {

TEST(OpenRoute, ByEndingInAnyCase) {
  struct Case {
    const char* name;
    bool workbook;
    bool delimited;
  } cases[] = {
      {"Book.XLSX", true, false},      {"a.xlsx", true, false},     {".xlsx", false, false},
      {"a.xls", false, false},         {"dir/b.XlSx", true, false}, {"b.xlsx.csv", false, true},
      {"", false, false},              {"d.csv", false, true},      {"d.TSV", false, true},
      {"d.tab", false, true},          {"notes.Txt", false, true},  {".txt", false, false},
      {"d.csv.qusheet", false, false}, {"txt", false, false},       {"macros.xlsm", true, false},
      {"M.XLSM", true, false},         {".xlsm", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isWorkbookName(c.name), c.workbook) << c.name;
    EXPECT_EQ(isDelimitedName(c.name), c.delimited) << c.name;
  }
}

class OpenRouteFiles : public testing::ScratchDirTest {
 protected:
  OpenRouteFiles() : ScratchDirTest("quern-route-") {}
};

TEST_F(OpenRouteFiles, ReadableFilesGoByName) {
  struct Case {
    const char* name;
    OpenRoute route;
  } cases[] = {{"s.qusheet", OpenRoute::Sheet}, {"t.txt", OpenRoute::Delimited},
               {"w.xlsx", OpenRoute::Workbook}, {"plain", OpenRoute::Sheet}};
  for (const Case& c : cases) {
    OpenRoute route = OpenRoute::Workbook;
    std::string message;
    EXPECT_TRUE(openRoute(write(c.name, "a\n"), &route, &message)) << c.name;
    EXPECT_EQ(route, c.route) << c.name;
    EXPECT_EQ(message, "") << c.name;
  }
  // Missing paths and folders are the readers' to report.
  OpenRoute route;
  std::string message;
  EXPECT_TRUE(openRoute(path("missing.csv"), &route, &message));
  EXPECT_TRUE(openRoute(dir_.string(), &route, &message));
}

// A pipe would be read forever, a huge file would exhaust memory: refused
// before a byte is read (the big file is sparse, so it costs no disk).
TEST_F(OpenRouteFiles, PipesAndHugeFilesAreRefused) {
  const std::string pipe = path("pipe.csv");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  OpenRoute route;
  std::string message;
  EXPECT_FALSE(openRoute(pipe, &route, &message));
  EXPECT_EQ(message, pipe + " is not a regular file");
  const std::string big = write("big.qusheet", "");
  std::filesystem::resize_file(big, kMaxLoadBytes + 1);
  EXPECT_FALSE(openRoute(big, &route, &message));
  EXPECT_EQ(message, big + " is too large to be a sheet");
  std::filesystem::resize_file(big, kMaxLoadBytes);
  EXPECT_TRUE(openRoute(big, &route, &message));
}

}  // namespace
}  // namespace quern
