/*
 * Tests readTextFile and splitLines. readTextFile returns a file's bytes unchanged and reports
 * success through an out flag. splitLines breaks text on \n, \r\n or a lone \r after dropping a
 * leading UTF-8 byte order mark. The fixture gives each test its own scratch directory.
 */
#include "base/text_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

// Scratch-directory fixture; entries() counts what the directory holds.
class TextFileTest : public testing::ScratchDirTest {
 protected:
  TextFileTest() : ScratchDirTest("quern-textfile-") {}

  size_t entries() const {
    return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
};

TEST_F(TextFileTest, ReadsBytesUntranslated) {
  // The length is given explicitly because the literal holds a NUL, and construction from the bare
  // literal would stop there.
  std::string bytes("a\r\nb\rc\n\0d\xEF\xBB\xBF", 11);
  write("f.txt", bytes);
  bool ok = false;
  EXPECT_EQ(readTextFile(path("f.txt"), &ok), bytes);
  EXPECT_TRUE(ok);
}

TEST_F(TextFileTest, EmptyFileIsOk) {
  write("empty.txt", "");
  bool ok = false;
  EXPECT_EQ(readTextFile(path("empty.txt"), &ok), "");
  EXPECT_TRUE(ok);
}

TEST_F(TextFileTest, UnreadableGivesNotOk) {
  // A missing file, a directory and an empty path each give empty text. ok is preset to true so
  // the failure flag must actually be written.
  for (const std::string& p : {path("missing.txt"), dir_.string(), std::string()}) {
    bool ok = true;
    EXPECT_EQ(readTextFile(p, &ok), "") << p;
    EXPECT_FALSE(ok) << p;
  }
}

TEST_F(TextFileTest, ReadsLargeFileWhole) {
  // 3 × 65536 + 17 = 196625 bytes, more than three 64 KiB blocks, so a read done in pieces must
  // join all of them.
  std::string bytes(3 * 65536 + 17, 'x');
  bytes[70000] = '\n';
  write("big.txt", bytes);
  bool ok = false;
  EXPECT_EQ(readTextFile(path("big.txt"), &ok), bytes);
  EXPECT_TRUE(ok);
}

// A final line break adds no empty line. "\r\r" and "\n\r" each count as two breaks. A byte order
// mark is removed only at the very start. A BOM alone yields no lines, and a partial BOM stays as
// text.
TEST(SplitLines, Table) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\xEF\xBB\xBF" "a\nb", {"a", "b"}},
      {"\xEF\xBB\xBF", {}},
      {"x\xEF\xBB\xBF", {"x\xEF\xBB\xBF"}},
      {"\xEF\xBB", {"\xEF\xBB"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST_F(TextFileTest, RefusesWhatIsNotARegularFile) {
  // mkfifo makes a named pipe, which with /dev/zero and the directory gives three paths that exist
  // but are not regular files.
  ASSERT_EQ(mkfifo(path("x.csv").c_str(), 0600), 0);
  // Reading a pipe would wait for a writer forever; a device would not end.
  for (const std::string& p : {path("x.csv"), std::string("/dev/zero"), dir_.string()}) {
    bool ok = true;
    EXPECT_EQ(readTextFile(p, &ok), "") << p;
    EXPECT_FALSE(ok) << p;
  }
}

}  // namespace
}  // namespace quern
