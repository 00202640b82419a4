// The R and Python kernels, end to end against the real interpreters. One
// registry per suite keeps the number of interpreter starts small.
#include <gtest/gtest.h>

#include <filesystem>

#include "formula/eval.h"
#include "kernel/kernels.h"
#include "kernel_support.h"

namespace quern {
namespace {

using testing::block;
using testing::pngSize;

// One parameter per interpreter; lang chooses which kernel the test talks to.
struct LangSetup {
  Lang lang;
  std::string interpreter;
};

// Fixture for both languages: each test writes the R and Python code side by side and pick chooses
// by the current parameter.
class RealKernel : public ::testing::TestWithParam<LangSetup> {
 protected:
  // Runs once for the whole suite, so both sessions and the memo persist from test to test; tests
  // that change settings or interpreter state put them back.
  static void SetUpTestSuite() {
    kernels = new Kernels();
    kernels->kernelDir = testing::shimDir();
    kernels->rPath = "Rscript";
    kernels->pythonPath = "/usr/bin/python3";
    // Plots go to a scratch folder named with the process id.
    kernels->usePlotFolder(testing::scratchDir("plots"), "real-kernels");
  }
  // scratchDir rebuilds the same path from the process id; the registry is deleted before the
  // folder it writes plots into is removed.
  static void TearDownTestSuite() {
    std::string dir = testing::scratchDir("plots");
    delete kernels;
    kernels = nullptr;
    std::filesystem::remove_all(dir);
  }
  Lang lang() const { return GetParam().lang; }
  // The code for each language, R first.
  std::string pick(const char* r, const char* py) const { return lang() == Lang::R ? r : py; }
  // Sends the code with bindings through eval; evalRaw, used elsewhere, sends code alone.
  KernelResult run(const char* r, const char* py, std::vector<Binding> bind = {}) {
    return kernels->eval(lang(), pick(r, py), bind);
  }

  // A raw pointer so the static suite hooks can create and delete it.
  static Kernels* kernels;
};

Kernels* RealKernel::kernels = nullptr;

// Asking for the kernel starts it; the status then begins with the language name, two spaces and
// the interpreter's version.
TEST_P(RealKernel, GreetsWithItsBanner) {
  std::string err;
  ASSERT_NE(kernels->get(lang(), &err), nullptr) << err;
  EXPECT_TRUE(kernels->started(lang()));
  std::string status = kernels->status(lang());
  // rfind at position 0 checks for a prefix only.
  EXPECT_EQ(status.rfind(std::string(langName(lang())) + "  " + pick("R 4.", "Python 3."), 0), 0u) << status;
}

// Kind, number and text are all compared, so NA must arrive as an #N/A error and an infinity as
// #NUM!, not as numbers. The last source is 'a"b\\c\n' in both languages, whose value is a, quote,
// b, backslash, c, newline.
TEST_P(RealKernel, Scalars) {
  struct Case {
    const char* r;
    const char* py;
    Value expected;
  } cases[] = {
      {"1 + 1", "1 + 1", Value::number(2)},
      {"0.1", "0.1", Value::number(0.1)},
      {"'text'", "'text'", Value::string("text")},
      {"TRUE", "True", Value::boolean(true)},
      {"NA", "float('nan')", Value::error("#N/A")},
      {"Inf", "float('inf')", Value::error("#NUM!")},
      {"-7L", "-7", Value::number(-7)},
      {"'a\"b\\\\c\\n'", "'a\"b\\\\c\\n'", Value::string("a\"b\\c\n")},
  };
  for (const Case& c : cases) {
    KernelResult r = run(c.r, c.py);
    ASSERT_TRUE(r.ok) << pick(c.r, c.py) << ": " << r.error;
    ASSERT_EQ(r.rows, 1) << pick(c.r, c.py);
    ASSERT_EQ(r.cols, 1);
    EXPECT_EQ(r.cells[0].kind, c.expected.kind) << pick(c.r, c.py);
    EXPECT_EQ(r.cells[0].num, c.expected.num) << pick(c.r, c.py);
    EXPECT_EQ(r.cells[0].text, c.expected.text) << pick(c.r, c.py);
  }
}

// A 3 × 1 block arrives as a vector: the mean of 1, 2 and 4 is 7/3, and doubling comes back as a 3
// × 1 column ending in 8.
TEST_P(RealKernel, VectorsAreBoundAndReturnedAsColumns) {
  Binding x = block("x", 3, 1, {Value::number(1), Value::number(2), Value::number(4)});
  KernelResult mean = run("mean(x)", "x.mean()", {x});
  ASSERT_TRUE(mean.ok) << mean.error;
  EXPECT_NEAR(mean.cells[0].num, 7.0 / 3, 1e-12);
  KernelResult twice = run("x * 2", "x * 2", {x});
  ASSERT_TRUE(twice.ok) << twice.error;
  ASSERT_EQ(twice.rows, 3);
  ASSERT_EQ(twice.cols, 1);
  EXPECT_EQ(twice.cells[2].num, 8);
  // Empty and error cells arrive as missing values.
  Binding gaps = block("x", 1, 3, {Value::number(1), Value(), Value::error("#DIV/0!")});
  // Python counts with np.isnan, so the empty and error cells must arrive as NaN in a numeric
  // array.
  KernelResult missing = run("sum(is.na(x))", "int(np.isnan(x).sum())", {gaps});
  ASSERT_TRUE(missing.ok) << missing.error;
  EXPECT_EQ(missing.cells[0].num, 2);
}

// Cells are row-major: a 2 × 3 matrix filled by row gives 1 to 6 in order. Transposing
// [[1,2],[3,4]] puts 3 at cells[1].
TEST_P(RealKernel, MatricesKeepTheirShape) {
  KernelResult m = run("matrix(1:6, nrow = 2, byrow = TRUE)", "np.arange(1, 7).reshape(2, 3)");
  ASSERT_TRUE(m.ok) << m.error;
  ASSERT_EQ(m.rows, 2);
  ASSERT_EQ(m.cols, 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.cells[size_t(i)].num, i + 1);
  Binding x = block("x", 2, 2, {Value::number(1), Value::number(2), Value::number(3), Value::number(4)});
  KernelResult t = run("t(x)", "x.T", {x});
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_EQ(t.rows, 2);
  EXPECT_EQ(t.cells[1].num, 3);
}

// With header set, the first row gives the column names, so a 3 × 2 block becomes a two-row frame
// and the header does not come back as cells; the mean of 1.5 and 2.5 is 2.
TEST_P(RealKernel, DataFramesWithNames) {
  Binding df = block("df", 3, 2,
                     {Value::string("height"), Value::string("name"), Value::number(1.5),
                      Value::string("ann"), Value::number(2.5), Value::string("bob")},
                     true);
  KernelResult back = run("df", "df", {df});
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.names, (std::vector<std::string>{"height", "name"}));
  ASSERT_EQ(back.rows, 2);
  ASSERT_EQ(back.cols, 2);
  EXPECT_EQ(back.cells[2].num, 2.5);
  EXPECT_EQ(back.cells[3].text, "bob");
  KernelResult mean = run("mean(df$height)", "df['height'].mean()", {df});
  ASSERT_TRUE(mean.ok) << mean.error;
  EXPECT_EQ(mean.cells[0].num, 2);
  // The missing number lands in row 1, column a, which is cells[2], and arrives as #N/A.
  KernelResult made = run("data.frame(a = c(1, NA), b = c('x', 'y'))",
                          "pd.DataFrame({'a': [1.0, None], 'b': ['x', 'y']})");
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.names, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(made.cells.size(), 4u);
  EXPECT_EQ(made.cells[2].text, "#N/A");
  EXPECT_EQ(made.cells[3].text, "y");
}

// Date columns arrive as R's Date and POSIXct in UTC, and as pandas'
// datetime64[ns]; dates coming back are date values of the same day.
TEST_P(RealKernel, DatesTravelAsDatesBothWays) {
  const Value day = Value::dateValue(45352, DateKind::Date);            // 2024-03-01
  const Value moment = Value::dateValue(45352.75, DateKind::DateTime);  // 2024-03-01 18:00
  Binding days = block("x", 2, 1, {day, Value::dateValue(45353, DateKind::Date)});
  Binding moments = block("x", 2, 1, {moment, Value()});
  Binding df = block("df", 3, 2,
                     {Value::string("day"), Value::string("v"), day, Value::number(1),
                      Value::dateValue(45383, DateKind::Date), Value::number(2)},
                     true);
  // Text answers show how the interpreter sees the bound dates; date answers check the way back.
  const struct {
    const char* r;
    const char* py;
    Binding bind;
    Value expected;
  } cases[] = {
      {"paste(class(x), format(x[2]))", "str(x.dtype) + ' ' + str(x[1])[:10]", days,
       Value::string(lang() == Lang::R ? "Date 2024-03-02" : "datetime64[ns] 2024-03-02")},
      {"paste(class(x)[1], attr(x, 'tzone'), format(x[1], '%H:%M'))",
       "str(x.dtype) + ' ' + str(x[0])[11:16]", moments,
       Value::string(lang() == Lang::R ? "POSIXct UTC 18:00" : "datetime64[ns] 18:00")},
      {"class(df$day)", "str(df['day'].dtype)", df, Value::string(lang() == Lang::R ? "Date" : "datetime64[ns]")},
      {"x[2] + 1", "x[1] + pd.Timedelta(days=1)", days, Value::dateValue(45354, DateKind::Date)},
      {"x[1] + 3600", "x[0] + pd.Timedelta(hours=1)", moments, Value::dateValue(45352.75 + 1.0 / 24, DateKind::DateTime)},
      {"max(df$day)", "df['day'].max()", df, Value::dateValue(45383, DateKind::Date)},
      {"as.Date('1899-12-30')", "pd.Timestamp('1899-12-30')", {}, Value::dateValue(0, DateKind::Date)},
      {"as.POSIXct('2024-03-01 12:00', tz = 'Europe/Berlin')",
       "pd.Timestamp('2024-03-01 12:00', tz='Europe/Berlin')", {}, Value::dateValue(45352 + 11.0 / 24, DateKind::DateTime)},
  };
  for (const auto& c : cases) {
    std::vector<Binding> bind;
    // A case with an empty binding binds nothing.
    if (c.bind.rows > 0) bind.push_back(c.bind);
    KernelResult r = run(c.r, c.py, bind);
    ASSERT_TRUE(r.ok) << pick(c.r, c.py) << ": " << r.error;
    ASSERT_EQ(r.cells.size(), 1u) << pick(c.r, c.py);
    const Value& got = r.cells[0];
    EXPECT_EQ(got.kind, c.expected.kind) << pick(c.r, c.py);
    EXPECT_EQ(got.text, c.expected.text) << pick(c.r, c.py);
    EXPECT_EQ(got.date, c.expected.date) << pick(c.r, c.py);
    EXPECT_NEAR(got.num, c.expected.num, 1e-9) << pick(c.r, c.py);
  }
  // A date column comes back whole, as date values.
  KernelResult frame = run("df", "df", {df});
  ASSERT_TRUE(frame.ok) << frame.error;
  ASSERT_EQ(frame.cells.size(), 4u);
  // cells[2] is the second data row's day, 45383; cells[3] is its plain number.
  EXPECT_EQ(frame.cells[2].date, DateKind::Date);
  EXPECT_EQ(frame.cells[2].num, 45383);
  EXPECT_EQ(frame.cells[3].date, DateKind::None);
}

// A failed evaluation gives ok false but leaves the same process running, checked through started
// and a further call. R reports the bare message, Python prefixes the exception type.
TEST_P(RealKernel, ErrorsKeepTheKernelRunning) {
  KernelResult r = run("stop('boom')", "raise ValueError('boom')");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, pick("boom", "ValueError: boom"));
  KernelResult syntax = run("1 +* 2", "1 +* 2");
  EXPECT_FALSE(syntax.ok);
  EXPECT_FALSE(syntax.error.empty());
  EXPECT_TRUE(kernels->started(lang()));
  EXPECT_TRUE(run("3", "3").ok);
}

// print, plain writes and standard error are collected in order into output, apart from the result
// cell 7; an assignment gives an invisible result.
TEST_P(RealKernel, PrintedOutputIsCaptured) {
  KernelResult r = run("print(42); cat('plain\\n'); message('note'); 7",
                       "print(42); print('plain'); import sys; sys.stderr.write('note\\n'); 7");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.cells[0].num, 7);
  EXPECT_EQ(r.output, pick("[1] 42\nplain\nnote\n", "42\nplain\nnote\n"));
  KernelResult quiet = kernels->evalRaw(lang(), pick("y <- 3", "y = 3"));
  ASSERT_TRUE(quiet.ok) << quiet.error;
  EXPECT_FALSE(quiet.visible);
}

// Bytes that are not UTF-8 come back as U+FFFD, and the session lives on.
TEST_P(RealKernel, OutputThatIsNotUtf8IsReplacedAndTheSessionLives) {
  ASSERT_TRUE(kernels->evalRaw(lang(), pick("kept <- 5", "kept = 5")).ok);
  KernelResult printed = run("cat('a\\xffb\\n'); 1",
                             "print(b'a\\xffb'.decode('utf-8', 'surrogateescape')); 1");
  ASSERT_TRUE(printed.ok) << printed.error;
  // The literal is split after \xbd because a hex escape would otherwise swallow the following b
  // as another hex digit.
  EXPECT_EQ(printed.output, "a\xef\xbf\xbd" "b\n");
  KernelResult value = run("rawToChar(as.raw(c(0x61, 0xff, 0x62)))",
                           "b'a\\xffb'.decode('utf-8', 'surrogateescape')");
  ASSERT_TRUE(value.ok) << value.error;
  EXPECT_EQ(value.cells[0].text, "a\xef\xbf\xbd" "b");
  // Text in another declared encoding is converted, not replaced.
  KernelResult latin1 = run("x <- 'caf\\xe9'; Encoding(x) <- 'latin1'; x", "'caf\\xe9'");
  ASSERT_TRUE(latin1.ok) << latin1.error;
  EXPECT_EQ(latin1.cells[0].text, "caf\xc3\xa9");
  // The variable set at the start survives the bad bytes, so the session was not restarted.
  KernelResult kept = kernels->evalRaw(lang(), "kept");
  ASSERT_TRUE(kept.ok) << kept.error;
  EXPECT_EQ(kept.cells[0].num, 5);
}

// A comma locale chosen by the code changes its own printing only: numbers
// in the protocol, both ways, keep their point.
TEST_P(RealKernel, NumbersIgnoreALocaleTheCodeSets) {
  ASSERT_TRUE(kernels->evalRaw(lang(), pick("invisible(Sys.setlocale('LC_NUMERIC', 'de_DE.UTF-8'))",
                                            "import locale; locale.setlocale(locale.LC_NUMERIC, 'de_DE.UTF-8')"))
                  .ok);
  Binding x = block("x", 2, 1, {Value::number(1.25), Value::number(2.5)});
  // Bound 1.25 and 2.5 and the returned 2.5, 5 and 0.5 must all travel with a decimal point; a
  // comma would be misread.
  KernelResult r = run("c(x * 2, 0.5)", "list(x * 2) + [0.5]", {x});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rows, 3);
  ASSERT_EQ(r.cols, 1);
  EXPECT_EQ(r.cells[0].num, 2.5);
  EXPECT_EQ(r.cells[1].num, 5);
  EXPECT_EQ(r.cells[2].num, 0.5);
  // A request that fails before its code runs leaves the code's choice alone.
  EXPECT_FALSE(kernels->evalRaw(lang(), "1 +* 2").ok);
  // Printing still uses the comma, so the locale set earlier is still in force after the failed
  // request.
  KernelResult shown = run("print(1.5); 1", "print(locale.format_string('%.1f', 1.5)); 1");
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(shown.output, pick("[1] 1,5\n", "1,5\n"));
  // Back to the C locale so later tests on the shared registry print as usual.
  ASSERT_TRUE(kernels->evalRaw(lang(), pick("invisible(Sys.setlocale('LC_NUMERIC', 'C'))",
                                            "locale.setlocale(locale.LC_NUMERIC, 'C')"))
                  .ok);
}

// Size and light settings belong to the registry and go with each request; both light values must
// give a PNG of exactly 320 × 180 in the plot folder with a 20-character file name.
TEST_P(RealKernel, PlotsAreWrittenAtTheRequestedSize) {
  kernels->plotWidth = 320;
  kernels->plotHeight = 180;
  for (bool light : {false, true}) {
    kernels->plotLight = light;
    KernelResult r = run("plot(1:10)", "plt.plot([1, 2, 3])");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.plotPath.empty());
    EXPECT_EQ(std::filesystem::path(r.plotPath).parent_path(), kernels->plotDir);
    EXPECT_EQ(std::filesystem::path(r.plotPath).filename().string().size(), 20u);
    EXPECT_EQ(r.plotWidth, 320);
    EXPECT_EQ(r.plotHeight, 180);
    int w = 0, h = 0;
    ASSERT_TRUE(pngSize(r.plotPath, &w, &h)) << r.plotPath;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
  }
  // Restored because the registry is shared by the tests that follow.
  kernels->plotLight = false;
  kernels->plotWidth = 720;
  kernels->plotHeight = 460;
  // Code that draws nothing gives no plot.
  EXPECT_TRUE(run("1", "1").plotPath.empty());
}

// calls counts requests that reach an interpreter, memoHits those served from the memo; both are
// read relative to their start. Trace: first run +1 call, repeat +1 hit, changed cell +2 calls,
// after invalidate +3, and each failing run is sent, so +5.
TEST_P(RealKernel, IdenticalRequestsAreAnsweredOnce) {
  Binding x = block("x", 2, 1, {Value::number(10), Value::number(20)});
  int calls = kernels->calls, hits = kernels->memoHits;
  KernelResult first = run("sum(x) + 0.5", "float(x.sum()) + 0.5", {x});
  KernelResult second = run("sum(x) + 0.5", "float(x.sum()) + 0.5", {x});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(second.cells[0].num, 30.5);
  EXPECT_EQ(kernels->calls, calls + 1);
  EXPECT_EQ(kernels->memoHits, hits + 1);
  x.cells[1] = Value::number(21);
  run("sum(x) + 0.5", "float(x.sum()) + 0.5", {x});
  EXPECT_EQ(kernels->calls, calls + 2);
  kernels->invalidate();
  run("sum(x) + 0.5", "float(x.sum()) + 0.5", {x});
  EXPECT_EQ(kernels->calls, calls + 3);
  // A failure is not memoised.
  run("stop('again')", "raise ValueError('again')");
  run("stop('again')", "raise ValueError('again')");
  EXPECT_EQ(kernels->calls, calls + 5);
}

TEST_P(RealKernel, TimeOutStopsTheKernelAndTheNextCallRestartsIt) {
  int saved = kernels->timeoutMs;
  // 1500 ms is reported as 1s in the message; the old limit is restored right after the slow call
  // so a failed expectation cannot leave later tests with it.
  kernels->timeoutMs = 1500;
  KernelResult slow = kernels->evalRaw(lang(), pick("Sys.sleep(30)", "import time; time.sleep(30)"));
  kernels->timeoutMs = saved;
  EXPECT_FALSE(slow.ok);
  EXPECT_EQ(slow.error, std::string(langName(lang())) +
                            " did not finish within 1s and was stopped (raise kernel_timeout, or "
                            "check the expression for something unbounded)");
  // After the stop the kernel is not started but still available, and the next evalRaw starts a
  // fresh process.
  EXPECT_FALSE(kernels->started(lang()));
  EXPECT_TRUE(kernels->available(lang()));
  KernelResult again = kernels->evalRaw(lang(), "2 * 3");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.cells[0].num, 6);
}

TEST_P(RealKernel, ACrashIsReportedAndRecovered) {
  // The interpreter exits with status 3 mid-request; the error starts with "<name> exited
  // unexpectedly" and the next call starts a new process.
  KernelResult crash = kernels->evalRaw(lang(), pick("quit(status = 3)", "import os; os._exit(3)"));
  EXPECT_FALSE(crash.ok);
  EXPECT_EQ(crash.error.rfind(std::string(langName(lang())) + " exited unexpectedly", 0), 0u) << crash.error;
  EXPECT_FALSE(kernels->started(lang()));
  EXPECT_TRUE(kernels->evalRaw(lang(), "1").ok);
}

// A child process of the interpreter writes to the descriptor that was its
// standard output: both shims point it at standard error, so the answer is
// the right one and the kernel keeps running.
TEST_P(RealKernel, ChildProcessesCannotWriteIntoTheProtocol) {
  // echo {} writes a JSON object with no id, which would be a stray line if it reached the
  // protocol.
  KernelResult r = kernels->evalRaw(lang(), pick("system('echo {}'); 1", "import os; os.system('echo {}'); 1"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.cells[0].num, 1);
  EXPECT_TRUE(kernels->started(lang()));
  KernelResult next = kernels->evalRaw(lang(), "2");
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_EQ(next.cells[0].num, 2);
}

TEST_P(RealKernel, RestartForgetsStateAndMemo) {
  ASSERT_TRUE(kernels->evalRaw(lang(), pick("kept <- 5", "kept = 5")).ok);
  // After restart the status reads "not started" and the variable set before it is unknown, so
  // evaluating it fails.
  kernels->restart(lang());
  EXPECT_EQ(kernels->status(lang()), std::string(langName(lang())) + "  not started");
  KernelResult gone = kernels->evalRaw(lang(), "kept");
  EXPECT_FALSE(gone.ok);
}

// A range reaches the kernel as every cell it names, its blanks as NA or
// None (NaN in a numeric array), whatever lies outside it: R itself counts 9
// values, 7 of them NA.
TEST_P(RealKernel, ARangeArrivesWithItsBlanks) {
  // A sheet backed by the shared kernels; only two of the nine cells in A2:A10 hold numbers.
  Sheet sheet;
  sheet.kernels = kernels;
  sheet.setInput(Ref{0, 0}, "x");
  sheet.setInput(Ref{1, 0}, "1");
  sheet.setInput(Ref{3, 0}, "4");
  const std::string f = pick("R", "PY");
  for (int round = 0; round < 2; ++round) {
    std::string message;
    // Builds =R("length(x)", A2:A10) or =PY("len(x)", A2:A10).
    Value n = evalExpression("=" + f + "(\"" + pick("length(x)", "len(x)") + "\", A2:A10)", &sheet, &message);
    EXPECT_EQ(n.num, 9) << message;
    Value blanks = evalExpression(
        "=" + f + "(\"" + pick("sum(is.na(x))", "sum(v is None or v != v for v in x)") + "\", A2:A10)", &sheet, &message);
    EXPECT_EQ(blanks.num, 7) << message;
    // A cell far outside the range is set before the second round, which must still see nine
    // cells, seven of them blank.
    sheet.setInput(Ref{99, 25}, "far away");
  }
}

// The name generator gives each instance an R or Python suffix.
INSTANTIATE_TEST_SUITE_P(Interpreters, RealKernel,
                         ::testing::Values(LangSetup{Lang::R, "Rscript"},
                                           LangSetup{Lang::Python, "/usr/bin/python3"}),
                         [](const auto& info) { return std::string(langName(info.param.lang)); });

// A separate registry using a Python from the test data that lacks numpy, pandas and matplotlib.
// Plain code works and the status says "no numpy"; np, a headed frame and plt each fail naming the
// missing module, while bound blocks arrive as lists and the kernel keeps running.
TEST(PythonWithoutSitePackages, AnswersPlainCodeAndNamesTheMissingModule) {
  Kernels kernels;
  kernels.kernelDir = testing::shimDir();
  kernels.pythonPath = testing::testData("python_without_site");
  KernelResult plain = kernels.evalRaw(Lang::Python, "sum([1, 2, 3])");
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.cells[0].num, 6);
  EXPECT_NE(kernels.status(Lang::Python).find("no numpy"), std::string::npos);
  KernelResult numpy = kernels.evalRaw(Lang::Python, "np.zeros(3)");
  EXPECT_FALSE(numpy.ok);
  EXPECT_NE(numpy.error.find("numpy module is not available"), std::string::npos) << numpy.error;
  Binding df = block("df", 2, 1, {Value::string("a"), Value::number(1)}, true);
  KernelResult frame = kernels.eval(Lang::Python, "df", {df});
  EXPECT_FALSE(frame.ok);
  EXPECT_NE(frame.error.find("pandas"), std::string::npos) << frame.error;
  KernelResult plot = kernels.evalRaw(Lang::Python, "plt.plot([1])");
  EXPECT_FALSE(plot.ok);
  EXPECT_NE(plot.error.find("matplotlib"), std::string::npos) << plot.error;
  // Bound blocks arrive as plain lists.
  Binding x = block("x", 2, 1, {Value::number(1), Value::number(2)});
  KernelResult list = kernels.eval(Lang::Python, "sum(x)", {x});
  ASSERT_TRUE(list.ok) << list.error;
  EXPECT_EQ(list.cells[0].num, 3);
  EXPECT_TRUE(kernels.started(Lang::Python));
}

}  // namespace
}  // namespace quern
