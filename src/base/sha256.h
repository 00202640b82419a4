// SHA-256 and HMAC-SHA-256, for the keyed record of trusted sheets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quern {

using Digest256 = std::array<uint8_t, 32>;

Digest256 sha256(std::string_view bytes);
// HMAC (RFC 2104) over SHA-256.
Digest256 hmacSha256(std::string_view key, std::string_view message);
// 64 lower-case hexadecimal digits.
std::string hexDigest(const Digest256& digest);

}  // namespace quern
