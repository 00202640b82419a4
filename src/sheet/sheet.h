// Sheet: the one worksheet, a sparse store of typed cells with the values
// computed for them, spilled arrays and plots, sizes, frozen panes and notes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheet/cell_store.h"
#include "sheet/number_format.h"
#include "sheet/ref.h"
#include "sheet/value.h"

namespace quern {

class Formula;
class Kernels;
struct RecalcState;

// The attributes a cell may carry even with empty input.
struct CellAttrs {
  float rotate = 0;       // degrees; 0 means none
  int32_t decimals = -1;  // -1: the sheet's decimals apply
  bool bold = false;
  NumberFormat format = NumberFormat::General;
};

// One stored cell as a record: exactly what was typed, its current value,
// and its attributes. The store keeps cells compactly and hands out copies.
struct Cell {
  std::string input;
  Value value;
  float rotate = 0;     // degrees; 0 means none
  int32_t decimals = -1;  // -1: the sheet's decimals apply
  bool bold = false;
  NumberFormat format = NumberFormat::General;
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
  std::optional<Cell> find(const Ref& ref) const;
  bool has(const Ref& ref) const { return store_.find(ref.row, ref.col) != nullptr; }
  std::string input(const Ref& ref) const;
  std::string_view inputView(const Ref& ref) const;  // valid until the next change
  CellAttrs attrs(const Ref& ref) const;
  bool anyBold() const;  // some cell is bold
  size_t cellCount() const { return store_.size(); }
  // Every stored cell, column by column and down each column.
  void forEachCell(const std::function<void(const Ref&, const Cell&)>& visit) const;
  const CellStore& store() const { return store_; }
  Value value(const Ref& ref) const;
  bool inSpill(const Ref& ref, Ref* anchor = nullptr) const;
  const Spill* spillAt(const Ref& ref) const;
  float colWidth(int32_t col) const;
  float rowHeight(int32_t row) const;
  std::string displayName() const;
  // Every cell of the range (within the sheet), row-major.
  Block read(const Range& range) const;
  // The part of a range inside the used area, at least its top-left cell:
  // every address beyond it is blank, so readers that pass over blanks need
  // read no more.
  Range usedPart(const Range& range) const;
  // The range cut after its last row and last column that hold a value, at
  // least its top-left cell: decided by the cells inside the range alone.
  Range dataExtent(const Range& range) const;
  Range plotArea(const Ref& anchor, int width, int height) const;
  bool areaBlocked(const Ref& anchor, const Range& area) const;

  // Changes. setInput, clearCell and clearRange recalculate what depends on
  // the change when autoRecalc is on (recalc/sheet_changes.cpp).
  void setInput(const Ref& ref, std::string_view text);
  void clearCell(const Ref& ref);
  void clearRange(const Range& range);
  void clearAll();
  CellAttrs& edit(const Ref& ref);
  // The store alone, without recalculation: what setInput and clearCell do
  // before they recalculate. True when something changed.
  void storeInput(const Ref& ref, std::string_view text);
  bool removeCell(const Ref& ref);
  // removeCell for these rows (ascending) of one column, in one pass over
  // the column. True when something was removed.
  bool removeCells(int32_t col, const std::vector<int32_t>& rows);
  // Room for this many more bytes of typed input, ahead of a bulk import.
  void reserveInputBytes(size_t bytes) { store_.reservePool(bytes); }
  void reserveRows(int32_t col, size_t rows) { store_.reserveColumn(col, rows); }
  // A bulk fill of an empty sheet, straight into its store (see
  // CellStore::beginFill); endFill, after the store's, takes the count of
  // cells filled in each row, brings the bounds up to date and asks for a
  // full recalculation.
  CellStore& beginFill(std::string text, int32_t columns);
  void endFill(std::vector<int32_t> cellsPerRow);
  // Rows or columns inserted or deleted, the store alone: cells and their
  // attributes, sizes, frozen panes and spills move with the addresses,
  // whatever sat in deleted rows or columns goes, and the next
  // recalculation is a full one. Formulas are not rewritten here (see
  // shiftSheet in recalc/). An insert must leave every cell on the sheet.
  void moveCells(const SheetShift& shift);
  // A formula cell's computed value.
  void setComputedValue(const Ref& ref, const Value& value);
  void setColWidth(int32_t col, float width);
  void setRowHeight(int32_t row, float height);
  void clearColWidth(int32_t col);
  void clearRowHeight(int32_t row);
  // A change the sheet's file would show: marks the sheet unsaved.
  void touch() {
    dirty = true;
    contentMoved_ = true;
  }
  void note(const std::string& message);

  // Bookkeeping.
  void rebuildBounds();
  void rebuildSpillIndex();
  bool reflowPlots();
  // A spill put in place or taken away, with the spill index and the bounds
  // following at once.
  void placeSpill(uint64_t anchor, Spill spill);
  bool removeSpill(uint64_t anchor);

  // Recalculation (recalc/). compile returns the cached formula for the
  // text; it stays valid until a later miss empties a full cache.
  const Formula& compile(const std::string& text) const;
  bool usesKernel(const Ref& ref) const;
  // Why the cell holds an error, in one line: the parser's message, the
  // kernel's first line, the unknown function, the cycle, or the cell the
  // error came from and why; "" when it holds none (recalc/error_reason.cpp).
  std::string errorReason(const Ref& ref) const;
  bool recalcOnce();  // one full pass; true when the spill layout changed
  void recalc();      // a full recalculation: up to three passes
  // Recalculates only what the changes since the last recalculation reach.
  void recalcChanged();

  // Cells whose input changed since the recalculation layer last looked;
  // all of them when changedAll() (then the list is not kept).
  const std::vector<uint64_t>& changedInputs() const { return changed_; }
  bool changedAll() const { return changedAll_; }
  void forgetChanges();

  float defaultColWidth = 96;
  float defaultRowHeight = 26;
  int32_t freezeRows = 0, freezeCols = 0;
  bool autoRecalc = true;
  bool dirty = false;
  // Differs after every change of an input or a value, in any sheet: views
  // that summarise cells keep their answer until it moves. Changes only mark
  // it moved; a fresh number is drawn when it is read, so a bulk load pays
  // nothing per cell.
  uint64_t revision() const;
  void bumpRevision() { revisionMoved_ = true; }
  // Differs after every change to what the sheet's file holds: inputs,
  // attributes, sizes, frozen panes, decimals (a change made through
  // touch()), in any sheet; a recalculation alone leaves it. Drawn when read,
  // as revision is. Whoever keeps a copy of the file keys it on this.
  uint64_t contentRevision() const;
  std::string path;
  int32_t decimals = -1;
  // How dates show: a pattern of yyyy, mm, dd, HH, MM, SS (see
  // formatDatePattern); empty for ISO form.
  std::string dateFormat;
  Kernels* kernels = nullptr;  // not owned; must outlive the sheet's use of it
  std::unordered_map<uint64_t, Spill> spills;      // anchor key -> spill
  std::unordered_map<uint64_t, uint64_t> spillIndex;  // covered key -> anchor key
  std::unordered_map<int32_t, float> colWidths;
  std::unordered_map<int32_t, float> rowHeights;
  std::vector<std::string> notes;  // oldest first, at most 400
  int32_t usedRows = 0, usedCols = 0;

  // The recalculation layer's own state (compiled formulas, dependencies);
  // opaque here, created and destroyed by that layer through the deleter.
  using RecalcHandle = std::unique_ptr<RecalcState, void (*)(RecalcState*)>;
  mutable RecalcHandle recalcState{nullptr, nullptr};

 private:
  // How many cells with non-empty input each row and column holds, and how
  // many spills end on each, so the bounds follow a change without a scan.
  void countInput(const Ref& ref, int delta);
  void countSpill(const Range& area, int delta);
  void claimSpilled(uint64_t key, uint64_t anchor);
  void indexSpill(uint64_t anchor, const Spill& spill);
  void unindexSpill(uint64_t anchor, const Spill& spill);
  void updateBounds();
  void noteChange(uint64_t key);
  bool forgetCell(const Ref& ref);

  CellStore store_;
  mutable uint64_t revision_ = 0;
  mutable bool revisionMoved_ = true;
  mutable uint64_t content_ = 0;
  mutable bool contentMoved_ = true;
  std::unordered_map<uint64_t, CellAttrs> attrs_;  // only cells with kAttrs
  std::vector<uint64_t> changed_;
  bool changedAll_ = true;  // nothing recalculated yet
  std::vector<int32_t> rowInputs_, colInputs_;
  int32_t inputRows_ = 0, inputCols_ = 0;  // one past the last counted row, column
  std::vector<int32_t> rowSpills_, colSpills_;
  int32_t spillRows_ = 0, spillCols_ = 0;
};

}  // namespace quern
