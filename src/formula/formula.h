// Formula: the syntax tree of a cell formula, the tokens it is read from,
// and the parser for the program's own dialect and Excel's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/ref.h"
#include "sheet/value.h"

namespace quern {

struct EvalContext;

// The two dialects differ only in how "^" binds: -2^2 is -(2^2) in Native
// and (-2)^2 in Excel, and 2^3^2 is 2^(3^2) in Native and (2^3)^2 in Excel.
enum class Dialect { Native = 0, Excel = 1 };

enum class TokenKind { End, Number, String, Ident, Op, LParen, RParen, Comma, Colon, Error };

// One lexical token of a formula.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // unescaped String, Ident as typed, Op characters, Error code
  double number = 0;  // value of a Number
  size_t pos = 0;     // byte offset in the trimmed text
};

enum class NodeKind {
  Number = 0, Text = 1, Bool = 2, Ref = 3, Range = 4, Unary = 5, Binary = 6, Percent = 7, Call = 8, Error = 9
};

// One node of a syntax tree; it owns its children. Fields the kind does not
// use stay zero or empty.
struct Node {
  NodeKind kind = NodeKind::Number;
  double number = 0;  // Number literal; 1 or 0 for Bool
  std::string text;   // Text literal, operator, function name as typed, error code
  Ref ref;            // Ref
  Range range;        // Range as written; (ref, ref) for Ref
  std::vector<std::unique_ptr<Node>> kids;
};

using NodePtr = std::unique_ptr<Node>;

// Limits that keep the recursion of parsing, evaluating and writing a tree
// within a small stack: the tallest tree a parse accepts (long chains such
// as A1+A2+... are cheap per level), and the deepest nesting of
// parentheses, calls, signs and "^" (a nested call costs the most).
constexpr int kMaxFormulaDepth = 1024;
constexpr int kMaxFormulaNesting = 128;

// A compiled formula. Parse it once, evaluate it any number of times.
// Used by the sheet's formula cache, evalExpression and the Excel dialect.
class Formula {
 public:
  Formula() = default;
  Formula(Formula&&) noexcept = default;
  Formula& operator=(Formula&&) noexcept = default;
  Formula(const Formula&) = delete;
  Formula& operator=(const Formula&) = delete;

  // On failure root is none, refs empty, and *error (and this->error) get
  // the message; on success *error is left as it was.
  bool parse(const std::string& text, std::string* error, Dialect dialect = Dialect::Native);

  // Evaluates the tree in ctx (see formula/eval.h); "#SYNTAX!" without a root.
  Value eval(EvalContext& ctx) const;

  // "=" and the tree written in dialect (see formula/formula_text.h); the
  // source unchanged, and *exact false, when the last parse failed.
  std::string toText(Dialect dialect, bool* exact) const;

  NodePtr root;             // none after a failed parse
  std::vector<Range> refs;  // every reference in reading order, duplicates kept
  bool usesKernel = false;  // a kernel function's name and "(" were read
  bool recalcAlways = false;  // a call of a volatile function (TODAY, NOW) was read
  std::string source;       // the text last parsed, exactly as given
  std::string error;        // message of the last failed parse
};

// Splits the trimmed formula text (no leading "=") into tokens ending with
// one End token. Used by the parser; false with a message on a bad character
// or an unterminated string.
bool tokenizeFormula(const std::string& text, std::vector<Token>* tokens, std::string* error);

// An error name (kErrorNames, any letter case) written at i: its canonical
// code in *code. Shared by the tokenizer and the workbook import's scan.
bool errorLiteralAt(std::string_view text, size_t i, std::string* code);

// True for the six kernel function names, in any letter case.
bool isKernelFunction(const std::string& name);
// True for the built-in functions whose result changes without any cell
// changing (the clock's): their formulas run on every recalculation.
bool isVolatileFunction(const std::string& name);
// True for a name the function table knows, in any letter case.
bool isBuiltinFunction(const std::string& name);

}  // namespace quern
