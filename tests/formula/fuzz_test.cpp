// A random-formula round: generated formulas (valid, broken, deeply nested)
// and random bytes through the parser and the evaluator. Nothing may crash,
// and what a successful parse reports must match its tree.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "eval_support.h"
#include "formula/ref_move.h"

namespace quern {
namespace {

class FormulaGen {
 public:
  explicit FormulaGen(uint32_t seed) : rng_(seed) {}

  int below(int n) { return int(rng_() % uint32_t(n)); }
  bool chance(int percent) { return below(100) < percent; }

  std::string formula() { return "=" + expr(below(6) + 1); }

  std::string expr(int depth) {
    if (depth <= 0) return leaf();
    switch (below(7)) {
      case 0: return expr(depth - 1) + op() + expr(depth - 1);
      case 1: return (chance(50) ? "-" : "+") + expr(depth - 1);
      case 2: return "(" + expr(depth - 1) + ")";
      case 3: return expr(depth - 1) + "%";
      case 4:
      case 5: return call(depth - 1);
      default: return leaf();
    }
  }

  std::string call(int depth) {
    int count = 0;
    const BuiltinDoc* docs = builtinDocs(&count);
    static const char* const kOthers[] = {"MEAN", "CORR", "PEARSON", "CONCATENATE", "FLOOR",
                                          "TRUE", "FALSE", "foo", "sum", "Stdev", "R", "pydf"};
    std::string name = chance(85) ? docs[below(count)].name : kOthers[below(int(std::size(kOthers)))];
    std::string s = name + "(";
    const int args = below(5);
    for (int i = 0; i < args; ++i) s += (i ? (chance(90) ? "," : ";") : "") + (chance(50) ? range() : expr(depth));
    return s + ")";
  }

  std::string leaf() {
    switch (below(8)) {
      case 0: return std::to_string(below(1000));
      case 1: return std::to_string(below(100)) + "." + std::to_string(below(100)) + (chance(20) ? "e" + std::to_string(below(400) - 200) : "");
      case 2: return "\"" + std::string(size_t(below(4)), "ab\"\"1 "[below(6)]) + "\"";
      case 3: return chance(50) ? "TRUE" : "false";
      case 4: return range();
      default: return ref();
    }
  }

  std::string ref() {
    std::string s;
    if (chance(20)) s += "$";
    s += colName(chance(90) ? below(6) : below(kMaxCol + 1));
    if (chance(20)) s += "$";
    return s + std::to_string(chance(90) ? below(8) + 1 : below(kMaxRow + 1) + 1);
  }

  std::string range() { return ref() + (chance(30) ? " : " : ":") + ref(); }

  std::string op() {
    static const char* const kOps[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", "<=", ">", ">="};
    return kOps[below(int(std::size(kOps)))];
  }

  // Deletes, duplicates, swaps or replaces a few bytes.
  std::string mutate(std::string s) {
    static const char kBytes[] = "()\",;:%^&=<>+-*/.$eE0123456789AZaz_ #\t";
    const int edits = below(4) + 1;
    for (int i = 0; i < edits && !s.empty(); ++i) {
      const size_t at = size_t(below(int(s.size())));
      switch (below(4)) {
        case 0: s.erase(at, 1); break;
        case 1: s.insert(at, 1, kBytes[below(int(sizeof kBytes) - 1)]); break;
        case 2: s[at] = char(below(256)); break;
        default: s.insert(at, s.substr(at, size_t(below(8)))); break;
      }
    }
    return s;
  }

  std::string bytes() {
    std::string s(size_t(below(40)), '\0');
    for (char& c : s) c = char(below(256));
    return (chance(50) ? "=" : "") + s;
  }

  // Long runs of one construct, past the nesting limit or just under it.
  std::string deep() {
    const int kind = below(6);
    const int limit = kind == 2 || kind == 5 ? kMaxFormulaDepth : kMaxFormulaNesting;
    const int n = chance(50) ? limit - below(10) : limit + below(200);
    std::string s = "=";
    switch (kind) {
      case 0: return s + std::string(size_t(n), '(') + "1" + std::string(size_t(n), ')');
      case 1: return s + std::string(size_t(n), '-') + "A1";
      case 2: {
        for (int i = 0; i < n; ++i) s += "A1+";
        return s + "1";
      }
      case 3: {
        for (int i = 0; i < n; ++i) s += "SUM(";
        return s + "1" + std::string(size_t(n), ')');
      }
      case 4: {
        for (int i = 0; i < n; ++i) s += "2^";
        return s + "1";
      }
      default: return s + "1" + std::string(size_t(n), '%');
    }
  }

 private:
  std::mt19937 rng_;
};

size_t countRefs(const Node& n) {
  size_t count = (n.kind == NodeKind::Ref || n.kind == NodeKind::Range) ? 1 : 0;
  for (const auto& k : n.kids) count += countRefs(*k);
  return count;
}

TEST(FormulaFuzz, RandomFormulasNeitherCrashNorLie) {
  Sheet sheet;
  fill(&sheet, {{"A1", "1"},     {"A2", "abc"}, {"A3", "#DIV/0!"}, {"B1", "TRUE"}, {"B2", "-2.5"},
                {"C3", "1e300"}, {"D4", "0"},   {"E5", ""},        {"F8", "x"}});
  FormulaGen gen(20261213);
  const int rounds = 300000;
  int parsed = 0;
  for (int i = 0; i < rounds; ++i) {
    std::string text;
    switch (i % 10) {
      case 0: case 1: case 2: case 3: text = gen.formula(); break;
      case 4: case 5: case 6: text = gen.mutate(gen.formula()); break;
      case 7: case 8: text = gen.bytes(); break;
      default: text = i % 300 == 9 ? gen.deep() : gen.formula(); break;
    }
    for (Dialect d : {Dialect::Native, Dialect::Excel}) {
      Formula f;
      std::string error;
      const bool ok = f.parse(text, &error, d);
      ASSERT_EQ(ok, f.root != nullptr) << text;
      ASSERT_EQ(ok, f.error.empty()) << text;
      if (!ok) {
        ASSERT_FALSE(error.empty()) << text;
        ASSERT_TRUE(f.refs.empty()) << text;
        continue;
      }
      ++parsed;
      ASSERT_EQ(f.refs.size(), countRefs(*f.root)) << text;
      EvalContext ctx;
      ctx.sheet = &sheet;
      ctx.cell = Ref{0, 0, false, false};
      const Value v = f.eval(ctx);
      if (ctx.spillFrom) {
        ASSERT_EQ(ctx.spillFrom, f.root.get()) << text;
        ASSERT_EQ(size_t(ctx.spillRows) * size_t(ctx.spillCols), ctx.spill.size()) << text;
      }
      if (v.isError()) {
        bool known = false;
        for (const char* name : kErrorNames) known |= v.text == name;
        ASSERT_TRUE(known) << text << " gave " << v.text;
      }
    }
  }
  // The generator must mostly make formulas that parse, or the evaluator
  // would hardly be exercised.
  EXPECT_GT(parsed, rounds / 2);
}

// Random and broken formulas through the reference mover: nothing crashes,
// a formula that reads still reads with as many references after a move,
// a move there and back (nothing pushed off) and an insert undone by the
// matching delete give the formula back (byte for byte when its references
// are spelled as the program writes them; "B007" comes back as "B7").
// The text with every reference spelled as the program writes it.
std::string canonical(const std::string& text) {
  std::vector<RefToken> refs;
  if (text.size() < 2 || !refTokens(text.substr(1), &refs)) return text;
  std::string out = "=";
  size_t at = 1;
  for (const RefToken& r : refs) {
    out.append(text, at, 1 + r.pos - at);
    out += refName(r.ref);
    at = 1 + r.pos + r.length;
  }
  return out + text.substr(at);
}

bool sameFormula(const std::string& a, const std::string& b) { return a == b || canonical(a) == canonical(b); }

// A range end pushed past the last row or column stops there, and one at
// the end stays there: such a formula need not come back.
bool reachesTheEdge(const std::string& text) {
  std::vector<RefToken> refs;
  if (text.size() < 2 || !refTokens(text.substr(1), &refs)) return false;
  for (const RefToken& r : refs)
    if (r.ref.row == kMaxRow || r.ref.col == kMaxCol) return true;
  return false;
}

TEST(FormulaFuzz, MovedFormulasStillReadAndComeBack) {
  FormulaGen gen(20261214);
  for (int i = 0; i < 30000; ++i) {
    const std::string text = i % 3 == 2 ? gen.mutate(gen.formula()) : gen.formula();
    Formula before;
    std::string error;
    const bool ok = before.parse(text, &error);
    const int dRows = gen.below(7) - 3, dCols = gen.below(5) - 2;
    const std::string moved = moveFormula(text, dRows, dCols);
    if (ok) {
      Formula after;
      ASSERT_TRUE(after.parse(moved, &error)) << text << " -> " << moved;
      if (moved.find("#REF!") == std::string::npos) {
        ASSERT_EQ(after.refs.size(), before.refs.size()) << text << " -> " << moved;
        ASSERT_EQ(sameFormula(moveFormula(moved, -dRows, -dCols), text), true) << text << " -> " << moved;
      }
    }
    const SheetShift shift{gen.chance(50), gen.below(12), 1 + gen.below(3)};
    std::string inserted, back;
    if (shiftFormula(text, shift, &inserted) && inserted.find("#REF!") == std::string::npos &&
        !reachesTheEdge(inserted)) {
      if (!shiftFormula(inserted, shift.inverse(), &back)) back = inserted;
      ASSERT_TRUE(sameFormula(back, text)) << text << " -> " << inserted << " -> " << back;
    }
  }
}

}  // namespace
}  // namespace quern
