// Sheet: the one worksheet, a sparse store of typed cells with the values
// computed for them, spilled arrays and plots, sizes, frozen panes and notes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sheet/ref.h"
#include "sheet/value.h"

namespace quern {

class Formula;
class Kernels;

// One stored cell: exactly what was typed, its current value, and the
// attributes a cell may carry even with empty input.
struct Cell {
  std::string input;
  Value value;
  float rotate = 0;     // degrees; 0 means none
  int32_t decimals = -1;  // -1: the sheet's decimals apply
  bool bold = false;
};

// An array or a plot placed from an anchor cell (area.from).
struct Spill {
  Range area;
  int32_t rows = 0, cols = 0;
  std::vector<Value> values;  // row-major, rows x cols; values[0] is the anchor's
  std::vector<std::string> names;  // data-frame column names, if any
  std::string plotPath;            // empty for an array spill
  int32_t plotWidth = 0, plotHeight = 0;
};

// A rectangle of values read from the sheet.
struct Block {
  int32_t rows = 0, cols = 0;
  std::vector<Value> values;  // row-major
  std::vector<std::string> names;
};

class Sheet {
 public:
  Sheet();
  ~Sheet();
  Sheet(Sheet&&) noexcept;
  Sheet& operator=(Sheet&&) noexcept;
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Lookups.
  const Cell* find(const Ref& ref) const;
  std::string input(const Ref& ref) const;
  Value value(const Ref& ref) const;
  bool inSpill(const Ref& ref, Ref* anchor = nullptr) const;
  const Spill* spillAt(const Ref& ref) const;
  float colWidth(int32_t col) const;
  float rowHeight(int32_t row) const;
  std::string displayName() const;
  Block read(const Range& range) const;
  Range plotArea(const Ref& anchor, int width, int height) const;
  bool areaBlocked(const Ref& anchor, const Range& area) const;

  // Changes.
  void setInput(const Ref& ref, const std::string& text);
  void clearCell(const Ref& ref);
  void clearRange(const Range& range);
  void clearAll();
  Cell& edit(const Ref& ref);
  void setColWidth(int32_t col, float width);
  void setRowHeight(int32_t row, float height);
  void clearColWidth(int32_t col);
  void clearRowHeight(int32_t row);
  void touch() { dirty = true; }
  void note(const std::string& message);

  // Bookkeeping.
  void rebuildBounds();
  void rebuildSpillIndex();
  bool reflowPlots();

  // Recalculation (recalc.cpp). compile returns the cached formula for the
  // text; it stays valid until a later miss empties a full cache.
  const Formula& compile(const std::string& text) const;
  bool usesKernel(const Ref& ref) const;
  bool recalcOnce();  // one pass; true when the spill layout changed
  void recalc();      // up to three passes

  float defaultColWidth = 96;
  float defaultRowHeight = 26;
  int32_t freezeRows = 0, freezeCols = 0;
  bool autoRecalc = true;
  bool dirty = false;
  // Differs after every change of an input or a value, in any sheet: views
  // that summarise cells keep their answer until it moves.
  uint64_t revision = 0;
  void bumpRevision();
  std::string path;
  int32_t decimals = -1;
  Kernels* kernels = nullptr;  // not owned; must outlive the sheet's use of it
  std::unordered_map<uint64_t, Cell> cells;
  std::unordered_map<uint64_t, Spill> spills;      // anchor key -> spill
  std::unordered_map<uint64_t, uint64_t> spillIndex;  // covered key -> anchor key
  std::unordered_map<int32_t, float> colWidths;
  std::unordered_map<int32_t, float> rowHeights;
  struct FormulaDeleter {
    void operator()(Formula* formula) const;
  };
  // formula text -> compiled formula; filled by const lookups too
  mutable std::unordered_map<std::string, std::unique_ptr<Formula, FormulaDeleter>> formulaCache;
  std::vector<std::string> notes;  // oldest first, at most 400
  int32_t usedRows = 0, usedCols = 0;

 private:
  // How many cells with non-empty input each row and column holds, so the
  // bounds follow a change without a scan of every cell.
  void countInput(const Ref& ref, int delta);
  bool removeCell(uint64_t key);
  void updateBounds();
  void changed();

  std::vector<int32_t> rowInputs_;
  std::vector<int32_t> colInputs_;
  int32_t inputRows_ = 0, inputCols_ = 0;  // one past the last counted row, column
};

}  // namespace quern
