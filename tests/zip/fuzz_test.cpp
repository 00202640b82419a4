// Random and mutated DEFLATE streams and zip archives. Each stream that zlib
// decodes must decode to the same bytes here; every other one must fail with
// a message and no output. Run under the sanitizers, this is the guard
// against reads outside the input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "zip/archive.h"
#include "zip/inflate.h"
#include "zip/streams.h"

namespace quern::zip {
namespace {

constexpr int kStreamRounds = 900000;
constexpr int kArchiveRounds = 100000;

// Valid streams to start mutating from: each block type, several sizes.
std::vector<std::string> seedStreams() {
  std::vector<std::string> seeds;
  std::string text = testing::mixedText(600, 11);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
    for (int level : {0, 1, 9}) {
      seeds.push_back(testing::zlibDeflate(text.substr(0, 40), level, strategy));
      seeds.push_back(testing::zlibDeflate(text, level, strategy));
    }
  }
  seeds.push_back(testing::zlibDeflate("", 6));
  seeds.push_back(testing::zlibDeflate(std::string(2000, 'a'), 9));
  return seeds;
}

std::string mutate(std::string s, std::mt19937& rng) {
  int edits = 1 + int(rng() % 4);
  for (int i = 0; i < edits; i++) {
    switch (rng() % 6) {
      case 0:  // flip one bit
        if (!s.empty()) s[rng() % s.size()] ^= char(1 << (rng() % 8));
        break;
      case 1:  // replace a byte
        if (!s.empty()) s[rng() % s.size()] = char(rng());
        break;
      case 2:  // cut the end off
        if (!s.empty()) s.resize(rng() % s.size());
        break;
      case 3:  // insert a byte
        s.insert(s.begin() + (s.empty() ? 0 : rng() % s.size()), char(rng()));
        break;
      case 4:  // delete a byte
        if (!s.empty()) s.erase(s.begin() + rng() % s.size());
        break;
      default:  // overwrite with 0x00 or 0xFF runs
        if (s.size() > 4) {
          size_t at = rng() % (s.size() - 4);
          std::fill(s.begin() + at, s.begin() + at + 1 + rng() % 4, char(rng() % 2 ? 0xFF : 0));
        }
    }
  }
  return s;
}

std::string randomStream(std::mt19937& rng) {
  std::string s(rng() % 64, '\0');
  for (char& c : s) c = char(rng());
  // Mostly dynamic or fixed blocks, which random headers rarely make.
  if (!s.empty() && rng() % 2) s[0] = char((s[0] & ~6) | ((rng() % 2 ? 2 : 1) << 1));
  return s;
}

void checkStream(const std::string& stream, int* agreed) {
  std::string ours = "p", why;
  bool ok = inflateAtMost(stream.data(), stream.size(), stream.size() * 3, 1 << 20, &ours, &why);
  std::string reference;
  bool zlibOk = testing::zlibInflate(stream, &reference, 1 << 20);
  if (zlibOk && reference.size() <= (1 << 20)) {
    ASSERT_TRUE(ok) << why;
    ASSERT_TRUE(ours == "p" + reference);
    ++*agreed;
  }
  if (!ok) {
    ASSERT_FALSE(why.empty());
    ASSERT_EQ(ours, "p");
  }
}

TEST(ZipFuzz, InflateOfRandomAndMutatedStreams) {
  std::mt19937 rng(20261213);
  std::vector<std::string> seeds = seedStreams();
  int agreed = 0;
  for (int round = 0; round < kStreamRounds; round++) {
    std::string stream =
        round % 4 == 0 ? randomStream(rng) : mutate(seeds[rng() % seeds.size()], rng);
    ASSERT_NO_FATAL_FAILURE(checkStream(stream, &agreed)) << "round " << round;
  }
  // Some mutations leave a valid stream; those were compared with zlib.
  EXPECT_GT(agreed, 1000);
}

std::string seedArchive() {
  std::string dir = std::filesystem::temp_directory_path().string();
  std::string path = dir + "/quern-fuzz-seed-" + std::to_string(getpid()) + ".zip";
  std::string message;
  write(path, {{"xl/", ""}, {"a.xml", "<a>1</a>"}, {"b/c.txt", "hello"}}, &message);
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  // A deflated member too, spliced in as the first member.
  std::string member = testing::zlibDeflate("deflated deflated deflated", 9);
  std::string local(30, '\0');
  local[0] = 'P', local[1] = 'K', local[2] = 3, local[3] = 4, local[8] = 8;
  local[18] = char(member.size());
  local[22] = 26;
  local[26] = 1;
  std::string central(46, '\0');
  central[0] = 'P', central[1] = 'K', central[2] = 1, central[3] = 2, central[10] = 8;
  central[20] = char(member.size());
  central[24] = 26;
  central[28] = 1;
  size_t shift = 30 + 1 + member.size();
  // Move every offset of the archive written above by the new member's size.
  size_t end = bytes.size() - 22;
  auto get32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  auto set32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = char(v >> (8 * i));
  };
  size_t cd = get32(end + 16);
  for (size_t at = cd; at < end;) {
    set32(at + 42, uint32_t(get32(at + 42) + shift));
    at += 46 + uint8_t(bytes[at + 28]);
  }
  set32(end + 16, uint32_t(cd + shift));
  bytes[end + 8] = bytes[end + 10] = 4;
  set32(end + 12, uint32_t(get32(end + 12) + 47));
  return local + "d" + member + bytes.substr(0, end) + central + "d" + bytes.substr(end);
}

TEST(ZipFuzz, ReadOfMutatedArchives) {
  std::string seed = seedArchive();
  std::string path = (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm")
                                                          : std::filesystem::temp_directory_path().string()) +
                     "/quern-fuzz-" + std::to_string(getpid()) + ".zip";
  {
    std::ofstream f(path, std::ios::binary);
    f << seed;
  }
  Entries entries;
  std::string message;
  ASSERT_TRUE(read(path, &entries, &message)) << message;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.back().name, "d");
  EXPECT_EQ(entries.back().data, "deflated deflated deflated");

  std::mt19937 rng(7);
  int readable = 0;
  for (int round = 0; round < kArchiveRounds; round++) {
    std::string bytes = mutate(seed, rng);
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f << bytes;
    }
    entries.clear();
    message.clear();
    if (read(path, &entries, &message)) {
      readable++;
    } else {
      ASSERT_FALSE(message.empty()) << "round " << round;
    }
  }
  std::remove(path.c_str());
  EXPECT_GT(readable, 100);
}

}  // namespace
}  // namespace quern::zip
