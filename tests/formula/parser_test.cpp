/*
 * Tests the formula parser and tokenizer by comparing parsed trees, error messages and `Formula`
 * fields against expected values. `shape` turns a parsed `Node` tree into compact prefix text, and
 * `parsed` wraps `Formula::parse` so each case compares against one string: either that tree or
 * "error: " followed by the message. Most tests run in both the Native and Excel dialects, because
 * the two differ only in how powers and unary signs group. The other tests check the state a
 * `Formula` keeps across repeated `parse` calls (`error`, `root`, `refs`, `source`, `usesKernel`),
 * the token stream from `tokenizeFormula`, and the two nesting limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/formula.h"

namespace quern {
namespace {

// A compact picture of a tree: literals as themselves, strings quoted,
// references by name, operators and calls as (op kid ...).
std::string shape(const Node& n) {
  std::string s;
  switch (n.kind) {
    case NodeKind::Number: {
      // Numbers print through `formatNumber`, so the expected trees show canonical values rather
      // than the typed text: "1e3" appears as 1000 and ".5" as 0.5.
      std::string t = formatNumber(n.number, -1);
      return t;
    }
    case NodeKind::Text: return "\"" + n.text + "\"";
    // A Bool node keeps its truth value in `number`, and any nonzero value prints as TRUE.
    case NodeKind::Bool: return n.number != 0 ? "TRUE" : "FALSE";
    case NodeKind::Ref: return refName(n.ref);
    // Both corners print in the order they were written, so "B2:A1" stays reversed in the expected
    // shape.
    case NodeKind::Range: return refName(n.range.from) + ":" + refName(n.range.to);
    case NodeKind::Error: return "<" + n.text + ">";
    default: break;
  }
  // Operators and calls fall through to here, with `n.text` holding the symbol or the function
  // name as typed. Calls get "()" so that the call TRUE() stays distinct from the literal TRUE.
  s = "(" + n.text;
  if (n.kind == NodeKind::Call) s += "()";
  for (const auto& k : n.kids) s += " " + shape(*k);
  return s + ")";
}

// Defaults to the Native dialect. On failure the result starts with "error: " so that messages and
// trees share one expected column.
std::string parsed(const std::string& text, Dialect dialect = Dialect::Native) {
  Formula f;
  std::string error;
  if (!f.parse(text, &error, dialect)) return "error: " + error;
  return shape(*f.root);
}

struct ShapeCase {
  const char* text;
  const char* native;
  const char* excel;  // nullptr: same as native
};

// Native groups powers right to left and applies a unary minus after "^", while Excel groups
// powers left to right and lets the minus bind tighter. For example, "=-2^2" is (- (^ 2 2)), which
// is -4, in Native, and (^ (- 2) 2), which is 4, in Excel.
TEST(FormulaParse, TreesInBothDialects) {
  const ShapeCase cases[] = {
      {"=1+2", "(+ 1 2)", nullptr},
      {"=1-2-3", "(- (- 1 2) 3)", nullptr},
      {"=a=b=c", "error: 'a' is not a function or a cell reference", nullptr},
      {"=A1=B1=C1", "(= (= A1 B1) C1)", nullptr},
      // Excel, and LibreOffice, read a chain of powers left to right.
      {"=2^3^2", "(^ 2 (^ 3 2))", "(^ (^ 2 3) 2)"},
      {"=2^3^2^4", "(^ 2 (^ 3 (^ 2 4)))", "(^ (^ (^ 2 3) 2) 4)"},
      {"=-2^2", "(- (^ 2 2))", "(^ (- 2) 2)"},
      {"=2^-1", "(^ 2 (- 1))", nullptr},
      {"=+-+2", "(- 2)", nullptr},
      {"=--2^2", "(- (- (^ 2 2)))", "(^ (- (- 2)) 2)"},
      {"=-2^-2^2", "(- (^ 2 (- (^ 2 2))))", "(^ (^ (- 2) (- 2)) 2)"},
      {"=50%%", "(% (% 50))", nullptr},
      {"=5%", "(% 5)", nullptr},
      {"=-5%^2", "(- (^ (% 5) 2))", "(^ (- (% 5)) 2)"},
      {"=1+2*3", "(+ 1 (* 2 3))", nullptr},
      {"=(1+2)*3", "(* (+ 1 2) 3)", nullptr},
      {"=1&2+3", "(& 1 (+ 2 3))", nullptr},
      {"=1<2&3", "(< 1 (& 2 3))", nullptr},
      {"=1<>2", "(<> 1 2)", nullptr},
      {"=1<=2>=3", "(>= (<= 1 2) 3)", nullptr},
      {"=1*2/3", "(/ (* 1 2) 3)", nullptr},
      {"=\"a\"\"b\"", "\"a\"b\"", nullptr},
      {"=\"\"", "\"\"", nullptr},
      {"=.5", "0.5", nullptr},
      {"=5.", "5", nullptr},
      {"=1e3", "1000", nullptr},
      {"=1E+3", "1000", nullptr},
      {"=2.5e-1", "0.25", nullptr},
      {"=1.2.3", "1.2", nullptr},
      {"=a1:$B$2", "A1:$B$2", nullptr},
      {"=A1 : B2", "A1:B2", nullptr},
      {"=B2:A1", "B2:A1", nullptr},
      {"=$A1", "$A1", nullptr},
      {"=sum(1;2)", "(sum() 1 2)", nullptr},
      {"=SUM()", "(SUM())", nullptr},
      {"=SUM(A1:A3, 2)", "(SUM() A1:A3 2)", nullptr},
      {"=STDEV.S(1)", "(STDEV.S() 1)", nullptr},
      {"=TRUE", "TRUE", nullptr},
      {"=true", "TRUE", nullptr},
      {"=False", "FALSE", nullptr},
      {"=TRUE()", "(TRUE())", nullptr},
      {"=NOT(false())", "(NOT() (false()))", nullptr},
      // Error literals, in any letter case, as their canonical codes.
      {"=#N/A", "<#N/A>", nullptr},
      {"=#n/a+1", "(+ <#N/A> 1)", nullptr},
      {"=IFERROR(#DIV/0!,#VALUE!)", "(IFERROR() <#DIV/0!> <#VALUE!>)", nullptr},
      {"=ISERROR(#NULL!)&#REF!&#NAME?&#NUM!", "(& (& (& (ISERROR() <#NULL!>) <#REF!>) <#NAME?>) <#NUM!>)", nullptr},
      {"=-#N/A%", "(- (% <#N/A>))", "(- (% <#N/A>))"},
      {"=IF(A1>0,\"yes\",\"no\")", "(IF() (> A1 0) \"yes\" \"no\")", nullptr},
      {"1+1", "(+ 1 1)", nullptr},
      {"=\t1\r\n", "1", nullptr},
      {"=((1))", "1", nullptr},
  };
  // Each case is checked under both dialects, and a null `excel` entry reuses the native
  // expectation.
  for (const ShapeCase& c : cases) {
    EXPECT_EQ(parsed(c.text), c.native) << c.text;
    EXPECT_EQ(parsed(c.text, Dialect::Excel), c.excel ? c.excel : c.native) << c.text;
  }
}

struct ErrorCase {
  const char* text;
  const char* message;
};

// Every input must fail with the same message in both dialects.
TEST(FormulaParse, EveryMessage) {
  const ErrorCase cases[] = {
      {"=", "empty formula"},
      {"", "empty formula"},
      {"   ", "empty formula"},
      {"= \t ", "empty formula"},
      {" =1", "expected a value"},
      {"==1", "expected a value"},
      {"=\"abc", "unterminated string"},
      {"=\"a\"\"", "unterminated string"},
      {"=1e400", "the number 1e400 is too large"},
      {"=2*1.8e308", "the number 1.8e308 is too large"},
      {"=2e", "unexpected text after the end of the formula"},
      {"=A1:foo", "unexpected text after the end of the formula"},
      {"=A1:", "unexpected text after the end of the formula"},
      {"=SUM(1,)", "expected a value"},
      {"=SUM(,1)", "expected a value"},
      {"=SUM(1", "expected ',' or ')' in SUM()"},
      {"=sum(1 2)", "expected ',' or ')' in sum()"},
      {"=(1", "missing ')'"},
      {"=(1 2)", "missing ')'"},
      {"=1)", "unexpected text after the end of the formula"},
      {"=5%3", "unexpected text after the end of the formula"},
      {"=1 # 2", "unexpected character '#'"},
      {"=#NOPE!", "unexpected character '#'"},
      {"=#N/", "unexpected character '#'"},
      {"=1 . 2", "unexpected character '.'"},
      {"=[1]", "unexpected character '['"},
      {"=1+\xC3\xA9", "unexpected character '\xC3\xA9'"},
      {"=1+\xC3", "unexpected character '\xC3'"},
      {"=A1.5", "'A1.5' is not a function or a cell reference"},
      {"=foo", "'foo' is not a function or a cell reference"},
      {"=XFE1", "'XFE1' is not a function or a cell reference"},
      {"=A0", "'A0' is not a function or a cell reference"},
      {"=A1048577", "'A1048577' is not a function or a cell reference"},
      {"=1+", "expected a value"},
      {"=*1", "expected a value"},
      {"=)", "expected a value"},
      {"=-", "expected a value"},
      {"=2^", "expected a value"},
      {"=1 2", "unexpected text after the end of the formula"},
      {"=R(", "expected a value"},
      {"=SUM(1)(2)", "unexpected text after the end of the formula"},
  };
  for (const ErrorCase& c : cases) {
    for (Dialect d : {Dialect::Native, Dialect::Excel}) {
      Formula f;
      // The caller's string is seeded with "untouched" so the test proves that a failed parse
      // overwrites it.
      std::string error = "untouched";
      EXPECT_FALSE(f.parse(c.text, &error, d)) << c.text;
      EXPECT_EQ(error, c.message) << c.text;
      EXPECT_EQ(f.error, c.message) << c.text;
      // A failure leaves no tree and no refs, while `source` still keeps the rejected text.
      EXPECT_EQ(f.root, nullptr);
      EXPECT_TRUE(f.refs.empty()) << c.text;
      EXPECT_EQ(f.source, c.text);
    }
  }
}

// The first error reported wins. "=SUM(1,*" fails at the "*" and does not go on to complain about
// the missing ')'.
TEST(FormulaParse, OnlyTheFirstGrammarErrorIsKept) {
  // The argument fails with "expected a value"; the call's own complaint
  // that would follow must not replace it.
  EXPECT_EQ(parsed("=SUM(1,*"), "error: expected a value");
  EXPECT_EQ(parsed("=SUM((1"), "error: missing ')'");
}

// A successful parse leaves the caller's message string unchanged, clears `f.error`, and accepts a
// null message pointer.
TEST(FormulaParse, SuccessLeavesTheCallersMessageAlone) {
  Formula f;
  std::string error = "earlier";
  ASSERT_TRUE(f.parse("=1", &error));
  EXPECT_EQ(error, "earlier");
  EXPECT_EQ(f.error, "");
  EXPECT_TRUE(f.parse("=2", nullptr));
}

// `refs` lists every occurrence in reading order, duplicates included. Each single cell appears as
// a one-cell range, so C3 twice gives "C3:C3" twice.
TEST(FormulaParse, RefsInReadingOrderWithDuplicates) {
  Formula f;
  std::string error;
  ASSERT_TRUE(f.parse("=SUM(B2:A1)+C3*C3+$D$4", &error));
  std::vector<std::string> names;
  for (const Range& r : f.refs) names.push_back(refName(r.from) + ":" + refName(r.to));
  EXPECT_EQ(names, (std::vector<std::string>{"B2:A1", "C3:C3", "C3:C3", "$D$4:$D$4"}));
  // A Ref node carries its one-cell range as well as the ref.
  ASSERT_TRUE(f.parse("=C3", &error));
  EXPECT_EQ(f.root->kind, NodeKind::Ref);
  // Rows and columns are zero-based: C3 is row 2, column 2.
  EXPECT_EQ(f.root->ref.row, 2);
  EXPECT_EQ(f.root->range.to.col, 2);
}

// A failed parse after a successful one drops the earlier tree and refs, and a later success
// clears `f.error` again.
TEST(FormulaParse, FailureEmptiesRefsAndDropsTheOldTree) {
  Formula f;
  std::string error;
  ASSERT_TRUE(f.parse("=A1+B1", &error));
  EXPECT_EQ(f.refs.size(), 2u);
  EXPECT_FALSE(f.parse("=A1+", &error));
  EXPECT_TRUE(f.refs.empty());
  EXPECT_EQ(f.root, nullptr);
  EXPECT_EQ(f.source, "=A1+");
  ASSERT_TRUE(f.parse("=1", &error));
  EXPECT_EQ(f.error, "");
}

// `usesKernel` follows the call names shown here in any letter case, and it is set even when the
// parse then fails, as in "=R(". "R1", "RR(1)" and the text "R(" inside a string do not set it.
TEST(FormulaParse, UsesKernel) {
  const struct {
    const char* text;
    bool ok, kernel;
  } cases[] = {
      {"=r(A1)", true, true},      {"=R(", false, true},        {"=1+PyDf(\"x\")", true, true},
      {"=JULIA(\"1\")", true, true}, {"=rdf(\"x\",A1)", true, true}, {"=JuliaDF(\"x\")", true, true},
      {"=PY(\"1\")", true, true},  {"=SUM(A1)", true, false},   {"=R1", true, false},
      {"=RR(1)", true, false},     {"=\"R(\"", true, false},    {"=SUM(1,R(", false, true},
  };
  for (const auto& c : cases) {
    Formula f;
    std::string error;
    EXPECT_EQ(f.parse(c.text, &error), c.ok) << c.text;
    EXPECT_EQ(f.usesKernel, c.kernel) << c.text;
  }
  Formula f;
  std::string error;
  // The flag does not stick: parsing "=1" after "=R(1)" clears it.
  f.parse("=R(1)", &error);
  f.parse("=1", &error);
  EXPECT_FALSE(f.usesKernel);
}

TEST(FormulaParse, NodeFieldsOfEachKind) {
  Formula f;
  std::string error;
  // One call with one argument of each kind, so each node's fields can be checked directly.
  ASSERT_TRUE(f.parse("=Sum(-1, 2%, \"t\", FALSE, A1:B2)", &error));
  const Node& call = *f.root;
  EXPECT_EQ(call.kind, NodeKind::Call);
  EXPECT_EQ(call.text, "Sum");
  ASSERT_EQ(call.kids.size(), 5u);
  EXPECT_EQ(call.kids[0]->kind, NodeKind::Unary);
  EXPECT_EQ(call.kids[0]->text, "-");
  EXPECT_EQ(call.kids[0]->kids[0]->number, 1.0);
  EXPECT_EQ(call.kids[1]->kind, NodeKind::Percent);
  EXPECT_EQ(call.kids[1]->text, "%");
  EXPECT_EQ(call.kids[2]->kind, NodeKind::Text);
  EXPECT_EQ(call.kids[3]->kind, NodeKind::Bool);
  EXPECT_EQ(call.kids[3]->number, 0.0);
  EXPECT_EQ(call.kids[4]->kind, NodeKind::Range);
  // A Range node carries its corners in `range`, not as child nodes.
  EXPECT_TRUE(call.kids[4]->kids.empty());
}

TEST(FormulaParse, MovesButKeepsTheTree) {
  Formula f;
  std::string error;
  ASSERT_TRUE(f.parse("=A1*2", &error));
  // Moving a parsed `Formula` keeps its tree, source and refs in the destination.
  Formula g = std::move(f);
  ASSERT_NE(g.root, nullptr);
  EXPECT_EQ(g.source, "=A1*2");
  EXPECT_EQ(g.refs.size(), 1u);
}

TEST(FormulaTokens, KindsTextsAndPositions) {
  std::vector<Token> tokens;
  std::string error;
  // The tokenizer reads the text without a leading '='. ";" separates arguments like ",", and a
  // doubled quote inside a string stands for one quote.
  ASSERT_TRUE(tokenizeFormula("SUM(a1 ; \"x\"\"y\") <> 1.5e2%", &tokens, &error));
  const struct {
    TokenKind kind;
    const char* text;
    size_t pos;
  } want[] = {
      {TokenKind::Ident, "SUM", 0}, {TokenKind::LParen, "", 3},  {TokenKind::Ident, "a1", 4},
      {TokenKind::Comma, "", 7},    {TokenKind::String, "x\"y", 9}, {TokenKind::RParen, "", 15},
      {TokenKind::Op, "<>", 17},    {TokenKind::Number, "", 20},  {TokenKind::Op, "%", 25},
      {TokenKind::End, "", 26},
  };
  // Only Ident, String and Op tokens carry text. Punctuation and numbers have empty text, and a
  // number's value is kept in `number`; here "1.5e2" becomes 150.
  ASSERT_EQ(tokens.size(), std::size(want));
  for (size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].kind, want[i].kind) << i;
    EXPECT_EQ(tokens[i].text, want[i].text) << i;
    // `pos` is the byte offset where each token starts. The string token starts at 9 and the ")"
    // at 15 because the escaped quote takes two bytes.
    EXPECT_EQ(tokens[i].pos, want[i].pos) << i;
  }
  EXPECT_EQ(tokens[7].number, 150.0);
}

// An exponent with no digits after it is not part of the number: "1e" gives 1 followed by an
// identifier token, and "1e+" adds a "+" token as well. In "1.2.3" and "1..", the second point
// ends the number.
TEST(FormulaTokens, NumbersAndTheLetterE) {
  const struct {
    const char* text;
    double value;
    size_t count;  // tokens before End
  } cases[] = {
      {"1e", 1, 2}, {"1e+", 1, 3}, {"1e+5", 1e5, 1}, {"1E-2", 0.01, 1}, {"1.2.3", 1.2, 1},
      {"007", 7, 1}, {".5e1", 5, 1}, {"1..", 1, 1},
  };
  for (const auto& c : cases) {
    std::vector<Token> tokens;
    std::string error;
    ASSERT_TRUE(tokenizeFormula(c.text, &tokens, &error)) << c.text;
    EXPECT_EQ(tokens.size(), c.count + 1) << c.text;
    EXPECT_EQ(tokens[0].number, c.value) << c.text;
  }
}

// Deep nesting must end in a message, never in a stack overflow; the limit
// itself still parses.
TEST(FormulaParse, DeepNestingIsBounded) {
  const std::string tooDeep = "formula nested too deeply";
  // 100000 is far beyond either limit, so each shape must stop with the nesting message rather
  // than recurse that deep.
  const int n = 100000;
  const std::string shapes[][2] = {
      {std::string(n, '('), "1"},
      {std::string(n, '-'), "1"},
      {"", std::string(n, '+') + "1"},
  };
  for (const auto& s : shapes) {
    for (Dialect d : {Dialect::Native, Dialect::Excel}) {
      Formula f;
      std::string error;
      EXPECT_FALSE(f.parse("=" + s[0] + s[1], &error, d));
      EXPECT_EQ(error, tooDeep);
    }
  }
  // A chain of 100000 binary operators builds a tree as deep as the chain, so it must be rejected
  // too, even though it has no parentheses.
  std::string chain = "=1";
  for (int i = 0; i < n; ++i) chain += "+1";
  std::string power = "=2";
  for (int i = 0; i < n; ++i) power += "^2";
  std::string calls;
  for (int i = 0; i < n; ++i) calls += "SUM(";
  // The same applies to nested SUM( calls, a run of postfix "%", and 100000 balanced parentheses.
  const std::string deep[] = {chain, power, "=" + calls, "=1" + std::string(n, '%'),
                              "=" + std::string(n, '(') + "1" + std::string(n, ')')};
  for (const std::string& text : deep) {
    for (Dialect d : {Dialect::Native, Dialect::Excel}) {
      Formula f;
      std::string error;
      EXPECT_FALSE(f.parse(text, &error, d));
      EXPECT_EQ(error, tooDeep) << text.substr(0, 20);
    }
  }
  // Nesting two below `kMaxFormulaNesting` must still parse. Parentheses, unary signs and calls
  // are checked against this limit.
  const int ok = kMaxFormulaNesting - 2;
  std::string sums, chain1000 = "=1";
  for (int i = 0; i < ok; ++i) sums += "SUM(";
  // Operator chains and postfix "%" runs are checked against the separate `kMaxFormulaDepth` limit
  // instead, again two below it.
  for (int i = 0; i < kMaxFormulaDepth - 2; ++i) chain1000 += "+1";
  const std::string fine[] = {"=" + std::string(ok, '(') + "1" + std::string(ok, ')'), "=" + std::string(ok, '-') + "1",
                              "=1" + std::string(kMaxFormulaDepth - 2, '%'), "=" + sums + "1" + std::string(ok, ')'),
                              chain1000};
  for (const std::string& text : fine) {
    Formula f;
    std::string error;
    EXPECT_TRUE(f.parse(text, &error)) << error;
  }
}

}  // namespace
}  // namespace quern
