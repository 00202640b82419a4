// Why a cell holds an error, in one line: worked out when asked, from the
// cell's formula, the cycles and messages the last recalculation kept, and
// the cells the error came from.
#include <algorithm>
#include <unordered_set>

#include "recalc/recalc_state.h"

namespace quern {

namespace {

// Cells read through one reference that are looked at, at most: a reason
// is worth a glance at a range, not a walk over a whole column.
constexpr uint64_t kMaxCellsLooked = 4096;
// Steps followed back towards an error's origin or around a cycle.
constexpr int kMaxSteps = 64;

bool isFormulaText(std::string_view text) { return text.size() > 1 && text[0] == '='; }

// The references of the formula at ref, as written there.
std::vector<Range> readsOf(const Sheet& sheet, const Ref& ref) {
  std::string_view in = sheet.inputView(ref);
  if (!isFormulaText(in)) return {};
  return sheet.compile(std::string(in)).refs;  // copied: a later compile may empty the cache
}

// The first cell read through refs, in reading order, for which want(key)
// holds; false when none of the cells looked at does.
template <class Want>
bool firstRead(const Sheet& sheet, const std::vector<Range>& refs, Want want, Ref* found) {
  for (const Range& written : refs) {
    Range range = sheet.usedPart(written);
    uint64_t rows = uint64_t(range.to.row - range.from.row + 1), cols = uint64_t(range.to.col - range.from.col + 1);
    if (rows * cols > kMaxCellsLooked) continue;
    bool hit = false;
    forEachKeyIn(range, [&](uint64_t key) {
      if (hit || !want(key)) return;
      hit = true;
      *found = refOfKey(key);
    });
    if (hit) return true;
  }
  return false;
}

// The cycle through ref, written "A1 -> B1 -> A1"; "" when ref only reads
// a cycle (then the one it reads is told) or none was found.
std::string cycleThrough(const Sheet& sheet, const RecalcState& state, const Ref& start) {
  auto onCycle = [&](uint64_t key) { return state.circular.count(key) > 0; };
  std::vector<Ref> path = {start};
  std::unordered_set<uint64_t> seen = {cellKey(start)};
  while (int(path.size()) <= kMaxSteps) {
    std::vector<Range> refs = readsOf(sheet, path.back());
    Ref next;
    // Back at the start closes the cycle; else on to a cell not yet visited.
    bool closes = firstRead(sheet, refs, [&](uint64_t key) { return key == cellKey(start); }, &next);
    if (!closes &&
        !firstRead(sheet, refs, [&](uint64_t key) { return onCycle(key) && !seen.count(key); }, &next))
      break;
    path.push_back(next);
    if (closes) {
      std::string out;
      for (const Ref& r : path) out += (out.empty() ? "" : " -> ") + refName(r);
      return "circular: " + out;
    }
    seen.insert(cellKey(next));
  }
  if (path.size() > 1) return "reads " + refName(path[1]) + ", which is on a cycle";
  return "";
}

// The first function the formula calls that the function table lacks.
std::string unknownFunction(const Node* node) {
  if (!node) return "";
  if (node->kind == NodeKind::Call && !isBuiltinFunction(node->text)) return node->text;
  for (const NodePtr& kid : node->kids) {
    std::string found = unknownFunction(kid.get());
    if (!found.empty()) return found;
  }
  return "";
}

std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  return line;
}

// What the cell's own formula says about its error; "" when the error came
// from elsewhere or has nothing more to say than its name.
std::string ownReason(const Sheet& sheet, const RecalcState& state, const Ref& ref, const Value& v) {
  std::string_view in = sheet.inputView(ref);
  if (!isFormulaText(in)) return "";
  uint64_t key = cellKey(ref);
  if (state.circular.count(key)) return cycleThrough(sheet, state, ref);
  auto kept = state.reasons.find(key);
  if (kept != state.reasons.end()) return firstLine(kept->second);
  const Formula& f = sheet.compile(std::string(in));
  if (!f.root) return firstLine(f.error.empty() ? errorMeaning("#SYNTAX!") : f.error);
  if (v.text == "#NAME?") {
    std::string name = unknownFunction(f.root.get());
    if (!name.empty()) return "unknown function " + name;
  }
  return "";
}

}  // namespace

std::string Sheet::errorReason(const Ref& ref) const {
  Value v = value(ref);
  if (!v.isError()) return "";
  const RecalcState& state = recalcStateOf(*this);
  std::string own = ownReason(*this, state, ref, v);
  if (!own.empty()) return own;
  // Back through the cells that passed the same error on, to where it began.
  Ref at = ref;
  std::unordered_set<uint64_t> seen = {cellKey(ref)};
  for (int step = 0; step < kMaxSteps; ++step) {
    Ref next;
    auto same = [&](uint64_t key) {
      if (seen.count(key)) return false;
      Value w = value(refOfKey(key));
      return w.isError() && w.text == v.text;
    };
    if (!firstRead(*this, readsOf(*this, at), same, &next)) break;
    at = next;
    seen.insert(cellKey(at));
    own = ownReason(*this, state, at, v);
    if (!own.empty()) break;
  }
  std::string why = own.empty() ? std::string(errorMeaning(v.text)) : own;
  if (at.row == ref.row && at.col == ref.col) return why;
  return "from " + refName(at) + ": " + why;
}

}  // namespace quern
