/*
 * Rewrites the references inside formula text without building a tree. refTokens uses
 * tokenizeFormula to find the position, length and cell of each reference in the body. rewrite
 * then copies the text through, replacing only the references whose cell changed, or a whole
 * reference or range with "#REF!" when the placement callback rejects it. MovableFormula finds the
 * tokens once and can then be moved to many offsets, while shiftFormula maps references through a
 * row or column insertion or deletion. Token positions count from the character after "=", hence
 * the 1 + pos offsets.
 */
#include "formula/ref_move.h"

#include <algorithm>

#include "formula/formula.h"

namespace quern {

namespace {

constexpr const char* kRefError = "#REF!";

// A formula needs the "=" and at least one character after it.
bool isFormula(std::string_view input) { return input.size() > 1 && input[0] == '='; }

// The reference written as the original was: a column of as many letters
// takes their case letter by letter, a longer or shorter one the case of
// the first letter.
std::string spelled(const Ref& ref, std::string_view original) {
  // Example: if refName gives "C1" for an original written "ab1", the letter counts differ (2
  // against 1), so the first original letter's case applies and the result is "c1". Only the
  // letters A–Z in the new name are changed.
  std::string s = refName(ref);
  auto letters = [](std::string_view t) {
    std::string out;
    for (char c : t)
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
    return out;
  };
  const std::string was = letters(original), now = letters(s);
  // An original with no letters keeps refName's spelling.
  if (was.empty()) return s;
  size_t k = 0;
  for (char& c : s) {
    if (c < 'A' || c > 'Z') continue;
    const char model = was.size() == now.size() ? was[k] : was[0];
    if (model >= 'a' && model <= 'z') c = char(c - 'A' + 'a');
    ++k;
  }
  return s;
}

bool sameRef(const Ref& a, const Ref& b) { return a.row == b.row && a.col == b.col; }

// Rewrites the references of a formula's body: place(corners, count) gets
// one corner (a lone reference) or two (a range) and moves them in place,
// false when they no longer name cells. *out gets the whole input.
template <class Place>
bool rewrite(std::string_view input, const std::vector<RefToken>& refs, Place place, std::string* out) {
  std::string moved;
  moved.reserve(input.size() + 8);
  // The output starts with "=" and copying resumes at index 1, because token positions are counted
  // within the body.
  moved += '=';
  size_t at = 1;
  bool changed = false;
  for (size_t i = 0; i < refs.size(); ++i) {
    const RefToken& first = refs[i];
    // A range is taken only when its second corner is actually present as the next entry.
    const bool range = first.rangeStart && i + 1 < refs.size();
    const RefToken& last = range ? refs[i + 1] : first;
    Ref corners[2] = {first.ref, last.ref};
    const bool ok = place(corners, range ? 2 : 1);
    const size_t begin = 1 + first.pos, end = 1 + last.pos + last.length;
    if (!ok) {
      // A rejected reference or range is replaced whole, so "=SUM(A1:B2)" pushed off the sheet
      // becomes "=SUM(#REF!)".
      moved.append(input, at, begin - at);
      moved += kRefError;
      at = end;
      changed = true;
    } else {
      for (int k = 0; k < (range ? 2 : 1); ++k) {
        const RefToken& t = k == 0 ? first : last;
        // A corner that did not move is copied later together with the surrounding text, keeping
        // its typed spelling and any "$".
        if (sameRef(corners[k], t.ref)) continue;
        moved.append(input, at, 1 + t.pos - at);
        moved += spelled(corners[k], input.substr(1 + t.pos, t.length));
        at = 1 + t.pos + t.length;
        changed = true;
      }
    }
    if (range) ++i;
  }
  // When nothing changed the result is false and *out is left as it was.
  if (!changed) return false;
  moved.append(input, at);
  *out = std::move(moved);
  return true;
}

}  // namespace

bool refTokens(const std::string& body, std::vector<RefToken>* out) {
  out->clear();
  std::vector<Token> tokens;
  std::string error;
  if (!tokenizeFormula(body, &tokens, &error)) return false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool call = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::LParen;
    Ref ref;
    // An identifier directly followed by "(" is a function name, not a reference.
    if (t.kind != TokenKind::Ident || call || !parseRef(t.text, &ref)) continue;
    RefToken rt{t.pos, t.text.size(), ref, false};
    Ref to;
    // "A1:B2" as the parser reads it: a reference, a colon, a reference.
    if (i + 2 < tokens.size() && tokens[i + 1].kind == TokenKind::Colon && tokens[i + 2].kind == TokenKind::Ident &&
        parseRef(tokens[i + 2].text, &to)) {
      rt.rangeStart = true;
      out->push_back(rt);
      out->push_back(RefToken{tokens[i + 2].pos, tokens[i + 2].text.size(), to, false});
      i += 2;
      continue;
    }
    out->push_back(rt);
  }
  return true;
}

MovableFormula::MovableFormula(std::string input) : input_(std::move(input)) {
  // Text that is not a formula, or that fails to tokenize, has no tokens, so at() returns it
  // unchanged.
  if (isFormula(input_) && !refTokens(input_.substr(1), &refs_)) refs_.clear();
}

std::string MovableFormula::at(int64_t dRows, int64_t dCols) const {
  if (refs_.empty() || (dRows == 0 && dCols == 0)) return input_;
  auto place = [&](Ref* corners, int count) {
    for (int k = 0; k < count; ++k) {
      Ref& r = corners[k];
      // Absolute parts keep their index and relative parts add the offset in 64 bits before the
      // sheet bounds check. For example, a stored row of 1 moved by -3 gives -2, which turns the
      // reference into "#REF!".
      const int64_t row = r.rowAbs ? r.row : r.row + dRows, col = r.colAbs ? r.col : r.col + dCols;
      if (row < 0 || row > kMaxRow || col < 0 || col > kMaxCol) return false;
      r.row = int32_t(row);
      r.col = int32_t(col);
    }
    return true;
  };
  std::string out;
  // rewrite returns false when no reference changed, and the input is then returned as it is.
  return rewrite(input_, refs_, place, &out) ? out : input_;
}

std::string moveFormula(const std::string& input, int64_t dRows, int64_t dCols) {
  if (!isFormula(input) || (dRows == 0 && dCols == 0)) return input;
  return MovableFormula(input).at(dRows, dCols);
}

bool shiftFormula(std::string_view input, const SheetShift& shift, std::string* out) {
  if (!isFormula(input) || shift.count == 0) return false;
  std::vector<RefToken> refs;
  if (!refTokens(std::string(input.substr(1)), &refs) || refs.empty()) return false;
  // The last index on the axis being shifted: the last column when columns move, otherwise the
  // last row.
  const int32_t last = shift.cols ? kMaxCol : kMaxRow;
  auto axis = [&](Ref& r) -> int32_t& { return shift.cols ? r.col : r.row; };
  auto place = [&](Ref* corners, int count) {
    // For a lone reference, shift.map decides whether it survives and writes its new index.
    if (count == 1) return shift.map(axis(corners[0]), &axis(corners[0]));
    int32_t& a = axis(corners[0]);
    int32_t& b = axis(corners[1]);
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    // A range covering the whole axis is left unchanged.
    if (lo == 0 && hi == last) return true;  // the whole column (or row) stays whole
    int32_t newLo = lo, newHi = hi;
    if (shift.count > 0) {
      if (!shift.map(lo, &newLo)) return false;
      // When the far end of a range fails to map on insertion, it is clamped to the last index.
      if (hi != last && !shift.map(hi, &newHi)) newHi = last;
    } else {
      const int32_t gone = -shift.count;
      // Deletion example: with shift.at 3 and count -4, indices 3 to 6 go. A range 5..9 becomes
      // 3..5, because 5 lies in the deleted part and moves to 3, while 9 moves down by 4. A range
      // 4..5 would give 3..2 and so becomes "#REF!".
      if (lo >= shift.at) newLo = lo < shift.at + gone ? shift.at : lo - gone;  // a deleted top: the first kept row
      if (hi != last && hi >= shift.at) newHi = hi < shift.at + gone ? shift.at - 1 : hi - gone;
      if (newLo > newHi) return false;  // wholly deleted
    }
    // Reversed corners such as B2:A1 keep their written order after the move.
    const bool forward = a <= b;
    a = forward ? newLo : newHi;
    b = forward ? newHi : newLo;
    return true;
  };
  return rewrite(input, refs, place, out);
}

}  // namespace quern
