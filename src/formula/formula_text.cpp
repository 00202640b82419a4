// The writer recurses once per tree level (the parser bounds the height).
// Translation rules are data where they can be: the name tables live with the
// Excel dialect; the statistics rewrites are small functions of the arguments.
#include "formula/formula_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formula/excel_dialect.h"
#include "sheet/number_format.h"
#include "sheet/value.h"
#include "base/numbers.h"

namespace quern {
namespace {

// Errors of this program's own that the common spreadsheets do not know: in
// one of their formulas such a literal would make the file unreadable.
bool ownErrorName(const std::string& name) {
  for (const char* own : {"#CIRCULAR!", "#SYNTAX!", "#KERNEL!"})
    if (name == own) return true;
  return false;
}

struct OperatorPrec {
  const char* op;
  int prec;
};
constexpr OperatorPrec kBinaryPrec[] = {{"=", 1},  {"<>", 1}, {"<", 1}, {"<=", 1}, {">", 1},
                                        {">=", 1}, {"&", 2},  {"+", 3}, {"-", 3},  {"*", 4},
                                        {"/", 4},  {"^", 6}};
constexpr int kUnaryPrec = 5;
constexpr int kPowerPrec = 6;
constexpr int kPercentPrec = 7;
constexpr int kAtomPrec = 8;

bool isPower(const Node& n) { return n.kind == NodeKind::Binary && n.text == "^"; }

bool sameRef(const Ref& a, const Ref& b) {
  return a.row == b.row && a.col == b.col && a.rowAbs == b.rowAbs && a.colAbs == b.colAbs;
}

// Two trees that write the same text.
bool sameTree(const Node& a, const Node& b) {
  if (a.kind != b.kind || a.kids.size() != b.kids.size()) return false;
  if (a.kind == NodeKind::Call ? upperAscii(a.text) != upperAscii(b.text) : a.text != b.text) return false;
  if (a.number != b.number && !(std::isnan(a.number) && std::isnan(b.number))) return false;
  if (!sameRef(a.range.from, b.range.from) || !sameRef(a.range.to, b.range.to)) return false;
  for (size_t i = 0; i < a.kids.size(); i++)
    if (!sameTree(*a.kids[i], *b.kids[i])) return false;
  return true;
}

bool isCallOf(const Node& n, const char* name, size_t argc) {
  return n.kind == NodeKind::Call && upperAscii(n.text) == name && n.kids.size() == argc;
}
bool isNumber(const Node& n, double value) {
  return n.kind == NodeKind::Number && n.number == value;
}
bool isBinary(const Node& n, const char* op) { return n.kind == NodeKind::Binary && n.text == op; }

// The argument a of SUMPRODUCT(((a-AVERAGE(a))/STDEVP(a))^k)/COUNT(a), the
// Excel form the own SKEW (k = 3) and KURT (k = 4, minus 3) are written as.
const Node* momentArgument(const Node& n, double k) {
  if (!isBinary(n, "/") || !isCallOf(*n.kids[0], "SUMPRODUCT", 1) || !isCallOf(*n.kids[1], "COUNT", 1))
    return nullptr;
  const Node& power = *n.kids[0]->kids[0];
  if (!isBinary(power, "^") || !isNumber(*power.kids[1], k)) return nullptr;
  const Node& ratio = *power.kids[0];
  if (!isBinary(ratio, "/") || !isCallOf(*ratio.kids[1], "STDEVP", 1)) return nullptr;
  const Node& diff = *ratio.kids[0];
  if (!isBinary(diff, "-") || !isCallOf(*diff.kids[1], "AVERAGE", 1)) return nullptr;
  const Node& a = *diff.kids[0];
  for (const Node* other : {diff.kids[1]->kids[0].get(), ratio.kids[1]->kids[0].get(),
                            n.kids[1]->kids[0].get()})
    if (!sameTree(a, *other)) return nullptr;
  return &a;
}

// The number of decimals an Excel TEXT pattern "0" or "0.00..." (1 to 15
// zeros) stands for; -1 for any other pattern.
int decimalsOfPattern(const std::string& pattern) {
  if (pattern == "0") return 0;
  if (pattern.size() < 3 || pattern.size() > 17 || pattern.compare(0, 2, "0.") != 0) return -1;
  for (size_t i = 2; i < pattern.size(); i++)
    if (pattern[i] != '0') return -1;
  return int(pattern.size() - 2);
}

std::string textPattern(double d) {
  double n = std::trunc(d);
  if (!(n > 0)) return "0";
  return "0." + std::string(size_t(std::min(n, 15.0)), '0');
}

// Own calls that Excel gets as an expression, and how loosely that
// expression binds, so that the call is parenthesised where it needs to be.
struct Rewrite {
  const char* name;
  size_t argc;
  int prec;
};
constexpr Rewrite kExcelRewrites[] = {{"SEM", 1, 4}, {"SKEW", 1, 4}, {"KURT", 1, 3}, {"ZSCORE", 2, 4}};

// The own SKEW or KURT that an Excel expression stands for, with its argument.
const Node* foldedMoment(const Node& n, const char** name) {
  if (const Node* a = momentArgument(n, 3)) {
    *name = "SKEW";
    return a;
  }
  if (isBinary(n, "-") && isNumber(*n.kids[1], 3)) {
    if (const Node* a = momentArgument(*n.kids[0], 4)) {
      *name = "KURT";
      return a;
    }
  }
  return nullptr;
}

// Excel reads a DATE year from 0 to 1899 as that many years after 1900; the
// own DATE reads 0 to 29 as 2000 to 2029 and 100 to 1899 as written. A
// literal year where the two part makes the call inexact.
bool dateYearsPart(const std::string& name, const Node& call) {
  if (name != "DATE" || call.kids.empty() || call.kids[0]->kind != NodeKind::Number) return false;
  const double year = std::trunc(call.kids[0]->number);
  return (year >= 0 && year < 30) || (year >= 100 && year < 1900);
}

std::string callText(const std::string& name, const std::string& args) {
  return name + "(" + args + ")";
}

// Whether Excel's TEXT reads an own pattern alike. Number patterns it does;
// in a date pattern Excel takes m as minutes right after an hour or right
// before seconds and as the month elsewhere, where the own pattern says
// which by its case (m month, M minutes), and other letters mean things of
// their own to Excel.
bool excelReadsPatternAlike(const std::string& pattern) {
  if (!isDatePattern(pattern)) return true;
  std::string letters;  // one letter for each run of a letter outside quotes
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '"') {
      const size_t close = pattern.find('"', i + 1);
      if (close == std::string::npos) return false;
      i = close;
    } else if (isLetter(c)) {
      if (!std::strchr("ymdHMS", c)) return false;
      letters += c;
      while (i + 1 < pattern.size() && pattern[i + 1] == c) ++i;
    }
  }
  for (size_t k = 0; k < letters.size(); ++k) {
    const bool nearTime = (k > 0 && letters[k - 1] == 'H') || (k + 1 < letters.size() && letters[k + 1] == 'S');
    if ((letters[k] == 'm' && nearTime) || (letters[k] == 'M' && !nearTime)) return false;
  }
  return true;
}

// Own call written for Excel; name is upper-cased.
std::string excelCall(Emitter& e, const Node& call, const std::string& name) {
  const auto& kids = call.kids;
  if (isKernelFunction(name)) {
    e.exact = false;
    return callText(name, e.args(call));
  }
  if ((name == "SLOPE" || name == "INTERCEPT" || name == "RSQ") && kids.size() == 2)
    return callText(name, e.emit(*kids[1], 1) + "," + e.emit(*kids[0], 1));
  if (kids.size() == 1) {
    std::string a = e.emit(*kids[0], 1);
    // As the left operand of "-", a comparison or "&" in a needs parentheses.
    std::string left = e.emit(*kids[0], 3);
    if (name == "SEM") return "STDEV(" + a + ")/SQRT(COUNT(" + a + "))";
    if (name == "SKEW" || name == "KURT") {
      std::string k = name == "SKEW" ? "3" : "4";
      std::string text = "SUMPRODUCT(((" + left + "-AVERAGE(" + a + "))/STDEVP(" + a + "))^" + k +
                         ")/COUNT(" + a + ")";
      return name == "SKEW" ? text : text + "-3";
    }
    if (name == "CEILING") return "CEILING(" + a + ",1)";
  }
  // The own TRIM also strips tabs and line ends and keeps inner runs of
  // spaces; Excel's strips spaces only and makes inner runs one.
  if (name == "TRIM") e.exact = false;
  // The own NORMDIST is always cumulative; Excel needs that said.
  if (name == "NORMDIST" && kids.size() == 3) return callText(name, e.args(call) + ",TRUE");
  if (kids.size() == 2) {
    if (name == "ZSCORE") {
      std::string r = e.emit(*kids[1], 1);
      return "(" + e.emit(*kids[0], 3) + "-AVERAGE(" + r + "))/STDEV(" + r + ")";
    }
    if (name == "TEXT" && kids[1]->kind == NodeKind::Number)
      return "TEXT(" + e.emit(*kids[0], 1) + ",\"" + textPattern(kids[1]->number) + "\")";
  }
  if (dateYearsPart(name, call)) e.exact = false;
  if (name == "TEXT" && kids.size() == 2 && kids[1]->kind == NodeKind::Text &&
      !excelReadsPatternAlike(kids[1]->text))
    e.exact = false;
  return callText(excelNameOf(name), e.args(call));
}

// Excel's trailing "cumulative" argument, which the own NORMSDIST drops
// (exact only when it plainly says TRUE) and NORMDIST drops when it says so.
bool saysTrue(const Node& n) {
  return (n.kind == NodeKind::Bool || n.kind == NodeKind::Number) && n.number != 0;
}

// Excel call written in the own dialect; name is upper-cased.
std::string ownCall(Emitter& e, const Node& call, const std::string& excelName) {
  const auto& kids = call.kids;
  std::string name = ownNameOf(excelName);
  if (dateYearsPart(name, call)) e.exact = false;
  if (name == "NORMSDIST" && kids.size() > 1) {
    if (kids.size() > 2 || !saysTrue(*kids[1])) e.exact = false;
    return callText(name, e.emit(*kids[0], 1));
  }
  if (name == "NORMDIST" && kids.size() == 4 && saysTrue(*kids[3]))
    return callText(name, e.emit(*kids[0], 1) + "," + e.emit(*kids[1], 1) + "," + e.emit(*kids[2], 1));
  if ((name == "SLOPE" || name == "INTERCEPT" || name == "RSQ") && kids.size() == 2)
    return callText(name, e.emit(*kids[1], 1) + "," + e.emit(*kids[0], 1));
  // The inverses of the Excel forms the own functions are written as, so
  // that a workbook written and read back computes the same.
  if ((name == "CEILING" || name == "FLOOR") && kids.size() == 2) {
    if (isNumber(*kids[1], 1)) return callText(name, e.emit(*kids[0], 1));
    e.exact = false;  // the own functions round to whole numbers only
  }
  if (name == "TEXT" && kids.size() == 2 && kids[1]->kind == NodeKind::Text) {
    int decimals = decimalsOfPattern(kids[1]->text);
    if (decimals >= 0) return callText(name, e.emit(*kids[0], 1) + "," + std::to_string(decimals));
    e.exact = false;  // the own TEXT takes a number of decimals, not a pattern
  }
  return callText(name, e.args(call));
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int precOf(const Node& node) {
  switch (node.kind) {
    case NodeKind::Binary:
      for (const OperatorPrec& p : kBinaryPrec)
        if (node.text == p.op) return p.prec;
      return kAtomPrec;
    case NodeKind::Unary:
      return kUnaryPrec;
    case NodeKind::Percent:
      return kPercentPrec;
    default:
      return kAtomPrec;
  }
}

int Emitter::precWritten(const Node& node) const {
  if (!translating) return precOf(node);
  if (dialect == Dialect::Excel && node.kind == NodeKind::Call) {
    std::string name = upperAscii(node.text);
    for (const Rewrite& r : kExcelRewrites)
      if (name == r.name && node.kids.size() == r.argc) return r.prec;
  }
  const char* name = nullptr;
  if (dialect == Dialect::Native && node.kind == NodeKind::Binary && node.kids.size() == 2 &&
      foldedMoment(node, &name))
    return kAtomPrec;
  return precOf(node);
}

std::string Emitter::emit(const Node& node, int minPrec) {
  std::string text = emitBare(node);
  return precWritten(node) < minPrec ? "(" + text + ")" : text;
}

std::string Emitter::args(const Node& call) {
  std::string out;
  for (size_t i = 0; i < call.kids.size(); i++) {
    if (i > 0) out += ",";
    out += emit(*call.kids[i], 1);
  }
  return out;
}

std::string Emitter::emitBare(const Node& node) {
  switch (node.kind) {
    case NodeKind::Number: {
      std::string text = formatNumber(node.number, -1);
      // Ten significant digits are written; a literal with more is not
      // carried over faithfully.
      if (leadingNumber(text) != node.number) exact = false;
      return text;
    }
    case NodeKind::Text:
      return quoted(node.text);
    case NodeKind::Bool:
      return node.number != 0 ? "TRUE" : "FALSE";
    case NodeKind::Error:
      if (translating && dialect == Dialect::Excel && ownErrorName(node.text)) exact = false;
      return node.text;
    case NodeKind::Ref:
      return refName(node.ref);
    case NodeKind::Range:
      // Both ends always: "A1:A1" read back as "A1" would be a single cell,
      // and "$A$1:A1" would lose its moving end.
      return refName(node.range.from) + ":" + refName(node.range.to);
    case NodeKind::Unary:
      if (node.kids.size() != 1) break;
      // Excel binds the sign tighter than "^": the own -2^2 is Excel's -(2^2).
      if (dialect == Dialect::Excel && isPower(*node.kids[0]))
        return "-(" + emitBare(*node.kids[0]) + ")";
      return "-" + emit(*node.kids[0], kUnaryPrec);
    case NodeKind::Percent:
      if (node.kids.size() != 1) break;
      return emit(*node.kids[0], kPercentPrec) + "%";
    case NodeKind::Binary: {
      if (node.kids.size() != 2) break;
      const char* folded = nullptr;
      if (translating && dialect == Dialect::Native)
        if (const Node* a = foldedMoment(node, &folded)) return callText(folded, emit(*a, 1));
      int p = precOf(node);
      // The own "^" groups right to left, Excel's left to right.
      if (isPower(node) && dialect == Dialect::Excel)
        return emit(*node.kids[0], kPowerPrec) + "^" + emit(*node.kids[1], kPercentPrec);
      if (isPower(node))
        return emit(*node.kids[0], kPercentPrec) + "^" + emit(*node.kids[1], kPowerPrec);
      return emit(*node.kids[0], p) + node.text + emit(*node.kids[1], p + 1);
    }
    case NodeKind::Call: {
      std::string name = upperAscii(node.text);
      if (!translating) return callText(name, args(node));
      return dialect == Dialect::Excel ? excelCall(*this, node, name) : ownCall(*this, node, name);
    }
  }
  exact = false;
  return "";
}

std::string Formula::toText(Dialect dialect, bool* exact) const {
  if (!root) {
    if (exact) *exact = false;
    return source;
  }
  Emitter emitter;
  emitter.dialect = dialect;
  std::string text = "=" + emitter.emitBare(*root);
  if (exact) *exact = emitter.exact;
  return text;
}

}  // namespace quern
