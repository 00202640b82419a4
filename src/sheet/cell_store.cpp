/*
 * Keeps a sheet's cells column by column, each column a vector of slots sorted by row, with either
 * a first row (while its rows run without a gap) or an explicit row list once they don't; find,
 * insert and the erase and shift calls keep slots and rows in step. Inputs live in one byte pool
 * that a slot points into by a 40-bit offset and a length, long ones behind an 8-byte length
 * prefix, and long-enough equal inputs are shared by hash with a user count. Text values that
 * differ from the input sit in texts_, whose freed indexes are reused. Dropping an input only
 * counts garbage; compactIfWasteful rewrites the pool once waste is large. A bulk load runs
 * beginFill, then fill for each cell in row order per column, then endFill to rebase offsets and
 * recount.
 */
#include "sheet/cell_store.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/memory.h"

namespace quern {

namespace {

// A short input's length sits in its slot; a longer one (kLongInput) keeps
// its length in 8 bytes at the head of its pool entry.
uint64_t offsetOf(const CellStore::Slot& s) { return uint64_t(s.inputHigh) << 32 | s.inputLow; }

// The offset is split into 32 low bits and 8 high bits, so it reaches 2^40: offset 0x100000005
// gives inputLow 5 and inputHigh 1.
void point(CellStore::Slot& s, uint64_t offset, uint8_t length) {
  s.inputLow = uint32_t(offset);
  s.inputHigh = uint8_t(offset >> 32);
  s.inputLength = length;
}

// num doubles as an index: the error code, or the texts_ entry when kOwnText is set.
uint32_t auxOf(const CellStore::Slot& s) { return uint32_t(s.num); }

// An exact-case name's index in kErrorNames, else -1, which makes setValue keep the error's text
// as its own.
int errorCode(const std::string& name) {
  for (int i = 0; i < kErrorCount; ++i)
    if (name == kErrorNames[i]) return i;
  return -1;
}

// What a typed constant stands for, into the slot's kind, num and text
// flags. An apostrophe keeps the rest as text.
void typeConstant(std::string_view view, CellStore::Slot& s) {
  // kOwnText is cleared without freeing its entry, so a caller whose slot owns a text releases it
  // first, as setConstant does.
  s.flags &= uint8_t(
      ~(CellStore::kTextFromInput | CellStore::kSkipFirst | CellStore::kOwnText | CellStore::kDateBits));
  s.num = 0;
  // The first byte is read, so the view must not be empty.
  if (view[0] == '\'') {
    s.kind = Value::Kind::Text;
    s.flags |= CellStore::kTextFromInput | CellStore::kSkipFirst;
    return;
  }
  // Numbers are tried before dates, so an input that parses as a plain number never gets a date
  // kind.
  if (parseNumberView(view, &s.num)) {
    s.kind = Value::Kind::Number;
    return;
  }
  DateKind date = DateKind::None;
  if (parseIsoDateTime(view, &s.num, &date)) {
    s.kind = Value::Kind::Number;
    s.flags |= uint8_t(uint8_t(date) << CellStore::kDateShift);
    return;
  }
  if (equalsIgnoringCase(view, "TRUE") || equalsIgnoringCase(view, "FALSE")) {
    s.kind = Value::Kind::Boolean;
    // TRUE has four letters and FALSE five, so the length decides in any case.
    s.num = view.size() == 4 ? 1 : 0;
    return;
  }
  if (view[0] == '#') {
    for (int i = 0; i < kErrorCount; ++i)
      if (equalsIgnoringCase(view, kErrorNames[i])) {
        s.kind = Value::Kind::Error;
        s.num = i;
        return;
      }
  }
  // kTextFromInput: the value is read back from the input itself, with no copy.
  s.kind = Value::Kind::Text;
  s.num = 0;
  s.flags |= CellStore::kTextFromInput;
}

}  // namespace

// Must run before the slot is added, since n is the old count. Unlisted, first_=10 with rows
// 10..12: adding row 13 at 3 stays a run, adding 9 at 0 moves first_ to 9, adding 15 lists 10, 11,
// 12 and then inserts 15.
void CellStore::Column::addRow(size_t at, int32_t row) {
  const size_t n = slots.size();
  if (!listed_) {
    if (n == 0) first_ = row;
    if (n == 0 || (at == n && int64_t(row) == int64_t(first_) + int64_t(n))) return;
    if (at == 0 && row == first_ - 1) {
      first_ = row;
      return;
    }
    list();
  }
  rows_.insert(rows_.begin() + long(at), row);
}

// Runs before the slot is erased. In a run, losing the first row moves first_ up, losing the last
// needs nothing as the run shortens with the slots, and a middle row leaves a gap, so the rows get
// listed.
void CellStore::Column::dropRow(size_t at) {
  if (listed_) {
    rows_.erase(rows_.begin() + long(at));
    unlistIfRun();
  } else if (at == 0) {
    ++first_;
  } else if (at + 1 < slots.size()) {
    list();
    rows_.erase(rows_.begin() + long(at));
  }
}

// Rows of a run are first_ + i; reserved to the slots' capacity so later inserts rarely grow the
// list.
void CellStore::Column::list() {
  if (listed_) return;
  rows_.reserve(slots.capacity());
  for (size_t i = 0; i < slots.size(); ++i) rows_.push_back(first_ + int32_t(i));
  listed_ = true;
}

// Rows are consecutive when last - first + 1 equals their count (4, 5, 6: 6 - 4 + 1 = 3); an empty
// list also drops back to a run.
void CellStore::Column::unlistIfRun() {
  if (!listed_ || (!rows_.empty() && int64_t(rows_.back()) - rows_.front() + 1 != int64_t(rows_.size()))) return;
  if (!rows_.empty()) first_ = rows_.front();
  rows_ = std::vector<int32_t>();
  listed_ = false;
}

// A run finds a row by subtraction; a listed column tries the hint and the row after it, which
// serves scans in row order, before searching. hint changes even here.
const CellStore::Slot* CellStore::find(int32_t row, int32_t col) const {
  if (col < 0 || size_t(col) >= columns_.size()) return nullptr;
  const Column& c = columns_[size_t(col)];
  const size_t n = c.size();
  if (!c.listed_) {
    int64_t i = int64_t(row) - c.first_;
    return i >= 0 && i < int64_t(n) ? &c.slots[size_t(i)] : nullptr;
  }
  const size_t h = c.hint;
  if (h < n && c.rows_[h] == row) return &c.slots[h];
  if (h + 1 < n && c.rows_[h + 1] == row) {
    c.hint = h + 1;
    return &c.slots[h + 1];
  }
  // indexOf gives the slot count when the row is absent.
  size_t at = c.indexOf(row);
  if (at == n) return nullptr;
  c.hint = at;
  return &c.slots[at];
}

CellStore::Slot* CellStore::find(int32_t row, int32_t col) {
  return const_cast<Slot*>(static_cast<const CellStore*>(this)->find(row, col));
}

// Returns the slot already at the address with *created false, else a new empty one at its sorted
// place; count_ counts slots.
CellStore::Slot& CellStore::insert(int32_t row, int32_t col, bool* created) {
  if (size_t(col) >= columns_.size()) columns_.resize(size_t(col) + 1);
  Column& c = columns_[size_t(col)];
  // Filling in order appends; only an insertion above the last row moves data.
  size_t at = c.size();
  // The last row is at or past the new one, so firstFrom (the first index whose row is not below
  // it) lands inside the column.
  if (!c.empty() && c.row(at - 1) >= row) {
    at = c.firstFrom(row);
    if (c.row(at) == row) {
      if (created) *created = false;
      return c.slots[at];
    }
  }
  ++count_;
  if (created) *created = true;
  // addRow goes before the slot is inserted, as it reads the old slot count.
  c.addRow(at, row);
  if (at == c.size()) return c.slots.emplace_back();
  c.slots.insert(c.slots.begin() + long(at), Slot{});
  return c.slots[at];
}

bool CellStore::erase(int32_t row, int32_t col) {
  if (col < 0 || size_t(col) >= columns_.size()) return false;
  Column& c = columns_[size_t(col)];
  size_t at = c.indexOf(row);
  if (at == c.size()) return false;
  releaseText(c.slots[at]);
  releaseInput(c.slots[at]);
  c.dropRow(at);
  c.slots.erase(c.slots.begin() + long(at));
  --count_;
  compactIfWasteful();
  return true;
}

// rows must be ascending: the walk merges them with the column's rows, moving kept slots forward
// over erased ones.
void CellStore::eraseRows(int32_t col, const std::vector<int32_t>& rows) {
  if (col < 0 || size_t(col) >= columns_.size() || rows.empty()) return;
  Column& c = columns_[size_t(col)];
  if (!c.listed_ && eraseEnds(c, rows)) return;
  c.list();
  size_t kept = c.firstFrom(rows.front()), next = 0;
  for (size_t i = kept; i < c.size(); ++i) {
    while (next < rows.size() && rows[next] < c.rows_[i]) ++next;
    if (next < rows.size() && rows[next] == c.rows_[i]) {
      releaseText(c.slots[i]);
      dropInput(c.slots[i]);  // compacted once the column is whole again
      --count_;
      continue;
    }
    c.rows_[kept] = c.rows_[i];
    c.slots[kept] = c.slots[i];
    ++kept;
  }
  c.rows_.resize(kept);
  c.slots.resize(kept);
  c.unlistIfRun();
  c.hint = 0;
  compactIfWasteful();
}

// A column without a row list, losing only rows at its top and bottom
// (clearing most of a long column): it stays a run, with no list brought in.
// False when rows would leave a gap.
void CellStore::shiftRows(int32_t at, int32_t count) {
  // Rows at or after `at` move by count: a positive count opens room, a negative one deletes
  // -count rows from `at`. Inserting 2 at row 5 in a run of 3..7 lists it as 3, 4, 7, 8, 9; a run
  // starting at or after `at` just moves first_.
  if (count == 0) return;
  for (Column& c : columns_) {
    if (c.empty()) continue;
    const size_t from = c.firstFrom(at);
    c.hint = 0;
    if (count > 0) {
      if (from == c.size()) continue;
      if (!c.listed_ && from == 0) {
        c.first_ += count;
        continue;
      }
      c.list();
      for (size_t i = from; i < c.size(); ++i) c.rows_[i] += count;
      continue;
    }
    // The end of the deleted rows, clamped so at - count cannot overflow; `to` is the first slot
    // kept below them.
    const size_t to = c.firstFrom(int32_t(std::min<int64_t>(int64_t(at) - count, int64_t(INT32_MAX))));
    for (size_t i = from; i < to; ++i) {
      releaseText(c.slots[i]);
      dropInput(c.slots[i]);
      --count_;
    }
    c.slots.erase(c.slots.begin() + long(from), c.slots.begin() + long(to));
    if (c.listed_) {
      c.rows_.erase(c.rows_.begin() + long(from), c.rows_.begin() + long(to));
      for (size_t i = from; i < c.size(); ++i) c.rows_[i] += count;
      c.unlistIfRun();
    } else if (from == 0) {
      // A run that started in or after the deleted rows: what is left of
      // it starts where its first kept row lands.
      c.first_ = c.first_ + int32_t(to) + count;
    }
    // A run entered from above stays a run: the rows after the gap close it.
  }
  compactIfWasteful();
}

// Only columns that exist are shifted: an insert at or past the last stored column changes
// nothing. Each dropped slot lowers count_.
void CellStore::shiftCols(int32_t at, int32_t count) {
  if (count == 0 || size_t(at) >= columns_.size()) return;
  if (count > 0) {
    columns_.insert(columns_.begin() + at, size_t(count), Column());
    return;
  }
  const size_t end = size_t(std::min<int64_t>(int64_t(at) - count, int64_t(columns_.size())));
  for (size_t col = size_t(at); col < end; ++col) {
    for (Slot& slot : columns_[col].slots) {
      releaseText(slot);
      dropInput(slot);
      --count_;
    }
  }
  columns_.erase(columns_.begin() + at, columns_.begin() + long(end));
  compactIfWasteful();
}

// rows must be ascending; rows outside the run are ignored. Run 100..199 losing 100, 101, 198,
// 199: top is 2, bottom is 2 (198 = 200 - 2 + 0, 199 = 200 - 2 + 1), slots 98 and 99 go, then 0
// and 1, and first_ becomes 102.
bool CellStore::eraseEnds(Column& c, const std::vector<int32_t>& rows) {
  const int64_t first = c.first_, end = first + int64_t(c.size());
  size_t lo = size_t(std::lower_bound(rows.begin(), rows.end(), first) - rows.begin()), hi = lo;
  while (hi < rows.size() && rows[hi] < end) ++hi;
  size_t top = 0;  // rows[lo..lo+top) are the column's first rows
  while (lo + top < hi && rows[lo + top] == first + int64_t(top)) ++top;
  size_t bottom = hi - lo - top;  // the rest must be its last rows
  for (size_t j = 0; j < bottom; ++j)
    if (rows[lo + top + j] != end - int64_t(bottom) + int64_t(j)) return false;
  if (top + bottom >= c.size()) {  // all of it (a repeated row counts twice)
    top = c.size();
    bottom = 0;
  }
  auto drop = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      releaseText(c.slots[i]);
      dropInput(c.slots[i]);
      --count_;
    }
  };
  const size_t keepTo = c.size() - bottom;
  drop(keepTo, c.size());
  c.slots.resize(keepTo);
  drop(0, top);
  c.slots.erase(c.slots.begin(), c.slots.begin() + long(top));
  c.first_ += int32_t(top);
  c.hint = 0;
  compactIfWasteful();
  return true;
}

// Both limits must pass, more than 1 MiB of garbage and more than half the pool, so a small pool
// is never rewritten and a large one only when mostly waste.
void CellStore::compactIfWasteful() {
  if (poolGarbage_ > (1u << 20) && poolGarbage_ > pool_.size() / 2) compactPool();
}

// Reserves room for `rows` more slots (and rows, when listed) and asks for huge pages over the
// whole buffer.
void CellStore::reserveColumn(int32_t col, size_t rows) {
  if (col < 0) return;
  if (size_t(col) >= columns_.size()) columns_.resize(size_t(col) + 1);
  Column& c = columns_[size_t(col)];
  if (c.listed_) {
    c.rows_.reserve(c.rows_.size() + rows);
    adviseHugePages(c.rows_.data(), c.rows_.capacity() * sizeof(int32_t));
  }
  c.slots.reserve(c.slots.size() + rows);
  adviseHugePages(c.slots.data(), c.slots.capacity() * sizeof(Slot));
}

// The unused capacity of each column's vectors and of the pool, as address and byte count.
std::vector<MemoryBlock> CellStore::spareRoom() const {
  std::vector<MemoryBlock> blocks;
  auto spare = [&](const auto& v) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    if (v.capacity() > v.size()) blocks.push_back({v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T)});
  };
  for (const Column& c : columns_) {
    spare(c.rows_);
    spare(c.slots);
  }
  spare(pool_);
  return blocks;
}

void CellStore::reservePool(size_t bytes) {
  pool_.reserve(pool_.size() + bytes);
  adviseHugePages(pool_.data(), pool_.capacity());
}

void CellStore::clear() { *this = CellStore(); }

// The text may lie in the pool itself (another cell's input): nothing is
// compacted before it has been copied or shared.
void CellStore::setInput(Slot& slot, std::string_view text) {
  // The old input is dropped first; only inputs of at least kSharedInputBytes are looked up or
  // registered. slot.hasInput() is checked because append keeps nothing past the pool's limit; a
  // newly kept one starts with one user.
  dropInput(slot);
  if (!text.empty()) {
    const bool shareable = text.size() >= kSharedInputBytes;
    size_t hash = 0;
    if (!shareable || !shareInput(slot, text, &hash)) {
      append(slot, text, pool_);
      if (shareable && slot.hasInput()) {
        sharedInputs_[offsetOf(slot)] = SharedInput{hash, 1};
        sharedByHash_.emplace(hash, offsetOf(slot));
      }
    }
  }
  compactIfWasteful();
}

// Points the slot at an equal input already in the pool; false when there is
// none, with *hash the text's hash.
bool CellStore::shareInput(Slot& slot, std::string_view text, size_t* hash) {
  // Another cell's input, as the sheet hands it out: shared without a look at its bytes.
  const uint64_t length = sizeof(uint64_t);
  // A long input's bytes start 8 bytes after its entry's offset, so a view handed out from a
  // registered entry is matched by offset and length without comparing bytes or hashing.
  if (text.data() >= pool_.data() + length && text.data() < pool_.data() + pool_.size()) {
    const uint64_t offset = uint64_t(text.data() - pool_.data()) - length;
    auto entry = sharedInputs_.find(offset);
    Slot probe;
    point(probe, offset, kLongInput);
    if (entry != sharedInputs_.end() && input(probe).size() == text.size()) {
      point(slot, offset, kLongInput);
      ++entry->second.users;
      return true;
    }
  }
  *hash = std::hash<std::string_view>()(text);
  auto [from, to] = sharedByHash_.equal_range(*hash);
  for (auto it = from; it != to; ++it) {
    Slot probe;
    point(probe, it->second, kLongInput);
    if (input(probe) != text) continue;
    point(slot, it->second, kLongInput);
    ++sharedInputs_[it->second].users;
    return true;
  }
  return false;
}

// Puts the text at the end of pool and points the slot at it. The text may
// lie in the pool itself (another cell's input, or a piece of it): the room
// is made first and the text found again where it then stands.
void CellStore::append(Slot& slot, std::string_view text, std::string& pool) {
  // The 2^40 limit is the most a slot's offset can hold; when refused the slot keeps whatever it
  // had.
  uint64_t offset = pool.size();
  if (offset + text.size() + 8 >= (uint64_t(1) << 40)) return;  // past a terabyte: not kept
  const bool inPool = text.data() >= pool.data() && text.data() < pool.data() + pool.size();
  if (inPool) {
    const size_t at = size_t(text.data() - pool.data());
    // Reserving can move the pool, so the view is rebuilt from its offset before any bytes are
    // appended.
    pool.reserve(pool.size() + sizeof(uint64_t) + text.size());
    text = std::string_view(pool.data() + at, text.size());
  }
  // A length of kLongInput or more cannot sit in the slot's byte, so it goes into the pool ahead
  // of the text.
  if (text.size() >= kLongInput) {
    uint64_t length = text.size();
    pool.append(reinterpret_cast<const char*>(&length), sizeof length);
    point(slot, offset, kLongInput);
  } else {
    point(slot, offset, uint8_t(text.size()));
  }
  pool.append(text);
}

// kSkipFirst drops the leading apostrophe; an error's code is taken modulo the count of names.
Value CellStore::value(const Slot& slot) const {
  switch (slot.kind) {
    case Value::Kind::Empty: return Value();
    case Value::Kind::Number:
      return Value::dateValue(slot.num, DateKind((slot.flags & kDateBits) >> kDateShift));
    case Value::Kind::Boolean: return Value::boolean(slot.num != 0);
    case Value::Kind::Text:
      if (slot.flags & kOwnText) return Value::string(texts_[auxOf(slot)]);
      return Value::string(std::string(input(slot).substr((slot.flags & kSkipFirst) ? 1 : 0)));
    case Value::Kind::Error:
      if (slot.flags & kOwnText) return Value::error(texts_[auxOf(slot)]);
      return Value::error(kErrorNames[auxOf(slot) % kErrorCount]);
  }
  return Value();
}

// Text equal to the input, or to the input after its first byte, is flagged instead of copied;
// other text and errors with unknown names get a texts_ entry, reusing a freed index first.
void CellStore::setValue(Slot& slot, const Value& value) {
  releaseText(slot);
  slot.kind = value.kind;
  slot.num = value.num;
  slot.flags &= uint8_t(~(kTextFromInput | kSkipFirst | kDateBits));
  if (value.kind == Value::Kind::Number) slot.flags |= uint8_t(uint8_t(value.date) << kDateShift);
  if (value.kind == Value::Kind::Text || value.kind == Value::Kind::Error) slot.num = 0;
  if (value.kind == Value::Kind::Error) {
    int code = errorCode(value.text);
    if (code >= 0) {
      slot.num = code;
      return;
    }
  } else if (value.kind != Value::Kind::Text) {
    return;
  }
  // A constant's text is its input: no copy.
  std::string_view in = input(slot);
  // A formula's input is the formula, never its result, so its text is always copied.
  if (value.kind == Value::Kind::Text && !(slot.flags & kFormula)) {
    if (in == value.text) {
      slot.flags |= kTextFromInput;
      return;
    }
    if (in.size() == value.text.size() + 1 && in.substr(1) == value.text) {
      slot.flags |= kTextFromInput | kSkipFirst;
      return;
    }
  }
  uint32_t index;
  if (freeTexts_.empty()) {
    index = uint32_t(texts_.size());
    texts_.push_back(value.text);
  } else {
    index = freeTexts_.back();
    freeTexts_.pop_back();
    texts_[index] = value.text;
  }
  slot.num = index;
  slot.flags |= kOwnText;
}

// The value becomes the input itself, after its first byte when skipFirst.
void CellStore::setTextFromInput(Slot& slot, bool skipFirst) {
  releaseText(slot);
  slot.kind = Value::Kind::Text;
  slot.num = 0;
  slot.flags &= uint8_t(~(kTextFromInput | kSkipFirst));
  slot.flags |= uint8_t(kTextFromInput | (skipFirst ? kSkipFirst : 0));
}

// Retypes the value from the slot's current input.
void CellStore::setConstant(Slot& slot) {
  releaseText(slot);
  typeConstant(input(slot), slot);
}

// Types an input and points at an offset without touching any pool; the length is kept in one
// byte.
CellStore::Slot CellStore::constantSlot(std::string_view input, uint64_t offset) {
  Slot s;
  point(s, offset, uint8_t(input.size()));
  typeConstant(input, s);
  return s;
}

// The whole text becomes the pool, and fillText_ views it so inputs that are slices of it can be
// pointed at where they stand.
void CellStore::beginFill(std::string text, int32_t columns) {
  pool_ = std::move(text);
  poolGarbage_ = 0;
  fillText_ = pool_;
  if (columns > 0 && size_t(columns) > columns_.size()) columns_.resize(size_t(columns));
}

// Appends at the column's end, so rows must come in ascending order per column. Short inputs
// inside the fill text point into it; others go to side.bytes with offsets relative to that
// buffer, recorded for endFill.
void CellStore::fill(Column& c, int32_t col, int32_t row, std::string_view input, FillSide& side) const {
  c.addRow(c.size(), row);
  const char* text = fillText_.data();
  if (input.data() >= text && input.data() + input.size() <= text + fillText_.size() &&
      input.size() < kLongInput) {
    c.slots.push_back(constantSlot(input, uint64_t(input.data() - text)));
    side.inPlace += input.size();
    return;
  }
  Slot& s = c.slots.emplace_back();
  append(s, input, side.bytes);
  typeConstant(input, s);
  side.slots.emplace_back(col, c.slots.size() - 1);
}

void CellStore::endFill(FillSide& side) {
  // Side offsets were relative to side.bytes; adding the pool's old size places them after it.
  const uint64_t base = pool_.size();
  pool_.append(side.bytes);
  for (auto [col, index] : side.slots) {
    Slot& s = columns_[size_t(col)].slots[index];
    point(s, offsetOf(s) + base, s.inputLength);
  }
  // Every byte of the text no input points at is garbage: delimiters,
  // quotes, line ends.
  poolGarbage_ = fillText_.size() - std::min(fillText_.size(), side.inPlace);
  fillText_ = std::string_view();
  count_ = 0;
  for (const Column& c : columns_) count_ += c.slots.size();
}

void CellStore::releaseText(Slot& slot) {
  if (!(slot.flags & kOwnText)) return;
  // Swapping with an empty string frees the capacity, not only the contents.
  std::string().swap(texts_[auxOf(slot)]);
  freeTexts_.push_back(auxOf(slot));
  slot.flags &= uint8_t(~kOwnText);
}

// A long input's bytes include its 8-byte length prefix.
size_t CellStore::poolBytes(const Slot& slot) const {
  if (!slot.hasInput()) return 0;
  uint64_t length = slot.inputLength;
  if (length == kLongInput) {
    std::memcpy(&length, pool_.data() + offsetOf(slot), sizeof length);
    length += sizeof length;
  }
  return size_t(length);
}

void CellStore::releaseInput(Slot& slot) {
  dropInput(slot);
  compactIfWasteful();
}

// A shared input leaves the pool only with its last user, when it comes off both maps; until then
// the slot just lets go of it.
void CellStore::dropInput(Slot& slot) {
  if (!slot.hasInput()) return;
  if (slot.inputLength == kLongInput) {
    auto shared = sharedInputs_.find(offsetOf(slot));
    if (shared != sharedInputs_.end()) {
      if (--shared->second.users > 0) {
        point(slot, 0, 0);
        return;  // other cells still hold it
      }
      auto [from, to] = sharedByHash_.equal_range(shared->second.hash);
      for (auto it = from; it != to; ++it) {
        if (it->second != shared->first) continue;
        sharedByHash_.erase(it);
        break;
      }
      sharedInputs_.erase(shared);
    }
  }
  poolGarbage_ += poolBytes(slot);
  point(slot, 0, 0);
}

// Rewrites the pool with only the inputs still in use, a shared one once.
void CellStore::compactPool() {
  // Unshared inputs are appended afresh; a shared entry is copied once with its prefix, and
  // `moved` points its later users at the same new offset.
  std::string fresh;
  fresh.reserve(pool_.size() - poolGarbage_);
  std::unordered_map<uint64_t, uint64_t> moved;  // a shared input's old offset -> new
  std::unordered_map<uint64_t, SharedInput> shared;
  for (Column& c : columns_) {
    for (Slot& s : c.slots) {
      if (!s.hasInput()) continue;
      auto entry = s.inputLength == kLongInput ? sharedInputs_.find(offsetOf(s)) : sharedInputs_.end();
      if (entry == sharedInputs_.end()) {
        append(s, input(s), fresh);
        continue;
      }
      auto [at, first] = moved.try_emplace(entry->first, fresh.size());
      if (first) {
        shared.emplace(fresh.size(), entry->second);
        fresh.append(pool_, entry->first, poolBytes(s));
      }
      point(s, at->second, kLongInput);
    }
  }
  pool_ = std::move(fresh);
  poolGarbage_ = 0;
  sharedInputs_ = std::move(shared);
  sharedByHash_.clear();
  for (const auto& [offset, entry] : sharedInputs_) sharedByHash_.emplace(entry.hash, offset);
}

size_t CellStore::bytes() const {
  // An estimate: string capacities over 15 count as heap bytes, and each map entry as 32 bytes.
  size_t n = pool_.capacity() + texts_.capacity() * sizeof(std::string) + columns_.capacity() * sizeof(Column);
  for (const Column& c : columns_) n += c.rows_.capacity() * sizeof(int32_t) + c.slots.capacity() * sizeof(Slot);
  for (const std::string& t : texts_) n += t.capacity() > 15 ? t.capacity() : 0;
  // Hash-table nodes, roughly.
  n += sharedInputs_.size() * 32 + sharedByHash_.size() * 32;
  return n;
}

}  // namespace quern
