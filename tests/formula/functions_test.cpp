// Lookup, criteria, SUBTOTAL, SUMPRODUCT, rounding, counting, trigonometry,
// random numbers and order statistics: against LibreOffice's results on one
// sheet of data, against exact references, and case by case where
// LibreOffice has no answer (XLOOKUP) or the behaviour is this program's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formula/eval_support.h"
#include "formula/excel_dialect.h"

namespace quern {
namespace {

const std::string kData = QUERN_TESTDATA;

// The sheet lo_functions.py hands LibreOffice (its DATA), as cell inputs.
const std::vector<std::pair<const char*, const char*>> kSheet = {
    {"A1", "apple"}, {"A2", "Banana"}, {"A3", "cherry"}, {"A4", "apple pie"}, {"A5", "date"}, {"A6", "fig"},
    {"A7", "grape"}, {"A8", "Apple"}, {"A10", "k1"}, {"A11", "1"}, {"A12", "one"},
    {"B1", "10"}, {"B2", "20"}, {"B3", "30"}, {"B4", "40"}, {"B5", "50"}, {"B6", "60"}, {"B7", "70"},
    {"B8", "80"}, {"B10", "k2"}, {"B11", "2"}, {"B12", "two"},
    {"C1", "3"}, {"C2", "1"}, {"C3", "4"}, {"C4", "1"}, {"C5", "5"}, {"C6", "9"}, {"C7", "2"}, {"C8", "6"},
    {"C10", "k3"}, {"C11", "3"}, {"C12", "three"},
    {"D1", "1"}, {"D2", "'1"}, {"D3", "TRUE"}, {"D4", "=\"\""}, {"D6", "x"}, {"D7", "2.5"}, {"D8", "-1"},
    {"D10", "k4"}, {"D11", "4"}, {"D12", "four"},
    {"E1", "1"}, {"E2", "2"}, {"E3", "3"}, {"E4", "5"}, {"E5", "8"}, {"E6", "13"}, {"E7", "21"}, {"E8", "34"},
    {"E10", "k5"}, {"E11", "5"}, {"E12", "five"},
    {"F1", "34"}, {"F2", "21"}, {"F3", "13"}, {"F4", "8"}, {"F5", "5"}, {"F6", "3"}, {"F7", "2"}, {"F8", "1"},
    {"G1", "1"}, {"G2", "2"}, {"G3", "3"}, {"G4", "=SUBTOTAL(9,G1:G3)"}, {"G5", "4"}, {"G6", "5"},
    {"G7", "=SUBTOTAL(9,G5:G6)"},
};

// Where this program answers otherwise than LibreOffice 7.4, on purpose:
// - LibreOffice has no boolean values (TRUE is the number 1), so TRUE
//   meets the criteria 1, "1" and ">0" there, and a lookup of TRUE or of
//   the text "1" finds the number 1; here, as in Excel, a boolean is found
//   only by a boolean and a text only by a text.
// - LibreOffice's "invalid argument" error, stored in a workbook as
//   #VALUE!, is here the error Excel documents for the case: #REF! for an
//   index beyond the table, #N/A for a value not found (RANK, MATCH over a
//   block, PERCENTRANK outside the data, MODE without repeats), #NUM! for a
//   number out of the function's domain.
// - MROUND of numbers of different signs is #NUM! as in Excel (LibreOffice
//   rounds the magnitude); a halfway case is decided on the quotient as
//   shown, as ROUND decides it: MROUND(6.05,0.1) is 6.1.
// - ATAN2(0,0) is #DIV/0! as in Excel (LibreOffice: 0).
// - This program's "=" tells letter case apart ("apple" is not "Apple").
// - PERCENTRANK cuts to decimal places, as Excel documents (0.666 for 2/3);
//   LibreOffice rounds to significant digits.
// - ROUNDDOWN decides on the first 15 significant digits: 1-1E-15 shows as
//   0.999999999999999 and rounds down to 0 (LibreOffice: 1).
const std::map<std::string, std::string> kDepartures = {
    {"=VLOOKUP(\"apple\",A1:B8,3,FALSE)", "e:#REF!"},
    {"=VLOOKUP(\"1\",D1:E8,2,FALSE)", "n:2"},
    {"=VLOOKUP(TRUE,D1:E8,2,FALSE)", "n:3"},
    {"=HLOOKUP(\"k2\",A10:E12,4,FALSE)", "e:#REF!"},
    {"=MATCH(\"x\",A1:B8,0)", "e:#N/A"},
    {"=INDEX(A1:C8,9,1)", "e:#REF!"},
    {"=INDEX(A1:C8,2,4)", "e:#REF!"},
    {"=SUMIF(D1:D8,1,E1:E8)", "n:1"},
    {"=COUNTIF(D1:D8,\"1\")", "n:2"},
    {"=COUNTIF(D1:D8,1)", "n:1"},
    {"=COUNTIF(D1:D8,TRUE)", "n:1"},
    {"=COUNTIF(D1:D8,\"TRUE\")", "n:1"},
    {"=COUNTIF(D1:D8,\">0\")", "n:2"},
    {"=SUMPRODUCT(D1:D8,E1:E8)", "n:19.5"},
    {"=SUMPRODUCT((A1:A8=\"apple\")*B1:B8)", "n:10"},
    {"=PERCENTRANK.INC(E1:E8,4,2)", "n:0.35"},
    {"=ROUNDDOWN(1-1E-15,0)", "n:0"},
    {"=MROUND(5,-2)", "e:#NUM!"},
    {"=MROUND(6.05,0.1)", "n:6.1000000000000005"},
    {"=FACT(171)", "e:#NUM!"},
    {"=FACT(-1)", "e:#NUM!"},
    {"=COMBIN(5,6)", "e:#NUM!"},
    {"=COMBIN(-1,0)", "e:#NUM!"},
    {"=PERMUT(3,4)", "e:#NUM!"},
    {"=GCD(-1,2)", "e:#NUM!"},
    {"=LCM(-2,3)", "e:#NUM!"},
    {"=ATAN2(0,0)", "e:#DIV/0!"},
    {"=RANDBETWEEN(3,1)", "e:#NUM!"},
    {"=LARGE(B1:B8,0)", "e:#NUM!"},
    {"=LARGE(B1:B8,9)", "e:#NUM!"},
    {"=SMALL(A1:A8,1)", "e:#NUM!"},
    {"=RANK(7,C1:C8)", "e:#N/A"},
    {"=MODE.SNGL(B1:B8)", "e:#N/A"},
    {"=PERCENTRANK.INC(C1:C8,10)", "e:#N/A"},
    {"=PERCENTRANK.INC(C1:C8,4,0)", "e:#NUM!"},
    {"=PERCENTILE.EXC(B1:B8,0.1)", "e:#NUM!"},
    {"=PERCENTILE.EXC(B1:B8,0.9)", "e:#NUM!"},
    {"=PERCENTILE.EXC(B1:B8,0)", "e:#NUM!"},
    {"=PERCENTILE.EXC(B1:B8,1)", "e:#NUM!"},
    {"=QUARTILE.EXC(B1:B8,0)", "e:#NUM!"},
    {"=QUARTILE.EXC(B1:B8,4)", "e:#NUM!"},
};

struct Reference {
  std::string cell, formula, want;
};

// lo_functions.tsv: cell, formula, LibreOffice's value (it writes 15
// significant digits).
std::vector<Reference> libreOfficeReferences() {
  std::ifstream in(kData + "/lo_functions.tsv");
  EXPECT_TRUE(in) << kData;
  std::vector<Reference> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Reference r;
    std::getline(fields, r.cell, '\t');
    std::getline(fields, r.formula, '\t');
    std::getline(fields, r.want);
    out.push_back(r);
  }
  return out;
}

bool closeEnough(const std::string& got, const std::string& want, double relative) {
  if (got.rfind("n:", 0) != 0 || want.rfind("n:", 0) != 0) return false;
  const double a = std::stod(got.substr(2)), b = std::stod(want.substr(2));
  return std::fabs(a - b) <= relative * std::fabs(b);
}

// Twice: the second time with a spill elsewhere on the sheet, where the
// lookups read their cells through the sheet rather than its store.
TEST(Functions, AgreeWithLibreOffice) {
  for (const bool spill : {false, true}) {
    SCOPED_TRACE(spill ? "with a spill" : "without spills");
    Sheet sheet;
    for (const auto& [name, input] : kSheet) sheet.setInput(at(name), input);
    if (spill) sheet.setInput(at("Z1"), "=TRANSPOSE(E1:E3)");
    sheet.recalc();
    ASSERT_EQ(sheet.spills.empty(), !spill);
    std::set<std::string> departed;
    int checked = 0;
    for (const Reference& r : libreOfficeReferences()) {
      std::string want = r.want;
      if (auto d = kDepartures.find(r.formula); d != kDepartures.end()) {
        EXPECT_NE(want, d->second) << r.formula << ": no longer a departure";
        want = d->second;
        departed.insert(r.formula);
      }
      const std::string got = tagged(evalIn(&sheet, r.formula, r.cell.c_str()));
      if (!closeEnough(got, want, 5e-15)) EXPECT_EQ(got, want) << r.formula << " in " << r.cell;
      ++checked;
    }
    EXPECT_GT(checked, 300);
    EXPECT_EQ(departed.size(), kDepartures.size());
  }
}

// Distance in representable doubles.
int64_t ulpsBetween(double a, double b) {
  int64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  if (x < 0) x = INT64_MIN - x;
  if (y < 0) y = INT64_MIN - y;
  return x > y ? x - y : y - x;
}

// exact_functions.tsv: exact values rounded once. The counting functions
// are exact; the trigonometric and angle functions within one ulp.
TEST(Functions, AgreeWithExactReferences) {
  std::ifstream in(kData + "/exact_functions.tsv");
  ASSERT_TRUE(in) << kData;
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    const std::string formula = line.substr(0, tab), want = line.substr(tab + 1);
    const Value v = evalExpression(formula, nullptr, nullptr);
    ++checked;
    if (want.rfind("e:", 0) == 0) {
      EXPECT_EQ(tagged(v), want) << formula;
      continue;
    }
    ASSERT_TRUE(v.isNumber()) << formula << " " << tagged(v);
    const bool counting = formula.rfind("=FACT", 0) == 0 || formula.rfind("=COMBIN", 0) == 0 ||
                          formula.rfind("=PERMUT", 0) == 0;
    EXPECT_LE(ulpsBetween(v.num, std::stod(want)), counting ? 0 : 1) << formula << " " << want;
  }
  EXPECT_GT(checked, 170);
}

using Inputs = std::vector<std::pair<const char*, const char*>>;

struct Case {
  Inputs cells;
  const char* formula;
  const char* want;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Sheet sheet;
    for (const auto& [name, input] : c.cells) sheet.setInput(at(name), input);
    sheet.recalc();
    EXPECT_EQ(tagged(evalIn(&sheet, c.formula, "Z1")), c.want) << c.formula;
  }
}

const Inputs kFruit = {{"A1", "apple"}, {"A2", "pear"}, {"A3", "plum"}, {"A4", "a*b"}, {"A5", "a?"},
                       {"B1", "1"},     {"B2", "2"},    {"B3", "3"},    {"B4", "4"},   {"B5", "5"},
                       {"C1", "x"},     {"C2", "y"},    {"C3", "z"},    {"C4", "w"},   {"C5", "v"}};

// XLOOKUP is newer than LibreOffice 7.4: checked against Excel's documented
// behaviour.
TEST(Functions, Xlookup) {
  runCases({
      {kFruit, "=XLOOKUP(\"pear\",A1:A5,B1:B5)", "n:2"},
      {kFruit, "=XLOOKUP(\"PLUM\",A1:A5,C1:C5)", "t:z"},
      {kFruit, "=XLOOKUP(\"kiwi\",A1:A5,B1:B5)", "e:#N/A"},
      {kFruit, "=XLOOKUP(\"kiwi\",A1:A5,B1:B5,\"none\")", "t:none"},
      {kFruit, "=XLOOKUP(\"pear\",A1:A5,B1:B5,1/0)", "n:2"},  // the fallback only when missing
      {kFruit, "=XLOOKUP(\"p*\",A1:A5,B1:B5)", "e:#N/A"},    // wildcards only in mode 2
      {kFruit, "=XLOOKUP(\"p*\",A1:A5,B1:B5,\"none\",2)", "n:2"},
      {kFruit, "=XLOOKUP(\"p*\",A1:A5,B1:B5,\"none\",2,-1)", "n:3"},  // searched from the last
      {kFruit, "=XLOOKUP(\"a~*b\",A1:A5,B1:B5,\"none\",2)", "n:4"},
      {kFruit, "=XLOOKUP(3.5,B1:B5,C1:C5,\"none\",-1)", "t:z"},      // next smaller
      {kFruit, "=XLOOKUP(3.5,B1:B5,C1:C5,NA(),1)", "t:w"},       // next larger
      {kFruit, "=XLOOKUP(9,B1:B5,C1:C5,NA(),1)", "e:#N/A"},
      {kFruit, "=XLOOKUP(2,B1:B5,A1:C5)", "t:pear"},        // a whole row, spilled
      {kFruit, "=XLOOKUP(2,B1:B5,C1:C4)", "e:#VALUE!"},
      {kFruit, "=XLOOKUP(2,B1:B5,C1:C5,NA(),3)", "e:#VALUE!"},
      {kFruit, "=XLOOKUP(NA(),B1:B5,C1:C5)", "e:#N/A"},
  });
}

TEST(Functions, CriteriaAndWildcards) {
  runCases({
      {kFruit, "=COUNTIF(A1:A5,\"a~*b\")", "n:1"},
      {kFruit, "=COUNTIF(A1:A5,\"a~?\")", "n:1"},
      {kFruit, "=COUNTIF(A1:A5,\"a?\")", "n:1"},
      {kFruit, "=COUNTIF(A1:A5,\"?\")", "n:0"},
      {kFruit, "=COUNTIF(A1:A5,\"*\")", "n:5"},
      {kFruit, "=COUNTIF(A1:A5,\"P*\")", "n:2"},
      {kFruit, "=COUNTIF(A1:A5,\"*l*\")", "n:2"},
      {kFruit, "=COUNTIF(A1:A5,\">p\")", "n:2"},
      {kFruit, "=COUNTIF(B1:B5,\">=2\")", "n:4"},
      {kFruit, "=COUNTIF(B1:B5,\"<>3\")", "n:4"},
      {kFruit, "=COUNTIF(A1:A1048576,\"\")", "n:1048571"},  // the blanks of a whole column, counted at once
      {kFruit, "=COUNTIF(B1:B5,1/0)", "e:#DIV/0!"},
      {kFruit, "=SUMIF(A1:A1048576,\"p*\",B1:B1048576)", "n:5"},
      {kFruit, "=SUMIFS(B1:B1048576,A1:A1048576,\"p*\",C1:C1048576,\"<z\")", "n:2"},
      {kFruit, "=AVERAGEIFS(B1:B5,A1:A5,\"<>pear\")", "n:3.25"},
      {{{"A1", "é"}, {"A2", "ab"}}, "=COUNTIF(A1:A2,\"?\")", "n:1"},  // ? is one character, not one byte
      {{{"A1", "1"}, {"A2", "=1/0"}, {"B1", "5"}, {"B2", "6"}}, "=SUMIF(A1:A2,1,B1:B2)", "n:5"},
      {{{"A1", "1"}, {"A2", "1"}, {"B1", "5"}, {"B2", "=1/0"}}, "=SUMIF(A1:A2,1,B1:B2)", "e:#DIV/0!"},
  });
}

TEST(Functions, IndexSpillsWholeRowsAndColumns) {
  Sheet sheet;
  for (const auto& [name, input] : kFruit) sheet.setInput(at(name), input);
  sheet.setInput(at("E1"), "=INDEX(A1:C5,0,2)");
  sheet.setInput(at("F1"), "=INDEX(A1:C5,2,0)");
  sheet.setInput(at("F3"), "=TRANSPOSE(B1:B3)");
  sheet.setInput(at("F5"), "=XLOOKUP(3,B1:B5,A1:C5)");
  sheet.recalc();
  EXPECT_EQ(tagged(sheet.value(at("E5"))), "n:5");
  EXPECT_EQ(tagged(sheet.value(at("H1"))), "t:y");
  EXPECT_EQ(tagged(sheet.value(at("H3"))), "n:3");
  EXPECT_EQ(tagged(sheet.value(at("H5"))), "t:z");
}

TEST(Functions, SubtotalAndSumproduct) {
  const Inputs nested = {{"A1", "1"}, {"A2", "2"}, {"A3", "=SUBTOTAL(9,A1:A2)"}, {"A4", "=subtotal(1,A1:A2)"},
                         {"A5", "10"}, {"A6", "=SUM(A1:A2)"}, {"B1", "x"}, {"B2", "=1/0"}};
  runCases({
      {nested, "=SUBTOTAL(9,A1:A6)", "n:16"},  // SUBTOTALs left out, SUM kept
      {nested, "=SUBTOTAL(109,A1:A6)", "n:16"},
      {nested, "=SUBTOTAL(9,A1:A6,5)", "n:21"},
      {nested, "=SUBTOTAL(3,A1:B6)", "n:6"},
      {nested, "=SUBTOTAL(9,A1:B6)", "e:#DIV/0!"},
      {nested, "=SUBTOTAL(2,A1:B6)", "n:4"},
      {nested, "=SUBTOTAL(0,A1:A6)", "e:#VALUE!"},
      {nested, "=SUBTOTAL(-2147483648,A1:A6)", "e:#VALUE!"},  // no overflow on the way
      {nested, "=SUBTOTAL(1E300,A1:A6)", "e:#VALUE!"},
      {nested, "=SUBTOTAL(4,B1)", "e:#DIV/0!"},
      {nested, "=SUBTOTAL(1,\"x\")", "e:#VALUE!"},
      {nested, "=SUMPRODUCT(A1:A1048576,A1:A1048576)", "n:125.25"},
      {nested, "=SUMPRODUCT((A1:A1048576>1)*A1:A1048576)", "n:19.5"},
      {nested, "=SUMPRODUCT(A1:A2*2)", "n:6"},
      {nested, "=SUMPRODUCT(-A1:A2)", "n:-3"},
      {nested, "=SUMPRODUCT(A1:A2,B1:B2)", "e:#DIV/0!"},
      {nested, "=SUMPRODUCT(A1:A2*A1:B1)", "e:#VALUE!"},
      {nested, "=SUMPRODUCT(A1:B1,A1:A2)", "e:#VALUE!"},
      {{}, "=SUMPRODUCT(3,4)", "n:12"},
  });
}

TEST(Functions, StructureAndInformation) {
  runCases({
      {{}, "=ROW()", "n:1"},
      {{}, "=COLUMN()", "n:26"},
      {{}, "=ROW(5)", "e:#VALUE!"},
      {{}, "=CHOOSE(3,1,2,SUM(4,5))", "n:9"},
      {{}, "=T(1/0)", "e:#DIV/0!"},
      {{}, "=N(1/0)", "e:#DIV/0!"},
      {{}, "=N(A9)", "n:0"},
      {{{"A1", "2024-03-01"}}, "=N(A1)", "n:45352"},
      {{}, "=ISERR(#REF!)", "b:TRUE"},
      {{}, "=IFNA(#N/A,1/0)", "e:#DIV/0!"},
  });
  EXPECT_EQ(tagged(evalExpression("=ROW()", nullptr, nullptr)), "e:#VALUE!");
  // One formula in many cells: each reads its own place.
  Sheet sheet;
  for (const char* cell : {"B1", "B2", "B3", "C7"}) sheet.setInput(at(cell), "=ROW()*10+COLUMN()");
  sheet.recalc();
  EXPECT_EQ(tagged(sheet.value(at("B3"))), "n:32");
  EXPECT_EQ(tagged(sheet.value(at("C7"))), "n:73");
}

// RAND and RANDBETWEEN change on every recalculation, and only there.
TEST(Functions, RandomNumbersAreVolatile) {
  Sheet sheet;
  sheet.setInput(at("A1"), "=RAND()");
  sheet.setInput(at("A2"), "=RANDBETWEEN(-3,3.5)");
  sheet.setInput(at("A3"), "=A1*0+1");
  std::set<double> seen, between;
  for (int i = 0; i < 200; ++i) {
    sheet.recalc();
    const double r = sheet.value(at("A1")).num, k = sheet.value(at("A2")).num;
    EXPECT_TRUE(r >= 0 && r < 1) << r;
    EXPECT_TRUE(k >= -3 && k <= 3 && k == std::trunc(k)) << k;
    seen.insert(r);
    between.insert(k);
  }
  EXPECT_GT(seen.size(), 190u);
  EXPECT_EQ(between.size(), 7u);
  // An edit anywhere recalculates them too.
  sheet.autoRecalc = true;
  const double before = sheet.value(at("A1")).num;
  sheet.setInput(at("C1"), "5");
  EXPECT_NE(sheet.value(at("A1")).num, before);
  Formula f;
  std::string error;
  ASSERT_TRUE(f.parse("=1+rand()", &error));
  EXPECT_TRUE(f.recalcAlways);
  ASSERT_TRUE(f.parse("=ROUND(2.5,0)", &error));
  EXPECT_FALSE(f.recalcAlways);
}

// Every new function reads and writes the same in Excel's dialect, exactly.
TEST(Functions, SameInExcel) {
  for (const char* text :
       {"=VLOOKUP(A1,B1:C9,2,FALSE)", "=HLOOKUP(A1,B1:C9,2,TRUE)", "=MATCH(A1,B1:B9,0)",
        "=XLOOKUP(A1,B1:B9,C1:C9,\"none\",0,1)", "=INDEX(A1:C9,0,2)", "=CHOOSE(2,A1,B1)",
        "=SUMIF(A1:A9,\">5\",B1:B9)", "=SUMIFS(B1:B9,A1:A9,\"a*\",C1:C9,\"<>\")", "=COUNTIF(A1:A9,\"?\")",
        "=COUNTIFS(A1:A9,1,B1:B9,2)", "=AVERAGEIF(A1:A9,\"x\")", "=AVERAGEIFS(B1:B9,A1:A9,\"x\")",
        "=SUBTOTAL(109,A1:A9)", "=SUMPRODUCT((A1:A9>1)*B1:B9)", "=ROW()+COLUMN(B2)", "=ROWS(A1:B2)",
        "=ISNA(A1)+ISERR(A1)", "=T(A1)&N(A2)", "=IFNA(A1,0)", "=ROUNDUP(A1,2)+ROUNDDOWN(A1,-1)",
        "=MROUND(A1,5)", "=FACT(5)+COMBIN(5,2)+PERMUT(5,2)", "=GCD(A1:A9)+LCM(2,3)",
        "=SIN(1)+COS(1)+TAN(1)+ASIN(0)+ACOS(0)+ATAN(1)+ATAN2(1,2)",
        "=SINH(1)+COSH(1)+TANH(1)+RADIANS(1)+DEGREES(1)+EVEN(1)+ODD(2)", "=RAND()+RANDBETWEEN(1,6)",
        "=LARGE(A1:A9,2)+SMALL(A1:A9,2)", "=RANK.EQ(A1,A1:A9)+RANK.AVG(A1,A1:A9,1)+RANK(A1,A1:A9)",
        "=MODE.SNGL(A1:A9)+MODE(A1:A9)", "=PERCENTRANK.INC(A1:A9,5,2)+PERCENTRANK(A1:A9,5)",
        "=PERCENTILE.EXC(A1:A9,0.3)+QUARTILE.EXC(A1:A9,1)", "=TRANSPOSE(A1:C1)"}) {
    bool exact = false;
    EXPECT_EQ(formulaToExcel(text, &exact), text);
    EXPECT_TRUE(exact) << text;
    EXPECT_EQ(formulaFromExcel(text, &exact), text);
    EXPECT_TRUE(exact) << text;
  }
  bool exact = false;
  EXPECT_EQ(formulaFromExcel("=_xlfn.XLOOKUP(1,A1:A3,B1:B3)+_xlfn.RANK.EQ(1,A1:A3)", &exact),
            "=XLOOKUP(1,A1:A3,B1:B3)+RANK.EQ(1,A1:A3)");
}

}  // namespace
}  // namespace quern
