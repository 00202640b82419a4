// RecalcState: what recalculation keeps between runs for one sheet: the
// compiled formulas shared by cells that differ only in where they stand,
// which formula each formula cell uses, and who reads which cells, so an
// edit reaches exactly its dependents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formula/formula.h"
#include "sheet/sheet.h"

namespace quern {

// A cell reference in a formula's text, where it stands.
struct RefSpan {
  uint32_t pos = 0, length = 0;  // in the text, "=" included
  Ref ref;
};

// One compiled formula and the cell it was compiled at; a cell elsewhere
// evaluates it with its relative references moved by the difference.
struct SharedFormula {
  Formula formula;
  Ref origin;
  std::string key;     // the text with its relative references as offsets
  uint32_t users = 0;  // formula cells using it
  // The text at origin and its references as the key reads them, to know
  // a cell's text for this formula moved without reading it again; none
  // when the references cannot be told by position.
  std::string text;
  std::vector<RefSpan> refs;
  bool movable = false;
};

// A formula cell's range reference, as placed at the cell, normalised.
struct RangeReader {
  int32_t r0, r1, c0, c1;
  uint64_t reader;  // the formula cell's key
};

struct RecalcState {
  // Shared formulas by key; slots freed when their last user goes.
  std::unordered_map<std::string, uint32_t> byKey;
  std::vector<std::unique_ptr<SharedFormula>> shared;
  std::vector<uint32_t> freeShared;
  // The shared formula attached last: the next cell of a block filled
  // down or across is usually the same formula moved.
  uint32_t lastShared = UINT32_MAX;
  // Formula cell key -> its shared formula.
  std::unordered_map<uint64_t, uint32_t> formulaOf;
  // Formula cells that call a volatile function: every incremental run
  // reruns them.
  std::unordered_set<uint64_t> volatiles;

  // Who reads what: one-cell references by address, ranges by column (wide
  // ones in a list of their own). Only incremental runs need it, so a full
  // recalculation leaves it unbuilt and the first incremental run builds it
  // (ensureReaders): loading and converting a file never pay for it.
  bool readersBuilt = false;
  std::unordered_map<uint64_t, std::vector<uint64_t>> cellReaders;
  std::unordered_map<int32_t, std::vector<RangeReader>> columnReaders;
  std::vector<RangeReader> wideReaders;

  // The outcome of the last run that incremental runs build on.
  std::unordered_set<uint64_t> circular;    // formulas on or behind a cycle
  std::unordered_set<uint64_t> spillBlocked;  // formulas whose array or plot did not fit
  std::unordered_map<uint64_t, Range> spillAreas;  // the spills as last placed
  // Formulas showing a mark instead of a result (pending or not run) -> the
  // kernel requests they wait for; none when they only read such a formula.
  std::unordered_map<uint64_t, std::vector<uint64_t>> held;
  // Formulas whose error came with a message (a kernel's, a failed read):
  // the last message, shown when the cursor rests on the cell.
  std::unordered_map<uint64_t, std::string> reasons;
  int32_t usedRows = 0, usedCols = 0;
  bool ready = false;  // a full recalculation has built all of the above

  // Sheet::compile's cache: formula text -> formula, as written.
  std::unordered_map<std::string, std::unique_ptr<Formula>> byText;
};

RecalcState& recalcStateOf(const Sheet& sheet);

// The key under which formulas standing at different cells share one
// compilation: the text with every relative row and column written as an
// offset from the cell.
std::string sharedKey(const std::string& text, const Ref& cell);

// Attaches the formula cell at key (input text) to its shared formula,
// registering what it reads; detach undoes both.
// While the reader index is unbuilt, only the formula itself is attached.
void attachFormula(RecalcState& state, uint64_t key, std::string_view text);
void detachFormula(RecalcState& state, uint64_t key);
void ensureReaders(RecalcState& state);
void clearFormulas(RecalcState& state);

// The shared formula of a formula cell and the shift to evaluate it with.
const SharedFormula* sharedOf(const RecalcState& state, uint64_t key);

// Every formula that reads the address through a reference or a range.
template <class Visit>
void forEachReader(const RecalcState& state, uint64_t key, Visit visit) {
  auto it = state.cellReaders.find(key);
  if (it != state.cellReaders.end())
    for (uint64_t reader : it->second) visit(reader);
  Ref at = refOfKey(key);
  auto inside = [&](const RangeReader& r) {
    return at.row >= r.r0 && at.row <= r.r1 && at.col >= r.c0 && at.col <= r.c1;
  };
  auto col = state.columnReaders.find(at.col);
  if (col != state.columnReaders.end())
    for (const RangeReader& r : col->second)
      if (inside(r)) visit(r.reader);
  for (const RangeReader& r : state.wideReaders)
    if (inside(r)) visit(r.reader);
}

}  // namespace quern
