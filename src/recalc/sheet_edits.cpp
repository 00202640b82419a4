/*
 * Builds the cell writes for fill, paste, sort, replace and a describe summary, moves rows or
 * columns for insert and delete, and finds matching cells and data regions. The *Writes functions
 * only read the sheet and return (cell, input) writes for the caller to apply. shiftSheet and
 * unshiftSheet change the sheet directly, and the ShiftRecord filled by one lets the other restore
 * the cells, attributes and sizes a shift deleted or rewrote. Sorting ranks values by type first
 * and then by value. isHeading decides whether the top row is left out of a sort and whether it
 * names the summary's columns.
 */
#include "recalc/sheet_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "formula/ref_move.h"
#include "formula/stats.h"
#include "sheet/cell_display.h"

namespace quern {

namespace {

void ordered(const Range& range, int32_t* r0, int32_t* r1, int32_t* c0, int32_t* c1) {
  *r0 = std::min(range.from.row, range.to.row);
  *r1 = std::max(range.from.row, range.to.row);
  *c0 = std::min(range.from.col, range.to.col);
  *c1 = std::max(range.from.col, range.to.col);
}

// A value reduced to what sorting compares: its type's rank, its number,
// its text folded to lower case.
struct SortValue {
  int rank = 4;  // 0 number, 1 text, 2 boolean, 3 error, 4 empty
  double num = 0;
  std::string text, folded;
};

SortValue sortValue(const Value& v) {
  SortValue s;
  switch (v.kind) {
    case Value::Kind::Number: s.rank = 0; s.num = v.num; break;
    // Text keeps its original as well, to break ties left after case folding.
    case Value::Kind::Text: s.rank = 1; s.text = v.text; s.folded = lowerAscii(v.text); break;
    case Value::Kind::Boolean: s.rank = 2; s.num = v.num; break;
    case Value::Kind::Error: s.rank = 3; s.text = v.text; break;
    case Value::Kind::Empty: break;
  }
  return s;
}

int compareSortValues(const SortValue& a, const SortValue& b, bool descending) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;  // the type order holds either way
  int c = 0;
  // Booleans compare by their numeric value, as numbers do.
  if (a.rank == 0 || a.rank == 2) {
    c = a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
  } else if (a.rank == 1) {
    c = a.folded.compare(b.folded);
    if (c == 0) c = a.text.compare(b.text);  // UTF-8 bytes sort as code points
    // Normalised to -1, 0 or 1 so that negating it for descending order is exact.
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else if (a.rank == 3) {
    c = a.text.compare(b.text);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // Descending order flips only within a type; rank was returned above unflipped, so empty cells
  // stay last either way.
  return descending ? -c : c;
}

// A cell counts as filled when it has input or lies under a spill.
bool filled(const Sheet& sheet, int32_t row, int32_t col) {
  return !sheet.inputView(Ref{row, col}).empty() || sheet.inSpill(Ref{row, col});
}

// Some cell of the column between rows r0 and r1 (inclusive) holds something.
bool columnFilled(const Sheet& sheet, int32_t col, int32_t r0, int32_t r1) {
  if (col < 0 || col > kMaxCol) return false;
  const auto& columns = sheet.store().columns();
  if (size_t(col) < columns.size()) {
    const CellStore::Column& column = columns[size_t(col)];
    // Scans only the stored rows from r0 onward.
    for (size_t i = column.firstFrom(r0); i < column.size() && column.row(i) <= r1; ++i)
      if (column.slots[i].hasInput()) return true;
  }
  // Spilled values have no input, so a spill area that overlaps rows r0..r1 in this column also
  // counts.
  for (const auto& [anchor, spill] : sheet.spills) {
    const Range& a = spill.area;
    if (std::min(a.from.col, a.to.col) <= col && col <= std::max(a.from.col, a.to.col) &&
        std::min(a.from.row, a.to.row) <= r1 && r0 <= std::max(a.from.row, a.to.row))
      return true;
  }
  return false;
}

bool rowFilled(const Sheet& sheet, int32_t row, int32_t c0, int32_t c1) {
  if (row < 0 || row > kMaxRow) return false;
  for (int32_t c = std::max(c0, 0); c <= std::min(c1, kMaxCol); ++c)
    if (filled(sheet, row, c)) return true;
  return false;
}

// A heading: the first row holds only text (or nothing), and some column
// has text there over a number below.
bool isHeading(const Sheet& sheet, int32_t row, int32_t c0, int32_t c1) {
  // For example, Name | Score over Ann | 90 is a heading, because Score stands over 90; Name over
  // Ann alone is not.
  bool overNumber = false;
  for (int32_t c = c0; c <= c1; ++c) {
    const Value top = sheet.value(Ref{row, c});
    if (!top.isText() && !top.isEmpty()) return false;
    overNumber |= top.isText() && sheet.value(Ref{row + 1, c}).isNumber();
  }
  return overNumber;
}

}  // namespace

// Copies the first cell of each lane (a row when filling right, a column when filling down) to the
// rest of the lane, moving it by the step. For example, A1:C2 filled right has 2 lanes of length
// 2, and it writes B and C of each row from A.
Writes fillWrites(const Sheet& sheet, const Range& range, bool right) {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  Writes out;
  const int32_t lanes = right ? r1 - r0 + 1 : c1 - c0 + 1;
  const int32_t length = right ? c1 - c0 : r1 - r0;
  out.reserve(size_t(lanes) * size_t(length));
  for (int32_t lane = 0; lane < lanes; ++lane) {
    const Ref source = right ? Ref{r0 + lane, c0} : Ref{r0, c0 + lane};
    // Parsed once per lane and reused for every step.
    const MovableFormula formula(sheet.input(source));
    for (int32_t step = 1; step <= length; ++step) {
      const Ref at = right ? Ref{source.row, source.col + step} : Ref{source.row + step, source.col};
      out.emplace_back(at, right ? formula.at(0, step) : formula.at(step, 0));
    }
  }
  return out;
}

Writes pasteWrites(const std::vector<std::string>& block, int32_t rows, int32_t cols, const Ref& from,
                   const Range& target) {
  int32_t r0, r1, c0, c1;
  ordered(target, &r0, &r1, &c0, &c1);
  Writes out;
  // A block whose size disagrees with rows times cols gives no writes.
  if (rows <= 0 || cols <= 0 || block.size() != size_t(rows) * size_t(cols)) return out;
  // Whole copies of the block fill the target; one at least.
  const int64_t down = std::max<int64_t>(1, (int64_t(r1) - r0 + 1) / rows);
  // For example, a 2-row block on a 5-row target pastes 2 copies covering 4 rows, and on a 1-row
  // target it still pastes one.
  const int64_t across = std::max<int64_t>(1, (int64_t(c1) - c0 + 1) / cols);
  std::vector<MovableFormula> formulas;
  formulas.reserve(block.size());
  for (const std::string& input : block) formulas.emplace_back(input);
  for (int64_t i = 0; i < down; ++i) {
    for (int64_t j = 0; j < across; ++j) {
      // Computed in 64 bits so that copies starting past the sheet's edge do not overflow before
      // the bounds check.
      const int64_t top = r0 + i * rows, left = c0 + j * cols;
      for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
          const int64_t row = top + r, col = left + c;
          // Cells off the sheet are skipped, and so are empty block cells, which leave their
          // target unchanged.
          if (row > kMaxRow || col > kMaxCol || block[size_t(r) * size_t(cols) + size_t(c)].empty()) continue;
          // Every cell of one copy moves by the same offset: the copy's top-left corner minus the
          // block's source corner from.
          out.emplace_back(Ref{int32_t(row), int32_t(col)},
                           formulas[size_t(r) * size_t(cols) + size_t(c)].at(top - from.row, left - from.col));
        }
      }
    }
  }
  return out;
}

bool shiftSheet(Sheet& sheet, const SheetShift& shift, ShiftRecord* record, std::string* err) {
  if (shift.count == 0) return true;
  const int32_t last = shift.cols ? kMaxCol : kMaxRow;
  const int32_t used = shift.cols ? sheet.usedCols : sheet.usedRows;
  // Inserting fails only when the used area would be pushed past the last index and reaches beyond
  // the insert point. For example, with used equal to last - 1 and count 3, last + 1 exceeds last,
  // so the insert fails unless at is used or beyond.
  if (shift.count > 0 && int64_t(used) + shift.count - 1 > last && used > shift.at) {
    *err = std::string("cannot insert: cells at the ") + (shift.cols ? "right edge" : "bottom") +
           " of the sheet would fall off it";
    return false;
  }
  ShiftRecord rec;
  rec.freezeRows = sheet.freezeRows;
  rec.freezeCols = sheet.freezeCols;
  // Only a negative shift deletes; a deleted index is one that map leaves without a place.
  auto deleted = [&](const Ref& r) {
    int32_t ignored;
    return shift.count < 0 && !shift.map(shift.cols ? r.col : r.row, &ignored);
  };
  // The formulas as they will read, and what goes with deleted rows.
  std::vector<std::pair<Ref, std::string>> rewritten;
  const CellStore& store = sheet.store();
  const auto& columns = store.columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    const CellStore::Column& column = columns[c];
    for (size_t i = 0; i < column.size(); ++i) {
      const CellStore::Slot& slot = column.slots[i];
      const Ref at{column.row(i), int32_t(c)};
      // The input and attributes of deleted cells are saved at their old addresses so that
      // unshiftSheet can restore them.
      if (deleted(at)) {
        if (slot.hasInput()) rec.inputs.emplace_back(at, std::string(store.input(slot)));
        if (slot.flags & CellStore::kAttrs) rec.attrs.emplace_back(at, sheet.attrs(at));
        continue;
      }
      if (!(slot.flags & CellStore::kFormula)) continue;
      std::string text;
      // Only the formulas that shiftFormula rewrites are recorded and rewritten.
      if (!shiftFormula(store.input(slot), shift, &text)) continue;
      rec.inputs.emplace_back(at, std::string(store.input(slot)));
      Ref moved = at;
      // The rewritten text is stored where the cell lands after the move.
      shift.map(shift.cols ? at.col : at.row, shift.cols ? &moved.col : &moved.row);
      rewritten.emplace_back(moved, std::move(text));
    }
  }
  if (shift.count < 0) {
    // Sizes of deleted rows or columns are saved, since the move drops them.
    for (const auto& [index, size] : shift.cols ? sheet.colWidths : sheet.rowHeights) {
      int32_t ignored;
      if (!shift.map(index, &ignored)) rec.sizes.emplace_back(index, size);
    }
  }
  // Cells move before the rewritten texts are stored, because those texts are keyed by the new
  // addresses.
  sheet.moveCells(shift);
  for (const auto& [at, text] : rewritten) sheet.storeInput(at, text);
  if (sheet.autoRecalc) sheet.recalc();
  // The record is written only on success.
  if (record) *record = std::move(rec);
  return true;
}

void unshiftSheet(Sheet& sheet, const SheetShift& shift, const ShiftRecord& record) {
  // The inverse move comes first, so that inputs kept at pre-shift addresses land in place and
  // overwrite the shifted formula texts.
  sheet.moveCells(shift.inverse());
  for (const auto& [at, input] : record.inputs) sheet.storeInput(at, input);
  for (const auto& [at, attrs] : record.attrs) sheet.edit(at) = attrs;
  for (const auto& [index, size] : record.sizes) {
    if (shift.cols)
      sheet.colWidths[index] = size;
    else
      sheet.rowHeights[index] = size;
  }
  sheet.freezeRows = record.freezeRows;
  sheet.freezeCols = record.freezeCols;
  if (sheet.autoRecalc) sheet.recalc();
}

int sortOrder(const Value& a, const Value& b, bool descending) {
  return compareSortValues(sortValue(a), sortValue(b), descending);
}

Writes sortWrites(const Sheet& sheet, const Range& range, const std::vector<SortKey>& keys, bool keepHeader,
                  bool* headerKept) {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  if (headerKept) *headerKept = false;
  Writes out;
  if (keys.empty()) return out;
  // A header is considered only when the range has two or more rows.
  if (keepHeader && r1 > r0 && isHeading(sheet, r0, c0, c1)) {
    ++r0;
    if (headerKept) *headerKept = true;
  }
  const size_t n = size_t(r1 - r0 + 1);
  std::vector<std::vector<SortValue>> values(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    values[k].reserve(n);
    for (int32_t r = r0; r <= r1; ++r) values[k].push_back(sortValue(sheet.value(Ref{r, keys[k].col})));
  }
  // Sorts row indices rather than rows; the sort is stable, so rows that compare equal keep their
  // order.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const int c = compareSortValues(values[k][a], values[k][b], keys[k].descending);
      if (c != 0) return c < 0;
    }
    return false;
  });
  for (size_t i = 0; i < n; ++i) {
    // Rows left in place produce no writes.
    if (order[i] == i) continue;
    const int32_t to = r0 + int32_t(i), from = r0 + int32_t(order[i]);
    for (int32_t c = c0; c <= c1; ++c) {
      std::string input = sheet.input(Ref{from, c});
      // A formula that moves is shifted by the row distance; a row moving from 7 to 3 shifts by
      // -4.
      if (!input.empty() && input[0] == '=') input = moveFormula(input, int64_t(to) - from, 0);
      // Cells that already hold the right input are not written.
      if (input != sheet.inputView(Ref{to, c})) out.emplace_back(Ref{to, c}, std::move(input));
    }
  }
  return out;
}

namespace {

// The shortest text that reads back as exactly this number.
std::string exactNumber(double x) {
  if (!std::isfinite(x)) return "#N/A";
  char text[40];
  // Tries 15, 16, then 17 significant digits and stops at the first that parses back to x, so 0.1
  // stays "0.1". Seventeen digits always round-trip a double.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    if (std::strtod(text, nullptr) == x) break;
  }
  return text;
}

// The p-quantile of sorted numbers as R's quantile(type = 7) computes it,
// to the last bit: (1 - h) x[lo] + h x[hi].
double quantileType7(const std::vector<double>& sorted, double p) {
  // For example, 4 values and p = 0.25 give index 0.75, with lo 0, hi 1 and h 0.75, so the result
  // is 0.25 x0 + 0.75 x1.
  const double index = double(sorted.size() - 1) * p;
  const size_t lo = size_t(std::floor(index)), hi = size_t(std::ceil(index));
  const double h = index - double(lo);
  // An exact position, or equal neighbours, returns the element itself rather than a blend that
  // could round.
  if (h == 0 || sorted[hi] == sorted[lo]) return sorted[lo];
  return (1 - h) * sorted[lo] + h * sorted[hi];
}

}  // namespace

Writes describeWrites(const Sheet& sheet, const Range& range, const Ref& to) {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  const bool heading = r1 > r0 && isHeading(sheet, r0, c0, c1);
  static const char* const kStats[] = {"n", "missing", "mean", "sd", "min", "25%", "median", "75%", "max"};
  Writes out;
  // Positions are relative to to; any that fall past the sheet's edge are dropped.
  auto put = [&](int32_t row, int32_t col, std::string input) {
    const int64_t r = int64_t(to.row) + row, c = int64_t(to.col) + col;
    if (r <= kMaxRow && c <= kMaxCol) out.emplace_back(Ref{int32_t(r), int32_t(c)}, std::move(input));
  };
  // Statistic names go down column 0, in rows 1 to 9.
  for (int i = 0; i < 9; ++i) put(1 + i, 0, kStats[i]);
  for (int32_t c = c0; c <= c1; ++c) {
    const int32_t col = 1 + (c - c0);
    std::string name = heading ? sheet.value(Ref{r0, c}).text : colName(c);
    if (name.empty()) name = colName(c);
    // A name that would read as a number or a formula stays text.
    double ignored;
    if (parseNumber(name, &ignored) || name[0] == '=' || name[0] == '\'' || name[0] == '#') name = "'" + name;
    put(0, col, name);
    std::vector<double> xs;
    int64_t missing = 0;
    // Non-numbers, blanks and infinities all count as missing.
    for (int32_t r = heading ? r0 + 1 : r0; r <= r1; ++r) {
      const Value v = sheet.value(Ref{r, c});
      if (v.isNumber() && std::isfinite(v.num))
        xs.push_back(v.num);
      else
        ++missing;
    }
    const size_t n = xs.size();
    std::sort(xs.begin(), xs.end());
    const double nan = std::nan("");
    // The standard deviation needs two values. Any NaN figure is written as #N/A by exactNumber.
    const double figures[] = {
        n ? meanOf(xs) : nan,
        n >= 2 ? stdevOf(momentsOf(xs, 2), double(n) - 1) : nan,
        n ? xs.front() : nan,
        n ? quantileType7(xs, 0.25) : nan,
        n ? quantileType7(xs, 0.5) : nan,
        n ? quantileType7(xs, 0.75) : nan,
        n ? xs.back() : nan,
    };
    put(1, col, std::to_string(n));
    put(2, col, std::to_string(missing));
    // The seven figures fill rows 3 to 9, under n and missing.
    for (size_t i = 0; i < std::size(figures); ++i) put(3 + int32_t(i), col, exactNumber(figures[i]));
  }
  return out;
}

Search::Search(std::string typed) : text(std::move(typed)) {
  // Any ASCII capital letter makes the search case-sensitive. Otherwise the search text is lowered
  // once here, and in() lowers the subject one character at a time.
  matchCase = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!matchCase) text = lowerAscii(text);
}

size_t Search::in(std::string_view s, size_t from) const {
  // An empty search text matches nowhere.
  if (text.empty()) return std::string_view::npos;
  if (matchCase) return s.find(text, from);
  for (size_t i = from; i + text.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < text.size()) {
      char c = s[i + k];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != text[k]) break;
      ++k;
    }
    if (k == text.size()) return i;
  }
  return std::string_view::npos;
}

bool cellMatches(const Sheet& sheet, const Ref& ref, const Search& search) {
  if (search.in(sheet.inputView(ref)) != std::string_view::npos) return true;
  const CellDisplay shown = cellDisplay(sheet, ref);
  // The input is searched first, then the displayed text, but only when the cell has a value.
  return !shown.value.isEmpty() && search.in(shown.text) != std::string_view::npos;
}

std::vector<Ref> findAll(const Sheet& sheet, const Search& search) {
  std::vector<uint64_t> rowMajor;  // (row << 32) | col
  const auto& columns = sheet.store().columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    const CellStore::Column& column = columns[c];
    for (size_t i = 0; i < column.size(); ++i) {
      const Ref at{column.row(i), int32_t(c)};
      // Row is packed above column, so sorting the keys orders matches by row and then by column.
      if (cellMatches(sheet, at, search)) rowMajor.push_back(uint64_t(uint32_t(at.row)) << 32 | uint32_t(at.col));
    }
  }
  // Cells covered by a spill that have no stored entry are searched too; the anchor and stored
  // cells were visited above.
  for (const auto& [covered, anchor] : sheet.spillIndex) {
    const Ref at = refOfKey(covered);
    if (covered != anchor && !sheet.has(at) && cellMatches(sheet, at, search))
      rowMajor.push_back(uint64_t(uint32_t(at.row)) << 32 | uint32_t(at.col));
  }
  std::sort(rowMajor.begin(), rowMajor.end());
  std::vector<Ref> out;
  out.reserve(rowMajor.size());
  for (uint64_t k : rowMajor) out.push_back(Ref{int32_t(k >> 32), int32_t(uint32_t(k))});
  return out;
}

Writes replaceWrites(const Sheet& sheet, const Range& range, const Search& search, const std::string& with,
                     int64_t* count) {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  Writes out;
  *count = 0;
  const auto& columns = sheet.store().columns();
  for (int32_t c = c0; c <= c1 && size_t(c) < columns.size(); ++c) {
    const CellStore::Column& column = columns[size_t(c)];
    for (size_t i = column.firstFrom(r0); i < column.size() && column.row(i) <= r1; ++i) {
      const std::string_view input = sheet.store().input(column.slots[i]);
      size_t at = search.in(input);
      if (at == std::string_view::npos) continue;
      std::string replaced;
      size_t done = 0;
      // Replaces non-overlapping matches from left to right and resumes after each one, so
      // inserted text is never searched again; 'aa' in 'aaa' is replaced once.
      while (at != std::string_view::npos) {
        replaced.append(input, done, at - done);
        replaced += with;
        done = at + search.text.size();
        ++*count;
        at = search.in(input, done);
      }
      replaced.append(input, done);
      out.emplace_back(Ref{column.row(i), c}, std::move(replaced));
    }
  }
  return out;
}

Range dataRegion(const Sheet& sheet, const Ref& at) {
  int32_t r0 = at.row, r1 = at.row, c0 = at.col, c1 = at.col;
  // An empty cell with no filled neighbour in its row or column is a region by itself.
  if (!filled(sheet, at.row, at.col) && !rowFilled(sheet, at.row, at.col - 1, at.col + 1) &&
      !columnFilled(sheet, at.col, at.row - 1, at.row + 1))
    return Range{at, at};
  // Grows one edge at a time while the row or column just outside it, diagonal corners included,
  // holds anything. The loop repeats until no side grows, because growing one side can bring
  // another into contact with data.
  for (bool grew = true; grew;) {
    grew = false;
    while (rowFilled(sheet, r0 - 1, c0 - 1, c1 + 1)) --r0, grew = true;
    while (rowFilled(sheet, r1 + 1, c0 - 1, c1 + 1)) ++r1, grew = true;
    while (columnFilled(sheet, c0 - 1, r0 - 1, r1 + 1)) --c0, grew = true;
    while (columnFilled(sheet, c1 + 1, r0 - 1, r1 + 1)) ++c1, grew = true;
  }
  // Growth may step past the sheet's edges, since rowFilled and columnFilled report nothing there,
  // so the result is clamped.
  r0 = std::max(r0, 0);
  c0 = std::max(c0, 0);
  r1 = std::min(r1, kMaxRow);
  c1 = std::min(c1, kMaxCol);
  return Range{Ref{r0, c0}, Ref{r1, c1}};
}

}  // namespace quern
