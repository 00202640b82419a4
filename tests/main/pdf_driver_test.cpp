// --pdf through the executable: configuration, loading, log lines, exit codes.
#include <gtest/gtest.h>

#include "files/sheet_file.h"
#include "pdf/pdf_test_support.h"
#include "sheet/sheet.h"
#include "support/run_program.h"

namespace quern {
namespace {

using namespace pdftest;
using quern::testing::logLines;
using quern::testing::ProgramRun;
using quern::testing::ProgramSpec;
using quern::testing::runProgram;

class PdfDriver : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    writeConfig("serif_font = " + kSerif + "\nmono_font = " + kMono + "\n");
  }
  void writeConfig(const std::string& text) {
    std::filesystem::create_directories(path("data/velmarsh/quern-sheets"));
    writeBytes(path("data/velmarsh/quern-sheets/quern-sheets.cfg"), text);
  }
  ProgramRun run(std::vector<std::string> args) {
    ProgramSpec spec;
    spec.args = std::move(args);
    spec.env = {{"XDG_DATA_HOME", path("data")}, {"HOME", path("home")}};
    spec.workDir = dir_.string();
    return runProgram(spec);
  }
};

// The formula in B3 shows its value: the sheet is recalculated after loading.
TEST_F(PdfDriver, PrintsTheLoadedSheet) {
  Sheet sheet;
  const char* inputs[3][2] = {{"name", "amount"}, {"office rent", "1250.5"}, {"fine paper", "=17"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) sheet.setInput(Ref{r, c}, inputs[r][c]);
  std::string err;
  ASSERT_TRUE(saveSheet(sheet, path("data.qusheet"), &err)) << err;
  const ProgramRun r = run({"--pdf", path("out.pdf"), path("data.qusheet")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"wrote " + path("out.pdf")});
  expectQpdfClean(path("out.pdf"));
  const std::string text = shell("pdftotext '" + path("out.pdf") + "' -").text;
  for (const char* t : {"data.qusheet", "office rent", "1250.5", "fine paper", "17\n", "A1 to B3", "1 of 1"})
    EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
  const std::string pdf = readBytes(path("out.pdf"));
  EXPECT_NE(pdf.find("/MediaBox [0 0 792 612]"), std::string::npos);  // landscape by default
  EXPECT_NE(pdf.find("/Title (data.qusheet)"), std::string::npos);
}

// A delimited file with one cell of 50 MB: only what can appear on the page
// is shaped and laid out, so the run fits in 1 GiB of address space (it took
// 2.9 GB when the whole text was shaped) and the page shows the text's start.
TEST_F(PdfDriver, AHugeCellIsLaidOutOnlyAsFarAsItShows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
  std::string cell = "start of the text ";
  cell.resize(size_t(50) << 20, 'w');
  writeBytes(path("big.csv"), "a,b\n" + cell + ",c\n");
  ProgramSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "ulimit -v 1048576 && exec \"$0\" --pdf out.pdf big.csv", QUERN_EXE};
  spec.env = {{"XDG_DATA_HOME", path("data")}, {"HOME", path("home")}};
  spec.workDir = dir_.string();
  const ProgramRun r = runProgram(spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectQpdfClean(path("out.pdf"));
  EXPECT_NE(shell("pdftotext '" + path("out.pdf") + "' -").text.find("start of the text"), std::string::npos);
}

// A font file cut short is "not a usable font" and the run says so by its
// exit code, instead of writing a PDF without visible text.
TEST_F(PdfDriver, ATruncatedFontFailsTheExport) {
  writeBytes(path("cut.ttf"), readBytes(kSerif).substr(0, 60000));
  writeConfig("serif_font = " + path("cut.ttf") + "\nmono_font = " + kMono + "\n");
  writeBytes(path("t.csv"), "hello,1\n");
  const ProgramRun r = run({"--pdf", path("out.pdf"), path("t.csv")});
  EXPECT_EQ(r.exitCode, 10) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"not a usable font: " + path("cut.ttf")});
  EXPECT_FALSE(std::filesystem::exists(path("out.pdf")));
}

TEST_F(PdfDriver, PrintSettingsFromTheConfiguration) {
  writeConfig("serif_font = " + kSerif + "\nnumeric_font = " + kMono +
              "\nmono_font = /nonexistent.ttf\npdf_page = A4\npdf_landscape = 0\n"
              "pdf_paper = #ffffff\npdf_font_size = 10\n");
  const ProgramRun r = run({"--pdf", path("out.pdf")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectQpdfClean(path("out.pdf"));
  const std::string pdf = readBytes(path("out.pdf"));
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
  EXPECT_NE(pdf.find("q\n1 1 1 rg\n0 0 595.28 841.89 re f\nQ\n"), std::string::npos);
  EXPECT_NE(pdf.find("/F1 13.5 Tf"), std::string::npos);  // the title, 1.35 x 10
}

TEST_F(PdfDriver, FontsFoundOnDiskWhenNoneConfigured) {
  writeConfig("");
  const ProgramRun r = run({"--pdf", path("out.pdf")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectQpdfClean(path("out.pdf"));
  const std::string fonts = shell("pdffonts '" + path("out.pdf") + "'").text;
  EXPECT_NE(fonts.find("QuernSerif"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("QuernMono"), std::string::npos) << fonts;
}

TEST_F(PdfDriver, FailuresExitTenAndLaterModesStillRun) {
  ProgramRun r = run({"--pdf", path("no/such/dir/out.pdf"), "--check"});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_EQ(logLines(r.err),
            (std::vector<std::string>{"cannot write " + path("no/such/dir/out.pdf"), "ok  0 x 0"}));
  writeConfig("serif_font = " + path("missing.ttf") + "\n");
  r = run({"--pdf", path("out.pdf")});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"cannot read font: " + path("missing.ttf")});
  // The printing fails (the font is still missing), then the check: the
  // later failing mode's code wins.
  writeBytes(path("bad.csv"), "#DIV/0!\n");
  r = run({"--check", "--pdf", path("out.pdf"), path("bad.csv")});
  EXPECT_EQ(r.exitCode, 7) << r.err;
}

}  // namespace
}  // namespace quern
