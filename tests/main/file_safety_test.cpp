// What the command-line writers and loaders do with the files they are
// pointed at: links, pipes, devices, files that are not files at all, and
// sheets whose output is larger than memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "support/scratch_home.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::logLines;
using testing::ProgramSpec;
using testing::sheetText;

class FileSafety : public testing::ScratchHome {
 protected:
  // Temporaries the writers left behind (theirs end in ".tmp").
  size_t temporaries() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.path().extension() == ".tmp";
    return n;
  }
};

// --csv /dev/stdout writes into the pipe the caller reads.
TEST_F(FileSafety, CsvToStandardOutputReachesThePipe) {
  std::string file = write("a.qusheet", sheetText({{"A1", "1"}, {"B1", "two"}, {"A2", "=A1+2"}}));
  auto r = run({"--csv", "/dev/stdout", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1,two\n3,\n");
}

// Every writer follows a link and replaces what it names, keeping its mode.
TEST_F(FileSafety, WritersFollowLinksAndKeepPermissions) {
  std::string file = write("a.qusheet", sheetText({{"A1", "1"}, {"B1", "two"}}));
  for (const char* option : {"--csv", "--xlsx", "--pdf"}) {
    std::string target = write(std::string("target") + option, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    std::string link = path(std::string("link") + option);
    fs::create_symlink(target, link);
    auto r = run({option, link, file});
    EXPECT_EQ(r.exitCode, 0) << option << r.err;
    EXPECT_TRUE(fs::is_symlink(link)) << option;
    EXPECT_NE(contents(std::string("target") + option), "old") << option;
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << option;
  }
  EXPECT_EQ(temporaries(), 0u);
}

TEST_F(FileSafety, WritersWriteIntoAPipe) {
  std::string file = write("a.qusheet", sheetText({{"A1", "1"}}));
  ASSERT_EQ(mkfifo(path("out.csv").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] {
    std::ifstream in(path("out.csv"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  });
  auto r = run({"--csv", path("out.csv"), file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(reader.get(), "1\n");
  struct stat st;
  ASSERT_EQ(::lstat(path("out.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Inputs that are not regular files would be read forever or block forever.
TEST_F(FileSafety, InputsThatAreNotRegularFilesAreRefused) {
  ASSERT_EQ(mkfifo(path("x.csv").c_str(), 0600), 0);
  for (const std::string& input : {std::string("/dev/zero"), path("x.csv")}) {
    auto r = run({"--check", input});
    EXPECT_EQ(r.exitCode, 4) << input;
    EXPECT_EQ(logLines(r.err), std::vector<std::string>{input + " is not a regular file"});
  }
}

// Loading recalculates once: a call the kernel fails to answer (never
// remembered) is asked once, not once per pass.
TEST_F(FileSafety, LoadingAsksTheKernelOncePerCall) {
  writeConfig(std::string("python_path = ") + QUERN_SOURCE_DIR +
              "/tests/kernel/data/stand_in_kernel.py\n");
  std::string file = write("k.qusheet", sheetText({{"A1", "=PY(\"fail\")"}, {"A2", "=PY(\"echo:x\")"}}));
  auto r = run({"--eval", "=PY(\"count\")", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // fail, echo:x, then the count itself.
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"3"});
}

// One cell at the far corner makes 17 GB of delimited text. The export
// streams it, so under a 1 GB address-space limit it runs until the file
// size limit stops the write, which is reported with no temporary left.
TEST_F(FileSafety, FarCellCsvIsStreamedWithBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot apply under AddressSanitizer";
#endif
  std::string file = write("far.qusheet", sheetText({{"XFD1048576", "1"}}));
  ProgramSpec spec;
  spec.program = "/bin/bash";
  spec.args = {"-c", "ulimit -v 1048576 && ulimit -f 32768 && exec \"$0\" \"$@\"", QUERN_EXE,
               "--csv", path("far.csv"), file};
  spec.env = {{"XDG_DATA_HOME", path("data")}, {"HOME", path("home")}};
  auto r = testing::runProgram(spec);
  EXPECT_EQ(r.exitCode, 6) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"cannot write " + path("far.csv")});
  EXPECT_FALSE(fs::exists(path("far.csv")));
  EXPECT_EQ(temporaries(), 0u);
}

}  // namespace
}  // namespace quern
