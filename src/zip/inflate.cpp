// Table-driven DEFLATE decoder. Bits come from a 64-bit buffer refilled a
// word at a time; Huffman codes are looked up in one primary table indexed by
// the next few bits, with small second-level tables for the longer codes.
// Past the end of the input the buffer is padded with zero bits, counted, so
// a stream that ends early is noticed the moment padding is consumed.
#include "zip/inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quern::zip {
namespace {

// A table entry packs how to decode one code:
//   bits 0-3   bits the code occupies at this level
//   bits 4-7   extra bits after it (or the width of a second-level table)
//   bits 8-11  kind
//   bits 16-31 value: a literal, a base length or distance, a code-length
//              symbol, or the offset of a second-level table
enum Kind : uint32_t {
  kInvalid,        // no code starts with these bits
  kLiteral,
  kLength,
  kEndOfBlock,
  kLengthRange,    // symbols 286 and 287
  kDistance,
  kDistanceRange,  // symbols 30 and 31
  kCodeLength,
  kSubtable,
};

constexpr uint32_t makeEntry(Kind kind, uint32_t value, uint32_t extra, uint32_t bits = 0) {
  return (value << 16) | (uint32_t(kind) << 8) | (extra << 4) | bits;
}
inline uint32_t entryBits(uint32_t e) { return e & 15; }
inline uint32_t entryExtra(uint32_t e) { return (e >> 4) & 15; }
inline Kind entryKind(uint32_t e) { return Kind((e >> 8) & 15); }
inline uint32_t entryValue(uint32_t e) { return e >> 16; }

constexpr int kMaxCodeBits = 15;
constexpr int kLitPrimaryBits = 10;
constexpr int kDistPrimaryBits = 8;
constexpr int kCodeLengthBits = 7;
constexpr int kLitSymbols = 288;
constexpr int kDistSymbols = 32;
constexpr int kCodeLengthSymbols = 19;
// Every long code's prefix owns at most one second-level table of at most
// 2^(15 - primary) entries, and there are no more prefixes than symbols.
constexpr size_t kLitTableSize =
    (size_t(1) << kLitPrimaryBits) + kLitSymbols * (size_t(1) << (kMaxCodeBits - kLitPrimaryBits));
constexpr size_t kDistTableSize = (size_t(1) << kDistPrimaryBits) +
                                  kDistSymbols * (size_t(1) << (kMaxCodeBits - kDistPrimaryBits));
constexpr size_t kCodeLengthTableSize = size_t(1) << kCodeLengthBits;

constexpr size_t kMaxMatch = 258;
// Matches are copied eight bytes at a time and may run up to seven bytes past
// their end; the output buffer always keeps this much room beyond what is used.
constexpr size_t kSlack = 8;
// The best DEFLATE can do is 258 bytes for two bits.
constexpr size_t kMaxRatio = 1032;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// What each symbol decodes to, before its code length is known.
struct SymbolEntries {
  std::array<uint32_t, kLitSymbols> lit{};
  std::array<uint32_t, kDistSymbols> dist{};
  std::array<uint32_t, kCodeLengthSymbols> codeLength{};
};

SymbolEntries buildSymbolEntries() {
  SymbolEntries s;
  for (uint32_t i = 0; i < 256; i++) s.lit[i] = makeEntry(kLiteral, i, 0);
  s.lit[256] = makeEntry(kEndOfBlock, 0, 0);
  for (int i = 0; i < 29; i++) s.lit[257 + i] = makeEntry(kLength, kLengthBase[i], kLengthExtra[i]);
  s.lit[286] = s.lit[287] = makeEntry(kLengthRange, 0, 0);
  for (int i = 0; i < 30; i++) s.dist[i] = makeEntry(kDistance, kDistBase[i], kDistExtra[i]);
  s.dist[30] = s.dist[31] = makeEntry(kDistanceRange, 0, 0);
  for (uint32_t i = 0; i < kCodeLengthSymbols; i++) s.codeLength[i] = makeEntry(kCodeLength, i, 0);
  return s;
}

const SymbolEntries& symbolEntries() {
  static const SymbolEntries entries = buildSymbolEntries();
  return entries;
}

uint32_t reverseBits(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; i++, code >>= 1) r = (r << 1) | (code & 1);
  return r;
}

// Fills a decoding table for the canonical code given by lengths. An
// incomplete code is accepted (its unused bit patterns decode as kInvalid);
// an over-subscribed one is refused.
bool buildTable(const uint8_t* lengths, int count, const uint32_t* entries, int primaryBits,
                uint32_t* table) {
  int lengthCount[kMaxCodeBits + 1] = {};
  for (int i = 0; i < count; i++) lengthCount[lengths[i]]++;
  lengthCount[0] = 0;
  int left = 1;
  for (int len = 1; len <= kMaxCodeBits; len++) {
    left = (left << 1) - lengthCount[len];
    if (left < 0) return false;
  }
  uint32_t nextCode[kMaxCodeBits + 1] = {};
  for (int len = 1, code = 0; len <= kMaxCodeBits; len++) {
    code = (code + lengthCount[len - 1]) << 1;
    nextCode[len] = uint32_t(code);
  }

  const uint32_t primarySize = 1u << primaryBits;
  const uint32_t primaryMask = primarySize - 1;
  std::fill(table, table + primarySize, makeEntry(kInvalid, 0, 0));
  uint8_t longest[1 << kLitPrimaryBits] = {};
  uint32_t codes[kLitSymbols];
  for (int i = 0; i < count; i++) {
    int len = lengths[i];
    if (len == 0) continue;
    codes[i] = reverseBits(nextCode[len]++, len);
    if (len <= primaryBits) {
      for (uint32_t j = codes[i]; j < primarySize; j += 1u << len) table[j] = entries[i] | len;
    } else {
      uint8_t& l = longest[codes[i] & primaryMask];
      l = std::max<uint8_t>(l, uint8_t(len));
    }
  }

  uint32_t next = primarySize;
  for (uint32_t prefix = 0; prefix < primarySize; prefix++) {
    if (longest[prefix] == 0) continue;
    uint32_t subBits = longest[prefix] - primaryBits;
    table[prefix] = makeEntry(kSubtable, next, subBits, uint32_t(primaryBits));
    std::fill(table + next, table + next + (1u << subBits), makeEntry(kInvalid, 0, 0));
    next += 1u << subBits;
  }
  for (int i = 0; i < count; i++) {
    int len = lengths[i];
    if (len <= primaryBits) continue;
    uint32_t link = table[codes[i] & primaryMask];
    uint32_t base = entryValue(link), size = 1u << entryExtra(link);
    for (uint32_t j = codes[i] >> primaryBits; j < size; j += 1u << (len - primaryBits))
      table[base + j] = entries[i] | uint32_t(len - primaryBits);
  }
  return true;
}

struct FixedTables {
  std::array<uint32_t, kLitTableSize> lit{};
  std::array<uint32_t, kDistTableSize> dist{};
};

FixedTables buildFixedTables() {
  FixedTables t;
  uint8_t lengths[kLitSymbols];
  std::fill(lengths, lengths + 144, 8);
  std::fill(lengths + 144, lengths + 256, 9);
  std::fill(lengths + 256, lengths + 280, 7);
  std::fill(lengths + 280, lengths + 288, 8);
  buildTable(lengths, kLitSymbols, symbolEntries().lit.data(), kLitPrimaryBits, t.lit.data());
  std::fill(lengths, lengths + kDistSymbols, 5);
  buildTable(lengths, kDistSymbols, symbolEntries().dist.data(), kDistPrimaryBits, t.dist.data());
  return t;
}

const FixedTables& fixedTables() {
  static const FixedTables tables = buildFixedTables();
  return tables;
}

uint64_t loadLittle64(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Copies a match within the output; the source may overlap the destination.
inline void copyMatch(uint8_t* op, size_t distance, size_t length) {
  const uint8_t* from = op - distance;
  if (distance >= 8) {
    uint8_t* stop = op + length;
    do {
      std::memcpy(op, from, 8);
      op += 8;
      from += 8;
    } while (op < stop);
  } else if (distance == 1) {
    std::memset(op, *from, length);
  } else {
    for (size_t i = 0; i < length; i++) op[i] = from[i];
  }
}

// The input as a stream of bits. Kept in a local variable in the decoding
// loop, so that the compiler can hold it in registers across output stores.
struct BitReader {
  const uint8_t* in;
  const uint8_t* end;
  uint64_t buf = 0;       // bits not yet consumed, lowest first
  unsigned count = 0;     // valid bits in buf, padding included
  unsigned padding = 0;   // zero bits added past the end of the input, on top of buf

  // Tops buf up to at least 56 bits.
  void refill() {
    if (end - in >= 8) {
      buf |= loadLittle64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      if (in < end) {
        buf |= uint64_t(*in++) << count;
      } else {
        padding += 8;
      }
      count += 8;
    }
  }
  uint32_t take(unsigned n) {
    uint32_t v = uint32_t(buf & ((uint64_t(1) << n) - 1));
    buf >>= n;
    count -= n;
    return v;
  }
  // Padding has been consumed: the input ended too soon.
  bool overrun() const { return count < padding; }
};

class Inflater {
 public:
  Inflater(const uint8_t* input, size_t length, std::string* out, size_t limit)
      : bits_{input, input + length}, out_(out), start_(out->size()), limit_(limit) {}

  bool run(size_t expectedSize, std::string* message);

 private:
  bool block(bool* final);
  bool storedBlock();
  bool dynamicTables();
  bool codes(const uint32_t* lit, const uint32_t* dist);
  bool grow(size_t used, size_t need);
  bool fail(const char* message);
  // How far output may go before the buffer must grow or the limit is hit.
  size_t roomEnd() const { return std::min(out_->size() - kSlack, start_ + limit_); }
  bool overrun() const { return bits_.overrun(); }

  BitReader bits_;
  std::string* out_;
  size_t start_;            // where this stream's output begins in *out_
  size_t used_ = 0;         // end of the output written so far (*out_ is larger)
  size_t limit_;
  std::string error_;
  // Tables of the current dynamic block; left uninitialised until one comes.
  std::array<uint32_t, kLitTableSize> lit_;
  std::array<uint32_t, kDistTableSize> dist_;
  std::array<uint32_t, kCodeLengthTableSize> codeLengthTable_;
};

// message null keeps the error already set.
bool Inflater::fail(const char* message) {
  if (overrun()) {
    error_ = "compressed data ended early";
  } else if (message) {
    error_ = message;
  }
  return false;
}

bool Inflater::run(size_t expectedSize, std::string* message) {
  size_t inputLength = size_t(bits_.end - bits_.in);
  size_t honest = inputLength > SIZE_MAX / kMaxRatio ? SIZE_MAX : inputLength * kMaxRatio;
  size_t first = std::max<size_t>(std::min({expectedSize, honest, limit_}), 256);
  out_->resize(start_ + first + kSlack);
  used_ = start_;
  bool final = false;
  while (!final) {
    if (!block(&final)) {
      out_->resize(start_);
      if (message) *message = error_;
      return false;
    }
  }
  out_->resize(used_);
  return true;
}

bool Inflater::block(bool* final) {
  bits_.refill();
  *final = bits_.take(1) != 0;
  uint32_t type = bits_.take(2);
  if (overrun()) return fail("compressed data ended early");
  switch (type) {
    case 0:
      return storedBlock();
    case 1:
      return codes(fixedTables().lit.data(), fixedTables().dist.data());
    case 2:
      return dynamicTables() && codes(lit_.data(), dist_.data());
    default:
      return fail("reserved block type");
  }
}

bool Inflater::storedBlock() {
  BitReader& b = bits_;
  b.take(b.count & 7);
  // Hand the whole bytes still buffered back to the input.
  b.in -= (b.count - b.padding) >> 3;
  b.buf = 0;
  b.count = b.padding = 0;
  if (b.end - b.in < 4) return fail("truncated stored block");
  uint32_t len = b.in[0] | uint32_t(b.in[1]) << 8;
  uint32_t nlen = b.in[2] | uint32_t(b.in[3]) << 8;
  if (nlen != (~len & 0xFFFF)) return fail("stored block length check failed");
  b.in += 4;
  if (size_t(b.end - b.in) < len) return fail("stored block runs past the end");
  if (!grow(used_, len)) return fail(nullptr);
  std::memcpy(out_->data() + used_, b.in, len);
  used_ += len;
  b.in += len;
  return true;
}

bool Inflater::dynamicTables() {
  BitReader& b = bits_;
  b.refill();
  int litCount = int(b.take(5)) + 257;
  int distCount = int(b.take(5)) + 1;
  int lengthCodes = int(b.take(4)) + 4;
  // Lengths 286 and 287 and distances 30 and 31 have no meaning.
  if (litCount > 286 || distCount > 30) return fail("too many length or distance codes");
  uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
  for (int i = 0; i < lengthCodes; i++) {
    b.refill();
    codeLengthLengths[kCodeLengthOrder[i]] = uint8_t(b.take(3));
  }
  if (overrun()) return fail("compressed data ended early");
  if (!buildTable(codeLengthLengths, kCodeLengthSymbols, symbolEntries().codeLength.data(),
                  kCodeLengthBits, codeLengthTable_.data()))
    return fail("bad code length symbol");

  uint8_t lengths[kLitSymbols + kDistSymbols];
  const int total = litCount + distCount;
  for (int n = 0; n < total;) {
    b.refill();
    uint32_t e = codeLengthTable_[b.buf & (kCodeLengthTableSize - 1)];
    if (entryKind(e) != kCodeLength) return fail("bad code length symbol");
    b.take(entryBits(e));
    uint32_t symbol = entryValue(e);
    if (symbol < 16) {
      lengths[n++] = uint8_t(symbol);
      continue;
    }
    uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (n == 0) return fail("repeat with nothing to repeat");
      value = lengths[n - 1];
      repeat = 3 + int(b.take(2));
    } else if (symbol == 17) {
      repeat = 3 + int(b.take(3));
    } else {
      repeat = 11 + int(b.take(7));
    }
    // A run past the declared number of lengths is as wrong as a bad symbol.
    if (repeat > total - n) return fail("bad code length symbol");
    std::fill(lengths + n, lengths + n + repeat, value);
    n += repeat;
  }
  if (overrun()) return fail("compressed data ended early");
  if (!buildTable(lengths, litCount, symbolEntries().lit.data(), kLitPrimaryBits, lit_.data()))
    return fail("bad literal or length code");
  if (!buildTable(lengths + litCount, distCount, symbolEntries().dist.data(), kDistPrimaryBits,
                  dist_.data()))
    return fail("distance code out of range");
  return true;
}

// Makes room for need more bytes after used (plus the copy slack), within
// the limit.
bool Inflater::grow(size_t used, size_t need) {
  if (used - start_ + need > limit_) {
    error_ = "more than " + std::to_string(limit_) + " bytes of data";
    return false;
  }
  size_t want = used + need + kSlack;
  if (want <= out_->size()) return true;
  size_t doubled = out_->size() > SIZE_MAX / 2 ? SIZE_MAX : out_->size() * 2;
  out_->resize(std::min(std::max(want, doubled), start_ + limit_ + kSlack));
  return true;
}

bool Inflater::codes(const uint32_t* lit, const uint32_t* dist) {
  uint8_t* base = reinterpret_cast<uint8_t*>(out_->data());
  uint8_t* op = base + used_;
  uint8_t* room = base + roomEnd();  // op may advance up to here
  BitReader b = bits_;
  // Every way out stores the state back first, so that fail() sees the bits
  // consumed; message null keeps the error grow() set.
  auto finish = [&](const char* message, bool ok) {
    bits_ = b;
    used_ = op - base;
    return ok || fail(message);
  };
  auto makeRoom = [&](size_t need) {
    used_ = op - base;
    if (!grow(used_, need)) return false;
    base = reinterpret_cast<uint8_t*>(out_->data());
    op = base + used_;
    room = base + roomEnd();
    return true;
  };
  for (;;) {
    if (b.overrun()) return finish("compressed data ended early", false);
    b.refill();
    uint32_t e = lit[b.buf & ((1u << kLitPrimaryBits) - 1)];
    if (entryKind(e) == kSubtable) {
      b.take(entryBits(e));
      e = lit[entryValue(e) + (b.buf & ((1u << entryExtra(e)) - 1))];
    }
    b.take(entryBits(e));
    Kind kind = entryKind(e);
    if (kind == kLiteral) {
      if (op == room && !makeRoom(1)) return finish(nullptr, false);
      *op++ = uint8_t(entryValue(e));
      continue;
    }
    if (kind == kEndOfBlock) break;
    if (kind != kLength)
      return finish(kind == kLengthRange ? "length code out of range" : "bad literal or length code",
                    false);
    size_t length = entryValue(e) + b.take(entryExtra(e));
    e = dist[b.buf & ((1u << kDistPrimaryBits) - 1)];
    if (entryKind(e) == kSubtable) {
      b.take(entryBits(e));
      e = dist[entryValue(e) + (b.buf & ((1u << entryExtra(e)) - 1))];
    }
    b.take(entryBits(e));
    if (entryKind(e) != kDistance) return finish("distance code out of range", false);
    size_t distance = entryValue(e) + b.take(entryExtra(e));
    if (distance > size_t(op - (base + start_)))
      return finish("back-reference before the start of the output", false);
    if (size_t(room - op) < length && !makeRoom(length)) return finish(nullptr, false);
    copyMatch(op, distance, length);
    op += length;
  }
  return finish("compressed data ended early", !b.overrun());
}

}  // namespace

bool inflateAtMost(const void* input, size_t inputLength, size_t expectedSize, size_t limit,
                   std::string* out, std::string* message) {
  auto inflater = std::make_unique<Inflater>(static_cast<const uint8_t*>(input), inputLength, out,
                                             limit);
  return inflater->run(expectedSize, message);
}

bool inflate(const void* input, size_t inputLength, size_t expectedSize, std::string* out,
             std::string* message) {
  return inflateAtMost(input, inputLength, expectedSize, kMaxInflatedSize, out, message);
}

}  // namespace quern::zip
