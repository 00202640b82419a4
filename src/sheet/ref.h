// Cell addresses: Ref, Range, the 64-bit cell key, and A1-style names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quern {

constexpr int32_t kMaxRow = 1048575;  // last row, 0-based (row 1,048,576 on screen)
constexpr int32_t kMaxCol = 16383;    // last column, XFD

// One cell address, 0-based. The "$" flags only matter when the name is
// written back; two refs name the same cell when row and col agree.
struct Ref {
  int32_t row = 0;
  int32_t col = 0;
  bool rowAbs = false;
  bool colAbs = false;
};

// A rectangle given by two corners as written; never normalised, so every
// consumer takes the minimum and maximum of each pair itself.
struct Range {
  Ref from;
  Ref to;
};

// (col << 32) | row: sorting keys sorts cells column by column.
inline uint64_t cellKey(int32_t row, int32_t col) {
  return (uint64_t(uint32_t(col)) << 32) | uint32_t(row);
}
inline uint64_t cellKey(const Ref& r) { return cellKey(r.row, r.col); }
inline Ref refOfKey(uint64_t key) {
  return Ref{int32_t(uint32_t(key)), int32_t(uint32_t(key >> 32)), false, false};
}

// Calls visit(key) for every cell of the range, row by row.
template <class Visit>
void forEachKeyIn(const Range& a, Visit visit) {
  const int32_t r0 = a.from.row < a.to.row ? a.from.row : a.to.row, r1 = a.from.row < a.to.row ? a.to.row : a.from.row;
  const int32_t c0 = a.from.col < a.to.col ? a.from.col : a.to.col, c1 = a.from.col < a.to.col ? a.to.col : a.from.col;
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) visit(cellKey(r, c));
}

// Rows (or columns) inserted before `at`, count > 0, or deleted from `at`
// on, count < 0: how every address of the sheet moves. Used by the sheet's
// insert and delete and by the formula rewriting that follows them.
struct SheetShift {
  bool cols = false;  // columns rather than rows
  int32_t at = 0;
  int32_t count = 0;  // 0: no change
  // Where index (a row or column) goes; false when it is deleted or
  // pushed off the sheet.
  bool map(int32_t index, int32_t* out) const;
  SheetShift inverse() const { return SheetShift{cols, at, -count}; }
};

std::string colName(int col);
bool parseColName(std::string_view text, int* out);
std::string refName(const Ref& ref);
// refName of a reference inside the sheet written into out, which holds
// kRefNameRoom bytes; returns its length. No allocation: for moving the
// references of many formulas.
constexpr size_t kRefNameRoom = 16;  // "$XFD$1048576" and more
size_t writeRefName(const Ref& ref, char* out);
std::string rangeName(const Range& range);
bool parseRef(std::string_view text, Ref* out);
bool parseRange(const std::string& text, Range* out);

}  // namespace quern
