#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <thread>
#include <utility>

#include "formula/formula.h"
#include "recalc/recalc_state.h"
#include "sheet/sheet.h"
#include "support/refs.h"

namespace quern {
namespace {

using testing::at;

// A sheet filled with auto-recalculation off, so tests drive the passes.
void fill(Sheet& sheet, std::initializer_list<std::pair<const char*, const char*>> inputs) {
  sheet.autoRecalc = false;
  for (const auto& [name, input] : inputs) sheet.setInput(at(name), input);
}

// "5", "t:text", "#CIRCULAR!", "" (empty), "TRUE" -- expectations read as a table.
std::string shown(const Sheet& sheet, const std::string& name) {
  Value v = sheet.value(at(name));
  return v.isText() ? "t:" + v.text : v.display(-1);
}

void expectShown(const Sheet& sheet, std::initializer_list<std::pair<const char*, const char*>> cells) {
  for (const auto& [name, want] : cells) EXPECT_EQ(shown(sheet, name), want) << name;
}

TEST(Recalc, ChainIsOrderedByReferences) {
  Sheet sheet;
  fill(sheet, {{"A1", "=B1+1"}, {"B1", "=C1*2"}, {"C1", "5"}});
  EXPECT_FALSE(sheet.recalcOnce());
  expectShown(sheet, {{"A1", "11"}, {"B1", "10"}, {"C1", "5"}});
}

TEST(Recalc, LongChainAgainstKeyOrder) {
  Sheet sheet;
  sheet.autoRecalc = false;
  // Each cell reads the one below and to the right, so key order is wrong throughout.
  for (int i = 0; i < 200; ++i) sheet.setInput(Ref{i, i}, "=" + refName(Ref{i + 1, i + 1}) + "+1");
  sheet.setInput(Ref{200, 200}, "1");
  EXPECT_FALSE(sheet.recalcOnce());
  EXPECT_EQ(sheet.value(Ref{0, 0}).num, 201);
}

TEST(Recalc, CyclesAndWhatStandsBehindThem) {
  Sheet sheet;
  fill(sheet, {{"A1", "=B1"},
               {"B1", "=A1"},
               {"C1", "=A1+1"},
               {"D1", "=1"},
               {"E1", "=C1*2"},
               {"F1", "=G1+D1"},
               {"G1", "=F1+E1"},
               {"H1", "=SUM(D1:D3)"},
               {"A2", "=A2+1"},
               {"B2", "=A2"},
               {"C2", "=R(\"1\")+A1"}});
  sheet.recalc();
  expectShown(sheet, {{"A1", "#CIRCULAR!"},
                      {"B1", "#CIRCULAR!"},
                      {"C1", "#CIRCULAR!"},
                      {"D1", "1"},
                      {"E1", "#CIRCULAR!"},
                      {"F1", "#CIRCULAR!"},
                      {"G1", "#CIRCULAR!"},
                      {"H1", "1"},
                      {"A2", "#CIRCULAR!"},
                      {"B2", "#CIRCULAR!"},
                      {"C2", "#CIRCULAR!"}});
  EXPECT_TRUE(sheet.notes.empty());  // formulas behind a cycle are never evaluated
}

TEST(Recalc, BreakingACycleRecomputes) {
  Sheet sheet;
  fill(sheet, {{"A1", "=B1"}, {"B1", "=A1"}, {"C1", "=B1*3"}});
  sheet.recalc();
  sheet.autoRecalc = true;
  sheet.setInput(at("B1"), "4");
  expectShown(sheet, {{"A1", "4"}, {"B1", "4"}, {"C1", "12"}});
}

TEST(Recalc, SyntaxErrorsAndConstantsLeftAlone) {
  Sheet sheet;
  fill(sheet, {{"A1", "=1+"}, {"B1", "="}, {"C1", "=A1"}, {"D1", "'=2"}});
  sheet.recalc();
  expectShown(sheet, {{"A1", "#SYNTAX!"}, {"B1", "t:="}, {"C1", "#SYNTAX!"}, {"D1", "t:=2"}});
}

TEST(Recalc, ArraySpillsFromItsAnchor) {
  Sheet sheet;
  fill(sheet, {{"E1", "1"}, {"F1", "2"}, {"G1", "3"}, {"E2", "4"}, {"F2", "5"}, {"G2", "6"},
               {"B2", "=TRANSPOSE(E1:G2)"}});
  sheet.recalc();
  expectShown(sheet, {{"B2", "1"}, {"C2", "4"}, {"B3", "2"}, {"C3", "5"}, {"B4", "3"}, {"C4", "6"},
                      {"D4", ""}, {"B5", ""}});
  const Spill* spill = sheet.spillAt(at("C4"));
  ASSERT_NE(spill, nullptr);
  EXPECT_EQ(rangeName(spill->area), "B2:C4");
  EXPECT_EQ(sheet.usedRows, 4);

  // A typed cell inside the area blocks the spill at the next recalculation.
  sheet.setInput(at("C3"), "x");
  EXPECT_NE(sheet.spillAt(at("C4")), nullptr);  // not yet
  sheet.recalc();
  expectShown(sheet, {{"B2", "#SPILL!"}, {"C3", "t:x"}, {"B3", ""}, {"C4", ""}});
  EXPECT_TRUE(sheet.spills.empty());
  EXPECT_TRUE(sheet.spillIndex.empty());

  // Clearing the blocker lets it spill again.
  sheet.clearCell(at("C3"));
  sheet.recalc();
  expectShown(sheet, {{"B2", "1"}, {"C3", "5"}});
}

TEST(Recalc, AttributeOnlyCellsAndOtherSpillsDoNotBlock) {
  Sheet sheet;
  fill(sheet, {{"E1", "1"}, {"F1", "2"}, {"A1", "=TRANSPOSE(E1:F1)"}});
  sheet.edit(at("A2")).bold = true;
  sheet.recalc();
  expectShown(sheet, {{"A1", "1"}, {"A2", "2"}});
}

TEST(Recalc, SpillPastTheLastRowOrColumn) {
  Sheet sheet;
  fill(sheet, {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"A1048576", "=TRANSPOSE(A1:B1)"},
               {"XFD2", "=TRANSPOSE(A1:A2)"}, {"XFC3", "=TRANSPOSE(A1:A2)"}});
  sheet.recalc();
  expectShown(sheet, {{"A1048576", "#SPILL!"}, {"XFD2", "#SPILL!"}, {"XFC3", "1"}, {"XFD3", "3"}});
  EXPECT_EQ(sheet.spillAt(at("A1048576")), nullptr);
  EXPECT_EQ(sheet.spillAt(at("XFD2")), nullptr);
}

TEST(Recalc, OneByOneArrayMakesNoSpill) {
  Sheet sheet;
  fill(sheet, {{"A1", "7"}, {"B1", "=TRANSPOSE(A1)"}});
  sheet.recalc();
  expectShown(sheet, {{"B1", "7"}});
  EXPECT_TRUE(sheet.spills.empty());
}

TEST(Recalc, ArrayInsideALargerExpressionDoesNotSpill) {
  Sheet sheet;
  fill(sheet, {{"A1", "1"}, {"B1", "2"}, {"C3", "=TRANSPOSE(A1:B1)+10"}});
  sheet.recalc();
  expectShown(sheet, {{"C3", "11"}, {"C4", ""}});
  EXPECT_TRUE(sheet.spills.empty());
}

// The spill is installed at the end of a pass, so its readers see it in the next.
TEST(Recalc, NewSpillReachesReadersInTheSecondPass) {
  Sheet sheet;
  fill(sheet, {{"E5", "1"}, {"F5", "2"}, {"G5", "3"}, {"A1", "=TRANSPOSE(E5:G5)"}, {"C1", "=SUM(A1:A3)"}});
  EXPECT_TRUE(sheet.recalcOnce());
  expectShown(sheet, {{"A1", "1"}, {"C1", "1"}, {"A3", "3"}});
  EXPECT_FALSE(sheet.recalcOnce());
  expectShown(sheet, {{"C1", "6"}});
  Sheet again;
  fill(again, {{"E5", "1"}, {"F5", "2"}, {"G5", "3"}, {"A1", "=TRANSPOSE(E5:G5)"}, {"C1", "=SUM(A1:A3)"}});
  again.recalc();
  expectShown(again, {{"C1", "6"}});
}

// A spill that keeps its size but changes its values: readers ordered after
// the anchor see the new values in the same pass.
TEST(Recalc, ReadersOfAChangedSpillAreNotLeftStale) {
  Sheet sheet;
  fill(sheet, {{"E5", "1"}, {"F5", "2"}, {"G5", "3"}, {"A1", "=TRANSPOSE(E5:G5)"}, {"C1", "=SUM(A1:A3)"},
               {"D1", "=A3*10"}});
  sheet.recalc();
  expectShown(sheet, {{"C1", "6"}, {"D1", "30"}});
  sheet.autoRecalc = true;
  sheet.setInput(at("G5"), "30");
  expectShown(sheet, {{"A3", "30"}, {"C1", "33"}, {"D1", "300"}});
}

TEST(Recalc, SpillThatShrinksOrGoes) {
  Sheet sheet;
  fill(sheet, {{"E1", "1"}, {"F1", "2"}, {"G1", "3"}, {"A1", "=TRANSPOSE(E1:G1)"}, {"C1", "=COUNT(A1:A5)"}});
  sheet.recalc();
  expectShown(sheet, {{"C1", "3"}});
  sheet.autoRecalc = true;
  sheet.setInput(at("A1"), "=TRANSPOSE(E1:F1)");
  expectShown(sheet, {{"A2", "2"}, {"A3", ""}, {"C1", "2"}});
  sheet.setInput(at("A1"), "=E1");
  expectShown(sheet, {{"A2", ""}, {"C1", "1"}});
  EXPECT_TRUE(sheet.spills.empty());
}

TEST(Recalc, ConstantOverAnAnchorRemovesTheSpillAtOnce) {
  Sheet sheet;
  fill(sheet, {{"E1", "1"}, {"F1", "2"}, {"A1", "=TRANSPOSE(E1:F1)"}});
  sheet.recalc();
  sheet.setInput(at("A1"), "9");
  EXPECT_TRUE(sheet.spills.empty());
  expectShown(sheet, {{"A1", "9"}, {"A2", ""}});
}

TEST(Recalc, NoFormulas) {
  Sheet sheet;
  fill(sheet, {{"A1", "1"}});
  EXPECT_FALSE(sheet.recalcOnce());
  Spill leftover;
  leftover.area = Range{at("B1"), at("B3")};
  leftover.rows = 3;
  leftover.cols = 1;
  leftover.values.resize(3);
  sheet.spills[cellKey(at("B1"))] = leftover;
  sheet.rebuildSpillIndex();
  sheet.rebuildBounds();
  EXPECT_EQ(sheet.usedRows, 3);
  EXPECT_TRUE(sheet.recalcOnce());
  EXPECT_TRUE(sheet.spills.empty());
  EXPECT_TRUE(sheet.spillIndex.empty());
  EXPECT_EQ(sheet.usedRows, 1);
  EXPECT_FALSE(sheet.recalcOnce());
}

// A dependency through a spill turns into a cycle once the spill exists; the
// passes stop after three whatever happens.
TEST(Recalc, CycleThroughASpillEnds) {
  Sheet sheet;
  fill(sheet, {{"A1", "=TRANSPOSE(B5:D5)"}, {"B5", "=A2+1"}, {"C5", "2"}, {"D5", "3"}});
  sheet.recalc();
  EXPECT_EQ(sheet.value(at("C5")).num, 2);
  for (const char* name : {"A1", "B5"}) {
    Value v = sheet.value(at(name));
    EXPECT_TRUE(v.isNumber() || v.text == "#CIRCULAR!") << name;
  }
}

TEST(Recalc, WholeColumnAndLargeSparseReferences) {
  Sheet sheet;
  fill(sheet, {{"A1", "=B1+1"}, {"B1", "=C7+1"}, {"C7", "=D3*2"}, {"D3", "4"},
               {"Z1", "=SUM(A1:C1048576)"}, {"Y1", "=SUM(A1:XFD1048576)"}});
  sheet.setInput(Ref{999, 0}, "=D3");
  EXPECT_FALSE(sheet.recalcOnce());
  expectShown(sheet, {{"C7", "8"}, {"B1", "9"}, {"A1", "10"}, {"A1000", "4"}, {"Z1", "31"}});
  EXPECT_EQ(shown(sheet, "Y1"), "#CIRCULAR!");  // it reads itself
}

// A range over its own cell would feed the formula its previous value, so
// the result would grow at each recalculation; it counts as a cycle.
TEST(Recalc, RangeOverItsOwnCellIsACycle) {
  Sheet sheet;
  fill(sheet, {{"A1", "1"}, {"A2", "2"}, {"A3", "=SUM(A1:A5)"}, {"B1", "=A3+1"}, {"B2", "=B2"},
               {"C1", "=SUM(A1:A2)"}, {"C2", "=SUM(C2:D2)+1"}});
  for (int i = 0; i < 2; ++i) {
    sheet.recalc();
    expectShown(sheet, {{"A3", "#CIRCULAR!"}, {"B1", "#CIRCULAR!"}, {"B2", "#CIRCULAR!"},
                        {"C1", "3"}, {"C2", "#CIRCULAR!"}});
  }
}

TEST(Recalc, LargeSparseReferenceFollowsSpills) {
  Sheet sheet;
  fill(sheet, {{"E1", "1"}, {"F1", "2"}, {"G1", "3"}, {"B500", "=TRANSPOSE(E1:G1)"},
               {"A1", "=SUM(B1:B100000)"}});
  sheet.recalc();
  expectShown(sheet, {{"A1", "6"}});
  sheet.autoRecalc = true;
  sheet.setInput(at("G1"), "30");
  expectShown(sheet, {{"A1", "33"}});
}

TEST(Recalc, NotesCarryTheCellName) {
  Sheet sheet;
  fill(sheet, {{"B2", "=R(\"1\")"}});
  sheet.recalc();
  ASSERT_FALSE(sheet.notes.empty());
  EXPECT_THAT(sheet.notes[0], ::testing::StartsWith("B2: R()"));
  EXPECT_EQ(shown(sheet, "B2"), "#KERNEL!");
}

TEST(Recalc, ChangesRecalculateWhenAutomatic) {
  Sheet sheet;
  sheet.setInput(at("A1"), "2");
  sheet.setInput(at("B1"), "=A1*A2");
  sheet.setInput(at("A2"), "5");
  expectShown(sheet, {{"B1", "10"}});
  sheet.clearCell(at("A2"));
  expectShown(sheet, {{"B1", "0"}});
  sheet.setInput(at("A2"), "3");
  sheet.clearRange(Range{at("A2"), at("A1")});
  expectShown(sheet, {{"B1", "0"}});
  sheet.autoRecalc = false;
  sheet.setInput(at("A1"), "4");
  sheet.setInput(at("A2"), "4");
  expectShown(sheet, {{"B1", "0"}});  // stale until recalculated
  sheet.recalc();
  expectShown(sheet, {{"B1", "16"}});
}

TEST(FormulaCache, CompilesEachTextOnce) {
  Sheet sheet;
  const Formula& a = sheet.compile("=A1+1");
  EXPECT_EQ(&sheet.compile("=A1+1"), &a);
  EXPECT_NE(&sheet.compile("=A1+2"), &a);
  const Formula& bad = sheet.compile("=1+");
  EXPECT_FALSE(bad.root);
  EXPECT_EQ(&sheet.compile("=1+"), &bad);
}

// Formulas that differ only in where they stand share one compilation, and
// each still reads its own row; absolute parts stay put.
TEST(SharedFormulas, CompiledOnceEvaluatedPerCell) {
  Sheet sheet;
  sheet.autoRecalc = false;
  const int n = 10000;
  for (int r = 0; r < n; ++r) {
    std::string row = std::to_string(r + 1);
    sheet.setInput(Ref{r, 0}, std::to_string(r));
    sheet.setInput(Ref{r, 1}, "1");
    sheet.setInput(Ref{r, 2}, "=A" + row + "*2+B" + row + "+$A$2");
    sheet.setInput(Ref{r, 3}, r == 0 ? "=C1" : "=D" + std::to_string(r) + "+C" + row);
  }
  sheet.setInput(Ref{n, 2}, "=SUM(C1:C" + std::to_string(n) + ")");
  sheet.recalc();
  EXPECT_EQ(recalcStateOf(sheet).byKey.size(), 4u);  // C, D's first, D's others, the SUM
  double total = 0;
  for (int r = 0; r < n; ++r) {
    ASSERT_EQ(sheet.value(Ref{r, 2}).num, 2.0 * r + 2) << r;
    total += 2.0 * r + 2;
    ASSERT_EQ(sheet.value(Ref{r, 3}).num, total) << r;
  }
  EXPECT_EQ(sheet.value(Ref{n, 2}).num, total);
}

// A relative reference that moved past the sheet's edge is not the same
// formula: only the text typed at each cell decides what it reads.
TEST(SharedFormulas, KeyFollowsTheTokens) {
  struct Case { const char* a; Ref at; const char* b; Ref bt; bool same; } cases[] = {
      {"=A1*2", Ref{0, 1}, "=A2*2", Ref{1, 1}, true},
      {"=A1*2", Ref{0, 1}, "=A2*2", Ref{2, 1}, false},
      {"=$A$1*2", Ref{0, 1}, "=$A$1*2", Ref{5, 9}, true},
      {"=LOG10(A1)", Ref{0, 1}, "=LOG11(A2)", Ref{1, 1}, false},
      {"=\"A1\"&A1", Ref{0, 1}, "=\"A1\"&A2", Ref{1, 1}, true},
      {"=\"A1\"&A1", Ref{0, 1}, "=\"A2\"&A2", Ref{1, 1}, false},
      {"=SUM(A1:A3)", Ref{0, 1}, "=SUM(A2:A4)", Ref{1, 1}, true},
      {"=1.0+A1", Ref{0, 1}, "=1+A2", Ref{1, 1}, true},
      {"=1+", Ref{0, 1}, "=1+", Ref{1, 1}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sharedKey(c.a, c.at) == sharedKey(c.b, c.bt), c.same) << c.a << " " << c.b;
}

// Down a column each formula is first tried as the one above it moved: it
// is taken only when its text is exactly that, and every cell ends with the
// compilation its own text keys to.
TEST(SharedFormulas, TheFormulaAboveIsTakenOnlyWhenMovedExactly) {
  const struct {
    const char* text;  // in column B, one row each
    double value;      // column A holds the row's number
  } cases[] = {
      {"=A1*2+1", 3},         {"=A2*2+1", 5},          {"=A3*2+2", 8},
      {"=a4*2+2", 10},        {"=A5*2+2 ", 12},        {"=A6+$A$1", 7},
      {"=A7+$A$2", 9},        {"=A8+$A$2", 10},        {"=LOG10(A9*100)", 2 + std::log10(9.0)},
      {"=LOG10(A10*100)", 3}, {"=A11&\"A11\"", 0},     {"=A12&\"A11\"", 0},
      {"=A13&\"A13\"", 0},    {"= A14+1", 15},         {"= A15+1", 16},
      {"=A16+B15", 32},       {"=A17+B16", 49},        {"=A18+B18", 0},
  };
  Sheet sheet;
  for (int32_t r = 0; r < int32_t(std::size(cases)); ++r) {
    sheet.setInput(Ref{r, 0}, std::to_string(r + 1));
    sheet.setInput(Ref{r, 1}, cases[r].text);
  }
  sheet.recalc();
  const RecalcState& state = recalcStateOf(sheet);
  for (int32_t r = 0; r < int32_t(std::size(cases)); ++r) {
    const Ref cell{r, 1};
    const SharedFormula* f = sharedOf(state, cellKey(cell));
    ASSERT_NE(f, nullptr) << cases[r].text;
    EXPECT_EQ(f->key, sharedKey(cases[r].text, cell)) << cases[r].text;
    const Value v = sheet.value(cell);
    if (v.isNumber()) EXPECT_NEAR(v.num, cases[r].value, 1e-12) << cases[r].text;
  }
  EXPECT_EQ(sheet.value(at("B11")).text, "11A11");
  EXPECT_EQ(sheet.value(at("B12")).text, "12A11");
  EXPECT_EQ(sheet.value(at("B13")).text, "13A13");
  EXPECT_TRUE(sheet.value(at("B18")).isError());  // reads itself
}

TEST(FormulaCache, SurvivesMoves) {
  Sheet sheet;
  fill(sheet, {{"A1", "=2+3"}});
  sheet.recalc();
  Sheet moved = std::move(sheet);
  moved.recalc();
  expectShown(moved, {{"A1", "5"}});
}

TEST(UsesKernel, Table) {
  Sheet sheet;
  fill(sheet, {{"A1", "=R(\"mean(x)\", B1:B3)"}, {"A2", "=py(\"1\")+1"}, {"A3", "=SUM(B1:B3)"},
               {"A4", "R(\"x\")"}, {"A5", "="}, {"A6", "=R("}});
  struct Case {
    const char* cell;
    bool uses;
  } cases[] = {{"A1", true}, {"A2", true}, {"A3", false}, {"A4", false}, {"A5", false}, {"A6", true},
               {"A7", false}};
  for (const Case& c : cases) EXPECT_EQ(sheet.usesKernel(at(c.cell)), c.uses) << c.cell;
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// The clock's functions change with no cell changing: an edit anywhere
// reruns them and what reads them.
TEST(Recalc, VolatileFormulasRunOnEveryRecalculation) {
  Sheet sheet;
  fill(sheet, {{"A1", "=NOW()"}, {"A2", "=A1*86400"}, {"B1", "=1+1"}});
  sheet.recalc();
  const double first = sheet.value(at("A1")).num, firstReader = sheet.value(at("A2")).num;
  EXPECT_EQ(sheet.value(at("A1")).date, DateKind::DateTime);
  // The serial resolves about a microsecond; wait well past that.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sheet.setInput(at("C1"), "5");  // reaches no formula
  sheet.recalcChanged();
  EXPECT_GT(sheet.value(at("A1")).num, first);
  EXPECT_GT(sheet.value(at("A2")).num, firstReader);
  EXPECT_EQ(shown(sheet, "B1"), "2");
}

}  // namespace
}  // namespace quern
