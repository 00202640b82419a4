// Fill, insert and delete of rows and columns, and sort, on the selection:
// each one undo step, the work done by recalc/sheet_edits.
#include <algorithm>

#include "app/app.h"

namespace quern {

namespace {

// counted(1, "row", "rows") gives "1 row"; 0 and 2 take the plural.
std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void App::fillSelection(bool right) {
  const Range range{anchor, cursor};
  // Filling down needs at least two selected rows, and filling right at least two columns.
  const bool single = right ? anchor.col == cursor.col : anchor.row == cursor.row;
  if (single) {
    note(right ? "select columns to fill right into" : "select rows to fill down into");
    return;
  }
  writeStep(fillWrites(sheet, range, right));
  note(right ? "filled right" : "filled down");
}

void App::insertCells(bool cols, int32_t count) {
  const int32_t at = cols ? std::min(cursor.col, anchor.col) : std::min(cursor.row, anchor.row);
  // A count of zero or less takes the selection's size: rows 3..7 insert 5 rows at row 3.
  if (count <= 0) count = cols ? std::abs(cursor.col - anchor.col) + 1 : std::abs(cursor.row - anchor.row) + 1;
  EditStep step;
  step.cursorBefore = cursor;
  step.shift = SheetShift{cols, at, count};
  std::string err;
  // On failure nothing is pushed and the cursor is unchanged.
  if (!shiftSheet(sheet, step.shift, &step.shiftRecord, &err)) {
    note(err);
    return;
  }
  pushStep(std::move(step));
  note("inserted " + (cols ? counted(count, "column", "columns") : counted(count, "row", "rows")));
}

void App::deleteCells(bool cols) {
  const int32_t at = cols ? std::min(cursor.col, anchor.col) : std::min(cursor.row, anchor.row);
  const int32_t count = cols ? std::abs(cursor.col - anchor.col) + 1 : std::abs(cursor.row - anchor.row) + 1;
  EditStep step;
  step.cursorBefore = cursor;
  // A negative count deletes: rows 4..6 give SheetShift{false, 4, -3}.
  step.shift = SheetShift{cols, at, -count};
  std::string err;
  if (!shiftSheet(sheet, step.shift, &step.shiftRecord, &err)) {
    note(err);
    return;
  }
  // The selection closes up onto the first kept row or column.
  if (cols)
    cursor.col = anchor.col = std::min(at, kMaxCol);
  else
    cursor.row = anchor.row = std::min(at, kMaxRow);
  pushStep(std::move(step));
  note("deleted " + (cols ? counted(count, "column", "columns") : counted(count, "row", "rows")));
}

void App::sortSelection(const std::vector<SortKey>& keys, bool everyRow) {
  const bool single = cursor.row == anchor.row && cursor.col == anchor.col;
  // A single cell sorts the data region around it instead.
  const Range range = single ? dataRegion(sheet, cursor) : Range{anchor, cursor};
  const int32_t c0 = std::min(range.from.col, range.to.col), c1 = std::max(range.from.col, range.to.col);
  const int32_t r0 = std::min(range.from.row, range.to.row), r1 = std::max(range.from.row, range.to.row);
  std::vector<SortKey> by = keys;
  // Without keys, the sort uses one key on the cursor's column.
  if (by.empty()) by.push_back(SortKey{cursor.col, false});
  for (const SortKey& k : by) {
    // Every key column must lie in c0..c1; otherwise nothing is written.
    if (k.col < c0 || k.col > c1) {
      note("column " + colName(k.col) + " is not among the columns sorted (" + colName(c0) + ":" + colName(c1) + ")");
      return;
    }
  }
  bool headerKept = false;
  Writes writes = sortWrites(sheet, range, by, !everyRow, &headerKept);
  writeStep(std::move(writes));
  if (single) {  // show what was sorted
    anchor = Ref{r0, c0};
    cursor = Ref{r1, c1};
  }
  // Rows 2..9 with the heading kept report 7 rows.
  const int64_t rows = int64_t(r1) - r0 + 1 - (headerKept ? 1 : 0);
  note("sorted " + counted(rows, "row", "rows") + (headerKept ? " below the heading (:sort! sorts it too)" : ""));
}

void App::searchFor(const std::string& text) {
  searchText = text;
  findNext(1);
}

void App::findNext(int dir) {
  if (searchText.empty()) {
    note("nothing to find -- type / and a text");
    return;
  }
  // The binary searches below need findAll's matches in row-major order. Marks switch on even when
  // nothing matches.
  const std::vector<Ref> matches = findAll(sheet, Search(searchText));
  searchMarks = true;
  if (matches.empty()) {
    note("not found: " + searchText);
    return;
  }
  auto before = [](const Ref& a, const Ref& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
  const Ref* next = nullptr;
  bool wrapped = false;
  if (dir > 0) {
    // Forward search takes the first match strictly after the cursor, so standing on a match moves
    // on. Past the last match it wraps to the first.
    auto it = std::upper_bound(matches.begin(), matches.end(), cursor, before);
    wrapped = it == matches.end();
    next = wrapped ? &matches.front() : &*it;
  } else {
    // lower_bound finds the first match at or after the cursor, and the one before it is strictly
    // before. With matches A1, B3, C5 and the cursor on B3, the result is A1.
    auto it = std::lower_bound(matches.begin(), matches.end(), cursor, before);
    wrapped = it == matches.begin();
    next = wrapped ? &matches.back() : &*(it - 1);
  }
  moveTo(*next, false);
  // 1-based position of the chosen match, from its offset in matches.
  const std::string where = std::to_string(size_t(next - matches.data()) + 1) + " of " + std::to_string(matches.size());
  note(wrapped ? (dir > 0 ? "search wrapped to the top -- " : "search wrapped to the bottom -- ") + where
               : searchText + ": " + where);
}

// ":s/old/new/": the parts between unescaped slashes ("\/" is a slash).
void App::replaceInputs(const std::string& command) {
  std::vector<std::string> parts(1);
  // Parsing starts at the third character. s/old/new/ gives parts old, new and an empty tail.
  for (size_t i = 2; i < command.size(); ++i) {
    if (command[i] == '\\' && i + 1 < command.size() && command[i + 1] == '/') {
      parts.back() += '/';
      ++i;
    } else if (command[i] == '/') {
      parts.emplace_back();
    } else {
      parts.back() += command[i];
    }
  }
  // The search text must not be empty, and nothing may follow the third slash. An empty
  // replacement is allowed.
  if (parts.size() < 2 || parts[0].empty() || (parts.size() > 2 && !parts[2].empty())) {
    note("replace with :s/old/new/ (in the selection, or the whole sheet from one cell)");
    return;
  }
  const bool single = cursor.row == anchor.row && cursor.col == anchor.col;
  const Range range = single ? Range{Ref{0, 0}, Ref{kMaxRow, kMaxCol}} : Range{anchor, cursor};
  int64_t count = 0;
  Writes writes = replaceWrites(sheet, range, Search(parts[0]), parts[1], &count);
  // Counted before writes is moved into the step.
  const size_t cells = writes.size();
  writeStep(std::move(writes));
  note("replaced " + counted(count, "occurrence", "occurrences") + " in " + counted(int64_t(cells), "cell", "cells") +
       (single ? " of the sheet" : " of the selection"));
}

}  // namespace quern
