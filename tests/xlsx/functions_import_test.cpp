// A workbook LibreOffice wrote, with the lookup, criteria, rounding,
// counting, trigonometric and order-statistics functions: its formulas come
// in as formulas and compute here what LibreOffice stored for them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "formula/eval.h"
#include "xlsx/xlsx_import.h"
#include "xlsx/xlsx_support.h"

namespace quern {
namespace {

std::string tagged(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Empty: return "t:";  // an empty text is stored as no value
    case Value::Kind::Number: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "n:%.17g", v.num);
      return buf;
    }
    case Value::Kind::Text: return "t:" + v.text;
    case Value::Kind::Boolean: return v.num != 0 ? "b:TRUE" : "b:FALSE";
    case Value::Kind::Error: return "e:" + v.text;
  }
  return "?";
}

// The cells where this program answers otherwise than LibreOffice on
// purpose (booleans apart from numbers, Excel's error values, Excel's
// MROUND, ATAN2 and PERCENTRANK; each one explained in the formula tests'
// table of departures, tests/formula/functions_test.cpp).
const std::set<std::string> kDeparting = {
    "H6",   "H15",  "H16",  "H22",  "H36",  "H39",  "H44",  "H59",  "H64",  "H65",  "H66",  "H67",  "H73",
    "H112", "H163", "H169", "H172", "H184", "H185", "H191", "H193", "H197", "H205", "H212", "H227", "H257",
    "H261", "H262", "H268", "H274", "H278", "H284", "H287", "H290", "H294", "H296", "H298", "H299", "H305",
    "H306"};

// Formulas that come in as text: one whose meaning the common
// spreadsheets' rules change on this data ("=" ignores letter case there),
// and one with a literal of more digits than a formula is written with.
const std::set<std::string> kAsText = {"H108", "H164"};

// The same formula in another spelling of its numbers; 1.0000000000000002
// is stored by LibreOffice to 15 digits, as 1.
bool sameFormula(const std::string& a, const std::string& b, const std::string& cell) {
  if (cell == "H150") return a == "=ROUNDUP(1,0)";
  Formula x, y;
  std::string error;
  return x.parse(a, &error) && y.parse(b, &error) && x.toText(Dialect::Native, nullptr) == y.toText(Dialect::Native, nullptr);
}

TEST(FunctionsImport, LibreOfficeWorkbookRecomputesToItsStoredValues) {
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, std::string(QUERN_TESTDATA) + "/functions_libreoffice.xlsx", &message, &notes))
      << message;
  std::ifstream in(std::string(QUERN_TESTDATA) + "/functions_libreoffice.tsv");
  ASSERT_TRUE(in);
  int checked = 0;
  std::set<std::string> departed;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string cell, formula, want;
    std::getline(fields, cell, '\t');
    std::getline(fields, formula, '\t');
    std::getline(fields, want);
    ++checked;
    // LibreOffice writes the constants TRUE and FALSE as calls, TRUE().
    std::string input = sheet.input(at(cell.c_str()));
    for (const std::string call : {"TRUE()", "FALSE()"})
      for (size_t i; (i = input.find(call)) != std::string::npos;) input.erase(i + call.size() - 2, 2);
    if (kAsText.count(cell)) {
      EXPECT_EQ(input, "'" + formula) << cell;
      continue;
    }
    EXPECT_TRUE(sameFormula(input, formula, cell)) << cell << " " << input << " " << formula;
    const std::string got = tagged(sheet.value(at(cell.c_str())));
    if (kDeparting.count(cell)) {
      EXPECT_NE(got, want) << cell << " " << formula << ": no longer departs";
      departed.insert(cell);
      continue;
    }
    if (got.rfind("n:", 0) == 0 && want.rfind("n:", 0) == 0) {
      const double a = std::stod(got.substr(2)), b = std::stod(want.substr(2));
      EXPECT_LE(std::fabs(a - b), 5e-15 * std::fabs(b)) << cell << " " << formula;
    } else {
      EXPECT_EQ(got, want) << cell << " " << formula;
    }
  }
  EXPECT_GT(checked, 300);
  EXPECT_EQ(departed.size(), kDeparting.size());
}

}  // namespace
}  // namespace quern
