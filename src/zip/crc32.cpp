// Byte-at-a-time CRC-32 over a 256-entry table built on first use.
#include "zip/crc32.h"

#include <array>

namespace quern::zip {
namespace {

using CrcTable = std::array<uint32_t, 256>;

// Entry n is byte n run through eight shift steps of the reflected polynomial, so the main loop
// handles a whole byte with one lookup.
CrcTable buildTable() {
  CrcTable table{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

uint32_t crc32(const void* data, size_t length) {
  // A function-local static is built once, on the first call, and C++ makes that first build
  // thread-safe.
  static const CrcTable table = buildTable();
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  // With no bytes, the all-ones start is complemented straight back, giving 0.
  return c ^ 0xFFFFFFFFu;
}

}  // namespace quern::zip
