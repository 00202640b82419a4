#include "base/text_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/file_limit.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

class TextFileTest : public testing::ScratchDirTest {
 protected:
  TextFileTest() : ScratchDirTest("quern-textfile-") {}

  size_t entries() const {
    return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
};

TEST_F(TextFileTest, ReadsBytesUntranslated) {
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
  for (const std::string& p : {path("missing.txt"), dir_.string(), std::string()}) {
    bool ok = true;
    EXPECT_EQ(readTextFile(p, &ok), "") << p;
    EXPECT_FALSE(ok) << p;
  }
}

TEST_F(TextFileTest, ReadsLargeFileWhole) {
  std::string bytes(3 * 65536 + 17, 'x');
  bytes[70000] = '\n';
  write("big.txt", bytes);
  bool ok = false;
  EXPECT_EQ(readTextFile(path("big.txt"), &ok), bytes);
  EXPECT_TRUE(ok);
}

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

TEST_F(TextFileTest, ReplaceWritesAndOverwrites) {
  std::string message = "untouched";
  ASSERT_TRUE(replaceFile(path("out.txt"), "first", &message));
  ASSERT_TRUE(replaceFile(path("out.txt"), "second", &message));
  bool ok = false;
  EXPECT_EQ(readTextFile(path("out.txt"), &ok), "second");
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(entries(), 1u);  // no temporary left behind
}

TEST_F(TextFileTest, ReplaceRefusesUnwritablePlaces) {
  fs::create_directory(dir_ / "sub");
  for (const std::string& p : {path("no/such/dir/out.txt"), path("sub"), std::string()}) {
    std::string message;
    EXPECT_FALSE(replaceFile(p, "x", &message)) << p;
    EXPECT_EQ(message, "cannot write " + p);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, ReplaceFollowsLinkAndKeepsPermissions) {
  write("real.txt", "old");
  fs::permissions(path("real.txt"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(path("real.txt"), path("link.txt"));
  std::string message;
  ASSERT_TRUE(replaceFile(path("link.txt"), "new", &message));
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  bool ok = false;
  EXPECT_EQ(readTextFile(path("real.txt"), &ok), "new");
  EXPECT_EQ(fs::status(path("real.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A write that fails half way (here: the file size limit) must report the
// failure and leave the previous file whole. Runs in a child process.
void saveUnderSizeLimit(const std::string& target) {
  testing::limitFileSize(4096);
  std::string message;
  bool saved = replaceFile(target, std::string(100000, 'y'), &message);
  bool ok = false;
  bool kept = readTextFile(target, &ok) == "precious";
  std::exit(!saved && message == "cannot write " + target && kept ? 0 : 1);
}

TEST_F(TextFileTest, FailedWriteKeepsPreviousFile) {
  write("keep.txt", "precious");
  EXPECT_EXIT(saveUnderSizeLimit(path("keep.txt")), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace quern
