/*
 * Checks applySheetSettings directly, then checks through the executable, with a scratch
 * preference directory, how the user configuration file is read. applySheetSettings copies
 * decimals, column width and row height into the Sheet and stores the kernels pointer as given.
 * The headless runs show that the file is read but never written or created, that malformed
 * content is tolerated, and that its decimals reach --eval output.
 */
#include "main/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/config.h"
#include "sheet/sheet.h"
#include "support/run_program.h"
#include "support/scratch_home.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::logLines;

TEST(SheetSettings, ComeFromTheConfiguration) {
  struct Case {
    int32_t decimals;
    float colWidth, rowHeight;
  };
  // The first case holds the Config defaults; the others include zero decimals and sizes from 1 up
  // to 400.
  for (Case t : {Case{-1, 116, 34}, Case{2, 80.5f, 20}, Case{0, 1, 1}, Case{15, 400, 90}}) {
    Config config;
    config.decimals = t.decimals;
    config.col_width = t.colWidth;
    config.row_height = t.rowHeight;
    Sheet sheet;
    auto* registry = reinterpret_cast<Kernels*>(&config);  // any address: only stored
    applySheetSettings(config, registry, &sheet);
    EXPECT_EQ(sheet.decimals, t.decimals);
    EXPECT_FLOAT_EQ(sheet.defaultColWidth, t.colWidth);
    EXPECT_FLOAT_EQ(sheet.defaultRowHeight, t.rowHeight);
    EXPECT_EQ(sheet.kernels, registry);
  }
}

TEST(SheetSettings, DefaultsGiveTheDefaultGeometry) {
  Sheet sheet;
  applySheetSettings(Config(), nullptr, &sheet);
  EXPECT_EQ(sheet.decimals, -1);
  EXPECT_FLOAT_EQ(sheet.defaultColWidth, 116);
  EXPECT_FLOAT_EQ(sheet.defaultRowHeight, 34);
  EXPECT_EQ(sheet.kernels, nullptr);
}

// A headless run whose per-user data directory is a scratch directory:
// SDL looks for the preference directory under XDG_DATA_HOME.
class UserConfig : public testing::ScratchHome {
 protected:
  std::string readConfig() {
    std::ifstream in(configPath(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

// The file, with its comment line and unknown key, stays byte for byte as written. --check with no
// sheet logs ok  0 x 0.
TEST_F(UserConfig, AHeadlessRunReadsButNeverWritesTheFile) {
  const std::string text = "# mine\nzoom = 9\ndecimals = 2\nunknown = 1\n";
  writeConfig(text);
  auto r = run({"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"ok  0 x 0"});
  EXPECT_EQ(readConfig(), text);
}

TEST_F(UserConfig, AMissingFileIsNotCreated) {
  auto r = run({"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(prefDir_));  // SDL makes the directory itself
  EXPECT_FALSE(fs::exists(configPath()));
}

// The explicit length 24 keeps the embedded zero bytes in the string instead of ending it at the
// first one. Out-of-range numbers, nan and 1e999 are tolerated too.
TEST_F(UserConfig, GarbageInTheFileIsNoError) {
  writeConfig(std::string("\xEF\xBB\xBF=\n==\n\0\0\xff\xfe decimals = \x80\n", 24) +
              "kernel_timeout = -99999999999999999999\nzoom = nan\nfont_size = 1e999\n");
  auto r = run({"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"ok  0 x 0"});
}

// The configuration's decimals reach the value --eval logs.
TEST_F(UserConfig, EvalShowsTheConfiguredDecimals) {
  struct Case {
    const char* file;  // nullptr: no configuration file
    const char* shown;
  };
  // Without a file, ten decimals show; 99 shows 15; a non-number gives 0; a commented line is
  // ignored; a repeated key takes its last value, 4.
  for (Case t : {Case{nullptr, "0.3333333333"}, Case{"decimals = 2\n", "0.33"},
                 Case{"decimals = 0\n", "0"}, Case{"decimals = -1\n", "0.3333333333"},
                 Case{"decimals = 99\n", "0.333333333333333"}, Case{"decimals = two\n", "0"},
                 Case{"# decimals = 2\n", "0.3333333333"},
                 Case{"decimals = 2\ndecimals = 4\n", "0.3333"}}) {
    std::error_code ec;
    // Each case starts from no file. The error_code form keeps a missing file from throwing.
    fs::remove(configPath(), ec);
    if (t.file) writeConfig(t.file);
    auto r = run({"--eval", "=1/3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(logLines(r.err), std::vector<std::string>{t.shown}) << (t.file ? t.file : "no file");
  }
}

}  // namespace
}  // namespace quern
