/*
 * Tests Config's "key = value" file. Saving the defaults writes a fixed commented text, loading
 * converts each value to its field's type with clamps and fallbacks, and failed saves leave the
 * old file as it was with no extra file beside it. The ConfigFile fixture owns a scratch directory
 * and the config path. Its savedLine helper observes a loaded value by saving the Config to a side
 * file and picking out that key's line.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

class ConfigFile : public testing::ScratchDirTest {
 protected:
  ConfigFile() : ScratchDirTest("quern-config-") {}
  // path_ is built with path() only after the base SetUp has prepared the scratch directory.
  void SetUp() override {
    ScratchDirTest::SetUp();
    path_ = path("quern-sheets.cfg");
  }

  // Binary mode writes the text byte for byte, with no newline translation.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // A fresh Config is used, so every key the text does not name keeps its default value.
  Config loadText(const std::string& text) {
    write(text);
    Config c;
    c.load(path_);
    return c;
  }
  // The "key = value" line a configuration saves for `key`.
  std::string savedLine(const Config& c, const std::string& key) {
    std::string other = path_ + ".saved";
    EXPECT_TRUE(c.save(other));
    std::istringstream lines(read(other));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(key + " = ", 0) == 0) return line;
    // A readable marker is returned instead of empty text, so a failed comparison shows which key
    // had no line.
    return "(no line for " + key + ")";
  }

  std::string path_;
};

// The exact text a default Config saves, with comments, blank lines and key order all compared
// byte for byte.
const char kDefaultFile[] =
    "# quern sheets configuration\n"
    "# Empty font paths discover a font: assets/fonts/ beside the binary\n"
    "# first, then a inkwright handwriting font, then a system serif.\n"
    "serif_font = \n"
    "mono_font = \n"
    "\n"
    "# Numbers are drawn in a monospaced face so their decimal points\n"
    "# line up -- a proportional handwriting font has no tabular figures.\n"
    "# numeric_font empty follows mono_font.\n"
    "numeric_font = \n"
    "numeric_mono = 1\n"
    "\n"
    "font_size = 19\n"
    "ui_font_size = 11.5\n"
    "weight = 400\n"
    "gamma = 1.18\n"
    "text_color = #cfc6b6\n"
    "\n"
    "# The grid. decimals = -1 shows as many digits as it takes.\n"
    "col_width = 116\n"
    "row_height = 34\n"
    "decimals = -1\n"
    "# date_format: yyyy, mm, dd, HH, MM, SS (dd.mm.yyyy); empty for ISO.\n"
    "date_format = \n"
    "grid_lines = 1\n"
    "banded_rows = 1\n"
    "marks = 1\n"
    "\n"
    "# The startup mark. splash_ms is how long it lingers.\n"
    "splash = 1\n"
    "splash_ms = 1200\n"
    "zen = 0\n"
    "\n"
    "# 1.0 is actual size. Scales the whole sheet, not just the type.\n"
    "zoom = 1\n"
    "\n"
    "# Language kernels. Absolute paths are used as given; a bare name\n"
    "# is looked up on PATH. kernel_timeout is in milliseconds.\n"
    "r_path = Rscript\n"
    "python_path = python\n"
    "julia_path = julia\n"
    "kernel_timeout = 20000\n"
    "auto_recalc = 1\n"
    "\n"
    "# The pixel size a kernel draws a plot at. How many cells that\n"
    "# covers is worked out from the column widths, not set here.\n"
    "plot_width = 720\n"
    "plot_height = 460\n"
    "\n"
    "# Printing (ctrl P). Points, and letter or a4. pdf_scale multiplies\n"
    "# the sheet's own geometry: shrink it to get more columns on a page.\n"
    "pdf_font_size = 8.5\n"
    "pdf_margin = 40\n"
    "pdf_page = letter\n"
    "pdf_landscape = 1\n"
    "pdf_scale = 0.82\n"
    "pdf_fit_width = 0\n"
    "pdf_ink = #2b251f\n"
    "pdf_paper = #f5efe2\n"
    "\n"
    "# OpenType features handed to the shaper. Keep tnum: tabular\n"
    "# figures are what make a column of numbers stop shimmering.\n"
    "features = calt,liga,kern,tnum\n";

TEST_F(ConfigFile, SavingDefaultsWritesTheCommentedFileLineForLine) {
  ASSERT_TRUE(Config().save(path_));
  EXPECT_EQ(read(path_), kDefaultFile);
}

// Loading the default text and saving again must reproduce it, so load and save agree on every
// default.
TEST_F(ConfigFile, DefaultFileLoadsBackToTheDefaults) {
  Config c = loadText(kDefaultFile);
  ASSERT_TRUE(c.save(path_));
  EXPECT_EQ(read(path_), kDefaultFile);
}

// One line of a hand-written file and the line the loaded value saves as.
struct LoadCase {
  // The file text to load, the key to look up, and the line that key is expected to save as.
  const char* file;
  const char* key;
  const char* saved;
};

class ConfigLoad : public ConfigFile, public ::testing::WithParamInterface<LoadCase> {};

// Values are seen only through save, so each case checks both the conversion and how the value
// prints. Floats print with six significant digits: 0.123456789 becomes 0.123457, and 1234567
// becomes 1.23457e+06.
TEST_P(ConfigLoad, ReadsConvertsAndClamps) {
  const LoadCase& t = GetParam();
  EXPECT_EQ(savedLine(loadText(t.file), t.key), t.saved) << "file: " << t.file;
}

// zoom outside 0.25–4 resets to 1, while other ranges clamp to the bound (kernel_timeout ≥ 500,
// plot sizes 120–4000, splash_ms 0–6000, font_size 7–72). Ints read like base-10 strtol, so "0x10"
// is 0 and "2.9" is 2. Bools are true only for lowercase "1", "true" and "yes". Keys are
// case-sensitive, the last duplicate wins, unknown keys and lines without a key are skipped, and
// CRLF endings or a missing final newline still read.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ConfigLoad,
    ::testing::Values(
        // clamps
        LoadCase{"zoom = 9\n", "zoom", "zoom = 1"},
        LoadCase{"zoom = 0.5\n", "zoom", "zoom = 0.5"},
        LoadCase{"zoom = 0.25\n", "zoom", "zoom = 0.25"},
        LoadCase{"zoom = 4\n", "zoom", "zoom = 4"},
        LoadCase{"zoom = 0.2\n", "zoom", "zoom = 1"},
        LoadCase{"zoom = -2\n", "zoom", "zoom = 1"},
        LoadCase{"kernel_timeout = 100\n", "kernel_timeout", "kernel_timeout = 500"},
        LoadCase{"kernel_timeout = 501\n", "kernel_timeout", "kernel_timeout = 501"},
        LoadCase{"plot_width = 50\n", "plot_width", "plot_width = 120"},
        LoadCase{"plot_width = 5000\n", "plot_width", "plot_width = 4000"},
        LoadCase{"plot_height = 119\n", "plot_height", "plot_height = 120"},
        LoadCase{"plot_height = 4001\n", "plot_height", "plot_height = 4000"},
        LoadCase{"splash_ms = -3\n", "splash_ms", "splash_ms = 0"},
        LoadCase{"splash_ms = 6001\n", "splash_ms", "splash_ms = 6000"},
        LoadCase{"font_size = 100\n", "font_size", "font_size = 72"},
        LoadCase{"font_size = 3\n", "font_size", "font_size = 7"},
        // ints: strtol, malformed reads 0 and is then clamped where a clamp exists
        LoadCase{"decimals = 3\n", "decimals", "decimals = 3"},
        LoadCase{"decimals = 2.9\n", "decimals", "decimals = 2"},
        LoadCase{"decimals = 4 places\n", "decimals", "decimals = 4"},
        LoadCase{"decimals = many\n", "decimals", "decimals = 0"},
        LoadCase{"decimals = +7\n", "decimals", "decimals = 7"},
        LoadCase{"decimals = 0x10\n", "decimals", "decimals = 0"},
        LoadCase{"kernel_timeout = soon\n", "kernel_timeout", "kernel_timeout = 500"},
        LoadCase{"splash_ms = \n", "splash_ms", "splash_ms = 0"},
        // ints beyond 32 bits saturate instead of wrapping past the clamp
        LoadCase{"kernel_timeout = 99999999999\n", "kernel_timeout", "kernel_timeout = 2147483647"},
        LoadCase{"kernel_timeout = 4294967296\n", "kernel_timeout", "kernel_timeout = 2147483647"},
        LoadCase{"plot_width = -99999999999\n", "plot_width", "plot_width = 120"},
        LoadCase{"decimals = -99999999999\n", "decimals", "decimals = -2147483648"},
        // floats: strtod
        LoadCase{"gamma = 2.2\n", "gamma", "gamma = 2.2"},
        LoadCase{"gamma = 1e-3\n", "gamma", "gamma = 0.001"},
        LoadCase{"gamma = bright\n", "gamma", "gamma = 0"},
        LoadCase{"col_width = 80px\n", "col_width", "col_width = 80"},
        LoadCase{"pdf_scale = 0.123456789\n", "pdf_scale", "pdf_scale = 0.123457"},
        LoadCase{"pdf_margin = 1234567\n", "pdf_margin", "pdf_margin = 1.23457e+06"},
        // floats a float cannot hold keep the previous value
        LoadCase{"zoom = nan\n", "zoom", "zoom = 1"},
        LoadCase{"gamma = nan\n", "gamma", "gamma = 1.18"},
        LoadCase{"col_width = inf\n", "col_width", "col_width = 116"},
        LoadCase{"row_height = -infinity\n", "row_height", "row_height = 34"},
        LoadCase{"weight = 1e39\n", "weight", "weight = 400"},
        LoadCase{"font_size = 1e300\n", "font_size", "font_size = 19"},
        // bools
        LoadCase{"grid_lines = yes\n", "grid_lines", "grid_lines = 1"},
        LoadCase{"grid_lines = TRUE\n", "grid_lines", "grid_lines = 0"},
        LoadCase{"zen = 1\n", "zen", "zen = 1"},
        LoadCase{"zen = true\n", "zen", "zen = 1"},
        LoadCase{"marks = on\n", "marks", "marks = 0"},
        LoadCase{"marks = no\n", "marks", "marks = 0"},
        LoadCase{"marks = 2\n", "marks", "marks = 0"},
        LoadCase{"splash = Yes\n", "splash", "splash = 0"},
        // colours: alpha lives for the run only; a rejected colour keeps the old one
        LoadCase{"text_color = #12345678\n", "text_color", "text_color = #123456"},
        LoadCase{"text_color = ABCDEF\n", "text_color", "text_color = #abcdef"},
        LoadCase{"text_color = #12345\n", "text_color", "text_color = #cfc6b6"},
        LoadCase{"pdf_ink = red\n", "pdf_ink", "pdf_ink = #2b251f"},
        LoadCase{"pdf_paper = #zz0000\n", "pdf_paper", "pdf_paper = #f5efe2"},
        // paper
        LoadCase{"pdf_page = A4\n", "pdf_page", "pdf_page = a4"},
        LoadCase{"pdf_page = a4\n", "pdf_page", "pdf_page = a4"},
        LoadCase{"pdf_page = a5\n", "pdf_page", "pdf_page = letter"},
        LoadCase{"pdf_page = Letter\n", "pdf_page", "pdf_page = letter"},
        // strings and line syntax
        LoadCase{"  \t serif_font   =   C:/fonts/x.ttf  \t\n", "serif_font", "serif_font = C:/fonts/x.ttf"},
        LoadCase{"serif_font =\n", "serif_font", "serif_font = "},
        LoadCase{"r_path = C:/Program Files/R/bin/Rscript.exe\n", "r_path",
                 "r_path = C:/Program Files/R/bin/Rscript.exe"},
        LoadCase{"python_path =\n", "python_path", "python_path = "},
        LoadCase{"features = kern=1,liga\n", "features", "features = kern=1,liga"},
        LoadCase{"# zoom = 2\n", "zoom", "zoom = 1"},
        LoadCase{"zoom 2\n", "zoom", "zoom = 1"},
        LoadCase{"Zoom = 2\n", "zoom", "zoom = 1"},
        LoadCase{"zoom = 2\nzoom = 3\n", "zoom", "zoom = 3"},
        LoadCase{"colour = #000000\nzoom = 2\n", "zoom", "zoom = 2"},
        LoadCase{"zoom = 2\r\ndecimals = 4\r\n", "zoom", "zoom = 2"},
        LoadCase{"zoom = 2\r\ndecimals = 4\r\n", "decimals", "decimals = 4"},
        LoadCase{"zoom = 3", "zoom", "zoom = 3"},
        LoadCase{"=3\nzoom = 3\n", "zoom", "zoom = 3"},
        LoadCase{"\n\n   \n# nothing\nzoom = 3\n", "zoom", "zoom = 3"}));

// Fields are checked directly here: the colour keeps its alpha 0x78 in memory, pdf_page true
// stands for A4, and "yes" sets zen.
TEST_F(ConfigFile, ConvertedValuesHaveTheTypesOfTheirFields) {
  Config c = loadText(
      "zoom = 0.5\nfont_size = 12.5\ndecimals = 3\nsplash_ms = 250\n"
      "text_color = #12345678\npdf_page = A4\nzen = yes\nserif_font = x y.ttf\n");
  EXPECT_FLOAT_EQ(c.zoom, 0.5f);
  EXPECT_FLOAT_EQ(c.font_size, 12.5f);
  EXPECT_EQ(c.decimals, 3);
  EXPECT_EQ(c.splash_ms, 250);
  EXPECT_EQ(c.text_color.r, 0x12);
  EXPECT_EQ(c.text_color.g, 0x34);
  EXPECT_EQ(c.text_color.b, 0x56);
  EXPECT_EQ(c.text_color.a, 0x78);
  EXPECT_TRUE(c.pdf_page);
  EXPECT_TRUE(c.zen);
  EXPECT_EQ(c.serif_font, "x y.ttf");
}

// When no file is read, load changes nothing and applies no clamps, so the out-of-range zoom of 9
// survives.
TEST_F(ConfigFile, UnreadableFileLeavesEveryFieldAndSkipsTheClamps) {
  Config c;
  c.zoom = 9;  // out of range, but no file was read
  c.decimals = 5;
  c.load((fs::path(dir_) / "missing.cfg").string());
  EXPECT_FLOAT_EQ(c.zoom, 9.0f);
  EXPECT_EQ(c.decimals, 5);
  c.load(dir_);  // a directory is no file either
  EXPECT_FLOAT_EQ(c.zoom, 9.0f);
}

// load overwrites only the keys the file names.
TEST_F(ConfigFile, LoadingKeepsFieldsTheFileDoesNotName) {
  Config c;
  c.decimals = 4;
  c.serif_font = "a.ttf";
  write("zoom = 2\n");
  c.load(path_);
  EXPECT_EQ(c.decimals, 4);
  EXPECT_EQ(c.serif_font, "a.ttf");
  EXPECT_FLOAT_EQ(c.zoom, 2.0f);
}

// Every key set to an odd value: what the file says, and the line that
// value saves as. Alpha is the one thing that does not come back.
const char kOddFile[] =
    "serif_font = /tmp/some dir/Serif Face.otf\n"
    "mono_font = C:\\Fonts\\mono.ttc\n"
    "numeric_font = ./relative/num.ttf\n"
    "numeric_mono = no\n"
    "font_size = 7\n"
    "ui_font_size = 0.001\n"
    "weight = -250.5\n"
    "gamma = 123456789\n"
    "text_color = #A0b1C2d3\n"
    "col_width = 0\n"
    "row_height = 1e-7\n"
    "decimals = 2147483647\n"
    "grid_lines = 0\n"
    "banded_rows = false\n"
    "zen = yes\n"
    "marks = 0\n"
    "zoom = 3.999\n"
    "splash = 0\n"
    "splash_ms = 6000\n"
    "r_path = /opt/R 4.3/bin/Rscript\n"
    "python_path = C:/Python312/python.exe\n"
    "julia_path = \n"
    "kernel_timeout = 500\n"
    "auto_recalc = 0\n"
    "plot_width = 120\n"
    "plot_height = 4000\n"
    "pdf_font_size = -1\n"
    "pdf_margin = 0\n"
    "pdf_page = A4\n"
    "pdf_landscape = 0\n"
    "pdf_scale = 1e-05\n"
    "pdf_fit_width = 1\n"
    "pdf_ink = 000000ff\n"
    "pdf_paper = #FFFFFF00\n"
    "features = -kern,+ss01,cv01=2, tnum\n";

// The odd file is loaded, saved, reloaded and saved again. The two saved texts must match, so
// after one save the values are stable. Only alpha is lost: pdf_paper reads with alpha 0, and
// text_color reloads from six digits with alpha 255.
TEST_F(ConfigFile, OddValuesForEveryKeySurviveASaveAndLoad) {
  Config first = loadText(kOddFile);
  EXPECT_EQ(first.mono_font, "C:\\Fonts\\mono.ttc");
  EXPECT_EQ(first.decimals, INT32_MAX);
  EXPECT_EQ(first.pdf_paper.a, 0);
  ASSERT_TRUE(first.save(path_));
  std::string saved = read(path_);

  Config second;
  second.load(path_);
  ASSERT_TRUE(second.save(path_));
  EXPECT_EQ(read(path_), saved);

  // every field survives, compared field by field
  EXPECT_EQ(second.serif_font, first.serif_font);
  EXPECT_EQ(second.mono_font, first.mono_font);
  EXPECT_EQ(second.numeric_font, first.numeric_font);
  EXPECT_EQ(second.numeric_mono, false);
  EXPECT_FLOAT_EQ(second.font_size, 7);
  EXPECT_FLOAT_EQ(second.ui_font_size, 0.001f);
  EXPECT_FLOAT_EQ(second.weight, -250.5f);
  // gamma is saved as 1.23457e+08, which reloads as 123457000, 211 away from the original.
  EXPECT_NEAR(second.gamma, 123456789.0f, 1000);  // six significant digits
  EXPECT_EQ(hexOfColor(second.text_color), "#a0b1c2");
  EXPECT_EQ(second.text_color.a, 255);  // alpha is not saved
  EXPECT_FLOAT_EQ(second.col_width, 0);
  EXPECT_FLOAT_EQ(second.row_height, 1e-7f);
  EXPECT_EQ(second.decimals, INT32_MAX);
  EXPECT_FALSE(second.grid_lines);
  EXPECT_FALSE(second.banded_rows);
  EXPECT_TRUE(second.zen);
  EXPECT_FALSE(second.marks);
  EXPECT_FLOAT_EQ(second.zoom, 3.999f);
  EXPECT_FALSE(second.splash);
  EXPECT_EQ(second.splash_ms, 6000);
  EXPECT_EQ(second.r_path, "/opt/R 4.3/bin/Rscript");
  EXPECT_EQ(second.python_path, "C:/Python312/python.exe");
  EXPECT_EQ(second.julia_path, "");
  EXPECT_EQ(second.kernel_timeout, 500);
  EXPECT_FALSE(second.auto_recalc);
  EXPECT_EQ(second.plot_width, 120);
  EXPECT_EQ(second.plot_height, 4000);
  EXPECT_FLOAT_EQ(second.pdf_font_size, -1);
  EXPECT_FLOAT_EQ(second.pdf_margin, 0);
  EXPECT_TRUE(second.pdf_page);
  EXPECT_FALSE(second.pdf_landscape);
  EXPECT_FLOAT_EQ(second.pdf_scale, 1e-5f);
  EXPECT_TRUE(second.pdf_fit_width);
  EXPECT_EQ(hexOfColor(second.pdf_ink), "#000000");
  EXPECT_EQ(hexOfColor(second.pdf_paper), "#ffffff");
  EXPECT_EQ(second.features, "-kern,+ss01,cv01=2, tnum");

  // Each line is searched with a newline on both sides so that only a whole line matches.
  for (const char* line : {"serif_font = /tmp/some dir/Serif Face.otf", "gamma = 1.23457e+08",
                           "text_color = #a0b1c2", "row_height = 1e-07", "decimals = 2147483647",
                           "zoom = 3.999", "pdf_page = a4", "pdf_scale = 1e-05",
                           "julia_path = ", "pdf_paper = #ffffff"})
    EXPECT_NE(saved.find(std::string("\n") + line + "\n"), std::string::npos) << line;
}

// save removes CR and LF from values, so the embedded "zoom = 3" and "decimals = 9" stay inside
// their values. On reload, zoom and decimals keep their defaults of 1 and -1.
TEST_F(ConfigFile, LineBreaksInsideAValueCannotForgeAKey) {
  Config c;
  c.features = "kern\nzoom = 3";
  c.serif_font = "a.ttf\r\ndecimals = 9";
  ASSERT_TRUE(c.save(path_));
  Config back;
  back.load(path_);
  EXPECT_FLOAT_EQ(back.zoom, 1.0f);
  EXPECT_EQ(back.decimals, -1);
  EXPECT_EQ(back.features, "kernzoom = 3");
  EXPECT_EQ(back.serif_font, "a.ttfdecimals = 9");
}

// save writes only the keys it knows, so the loaded file's own comments and unknown keys are
// dropped. A single directory entry afterwards shows no temporary file was left.
TEST_F(ConfigFile, SavingReplacesTheWholeFileAndLeavesNoTemporary) {
  write("# my own notes\nunknown_key = 1\nzoom = 2\n");
  Config c;
  c.load(path_);
  ASSERT_TRUE(c.save(path_));
  std::string text = read(path_);
  EXPECT_EQ(text.find("my own notes"), std::string::npos);
  EXPECT_EQ(text.find("unknown_key"), std::string::npos);
  EXPECT_NE(text.find("\nzoom = 2\n"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A save into a missing directory fails without creating that directory.
TEST_F(ConfigFile, SavingIntoAMissingDirectoryWritesNothing) {
  std::string path = (fs::path(dir_) / "absent" / "quern-sheets.cfg").string();
  EXPECT_FALSE(Config().save(path));
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "absent"));
}

// A 200-byte limit is below the size of the file a save writes, so the write fails part way.
// Ignoring SIGXFSZ keeps the process alive and turns the signal into a write error. The limit and
// signal are restored before the checks.
TEST_F(ConfigFile, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
  write("zoom = 2\n");
  // A file-size limit below the length of the file makes the write fail
  // part way, as a full disk would.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old;
  tight.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  Config c;
  c.zoom = 3;
  bool saved = c.save(path_);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(saved);
  EXPECT_EQ(read(path_), "zoom = 2\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// When path_ is a directory, save fails and leaves the directory in place with nothing written
// beside it.
TEST_F(ConfigFile, SavingOverADirectoryWritesNothing) {
  fs::create_directory(path_);
  EXPECT_FALSE(Config().save(path_));
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A UTF-8 byte order mark at the start is skipped, so the first key is still read.
TEST_F(ConfigFile, AByteOrderMarkDoesNotHideTheFirstKey) {
  EXPECT_EQ(savedLine(loadText("\xEF\xBB\xBFzoom = 2\n"), "zoom"), "zoom = 2");
}

// Root is skipped because it can write even without permission. With the directory read and search
// only, save returns false and the existing file still holds "zoom = 2".
TEST_F(ConfigFile, AFailedSaveIntoAReadOnlyDirectoryLeavesTheOldFileWhole) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write("zoom = 2\n");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  Config c;
  c.zoom = 3;
  EXPECT_FALSE(c.save(path_));
  EXPECT_EQ(read(path_), "zoom = 2\n");
}

}  // namespace
}  // namespace quern
