// Kernel calls in sheets, end to end through the executable against the real
// R and Python: --eval, --check with a failing call, --csv of spilled
// answers, plot files, the memo, and the shipped examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/protocol.h"
#include "sheet/value.h"
#include "support/png_size.h"
#include "support/scratch_home.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::kDebianKernels;
using testing::logLines;
using testing::pngSize;
using testing::sheetText;

// Exact whole-line match.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines of a text file.
std::vector<std::string> linesOf(const std::string& text) { return logLines(text); }

// The lines of exported values with each number at ten significant digits, as
// the published figures are given (the export writes every digit).
std::vector<std::string> shownLinesOf(const std::string& text) {
  // Each line is cut at its commas. A field that parseNumber accepts is reformatted by
  // formatNumber(x, -1), and any other field, including an empty one, is kept as is. Rejoining
  // with commas keeps the column positions.
  std::vector<std::string> lines = logLines(text);
  for (std::string& line : lines) {
    std::string out;
    size_t start = 0;
    while (true) {
      size_t comma = line.find(',', start);
      std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      double x = 0;
      out += parseNumber(field, &x) ? formatNumber(x, -1) : field;
      if (comma == std::string::npos) break;
      out += ',';
      start = comma + 1;
    }
    line = out;
  }
  return lines;
}

class KernelRun : public testing::ScratchHome {
 protected:
  // Runs after the base set-up and before every test, so every test starts with kDebianKernels as
  // its configuration. A test that calls writeConfig again replaces it.
  void SetUp() override {
    ScratchHome::SetUp();
    writeConfig(kDebianKernels);
  }
};

TEST_F(KernelRun, EvalBindsARangeOfTheFile) {
  std::vector<std::pair<std::string, std::string>> cells;
  // A1 to A9 hold 1, 4, 9, ..., 81, whose sum is 285. The mean is 285/9 = 31.66666667 and the
  // median is the fifth value, 25.
  for (int i = 1; i <= 9; ++i) cells.push_back({"A" + std::to_string(i), std::to_string(i * i)});
  std::string file = write("squares.qusheet", sheetText(cells));

  auto r = run({"--eval", "=R(\"mean(x)\", A1:A9)", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"31.66666667"});

  r = run({"--eval", "=PY(\"float(np.median(x))\", A1:A9)", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"25"});

  // A failing call is an error value; the kernel's reason is the message.
  r = run({"--eval", "=R(\"stop('not today')\", A1:A9)", file});
  // An error value gives code 5. The second line carries the kernel's own message, prefixed with
  // its name.
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(logLines(r.err), (std::vector<std::string>{"#KERNEL!", "R: not today"}));
}

TEST_F(KernelRun, CheckReportsAFailingCallWithTheKernelsMessage) {
  std::string file = write("fails.qusheet", sheetText({{"A1", "=R(\"stop('no such model')\")"},
                                                       {"A2", "=PY(\"1/0\")"},
                                                       {"A3", "=R(\"1+1\")"}}));
  // Each failing cell gets a line "cell  value  formula" and a line "cell: message". A3 succeeds,
  // so the closing count is 2.
  auto r = run({"--check", file});
  EXPECT_EQ(r.exitCode, 7);
  auto lines = logLines(r.err);
  EXPECT_TRUE(hasLine(lines, "A1  #KERNEL!  =R(\"stop('no such model')\")")) << r.err;
  EXPECT_TRUE(hasLine(lines, "A2  #KERNEL!  =PY(\"1/0\")")) << r.err;
  EXPECT_TRUE(hasLine(lines, "A1: R: no such model")) << r.err;
  EXPECT_TRUE(hasLine(lines, "A2: Python: ZeroDivisionError: division by zero")) << r.err;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "2 cell(s) in error");
}

TEST_F(KernelRun, AnInterpreterThatWillNotStartIsACellInError) {
  // Replaces the configuration with an interpreter path that does not exist. The result is exit 7
  // for a cell in error, not a start-up failure of the program.
  writeConfig("r_path = /nonexistent/Rscript\n");
  std::string file = write("r.qusheet", sheetText({{"B2", "=R(\"1\")"}}));
  auto r = run({"--check", file});
  EXPECT_EQ(r.exitCode, 7);
  auto lines = logLines(r.err);
  ASSERT_GE(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0], "B2  #KERNEL!  =R(\"1\")");
  // rfind with position 0 works as a starts-with test.
  EXPECT_EQ(lines[1].rfind("B2: R: R would not start: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("(tried '/nonexistent/Rscript')"), std::string::npos) << lines[1];
}

TEST_F(KernelRun, NoKernelsLeavesTheCallsUnrun) {
  // The interpreter would leave a file behind if it ran.
  std::string marker = path("ran.txt");
  // The marker file exists only if R really ran. A2 depends on A1, so it shows "not run" too,
  // while A3 still computes 6.
  std::string file = write("quiet.qusheet", sheetText({{"A1", "=R(\"file.create('" + marker + "')\")"},
                                                       {"A2", "=A1&\"?\""},
                                                       {"A3", "=2*3"}}));
  auto r = run({"--no-kernels", "--csv", path("out.csv"), file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(linesOf(contents("out.csv")), (std::vector<std::string>{"not run", "not run", "6"}));
  EXPECT_FALSE(fs::exists(marker));
  r = run({"--csv", path("out.csv"), file});  // without it, as always
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(KernelRun, CsvOfSpilledAnswers) {
  // A1's matrix fills column by column, 1.5 times 1..6, so its rows are 1.5,4.5,7.5 and 3,6,9. E1
  // sums that spill to 31.5. A8's frame has one row per column: height sums to 3.25 with mean
  // 1.625, weight to 120 with mean 60.
  std::string file = write("spills.qusheet", sheetText({
                                                 {"A1", "=R(\"matrix(1:6, nrow = 2) * 1.5\")"},
                                                 {"A4", "height"},
                                                 {"B4", "weight"},
                                                 {"A5", "1.5"},
                                                 {"B5", "50"},
                                                 {"A6", "1.75"},
                                                 {"B6", "70"},
                                                 {"A8", "=PYDF(\"df.agg(['sum', 'mean']).T\", A4:B6)"},
                                                 {"E1", "=SUM(A1:C2)"},
                                             }));
  auto r = run({"--csv", "out.csv", "--check", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Five columns, through E, and nine rows, through A8's spill. Rows 3 and 7 are empty.
  EXPECT_EQ(linesOf(contents("out.csv")), (std::vector<std::string>{
                                          "1.5,4.5,7.5,,31.5",
                                          "3,6,9,,",
                                          ",,,,",
                                          "height,weight,,,",
                                          "1.5,50,,,",
                                          "1.75,70,,,",
                                          ",,,,",
                                          "height,3.25,1.625,,",
                                          "weight,120,60,,",
                                      }));

  // With --formulas the anchor A1 shows its formula, CSV-quoted with its inner quotes doubled. The
  // spilled cells B1 and C1 still show their values.
  r = run({"--csv", "formulas.csv", "--formulas", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto lines = linesOf(contents("formulas.csv"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "\"=R(\"\"matrix(1:6, nrow = 2) * 1.5\"\")\",4.5,7.5,,=SUM(A1:C2)");
  EXPECT_EQ(lines[8], "weight,120,60,,");
}

// The plot files a run left under the plot directory, in its own folder.
std::vector<fs::path> plotFiles(const std::string& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  return files;
}

// Rebuilds the request line as the run would send it and names the file after its hash, as 16 hex
// digits plus ".png", which fits in name. The test can then pick each language's plot out of the
// directory.
std::string plotName(Lang lang, const std::string& code, int width, int height) {
  std::string line = encodeRequest(0, code, {}, "", width, height, false);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(hashRequest(lang, line)));
  return name;
}

TEST_F(KernelRun, PlotsLandInThePlotDirectoryAtTheConfiguredSize) {
  // The kernel paths plus a plot size of 400 by 300.
  writeConfig(std::string(kDebianKernels) + "plot_width = 400\nplot_height = 300\n");
  const std::string rCode = "plot(1:10)";
  const std::string pyCode = "plt.plot([1, 3, 2])";
  std::string file = write("plots.qusheet", sheetText({{"A1", "=R(\"" + rCode + "\")"},
                                                       {"A20", "=PY(\"" + pyCode + "\")"},
                                                       {"J1", "=1+R(\"" + rCode + "\")"}}));
  auto r = run({"--csv", "out.csv", "--check", file});
  // J1's plot sits inside an addition, so it is not placed and the cell becomes #VALUE!.
  EXPECT_EQ(r.exitCode, 7) << r.err;  // J1 adds a number to "[plot]"
  auto lines = logLines(r.err);
  EXPECT_TRUE(hasLine(lines, "J1: a plot drawn inside a larger expression was not placed")) << r.err;
  EXPECT_TRUE(hasLine(lines, "J1  #VALUE!  =1+R(\"plot(1:10)\")")) << r.err;

  // If no file has the expected name, path stays empty and the pngSize assertion fails.
  for (const auto& [lang, code] : {std::pair{Lang::R, rCode}, std::pair{Lang::Python, pyCode}}) {
    std::string path;
    for (const fs::path& file : plotFiles(plotDir()))
      if (file.filename() == plotName(lang, code, 400, 300)) path = file.string();
    int width = 0, height = 0;
    ASSERT_TRUE(pngSize(path, &width, &height)) << path;
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
  }
  auto csv = linesOf(contents("out.csv"));
  // A20's plot makes at least 20 rows count as used.
  ASSERT_GE(csv.size(), 20u);  // the plots' areas count as used
  // A cell holding a plot exports as "[plot]".
  EXPECT_EQ(csv[0].substr(0, 7), "[plot],");
  EXPECT_EQ(csv[19].substr(0, 7), "[plot],");
}

TEST_F(KernelRun, TheMemoAnswersARepeatedCall) {
  // Each request that reaches a kernel bumps its counter. Loading recalculates
  // the sheet twice, and two cells make the same call: one request in all.
  std::string file = write("memo.qusheet",
                           sheetText({{"A1", "=PY(\"n = globals().get('n', 0) + 1; n\")"},
                                      {"A2", "=PY(\"n = globals().get('n', 0) + 1; n\")"},
                                      {"B1", "=R(\"n <- if (exists('n')) n + 1 else 1; n\")"},
                                      {"B2", "=R(\"n <- if (exists('n')) n + 1 else 1; n\")"}}));
  // PY("n") and R("n") only read each kernel's counter. 1*10 + 1 = 11 shows that each kernel ran
  // the bumping code once, and the CSV shows both cells got the same answer, 1.
  auto r = run({"--eval", "=PY(\"n\")*10+R(\"n\")", "--csv", "out.csv", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"11"});
  EXPECT_EQ(linesOf(contents("out.csv")), (std::vector<std::string>{"1,1", "1,1"}));
}

// The shipped examples load, recalculate and check clean against the real
// kernels, and agree with the certified and published figures.
TEST_F(KernelRun, TheExamplesCheckClean) {
  const std::string examples = std::string(QUERN_SOURCE_DIR) + "/examples/";
  auto r = run({"--csv", "cars.csv", "--check", examples + "cars.qusheet"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The cars example is 51 rows by 12 columns.
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"ok  51 x 12"});
  // Rounded to ten significant digits, so the comparison does not depend on the last digits the
  // export writes.
  auto cars = shownLinesOf(contents("cars.csv"));
  ASSERT_EQ(cars.size(), 51u);
  EXPECT_EQ(cars[2], "4,10,,slope (ft per mph),3.932408759,,,,,,,");
  EXPECT_EQ(cars[3], "7,4,,intercept (ft),-17.57909489,,,,,,,");
  EXPECT_EQ(cars[4], "7,22,,R squared,0.6510793808,,,,,,,");
  EXPECT_EQ(cars[7], "10,18,,R: lm slope,3.932408759,,,,,,,");
  EXPECT_EQ(cars[10], "11,17,,(Intercept),-17.57909489,6.758440169,-2.601058003,0.01231881615,,,,");
  EXPECT_EQ(cars[11], "11,28,,speed,3.932408759,0.4155127767,9.46398999,1.489836496e-12,,,,");
  EXPECT_EQ(cars[14], "12,24,,speed,50,15.4,5.287644435,4,12,15,19,25");
  EXPECT_EQ(cars[15], "12,28,,dist,50,42.98,25.76937749,2,26,36,56,120");
  EXPECT_EQ(cars[18], "13,34,,[plot],,,,,,,,");
  // Kept so that, after the next run, the test can confirm these files were removed.
  const std::vector<fs::path> carsPlots = plotFiles(plotDir());
  EXPECT_FALSE(carsPlots.empty());  // the run's plots outlive it

  // NIST's certified mean, standard deviation and lag-1 autocorrelation, by
  // the built-in functions, by R and by pandas.
  r = run({"--csv", "michelson.csv", "--check", examples + "michelson.qusheet"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"ok  101 x 9"});
  auto michelson = shownLinesOf(contents("michelson.csv"));
  ASSERT_GE(michelson.size(), 18u);
  EXPECT_EQ(michelson[2], "299.74,,mean,299.8524,,mean,299.8524,,");
  EXPECT_EQ(michelson[3], "299.9,,sd,0.07901054782,,std,0.07901054782,,");
  EXPECT_EQ(michelson[17], "300,,R: lag-1 autocorrelation,0.5351996686,,,,,");
  // The plots of the run before are cleared at this one's start.
  for (const fs::path& file : carsPlots) EXPECT_FALSE(fs::exists(file)) << file;
}

}  // namespace
}  // namespace quern
