#include "sheet/cell_store.h"

#include <algorithm>
#include <cstring>

namespace quern {

namespace {

// An input's length fits in 24 bits; a longer one stores this marker and
// keeps its length in 8 bytes at the head of its pool entry.
constexpr uint64_t kLongInput = 0xFFFFFF;

uint64_t packInput(uint64_t offset, uint64_t length) { return offset << 24 | length; }

int errorCode(const std::string& name) {
  for (int i = 0; i < 10; ++i)
    if (name == kErrorNames[i]) return i;
  return -1;
}

}  // namespace

const CellStore::Slot* CellStore::find(int32_t row, int32_t col) const {
  if (col < 0 || size_t(col) >= columns_.size()) return nullptr;
  const Column& c = columns_[size_t(col)];
  auto it = std::lower_bound(c.rows.begin(), c.rows.end(), row);
  if (it == c.rows.end() || *it != row) return nullptr;
  return &c.slots[size_t(it - c.rows.begin())];
}

CellStore::Slot* CellStore::find(int32_t row, int32_t col) {
  return const_cast<Slot*>(static_cast<const CellStore*>(this)->find(row, col));
}

CellStore::Slot& CellStore::insert(int32_t row, int32_t col, bool* created) {
  if (size_t(col) >= columns_.size()) columns_.resize(size_t(col) + 1);
  Column& c = columns_[size_t(col)];
  // Filling in order appends; only an insertion above the last row moves data.
  size_t at = c.rows.size();
  if (!c.rows.empty() && c.rows.back() >= row) {
    at = size_t(std::lower_bound(c.rows.begin(), c.rows.end(), row) - c.rows.begin());
    if (c.rows[at] == row) {
      if (created) *created = false;
      return c.slots[at];
    }
  }
  c.rows.insert(c.rows.begin() + long(at), row);
  c.slots.insert(c.slots.begin() + long(at), Slot{});
  ++count_;
  if (created) *created = true;
  return c.slots[at];
}

bool CellStore::erase(int32_t row, int32_t col) {
  if (col < 0 || size_t(col) >= columns_.size()) return false;
  Column& c = columns_[size_t(col)];
  auto it = std::lower_bound(c.rows.begin(), c.rows.end(), row);
  if (it == c.rows.end() || *it != row) return false;
  size_t at = size_t(it - c.rows.begin());
  releaseText(c.slots[at]);
  releaseInput(c.slots[at]);
  c.rows.erase(it);
  c.slots.erase(c.slots.begin() + long(at));
  --count_;
  if (poolGarbage_ > (1u << 20) && poolGarbage_ > pool_.size() / 2) compactPool();
  return true;
}

void CellStore::reserveColumn(int32_t col, size_t rows) {
  if (col < 0) return;
  if (size_t(col) >= columns_.size()) columns_.resize(size_t(col) + 1);
  Column& c = columns_[size_t(col)];
  c.rows.reserve(c.rows.size() + rows);
  c.slots.reserve(c.slots.size() + rows);
}

void CellStore::clear() { *this = CellStore(); }

std::string_view CellStore::input(const Slot& slot) const {
  uint64_t offset = slot.input >> 24, length = slot.input & kLongInput;
  if (length == kLongInput) {
    std::memcpy(&length, pool_.data() + offset, sizeof length);
    offset += sizeof length;
  }
  return std::string_view(pool_.data() + offset, size_t(length));
}

void CellStore::setInput(Slot& slot, std::string_view text) {
  releaseInput(slot);
  if (text.empty()) return;
  uint64_t offset = pool_.size();
  if (text.size() >= kLongInput) {
    uint64_t length = text.size();
    pool_.append(reinterpret_cast<const char*>(&length), sizeof length);
    slot.input = packInput(offset, kLongInput);
  } else {
    slot.input = packInput(offset, text.size());
  }
  pool_.append(text);
}

Value CellStore::value(const Slot& slot) const {
  switch (slot.kind) {
    case Value::Kind::Empty: return Value();
    case Value::Kind::Number: return Value::number(slot.num);
    case Value::Kind::Boolean: return Value::boolean(slot.num != 0);
    case Value::Kind::Text:
      if (slot.flags & kOwnText) return Value::string(texts_[slot.aux]);
      return Value::string(std::string(input(slot).substr((slot.flags & kSkipFirst) ? 1 : 0)));
    case Value::Kind::Error:
      if (slot.flags & kOwnText) return Value::error(texts_[slot.aux]);
      return Value::error(kErrorNames[slot.aux]);
  }
  return Value();
}

void CellStore::setValue(Slot& slot, const Value& value) {
  releaseText(slot);
  slot.kind = value.kind;
  slot.num = value.num;
  slot.flags &= uint8_t(~(kTextFromInput | kSkipFirst));
  slot.aux = 0;
  if (value.kind == Value::Kind::Error) {
    int code = errorCode(value.text);
    if (code >= 0) {
      slot.aux = uint32_t(code);
      return;
    }
  } else if (value.kind != Value::Kind::Text) {
    return;
  }
  // A constant's text is its input: no copy.
  std::string_view in = input(slot);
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
  if (freeTexts_.empty()) {
    slot.aux = uint32_t(texts_.size());
    texts_.push_back(value.text);
  } else {
    slot.aux = freeTexts_.back();
    freeTexts_.pop_back();
    texts_[slot.aux] = value.text;
  }
  slot.flags |= kOwnText;
}

void CellStore::releaseText(Slot& slot) {
  if (!(slot.flags & kOwnText)) return;
  std::string().swap(texts_[slot.aux]);
  freeTexts_.push_back(slot.aux);
  slot.flags &= uint8_t(~kOwnText);
}

void CellStore::releaseInput(Slot& slot) {
  if (slot.input == 0) return;
  uint64_t length = slot.input & kLongInput;
  if (length == kLongInput) {
    std::memcpy(&length, pool_.data() + (slot.input >> 24), sizeof length);
    length += sizeof length;
  }
  poolGarbage_ += length;
  slot.input = 0;
  if (poolGarbage_ > (1u << 20) && poolGarbage_ > pool_.size() / 2) compactPool();
}

// Rewrites the pool with only the inputs still in use.
void CellStore::compactPool() {
  std::string fresh;
  fresh.reserve(pool_.size() - poolGarbage_);
  for (Column& c : columns_)
    for (Slot& s : c.slots) {
      if (s.input == 0) continue;
      std::string_view in = input(s);
      uint64_t offset = fresh.size();
      if (in.size() >= kLongInput) {
        uint64_t length = in.size();
        fresh.append(reinterpret_cast<const char*>(&length), sizeof length);
        s.input = packInput(offset, kLongInput);
      } else {
        s.input = packInput(offset, in.size());
      }
      fresh.append(in);
    }
  pool_ = std::move(fresh);
  poolGarbage_ = 0;
}

size_t CellStore::bytes() const {
  size_t n = pool_.capacity() + texts_.capacity() * sizeof(std::string) + columns_.capacity() * sizeof(Column);
  for (const Column& c : columns_) n += c.rows.capacity() * sizeof(int32_t) + c.slots.capacity() * sizeof(Slot);
  for (const std::string& t : texts_) n += t.capacity() > 15 ? t.capacity() : 0;
  return n;
}

}  // namespace quern
