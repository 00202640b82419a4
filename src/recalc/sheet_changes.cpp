// The sheet's changes that recalculate: each stores the change, then, with
// automatic recalculation on, recomputes what depends on it.
#include <algorithm>

#include "recalc/recalc_state.h"

namespace quern {

namespace {

// Once the compile cache holds more than this many entries, the next miss empties it completely.
constexpr size_t kFormulaCacheLimit = 4096;

// A lone '=' does not count as a formula.
bool isFormulaText(std::string_view text) { return text.size() > 1 && text[0] == '='; }

}  // namespace

void Sheet::setInput(const Ref& ref, std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  // Input that is empty once trailing line breaks are stripped clears the cell instead.
  if (t.empty()) {
    clearCell(ref);
    return;
  }
  storeInput(ref, t);
  touch();
  if (autoRecalc) recalcChanged();
}

void Sheet::clearCell(const Ref& ref) {
  // When there was no cell to remove, nothing is marked or recalculated.
  if (!removeCell(ref)) return;
  touch();
  if (autoRecalc) recalcChanged();
}

void Sheet::clearRange(const Range& range) {
  int32_t r0 = std::max(0, std::min(range.from.row, range.to.row));
  int32_t r1 = std::max(range.from.row, range.to.row);
  int32_t c0 = std::max(0, std::min(range.from.col, range.to.col));
  int32_t c1 = std::max(range.from.col, range.to.col);
  bool removed = false;
  const auto& columns = store().columns();
  // Columns past the store's last one hold nothing to clear.
  for (int32_t c = c0; c <= c1 && size_t(c) < columns.size(); ++c) {
    const CellStore::Column& column = columns[size_t(c)];
    std::vector<int32_t> doomed;
    // Rows are collected first and then removed with one call per column, so the column is not
    // changed while it is being scanned.
    for (size_t i = column.firstFrom(r0); i < column.size() && column.row(i) <= r1; ++i)
      doomed.push_back(column.row(i));
    removed |= removeCells(c, doomed);
  }
  if (!removed) return;
  touch();
  if (autoRecalc) recalcChanged();
}

const Formula& Sheet::compile(const std::string& text) const {
  RecalcState& state = recalcStateOf(*this);
  auto it = state.byText.find(text);
  if (it != state.byText.end()) return *it->second;
  if (state.byText.size() > kFormulaCacheLimit) state.byText.clear();
  auto formula = std::make_unique<Formula>();
  std::string error;
  formula->parse(text, &error, Dialect::Native);  // a failed parse is cached too
  return *state.byText.emplace(text, std::move(formula)).first->second;
}

bool Sheet::usesKernel(const Ref& ref) const {
  std::string_view in = inputView(ref);
  if (!isFormulaText(in)) return false;
  // Goes through the compile cache, so repeated checks of one text parse it once.
  return compile(std::string(in)).usesKernel;
}

}  // namespace quern
