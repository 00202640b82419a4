/*
 * Turns formula text into a syntax tree. tokenizeFormula splits the body into tokens and always
 * appends a final End token; Parser then descends through precedence levels (comparison,
 * concatenation, additive, multiplicative, sign and power, postfix percent, primary values) and
 * builds Nodes. While parsing it writes each cell reference and range into the Formula's refs, and
 * it sets the kernel and volatile flags when it meets such calls. Two limits stop runaway input:
 * depth_ counts recursion through parseCompare and the sign and power levels, and every subtree
 * reports its height so that no tree grows past kMaxFormulaDepth. Formula::parse resets the
 * formula, strips one leading "=", and on failure keeps only the first error message.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "formula/formula.h"
#include "base/ascii.h"
#include "base/numbers.h"

namespace quern {

namespace {

// Matched case-insensitively by isKernelFunction; a call to any of these marks the formula as
// using a kernel.
const char* const kKernelFunctions[] = {"R", "PY", "JULIA", "RDF", "PYDF", "JULIADF"};
const char* const kNestedTooDeeply = "formula nested too deeply";

// '$' may start an identifier, so an absolute reference such as $A$1 is one token. '.' may
// continue one, so a name such as BETA.DIST also stays one token.
bool isIdentStart(char c) { return isLetter(c) || c == '_' || c == '$'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c) || c == '.'; }

// The whole UTF-8 sequence starting at i when it is well formed, so that a
// message never cuts a character in half; otherwise the one byte.
std::string characterAt(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the expected length: F0–F4 gives 4, C2–DF gives 2, and other bytes from E0
  // give 3. For example, C3 followed by A9 is a 2-byte character.
  size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
  // ASCII, or a sequence that would run past the end of the text, yields the single byte.
  if (c < 0x80 || i + len > s.size()) return s.substr(i, 1);
  // Every byte after the lead must have the continuation form 10xxxxxx, or only the lead byte is
  // returned.
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return s.substr(i, 1);
  return s.substr(i, len);
}

// Length of the number starting at i: digits and dots, then an exponent only
// when at least one digit follows the "e" and its optional sign.
size_t numberLength(const std::string& s, size_t i) {
  // Example: in "1.5e+3x" the digits and dots give "1.5" and the exponent adds "e+3", so the
  // length is 6. In "2e" no digit follows the e, so the length is 1 and the "e" is later read as
  // an identifier.
  size_t j = i;
  while (j < s.size() && (isDigit(s[j]) || s[j] == '.')) ++j;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && isDigit(s[k])) {
      while (k < s.size() && isDigit(s[k])) ++k;
      j = k;
    }
  }
  return j - i;
}

// Reads a string literal whose opening quote is at i; *end is one past the
// closing quote.
bool readString(const std::string& s, size_t i, std::string* out, size_t* end) {
  // A doubled quote inside the literal stands for one quote, so "a""b" reads as a"b. Without a
  // closing quote the result is false and *end is left unchanged.
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != '"') {
      out->push_back(s[j]);
    } else if (j + 1 < s.size() && s[j + 1] == '"') {
      out->push_back('"');
      ++j;
    } else {
      *end = j + 1;
      return true;
    }
  }
  return false;
}

// A recursive-descent parser over one formula's tokens. It writes references and flags straight
// into the target Formula through pointers, so the target must outlive the parser.
class Parser {
 public:
  Parser(std::vector<Token> tokens, Formula* target, Dialect dialect)
      : tokens_(std::move(tokens)),
        refs_(&target->refs),
        usesKernel_(&target->usesKernel),
        recalcAlways_(&target->recalcAlways),
        dialect_(dialect) {}

  NodePtr parseFormula(std::string* error);

 private:
  // Counts one level of parser recursion for as long as it lives.
  struct Nesting {
    explicit Nesting(int* depth) : depth_(depth) { ++*depth_; }
    ~Nesting() { --*depth_; }
    int* depth_;
  };

  const Token& peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    // Reading past the end returns the final End token, so lookahead never indexes out of range.
    // This relies on tokens_ never being empty.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool isOp(const char* op) const { return peek().kind == TokenKind::Op && peek().text == op; }
  NodePtr fail(const std::string& message) {
    // Only the first message is kept. Callers that unwind after a failure return nullptr without
    // replacing the original reason.
    if (error_.empty()) error_ = message;
    return nullptr;
  }
  bool tooDeep() const { return depth_ > kMaxFormulaNesting; }

  static NodePtr make(NodeKind kind);
  static NodePtr binary(const std::string& op, NodePtr left, NodePtr right);
  NodePtr grow(const std::string& op, NodePtr left, NodePtr right, int rightHeight, int* height);

  // Each sets *height to the height of the tree it returns.
  // One left-associative level of binary operators over the next tighter one.
  NodePtr parseLevel(std::initializer_list<const char*> ops, NodePtr (Parser::*next)(int*), int* height);
  NodePtr parseCompare(int* height);
  NodePtr parseConcat(int* height);
  NodePtr parseAdditive(int* height);
  NodePtr parseMultiplicative(int* height);
  NodePtr parseUnary(int* height);
  NodePtr parseSignedBase(int* height);
  NodePtr parsePostfix(int* height);
  NodePtr parseIdent(int* height);
  NodePtr parseCall(const std::string& name, int* height);

  std::vector<Token> tokens_;  // always ends with End
  // Points into the target's refs. Each reference is appended as it is parsed, in reading order.
  std::vector<Range>* refs_;
  bool* usesKernel_;
  bool* recalcAlways_;
  Dialect dialect_;
  size_t pos_ = 0;
  int depth_ = 0;      // current recursion of parseCompare and the sign levels
  std::string error_;  // the first error only
};

NodePtr Parser::make(NodeKind kind) {
  NodePtr node = std::make_unique<Node>();
  node->kind = kind;
  return node;
}

NodePtr Parser::binary(const std::string& op, NodePtr left, NodePtr right) {
  NodePtr node = make(NodeKind::Binary);
  node->text = op;
  node->kids.push_back(std::move(left));
  node->kids.push_back(std::move(right));
  return node;
}

// Joins a left-associative chain link, refusing trees deeper than the limit.
NodePtr Parser::grow(const std::string& op, NodePtr left, NodePtr right, int rightHeight, int* height) {
  *height = std::max(*height, rightHeight) + 1;
  // The new height is one more than the taller child. For example, a left side of height 3 and a
  // right side of height 1 give 4.
  if (*height > kMaxFormulaDepth) return fail(kNestedTooDeeply);
  return binary(op, std::move(left), std::move(right));
}

NodePtr Parser::parseFormula(std::string* error) {
  int height = 0;
  NodePtr root = parseCompare(&height);
  if (!root) {
    *error = error_.empty() ? "could not read the formula" : error_;
    return nullptr;
  }
  // Tokens left before End mean the expression stopped early. For example, "1 2" reads 1 and then
  // fails here.
  if (peek().kind != TokenKind::End) {
    *error = "unexpected text after the end of the formula";
    return nullptr;
  }
  return root;
}

NodePtr Parser::parseLevel(std::initializer_list<const char*> ops, NodePtr (Parser::*next)(int*),
                           int* height) {
  // Reads one operand from the tighter level. Then, while the next operator belongs to this level,
  // it consumes the operator and folds it in on the left, so "1-2-3" becomes (1-2)-3.
  NodePtr left = (this->*next)(height);
  while (left && peek().kind == TokenKind::Op) {
    const std::string op = peek().text;
    // An operator of a looser level ends this level and is left for its caller.
    if (std::none_of(ops.begin(), ops.end(), [&](const char* o) { return op == o; })) break;
    ++pos_;
    int h = 0;
    NodePtr right = (this->*next)(&h);
    if (!right) return nullptr;
    left = grow(op, std::move(left), std::move(right), h, height);
  }
  return left;
}

NodePtr Parser::parseCompare(int* height) {
  // Parenthesised expressions and call arguments re-enter parseCompare, so depth_ counts their
  // nesting. The Nesting destructor undoes the count on every return path.
  Nesting nesting(&depth_);
  if (tooDeep()) return fail(kNestedTooDeeply);
  return parseLevel({"=", "<>", "<", "<=", ">", ">="}, &Parser::parseConcat, height);
}

NodePtr Parser::parseConcat(int* height) { return parseLevel({"&"}, &Parser::parseAdditive, height); }

NodePtr Parser::parseAdditive(int* height) {
  return parseLevel({"+", "-"}, &Parser::parseMultiplicative, height);
}

NodePtr Parser::parseMultiplicative(int* height) {
  return parseLevel({"*", "/"}, &Parser::parseUnary, height);
}

NodePtr Parser::parseUnary(int* height) {
  NodePtr base;
  // In the native dialect a sign binds looser than "^", so -2^2 is -(2^2) = -4. A unary plus adds
  // no node, while each minus adds one node and one level of height.
  if (dialect_ == Dialect::Native && (isOp("+") || isOp("-"))) {
    const bool minus = isOp("-");
    ++pos_;
    Nesting nesting(&depth_);
    if (tooDeep()) return fail(kNestedTooDeeply);
    NodePtr operand = parseUnary(height);
    if (!operand || !minus) return operand;
    NodePtr node = make(NodeKind::Unary);
    node->text = "-";
    node->kids.push_back(std::move(operand));
    if (++*height > kMaxFormulaDepth) return fail(kNestedTooDeeply);
    return node;
  }
  // Excel reads a chain of powers left to right: 2^3^2 is (2^3)^2.
  if (dialect_ == Dialect::Excel) return parseLevel({"^"}, &Parser::parseSignedBase, height);
  // In the native dialect the exponent is parsed by parseUnary again, which makes powers
  // right-associative: 2^3^2 is 2^(3^2) = 512. It also lets the exponent carry a sign, as in 2^-1.
  base = parsePostfix(height);
  if (!base || !isOp("^")) return base;
  ++pos_;
  Nesting nesting(&depth_);
  if (tooDeep()) return fail(kNestedTooDeeply);
  int h = 0;
  NodePtr exponent = parseUnary(&h);
  if (!exponent) return nullptr;
  return grow("^", std::move(base), std::move(exponent), h, height);
}

// Takes any run of signs in front of a postfix operand. For example, "--1" becomes -(-1) with a
// height of 3.
NodePtr Parser::parseSignedBase(int* height) {
  if (!isOp("+") && !isOp("-")) return parsePostfix(height);
  const bool minus = isOp("-");
  ++pos_;
  Nesting nesting(&depth_);
  if (tooDeep()) return fail(kNestedTooDeeply);
  NodePtr operand = parseSignedBase(height);
  if (!operand || !minus) return operand;
  NodePtr node = make(NodeKind::Unary);
  node->text = "-";
  node->kids.push_back(std::move(operand));
  if (++*height > kMaxFormulaDepth) return fail(kNestedTooDeeply);
  return node;
}

NodePtr Parser::parsePostfix(int* height) {
  NodePtr node;
  const Token& t = peek();
  switch (t.kind) {
    case TokenKind::Number:
      node = make(NodeKind::Number);
      node->number = t.number;
      ++pos_;
      *height = 1;
      break;
    case TokenKind::String:
      node = make(NodeKind::Text);
      node->text = t.text;
      ++pos_;
      *height = 1;
      break;
    case TokenKind::Error:
      node = make(NodeKind::Error);
      node->text = t.text;
      ++pos_;
      *height = 1;
      break;
    case TokenKind::Ident:
      node = parseIdent(height);
      break;
    case TokenKind::LParen:
      ++pos_;
      // Parentheses add no node; the height is that of the inner expression.
      node = parseCompare(height);
      if (!node) return nullptr;
      if (peek().kind != TokenKind::RParen) return fail("missing ')'");
      ++pos_;
      break;
    default:
      return fail("expected a value");
  }
  // Each trailing "%" wraps the node in a Percent node, so "50%%" nests two of them and adds 2 to
  // the height.
  while (node && isOp("%")) {
    ++pos_;
    if (++*height > kMaxFormulaDepth) return fail(kNestedTooDeeply);
    NodePtr percent = make(NodeKind::Percent);
    percent->text = "%";
    percent->kids.push_back(std::move(node));
    node = std::move(percent);
  }
  return node;
}

NodePtr Parser::parseIdent(int* height) {
  const std::string name = peek().text;
  ++pos_;
  *height = 1;
  // An identifier followed by "(" is read as a call whatever its spelling.
  if (peek().kind == TokenKind::LParen) return parseCall(name, height);
  const std::string upper = upperAscii(name);
  // TRUE and FALSE are recognised in any letter case before any attempt to read a reference.
  if (upper == "TRUE" || upper == "FALSE") {
    NodePtr node = make(NodeKind::Bool);
    node->number = upper == "TRUE" ? 1.0 : 0.0;
    return node;
  }
  Ref from;
  if (!parseRef(name, &from)) return fail("'" + name + "' is not a function or a cell reference");
  Ref to;
  // A range needs a colon and then an identifier that is itself a reference. Otherwise the colon
  // is left in place and is rejected further up, either as trailing text or as a missing ',' or
  // ')'.
  if (peek().kind == TokenKind::Colon && peek(1).kind == TokenKind::Ident && parseRef(peek(1).text, &to)) {
    pos_ += 2;
    NodePtr node = make(NodeKind::Range);
    node->range = Range{from, to};
    refs_->push_back(node->range);
    return node;
  }
  NodePtr node = make(NodeKind::Ref);
  node->ref = from;
  // A lone reference is also given a one-cell range, which is what refs records for it.
  node->range = Range{from, from};
  refs_->push_back(node->range);
  return node;
}

NodePtr Parser::parseCall(const std::string& name, int* height) {
  ++pos_;  // the "("
  NodePtr node = make(NodeKind::Call);
  node->text = name;
  // The flags are set as soon as the name is seen, before any argument is read.
  if (isKernelFunction(name)) *usesKernel_ = true;
  if (isVolatileFunction(name)) *recalcAlways_ = true;
  *height = 1;
  // An empty argument list, as in NOW(), gives a call with no kids.
  if (peek().kind == TokenKind::RParen) {
    ++pos_;
    return node;
  }
  for (;;) {
    int h = 0;
    NodePtr arg = parseCompare(&h);
    if (!arg) return nullptr;
    *height = std::max(*height, h + 1);
    node->kids.push_back(std::move(arg));
    // The tokenizer turns both ',' and ';' into Comma tokens, so either one separates arguments.
    if (peek().kind == TokenKind::Comma) {
      ++pos_;
    } else if (peek().kind == TokenKind::RParen) {
      ++pos_;
      break;
    } else {
      return fail("expected ',' or ')' in " + name + "()");
    }
  }
  if (*height > kMaxFormulaDepth) return fail(kNestedTooDeeply);
  return node;
}

}  // namespace

bool errorLiteralAt(std::string_view s, size_t i, std::string* code) {
  // Each entry of kErrorNames is tried at position i, ignoring case, and the first one that
  // matches is taken.
  for (const char* name : kErrorNames) {
    const size_t n = std::strlen(name);
    if (i + n <= s.size() && equalsIgnoringCase(s.substr(i, n), name)) {
      *code = name;
      return true;
    }
  }
  return false;
}

bool isKernelFunction(const std::string& name) {
  const std::string upper = upperAscii(name);
  return std::any_of(std::begin(kKernelFunctions), std::end(kKernelFunctions),
                     [&](const char* k) { return upper == k; });
}

bool tokenizeFormula(const std::string& text, std::vector<Token>* tokens, std::string* error) {
  // Two-character operators are tried before single characters, so "<=" is not split into "<" and
  // "=".
  static const char* const kPairs[] = {"<>", "<=", ">="};
  static const char kSingleOps[] = "+-*/^&=<>%";
  tokens->clear();
  tokens->reserve(text.size() / 2 + 2);
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Blanks only separate tokens and never produce one.
    if (isBlank(c)) {
      ++i;
      continue;
    }
    Token t;
    t.pos = i;
    if (c == '"') {
      t.kind = TokenKind::String;
      if (!readString(text, i, &t.text, &i)) {
        *error = "unterminated string";
        return false;
      }
    } else if (c == '(' || c == ')' || c == ',' || c == ';' || c == ':') {
      t.kind = c == '(' ? TokenKind::LParen : c == ')' ? TokenKind::RParen : c == ':' ? TokenKind::Colon : TokenKind::Comma;
      ++i;
    } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
      t.kind = TokenKind::Number;
      const size_t len = numberLength(text, i);
      const std::string digits = text.substr(i, len);
      t.number = leadingNumber(digits);
      // No double holds it; as infinity it would be written out as "inf".
      if (std::isinf(t.number)) {
        *error = "the number " + digits + " is too large";
        return false;
      }
      i += len;
    } else if (c == '#' && errorLiteralAt(text, i, &t.text)) {
      t.kind = TokenKind::Error;
      i += t.text.size();
    } else if (isIdentStart(c)) {
      t.kind = TokenKind::Ident;
      size_t j = i;
      while (j < text.size() && isIdentChar(text[j])) ++j;
      t.text = text.substr(i, j - i);
      i = j;
    } else if (i + 1 < text.size() &&
               std::any_of(std::begin(kPairs), std::end(kPairs), [&](const char* p) { return text.compare(i, 2, p) == 0; })) {
      t.kind = TokenKind::Op;
      t.text = text.substr(i, 2);
      i += 2;
    } else if (c != '\0' && std::strchr(kSingleOps, c)) {
      t.kind = TokenKind::Op;
      t.text = std::string(1, c);
      ++i;
    } else {
      *error = "unexpected character '" + characterAt(text, i) + "'";
      return false;
    }
    tokens->push_back(std::move(t));
  }
  Token end;
  // The End token sits at the text's length, after the last real token.
  end.pos = text.size();
  tokens->push_back(end);
  return true;
}

bool Formula::parse(const std::string& text, std::string* error, Dialect dialect) {
  // All results are reset first, so a failed parse leaves no tree from an earlier text.
  root.reset();
  refs.clear();
  usesKernel = false;
  recalcAlways = false;
  this->error.clear();
  source = text;
  std::string body = text;
  // Only one leading "=" is removed. The check for an empty body is made after trimming, so "="
  // and "=   " both count as an empty formula.
  if (!body.empty() && body[0] == '=') body.erase(0, 1);
  body = trimCopy(body);
  std::string message;
  std::vector<Token> tokens;
  if (body.empty()) {
    message = "empty formula";
  } else if (tokenizeFormula(body, &tokens, &message)) {
    Parser parser(std::move(tokens), this, dialect);
    root = parser.parseFormula(&message);
  }
  if (root) return true;
  // On failure the references gathered so far are dropped and the message is stored on the formula
  // as well as passed back.
  refs.clear();
  this->error = message;
  if (error) *error = message;
  return false;
}

}  // namespace quern
