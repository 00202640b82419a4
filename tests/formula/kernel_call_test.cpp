// Kernel calls in formulas, against a stand-in kernel configured as the
// interpreter of all three languages (see data/formula_kernel.py): the
// bindings sent, the call limit, notes, failures, spills, plots and the memo.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "eval_support.h"
#include "formula/eval.h"
#include "kernel/kernels.h"
#include "kernel/protocol.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

// Runs kernel-call formulas through a Kernels object shared by the whole suite and checks the
// tagged values, notes, spills, plot paths and call counters they leave. The R, Python and Julia
// paths all name the one script under QUERN_TESTDATA, and the kernel directory is the kernels
// folder beside the executable at QUERN_EXE. SetUpTestSuite builds the Kernels once, SetUp points
// each test's fresh Sheet at it, and eval resets ctx before every formula so each assertion reads
// only the last call. The memo and the calls and memoHits counters outlive each test, so tests
// compare counters with values they captured earlier.
std::string shimDir() { return (fs::path(QUERN_EXE).parent_path() / "kernels").string(); }
std::string standIn() { return (fs::path(QUERN_TESTDATA) / "formula_kernel.py").string(); }

class KernelCall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once per suite so every test shares its memo and counters; TearDownTestSuite deletes
    // it and resets the pointer.
    kernels = new Kernels();
    kernels->kernelDir = shimDir();
    // All three languages reach the same script, so R, PY and JULIA calls differ only in the
    // language named in their notes, such as "R: ..." or "Python: ...".
    kernels->rPath = kernels->pythonPath = kernels->juliaPath = standIn();
    kernels->timeoutMs = 10000;
  }
  static void TearDownTestSuite() {
    delete kernels;
    kernels = nullptr;
  }
  void SetUp() override {
    sheet.kernels = kernels;
    // Only the plot test sets plotDir, so clearing it here keeps a directory set there from
    // reaching later tests.
    kernels->plotDir.clear();
  }

  // The formula's value as a tagged string; the context is kept in ctx.
  std::string eval(const std::string& formula) {
    // A fresh context means notes, kernelCalls and the spill fields hold only this formula's
    // results; the formula is evaluated as cell H20.
    ctx = EvalContext();
    return tagged(evalIn(&sheet, formula, "H20", &ctx));
  }

  static Kernels* kernels;
  Sheet sheet;
  EvalContext ctx;
};

Kernels* KernelCall::kernels = nullptr;

TEST_F(KernelCall, ArgumentsBecomeNamedBlocks) {
  fill(&sheet, {{"A1", "1"}, {"A2", "two"}, {"A3", "=1/0"}, {"B1", "TRUE"}, {"C1", "bindings"}});
  // Arguments after the code bind by position to x, y, z, u, v, w and then a7, a8, as the
  // eight-argument julia case shows; a DF call marks only its first block with df and h; code may
  // also come from a cell, as C1 does here.
  const struct {
    const char* formula;
    const char* want;
  } cases[] = {
      {"=R(\"bindings\")", "t:"},
      {"=R(\"bindings\", A1:A3)", "t:x:3x1[[1],[\"two\"],[{\"e\":\"#DIV/0!\"}]]"},
      {"=R(\"bindings\", A1:B2)", "t:x:2x2[[1,true],[\"two\",null]]"},
      {"=R(C1, A1)", "t:x:1x1[[1]]"},
      {"=R(\"bindings\", 1+1, \"s\", 1/0)", "t:x:1x1[[2]] y:1x1[[\"s\"]] z:1x1[[{\"e\":\"#DIV/0!\"}]]"},
      {"=PY(\"bindings\", A2)", "t:x:1x1[[\"two\"]]"},
      {"=RDF(\"bindings\", A1:B2)", "t:df:2x2h[[1,true],[\"two\",null]]"},
      {"=PYDF(\"shapes\", A1:B2, A1:A3, 5)", "t:df:2x2h y:3x1 z:1x1"},
      {"=JULIADF(\"shapes\", A1)", "t:df:1x1h"},
      {"=julia(\"shapes\", A1, A1, A1, A1, A1, A1, A1, A1)", "t:x:1x1 y:1x1 z:1x1 u:1x1 v:1x1 w:1x1 a7:1x1 a8:1x1"},
      // A range is every cell it names; a whole column or row stops at its
      // own last value.
      {"=R(\"shapes\", A1:Z1000)", "t:x:1000x26"},
      {"=R(\"shapes\", A5:A9)", "t:x:5x1"},
      {"=R(\"bindings\", A2:A4)", "t:x:3x1[[\"two\"],[{\"e\":\"#DIV/0!\"}],[null]]"},
      {"=R(\"shapes\", A1:A1048576, B1:C1048576, A1:XFD1, D1:D1048576)", "t:x:3x1 y:1x2 z:1x3 u:1x1"},
      {"=R(42)", "t:42"},
      {"=R(TRUE)", "t:TRUE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eval(c.formula), c.want) << c.formula;
    EXPECT_TRUE(ctx.notes.empty()) << c.formula;
  }
}

// Blanks inside a range reach the kernel as blanks, and a cell outside it
// changes nothing.
TEST_F(KernelCall, ARangeIsTheCellsItNamesWhereverTheOthersAre) {
  fill(&sheet, {{"A1", "x"}, {"A2", "1"}, {"A4", "4"}});
  const char* const formulas[] = {"=R(\"bindings\", A2:A10)", "=PY(\"shapes\", A1:A1048576, A3:B3)",
                                  "=JULIA(\"shapes\", A2:XFD2)"};
  const char* const wants[] = {"t:x:9x1[[1],[null],[4],[null],[null],[null],[null],[null],[null]]",
                               "t:x:4x1 y:1x2", "t:x:1x1"};
  // The second round places a value at Z100, outside every range, and expects the same shapes, so
  // a range's size does not follow the sheet's used area.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(formulas); ++i) EXPECT_EQ(eval(formulas[i]), wants[i]) << formulas[i];
    fill(&sheet, {{"Z100", "far away"}});
  }
  // A1:Z1000000 is 26 columns by 1000000 rows, 26000000 cells, above the 4194304-cell limit, so
  // the call yields #VALUE! with one note.
  EXPECT_EQ(eval("=R(\"shapes\", A1:Z1000000)"), "e:#VALUE!");
  ASSERT_EQ(ctx.notes.size(), 1u);
  EXPECT_EQ(ctx.notes[0], "a range of more than 4194304 cells is too large to read whole");
}

TEST_F(KernelCall, DataFrameFormOverTheUsedArea) {
  fill(&sheet, {{"A1", "a"}, {"B1", "b"}, {"C1", "c"}, {"D1", "d"}, {"D10", "9"}});
  // A1:C10 reads as 10 rows by 3 columns with a header, and D1:D10 as a plain 10x1 block.
  EXPECT_EQ(eval("=RDF(\"shapes\", A1:C10, D1:D10)"), "t:df:10x3h y:10x1");
}

TEST_F(KernelCall, ACallWithoutCodeIsAValueError) {
  for (const char* f : {"=R()", "=PY()", "=JULIADF()"}) {
    EXPECT_EQ(eval(f), "e:#VALUE!") << f;
    EXPECT_TRUE(ctx.notes.empty());
    // With no code argument the count stays at zero, so no call was counted.
    EXPECT_EQ(ctx.kernelCalls, 0);
  }
}

TEST_F(KernelCall, AnErrorAsCodePassesThroughWithoutARequest) {
  // Counters are captured first because earlier tests in the suite have already raised them.
  int calls = kernels->calls, hits = kernels->memoHits;
  EXPECT_EQ(eval("=R(1/0, A1)"), "e:#DIV/0!");
  EXPECT_EQ(eval("=PY(NA())"), "e:#N/A");
  EXPECT_EQ(kernels->calls, calls);
  EXPECT_EQ(kernels->memoHits, hits);
  EXPECT_TRUE(ctx.notes.empty());
}

// For example, repeated("R(\"1\")", 2) gives =R("1")+R("1").
std::string repeated(const char* call, int times) {
  std::string f = "=";
  for (int i = 0; i < times; ++i) f += (i ? "+" : "") + std::string(call);
  return f;
}

TEST_F(KernelCall, AtMostEightCallsInOneCell) {
  EXPECT_EQ(eval(repeated("R(\"1\")", 8)), "n:8");
  EXPECT_TRUE(ctx.notes.empty());
  EXPECT_EQ(ctx.kernelCalls, 8);

  EXPECT_EQ(eval(repeated("R(\"1\")", 9)), "e:#KERNEL!");
  EXPECT_EQ(ctx.notes, std::vector<std::string>{"too many kernel calls in one cell"});

  // Every call counts, whatever becomes of it, and the count is not given back.
  EXPECT_EQ(eval("=IFERROR(PY(\"fail\"),0)+" + repeated("R(\"1\")", 7).substr(1)), "n:7");
  // The failed PY counts as one of the eight, so eight calls are made and the seven successes sum
  // to 7.
  EXPECT_EQ(ctx.kernelCalls, 8);
  EXPECT_EQ(eval("=IFERROR(" + repeated("R(\"1\")", 9).substr(1) + ",R(\"1\"))"), "e:#KERNEL!");
  // Nine calls inside IFERROR plus its fallback make ten; the ninth and tenth both exceed the
  // limit, so even the fallback gives #KERNEL! and two notes are left.
  EXPECT_EQ(ctx.kernelCalls, 10);
  EXPECT_EQ(ctx.notes, (std::vector<std::string>{"too many kernel calls in one cell", "too many kernel calls in one cell"}));
}

TEST_F(KernelCall, PrintedOutputAndFailuresBecomeNotes) {
  const struct {
    const char* formula;
    const char* want;
    std::vector<std::string> notes;
  } cases[] = {
      {"=R(\"say:[1] 3\")", "n:1", {"R: [1] 3"}},
      {"=PY(\"say:hello world\")", "n:1", {"Python: hello world"}},
      {"=JULIA(\"say:j\")", "n:1", {"Julia: j"}},
      {"=PY(\"fail\")", "e:#KERNEL!", {"Python: it went wrong"}},
      {"=RDF(\"fail\", A1)", "e:#KERNEL!", {"R: it went wrong"}},
      {"=JULIA(\"failsay\")", "e:#KERNEL!", {"Julia: partial", "Julia: no"}},
      {"=IFERROR(R(\"fail\"), 3)", "n:3", {"R: it went wrong"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eval(c.formula), c.want) << c.formula;
    // Notes are compared whole and in order; a failing call can leave printed lines before its
    // error, as failsay does, and IFERROR replaces the value but keeps the note.
    EXPECT_EQ(ctx.notes, c.notes) << c.formula;
  }
}

TEST_F(KernelCall, AKernelThatWillNotStartGivesItsReason) {
  Kernels broken;
  broken.rPath = "/nonexistent/quern-interpreter";
  broken.kernelDir = "/nonexistent-dir";
  // The sheet is pointed at a local Kernels for this test only; the next SetUp points it back at
  // the shared one.
  sheet.kernels = &broken;
  EXPECT_EQ(eval("=R(\"1\")"), "e:#KERNEL!");
  ASSERT_EQ(ctx.notes.size(), 1u);
  EXPECT_EQ(ctx.notes[0], "R: cannot find the R kernel shim at /nonexistent-dir/quern_kernel.R");

  broken.kernelDir = shimDir();
  // The retry follows restart(Lang::R) with a shim directory that exists, and the second failure
  // names the interpreter path that was tried instead of the missing shim.
  broken.restart(Lang::R);
  EXPECT_EQ(eval("=R(\"1\")"), "e:#KERNEL!");
  ASSERT_EQ(ctx.notes.size(), 1u);
  EXPECT_EQ(ctx.notes[0].rfind("R: R would not start: ", 0), 0u) << ctx.notes[0];
  EXPECT_NE(ctx.notes[0].find(" (tried '/nonexistent/quern-interpreter')"), std::string::npos);
}

TEST_F(KernelCall, ABlockSpillsOnlyAsTheWholeFormula) {
  // As the whole formula the block gives its first value and spills all 3 x 2 = 6 values with one
  // name per column.
  EXPECT_EQ(eval("=R(\"block:3x2\")"), "n:1");
  EXPECT_EQ(ctx.spillRows, 3);
  EXPECT_EQ(ctx.spillCols, 2);
  std::vector<std::string> values;
  for (const Value& v : ctx.spill) values.push_back(tagged(v));
  EXPECT_EQ(values, (std::vector<std::string>{"n:1", "n:2", "n:3", "n:4", "n:5", "n:6"}));
  EXPECT_EQ(ctx.spillNames, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_NE(ctx.spillFrom, nullptr);

  // Inside a larger expression the call counts as its first value, 1, so both formulas give 2 and
  // leave no spill and no note.
  for (const char* f : {"=1+R(\"block:3x2\")", "=SUM(PY(\"block:1x4\"), 1)"}) {
    EXPECT_EQ(eval(f), "n:2") << f;
    EXPECT_EQ(ctx.spillRows, 0);
    EXPECT_TRUE(ctx.spill.empty());
    EXPECT_TRUE(ctx.spillNames.empty());
    EXPECT_EQ(ctx.spillFrom, nullptr);
    EXPECT_TRUE(ctx.notes.empty());
  }
}

TEST_F(KernelCall, SmallAndEmptyAnswersDoNotSpill) {
  const struct {
    const char* formula;
    const char* want;
  } cases[] = {
      {"=R(\"block:1x1\")", "n:1"},
      {"=R(\"empty\")", "empty"},
      {"=R(\"norows\")", "empty"},
      {"=PY(\"block:1x2\")", "n:1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eval(c.formula), c.want) << c.formula;
    // Of these cases only the 1x2 block spills; a 1x1 block and the empty answers do not.
    bool spilled = ctx.spillRows > 0;
    EXPECT_EQ(spilled, std::string(c.formula).find("1x2") != std::string::npos) << c.formula;
  }
}

TEST_F(KernelCall, PlotsAreNamedByTheRequestAndPlacedOnlyForTheWholeFormula) {
  kernels->plotDir = "/tmp/quern-plots-" + std::to_string(::getpid());
  // Rebuilding the request line that R("plot") sends and hashing it for Lang::R gives the
  // 16-hex-digit file name the plot is expected under.
  std::string line = encodeRequest(0, "plot", {}, "", kernels->plotWidth, kernels->plotHeight, false);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(hashRequest(Lang::R, line)));

  EXPECT_EQ(eval("=R(\"plot\")"), "t:[plot]");
  EXPECT_EQ(ctx.plotPath, kernels->plotDir + "/" + name);
  EXPECT_EQ(ctx.plotWidth, 720);
  EXPECT_EQ(ctx.plotHeight, 460);
  EXPECT_NE(ctx.spillFrom, nullptr);
  EXPECT_EQ(ctx.spillRows, 0);
  EXPECT_TRUE(ctx.notes.empty());

  // Joined to "!" the plot is no longer the whole formula, so no path is placed and a note
  // explains why.
  EXPECT_EQ(eval("=R(\"plot\")&\"!\""), "t:[plot]!");
  EXPECT_EQ(ctx.plotPath, "");
  EXPECT_EQ(ctx.notes, std::vector<std::string>{"a plot drawn inside a larger expression was not placed"});

  // Without a plot directory the kernel is given no file to draw into (the
  // memo, keyed without the directory, is cleared first).
  kernels->plotDir.clear();
  kernels->invalidate();
  EXPECT_EQ(eval("=R(\"plot\")"), "t:no plot path");
  EXPECT_EQ(ctx.plotPath, "");
}

TEST_F(KernelCall, TheMemoAnswersARepeatedCall) {
  fill(&sheet, {{"A1", "4"}});
  std::string first = eval("=PY(\"count\", A1)");
  int calls = kernels->calls, hits = kernels->memoHits;
  EXPECT_EQ(eval("=PY(\"count\", A1)"), first);
  EXPECT_EQ(kernels->calls, calls);
  EXPECT_EQ(kernels->memoHits, hits + 1);

  // A changed bound value is a new request.
  sheet.setInput(at("A1"), "5");
  EXPECT_NE(eval("=PY(\"count\", A1)"), first);
  EXPECT_EQ(kernels->calls, calls + 1);

  // A failure is never kept.
  eval("=PY(\"fail\")");
  eval("=PY(\"fail\")");
  // Three new calls: one for the changed A1 and one for each failure, since neither failure is
  // answered from the memo.
  EXPECT_EQ(kernels->calls, calls + 3);
}

TEST_F(KernelCall, RecalculationSpillsAndNotesAgainstTheCell) {
  // A1 spills 2 x 3 values into A1:C2, so C2 holds 6 and A5 sums 1 to 6 to get 21; sheet notes
  // carry the cell's address in front.
  fill(&sheet, {{"A1", "=R(\"block:2x3\")"}, {"A4", "=R(\"say:hi\")"}, {"A5", "=SUM(A1:C2)"}});
  EXPECT_EQ(tagged(sheet.value(at("C2"))), "n:6");
  EXPECT_EQ(tagged(sheet.value(at("A5"))), "n:21");
  ASSERT_NE(sheet.spillAt(at("A1")), nullptr);
  EXPECT_EQ(sheet.spillAt(at("A1"))->names, (std::vector<std::string>{"c1", "c2", "c3"}));
  bool noted = false;
  for (const std::string& n : sheet.notes) noted |= n == "A4: R: hi";
  EXPECT_TRUE(noted);
}

}  // namespace
}  // namespace quern
