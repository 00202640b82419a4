/*
 * Tests the translation of formula text between this program's own dialect and Excel's.
 * formulaToExcel and formulaFromExcel each return the rewritten text and set a bool to whether the
 * meaning is kept exactly; expectTranslations checks both the text and that flag against tables of
 * cases. Other tests call Formula::parse, Formula::toText, Emitter::emitBare and precOf directly.
 * Random formulas from FormulaMaker drive two round trips. In the first, re-parsing what the
 * writer emits must give the same tree (sameTree), and writing it again must give the same text.
 * In the second, a trip to Excel and back must evaluate to the same value on a sample sheet
 * (sameValue).
 */
#include "formula/formula_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "formula/eval_support.h"
#include "formula/excel_dialect.h"

namespace quern {
namespace {

// One expected translation: the input text, the text it must become, and the exactness flag the
// translator must report.
struct Translation {
  const char* in;
  const char* out;
  bool exact;
};

// Both formulaToExcel and formulaFromExcel match this function-pointer type, so a single helper
// serves both directions.
void expectTranslations(std::string (*translate)(const std::string&, bool*),
                        std::initializer_list<Translation> cases) {
  for (const Translation& c : cases) {
    // The flag is seeded with the opposite of the expected answer, so a translator that never
    // writes it fails the second check. For example, a case expecting true starts from false.
    bool exact = !c.exact;
    EXPECT_EQ(translate(c.in, &exact), c.out) << c.in;
    EXPECT_EQ(exact, c.exact) << c.in;
  }
}

// Redundant parentheses are dropped and needed ones kept. (1-2)-3 loses them because subtraction
// groups to the left; 1-(2-3) keeps them. "a"&(1+2) loses them because + binds tighter than &.
// Power groups to the right here and to the left in Excel, so a right-hand power operand gets
// parentheses.
TEST(FormulaText, ParenthesesOnlyWherePrecedenceNeedsThem) {
  expectTranslations(formulaToExcel, {
      {"=1+2*3", "=1+2*3", true},
      {"=(1+2)*3", "=(1+2)*3", true},
      {"=1-(2-3)", "=1-(2-3)", true},
      {"=(1-2)-3", "=1-2-3", true},
      // Excel reads 2^3^2 left to right, the own dialect right to left.
      {"=2^3^2", "=2^(3^2)", true},
      {"=(2^3)^2", "=2^3^2", true},
      {"=2^3^2^4", "=2^(3^(2^4))", true},
      {"=((A1))", "=A1", true},
      {"=1/(2*3)", "=1/(2*3)", true},
      {"=(1/2)*3", "=1/2*3", true},
      {"=1=(2=3)", "=1=(2=3)", true},
      {"=(1=2)=3", "=1=2=3", true},
      {"=\"a\"&(1+2)", "=\"a\"&1+2", true},
      {"=(\"a\"&1)+2", "=(\"a\"&1)+2", true},
      {"=1<2&3", "=1<2&3", true},
      {"=(1<2)&3", "=(1<2)&3", true},
      {"=50%%", "=50%%", true},
      {"=(1+2)%", "=(1+2)%", true},
      {"=-5%", "=-5%", true},
      {"=(-5)%", "=(-5)%", true},
      {"=--1", "=--1", true},
      {"=-(1+2)", "=-(1+2)", true},
      {"=2*-3", "=2*-3", true},
      {"=(2^3)%", "=(2^3)%", true},
      {"=2^3%", "=2^3%", true},
      {"=  1 +  2", "=1+2", true},
  });
}

// Here ^ binds tighter than a sign (precedence 6 against 5), so -2^2 is -(2^2), which is -4; Excel
// applies the sign first. The Excel text therefore spells the grouping out, as in -(2^2) and
// 2^(-1).
TEST(FormulaText, SignAgainstPowerAcrossDialects) {
  expectTranslations(formulaToExcel, {
      {"=-2^2", "=-(2^2)", true},
      {"=(-2)^2", "=(-2)^2", true},
      {"=2^-1", "=2^(-1)", true},
      {"=2^-3^2", "=2^(-(3^2))", true},
      {"=--2^2", "=--(2^2)", true},
      {"=-A1^2*3", "=-(A1^2)*3", true},
  });
  // Read from Excel, -2^2 means (-2)^2 and 2^3^2 means (2^3)^2, and both are written with explicit
  // parentheses in the own dialect. 2^-2^2 becomes (2^(-2))^2.
  expectTranslations(formulaFromExcel, {
      {"=2^3^2", "=(2^3)^2", true},
      {"=2^(3^2)", "=2^3^2", true},
      {"=2^-2^2", "=(2^(-2))^2", true},
      {"=-2^2", "=(-2)^2", true},
      {"=-(2^2)", "=-2^2", true},
      {"=2^-1", "=2^(-1)", true},
  });
}

// Names and references are upper-cased, and a range keeps its written order (B2:A1 is not
// normalised). Doubled quotes inside strings survive, and ';' between arguments becomes ','.
// Numbers are rewritten in a short form: 1e3 becomes 1000 and .5 becomes 0.5. When that form no
// longer equals the input, as 12345678901 becoming 1.23456789e+10, the flag is false.
TEST(FormulaText, LiteralsAndReferences) {
  expectTranslations(formulaToExcel, {
      {"=sum(a1:b2)", "=SUM(A1:B2)", true},
      {"=$a$1+b$2+$C3", "=$A$1+B$2+$C3", true},
      {"=SUM(B2:A1)", "=SUM(B2:A1)", true},
      // A range of one cell stays a range: a running total's anchor, a block
      // handed to a kernel.
      {"=SUM($A$1:A1)", "=SUM($A$1:A1)", true},
      {"=ROWS(b2:B2)", "=ROWS(B2:B2)", true},
      {"=\"say \"\"hi\"\"\"", "=\"say \"\"hi\"\"\"", true},
      {"=\"\"", "=\"\"", true},
      {"=true", "=TRUE", true},
      {"=False", "=FALSE", true},
      {"=3.14159265358979", "=3.141592654", false},  // rounded: not the same number
      {"=0.1+1234567890", "=0.1+1234567890", true},
      {"=12345678901", "=1.23456789e+10", false},
      {"=1e20", "=1e+20", true},
      {"=.5", "=0.5", true},
      {"=1e3", "=1000", true},
      {"=f()", "=F()", true},
      {"=sum(1;2)", "=SUM(1,2)", true},
  });
  // The reverse direction upper-cases names in the same way.
  expectTranslations(formulaFromExcel, {{"=sum(a1:b2)", "=SUM(A1:B2)", true}});
}

// Own functions become Excel names or whole Excel expressions. With two arguments, SLOPE,
// INTERCEPT and RSQ swap them; a single argument is left alone. SEM with two ranges is not
// expanded. A literal digit count in TEXT becomes a pattern, cut to a whole count: 0.5 gives "0"
// and 2.9 gives "0.00". Calls such as R, PY and JULIA are written unchanged but never exact.
TEST(FormulaText, OwnNamesForExcel) {
  expectTranslations(formulaToExcel, {
      {"=MEAN(A1:A9)", "=AVERAGE(A1:A9)", true},
      {"=mean(A1:A9)", "=AVERAGE(A1:A9)", true},
      {"=NORMDIST(1,0,1,FALSE)", "=NORMDIST(1,0,1,FALSE)", true},
      {"=T.INV.2T(0.05,9)*STEYX(B1:B9,A1:A9)", "=T.INV.2T(0.05,9)*STEYX(B1:B9,A1:A9)", true},
      {"=CORR(A1:A9,B1:B9)", "=CORREL(A1:A9,B1:B9)", true},
      {"=PEARSON(A1:A9,B1:B9)", "=CORREL(A1:A9,B1:B9)", true},
      {"=COVAR(A1:A9,B1:B9)", "=COVARIANCE.S(A1:A9,B1:B9)", true},
      {"=COVARP(A1:A9,B1:B9)", "=COVARIANCE.P(A1:A9,B1:B9)", true},
      {"=CONCAT(A1,\"x\")", "=CONCATENATE(A1,\"x\")", true},
      {"=FLOOR(A1)", "=INT(A1)", true},
      {"=AVERAGE(A1:A9)", "=AVERAGE(A1:A9)", true},
      {"=STDEV(A1:A9)", "=STDEV(A1:A9)", true},
      {"=SLOPE(A1:A9,B1:B9)", "=SLOPE(B1:B9,A1:A9)", true},
      {"=intercept(A1:A9,B1:B9)", "=INTERCEPT(B1:B9,A1:A9)", true},
      {"=RSQ(A1:A9,B1:B9)", "=RSQ(B1:B9,A1:A9)", true},
      {"=SLOPE(A1:A9)", "=SLOPE(A1:A9)", true},
      {"=SEM(A1:A9)", "=STDEV(A1:A9)/SQRT(COUNT(A1:A9))", true},
      {"=SKEW(A1:A9)",
       "=SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^3)/COUNT(A1:A9)", true},
      {"=KURT(A1:A9)",
       "=SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^4)/COUNT(A1:A9)-3", true},
      {"=SEM(A1:A4,B1:B4)", "=SEM(A1:A4,B1:B4)", true},
      {"=CEILING(A1)", "=CEILING(A1,1)", true},
      {"=CEILING(A1+1)", "=CEILING(A1+1,1)", true},
      {"=ZSCORE(A1,A1:A9)", "=(A1-AVERAGE(A1:A9))/STDEV(A1:A9)", true},
      {"=ZSCORE(A1=1,A1:A9)", "=((A1=1)-AVERAGE(A1:A9))/STDEV(A1:A9)", true},
      {"=ZSCORE(A1-1,A1:A9)", "=(A1-1-AVERAGE(A1:A9))/STDEV(A1:A9)", true},
      {"=TEXT(A1,2)", "=TEXT(A1,\"0.00\")", true},
      {"=TEXT(A1,0)", "=TEXT(A1,\"0\")", true},
      {"=TEXT(A1,-3)", "=TEXT(A1,-3)", true},  // -3 is a sign and a literal
      {"=TEXT(A1,0.5)", "=TEXT(A1,\"0\")", true},
      {"=TEXT(A1,2.9)", "=TEXT(A1,\"0.00\")", true},
      {"=TEXT(A1,40)", "=TEXT(A1,\"0.000000000000000\")", true},
      {"=TEXT(A1,B1)", "=TEXT(A1,B1)", true},
      {"=TEXT(A1)", "=TEXT(A1)", true},
      // Patterns Excel reads alike; m and M where Excel would read the other.
      {"=TEXT(A1,\"0.0%\")", "=TEXT(A1,\"0.0%\")", true},
      {"=TEXT(A1,\"yyyy-mm-dd HH:MM:SS\")", "=TEXT(A1,\"yyyy-mm-dd HH:MM:SS\")", true},
      {"=TEXT(A1,\"dd.mm.yyyy\")", "=TEXT(A1,\"dd.mm.yyyy\")", true},
      {"=TEXT(A1,\"MM\")", "=TEXT(A1,\"MM\")", false},
      {"=TEXT(A1,\"HH:mm\")", "=TEXT(A1,\"HH:mm\")", false},
      {"=TEXT(A1,\"d mmm \"\"at\"\" HH\")", "=TEXT(A1,\"d mmm \"\"at\"\" HH\")", true},
      {"=TEXT(A1,\"yyyy am\")", "=TEXT(A1,\"yyyy am\")", false},
      {"=R(\"mean(x)\",A1:A9)", "=R(\"mean(x)\",A1:A9)", false},
      {"=1+py(\"x\")", "=1+PY(\"x\")", false},
      {"=JULIA(\"1\")", "=JULIA(\"1\")", false},
      {"=RDF(\"1\")", "=RDF(\"1\")", false},
      {"=PYDF(\"1\")", "=PYDF(\"1\")", false},
      {"=JuliaDF(\"1\")", "=JULIADF(\"1\")", false},
      {"=SKEWS(A1:A9)", "=SKEW(A1:A9)", true},
      {"=KURTS(A1:A9)", "=KURT(A1:A9)", true},
      {"=TRIMSPACES(A1)", "=TRIM(A1)", true},
  });
}

// The date functions have the same names both ways; a literal DATE year that
// Excel reads as a year after 1900 is not exact, and DAYS is stored with the
// prefix of the functions newer than the 2007 format.
TEST(FormulaText, DateFunctionsBothWays) {
  // The braced list of two function pointers deduces an initializer_list of that pointer type, so
  // the same table runs in both directions.
  for (auto translate : {formulaToExcel, formulaFromExcel})
    expectTranslations(translate, {
        {"=DATE(2024,3,1)", "=DATE(2024,3,1)", true},
        {"=DATE(A1,B1,C1)", "=DATE(A1,B1,C1)", true},
        {"=DATE(95,1,1)", "=DATE(95,1,1)", true},
        {"=DATE(24,1,1)", "=DATE(24,1,1)", false},
        {"=DATE(1850,1,1)", "=DATE(1850,1,1)", false},
        {"=TIME(14,30,5)+TODAY()", "=TIME(14,30,5)+TODAY()", true},
        {"=YEAR(A1)+MONTH(A1)+DAY(A1)", "=YEAR(A1)+MONTH(A1)+DAY(A1)", true},
        {"=HOUR(A1)+MINUTE(A1)+SECOND(A1)", "=HOUR(A1)+MINUTE(A1)+SECOND(A1)", true},
        {"=WEEKDAY(A1,2)", "=WEEKDAY(A1,2)", true},
        {"=NOW()-A1", "=NOW()-A1", true},
        {"=EDATE(A1,3)+EOMONTH(A1,-1)", "=EDATE(A1,3)+EOMONTH(A1,-1)", true},
        {"=DATEVALUE(\"2024-03-01\")", "=DATEVALUE(\"2024-03-01\")", true},
        {"=DAYS(A2,A1)", "=DAYS(A2,A1)", true},
    });
  // The _xlfn. prefix on DAYS is dropped when reading, and the result still counts as exact.
  bool exact = false;
  EXPECT_EQ(formulaFromExcel("=_xlfn.DAYS(A2,A1)", &exact), "=DAYS(A2,A1)");
  EXPECT_TRUE(exact);
}

// An expanded function is treated as the expression it becomes, so it is parenthesised only where
// its top operator binds looser than its surroundings. ZSCORE's top operator is /, so 1-ZSCORE
// needs no parentheses but 1/ZSCORE does. KURT ends in -3, so KURT+1 stays bare while 2*KURT needs
// them.
TEST(FormulaText, RewrittenStatisticsBindAsTheirExpressions) {
  expectTranslations(formulaToExcel, {
      {"=2^SEM(A1:A9)", "=2^(STDEV(A1:A9)/SQRT(COUNT(A1:A9)))", true},
      {"=SEM(A1:A9)%", "=(STDEV(A1:A9)/SQRT(COUNT(A1:A9)))%", true},
      {"=-ZSCORE(A1,A1:A9)", "=-((A1-AVERAGE(A1:A9))/STDEV(A1:A9))", true},
      {"=1/ZSCORE(A1,A1:A9)", "=1/((A1-AVERAGE(A1:A9))/STDEV(A1:A9))", true},
      {"=1-ZSCORE(A1,A1:A9)", "=1-(A1-AVERAGE(A1:A9))/STDEV(A1:A9)", true},
      {"=2*KURT(A1:A9)",
       "=2*(SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^4)/COUNT(A1:A9)-3)", true},
      {"=KURT(A1:A9)+1",
       "=SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^4)/COUNT(A1:A9)-3+1", true},
  });
  // Reading back, an expansion wrapped in parentheses collapses to the call, and the parentheses
  // that are no longer needed are dropped with it.
  expectTranslations(formulaFromExcel, {
      {"=(SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^3)/COUNT(A1:A9))%", "=SKEW(A1:A9)%",
       true},
      {"=2*(SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^4)/COUNT(A1:A9)-3)",
       "=2*KURT(A1:A9)", true},
  });
}

// The comparison argument is parenthesised only where it meets the subtraction, because > binds
// looser than -. Inside AVERAGE, STDEVP and COUNT it stays bare.
TEST(FormulaText, SkewOfAComparisonKeepsItsParentheses) {
  bool exact = false;
  EXPECT_EQ(formulaToExcel("=SKEW(A1:A9>0)", &exact),
            "=SUMPRODUCT((((A1:A9>0)-AVERAGE(A1:A9>0))/STDEVP(A1:A9>0))^3)/COUNT(A1:A9>0)");
  EXPECT_TRUE(exact);
}

// NORM.S.DIST and NORM.DIST lose a literal TRUE or 1 cumulative flag, because the own two- and
// three-argument forms are cumulative. Slope-like functions swap their arguments back.
TEST(FormulaText, ExcelNamesForTheOwnDialect) {
  expectTranslations(formulaFromExcel, {
      {"=AVERAGE(A1:A9)", "=MEAN(A1:A9)", true},
      {"=CORREL(A1:A9,B1:B9)", "=CORR(A1:A9,B1:B9)", true},
      {"=COVARIANCE.S(A1:A9,B1:B9)", "=COVAR(A1:A9,B1:B9)", true},
      {"=covariance.p(A1:A9,B1:B9)", "=COVARP(A1:A9,B1:B9)", true},
      {"=CONCATENATE(A1,B1)", "=CONCAT(A1,B1)", true},
      {"=INT(A1)", "=FLOOR(A1)", true},
      {"=STDEV.S(A1:A9)", "=STDEV(A1:A9)", true},
      {"=STDEV.P(A1:A9)", "=STDEVP(A1:A9)", true},
      {"=VAR.S(A1:A9)", "=VAR(A1:A9)", true},
      {"=VAR.P(A1:A9)", "=VARP(A1:A9)", true},
      {"=PERCENTILE.INC(A1:A9,0.3)", "=PERCENTILE(A1:A9,0.3)", true},
      {"=QUARTILE.INC(A1:A9,1)", "=QUARTILE(A1:A9,1)", true},
      {"=NORM.S.INV(0.9)", "=NORMSINV(0.9)", true},
      {"=NORM.S.DIST(1,TRUE)", "=NORMSDIST(1)", true},
      {"=NORM.DIST(1,0,1,TRUE)", "=NORMDIST(1,0,1)", true},
      {"=NORM.DIST(1,0,1,1)", "=NORMDIST(1,0,1)", true},
      // The density form, and a flag only the sheet knows, are carried as they are.
      {"=NORM.DIST(1,0,1,FALSE)", "=NORMDIST(1,0,1,FALSE)", true},
      {"=NORM.DIST(1,0,1,A1)", "=NORMDIST(1,0,1,A1)", true},
      {"=_xlfn.T.DIST.2T(2.1,9)", "=T.DIST.2T(2.1,9)", true},
      {"=TDIST(2.1,9,2)", "=TDIST(2.1,9,2)", true},
      {"=_xlfn.CHISQ.INV.RT(0.05,3)+CHIINV(0.05,3)", "=CHISQ.INV.RT(0.05,3)+CHIINV(0.05,3)", true},
      {"=_xlfn.BETA.DIST(0.3,2,3,TRUE,0,1)", "=BETA.DIST(0.3,2,3,TRUE,0,1)", true},
      {"=LINEST(B1:B9,A1:C9,TRUE,TRUE)", "=LINEST(B1:B9,A1:C9,TRUE,TRUE)", true},
      {"=_xlfn.FORECAST.LINEAR(4,B1:B9,A1:A9)", "=FORECAST.LINEAR(4,B1:B9,A1:A9)", true},
      {"=NORMSDIST(1)", "=NORMSDIST(1)", true},
      {"=NORMDIST(1,0,1)", "=NORMDIST(1,0,1)", true},
      {"=SLOPE(B1:B9,A1:A9)", "=SLOPE(A1:A9,B1:B9)", true},
      {"=INTERCEPT(B1:B9,A1:A9)", "=INTERCEPT(A1:A9,B1:B9)", true},
      {"=RSQ(B1:B9,A1:A9)", "=RSQ(A1:A9,B1:B9)", true},
      {"=R(\"mean(x)\",A1:A9)", "=R(\"mean(x)\",A1:A9)", true},
      {"=VLOOKUP(A1,B1:C9,2)", "=VLOOKUP(A1,B1:C9,2)", true},
      // Names that compute something else there.
      {"=COVAR(A1:A9,B1:B9)", "=COVARP(A1:A9,B1:B9)", true},
      {"=SKEW(A1:A9)", "=SKEWS(A1:A9)", true},
      {"=KURT(A1:A9)", "=KURTS(A1:A9)", true},
      {"=_xlfn.SKEW.P(A1:A9)", "=SKEW(A1:A9)", true},
      {"=TRIM(A1)", "=TRIMSPACES(A1)", true},
  });
}

// Error literals are upper-cased and kept in both directions. TRUE() and FALSE() stay calls rather
// than becoming the literals.
TEST(FormulaText, ErrorLiteralsAndTruthCallsInBothDirections) {
  for (auto translate : {formulaToExcel, formulaFromExcel}) {
    expectTranslations(translate, {
        {"=#N/A", "=#N/A", true},
        {"=#n/a", "=#N/A", true},
        {"=IFERROR(#DIV/0!,#VALUE!)", "=IFERROR(#DIV/0!,#VALUE!)", true},
        {"=ISERROR(#NULL!)+#NUM!*#REF!-#NAME?", "=ISERROR(#NULL!)+#NUM!*#REF!-#NAME?", true},
        {"=-#N/A", "=-#N/A", true},
        {"=true()", "=TRUE()", true},
        {"=NOT(FALSE())", "=NOT(FALSE())", true},
    });
  }
  // This program's own errors have no form there.
  expectTranslations(formulaToExcel, {{"=IF(A1,#KERNEL!,1)", "=IF(A1,#KERNEL!,1)", false}});
}

// CEILING and FLOOR with a step other than 1, and TEXT with a pattern the own TEXT does not take,
// are carried over unchanged but flagged inexact.
TEST(FormulaText, ExcelFormsTheOwnFunctionsCannotCompute) {
  // The density form, or a flag only known when evaluated, changes the value.
  expectTranslations(formulaFromExcel, {
      {"=NORM.S.DIST(1,FALSE)", "=NORMSDIST(1)", false},
      {"=NORM.S.DIST(1,TRUE,3)", "=NORMSDIST(1)", false},
      {"=CEILING(A1,0.5)", "=CEILING(A1,0.5)", false},
      {"=FLOOR(A1,2)", "=FLOOR(A1,2)", false},
      {"=TEXT(A1,\"#,##0\")", "=TEXT(A1,\"#,##0\")", false},
  });
  // The own TRIM also strips tabs and line ends, and keeps inner runs.
  expectTranslations(formulaToExcel, {{"=TRIM(A1)", "=TRIM(A1)", false}});
}

// Only the exact shapes formulaToExcel writes are recognised. TEXT with "0." is not turned into a
// digit count. In the last case, inner names such as AVERAGE→MEAN are still renamed, but the
// expression is not collapsed.
TEST(FormulaText, ExcelFormsOfTheOwnStatisticsComeBack) {
  // What formulaToExcel writes for the own functions reads back as them.
  expectTranslations(formulaFromExcel, {
      {"=CEILING(A1,1)", "=CEILING(A1)", true},
      {"=FLOOR(A1,1)", "=FLOOR(A1)", true},
      {"=TEXT(A1,\"0.00\")", "=TEXT(A1,2)", true},
      {"=TEXT(A1,\"0\")", "=TEXT(A1,0)", true},
      {"=TEXT(A1,\"0.\")", "=TEXT(A1,\"0.\")", false},
      {"=SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^3)/COUNT(A1:A9)", "=SKEW(A1:A9)", true},
      {"=SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^4)/COUNT(A1:A9)-3", "=KURT(A1:A9)", true},
      {"=1+SUMPRODUCT(((A1:A9-AVERAGE(A1:A9))/STDEVP(A1:A9))^3)/COUNT(A1:A9)", "=1+SKEW(A1:A9)",
       true},
      // Not the same range throughout: left alone.
      {"=SUMPRODUCT(((A1:A9-AVERAGE(A1:A8))/STDEVP(A1:A9))^3)/COUNT(A1:A9)",
       "=SUMPRODUCT(((A1:A9-MEAN(A1:A8))/STDEVP(A1:A9))^3)/COUNT(A1:A9)", true},
  });
}

// Text that does not parse comes back verbatim with the flag false. This includes empty text.
TEST(FormulaText, UnparsableTextComesBackUnchanged) {
  expectTranslations(formulaToExcel, {{"=1+", "=1+", false}, {"=SUM(1", "=SUM(1", false}, {"", "", false}});
  expectTranslations(formulaFromExcel, {{"=1+", "=1+", false}, {"=(", "=(", false}});
}

// exact starts true so the test can see toText clear it. A Formula that was never parsed writes an
// empty string.
TEST(FormulaText, ToTextOfAFailedParseIsTheSource) {
  Formula f;
  std::string error;
  EXPECT_FALSE(f.parse("=foo bar", &error));
  bool exact = true;
  EXPECT_EQ(f.toText(Dialect::Excel, &exact), "=foo bar");
  EXPECT_FALSE(exact);
  Formula empty;
  EXPECT_EQ(empty.toText(Dialect::Native, &exact), "");
}

// parse accepts text without a leading '=', and toText always writes one.
TEST(FormulaText, ToTextWithoutALeadingEquals) {
  Formula f;
  std::string error;
  ASSERT_TRUE(f.parse("mean(a1:a3)*2", &error));
  bool exact = false;
  EXPECT_EQ(f.toText(Dialect::Excel, &exact), "=AVERAGE(A1:A3)*2");
  EXPECT_TRUE(exact);
}

// NodeKind(42) lies outside the known kinds. emitBare writes nothing for it and clears the
// emitter's exact flag.
TEST(FormulaText, NodesOfNoKnownKindAreNotExact) {
  Node odd;
  odd.kind = NodeKind(42);
  Emitter e;
  EXPECT_EQ(e.emitBare(odd), "");
  EXPECT_FALSE(e.exact);
}

// Lower numbers bind looser: comparisons 1, & 2, + and - 3, * and / 4, sign 5, ^ 6, % 7, and every
// atom, reference, range or call 8. These decide the parentheses: a child of lower precedence than
// its operator needs them.
TEST(FormulaText, PrecedenceTable) {
  struct Case {
    const char* formula;
    int prec;
  };
  for (const Case& c : {Case{"1=2", 1}, Case{"1<>2", 1}, Case{"1<2", 1}, Case{"1<=2", 1},
                        Case{"1>2", 1}, Case{"1>=2", 1}, Case{"1&2", 2}, Case{"1+2", 3},
                        Case{"1-2", 3}, Case{"1*2", 4}, Case{"1/2", 4}, Case{"-1", 5},
                        Case{"1^2", 6}, Case{"1%", 7}, Case{"1", 8}, Case{"\"a\"", 8},
                        Case{"TRUE", 8}, Case{"A1", 8}, Case{"A1:B2", 8}, Case{"SUM(1)", 8}}) {
    Formula f;
    std::string error;
    ASSERT_TRUE(f.parse(c.formula, &error)) << c.formula;
    EXPECT_EQ(precOf(*f.root), c.prec) << c.formula;
  }
}

// ---- Round trips over generated formulas.

bool sameTree(const Node& a, const Node& b) {
  // The comparison includes the literal number, and the range endpoints through refName, so $
  // markers count. Call names are compared case-sensitively, which is why the caller upper-cases
  // them first.
  if (a.kind != b.kind || a.text != b.text || a.kids.size() != b.kids.size()) return false;
  if (a.number != b.number) return false;
  if (refName(a.range.from) != refName(b.range.from) || refName(a.range.to) != refName(b.range.to))
    return false;
  for (size_t i = 0; i < a.kids.size(); i++)
    if (!sameTree(*a.kids[i], *b.kids[i])) return false;
  return true;
}

// Random formula text, fully parenthesised where it matters to nobody: the
// writer has to find the minimal form itself.
struct FormulaMaker {
  // calls is held by reference and must outlive the maker; both tests build the vector before the
  // maker.
  std::mt19937 rng;
  const std::vector<std::string>& calls;

  // The index is chosen by rng() modulo the option count.
  std::string pick(std::initializer_list<const char*> options) {
    auto it = options.begin();
    std::advance(it, rng() % options.size());
    return *it;
  }
  // Six kinds of leaf. The string "\"\"\"q\"" holds an embedded doubled quote, which tests quote
  // escaping.
  std::string leaf() {
    switch (rng() % 6) {
      case 0: return std::to_string(rng() % 20);
      case 1: return std::to_string(rng() % 100) + "." + std::to_string(rng() % 100);
      case 2: return pick({"A1", "A2", "$A$3", "B1", "B$2", "$B4", "C1"});
      case 3: return pick({"TRUE", "FALSE"});
      case 4: return pick({"\"x\"", "\"2\"", "\"\"\"q\""});
      default: return pick({"0.5", "3", "12"});
    }
  }
  // depth is an upper bound: case 3 returns a fixed call however deep it is. Cases 4 to 6 all fall
  // to default, so three draws in seven make a binary operation, and each one is wrapped in
  // parentheses.
  std::string expr(int depth) {
    if (depth == 0) return leaf();
    switch (rng() % 7) {
      case 0: return "-" + expr(depth - 1);
      case 1: return expr(depth - 1) + "%";
      case 2: return "(" + expr(depth - 1) + ")";
      case 3: {
        std::string call = calls[rng() % calls.size()];
        return call;
      }
      default:
        return "(" + expr(depth - 1) +
               pick({"+", "-", "*", "/", "^", "&", "=", "<>", "<", "<=", ">", ">="}) +
               expr(depth - 1) + ")";
    }
  }
};

// For each dialect: parse, write back without translating, re-parse, and compare the two trees
// after upper-casing call names in the first.
TEST(FormulaText, OwnDialectRoundTripKeepsTheTree) {
  std::vector<std::string> calls = {"SUM(A1:B4)", "sum(1;2)", "MEAN(A1:A4)", "IF(A1>1,2,3)"};
  FormulaMaker maker{std::mt19937(17), calls};
  for (int i = 0; i < 20000; i++) {
    // Depth between 1 and 5. The fixed seed makes every run produce the same 20000 formulas.
    std::string text = "=" + maker.expr(1 + int(maker.rng() % 5));
    for (Dialect dialect : {Dialect::Native, Dialect::Excel}) {
      Formula first;
      std::string error;
      ASSERT_TRUE(first.parse(text, &error, dialect)) << text << ": " << error;
      Emitter e;
      e.dialect = dialect;
      // With translating off, names and argument order stay as they are; the dialect still decides
      // how precedence is written.
      e.translating = false;
      // emitBare writes no leading '=', so it is prepended before parsing again.
      std::string written = "=" + e.emitBare(*first.root);
      Formula second;
      ASSERT_TRUE(second.parse(written, &error, dialect)) << written;
      // Names are written upper-cased; nothing else may change.
      std::function<void(Node&)> upperNames = [&](Node& n) {
        if (n.kind == NodeKind::Call) n.text = upperAscii(n.text);
        for (auto& k : n.kids) upperNames(*k);
      };
      upperNames(*first.root);
      ASSERT_TRUE(sameTree(*first.root, *second.root)) << text << " -> " << written;
      // Writing is idempotent.
      Emitter again = e;
      EXPECT_EQ("=" + again.emitBare(*second.root), written);
    }
  }
}

// Sample data: numbers, a blank, text and a boolean among them.
void fillSample(Sheet* sheet) {
  // The A column mixes numbers with the text "hello". C holds a boolean and text, so the
  // statistics must skip non-numbers the same way in both dialects.
  fill(sheet, {{"A1", "3"},    {"A2", "1.5"},  {"A3", "-2"},   {"A4", "8"},    {"A5", "0.25"},
               {"A6", "13"},   {"A7", "5"},    {"A8", "hello"}, {"A9", "2"},   {"B1", "2"},
               {"B2", "4.5"},  {"B3", "-1"},   {"B4", "7"},    {"B5", "1"},    {"B6", "11"},
               {"B7", "6.5"},  {"B8", "0"},    {"B9", "3"},    {"C1", "0.975"}, {"C2", "TRUE"},
               {"C3", "text"}, {"C4", "-0.3"}, {"D1", "1234.5678"}});
}

// Kinds must match. Non-numbers compare their text and num exactly. Numbers pass when they are
// equal or differ by at most 1e-12 of the larger magnitude: 100 and 100+1e-11 pass, 100 and
// 100+1e-9 do not.
bool sameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  if (a.kind != Value::Kind::Number) return a.text == b.text && a.num == b.num;
  if (a.num == b.num) return true;
  return std::fabs(a.num - b.num) <= 1e-12 * std::max(std::fabs(a.num), std::fabs(b.num));
}

// Each formula must translate exactly both ways and give the same value before and after. Error
// results such as 1/0 and SQRT(-1) are compared by kind and text.
TEST(FormulaText, ExcelRoundTripKeepsEveryValue) {
  Sheet sheet;
  fillSample(&sheet);
  const char* formulas[] = {
      "=MEAN(A1:A9)", "=CORR(A1:A7,B1:B7)", "=PEARSON(A1:A7,B1:B7)", "=COVAR(A1:A7,B1:B7)",
      "=COVARP(A1:A7,B1:B7)", "=CONCAT(A1,\"-\",C3)", "=FLOOR(C4)", "=FLOOR(D1)",
      "=SLOPE(A1:A7,B1:B7)", "=INTERCEPT(A1:A7,B1:B7)", "=RSQ(A1:A7,B1:B7)", "=SEM(A1:A9)",
      "=SEM(B1:B9)", "=SKEW(A1:A9)", "=SKEW(B1:B9)", "=KURT(A1:A9)", "=KURT(B1:B9)",
      "=CEILING(C4)", "=CEILING(D1)", "=ZSCORE(A1,A1:A9)", "=ZSCORE(B4,B1:B9)",
      "=TEXT(D1,2)", "=TEXT(D1,0)", "=TEXT(D1,7)", "=TEXT(C4,1)", "=STDEV(A1:A9)", "=STDEVP(A1:A9)",
      "=VAR(A1:A9)", "=VARP(B1:B9)", "=PERCENTILE(A1:A9,0.3)", "=QUARTILE(B1:B9,1)",
      "=NORMSINV(C1)", "=NORMSDIST(1.5)", "=NORMDIST(1,0,2)", "=MEDIAN(A1:A9)", "=GEOMEAN(B4:B7)",
      "=-2^2", "=-A3^2", "=(-2)^2", "=2^-1", "=-A1^2*3+A2%", "=A1&A2", "=A1>A2", "=A8=\"hello\"",
      "=IF(C2,SUM(A1:A9),0)", "=ROUND(D1,2)", "=MOD(A4,3)", "=LEN(A8)", "=1/0", "=A1/(A2-1.5)",
      "=SQRT(-1)", "=COUNT(A1:C4)", "=COUNTA(A1:C4)", "=MAX(A1:B9)-MIN(A1:B9)",
      "=SUM(A1:A9)/COUNT(A1:A9)", "=50%%", "=--A3", "=1-2-3", "=2^3^2", "=\"a\"\"b\"",
      "=(2^3)^2", "=2^-2^2", "=SKEWS(A1:A9)", "=KURTS(B1:B9)", "=TRIMSPACES(\"  a  b \")", "=#N/A",
      "=IFERROR(#DIV/0!,1)", "=TRUE()",
  };
  for (const char* formula : formulas) {
    bool toExact = false, fromExact = false;
    std::string excel = formulaToExcel(formula, &toExact);
    std::string back = formulaFromExcel(excel, &fromExact);
    EXPECT_TRUE(toExact) << formula;
    EXPECT_TRUE(fromExact) << formula << " -> " << excel;
    Value before = evalIn(&sheet, formula);
    Value after = evalIn(&sheet, back);
    EXPECT_TRUE(sameValue(before, after))
        << formula << " -> " << excel << " -> " << back << ": " << tagged(before) << " vs "
        << tagged(after);
  }
}

// The calls include own-only functions such as SKEW, ZSCORE and TEXT with a count, so their
// expansions meet random operators around them. ASSERT stops at the first failing formula.
TEST(FormulaText, ExcelRoundTripOfGeneratedFormulas) {
  Sheet sheet;
  fillSample(&sheet);
  std::vector<std::string> calls = {"MEAN(A1:A9)", "SKEW(B1:B9)", "ZSCORE(A2,A1:A9)",
                                    "SLOPE(A1:A7,B1:B7)", "TEXT(D1,3)", "CEILING(C4)",
                                    "FLOOR(D1)", "SEM(A1:A9)", "KURT(A1:A9)", "CONCAT(A1,B2)",
                                    "SKEWS(B1:B9)", "KURTS(A1:A9)", "TRIMSPACES(A8)", "#N/A"};
  FormulaMaker maker{std::mt19937(23), calls};
  for (int i = 0; i < 20000; i++) {
    // Depth between 1 and 4. exact is reused: each translator must set it again.
    std::string text = "=" + maker.expr(1 + int(maker.rng() % 4));
    bool exact = false;
    std::string excel = formulaToExcel(text, &exact);
    ASSERT_TRUE(exact) << text;
    std::string back = formulaFromExcel(excel, &exact);
    ASSERT_TRUE(exact) << excel;
    Value before = evalIn(&sheet, text);
    Value after = evalIn(&sheet, back);
    ASSERT_TRUE(sameValue(before, after)) << text << " -> " << excel << " -> " << back << ": "
                                          << tagged(before) << " vs " << tagged(after);
  }
}

}  // namespace
}  // namespace quern
