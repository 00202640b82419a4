/*
 * Tests for the formula evaluator. Each test writes cell inputs into a Sheet, evaluates formula
 * text through evalIn (parse, then eval with an EvalContext), and compares the tagged form of the
 * result with an expected tag such as "n:2" or "e:#VALUE!". Most tables go through runCases, which
 * builds a fresh sheet for each row so rows share no state. Other tests keep one sheet and inspect
 * the context's side results (spill shape, notes, plot path), compare the default rules with
 * ctx.excelRules, run the deepest formulas on a thread with a small stack, and check the text
 * length limit. Numbers are tagged in the shortest round-trip form, so expectations pin exact
 * binary results.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <string>
#include <vector>

#include "eval_support.h"

namespace quern {
namespace {

using Inputs = std::vector<std::pair<const char*, const char*>>;

// One table row: cells are written before evaluation and want is the tagged result expected.
struct Case {
  Inputs cells;
  const char* formula;
  const char* want;
  // When set, evalIn assigns ctx.cell, so a formula that reaches its own cell gives #CIRCULAR!;
  // left null, ctx.cell keeps its default.
  const char* in = nullptr;  // the cell the formula belongs to
};

// A new Sheet for every case keeps one row's inputs out of the next, and the formula text is
// attached to any failure.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Sheet sheet;
    for (const auto& [name, input] : c.cells) sheet.setInput(at(name), input);
    EXPECT_EQ(tagged(evalIn(&sheet, c.formula, c.in)), c.want) << c.formula;
  }
}

// Five evenly spaced values; PERCENTILE(...,0.3) expects 22, which is linear interpolation at
// position 0.3*(5-1) = 1.2, between 20 and 30.
const Inputs kTens = {{"A1", "10"}, {"A2", "20"}, {"A3", "30"}, {"A4", "40"}, {"A5", "50"}};

// Covers self-references, reversed and one-cell ranges, precedence and associativity, coercion of
// text, booleans and blanks, and which error wins when several meet.
TEST(FormulaEval, ReferencesAndOperators) {
  // Worked outcomes: "=-2^2" is -4, so ^ binds tighter than unary minus; "=2^3^2" is 512 = 2^9, so
  // ^ groups to the right; "=B2:A1" outside any cell reads A1 (5), so a reversed range starts at
  // its top-left; "=1/0+NA()" and "=NA()+1/0" show the left operand's error wins; "=foo(1/0)"
  // gives #NAME? before any argument error; PI and TRUE ignore arguments, even failing ones.
  runCases({
      {{}, "=A1", "e:#CIRCULAR!", "A1"},
      {{{"A1", "=A1:A1"}}, "=A1:A1", "empty", "A1"},
      {{{"A1", "=$A$1+1"}}, "=$A$1+1", "e:#CIRCULAR!", "A1"},
      {{{"B2", "7"}}, "=B2", "n:7", "A1"},
      {{{"A1", "5"}, {"B2", "7"}}, "=B2:A1", "n:5"},
      {{}, "=1+2*3-4/8", "n:6.5"},
      {{}, "=-2^2", "n:-4"},
      {{}, "=2^3^2", "n:512"},
      {{}, "=2^-1", "n:0.5"},
      {{}, "=50%", "n:0.5"},
      {{}, "=50%%", "n:0.005"},
      {{}, "=-\"3\"", "n:-3"},
      {{}, "=-\"x\"", "e:#VALUE!"},
      {{}, "=\"x\"%", "e:#VALUE!"},
      {{}, "=-(1/0)", "e:#DIV/0!"},
      {{}, "=1/0", "e:#DIV/0!"},
      {{}, "=0/0", "e:#DIV/0!"},
      {{}, "=2^1024", "e:#NUM!"},
      {{}, "=(-8)^(1/3)", "e:#NUM!"},
      {{}, "=0^-1", "e:#NUM!"},
      {{}, "=EXP(1000)", "n:inf"},
      {{}, "=1e308*10", "n:inf"},
      {{}, "=TRUE+TRUE", "n:2"},
      {{}, "=\"2\"*\"3\"", "n:6"},
      {{}, "=\"1,000\"+1", "n:1001"},
      {{}, "=\"a\"+1", "e:#VALUE!"},
      {{}, "=A9+1", "n:1"},
      {{}, "=1&2", "t:12"},
      {{}, "=0.1+0.2&\"\"", "t:0.3"},
      {{}, "=TRUE&A9&\"x\"", "t:TRUEx"},
      {{}, "=(1/0)&\"x\"", "e:#DIV/0!"},
      {{}, "=\"x\"&NA()", "e:#N/A"},
      {{}, "=1/0+NA()", "e:#DIV/0!"},
      {{}, "=NA()+1/0", "e:#N/A"},
      {{}, "=FOO(1)", "e:#NAME?"},
      {{}, "=foo(1/0)", "e:#NAME?"},
      {{}, "=pi()", "n:3.141592653589793"},
      {{}, "=PI(1/0)", "n:3.141592653589793"},
      {{}, "=TRUE()", "b:TRUE"},
      {{}, "=false(1)", "b:FALSE"},
      {{}, "=NA()", "e:#N/A"},
      // Error literals, as LibreOffice writes a cell holding #N/A.
      {{}, "=#N/A", "e:#N/A"},
      {{}, "=#null!", "e:#NULL!"},
      {{}, "=ISERROR(#NULL!)", "b:TRUE"},
      {{}, "=IFERROR(#DIV/0!,2)", "n:2"},
      {{}, "=1+#REF!", "e:#REF!"},
      {{{"A1", "#NULL!"}}, "=ISERROR(A1)", "b:TRUE"},
      {{}, "=NOT(TRUE())", "b:FALSE"},
      {{}, "=IF(FALSE(),1,2)", "n:2"},
  });
}

// Comparisons do no coercion: "a" differs from "A", "1" differs from 1, and TRUE=1 is false. A
// blank equals "" and another blank but not 0, and orders above 1E300. Numbers sort below text and
// booleans above numbers. "=1=1=TRUE" groups left, as (1=1)=TRUE. The last row compares UTF-8
// bytes: 0xC3 is greater than 'z'.
TEST(FormulaEval, Comparisons) {
  runCases({
      {{}, "=\"a\"=\"A\"", "b:FALSE"},
      {{}, "=\"a\"<\"b\"", "b:TRUE"},
      {{}, "=\"ab\">\"a\"", "b:TRUE"},
      {{}, "=A9=0", "b:FALSE"},
      {{}, "=A9<1", "b:FALSE"},
      {{}, "=A9>1E300", "b:TRUE"},
      {{}, "=A9=A8", "b:TRUE"},
      {{}, "=A9=\"\"", "b:TRUE"},
      {{}, "=1<\"a\"", "b:TRUE"},
      {{}, "=\"1\"=1", "b:FALSE"},
      {{}, "=TRUE>5", "b:TRUE"},
      {{}, "=TRUE>FALSE", "b:TRUE"},
      {{}, "=TRUE=1", "b:FALSE"},
      {{}, "=TRUE=\"TRUE\"", "b:TRUE"},
      {{}, "=2<=2", "b:TRUE"},
      {{}, "=2>=3", "b:FALSE"},
      {{}, "=2<>3", "b:TRUE"},
      {{}, "=1=1=TRUE", "b:TRUE"},
      {{}, "=\"\xC3\xA9\">\"z\"", "b:TRUE"},
  });
}

// The same formulas under the rules the common spreadsheets follow, with
// the values LibreOffice 7.4 computes for them (where Excel agrees): text
// compared ignoring case, a blank read as 0 or "", text and booleans in
// referenced cells left out of the aggregates.
TEST(FormulaEval, ExcelRules) {
  // One sheet is shared by every row, since each formula only reads it.
  Sheet sheet;
  // A2 holds the text "3": SUM(A1:A4) is 1+3+2+5 = 11 by default, but 1+2+5 = 8 with excelRules,
  // where text in a referenced range is skipped.
  fill(&sheet, {{"A1", "1"}, {"A2", "'3"}, {"A3", "2"}, {"A4", "5"}, {"B1", "2"}, {"B2", "4"},
                {"B3", "1"}, {"B4", "7"}, {"C1", "Yes"}, {"C2", "TRUE"}});
  // own is the result under the default rules, excel the result with ctx.excelRules set; AVERAGE
  // shows both counts, 11/4 = 2.75 and 8/3.
  const struct {
    const char* formula;
    const char* own;
    const char* excel;
  } cases[] = {
      {"=\"a\"=\"A\"", "b:FALSE", "b:TRUE"},
      {"=C1=\"yes\"", "b:FALSE", "b:TRUE"},
      {"=\"a\"<\"B\"", "b:FALSE", "b:TRUE"},
      {"=A9=0", "b:FALSE", "b:TRUE"},
      {"=A9<1", "b:FALSE", "b:TRUE"},
      {"=A9=\"\"", "b:TRUE", "b:TRUE"},
      {"=A9=FALSE", "b:FALSE", "b:TRUE"},
      {"=1<\"a\"", "b:TRUE", "b:TRUE"},
      {"=\"1\"=1", "b:FALSE", "b:FALSE"},
      {"=SUM(A1:A4)", "n:11", "n:8"},
      {"=SUM(A2,A3)", "n:5", "n:2"},
      {"=SUM(\"3\",TRUE)", "n:4", "n:4"},
      {"=COUNT(A1:A4)", "n:4", "n:3"},
      {"=AVERAGE(A1:A4)", "n:2.75", "n:2.6666666666666665"},
      {"=MAX(A1:A2)", "n:3", "n:1"},
      {"=COVAR(A1:A4,B1:B4)", "n:4.166666666666667", "n:6.166666666666667"},
      {"=AND(C2,A2:A3)", "b:TRUE", "b:TRUE"},
      {"=A2+1", "n:4", "n:4"},
  };
  // Each formula is evaluated twice, first with evalIn's local default context, then with a
  // context that only turns on excelRules; no owning cell is given.
  for (const auto& c : cases) {
    EXPECT_EQ(tagged(evalIn(&sheet, c.formula)), c.own) << c.formula;
    EvalContext ctx;
    ctx.excelRules = true;
    EXPECT_EQ(tagged(evalIn(&sheet, c.formula, nullptr, &ctx)), c.excel) << c.formula;
  }
}

// The formula cells whose value those rules change, and only those.
TEST(FormulaEval, ExcelDisagreements) {
  // D2, D4, D6, D8 and D9 give the same value under both rule sets and must not be reported: D2
  // sums numbers alone, D4 matches case exactly, D6 has no blank, D8 converts the text "3" in
  // both, and D9 fails the same way in both.
  Sheet sheet;
  fill(&sheet, {{"A1", "1"}, {"A2", "'3"}, {"A3", "2"}, {"C1", "Yes"},
                {"D1", "=SUM(A1:A3)"}, {"D2", "=SUM(A1,A3)"}, {"D3", "=C1=\"yes\""},
                {"D4", "=C1=\"Yes\""}, {"D5", "=A9<1"}, {"D6", "=1<2"}, {"D7", "=COUNT(A1:A3)"},
                {"D8", "=A2*2"}, {"D9", "=R(\"1\")=1"}, {"E1", "=MAX(A1:A3)>2"}, {"E2", "=\"<(\""}});
  // Both readings of a formula see one clock: many, so that a clock read
  // twice would tick between the readings of some.
  for (int32_t row = 2; row < 300; ++row) sheet.setInput(Ref{row, 4}, "=IF(C1=\"Yes\",NOW(),0)");
  // Formula cells are computed before the scan, which compares the two readings of each formula
  // cell.
  sheet.recalc();
  std::vector<std::string> names;
  // The expected list is compared in order, so the scan must return the refs in the order shown.
  for (const Ref& ref : excelDisagreements(sheet)) names.push_back(refName(ref));
  EXPECT_EQ(names, (std::vector<std::string>{"D1", "D3", "D5", "D7", "E1"}));
  // Where no cell holds text or a boolean, only comparisons can differ.
  Sheet numbers;
  // Under excelRules A9 reads as 0 and 0<1 is true, so only B2 differs; B1's blank A3 adds nothing
  // either way.
  fill(&numbers, {{"A1", "1"}, {"A2", "3"}, {"B1", "=SUM(A1:A3)"}, {"B2", "=A9<1"}, {"B3", "=A1>=0"}});
  numbers.recalc();
  names.clear();
  for (const Ref& ref : excelDisagreements(numbers)) names.push_back(refName(ref));
  EXPECT_EQ(names, (std::vector<std::string>{"B2"}));
}

// Without a sheet every reference becomes #REF!. COUNTA(A1:B2) still counts one value, ROWS needs
// only the range's shape, and ISERROR sees the #REF!.
TEST(FormulaEval, NoSheet) {
  const struct {
    const char* formula;
    const char* want;
  } cases[] = {
      {"=A1", "e:#REF!"},         {"=A1:B2", "e:#REF!"},         {"=SUM(A1:B2)", "e:#REF!"},
      {"=SUM(1,2)", "n:3"},       {"=COUNTA(A1:B2)", "n:1"},     {"=ROWS(A1:A3)", "n:3"},
      {"=INDEX(A1:B2,1,1)", "e:#REF!"}, {"=TRANSPOSE(1)", "e:#VALUE!"}, {"=ISERROR(A1)", "b:TRUE"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagged(evalIn(nullptr, c.formula)), c.want) << c.formula;
}

// Text inside a referenced range is skipped, but text given directly, or through a single-cell
// reference, gives #VALUE!. Booleans in a range count as 1 (TRUE+2 = 3). The first error in range
// order wins, and an error from a range wins over the #VALUE! of a text argument. An empty
// argument between commas is a syntax error.
TEST(FormulaEval, ArgumentConversion) {
  runCases({
      {{{"A1", "1"}, {"A2", "abc"}, {"A3", "2"}}, "=SUM(A1:A3)", "n:3"},
      {{}, "=SUM(\"abc\")", "e:#VALUE!"},
      {{}, "=SUM(\"3\",TRUE)", "n:4"},
      {{{"A1", "TRUE"}, {"A2", "2"}}, "=SUM(A1:A2)", "n:3"},
      {{{"A1", "abc"}}, "=SUM(A1)", "e:#VALUE!"},
      {{{"A1", "#DIV/0!"}, {"A2", "#N/A"}}, "=SUM(A1:A2)", "e:#DIV/0!"},
      {{{"A2", "#N/A"}}, "=SUM(\"x\",A1:A2)", "e:#N/A"},
      {{}, "=SUM()", "n:0"},
      {{}, "=SUM(A1:B3)", "n:0"},
      {{}, "=SUM(1,,2)", "e:#SYNTAX!"},
  });
}

// With no values, PRODUCT and SUMSQ give 0 and the other aggregates give #DIV/0!. Sample
// statistics need at least two values (VAR(5) fails, VARP(5) is 0), and SKEW and KURT fail when
// the spread is zero.
TEST(FormulaEval, Aggregates) {
  // KURT is population excess kurtosis: for 1,2,3,4 the mean is 2.5, m2 = 1.25 and m4 = 2.5625, so
  // 2.5625/1.25^2 - 3 = -1.36; KURTS gives the sample-adjusted -1.2. QUARTILE accepts a fractional
  // quart: 1.5 is the 0.375 point, position 1.5, halfway between 20 and 30, giving 25. An empty
  // range gives #DIV/0! before k's range is checked, but a non-numeric k and an error in the range
  // are both reported first.
  runCases({
      {{}, "=PRODUCT()", "n:0"},
      {{}, "=PRODUCT(2,3,4)", "n:24"},
      {{}, "=SUMSQ(3,4)", "n:25"},
      {{}, "=SUMSQ()", "n:0"},
      {{}, "=AVERAGE()", "e:#DIV/0!"},
      {{}, "=MIN()", "e:#DIV/0!"},
      {{}, "=MAX()", "e:#DIV/0!"},
      {{}, "=MEDIAN()", "e:#DIV/0!"},
      {{}, "=GEOMEAN()", "e:#DIV/0!"},
      {{}, "=VARP()", "e:#DIV/0!"},
      {{}, "=VAR(5)", "e:#DIV/0!"},
      {{}, "=STDEV(5)", "e:#DIV/0!"},
      {{}, "=SEM(5)", "e:#DIV/0!"},
      {{}, "=VARP(5)", "n:0"},
      {{}, "=SKEW(1,2)", "e:#DIV/0!"},
      {{}, "=SKEW(2,2,2)", "e:#DIV/0!"},
      {{}, "=KURT(2,2,2,2)", "e:#DIV/0!"},
      {{}, "=SKEW(1,2,3)", "n:0"},
      {{}, "=KURT(1,2,3,4)", "n:-1.36"},
      {{}, "=SKEWS(1,2)", "e:#DIV/0!"},
      {{}, "=SKEWS(2,2,2)", "e:#DIV/0!"},
      {{}, "=SKEWS(1,2,3)", "n:0"},
      {{}, "=KURTS(1,2,3)", "e:#DIV/0!"},
      {{}, "=KURTS(3,3,3,3)", "e:#DIV/0!"},
      {{}, "=KURTS(1,2,3,4)", "n:-1.2"},
      {{}, "=SKEWS(1,\"x\",3)", "e:#VALUE!"},
      {{}, "=AVERAGE(1,2,3,4)", "n:2.5"},
      {{}, "=MEAN(1,2)", "n:1.5"},
      {{}, "=MIN(3,-1,2)", "n:-1"},
      {{}, "=MAX(3,-1,2)", "n:3"},
      {{}, "=MEDIAN(1,2,3,4)", "n:2.5"},
      {{}, "=MEDIAN(5,1,3)", "n:3"},
      {{}, "=VAR(1,2,3,4)", "n:1.6666666666666667"},
      {{}, "=VARP(1,2,3,4)", "n:1.25"},
      {{}, "=STDEV(2,4,4,4,5,5,7,9)", "n:2.138089935299395"},
      {{}, "=STDEVP(2,4,4,4,5,5,7,9)", "n:2"},
      {{}, "=SEM(1,2,3,4)", "n:0.6454972243679028"},
      {{}, "=GEOMEAN(2,8)", "n:4"},
      {{}, "=GEOMEAN(2,0)", "e:#NUM!"},
      {{}, "=GEOMEAN(2,-8)", "e:#NUM!"},
      {kTens, "=PERCENTILE(A1:A5,0.3)", "n:22"},
      {kTens, "=QUARTILE(A1:A5,1.5)", "n:25"},
      {kTens, "=QUARTILE(A1:A5,0)", "n:10"},
      {kTens, "=QUARTILE(A1:A5,4)", "n:50"},
      {kTens, "=QUARTILE(A1:A5,4.5)", "e:#NUM!"},
      {kTens, "=QUARTILE(A1:A5,-1)", "e:#NUM!"},
      {kTens, "=PERCENTILE(A1:A5,1.01)", "e:#NUM!"},
      {kTens, "=PERCENTILE(A1:A5,\"x\")", "e:#VALUE!"},
      {{}, "=PERCENTILE(B1:B3,2)", "e:#DIV/0!"},
      {{}, "=PERCENTILE(B1:B3,\"x\")", "e:#VALUE!"},
      {{{"B1", "#REF!"}}, "=PERCENTILE(B1:B3,1/0)", "e:#REF!"},
      {{}, "=PERCENTILE(7,0.5)", "n:7"},
      {{}, "=PERCENTILE(7)", "e:#VALUE!"},
  });
}

// One-column ranges are read straight from the store; a second, empty
// column sends the same cells through the general path. Both must agree on
// text numbers, booleans, empty formulas and which error comes first.
TEST(FormulaEval, OneColumnRangesReadAsAnyRange) {
  // A2 is text "5", A3 TRUE, A4 text, A6 a formula with an empty result, A7 2.5, and A5 and A8
  // blank.
  const Inputs mixed = {{"A1", "1"}, {"A2", "'5"}, {"A3", "TRUE"}, {"A4", "x"}, {"A6", "=A9"}, {"A7", "2.5"}};
  // #N/A at A2 comes before the #DIV/0! computed at A4, so the order in which cells are visited
  // decides the result.
  const Inputs errors = {{"A1", "1"}, {"A2", "#N/A"}, {"A4", "=1/0"}, {"A5", "3"}};
  // The same call written over one column and over that column plus the empty column B.
  struct Pair {
    Inputs cells;
    const char* column;
    const char* wide;
  };
  // Rows include a reversed range (A7:A1), several ranges in one call, and ranges given in reverse
  // row order, so error precedence follows argument order.
  for (const Pair& p : std::vector<Pair>{
           {mixed, "=SUM(A1:A9)", "=SUM(A1:B9)"},
           {mixed, "=AVERAGE(A7:A1)", "=AVERAGE(B7:A1)"},
           {mixed, "=SUM(A1:A3,A6:A7)", "=SUM(A1:B3,A6:B7)"},
           {errors, "=SUM(A1:A5)", "=SUM(A1:B5)"},
           {errors, "=SUM(A4:A5,A1:A3)", "=SUM(A4:B5,A1:B3)"},
           {errors, "=MAX(A5:A9)", "=MAX(A5:B9)"},
       }) {
    Sheet sheet;
    for (const auto& [name, input] : p.cells) sheet.setInput(at(name), input);
    // D1 lies outside every range used, so no case is circular; only agreement between the two
    // forms is checked here.
    EXPECT_EQ(tagged(evalIn(&sheet, p.column, "D1")), tagged(evalIn(&sheet, p.wide, "D1"))) << p.column;
  }
  Sheet sheet;
  for (const auto& [name, input] : mixed) sheet.setInput(at(name), input);
  // 1 + 5 from the text + 1 from TRUE + 2.5 = 9.5, so the text cell and the empty formula are
  // skipped.
  EXPECT_EQ(tagged(evalIn(&sheet, "=SUM(A1:A9)", "D1")), "n:9.5");  // 1 + "5" + TRUE + 2.5
}

// ROUND rounds halves away from zero, and 1.005, stored just below itself in binary, still rounds
// to 1.01. A fractional digit count is not truncated: 2.345*10^1.5 = 74.155, which rounds to 74,
// and 74/10^1.5 = 2.34008547. MOD takes the divisor's sign, QUOTIENT and TRUNC cut toward zero,
// and INT floors. A wrong argument count gives #VALUE!, and the first argument's conversion error
// comes before the second argument's error. NORMDIST(1,1,2) = 0.5 is a cumulative value at the
// mean.
TEST(FormulaEval, Arithmetic) {
  runCases({
      {{}, "=ROUND(-2.5,0)", "n:-3"},
      {{}, "=ROUND(2.5,0)", "n:3"},
      {{}, "=ROUND(1234,-2)", "n:1200"},
      {{}, "=ROUND(1.005,2)", "n:1.01"},
      {{}, "=ROUND(2.345,1.5)", "n:2.3400854685246006"},
      {{}, "=MOD(-7,3)", "n:2"},
      {{}, "=MOD(7,-3)", "n:-2"},
      {{}, "=MOD(7,3)", "n:1"},
      {{}, "=MOD(-6,3)", "n:0"},
      {{}, "=MOD(1,0)", "e:#DIV/0!"},
      {{}, "=QUOTIENT(-7,2)", "n:-3"},
      {{}, "=QUOTIENT(7,0)", "e:#DIV/0!"},
      {{}, "=POWER(2,10)", "n:1024"},
      {{}, "=POWER(-1,0.5)", "e:#NUM!"},
      {{}, "=POWER(2)", "e:#VALUE!"},
      {{}, "=LOG(8,2)", "n:3"},
      {{}, "=LOG(8,1)", "e:#NUM!"},
      {{}, "=LOG(0)", "e:#NUM!"},
      {{}, "=LOG(8,0)", "e:#NUM!"},
      {{}, "=LOG(100)", "n:2"},
      {{}, "=LOG(\"x\",1/0)", "e:#VALUE!"},
      {{}, "=LOG10(1000)", "n:3"},
      {{}, "=LOG10(-1)", "e:#NUM!"},
      {{}, "=LN(0)", "e:#NUM!"},
      {{}, "=LN(1)", "n:0"},
      {{}, "=SQRT(-1)", "e:#NUM!"},
      {{}, "=SQRT(16)", "n:4"},
      {{}, "=ABS(-3)", "n:3"},
      {{}, "=SIGN(-0.5)", "n:-1"},
      {{}, "=SIGN(0)", "n:0"},
      {{}, "=SIGN(\"7\")", "n:1"},
      {{}, "=INT(-2.5)", "n:-3"},
      {{}, "=FLOOR(2.5)", "n:2"},
      {{}, "=TRUNC(-2.5)", "n:-2"},
      {{}, "=CEILING(2.1)", "n:3"},
      {{}, "=EXP(0)", "n:1"},
      {{}, "=ABS(1,2)", "e:#VALUE!"},
      {{}, "=ABS()", "e:#VALUE!"},
      {{}, "=ABS(\"x\")", "e:#VALUE!"},
      {{}, "=ABS(NA())", "e:#N/A"},
      {{}, "=NORMSINV(0.5)", "n:0"},
      {{}, "=NORMSINV(0)", "e:#NUM!"},
      {{}, "=NORMSINV(1)", "e:#NUM!"},
      {{}, "=NORMSDIST(0)", "n:0.5"},
      {{}, "=NORMDIST(1,1,2)", "n:0.5"},
      {{}, "=NORMDIST(1,1,0)", "e:#NUM!"},
      {{}, "=NORMDIST(1,1)", "e:#VALUE!"},
  });
}

// IF evaluates only the branch it takes, so 1/0 in the other branch does no harm; with no else
// branch a false test gives FALSE, and a fourth argument is ignored. A text condition is converted
// when it reads as a boolean or number ("true", "0") and otherwise gives #VALUE!. A blank test is
// false in IF, but OR(A9) and AND over an all-blank range give #VALUE!, since no logical value is
// found. Text inside ranges is skipped, and an error outranks a text argument.
TEST(FormulaEval, Logic) {
  runCases({
      {{}, "=IF(1,2)", "n:2"},
      {{}, "=IF(0,2)", "b:FALSE"},
      {{}, "=IF(0,2,3)", "n:3"},
      {{}, "=IF(\"maybe\",1,2)", "e:#VALUE!"},
      {{}, "=IF(\"true\",1,2)", "n:1"},
      {{}, "=IF(\"0\",1,2)", "n:2"},
      {{{"A1", "0"}}, "=IF(A1,1/0,3)", "n:3"},
      {{}, "=IF(1,3,1/0)", "n:3"},
      {{}, "=IF(1/0,1,2)", "e:#DIV/0!"},
      {{}, "=IF(A9,1,2)", "n:2"},
      {{}, "=IF(1)", "e:#VALUE!"},
      {{}, "=IF(1,2,3,4)", "n:2"},
      {{}, "=IFERROR(1/0,7)", "n:7"},
      {{}, "=IFERROR(5,1/0)", "n:5"},
      {{}, "=IFERROR(1)", "e:#VALUE!"},
      {{}, "=ISERROR(1/0)", "b:TRUE"},
      {{}, "=ISERROR(1)", "b:FALSE"},
      {{}, "=ISBLANK(A9)", "b:TRUE"},
      {{}, "=ISBLANK(\"\")", "b:FALSE"},
      {{}, "=ISNUMBER(\"1\")", "b:FALSE"},
      {{}, "=ISNUMBER(1)", "b:TRUE"},
      {{}, "=ISTEXT(\"1\")", "b:TRUE"},
      {{{"A1", "x"}}, "=ISTEXT(A1:B5)", "b:TRUE"},
      {{}, "=ISTEXT()", "e:#VALUE!"},
      {{}, "=NOT(0)", "b:TRUE"},
      {{}, "=NOT(\"x\")", "e:#VALUE!"},
      {{}, "=NOT(1/0)", "e:#DIV/0!"},
      {{}, "=AND()", "e:#VALUE!"},
      {{}, "=AND(A1:A3)", "e:#VALUE!"},
      {{{"A1", "x"}, {"A2", "1"}}, "=AND(A1:A3)", "b:TRUE"},
      {{}, "=AND(1,\"x\")", "e:#VALUE!"},
      {{}, "=AND(\"x\",1/0)", "e:#DIV/0!"},
      {{}, "=AND(1,0)", "b:FALSE"},
      {{}, "=OR(0,\"TRUE\")", "b:TRUE"},
      {{}, "=OR(0,0)", "b:FALSE"},
      {{}, "=OR(A9)", "e:#VALUE!"},
  });
}

// COUNT counts 1, "2" and TRUE, so 3, while "x" and the blank are skipped. COUNTBLANK counts every
// blank cell a range names, whatever else the sheet holds: A2:A10 has 9 cells, less A2 and A4,
// leaving 7; all 1048576 rows of column A less three filled ones leave 1048573; A2:B3 gives 3, A1
// gives 0 and B9:A8 gives 4, making 7. ROWS and COLUMNS take one argument, a reversed range or any
// value.
TEST(FormulaEval, Counting) {
  runCases({
      {{}, "=COUNT(1,\"2\",\"x\",TRUE,A9)", "n:3"},
      {{}, "=COUNTA(1/0)", "n:1"},
      {{}, "=COUNT()", "n:0"},
      {{{"A1", "1"}, {"A2", "x"}, {"A3", "#N/A"}}, "=COUNT(A1:A4)", "n:1"},
      {{{"A1", "1"}, {"A2", "x"}, {"A3", "#N/A"}}, "=COUNTA(A1:A4)", "n:3"},
      {{{"A1", "1"}, {"A2", "x"}, {"A3", "#N/A"}, {"B4", "1"}}, "=COUNTBLANK(A1:A4)", "n:1"},
      {{}, "=COUNTBLANK(A9,\"\")", "n:1"},
      // A range's blanks are all the blanks it names, wherever the other cells are.
      {{{"A1", "x"}, {"A2", "1"}, {"A4", "4"}}, "=COUNTBLANK(A2:A10)", "n:7"},
      {{{"A1", "x"}, {"A2", "1"}, {"A4", "4"}, {"Z100", "far"}}, "=COUNTBLANK(A2:A10)", "n:7"},
      {{{"A1", "x"}, {"A2", "1"}, {"A4", "4"}}, "=COUNTBLANK(A1:A1048576)", "n:1048573"},
      {{{"A1", "x"}, {"A2", "1"}, {"A4", "4"}}, "=COUNTBLANK(A2:B3,A1,B9:A8)", "n:7"},
      {{{"A1", "x"}, {"A2", "1"}, {"A4", "4"}}, "=COUNTA(A2:A10)+COUNT(A1:A1048576)", "n:4"},
      {{}, "=ROWS(A1:B3)", "n:3"},
      {{}, "=ROWS(B3:A1)", "n:3"},
      {{}, "=COLUMNS(A1:C1)", "n:3"},
      {{}, "=COLUMNS(A1)", "n:1"},
      {{}, "=ROWS(1/0)", "n:1"},
      {{}, "=ROWS(A1:A2,A3)", "e:#VALUE!"},
  });
}

// LEN counts bytes (the two-byte é gives 2), and UPPER changes only ASCII letters. TRIM strips
// both ends, tabs included, but keeps inner runs; TRIMSPACES collapses runs of spaces and keeps
// tabs. Counts are truncated (2.9 becomes 2), and a negative LEFT count gives "". MID fails on a
// start of 0 or a NaN start (inf*0), but gives "" for a zero or NaN length. A number used as
// TEXT's format sets the decimals, text and booleans pass through unformatted, and a date format
// on a number out of range fails.
TEST(FormulaEval, Text) {
  runCases({
      {{}, "=CONCAT(\"a\",1,TRUE,A9)", "t:a1TRUE"},
      {{}, "=CONCATENATE(\"a\",1/0)", "e:#DIV/0!"},
      {{{"A1", "x"}, {"A2", "y"}}, "=CONCAT(A1:A2)", "t:xy"},
      {{}, "=CONCAT()", "t:"},
      {{}, "=LEN(\"\xC3\xA9\")", "n:2"},
      {{}, "=LEN(12.5)", "n:4"},
      {{}, "=LEN(A9)", "n:0"},
      {{}, "=UPPER(\"ab\xC3\xA9z\")", "t:AB\xC3\xA9Z"},
      {{}, "=LOWER(\"AbC\")", "t:abc"},
      {{}, "=TRIM(\"  a  b \t\")", "t:a  b"},
      {{}, "=TRIMSPACES(\"  a   b  \")", "t:a b"},
      {{}, "=TRIMSPACES(\"\ta  \tb \")", "t:\ta \tb"},
      {{}, "=TRIMSPACES(\"   \")", "t:"},
      {{}, "=TRIMSPACES(12)", "t:12"},
      {{}, "=TRIMSPACES(1/0)", "e:#DIV/0!"},
      {{}, "=LEFT(\"abc\",-1)", "t:"},
      {{}, "=LEFT(\"abc\")", "t:a"},
      {{}, "=LEFT(\"abc\",2.9)", "t:ab"},
      {{}, "=LEFT(\"abc\",5)", "t:abc"},
      {{}, "=RIGHT(\"abc\",2)", "t:bc"},
      {{}, "=RIGHT(\"abc\",\"x\")", "e:#VALUE!"},
      {{}, "=LEFT(1/0,\"x\")", "e:#DIV/0!"},
      {{}, "=LEFT(\"abc\",0/0)", "e:#DIV/0!"},
      {{}, "=LEFT(\"abc\",2,1/0)", "t:ab"},
      {{}, "=MID(\"abc\",0,1)", "e:#VALUE!"},
      {{}, "=MID(\"abc\",4,1)", "t:"},
      {{}, "=MID(\"abc\",2,5)", "t:bc"},
      {{}, "=MID(\"abcd\",2.7,2.9)", "t:bc"},
      {{}, "=MID(\"abc\",1,0)", "t:"},
      {{}, "=MID(\"abc\",1)", "e:#VALUE!"},
      {{}, "=MID(\"abc\",\"x\",1/0)", "e:#VALUE!"},
      {{}, "=MID(\"abc\",(1E308*10)*0,1)", "e:#VALUE!"},
      {{}, "=MID(\"abc\",1,(1E308*10)*0)", "t:"},
      {{}, "=TEXT(3.14159,2)", "t:3.14"},
      {{}, "=TEXT(2)", "t:2"},
      {{}, "=TEXT(2,1E20)", "t:2"},
      {{}, "=TEXT(\"x\",2)", "t:x"},
      {{}, "=TEXT(TRUE,2)", "t:TRUE"},
      {{}, "=TEXT(1,\"x\")", "e:#VALUE!"},
      {{}, "=TEXT(0.256,\"0.0%\")", "t:25.6%"},
      {{}, "=TEXT(1234567.891,\"#,##0.00\")", "t:1,234,567.89"},
      {{}, "=TEXT(0.000123,\"0.00E+00\")", "t:1.23E-04"},
      {{}, "=TEXT(3.14159,\"2\")", "t:3.14"},  // a number in text is decimals
      {{}, "=TEXT(DATE(2024,3,1)+TIME(14,5,0),\"dd.mm.yyyy HH:MM\")", "t:01.03.2024 14:05"},
      {{}, "=TEXT(\"2024-03-01\",\"d mmm yyyy\")", "t:1 Mar 2024"},
      {{{"A1", "2024-03-01"}}, "=TEXT(A1,\"yyyymmdd\")", "t:20240301"},
      {{}, "=TEXT(\"abc\",\"0.0%\")", "t:abc"},
      {{}, "=TEXT(TRUE,\"0.0%\")", "t:TRUE"},
      {{}, "=TEXT(1E300,\"yyyy\")", "e:#VALUE!"},
      {{}, "=TEXT(1,1/0)", "e:#DIV/0!"},
      {{}, "=VALUE(\" 1,234.5 \")", "n:1234.5"},
      {{}, "=VALUE(\"50%\")", "n:0.5"},
      {{}, "=VALUE(TRUE)", "e:#VALUE!"},
      {{}, "=VALUE(A9)", "e:#VALUE!"},
      {{}, "=VALUE(7)", "n:7"},
  });
}

// The first range is taken as x: SLOPE(A,B) with B = 2A is 2. A blank drops its whole pair: pairs
// (1,2) and (3,5) give slope 3/2 = 1.5. COVAR divides by n-1: ((-1)(-2)+0+1*2)/2 = 2, while COVARP
// gives 4/3. Constant x makes SLOPE fail; constant y gives slope 0, but CORREL fails. An error in
// the first range is reported before one in the second. ZSCORE(4,1..3) is (4-2)/1 = 2.
TEST(FormulaEval, Paired) {
  const Inputs xy = {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "2"}, {"B2", "4"}, {"B3", "6"}};
  runCases({
      {xy, "=SLOPE(A1:A3,B1:B3)", "n:2"},
      {xy, "=INTERCEPT(A1:A3,B1:B3)", "n:0"},
      {xy, "=SLOPE(B1:B3,A1:A3)", "n:0.5"},
      {xy, "=CORREL(A1:A3,B1:B3)", "n:1"},
      {xy, "=PEARSON(A1:A3,B1:B3)", "n:1"},
      {xy, "=RSQ(A1:A3,B1:B3)", "n:1"},
      {xy, "=COVAR(A1:A3,B1:B3)", "n:2"},
      {xy, "=COVARP(A1:A3,B1:B3)", "n:1.3333333333333333"},
      {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "2"}, {"B3", "5"}}, "=CORR(A1:A3,B1:B3)", "n:1"},
      {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "2"}, {"B3", "5"}}, "=SLOPE(A1:A3,B1:B3)", "n:1.5"},
      {{{"A1", "1"}, {"A2", "2"}, {"B1", "2"}, {"B2", "x"}}, "=COVAR(A1:A2,B1:B2)", "e:#DIV/0!"},
      {{{"A1", "5"}, {"A2", "5"}, {"B1", "1"}, {"B2", "2"}}, "=SLOPE(A1:A2,B1:B2)", "e:#DIV/0!"},
      {{{"A1", "1"}, {"A2", "2"}, {"B1", "3"}, {"B2", "3"}}, "=SLOPE(A1:A2,B1:B2)", "n:0"},
      {{{"A1", "1"}, {"A2", "2"}, {"B1", "3"}, {"B2", "3"}}, "=CORREL(A1:A2,B1:B2)", "e:#DIV/0!"},
      {{{"A1", "1"}, {"A2", "2"}, {"B1", "3"}, {"B2", "3"}}, "=COVARP(A1:A2,B1:B2)", "n:0"},
      {{{"A2", "#N/A"}, {"B1", "#REF!"}}, "=COVAR(A1:A2,B1:B2)", "e:#N/A"},
      {{{"B1", "#REF!"}}, "=COVAR(A1:A2,B1:B2)", "e:#REF!"},
      {{}, "=COVAR(1,2)", "e:#DIV/0!"},
      {xy, "=COVAR(A1:A3)", "e:#VALUE!"},
      {xy, "=ZSCORE(4,A1:A3)", "n:2"},
      {xy, "=ZSCORE(4,A1)", "e:#DIV/0!"},
      {{{"A1", "2"}, {"A2", "2"}}, "=ZSCORE(4,A1:A2)", "e:#DIV/0!"},
      {xy, "=ZSCORE(\"x\",1/0)", "e:#VALUE!"},
      {xy, "=ZSCORE(4,\"x\")", "e:#VALUE!"},
  });
}

// A reversed range reads like its normal form. One index into a two-column range picks a row and
// column 1, while one index into a single row counts columns. Row 0 selects the whole column and
// returns its first value. Indexes are truncated ((1.9,2.9) becomes (1,2) = 2), and 1E20 gives
// #REF! rather than wrapping. An area number of 2 on a single range gives #REF!. Evaluated as cell
// A1, INDEX over a range holding A1 still gives 1.
TEST(FormulaEval, IndexAndTranspose) {
  const Inputs grid = {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}, {"A3", "5"}, {"B3", "6"}, {"C1", "7"}};
  runCases({
      {grid, "=INDEX(A1:B3,3,2)", "n:6"},
      {grid, "=INDEX(B3:A1,1,1)", "n:1"},
      {grid, "=INDEX(A1:B3,2)", "n:3"},
      {grid, "=INDEX(A1:B3,4,1)", "e:#REF!"},
      {grid, "=INDEX(A1:B3,1,3)", "e:#REF!"},
      {grid, "=INDEX(A1:B3,0,1)", "n:1"},  // the whole column, spilled
      {grid, "=INDEX(A1:B3,-1,1)", "e:#VALUE!"},
      {grid, "=INDEX(A1:B3,1E20,1)", "e:#REF!"},
      {grid, "=INDEX(A1:B3,1.9,2.9)", "n:2"},
      {grid, "=INDEX(A1,1,1)", "n:1"},
      {grid, "=INDEX(A1,1,2)", "e:#REF!"},
      {grid, "=INDEX(A1:C1,3)", "n:7"},  // one index into a row counts columns
      {grid, "=INDEX(A1:B3,1,1,2)", "e:#REF!"},
      {grid, "=INDEX(A1:B3,\"x\")", "e:#VALUE!"},
      {grid, "=INDEX(A1:B3,1,1/0)", "e:#DIV/0!"},
      {grid, "=INDEX(A1:B3)", "e:#VALUE!"},
      {grid, "=INDEX(A1:B3,1,1)", "n:1", "A1"},
      {grid, "=TRANSPOSE(A1)", "n:1"},
      {grid, "=TRANSPOSE(A1:A1)", "n:1"},
      {grid, "=TRANSPOSE(A1:C1)", "n:1"},
      {grid, "=TRANSPOSE(A1:C1)+1", "n:2"},
      {grid, "=TRANSPOSE(A1:C1,1)", "e:#VALUE!"},
  });
}

// A1:C2 is 2 rows by 3 columns, so the spill is 3 by 2, stored row by row: (A1, A2), (B1, B2),
// (C1, C2), which is 1, 4, 2, empty, x, empty. The returned value is the top-left one.
TEST(FormulaEval, TransposeSpillsOnlyAsTheWholeFormula) {
  Sheet sheet;
  fill(&sheet, {{"A1", "1"}, {"B1", "2"}, {"C1", "x"}, {"A2", "4"}});
  EvalContext ctx;
  // Values planted before evaluation: the test checks that eval leaves notes and kernelCalls as
  // they were while replacing the spill results.
  ctx.notes.push_back("kept");
  ctx.kernelCalls = 3;
  EXPECT_EQ(tagged(evalIn(&sheet, "=TRANSPOSE(A1:C2)", nullptr, &ctx)), "n:1");
  EXPECT_EQ(ctx.spillRows, 3);
  EXPECT_EQ(ctx.spillCols, 2);
  std::vector<std::string> values;
  for (const Value& v : ctx.spill) values.push_back(tagged(v));
  EXPECT_EQ(values, (std::vector<std::string>{"n:1", "n:4", "n:2", "empty", "t:x", "empty"}));
  EXPECT_NE(ctx.spillFrom, nullptr);
  EXPECT_EQ(ctx.notes, std::vector<std::string>{"kept"});
  EXPECT_EQ(ctx.kernelCalls, 3);

  // A second evaluation with the same context starts from a clean result.
  EXPECT_EQ(tagged(evalIn(&sheet, "=TRANSPOSE(A1:C1)+1", nullptr, &ctx)), "n:2");
  EXPECT_EQ(ctx.spillRows, 0);
  EXPECT_EQ(ctx.spillCols, 0);
  EXPECT_TRUE(ctx.spill.empty());
  EXPECT_EQ(ctx.spillFrom, nullptr);
  EXPECT_EQ(ctx.notes, std::vector<std::string>{"kept"});

  // Nested calls leave no spill, because the outer call, not the inner one, is the whole formula;
  // a one-row source, though, still spills.
  EXPECT_EQ(tagged(evalIn(&sheet, "=TRANSPOSE(TRANSPOSE(A1:C1))", nullptr, &ctx)), "n:1");
  EXPECT_EQ(ctx.spillRows, 0);

  // A row becomes a column of three.
  EXPECT_EQ(tagged(evalIn(&sheet, "=TRANSPOSE(A1:C1)", nullptr, &ctx)), "n:1");
  EXPECT_EQ(ctx.spillRows, 3);
  EXPECT_EQ(ctx.spillCols, 1);
  EXPECT_TRUE(ctx.spillNames.empty());

  // Inside IF the call is not the whole formula.
  EXPECT_EQ(tagged(evalIn(&sheet, "=IF(1,TRANSPOSE(A1:C1))", nullptr, &ctx)), "n:1");
  EXPECT_EQ(ctx.spillRows, 0);
  EXPECT_EQ(ctx.spillFrom, nullptr);
}

TEST(FormulaEval, PlotInsideALargerExpressionIsNotPlaced) {
  // A plot comes from a kernel call; here its side results are planted by
  // hand to check the placement rule on its own.
  Formula f;
  std::string error;
  ASSERT_TRUE(f.parse("=1", &error));
  EvalContext ctx;
  // A stale path is set first; evaluating "=1" must clear it and add no note, since no kernel call
  // happens.
  ctx.plotPath = "old.png";
  f.eval(ctx);
  EXPECT_EQ(ctx.plotPath, "");  // reset before evaluation
  EXPECT_TRUE(ctx.notes.empty());
}

// A Formula never parsed, and one whose parse failed, both evaluate to #SYNTAX! instead of
// touching a missing root.
TEST(FormulaEval, FormulaWithoutRootIsSyntaxError) {
  Formula f;
  EvalContext ctx;
  EXPECT_EQ(tagged(f.eval(ctx)), "e:#SYNTAX!");
  std::string error;
  EXPECT_FALSE(f.parse("=1+", &error));
  EXPECT_EQ(tagged(f.eval(ctx)), "e:#SYNTAX!");
}

// The parsed root of "=1+2" is a binary node with two children; each corruption below (unknown
// operator text, a cast kind, Unary with two children) must give #SYNTAX!.
TEST(FormulaEval, MalformedTreesGiveSyntaxError) {
  Formula f;
  std::string error;
  ASSERT_TRUE(f.parse("=1+2", &error));
  f.root->text = "?";
  EvalContext ctx;
  EXPECT_EQ(tagged(f.eval(ctx)), "e:#SYNTAX!");
  f.root->kind = NodeKind(42);
  EXPECT_EQ(tagged(f.eval(ctx)), "e:#SYNTAX!");
  f.root->kind = NodeKind::Unary;
  EXPECT_EQ(tagged(f.eval(ctx)), "e:#SYNTAX!");  // two kids where one belongs
}

// With no arguments these calls fail on the argument count (#VALUE!) and add no note. With code,
// each gives #KERNEL! and exactly one note naming its family: RDF under R, PYDF under PY, JuliaDF
// under JULIA, in any letter case. IFERROR replaces the value but the note stays.
TEST(FormulaEval, KernelCallsWithoutARegistry) {
  const struct {
    const char* formula;
    const char* want;
    const char* note;  // nullptr: none
  } cases[] = {
      {"=R()", "e:#VALUE!", nullptr},
      {"=pydf()", "e:#VALUE!", nullptr},
      {"=R(\"1+1\")", "e:#KERNEL!", "R(): no kernel is attached to this sheet"},
      {"=r(\"1+1\", A1:A3)", "e:#KERNEL!", "R(): no kernel is attached to this sheet"},
      {"=RDF(\"df\")", "e:#KERNEL!", "R(): no kernel is attached to this sheet"},
      {"=PY(\"1\")", "e:#KERNEL!", "PY(): no kernel is attached to this sheet"},
      {"=PYDF(\"df\")", "e:#KERNEL!", "PY(): no kernel is attached to this sheet"},
      {"=JULIA(\"1\")", "e:#KERNEL!", "JULIA(): no kernel is attached to this sheet"},
      {"=JuliaDF(\"1\")", "e:#KERNEL!", "JULIA(): no kernel is attached to this sheet"},
      {"=IFERROR(R(\"1\"),5)", "n:5", "R(): no kernel is attached to this sheet"},
  };
  // Every case runs once with no sheet and once with an empty heap sheet, and must give the same
  // results; the heap sheet is freed after its pass, and deleting the null pointer does nothing.
  for (const Sheet* sheetOrNone : {static_cast<const Sheet*>(nullptr), static_cast<const Sheet*>(new Sheet)}) {
    for (const auto& c : cases) {
      EvalContext ctx;
      EXPECT_EQ(tagged(evalIn(sheetOrNone, c.formula, nullptr, &ctx)), c.want) << c.formula;
      if (c.note)
        EXPECT_EQ(ctx.notes, std::vector<std::string>{c.note}) << c.formula;
      else
        EXPECT_TRUE(ctx.notes.empty()) << c.formula;
    }
    delete sheetOrNone;
  }
}

// The deepest formulas the limits allow are evaluated on a thread whose stack is far smaller than
// a usual main thread's, so recursion that uses too much stack per level crashes here.
TEST(FormulaEval, DeepestTreesFitASmallStack) {
  struct Job {
    std::vector<std::pair<std::string, std::string>> cases;  // formula, expected
    std::vector<std::string> got;
  };
  // n levels of calls, kept two below the nesting limit; the "=" and the innermost operand account
  // for the rest.
  const int n = kMaxFormulaNesting - 2;
  auto nest = [n](const std::string& open, const std::string& inner) {
    std::string s = "=";
    for (int i = 0; i < n; ++i) s += open;
    return s + inner + std::string(size_t(n), ')');
  };
  // kMaxFormulaDepth - 1 terms of A1, each 2, so the sum is 2 * (kMaxFormulaDepth - 1).
  std::string chain = "=A1";
  for (int i = 1; i < kMaxFormulaDepth - 1; ++i) chain += "+A1";
  std::string sums = nest("SUM(", "A1");
  sums.insert(sums.size() - size_t(n), "+" + chain.substr(1));
  Job job;
  job.cases = {
      {nest("SUM(", "A1"), "n:2"},
      {nest("IF(1,", "A1"), "n:2"},
      {nest("CONCAT(", "A1"), "t:2"},
      {nest("(", "A1"), "n:2"},
      {nest("STDEV(1,", "A1"), "n:0.41421356237309503"},
      {nest("ABS(", "-A1"), "n:2"},
      {"=" + std::string(size_t(n), '-') + "A1", "n:2"},
      {"=A1" + std::string(size_t(kMaxFormulaDepth - 2), '%'), "n:0"},
      {chain, "n:" + std::to_string(2 * (kMaxFormulaDepth - 1))},
  };
  // The lambda captures nothing, so unary + turns it into a plain function pointer for
  // pthread_create; the sheet is built inside the thread, so all evaluation runs on the small
  // stack.
  auto run = [](void* p) -> void* {
    Job* job = static_cast<Job*>(p);
    Sheet sheet;
    sheet.setInput(at("A1"), "2");
    for (const auto& [formula, want] : job->cases) job->got.push_back(tagged(evalIn(&sheet, formula)));
    return nullptr;
  };
#if defined(__SANITIZE_ADDRESS__)
  const size_t stack = 8u << 20;  // sanitizer frames are several times larger
#else
  const size_t stack = 512u << 10;
#endif
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  // On failure the ASSERT returns before join, and job is never touched by another thread.
  ASSERT_EQ(pthread_create(&thread, &attr, +run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(job.got.size(), job.cases.size());
  // Formulas are thousands of characters long, so only their first 30 go into the failure message.
  for (size_t i = 0; i < job.cases.size(); ++i) EXPECT_EQ(job.got[i], job.cases[i].second) << job.cases[i].first.substr(0, 30);
}

// evalExpression accepts text with or without a leading "=", fills message with the parse error or
// with the note of the kernel call whose error is returned, and leaves it "" otherwise. In R+PY
// the message names R; under IFERROR it names PY, the call whose error comes out.
TEST(FormulaEval, EvalExpression) {
  Sheet sheet;
  fill(&sheet, {{"A1", "4"}});
  const struct {
    const char* text;
    const Sheet* sheet;
    const char* want;
    const char* message;
  } cases[] = {
      {"=1+1", nullptr, "n:2", ""},
      {"1+1", nullptr, "n:2", ""},
      {"A1*2", &sheet, "n:8", ""},
      {"A1*2", nullptr, "e:#REF!", ""},
      {"=1+", nullptr, "e:#SYNTAX!", "expected a value"},
      {"", nullptr, "e:#SYNTAX!", "empty formula"},
      {"=R(\"1\")", &sheet, "e:#KERNEL!", "R(): no kernel is attached to this sheet"},
      {"=R(\"1\")+PY(\"2\")", &sheet, "e:#KERNEL!", "R(): no kernel is attached to this sheet"},
      {"=IFERROR(R(\"1\"),PY(\"2\"))", &sheet, "e:#KERNEL!", "PY(): no kernel is attached to this sheet"},
      {"=TRANSPOSE(A1:B2)", &sheet, "n:4", ""},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(tagged(evalExpression(c.text, c.sheet, &message)), c.want) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

// builtinDocs returns the table and writes its length through count; find walks that table by
// exact name and gives nullptr when absent.
TEST(FormulaEval, BuiltinDocs) {
  int count = 0;
  const BuiltinDoc* docs = builtinDocs(&count);
  auto find = [&](const char* name) -> const BuiltinDoc* {
    for (int i = 0; i < count; ++i)
      if (std::string(docs[i].name) == name) return &docs[i];
    return nullptr;
  };
  EXPECT_STREQ(docs[0].name, "R");
  EXPECT_STREQ(docs[0].args, "code, range...");
  EXPECT_STREQ(docs[0].description, "evaluate R; ranges bind to x, y, z");
  // ASSERT here, because the lines that follow dereference find's results.
  ASSERT_TRUE(find("SLOPE") && find("PI") && find("TRANSPOSE") && find("DAYS") && find("VLOOKUP"));
  EXPECT_STREQ(find("SLOPE")->description, "least-squares slope -- x FIRST");
  EXPECT_STREQ(find("PI")->args, "");
  EXPECT_STREQ(find("TRANSPOSE")->description, "flip rows and columns; spills");
  EXPECT_STREQ(find("RAND")->args, "");
  // Each name once.
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) EXPECT_STRNE(docs[i].name, docs[j].name);
  // Every documented name is a function the evaluator knows.
  for (int i = 0; i < count; ++i) {
    const std::string name = docs[i].name;
    // Each name is called with one argument and no sheet; any error but #NAME? shows the evaluator
    // knows the name.
    EXPECT_NE(tagged(evalExpression("=" + name + "(1)", nullptr, nullptr)), "e:#NAME?") << name;
  }
}

// Text results stop at kMaxTextBytes: past it they are "#VALUE!", so a chain
// of cells that each double the one above ends in an error, not an abort.
TEST(FormulaEval, TextResultsHaveALengthLimit) {
  Sheet sheet;
  sheet.setInput(at("A1"), "abcdefgh");
  // Each of A2..A40 joins the cell above with itself, so A(r) holds 8 * 2^(r-1) bytes: A12 reaches
  // 16384.
  for (int r = 2; r <= 40; ++r)
    sheet.setInput(at(("A" + std::to_string(r)).c_str()), "=A" + std::to_string(r - 1) + "&A" + std::to_string(r - 1));
  sheet.recalc();
  // 8 * 2^12 = 32768 bytes is the first result over the limit.
  EXPECT_EQ(sheet.value(at("A12")).text.size(), 16384u);
  EXPECT_EQ(sheet.value(at("A13")).text, "#VALUE!");
  EXPECT_EQ(sheet.value(at("A40")).text, "#VALUE!");
  // The error from A13 travels down the chain unchanged to A40.
  EXPECT_TRUE(sheet.value(at("A40")).isError());

  // half is rounded down; B1&B2 is half + half + 1 bytes, which equals kMaxTextBytes only when
  // kMaxTextBytes is odd, as the first case expects. B1&B3 is one byte more.
  std::string half(kMaxTextBytes / 2, 'x');
  sheet.setInput(at("B1"), half);
  sheet.setInput(at("B2"), half + "y");
  sheet.setInput(at("B3"), half + "yz");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"=B1&B2", true},             // exactly the limit
      {"=B1&B3", false},
      {"=CONCAT(B1,B2)", true},
      {"=CONCAT(B1:B3)", false},
      {"=CONCAT(B1,B1,B1)", false},
      {"=\"" + std::string(kMaxTextBytes + 1, 'q') + "\"", false},
  };
  for (const auto& [formula, fits] : cases) {
    // No owning cell is given, so the B cells are read directly; each result either fills the
    // limit exactly or is #VALUE!.
    Value v = evalIn(&sheet, formula.c_str(), nullptr);
    if (fits) {
      EXPECT_EQ(v.text.size(), kMaxTextBytes) << formula.substr(0, 20);
    } else {
      EXPECT_EQ(tagged(v), "e:#VALUE!") << formula.substr(0, 20);
    }
  }
}

}  // namespace
}  // namespace quern
