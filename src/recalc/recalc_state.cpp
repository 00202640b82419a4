/*
 * Keeps, per sheet, the compiled formulas that cells share and an index of which formula cells
 * read which cells. attachFormula gets a shared formula from sharedFor. sharedFor first tries the
 * formula attached last through movesTo, a plain text comparison. Otherwise it tokenizes the text
 * into a key that does not depend on position (keyOf) and looks that key up in byKey. Each shared
 * formula counts its users, and detachFormula frees its slot for reuse when the count reaches
 * zero. The reader index is built lazily: ensureReaders fills it once for every attached cell, and
 * only after that does each attach or detach update it.
 */
#include "recalc/recalc_state.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"

namespace quern {

namespace {

// A range wider than this many columns is kept in one list instead of one
// per column.
constexpr int32_t kWideRange = 16;

// Deleter handed to Sheet::RecalcHandle in recalcStateOf.
void destroyState(RecalcState* state) { delete state; }

// Writes one coordinate into a key: '$' and the coordinate itself when absolute, '~' and its
// distance from the formula's cell when relative. For example, relative row 2 read from a cell at
// row 4 gives '~-2', while a fixed row 2 gives '$2'.
void appendOffset(std::string& key, bool absolute, int32_t at, int32_t from) {
  char buf[16];
  key += absolute ? '$' : '~';
  auto res = std::to_chars(buf, buf + sizeof buf, absolute ? at : at - from);
  key.append(buf, res.ptr);
}

// Moves a range from the shared formula's origin to the reading cell. Relative ends shift by the
// cell's distance from the origin, absolute ends stay, and the result is ordered so that r0 <= r1
// and c0 <= c1. For example, a formula at origin row 1 reading relative rows 1..3, placed at row
// 5, reads rows 5..7.
RangeReader placed(const Range& range, const Ref& origin, uint64_t reader) {
  Ref cell = refOfKey(reader);
  auto move = [&](const Ref& r) {
    Ref p = r;
    if (!p.rowAbs) p.row += cell.row - origin.row;
    if (!p.colAbs) p.col += cell.col - origin.col;
    return p;
  };
  Ref a = move(range.from), b = move(range.to);
  return RangeReader{std::min(a.row, b.row), std::max(a.row, b.row), std::min(a.col, b.col),
                     std::max(a.col, b.col), reader};
}

template <class Visit>
void forEachRead(const SharedFormula& f, uint64_t key, Visit visit) {
  // Visits every reference of the compiled formula placed at the cell key; a one-cell reference
  // comes through as a range whose ends are equal.
  for (const Range& range : f.formula.refs) visit(placed(range, f.origin, key));
}

// Removes one occurrence by moving the last element into its place, so the list's order is not
// kept; a key that is not there is ignored.
void eraseOne(std::vector<uint64_t>& list, uint64_t key) {
  auto it = std::find(list.begin(), list.end(), key);
  if (it != list.end()) {
    *it = list.back();
    list.pop_back();
  }
}

// Removes one entry that matches both the reader and its bounds. A cell that reads the same range
// twice has two entries, and each visit from detach removes one of them.
void eraseReader(std::vector<RangeReader>& list, const RangeReader& r) {
  for (size_t i = 0; i < list.size(); ++i) {
    const RangeReader& x = list[i];
    if (x.reader == r.reader && x.r0 == r.r0 && x.r1 == r.r1 && x.c0 == r.c0 && x.c1 == r.c1) {
      list[i] = list.back();
      list.pop_back();
      return;
    }
  }
}

}  // namespace

RecalcState& recalcStateOf(const Sheet& sheet) {
  // Created on first use; since this takes a const Sheet, the handle member is assigned through a
  // const object.
  if (!sheet.recalcState) sheet.recalcState = Sheet::RecalcHandle(new RecalcState, destroyState);
  return *sheet.recalcState;
}

namespace {

// The key of sharedKey, and, when refs is given, the references it reads
// with where they stand in text; false in *movable when a reference cannot
// be found there by its token's position.
std::string keyOf(const std::string& text, const Ref& cell, std::vector<RefSpan>* refs, bool* movable) {
  std::vector<Token> tokens;
  std::string error;
  // The leading '=' is dropped before tokenizing, and skip adds it back to token positions so that
  // RefSpan positions count in the full text.
  const size_t skip = text.size() > 0 && text[0] == '=' ? 1 : 0;
  std::string body = text.substr(skip);
  // Token positions count from the trimmed text.
  if (movable) *movable = !body.empty() && !isBlank(body[0]);
  // Text that does not tokenize gets a key of '!' followed by the whole text, so only identical
  // text shares it, and it is never movable.
  if (!tokenizeFormula(body, &tokens, &error)) {
    if (movable) *movable = false;
    return "!" + text;
  }
  std::string key;
  key.reserve(text.size() + 16);
  char buf[32];
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // Each token starts with a letter for its kind, so a number and a name with the same spelling
    // give different keys.
    key += char('a' + int(t.kind));
    Ref ref;
    // A name followed by '(' is a function call, not a reference, even when it parses as one.
    bool call = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::LParen;
    // A reference is written as two offsets, so =A1+1 at B1 and =A2+1 at B2 give one key.
    if (t.kind == TokenKind::Ident && !call && parseRef(t.text, &ref)) {
      appendOffset(key, ref.rowAbs, ref.row, cell.row);
      appendOffset(key, ref.colAbs, ref.col, cell.col);
      if (refs) {
        // A formula is movable only if each reference's text sits exactly at its token's position;
        // movesTo splices moved names in by those positions.
        if (body.compare(t.pos, t.text.size(), t.text) != 0) *movable = false;
        refs->push_back(RefSpan{uint32_t(skip + t.pos), uint32_t(t.text.size()), ref});
      }
    } else if (t.kind == TokenKind::Number) {
      // Numbers go into the key by their parsed value, not their spelling.
      auto res = std::to_chars(buf, buf + sizeof buf, t.number);
      key.append(buf, res.ptr);
    } else {
      // Other tokens are written with a length prefix, such as '3:SUM', so neighbouring token
      // texts cannot run together into another key.
      auto res = std::to_chars(buf, buf + sizeof buf, t.text.size());
      key.append(buf, res.ptr);
      key += ':';
      key += t.text;
    }
  }
  return key;
}

// Whether text is f's own text with its relative references moved from f's
// origin to cell. Then its key is f's (every other token is the same, and a
// moved reference is still one reference), so it is not read again.
bool movesTo(const SharedFormula& f, std::string_view text, const Ref& cell) {
  if (!f.movable) return false;
  // The distance from origin to cell, in 64 bits so that shifted coordinates are bounds-checked
  // before being narrowed.
  const int64_t dr = int64_t(cell.row) - f.origin.row, dc = int64_t(cell.col) - f.origin.col;
  const std::string_view own = f.text;
  size_t at = 0, t = 0;  // in own, in text
  // Matches piece at position t of text and, on success, moves t past it.
  auto same = [&](std::string_view piece) {
    if (text.compare(t, piece.size(), piece) != 0) return false;
    t += piece.size();
    return true;
  };
  for (const RefSpan& r : f.refs) {
    if (!same(own.substr(at, r.pos - at))) return false;
    Ref ref = r.ref;
    const int64_t row = ref.rowAbs ? ref.row : ref.row + dr, col = ref.colAbs ? ref.col : ref.col + dc;
    // A reference moved off the sheet has no name, so the text falls back to keyOf.
    if (row < 0 || row > kMaxRow || col < 0 || col > kMaxCol) return false;
    ref.row = int32_t(row);
    ref.col = int32_t(col);
    char name[kRefNameRoom];
    // The moved reference must be spelled exactly as writeRefName spells it; any other spelling of
    // the same cell falls back to keyOf.
    if (!same(std::string_view(name, writeRefName(ref, name)))) return false;
    at = r.pos + r.length;
  }
  // The tail after the last reference must match and text must end there; without the length
  // check, a longer text with the same start would pass.
  return same(own.substr(at)) && t == text.size();
}

}  // namespace

std::string sharedKey(const std::string& text, const Ref& cell) { return keyOf(text, cell, nullptr, nullptr); }

namespace {

// Files each placed reference under the index forEachReader searches. A single cell goes under its
// address, a range of 17 or more columns into wideReaders, and any other range once per column it
// covers, so a 3-column range has three entries.
void registerReads(RecalcState& state, const SharedFormula& f, uint64_t key) {
  forEachRead(f, key, [&](const RangeReader& r) {
    if (r.r0 == r.r1 && r.c0 == r.c1) {
      state.cellReaders[cellKey(r.r0, r.c0)].push_back(key);
    } else if (r.c1 - r.c0 >= kWideRange) {
      state.wideReaders.push_back(r);
    } else {
      // Columns below 0 are skipped.
      for (int32_t c = std::max(0, r.c0); c <= r.c1; ++c) state.columnReaders[c].push_back(r);
    }
  });
}

// The shared formula for a formula text at cell: the last one attached when
// the text is it moved here, else the one of its key, made when new.
uint32_t sharedFor(RecalcState& state, std::string_view input, const Ref& cell) {
  // Fast path: the last formula moved to this cell, tested by text without tokenizing. A freed
  // slot is null, so a stale lastShared fails the null check.
  const uint32_t last = state.lastShared;
  if (last < state.shared.size() && state.shared[last] && movesTo(*state.shared[last], input, cell)) return last;
  std::string text(input);
  std::vector<RefSpan> refs;
  bool movable = false;
  std::string k = keyOf(text, cell, &refs, &movable);
  uint32_t id;
  auto found = state.byKey.find(k);
  if (found != state.byKey.end()) {
    id = found->second;
  } else {
    auto f = std::make_unique<SharedFormula>();
    std::string error;
    f->formula.parse(text, &error, Dialect::Native);  // a failed parse is shared too
    f->origin = cell;
    f->key = k;
    f->movable = movable;
    // Text and spans are kept only when movesTo can use them.
    if (movable) {
      f->text = std::move(text);
      f->refs = std::move(refs);
    }
    // A freed slot is reused before the vector grows; the ids of live formulas never change.
    if (state.freeShared.empty()) {
      id = uint32_t(state.shared.size());
      state.shared.push_back(std::move(f));
    } else {
      id = state.freeShared.back();
      state.freeShared.pop_back();
      state.shared[id] = std::move(f);
    }
    state.byKey.emplace(std::move(k), id);
  }
  return id;
}

}  // namespace

void attachFormula(RecalcState& state, uint64_t key, std::string_view text) {
  // Detaching first keeps the user count and reader entries right when a cell's formula is
  // replaced.
  detachFormula(state, key);
  const uint32_t id = sharedFor(state, text, refOfKey(key));
  // Remembered for the fast path of the next sharedFor.
  state.lastShared = id;
  SharedFormula& f = *state.shared[id];
  ++f.users;
  state.formulaOf[key] = id;
  if (f.formula.recalcAlways) state.volatiles.insert(key);
  // While the index is unbuilt, ensureReaders registers these reads later, all at once.
  if (state.readersBuilt) registerReads(state, f, key);
}

void ensureReaders(RecalcState& state) {
  if (state.readersBuilt) return;
  state.cellReaders.reserve(state.formulaOf.size());
  for (const auto& [key, id] : state.formulaOf) registerReads(state, *state.shared[id], key);
  state.readersBuilt = true;
}

void detachFormula(RecalcState& state, uint64_t key) {
  auto it = state.formulaOf.find(key);
  if (it == state.formulaOf.end()) return;
  uint32_t id = it->second;
  state.formulaOf.erase(it);
  state.volatiles.erase(key);
  SharedFormula& f = *state.shared[id];
  // Placement depends only on the shared formula and the key, so this visits exactly the ranges
  // attach registered. It must run before the user count drops, because the slot may be freed
  // below.
  if (state.readersBuilt) forEachRead(f, key, [&](const RangeReader& r) {
    if (r.r0 == r.r1 && r.c0 == r.c1) {
      auto list = state.cellReaders.find(cellKey(r.r0, r.c0));
      if (list == state.cellReaders.end()) return;
      eraseOne(list->second, key);
      if (list->second.empty()) state.cellReaders.erase(list);
    } else if (r.c1 - r.c0 >= kWideRange) {
      eraseReader(state.wideReaders, r);
    } else {
      for (int32_t c = std::max(0, r.c0); c <= r.c1; ++c) eraseReader(state.columnReaders[c], r);
    }
  });
  // The last user frees the slot: its key leaves byKey and the id goes to freeShared.
  if (--f.users == 0) {
    state.byKey.erase(f.key);
    state.shared[id].reset();
    state.freeShared.push_back(id);
  }
}

void clearFormulas(RecalcState& state) {
  state.byKey.clear();
  state.shared.clear();
  state.freeShared.clear();
  // Past any slot, so sharedFor skips its fast path.
  state.lastShared = UINT32_MAX;
  state.formulaOf.clear();
  state.volatiles.clear();
  state.cellReaders.clear();
  state.columnReaders.clear();
  state.wideReaders.clear();
  state.readersBuilt = false;
}

const SharedFormula* sharedOf(const RecalcState& state, uint64_t key) {
  auto it = state.formulaOf.find(key);
  // Null for a cell with no attached formula.
  return it == state.formulaOf.end() ? nullptr : state.shared[it->second].get();
}

}  // namespace quern
