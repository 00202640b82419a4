#include "recalc/sheet_edits.h"

#include <algorithm>
#include <numeric>

#include "formula/ref_move.h"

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
  if (a.rank == 0 || a.rank == 2) {
    c = a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
  } else if (a.rank == 1) {
    c = a.folded.compare(b.folded);
    if (c == 0) c = a.text.compare(b.text);  // UTF-8 bytes sort as code points
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else if (a.rank == 3) {
    c = a.text.compare(b.text);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return descending ? -c : c;
}

bool filled(const Sheet& sheet, int32_t row, int32_t col) {
  return !sheet.inputView(Ref{row, col}).empty() || sheet.inSpill(Ref{row, col});
}

// Some cell of the column between rows r0 and r1 (inclusive) holds something.
bool columnFilled(const Sheet& sheet, int32_t col, int32_t r0, int32_t r1) {
  if (col < 0 || col > kMaxCol) return false;
  const auto& columns = sheet.store().columns();
  if (size_t(col) < columns.size()) {
    const CellStore::Column& column = columns[size_t(col)];
    for (size_t i = column.firstFrom(r0); i < column.size() && column.row(i) <= r1; ++i)
      if (column.slots[i].hasInput()) return true;
  }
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

}  // namespace

Writes fillWrites(const Sheet& sheet, const Range& range, bool right) {
  int32_t r0, r1, c0, c1;
  ordered(range, &r0, &r1, &c0, &c1);
  Writes out;
  const int32_t lanes = right ? r1 - r0 + 1 : c1 - c0 + 1;
  const int32_t length = right ? c1 - c0 : r1 - r0;
  out.reserve(size_t(lanes) * size_t(length));
  for (int32_t lane = 0; lane < lanes; ++lane) {
    const Ref source = right ? Ref{r0 + lane, c0} : Ref{r0, c0 + lane};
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
  if (rows <= 0 || cols <= 0 || block.size() != size_t(rows) * size_t(cols)) return out;
  // Whole copies of the block fill the target; one at least.
  const int64_t down = std::max<int64_t>(1, (int64_t(r1) - r0 + 1) / rows);
  const int64_t across = std::max<int64_t>(1, (int64_t(c1) - c0 + 1) / cols);
  std::vector<MovableFormula> formulas;
  formulas.reserve(block.size());
  for (const std::string& input : block) formulas.emplace_back(input);
  for (int64_t i = 0; i < down; ++i) {
    for (int64_t j = 0; j < across; ++j) {
      const int64_t top = r0 + i * rows, left = c0 + j * cols;
      for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
          const int64_t row = top + r, col = left + c;
          if (row > kMaxRow || col > kMaxCol) continue;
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
  if (shift.count > 0 && int64_t(used) + shift.count - 1 > last && used > shift.at) {
    *err = std::string("cannot insert: cells at the ") + (shift.cols ? "right edge" : "bottom") +
           " of the sheet would fall off it";
    return false;
  }
  ShiftRecord rec;
  rec.freezeRows = sheet.freezeRows;
  rec.freezeCols = sheet.freezeCols;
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
      if (deleted(at)) {
        if (slot.hasInput()) rec.inputs.emplace_back(at, std::string(store.input(slot)));
        if (slot.flags & CellStore::kAttrs) rec.attrs.emplace_back(at, sheet.attrs(at));
        continue;
      }
      if (!(slot.flags & CellStore::kFormula)) continue;
      std::string text;
      if (!shiftFormula(store.input(slot), shift, &text)) continue;
      rec.inputs.emplace_back(at, std::string(store.input(slot)));
      Ref moved = at;
      shift.map(shift.cols ? at.col : at.row, shift.cols ? &moved.col : &moved.row);
      rewritten.emplace_back(moved, std::move(text));
    }
  }
  if (shift.count < 0) {
    for (const auto& [index, size] : shift.cols ? sheet.colWidths : sheet.rowHeights) {
      int32_t ignored;
      if (!shift.map(index, &ignored)) rec.sizes.emplace_back(index, size);
    }
  }
  sheet.moveCells(shift);
  for (const auto& [at, text] : rewritten) sheet.storeInput(at, text);
  if (sheet.autoRecalc) sheet.recalc();
  if (record) *record = std::move(rec);
  return true;
}

void unshiftSheet(Sheet& sheet, const SheetShift& shift, const ShiftRecord& record) {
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
  if (keepHeader && r1 > r0 && sheet.value(Ref{r0, keys[0].col}).isText() &&
      sheet.value(Ref{r0 + 1, keys[0].col}).isNumber()) {
    ++r0;
    if (headerKept) *headerKept = true;
  }
  const size_t n = size_t(r1 - r0 + 1);
  std::vector<std::vector<SortValue>> values(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    values[k].reserve(n);
    for (int32_t r = r0; r <= r1; ++r) values[k].push_back(sortValue(sheet.value(Ref{r, keys[k].col})));
  }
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
    if (order[i] == i) continue;
    const int32_t to = r0 + int32_t(i), from = r0 + int32_t(order[i]);
    for (int32_t c = c0; c <= c1; ++c) {
      std::string input = sheet.input(Ref{from, c});
      if (!input.empty() && input[0] == '=') input = moveFormula(input, int64_t(to) - from, 0);
      if (input != sheet.inputView(Ref{to, c})) out.emplace_back(Ref{to, c}, std::move(input));
    }
  }
  return out;
}

Range dataRegion(const Sheet& sheet, const Ref& at) {
  int32_t r0 = at.row, r1 = at.row, c0 = at.col, c1 = at.col;
  if (!filled(sheet, at.row, at.col) && !rowFilled(sheet, at.row, at.col - 1, at.col + 1) &&
      !columnFilled(sheet, at.col, at.row - 1, at.row + 1))
    return Range{at, at};
  for (bool grew = true; grew;) {
    grew = false;
    while (rowFilled(sheet, r0 - 1, c0 - 1, c1 + 1)) --r0, grew = true;
    while (rowFilled(sheet, r1 + 1, c0 - 1, c1 + 1)) ++r1, grew = true;
    while (columnFilled(sheet, c0 - 1, r0 - 1, r1 + 1)) --c0, grew = true;
    while (columnFilled(sheet, c1 + 1, r0 - 1, r1 + 1)) ++c1, grew = true;
  }
  r0 = std::max(r0, 0);
  c0 = std::max(c0, 0);
  r1 = std::min(r1, kMaxRow);
  c1 = std::min(c1, kMaxCol);
  return Range{Ref{r0, c0}, Ref{r1, c1}};
}

}  // namespace quern
