/*
 * Converts between cell addresses and their A1-style names, and maps rows or columns through an
 * insert or delete. Column names count with letters in base 26 with no zero digit. parseRef reads
 * an optional "$", up to three letters, an optional "$" and a 1-based row; parseRange splits on
 * the first colon and parses each trimmed side. refName uses writeRefName, which needs no
 * allocation, for addresses inside the sheet and spells the rest out in full.
 */
#include "sheet/ref.h"

#include <algorithm>
#include <cctype>

#include "sheet/value.h"
#include "base/ascii.h"

namespace quern {

// Letters count from one: col 27 gives n = 28, a first digit of 27 % 26 = B, then n = 1 gives A,
// so "AB". A negative column has no name and shows as "?".
std::string colName(int col) {
  if (col < 0) return "?";
  std::string name;
  long n = long(col) + 1;
  while (n > 0) {
    long digit = (n - 1) % 26;
    name.insert(name.begin(), char('A' + digit));
    n = (n - 1) / 26;
  }
  return name;
}

// Case-insensitive and at most three letters, which is too few to overflow value. "XFD" sums to
// 16384 and gives kMaxCol, while "XFE" is refused.
bool parseColName(std::string_view text, int* out) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char c : text) {
    c = toUpper(c);
    if (!isUpper(c)) return false;
    value = value * 26 + (c - 'A' + 1);
  }
  if (value - 1 > kMaxCol) return false;
  *out = value - 1;
  return true;
}

std::string refName(const Ref& ref) {
  // Outside the sheet the name is built from the row and column as given, because writeRefName
  // would clamp them into range.
  if (ref.col < 0 || ref.row < 0 || ref.col > kMaxCol || ref.row > kMaxRow) {
    std::string s;
    if (ref.colAbs) s += '$';
    s += colName(ref.col);
    if (ref.rowAbs) s += '$';
    s += std::to_string(long(ref.row) + 1);
    return s;
  }
  char buf[kRefNameRoom];
  return std::string(buf, writeRefName(ref, buf));
}

size_t writeRefName(const Ref& ref, char* out) {
  size_t n = 0;
  if (ref.colAbs) out[n++] = '$';
  char letters[4];
  size_t k = 0;
  // Same letter counting as colName, collected least significant first and then copied out in
  // reverse.
  for (long c = std::clamp<long>(ref.col, 0, kMaxCol) + 1; c > 0 && k < sizeof letters; c = (c - 1) / 26)
    letters[k++] = char('A' + (c - 1) % 26);
  while (k > 0) out[n++] = letters[--k];
  if (ref.rowAbs) out[n++] = '$';
  char digits[12];
  k = 0;
  // Row digits are also produced last digit first; a row inside the sheet needs at most seven of
  // them.
  for (long r = std::clamp<long>(ref.row, 0, kMaxRow) + 1; r > 0 && k < sizeof digits; r /= 10)
    digits[k++] = char('0' + r % 10);
  while (k > 0) out[n++] = digits[--k];
  return n;
}

std::string rangeName(const Range& range) {
  // Corners are compared by row and column only, so A1:$A$1 prints as "A1".
  if (range.from.row == range.to.row && range.from.col == range.to.col) return refName(range.from);
  return refName(range.from) + ":" + refName(range.to);
}

bool parseRef(std::string_view text, Ref* out) {
  size_t i = 0, n = text.size();
  Ref r;
  if (i < n && text[i] == '$') {
    r.colAbs = true;
    ++i;
  }
  if (i >= n) return false;
  size_t letters = i;
  while (i < n && isLetter(text[i])) ++i;
  int col = 0;
  // An empty run of letters fails in parseColName, so "$", "12" and "$$1" are refused.
  if (!parseColName(text.substr(letters, i - letters), &col)) return false;
  r.col = col;
  if (i < n && text[i] == '$') {
    r.rowAbs = true;
    ++i;
    if (i >= n) return false;
  }
  if (i >= n) return false;
  long row = 0;
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    row = row * 10 + (c - '0');
    // Checked at every digit, so a long digit string is refused before row can overflow; "A0"
    // fails below because rows start at 1.
    if (row > long(kMaxRow) + 1) return false;
  }
  if (row < 1) return false;
  r.row = int32_t(row - 1);
  *out = r;
  return true;
}

bool parseRange(const std::string& text, Range* out) {
  std::string t = trimCopy(text);
  // Only the first colon splits. A second colon stays in the right-hand text, and parseRef refuses
  // it. A single address gives a one-cell range with equal corners.
  size_t colon = t.find(':');
  if (colon == std::string::npos) {
    Ref r;
    if (!parseRef(t, &r)) return false;
    *out = Range{r, r};
    return true;
  }
  Ref a, b;
  if (!parseRef(trimCopy(t.substr(0, colon)), &a)) return false;
  if (!parseRef(trimCopy(t.substr(colon + 1)), &b)) return false;
  *out = Range{a, b};
  return true;
}

// A delete removes [at, at - count): with at = 5 and count = -3, indices 5 to 7 are lost and 8
// maps to 5. An insert moves at and everything after it by count, and fails past the last row or
// column.
bool SheetShift::map(int32_t index, int32_t* out) const {
  const int32_t last = cols ? kMaxCol : kMaxRow;
  if (index < at) {
    *out = index;
    return true;
  }
  if (count >= 0) {
    const int64_t moved = int64_t(index) + count;
    if (moved > last) return false;
    *out = int32_t(moved);
    return true;
  }
  if (int64_t(index) < int64_t(at) - count) return false;
  *out = index + count;
  return true;
}

}  // namespace quern
