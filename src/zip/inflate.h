// The DEFLATE decoder (RFC 1951) behind compressed zip members.
#pragma once

#include <cstddef>
#include <string>

namespace quern::zip {

// The most one member may inflate to: far beyond any workbook part, and a
// wall against archives built to exhaust memory.
constexpr size_t kMaxInflatedSize = size_t(2) << 30;

// Decodes one raw DEFLATE stream (no zlib or gzip wrapper) and appends the
// bytes to *out. expectedSize only sizes the first reservation. Bytes after
// the final block are ignored. On failure *out is left as it was and
// *message says why.
bool inflate(const void* input, size_t inputLength, size_t expectedSize, std::string* out,
             std::string* message);

// As inflate, refusing to produce more than limit bytes.
bool inflateAtMost(const void* input, size_t inputLength, size_t expectedSize, size_t limit,
                   std::string* out, std::string* message);

}  // namespace quern::zip
