// Why a cell holds an error: one line per cell, read as a table.
#include <gtest/gtest.h>

#include <string>

#include "formula/formula.h"
#include "sheet/sheet.h"
#include "support/refs.h"

namespace quern {
namespace {

using testing::at;

TEST(ErrorReason, EachErrorSaysWhyItIsOne) {
  Sheet sheet;  // no kernels: a kernel call is refused with a message
  sheet.autoRecalc = false;
  const struct {
    const char* cell;
    const char* input;
  } inputs[] = {
      {"A1", "=1/0"},          {"A2", "=A1+1"},         {"A3", "=A2*2"},
      {"B1", "=1+"},           {"B2", "=NOSUCH(1)+2"},  {"B3", "=SUM(1, FROB(A9))"},
      {"C1", "=D1"},           {"D1", "=E1"},           {"E1", "=C1"},
      {"F1", "=C1+1"},         {"G1", "=R(\"stop()\")"}, {"H1", "#N/A"},
      {"H2", "=SUM(H1:H1)"},   {"I1", "=SQRT(-1)"},     {"J1", "=SUM(K1:K40)"},
      {"K30", "=1/0"},         {"L1", "5"},             {"L2", "=L1*2"},
  };
  for (const auto& in : inputs) sheet.setInput(at(in.cell), in.input);
  sheet.recalc();
  const struct {
    const char* cell;
    const char* reason;
  } cases[] = {
      {"A1", "division by zero"},
      {"A2", "from A1: division by zero"},
      {"A3", "from A1: division by zero"},  // back to where it began
      {"B1", ""},                           // the parser's message, checked below
      {"B2", "unknown function NOSUCH"},
      {"B3", "unknown function FROB"},
      {"C1", "circular: C1 -> D1 -> E1 -> C1"},
      {"E1", "circular: E1 -> C1 -> D1 -> E1"},
      {"F1", "reads C1, which is on a cycle"},
      {"G1", "R(): no kernel is attached to this sheet"},
      {"H1", "no value available"},
      {"H2", "from H1: no value available"},
      {"I1", "a number out of range"},
      {"J1", "from K30: division by zero"},
      {"L1", ""},
      {"L2", ""},
      {"Z9", ""},
  };
  for (const auto& c : cases) {
    if (std::string(c.cell) == "B1") continue;
    EXPECT_EQ(sheet.errorReason(at(c.cell)), c.reason) << c.cell;
  }
  std::string syntax = sheet.errorReason(at("B1"));
  EXPECT_FALSE(syntax.empty());
  EXPECT_EQ(syntax, sheet.compile("=1+").error) << "the parser's own message";
}

// A kernel's error is kept only while the cell still holds it.
TEST(ErrorReason, AMessageGoesWhenTheErrorDoes) {
  Sheet sheet;
  sheet.setInput(at("A1"), "=PY(\"1\")");
  EXPECT_EQ(sheet.errorReason(at("A1")), "PY(): no kernel is attached to this sheet");
  sheet.setInput(at("A1"), "=1/0");
  EXPECT_EQ(sheet.errorReason(at("A1")), "division by zero");
  sheet.setInput(at("A1"), "#N/A");
  EXPECT_EQ(sheet.errorReason(at("A1")), "no value available");
  sheet.setInput(at("A1"), "=2");
  EXPECT_EQ(sheet.errorReason(at("A1")), "");
}

}  // namespace
}  // namespace quern
