// Helpers for the zip tests: zlib as the reference encoder and decoder, a bit
// writer for hand-made DEFLATE streams, and sample data.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quern::zip::testing {

// Raw DEFLATE (no wrapper) of data by zlib.
inline std::string zlibDeflate(const std::string& data, int level, int strategy = Z_DEFAULT_STRATEGY,
                               int memLevel = 8) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, memLevel, strategy);
  std::string out(deflateBound(&s, data.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = uInt(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// zlib's decoding of a raw DEFLATE stream; false unless it reaches the end of
// the final block.
inline bool zlibInflate(const std::string& in, std::string* out, size_t cap = 1 << 24) {
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = uInt(in.size());
  char chunk[1 << 15];
  int rc;
  do {
    s.next_out = reinterpret_cast<Bytef*>(chunk);
    s.avail_out = sizeof chunk;
    rc = ::inflate(&s, Z_NO_FLUSH);
    out->append(chunk, sizeof chunk - s.avail_out);
  } while (rc == Z_OK && out->size() < cap && (s.avail_out == 0 || s.avail_in > 0));
  inflateEnd(&s);
  return rc == Z_STREAM_END;
}

// Writes bits least significant first, as DEFLATE packs them.
struct BitWriter {
  std::string bytes;
  uint32_t acc = 0;
  int count = 0;

  void bits(uint32_t value, int n) {
    for (int i = 0; i < n; i++) {
      acc |= ((value >> i) & 1) << count;
      if (++count == 8) flush();
    }
  }
  // A Huffman code goes most significant bit first.
  void code(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; i--) bits((value >> i) & 1, 1);
  }
  void align() {
    if (count > 0) flush();
  }
  void byte(uint8_t b) {
    align();
    bytes.push_back(char(b));
  }
  std::string finish() {
    align();
    return bytes;
  }

 private:
  void flush() {
    bytes.push_back(char(acc));
    acc = 0;
    count = 0;
  }
};

// Canonical codes for the lengths (0 for unused symbols).
inline std::vector<uint32_t> canonicalCodes(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int l : lengths) count[l]++;
  count[0] = 0;
  uint32_t next[16] = {};
  for (int len = 1, code = 0; len < 16; len++) {
    code = (code + count[len - 1]) << 1;
    next[len] = uint32_t(code);
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); i++)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// Fixed-code symbols (RFC 1951 section 3.2.6).
inline void fixedSymbol(BitWriter& w, int symbol) {
  if (symbol < 144) w.code(0x30 + symbol, 8);
  else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.code(symbol - 256, 7);
  else w.code(0xC0 + symbol - 280, 8);
}

// The header of a dynamic block whose code-length code gives length 4 to the
// sixteen code-length symbols in `alphabet` (a complete code), followed by the
// given code-length symbols: each is {symbol, extra bits value}.
struct LengthSymbol {
  int symbol;
  int extra = 0;
};
inline void dynamicHeader(BitWriter& w, int litCount, int distCount,
                          const std::vector<int>& alphabet, const std::vector<LengthSymbol>& symbols) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.bits(litCount - 257, 5);
  w.bits(distCount - 1, 5);
  w.bits(19 - 4, 4);
  std::vector<int> clLengths(19, 0);
  for (int s : alphabet) clLengths[s] = 4;
  for (int i = 0; i < 19; i++) w.bits(clLengths[order[i]], 3);
  std::vector<uint32_t> codes = canonicalCodes(clLengths);
  for (const LengthSymbol& s : symbols) {
    w.code(codes[s.symbol], clLengths[s.symbol]);
    if (s.symbol == 16) w.bits(s.extra, 2);
    if (s.symbol == 17) w.bits(s.extra, 3);
    if (s.symbol == 18) w.bits(s.extra, 7);
  }
}

// The code-length symbols that spell out lengths one by one (all < 16).
inline std::vector<LengthSymbol> plainLengths(const std::vector<int>& lengths) {
  std::vector<LengthSymbol> out;
  for (int l : lengths) out.push_back({l});
  return out;
}

// Text and numbers mixed, as a worksheet's XML part would hold them.
inline std::string mixedText(size_t size, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  static const char* words[] = {"<c r=\"", "\"><v>", "</v></c>", "total", "mean", "sheet",
                                " the ", "row", "value", "\n", "=SUM(", ")"};
  std::string s;
  while (s.size() < size) {
    if (rng() % 3 == 0) {
      s += std::to_string(int(rng() % 100000) - 50000);
      s += '.';
      s += std::to_string(rng() % 1000);
    } else {
      s += words[rng() % 12];
    }
  }
  s.resize(size);
  return s;
}

// Random bytes with copies from up to 32 KiB back, so that an encoder uses
// the whole range of distances.
inline std::string farCopies(size_t size, uint32_t seed = 2) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    if (s.size() > 40000 && rng() % 2 == 0) {
      size_t distance = 1 + rng() % 32500;
      size_t length = 3 + rng() % 300;
      for (size_t i = 0; i < length; i++) s.push_back(s[s.size() - distance]);
    } else {
      for (int i = 0; i < 20; i++) s.push_back(char(rng() % 64 + 32));
    }
  }
  s.resize(size);
  return s;
}

}  // namespace quern::zip::testing
