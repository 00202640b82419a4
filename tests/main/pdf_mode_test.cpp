/*
 * Checks that pdfOptionsFromConfig turns a Config and a Sheet into PdfOptions, and that runPdf
 * writes the file and returns an ExitCode. The option tests need no files. The PdfModeRun fixture
 * gives each run a scratch directory and the test fonts. Its Kernels object shows through
 * plotLight whether runPdf asked for plots drawn for paper. Whether runPdf recalculated is read
 * off the sheet afterwards: a hand-placed spill that survives means no recalculation ran.
 */
#include "main/pdf_mode.h"

#include <gtest/gtest.h>

#include "kernel/kernels.h"
#include "pdf/pdf_test_support.h"
#include "config/config.h"
#include "text/fonts.h"
#include "sheet/sheet.h"

namespace quern {
namespace {

using namespace pdftest;

// Every printing setting is copied across. pdf_page maps to a4, and the title is the last
// component of the sheet path, here q1.qusheet taken from a path with backslash separators.
TEST(PdfModeOptions, ComeFromTheConfiguration) {
  Config config;
  config.serif_font = "/f/serif.ttf";
  config.mono_font = "/f/mono.ttf";
  config.pdf_font_size = 10;
  config.pdf_margin = 30;
  config.pdf_page = true;
  config.pdf_landscape = false;
  config.pdf_scale = 0.5f;
  config.pdf_fit_width = true;
  config.pdf_compact = true;
  config.pdf_ink = Color{1, 2, 3, 255};
  config.pdf_paper = Color{4, 5, 6, 255};
  Sheet sheet;
  sheet.path = "C:\\data\\q1.qusheet";
  PdfOptions o = pdfOptionsFromConfig(config, sheet);
  EXPECT_EQ(o.serifFont, "/f/serif.ttf");
  EXPECT_EQ(o.monoFont, "/f/mono.ttf");
  EXPECT_EQ(o.title, "q1.qusheet");
  EXPECT_EQ(o.fontSize, 10);
  EXPECT_EQ(o.margin, 30);
  EXPECT_TRUE(o.a4);
  EXPECT_FALSE(o.landscape);
  EXPECT_EQ(o.scale, 0.5f);
  EXPECT_TRUE(o.fitWidth);
  EXPECT_TRUE(o.compact);
  EXPECT_EQ(o.ink.b, 3);
  EXPECT_EQ(o.paper.b, 6);
  // The rest keep the record's defaults.
  const PdfOptions d;
  // Fields with no configuration counterpart keep the PdfOptions defaults, compared against the
  // default-built record d.
  EXPECT_TRUE(o.gridlines && o.headings && o.repeatFrozen && o.pageNumbers && o.plots);
  EXPECT_EQ(o.accentColor.r, d.accentColor.r);
  EXPECT_EQ(o.mutedColor.g, d.mutedColor.g);

  // A numeric_font, when set, takes the mono slot ahead of mono_font.
  config.numeric_font = "/f/figures.ttf";
  EXPECT_EQ(pdfOptionsFromConfig(config, sheet).monoFont, "/f/figures.ttf");
}

// A default Config has no font paths, so both come from findSystemFont: false for the serif face
// and true for the mono face. A sheet without a path is titled untitled.
TEST(PdfModeOptions, EmptyFontPathsAreDiscovered) {
  Config config;
  Sheet sheet;
  const PdfOptions o = pdfOptionsFromConfig(config, sheet);
  EXPECT_EQ(o.serifFont, findSystemFont(false));
  EXPECT_EQ(o.monoFont, findSystemFont(true));
  EXPECT_EQ(o.title, "untitled");
  EXPECT_EQ(o.fontSize, 8.5f);
  EXPECT_TRUE(o.landscape);  // the configuration's default
  // EXPECT_FLOAT_EQ is needed because 0.82 has no exact float form.
  EXPECT_FLOAT_EQ(o.scale, 0.82f);
}

// Fixture whose configuration points both font slots at the test fonts from pdftest.
class PdfModeRun : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    config_.serif_font = kSerif;
    config_.mono_font = kMono;
  }
  Config config_;
  Kernels kernels_;
  Sheet sheet_;
};

TEST_F(PdfModeRun, WritesTheFile) {
  sheet_.setInput(Ref{0, 0}, "hello");
  EXPECT_EQ(runPdf(&sheet_, &kernels_, config_, path("out.pdf")), ExitCode::Ok);
  expectQpdfClean(path("out.pdf"));
  // A sheet with no plot leaves plotLight unset.
  EXPECT_FALSE(kernels_.plotLight);
  // Landscape letter, the configuration's default.
  EXPECT_NE(readBytes(path("out.pdf")).find("/MediaBox [0 0 792 612]"), std::string::npos);
}

// Three failures each map to ExitCode::PdfFailed: a font path that does not exist, a font cut to
// its first 100000 bytes, and an output directory that does not exist.
TEST_F(PdfModeRun, FailureGivesExitCodeTen) {
  config_.serif_font = path("missing.ttf");
  EXPECT_EQ(runPdf(&sheet_, &kernels_, config_, path("out.pdf")), ExitCode::PdfFailed);
  // A truncated font is no font: no PDF without visible text.
  writeBytes(path("cut.ttf"), readBytes(kSerif).substr(0, 100000));
  config_.serif_font = path("cut.ttf");
  EXPECT_EQ(runPdf(&sheet_, &kernels_, config_, path("out.pdf")), ExitCode::PdfFailed);
  config_.serif_font = kSerif;
  EXPECT_EQ(runPdf(&sheet_, &kernels_, config_, path("no/dir/out.pdf")), ExitCode::PdfFailed);
  // None of the failed runs leaves out.pdf behind.
  EXPECT_FALSE(std::filesystem::exists(path("out.pdf")));
}

// autoRecalc is off and the spill below is placed by hand over A1:A2 with two values. It is still
// there after the run, so runPdf did not recalculate a sheet without plots.
TEST_F(PdfModeRun, NoRecalculationWithoutPlots) {
  sheet_.autoRecalc = false;
  sheet_.setInput(Ref{0, 0}, "=1");  // would lose the hand-placed spill on a recalculation
  Spill& s = sheet_.spills[cellKey(0, 0)];
  s.area = Range{Ref{0, 0}, Ref{1, 0}};
  s.rows = 2;
  s.cols = 1;
  s.values = {Value::number(1), Value::number(2)};
  sheet_.rebuildSpillIndex();
  EXPECT_EQ(runPdf(&sheet_, &kernels_, config_, path("out.pdf")), ExitCode::Ok);
  expectQpdfClean(path("out.pdf"));
  EXPECT_EQ(sheet_.spills.size(), 1u);
  EXPECT_FALSE(kernels_.plotLight);
}

// A spill with a plotPath makes runPdf set plotLight and recalculate. Since =1 draws nothing, the
// spill disappears and A1 holds 1.
TEST_F(PdfModeRun, PlotsAreRedrawnForPaper) {
  sheet_.autoRecalc = false;
  sheet_.setInput(Ref{0, 0}, "=1");
  Spill& s = sheet_.spills[cellKey(0, 0)];
  s.area = Range{Ref{0, 0}, Ref{2, 1}};
  s.rows = s.cols = 1;
  s.values = {Value::string("[plot]")};
  s.plotPath = path("dark.png");
  s.plotWidth = 100;
  s.plotHeight = 60;
  sheet_.rebuildSpillIndex();
  EXPECT_EQ(runPdf(&sheet_, &kernels_, config_, path("out.pdf")), ExitCode::Ok);
  expectQpdfClean(path("out.pdf"));
  EXPECT_TRUE(kernels_.plotLight);
  // The recalculation ran: =1 yields no plot, so the spill is gone.
  EXPECT_TRUE(sheet_.spills.empty());
  EXPECT_EQ(sheet_.value(Ref{0, 0}).num, 1);
}

}  // namespace
}  // namespace quern
