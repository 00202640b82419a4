/*
 * Checks the project's crc32 against fixed CRC-32 values and against zlib's ::crc32 on random data
 * of several lengths.
 */
#include "zip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace quern::zip {
namespace {

TEST(Crc32, KnownValues) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  // "123456789" gives the usual CRC-32 check value, and empty input gives 0.
  const Case cases[] = {{"", 0},
                        {"abc", 0x352441C2u},
                        {"123456789", 0xCBF43926u},
                        {std::string(1, '\0'), 0xD202EF8Du},
                        {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
  for (const Case& c : cases) EXPECT_EQ(crc32(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes;
}

TEST(Crc32, AgreesWithZlib) {
  // The fixed seed makes the random buffer, and any failure, the same on each run.
  std::mt19937 rng(3);
  std::string data;
  for (int i = 0; i < 100000; i++) data.push_back(char(rng()));
  for (size_t length : {size_t(1), size_t(7), size_t(255), size_t(4096), data.size()}) {
    EXPECT_EQ(crc32(data.data(), length),
              ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(length)))
        << length;
  }
}

}  // namespace
}  // namespace quern::zip
