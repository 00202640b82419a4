// The edits that rearrange a sheet: fill, insert and delete of rows and
// columns, sort. Each rewrites formulas through the reference mover
// (formula/ref_move.h) so they keep pointing where a user means; the
// window and the command line call these and record the undo step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheet/sheet.h"

namespace quern {

// Cell inputs to write, each at its address.
using Writes = std::vector<std::pair<Ref, std::string>>;

// The inputs a fill writes into the range: down from its top row, or right
// from its left column. Formulas move by the distance from their source,
// constants are copied, an empty source empties.
Writes fillWrites(const Sheet& sheet, const Range& range, bool right);

// The block of inputs at `from` (rows x cols, row-major, empty for blank)
// written at `to`, repeated to fill `target` when it holds whole copies of
// the block: formulas move by the distance each copy lands from `from`.
// A hole in the block keeps the cell under it.
Writes pasteWrites(const std::vector<std::string>& block, int32_t rows, int32_t cols, const Ref& from,
                   const Range& target);

// What an insert or delete changed beyond moving cells, so an undo can put
// it back after moving them back: the inputs (at their addresses before)
// of rewritten formulas and deleted cells, the deleted cells' attributes
// and rows' or columns' sizes, the frozen panes.
struct ShiftRecord {
  Writes inputs;
  std::vector<std::pair<Ref, CellAttrs>> attrs;
  std::vector<std::pair<int32_t, float>> sizes;
  int32_t freezeRows = 0, freezeCols = 0;
};

// Inserts or deletes rows or columns, rewriting every formula of the sheet
// to follow its cells, and recalculates when automatic recalculation is on.
// False with a message, changing nothing, when an insert would push cells
// off the sheet.
bool shiftSheet(Sheet& sheet, const SheetShift& shift, ShiftRecord* record, std::string* err);

// Puts back what shiftSheet changed, given its record: the cells moved back
// and the recorded inputs, attributes, sizes and panes restored.
void unshiftSheet(Sheet& sheet, const SheetShift& shift, const ShiftRecord& record);

// One key of a sort: a column and its direction.
struct SortKey {
  int32_t col = 0;
  bool descending = false;
};

// The order of two values in a sort: numbers, then text (ignoring case,
// then by code point), then booleans, then errors, each ascending or
// descending; empty cells last in either direction. Negative, zero or
// positive.
int sortOrder(const Value& a, const Value& b, bool descending);

// The rows of the range sorted by the keys, stably, as inputs to write:
// formulas move with their rows. With keepHeader the first row stays on
// top when it is a heading: only text, and text over a number somewhere.
Writes sortWrites(const Sheet& sheet, const Range& range, const std::vector<SortKey>& keys, bool keepHeader,
                  bool* headerKept);

// A summary of each column of the range, as R's summary() and sd() give it
// (quantiles of type 7): a block with a row of names (the column's heading
// when the range's first row is one, else its letter) over the rows "n",
// "missing", "mean", "sd", "min", "25%", "median", "75%", "max", one
// column per column of the range, written from `to`. Undefined figures
// (the mean of nothing, sd of one number) are "#N/A".
Writes describeWrites(const Sheet& sheet, const Range& range, const Ref& to);
// The rows describeWrites fills: the names, then the nine figures.
constexpr int32_t kDescribeRows = 10;

// A search as typed: ignoring case unless the text holds a capital letter.
struct Search {
  std::string text;
  bool matchCase = false;
  explicit Search(std::string typed);
  // Where the text occurs in s from `from` on; npos when it does not.
  size_t in(std::string_view s, size_t from = 0) const;
};

// The cell's input or the text it shows holds the search.
bool cellMatches(const Sheet& sheet, const Ref& ref, const Search& search);

// The cells that match, row by row; spilled cells count by what they show.
std::vector<Ref> findAll(const Sheet& sheet, const Search& search);

// Every occurrence of the search in the inputs of the range's cells
// replaced by `with`, as inputs to write; *count gets how many.
Writes replaceWrites(const Sheet& sheet, const Range& range, const Search& search, const std::string& with,
                     int64_t* count);

// The block of filled cells around the cell (touching rows and columns
// holding something), as a user means "the data here".
Range dataRegion(const Sheet& sheet, const Ref& at);

}  // namespace quern
