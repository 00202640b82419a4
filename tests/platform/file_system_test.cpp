#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include "platform/directory.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

class SafeFileTest : public testing::ScratchDirTest {
 protected:
  SafeFileTest() : ScratchDirTest("quern-safefile-") {}

  // Names in the scratch directory, so a left-over temporary shows.
  size_t entries() const {
    return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::perms permsOf(const std::string& name) const {
    return fs::status(path(name)).permissions() & fs::perms::all;
  }
};

TEST_F(SafeFileTest, WritesAndOverwrites) {
  std::string message = "untouched";
  ASSERT_TRUE(replaceFile(path("out.txt"), "first", &message));
  ASSERT_TRUE(replaceFile(path("out.txt"), "second", &message));
  EXPECT_EQ(contents("out.txt"), "second");
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(entries(), 1u);  // no temporary left behind
}

TEST_F(SafeFileTest, StreamsManyPieces) {
  SafeFile file;
  ASSERT_TRUE(file.open(path("big.txt")));
  std::string expected;
  for (int i = 0; i < 300000; ++i) {
    std::string piece = std::to_string(i) + ",";
    file.write(piece);
    expected += piece;
  }
  file.write(std::string(3 << 20, 'z'));  // a piece larger than the buffer
  expected += std::string(3 << 20, 'z');
  std::string message;
  ASSERT_TRUE(file.commit(&message)) << message;
  EXPECT_EQ(contents("big.txt"), expected);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileTest, AnAbandonedWriteLeavesTheOldFile) {
  write("keep.txt", "old");
  {
    SafeFile file;
    ASSERT_TRUE(file.open(path("keep.txt")));
    file.write("half of it");
  }
  EXPECT_EQ(contents("keep.txt"), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileTest, RefusesUnwritablePlaces) {
  fs::create_directory(dir_ / "sub");
  for (const std::string& p : {path("no/such/dir/out.txt"), path("sub"), std::string()}) {
    std::string message;
    EXPECT_FALSE(replaceFile(p, "x", &message)) << p;
    EXPECT_EQ(message, "cannot write " + p);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  EXPECT_EQ(entries(), 1u);
}

// A link is followed: its target gets the bytes and the link stays a link,
// whether it is absolute, relative, a chain, or names a file not yet made.
TEST_F(SafeFileTest, FollowsLinks) {
  write("real.txt", "old");
  fs::create_symlink(path("real.txt"), path("absolute.txt"));
  fs::create_symlink("absolute.txt", path("chain.txt"));
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("../real.txt", dir_ / "sub" / "up.txt");
  fs::create_symlink("new.txt", path("dangling.txt"));
  std::string message;
  for (const std::string& link : {path("absolute.txt"), path("chain.txt"), path("sub/up.txt")}) {
    ASSERT_TRUE(replaceFile(link, "via " + link, &message)) << link;
    EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(contents("real.txt"), "via " + link);
  }
  ASSERT_TRUE(replaceFile(path("dangling.txt"), "made", &message));
  EXPECT_TRUE(fs::is_symlink(path("dangling.txt")));
  EXPECT_EQ(contents("new.txt"), "made");
  EXPECT_EQ(entries(), 6u);
}

TEST_F(SafeFileTest, KeepsPermissions) {
  for (fs::perms p : {fs::perms::owner_read | fs::perms::owner_write,
                      fs::perms::owner_all | fs::perms::group_read}) {
    write("private.txt", "old");
    fs::permissions(path("private.txt"), p);
    fs::create_symlink(path("private.txt"), path("link.txt"));
    std::string message;
    ASSERT_TRUE(replaceFile(path("private.txt"), "new", &message));
    EXPECT_EQ(permsOf("private.txt"), p);
    ASSERT_TRUE(replaceFile(path("link.txt"), "newer", &message));
    EXPECT_EQ(permsOf("private.txt"), p);
    fs::remove(path("link.txt"));
  }
}

// A pipe is written into, never replaced by a regular file.
TEST_F(SafeFileTest, WritesIntoAPipe) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] {
    std::ifstream in(path("pipe"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  });
  std::string message;
  EXPECT_TRUE(replaceFile(path("pipe"), "through the pipe", &message)) << message;
  EXPECT_EQ(reader.get(), "through the pipe");
  struct stat st;
  ASSERT_EQ(::lstat(path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(entries(), 1u);
}

// A device node stays a device node; only root may make one.
TEST_F(SafeFileTest, WritesIntoADevice) {
  if (::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  std::string message;
  EXPECT_TRUE(replaceFile(path("null"), "gone", &message)) << message;
  struct stat st;
  ASSERT_EQ(::lstat(path("null").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(entries(), 1u);
  // A device that fails the write is reported.
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(replaceFile("/dev/full", std::string(100000, 'x'), &message));
    EXPECT_EQ(message, "cannot write /dev/full");
  }
}

// Names another writer might predict (the old ".part" temporary) hold a
// link to a victim and a file of the user's own: neither is touched.
TEST_F(SafeFileTest, IgnoresFilesAtPredictableNames) {
  write("victim.txt", "precious");
  write("own.pdf.tmp", "mine");
  fs::create_symlink(path("victim.txt"), path("out.pdf.part"));
  fs::create_symlink(path("victim.txt"), path("out.pdf.tmp"));
  std::string message;
  ASSERT_TRUE(replaceFile(path("out.pdf"), "%PDF", &message));
  ASSERT_TRUE(replaceFile(path("own.pdf"), "%PDF", &message));
  EXPECT_EQ(contents("victim.txt"), "precious");
  EXPECT_EQ(contents("own.pdf.tmp"), "mine");
  EXPECT_TRUE(fs::is_symlink(path("out.pdf.part")));
  EXPECT_EQ(contents("out.pdf"), "%PDF");
  EXPECT_EQ(entries(), 6u);
}

// The file size limit stands in for a full disk. Only the limit is set here:
// the writer itself must keep the limit's signal from ending the process.
void saveUnderSizeLimit(const std::string& target) {
  rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string message;
  bool saved = replaceFile(target, std::string(100000, 'y'), &message);
  std::ifstream in(target, std::ios::binary);
  std::string kept(std::istreambuf_iterator<char>(in), {});
  std::exit(!saved && message == "cannot write " + target && kept == "precious" ? 0 : 1);
}

TEST_F(SafeFileTest, AWriteCutShortIsReportedAndLeavesNoTemporary) {
  write("keep.txt", "precious");
  EXPECT_EXIT(saveUnderSizeLimit(path("keep.txt")), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(entries(), 1u);
}

// Run in a child: the closed folder's file written by someone the folder
// turns away (root is turned away by nothing, so root writes as nobody).
void saveIntoClosedFolder(const std::string& target) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::exit(2);
  std::string message;
  bool saved = replaceFile(target, "new", &message);
  std::ifstream in(target, std::ios::binary);
  std::string kept(std::istreambuf_iterator<char>(in), {});
  std::exit(saved && kept == "new" ? 0 : 1);
}

// Where no temporary can be made beside a file that may itself be written,
// the file is written over in place rather than refused.
TEST_F(SafeFileTest, AFolderThatRefusesATemporaryGetsTheFileWrittenInPlace) {
  // A name so long that the temporary's would pass the system's limit:
  // refused to anyone, root included.
  std::string longName = std::string(250, 'n');
  write(longName, "an older and longer text");
  std::string message;
  ASSERT_TRUE(replaceFile(path(longName), "new", &message)) << message;
  EXPECT_EQ(contents(longName), "new");
  EXPECT_EQ(entries(), 1u);

  fs::create_directory(dir_ / "closed");
  write("closed/book.txt", "old");
  fs::permissions(path("closed/book.txt"), fs::perms(0666));
  fs::permissions(dir_ / "closed", fs::perms(0555));
  EXPECT_EXIT(saveIntoClosedFolder(path("closed/book.txt")), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents("closed/book.txt"), "new");
  EXPECT_EQ(fs::status(path("closed/book.txt")).permissions() & fs::perms::all, fs::perms(0666));
  fs::permissions(dir_ / "closed", fs::perms(0755));
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir_ / "closed"), fs::directory_iterator())), 1u);
}

// One SafeFile used again after a write in place writes the next target
// its own way: a device is written straight through, not truncated.
TEST_F(SafeFileTest, AWriteInPlaceLeavesNothingBehindForTheNextOpen) {
  std::string longName = std::string(250, 'n');  // no room for a temporary's name
  write(longName, "old");
  SafeFile file;
  ASSERT_TRUE(file.open(path(longName)));
  file.write("new");
  std::string message;
  ASSERT_TRUE(file.commit(&message)) << message;
  EXPECT_EQ(contents(longName), "new");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(file.open("/dev/null"));
    file.write("to nowhere");
    EXPECT_TRUE(file.commit(&message)) << message;
    ASSERT_TRUE(file.open(path(longName)));  // opened, then given up unwritten
  }
  ASSERT_TRUE(file.open("/dev/null"));
  file.write("again");
  EXPECT_TRUE(file.commit(&message)) << message;
  EXPECT_EQ(contents(longName), "new");
}

TEST_F(SafeFileTest, InspectsPaths) {
  write("a.txt", "12345");
  PathInfo file = inspectPath(path("a.txt"));
  EXPECT_TRUE(file.exists && file.regular && !file.directory);
  EXPECT_EQ(file.size, 5u);
  PathInfo folder = inspectPath(dir_.string());
  EXPECT_TRUE(folder.exists && folder.directory && !folder.regular);
  EXPECT_FALSE(inspectPath(path("missing")).exists);
  PathInfo device = inspectPath("/dev/zero");
  EXPECT_TRUE(device.exists && !device.regular && !device.directory);
}

// Reading whole is for regular files only: a pipe would block and a device
// never end, so both are refused like a folder or a missing name.
TEST_F(SafeFileTest, ReadsRegularFilesOnly) {
  write("a.csv", "x,y\n1,2\n");
  write("empty.csv", "");
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  std::string bytes = "left over";
  ASSERT_TRUE(readRegularFile(path("a.csv"), &bytes));
  EXPECT_EQ(bytes, "x,y\n1,2\n");
  ASSERT_TRUE(readRegularFile(path("empty.csv"), &bytes));
  EXPECT_TRUE(bytes.empty());
  for (const std::string& refused : {path("pipe"), std::string("/dev/zero"), dir_.string(), path("missing"),
                                     std::string()}) {
    bytes = "left over";
    EXPECT_FALSE(readRegularFile(refused, &bytes)) << refused;
    EXPECT_TRUE(bytes.empty()) << refused;
  }
}

// Files named after sessions list in the order the sessions started, even
// within one second and one process: the newest kept work is the last.
TEST(SessionName, FilesNamedAfterSessionsSortInStartOrder) {
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) files.push_back("recovered-" + newSessionName() + ".qusheet");
  std::vector<std::string> sorted = files;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, files);
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

}  // namespace
}  // namespace quern
