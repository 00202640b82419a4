#include "xlsx/formula_import.h"

#include <utility>

#include "formula/excel_dialect.h"
#include "formula/formula.h"
#include "formula/ref_move.h"

namespace quern {

namespace {

// The formula in the own dialect. *inexact is set when it reads but has no
// exact own form; one that does not read stays as written and shows its
// error when evaluated.
std::string nativeFormula(const std::string& excelText, bool* inexact) {
  bool exact = false;
  std::string native = formulaFromExcel(excelText, &exact);
  Formula probe;
  std::string error;
  *inexact = !exact && probe.parse(withoutExcelPrefixes(excelText), &error, Dialect::Excel);
  return native;
}

ImportedFormula translateAlone(const std::string& excelText) {
  ImportedFormula f;
  f.input = nativeFormula("=" + excelText, &f.inexact);
  f.kernel = callsKernel(f.input);
  return f;
}

// The cell references of a formula body (no "="), with where they stand.
// False when it does not tokenize or has blanks at either end (token
// positions count from the trimmed text).
bool refsOf(const std::string& body, std::vector<RefInText>* out) {
  out->clear();
  if (body.empty() || body.front() == ' ' || body.back() == ' ' || body.front() == '\t' || body.back() == '\t')
    return false;
  std::vector<RefToken> refs;
  if (!refTokens(body, &refs)) return false;
  for (const RefToken& r : refs) {
    if (r.pos + r.length > body.size()) return false;
    out->push_back(RefInText{r.pos, r.length, r.ref});
  }
  return true;
}

bool sameRef(const Ref& a, const Ref& b) {
  return a.row == b.row && a.col == b.col && a.rowAbs == b.rowAbs && a.colAbs == b.colAbs;
}

// The body with every relative reference written as its offset from the
// cell: equal for formulas that differ only in where they stand.
std::string shapeKey(const std::string& body, const std::vector<RefInText>& refs, const Ref& cell) {
  std::string key;
  key.reserve(body.size() + 8 * refs.size());
  size_t at = 0;
  for (const RefInText& r : refs) {
    key.append(body, at, r.pos - at);
    key += '\x01';
    key += r.ref.rowAbs ? "$" + std::to_string(r.ref.row) : std::to_string(r.ref.row - cell.row);
    key += ',';
    key += r.ref.colAbs ? "$" + std::to_string(r.ref.col) : std::to_string(r.ref.col - cell.col);
    key += '\x01';
    at = r.pos + r.length;
  }
  key.append(body, at);
  return key;
}

}  // namespace

bool callsKernel(std::string_view input) {
  std::vector<Token> tokens;
  std::string error;
  if (input.size() < 2 || input[0] != '=' || !tokenizeFormula(std::string(input.substr(1)), &tokens, &error))
    return false;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind == TokenKind::Ident && tokens[i + 1].kind == TokenKind::LParen &&
        isKernelFunction(tokens[i].text))
      return true;
  }
  return false;
}

ImportedFormula FormulaShapes::translate(const std::string& excelText, const Ref& cell) {
  const bool named = book && (!book->names.empty() || excelText.find_first_of("!'[") != std::string::npos);
  if (!named) return translatePlain(excelText, cell);
  std::string local;
  ImportedFormula f;
  f.unread = localizeFormula(excelText, *book, &local, &f.unreadWhat);
  if (f.unread == Unread::None) return translatePlain(local, cell);
  f.input = "=" + excelText;
  return f;
}

ImportedFormula FormulaShapes::translatePlain(const std::string& excelText, const Ref& cell) {
  std::vector<RefInText> refs;
  if (!refsOf(excelText, &refs)) return translateAlone(excelText);
  std::string key = shapeKey(excelText, refs, cell);
  auto found = shapes_.find(key);
  if (found == shapes_.end()) {
    Shape shape;
    shape.first = translateAlone(excelText);
    shape.origin = cell;
    // Movable when the translation holds the workbook's references, in
    // order, and nothing else that reads as one.
    std::vector<RefInText> own;
    const std::string& in = shape.first.input;
    shape.movable = in.size() > 1 && in[0] == '=' && refsOf(in.substr(1), &own) && own.size() == refs.size();
    for (size_t i = 0; shape.movable && i < own.size(); ++i) shape.movable = sameRef(own[i].ref, refs[i].ref);
    // ... spelled as a moved reference will be, so every cell reads alike.
    for (size_t i = 0; shape.movable && i < own.size(); ++i)
      shape.movable = in.compare(1 + own[i].pos, own[i].length, refName(own[i].ref)) == 0;
    if (shape.movable) shape.refs = std::move(own);
    ImportedFormula first = shape.first;
    shapes_.emplace(std::move(key), std::move(shape));
    return first;
  }
  const Shape& shape = found->second;
  if (!shape.movable) return translateAlone(excelText);
  // The first cell's translation with its relative references moved here.
  const int64_t dr = int64_t(cell.row) - shape.origin.row, dc = int64_t(cell.col) - shape.origin.col;
  ImportedFormula f = shape.first;
  std::string moved = "=";
  const std::string& in = shape.first.input;
  size_t at = 1;
  for (const RefInText& r : shape.refs) {
    Ref ref = r.ref;
    const int64_t row = ref.rowAbs ? ref.row : ref.row + dr, col = ref.colAbs ? ref.col : ref.col + dc;
    if (row < 0 || row > kMaxRow || col < 0 || col > kMaxCol) return translateAlone(excelText);
    ref.row = int32_t(row);
    ref.col = int32_t(col);
    moved.append(in, at, 1 + r.pos - at);
    moved += refName(ref);
    at = 1 + r.pos + r.length;
  }
  moved.append(in, at);
  f.input = std::move(moved);
  return f;
}

}  // namespace quern
