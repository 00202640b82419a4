#include "recalc/recalc_state.h"

#include <algorithm>
#include <charconv>

namespace quern {

namespace {

// A range wider than this many columns is kept in one list instead of one
// per column.
constexpr int32_t kWideRange = 16;

void destroyState(RecalcState* state) { delete state; }

void appendOffset(std::string& key, bool absolute, int32_t at, int32_t from) {
  char buf[16];
  key += absolute ? '$' : '~';
  auto res = std::to_chars(buf, buf + sizeof buf, absolute ? at : at - from);
  key.append(buf, res.ptr);
}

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
  for (const Range& range : f.formula.refs) visit(placed(range, f.origin, key));
}

void eraseOne(std::vector<uint64_t>& list, uint64_t key) {
  auto it = std::find(list.begin(), list.end(), key);
  if (it != list.end()) {
    *it = list.back();
    list.pop_back();
  }
}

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
  if (!sheet.recalcState) sheet.recalcState = Sheet::RecalcHandle(new RecalcState, destroyState);
  return *sheet.recalcState;
}

std::string sharedKey(const std::string& text, const Ref& cell) {
  std::vector<Token> tokens;
  std::string error;
  std::string body = text.size() > 0 && text[0] == '=' ? text.substr(1) : text;
  if (!tokenizeFormula(body, &tokens, &error)) return "!" + text;
  std::string key;
  key.reserve(text.size() + 16);
  char buf[32];
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    key += char('a' + int(t.kind));
    Ref ref;
    bool call = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::LParen;
    if (t.kind == TokenKind::Ident && !call && parseRef(t.text, &ref)) {
      appendOffset(key, ref.rowAbs, ref.row, cell.row);
      appendOffset(key, ref.colAbs, ref.col, cell.col);
    } else if (t.kind == TokenKind::Number) {
      auto res = std::to_chars(buf, buf + sizeof buf, t.number);
      key.append(buf, res.ptr);
    } else {
      auto res = std::to_chars(buf, buf + sizeof buf, t.text.size());
      key.append(buf, res.ptr);
      key += ':';
      key += t.text;
    }
  }
  return key;
}

namespace {

void registerReads(RecalcState& state, const SharedFormula& f, uint64_t key) {
  forEachRead(f, key, [&](const RangeReader& r) {
    if (r.r0 == r.r1 && r.c0 == r.c1) {
      state.cellReaders[cellKey(r.r0, r.c0)].push_back(key);
    } else if (r.c1 - r.c0 >= kWideRange) {
      state.wideReaders.push_back(r);
    } else {
      for (int32_t c = std::max(0, r.c0); c <= r.c1; ++c) state.columnReaders[c].push_back(r);
    }
  });
}

}  // namespace

void attachFormula(RecalcState& state, uint64_t key, const std::string& text) {
  detachFormula(state, key);
  Ref cell = refOfKey(key);
  std::string k = sharedKey(text, cell);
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
  SharedFormula& f = *state.shared[id];
  ++f.users;
  state.formulaOf[key] = id;
  if (f.formula.recalcAlways) state.volatiles.insert(key);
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
  state.formulaOf.clear();
  state.volatiles.clear();
  state.cellReaders.clear();
  state.columnReaders.clear();
  state.wideReaders.clear();
  state.readersBuilt = false;
}

const SharedFormula* sharedOf(const RecalcState& state, uint64_t key) {
  auto it = state.formulaOf.find(key);
  return it == state.formulaOf.end() ? nullptr : state.shared[it->second].get();
}

}  // namespace quern
