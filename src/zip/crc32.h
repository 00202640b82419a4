// The zip/ISO 3309 CRC-32 that every zip member header carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quern::zip {

// CRC-32 with the reflected polynomial 0xEDB88320, initial value all ones and
// a final complement; the CRC of no bytes is 0.
uint32_t crc32(const void* data, size_t length);

}  // namespace quern::zip
