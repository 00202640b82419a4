// Moving formulas' references: copied elsewhere, and through inserted and
// deleted rows and columns. The insert/delete cases are what LibreOffice
// Calc writes for the same formulas (Calc's own reference update: ranges
// across the change grow or shrink, deleted cells become #REF!).
#include <gtest/gtest.h>

#include "formula/formula.h"
#include "formula/ref_move.h"

namespace quern {
namespace {

struct MoveCase {
  const char* input;
  int dRows, dCols;
  const char* expected;
};

TEST(RefMove, CopiedFormulasMoveTheirRelativeParts) {
  const MoveCase cases[] = {
      {"=A1", 1, 0, "=A2"},
      {"=A1", 0, 2, "=C1"},
      {"=$A$1", 5, 5, "=$A$1"},
      {"=$A1+A$1", 2, 3, "=$A3+D$1"},
      {"=SUM(A2:A154)", 0, 1, "=SUM(B2:B154)"},
      {"=AVERAGE($A$2:A5)", 3, 0, "=AVERAGE($A$2:A8)"},
      {"=a1*2+b1", 1, 0, "=a2*2+b2"},                  // the letters keep their case
      {"=A1 +  B1 & \"A1\"", 1, 0, "=A2 +  B2 & \"A1\""},  // text and spacing stay as typed
      {"=LOG10(A1)", 1, 0, "=LOG10(A2)"},              // a call is not a reference
      {"=A1", -1, 0, "=#REF!"},                        // pushed off the top
      {"=SUM(A1:B2)", 0, -1, "=SUM(#REF!)"},           // a range partly off the sheet
      {"=XFD1+1", 0, 1, "=#REF!+1"},
      {"=A1048576", 1, 0, "=#REF!"},
      {"=A1:A3", 0, 0, "=A1:A3"},
      {"42", 3, 3, "42"},                              // constants are copied
      {"=SUM(", 1, 0, "=SUM("},                        // a broken formula is copied as it stands
      {"=\"unterminated", 1, 0, "=\"unterminated"},
  };
  for (const MoveCase& c : cases) {
    EXPECT_EQ(moveFormula(c.input, c.dRows, c.dCols), c.expected) << c.input << " by " << c.dRows << "," << c.dCols;
    if (c.input[0] == '=' && std::string(c.expected).find("#REF!") == std::string::npos) {
      Formula f;
      std::string error;
      EXPECT_EQ(f.parse(c.expected, &error), f.parse(c.input, &error)) << c.expected;
    }
  }
}

TEST(RefMove, OneReadingPlacesAFormulaAtManyDistances) {
  MovableFormula f("=A1+$B$1+C$1");
  EXPECT_EQ(f.at(0, 0), "=A1+$B$1+C$1");
  EXPECT_EQ(f.at(9, 0), "=A10+$B$1+C$1");
  EXPECT_EQ(f.at(9, 1), "=B10+$B$1+D$1");
  EXPECT_TRUE(f.movable());
  EXPECT_FALSE(MovableFormula("text").movable());
}

struct ShiftCase {
  const char* input;
  SheetShift shift;
  const char* expected;  // nullptr: unchanged
};

TEST(RefMove, InsertedAndDeletedRowsAndColumnsRewriteAsCalcDoes) {
  // Rows: insert 2 before row 3 (0-based 2); delete rows 3..4.
  const SheetShift insRows{false, 2, 2}, delRows{false, 2, -2};
  const SheetShift insCols{true, 1, 1}, delCols{true, 1, -1};  // at column B
  const ShiftCase cases[] = {
      {"=A1", insRows, nullptr},               // above the change
      {"=A3", insRows, "=A5"},                 // at it: pushed down
      {"=$A$3", insRows, "=$A$5"},             // "$" follows the cell too
      {"=SUM(A1:A10)", insRows, "=SUM(A1:A12)"},  // across: grows
      {"=SUM(A1:A2)", insRows, nullptr},       // ends just above: stays
      {"=SUM(A3:A4)", insRows, "=SUM(A5:A6)"},
      {"=SUM(A10:A1)", insRows, "=SUM(A12:A1)"},  // corners as written
      {"=SUM(A1:A1048576)", insRows, nullptr},  // the whole column stays whole
      {"=SUM(A5:A1048576)", insRows, "=SUM(A7:A1048576)"},  // still reaches the last row
      {"=A1048575", insRows, "=#REF!"},        // pushed off the sheet
      {"=A3", delRows, "=#REF!"},              // deleted
      {"=A4+A5", delRows, "=#REF!+A3"},
      {"=SUM(A1:A10)", delRows, "=SUM(A1:A8)"},   // across: shrinks
      {"=SUM(A3:A10)", delRows, "=SUM(A3:A8)"},   // top deleted: the first kept row
      {"=SUM(A1:A4)", delRows, "=SUM(A1:A2)"},    // bottom deleted: the last kept row
      {"=SUM(A3:A4)", delRows, "=SUM(#REF!)"},    // wholly deleted
      {"=SUM(A3:B4)*2", delRows, "=SUM(#REF!)*2"},
      {"=B1", insCols, "=C1"},
      {"=A1+B1", insCols, "=A1+C1"},
      {"=SUM(A1:C1)", insCols, "=SUM(A1:D1)"},
      {"=SUM(A1:C1)", delCols, "=SUM(A1:B1)"},
      {"=B1*2", delCols, "=#REF!*2"},
      {"=C7", delCols, "=B7"},
      {"=C7", delRows, "=C5"},
      {"=\"A3\"", insRows, nullptr},
      {"7", insRows, nullptr},
  };
  for (const ShiftCase& c : cases) {
    std::string out;
    const bool changed = shiftFormula(c.input, c.shift, &out);
    EXPECT_EQ(changed, c.expected != nullptr) << c.input;
    if (changed && c.expected) {
      EXPECT_EQ(out, c.expected) << c.input;
    }
  }
}

TEST(RefMove, InsertThenDeleteGivesTheSameText) {
  const char* formulas[] = {"=SUM(A1:A10)+$B$7", "=a5*b9", "=AVERAGE(A2:A154)", "=A1:B1048576", "=IF(C4>0,C4,D9)"};
  for (bool cols : {false, true}) {
    for (int32_t at : {0, 3, 6, 100}) {
      for (const char* f : formulas) {
        std::string once = f, twice;
        if (!shiftFormula(f, SheetShift{cols, at, 3}, &once)) once = f;
        if (!shiftFormula(once, SheetShift{cols, at, -3}, &twice)) twice = once;
        EXPECT_EQ(twice, f) << f << (cols ? " columns at " : " rows at ") << at;
      }
    }
  }
}

}  // namespace
}  // namespace quern
