// Cells whose workbook formulas differ only in where they stand share one
// translation: each must still read exactly as its own translation would.
#include "xlsx/formula_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/refs.h"

namespace quern {
namespace {

using testing::at;

// The same formula moved from one cell to another, as a workbook holds it
// at each: (first cell, its text, second cell, its text).
struct Moved {
  const char* firstCell;
  const char* firstText;
  const char* cell;
  const char* text;
};

TEST(FormulaShapes, AMovedFormulaReadsAsItsOwnTranslation) {
  const std::vector<Moved> cases = {
      {"C1", "A1*2+B1", "C2", "A2*2+B2"},
      {"D2", "D1+C2", "D3", "D2+C3"},
      {"B1", "$A$1*A1", "B7", "$A$1*A7"},
      {"B1", "A$1+$A1", "C5", "B$1+$A5"},
      {"E1", "SUM(A1:D1)", "E2", "SUM(A2:D2)"},
      {"B2", "IF(A2>0,\"A2\",A1)", "B3", "IF(A3>0,\"A2\",A2)"},  // a reference's text inside a string stays
      {"B1", "_xlfn.STDEV.S(A1:A9)", "C1", "_xlfn.STDEV.S(B1:B9)"},
      {"B1", "COVARIANCE.S(A1:A3,B1:B3)", "B2", "COVARIANCE.S(A2:A4,B2:B4)"},
      {"B1", "R(\"x\",A1)", "B2", "R(\"x\",A2)"},  // a kernel call stays a kernel call
      {"B2", "A1+1", "B1", "#REF!+1"},            // moved off the sheet: translated alone
      {"B1", "Sheet2!A1", "B2", "Sheet2!A2"},
      {"B1", "2.50*A1", "B2", "2.50*A2"},
      {"B1", "A1:A1048576", "B2", "A2:A1048577"},
  };
  for (const Moved& m : cases) {
    FormulaShapes shared, alone;
    shared.translate(m.firstText, at(m.firstCell));
    const ImportedFormula got = shared.translate(m.text, at(m.cell));
    const ImportedFormula want = alone.translate(m.text, at(m.cell));
    EXPECT_EQ(got.input, want.input) << m.text;
    EXPECT_EQ(got.inexact, want.inexact) << m.text;
    EXPECT_EQ(got.kernel, want.kernel) << m.text;
  }
}

TEST(FormulaShapes, SharesOnlyWhatDiffersByPlace) {
  FormulaShapes shapes;
  EXPECT_EQ(shapes.translate("A1*2+B1", at("C1")).input, "=A1*2+B1");
  EXPECT_EQ(shapes.translate("A5*2+B5", at("C5")).input, "=A5*2+B5");
  EXPECT_EQ(shapes.translate("A1*2+B1", at("C9")).input, "=A1*2+B1");  // other offsets: another shape
  EXPECT_EQ(shapes.translate("A9 * 2+B9", at("C9")).input, shapes.translate("A9*2+B9", at("C9")).input);
  EXPECT_TRUE(shapes.translate("PY(\"1\")", at("A1")).kernel);
  EXPECT_FALSE(shapes.translate("SUM(1)", at("A1")).kernel);
}

}  // namespace
}  // namespace quern
