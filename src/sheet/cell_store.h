// CellStore: the cells of a sheet, column by column. Each column keeps its
// rows sorted with a small fixed-size slot beside each, so reading a range
// walks memory in order and a number costs no heap allocation. Typed inputs
// live in one byte pool; computed texts in a small recycled list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/memory.h"
#include "sheet/value.h"

namespace quern {

class CellStore {
 public:
  // One cell: its value in place (number, boolean, error code) or a handle to
  // its text, and where its input sits in the pool.
  // 16 bytes. An own text's index or an error's code is kept in num (exact
  // for any 32-bit number).
  struct Slot {
    double num = 0;           // Number, Boolean; index or code for Text, Error
    uint32_t inputLow = 0;    // pool offset, low 32 bits
    uint8_t inputHigh = 0;    // pool offset, high 8 bits
    uint8_t inputLength = 0;  // 0: no input; kLongInput: length at the entry's head
    Value::Kind kind = Value::Kind::Empty;
    uint8_t flags = 0;
    bool hasInput() const { return inputLength != 0; }
  };
  static constexpr uint8_t kLongInput = 255;
  // Inputs of at least this many bytes are kept once however many cells
  // hold them (a long heading filled down, a workbook's shared string in
  // thousands of cells).
  static constexpr size_t kSharedInputBytes = 1024;
  enum SlotFlag : uint8_t {
    kFormula = 1,        // the input is a formula
    kAttrs = 2,          // the sheet keeps attributes for this cell
    kTextFromInput = 4,  // Text value: the input, without its first byte if kSkipFirst
    kSkipFirst = 8,
    kOwnText = 16,       // Text or Error value held in texts_[num]
    kDateBits = 32 | 64,  // Number value: its DateKind, shifted by kDateShift
  };
  static constexpr int kDateShift = 5;
  // A column: rows ascending, slots beside them. While its rows run on
  // without a gap, as a filled block's do, only the first is kept, which
  // saves a fifth of the column's memory; a gap brings in the list.
  struct Column {
    std::vector<Slot> slots;
    // Where the last lookup found its row: recalculation reads down a column
    // in order, so the next row is usually the next entry.
    mutable size_t hint = 0;

    size_t size() const { return slots.size(); }
    bool empty() const { return slots.empty(); }
    int32_t row(size_t i) const { return listed_ ? rows_[i] : first_ + int32_t(i); }
    // The index of the first stored row at or below row: where a walk down
    // the column from that row begins.
    size_t firstFrom(int32_t row) const {
      if (!listed_) return size_t(std::clamp<int64_t>(int64_t(row) - first_, 0, int64_t(slots.size())));
      return size_t(std::lower_bound(rows_.begin(), rows_.end(), row) - rows_.begin());
    }
    // The index of row, or size() when it is not stored.
    size_t indexOf(int32_t row) const {
      size_t i = firstFrom(row);
      return i < size() && this->row(i) == row ? i : size();
    }

   private:
    friend class CellStore;
    // Row bookkeeping for a slot about to be inserted at, or erased from, at.
    void addRow(size_t at, int32_t row);
    void dropRow(size_t at);
    void list();        // keeps the rows as a list from now on
    void unlistIfRun();  // drops the list when the rows run on without a gap
    std::vector<int32_t> rows_;  // only while listed_
    int32_t first_ = 0;          // otherwise: slots[i] is row first_ + i
    bool listed_ = false;
  };
  CellStore() = default;
  CellStore(CellStore&&) noexcept = default;
  CellStore& operator=(CellStore&&) noexcept = default;
  CellStore(const CellStore&) = delete;
  CellStore& operator=(const CellStore&) = delete;

  const Slot* find(int32_t row, int32_t col) const;
  Slot* find(int32_t row, int32_t col);
  // The slot at the address, created empty when absent (*created says so).
  Slot& insert(int32_t row, int32_t col, bool* created = nullptr);
  bool erase(int32_t row, int32_t col);
  // Erases the column's slots at these rows (ascending) in one pass over
  // the column, where erasing them one by one would shift the rest of the
  // column for each.
  void eraseRows(int32_t col, const std::vector<int32_t>& rows);
  void clear();
  // Rows (or columns) inserted or deleted: every slot at or after the change
  // moves with it, slots in deleted rows (columns) go. Moves whole columns
  // and runs of row numbers, never slot by slot. An insert must not push a
  // slot off the sheet (the caller checks).
  void shiftRows(int32_t at, int32_t count);
  void shiftCols(int32_t at, int32_t count);

  // Inline: exports read every cell's input.
  std::string_view input(const Slot& slot) const {
    if (!slot.hasInput()) return std::string_view();
    uint64_t offset = uint64_t(slot.inputHigh) << 32 | slot.inputLow, length = slot.inputLength;
    if (length == kLongInput) {
      std::memcpy(&length, pool_.data() + offset, sizeof length);
      offset += sizeof length;
    }
    return std::string_view(pool_.data() + offset, size_t(length));
  }
  void setInput(Slot& slot, std::string_view text);
  Value value(const Slot& slot) const;
  void setValue(Slot& slot, const Value& value);
  // A Text value that is the slot's own input (without its first byte when
  // skipFirst): nothing is copied.
  void setTextFromInput(Slot& slot, bool skipFirst);
  // Types a constant from its own input: numbers, booleans and error names
  // in place, any other text borrowed from the input. The input must not be
  // empty.
  void setConstant(Slot& slot);
  // The slot of a constant whose input (shorter than kLongInput, not empty)
  // sits at offset in the pool, typed as setConstant types it. Touches no
  // state, so bulk fills call it from several threads.
  static Slot constantSlot(std::string_view input, uint64_t offset);

  size_t size() const { return count_; }
  const std::vector<Column>& columns() const { return columns_; }
  // Bytes held for cells: slots, row numbers, the pools.
  size_t bytes() const;
  // Bytes of input the pool holds for cells (an input shared by several
  // cells counted once).
  size_t inputBytes() const { return pool_.size() - poolGarbage_; }
  // Room for this many more input bytes, so a known import grows the pool once.
  void reservePool(size_t bytes);
  void reserveColumn(int32_t col, size_t rows);
  // The reserved, still unused room of every column and of the pool: what a
  // bulk fill is about to write.
  std::vector<MemoryBlock> spareRoom() const;

  // A bulk fill of an empty store from a text (a file's bytes), which
  // becomes the pool, so most inputs point straight into it. beginFill takes
  // the text and makes the columns below `columns`; fill() appends to them
  // in row order, setting aside in a FillSide what is not a view of the
  // text; endFill takes that into the pool and counts the cells.
  struct FillSide {
    std::string bytes;                             // inputs that are not views of the text
    std::vector<std::pair<int32_t, size_t>> slots;  // (column, index) of slots pointing into bytes
    size_t inPlace = 0;                            // bytes of the text inputs point at
  };
  void beginFill(std::string text, int32_t columns);
  std::string_view fillText() const { return fillText_; }
  Column& fillColumn(int32_t col) { return columns_[size_t(col)]; }
  void fill(Column& column, int32_t col, int32_t row, std::string_view input, FillSide& side) const;
  void endFill(FillSide& side);

 private:
  bool eraseEnds(Column& column, const std::vector<int32_t>& rows);
  void releaseText(Slot& slot);
  void releaseInput(Slot& slot);
  void dropInput(Slot& slot);  // releaseInput without the compaction it may trigger
  bool shareInput(Slot& slot, std::string_view text, size_t* hash);
  void compactIfWasteful();
  void compactPool();
  static void append(Slot& slot, std::string_view text, std::string& pool);
  size_t poolBytes(const Slot& slot) const;  // what the slot's input takes up in the pool

  std::vector<Column> columns_;     // indexed by column
  size_t count_ = 0;                // slots in all columns
  std::string pool_;                // typed inputs, back to back
  size_t poolGarbage_ = 0;          // bytes of pool_ no slot refers to
  std::vector<std::string> texts_;  // computed texts, recycled through freeTexts_
  std::string_view fillText_;       // during a bulk fill: the text the pool starts with
  std::vector<uint32_t> freeTexts_;
  // The inputs kept once (kSharedInputBytes): pool offset -> the entry's
  // hash and its users.
  struct SharedInput {
    size_t hash;
    uint32_t users;
  };
  std::unordered_map<uint64_t, SharedInput> sharedInputs_;
  std::unordered_multimap<size_t, uint64_t> sharedByHash_;  // hash -> pool offset
};

}  // namespace quern
static_assert(sizeof(quern::CellStore::Slot) == 16, "a cell slot stays 16 bytes");
