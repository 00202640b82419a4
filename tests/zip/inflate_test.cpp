/*
 * Tests inflate and inflateAtMost, which decode a raw DEFLATE stream and append the result to an
 * output string. Streams come from zlib across samples, levels, strategies and memory levels, from
 * prebuilt corpus files, and from testing::BitWriter, which writes blocks bit by bit so single
 * rules can be hit exactly. errorCases pairs each malformed stream with its exact expected
 * message, and the same list goes to zlib to show it refuses them as well. inflateError also
 * checks that a failed call leaves the output as it was.
 */
#include "zip/inflate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "zip/streams.h"

namespace quern::zip {
namespace {

using testing::BitWriter;
using testing::LengthSymbol;

// Code-length symbols 0 to 15, each with a four-bit code.
const std::vector<int> kPlainAlphabet = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Decodes with an expected size of 0, which the hint test below shows changes nothing, and returns
// the output whether or not decoding succeeded.
std::string inflated(const std::string& stream, bool* ok, std::string* message = nullptr) {
  std::string out, why;
  *ok = inflate(stream.data(), stream.size(), 0, &out, &why);
  if (message) *message = why;
  return out;
}

std::string inflateError(const std::string& stream) {
  // The output starts non-empty, so a failure that appended to it or cleared it is caught.
  std::string out = "kept", why;
  EXPECT_FALSE(inflate(stream.data(), stream.size(), 0, &out, &why));
  EXPECT_EQ(out, "kept") << "a failed inflate must leave the output as it was";
  return why;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Sample {
  const char* name;
  std::string data;
};

std::vector<Sample> samples() {
  // Runs far longer than the 258-byte largest match, including a 70000-byte zero run, make long
  // chains of matches.
  std::string runs = std::string(100000, 'a') + "b" + std::string(70000, '\0') + "xyz";
  std::string binary;
  // The fixed seed keeps the random, hard-to-compress bytes the same on each run.
  std::mt19937 rng(5);
  for (int i = 0; i < 70000; i++) binary.push_back(char(rng()));
  std::string tiny = "x";
  return {{"empty", ""},
          {"one byte", tiny},
          {"mixed text", testing::mixedText(300000)},
          {"long runs", runs},
          {"far copies", testing::farCopies(400000)},
          {"random bytes", binary}};
}

struct Setting {
  const char* name;
  int strategy;
};
// Huffman only emits no matches, rle matches only at distance 1, and fixed uses only fixed Huffman
// blocks, so each kind of block and match is decoded.
const Setting kStrategies[] = {{"default", Z_DEFAULT_STRATEGY},
                               {"filtered", Z_FILTERED},
                               {"huffman only", Z_HUFFMAN_ONLY},
                               {"rle", Z_RLE},
                               {"fixed", Z_FIXED}};

TEST(Inflate, AgreesWithZlibAtEveryLevelAndStrategy) {
  for (const Sample& sample : samples()) {
    for (const Setting& setting : kStrategies) {
      // Level 0 gives stored blocks; 6 samples, 5 strategies and 10 levels make 300 streams.
      for (int level = 0; level <= 9; level++) {
        SCOPED_TRACE(std::string(sample.name) + ", " + setting.name + ", level " +
                     std::to_string(level));
        std::string stream = testing::zlibDeflate(sample.data, level, setting.strategy);
        std::string reference;
        ASSERT_TRUE(testing::zlibInflate(stream, &reference));
        bool ok = false;
        std::string message;
        std::string out = inflated(stream, &ok, &message);
        ASSERT_TRUE(ok) << message;
        ASSERT_EQ(out.size(), reference.size());
        ASSERT_TRUE(out == reference);
        // Compared with both zlib's decoding and the original sample.
        ASSERT_TRUE(out == sample.data);
      }
    }
  }
}

TEST(Inflate, AgreesWithZlibAtSmallMemoryLevels) {
  // memLevel 1 makes zlib emit many small blocks.
  std::string data = testing::mixedText(200000, 9);
  for (int memLevel : {1, 2, 9}) {
    std::string stream = testing::zlibDeflate(data, 6, Z_DEFAULT_STRATEGY, memLevel);
    bool ok = false;
    EXPECT_TRUE(inflated(stream, &ok) == data) << memLevel;
    EXPECT_TRUE(ok);
  }
}

TEST(Inflate, DecodesTheCorpusStreams) {
  const std::string dir = std::string(QUERN_TESTDATA) + "/deflate/";
  for (const char* name : {"xargs.1", "cp.html"}) {
    std::string original = slurp(dir + name);
    // Fails at once if the original file was not found or is empty.
    ASSERT_FALSE(original.empty()) << name;
    for (int level : {0, 1, 6, 9}) {
      // Prebuilt streams named like xargs.1.l6.deflate, one per level.
      std::string stream = slurp(dir + name + ".l" + std::to_string(level) + ".deflate");
      bool ok = false;
      EXPECT_TRUE(inflated(stream, &ok) == original) << name << " level " << level;
      EXPECT_TRUE(ok);
    }
  }
}

TEST(Inflate, AppendsToExistingOutput) {
  std::string stream = testing::zlibDeflate("hello hello hello", 9);
  std::string out = "before:", message;
  // 17 is the length of the decoded text, given as the expected size; the decoded bytes follow the
  // existing "before:".
  ASSERT_TRUE(inflate(stream.data(), stream.size(), 17, &out, &message));
  EXPECT_EQ(out, "before:hello hello hello");
}

TEST(Inflate, IgnoresBytesAfterTheFinalBlock) {
  std::string stream = testing::zlibDeflate("abcabcabc", 6) + "trailing junk";
  bool ok = false;
  // Decoding stops at the final block, so the junk after it is never read as data.
  EXPECT_EQ(inflated(stream, &ok), "abcabcabc");
  EXPECT_TRUE(ok);
}

TEST(Inflate, ExpectedSizeIsOnlyAHint) {
  std::string data = testing::mixedText(50000);
  std::string stream = testing::zlibDeflate(data, 6);
  // A lying size, small or absurdly large, changes nothing.
  for (size_t expected : {size_t(0), size_t(10), data.size(), SIZE_MAX}) {
    std::string out, message;
    ASSERT_TRUE(inflate(stream.data(), stream.size(), expected, &out, &message)) << expected;
    EXPECT_TRUE(out == data) << expected;
  }
}

TEST(Inflate, ReachesBackTheFullWindow) {
  // 32768 stored bytes, then a fixed block copying from exactly 32768 back
  // (distance code 29 with all 13 extra bits set).
  std::string window;
  for (int i = 0; i < 32768; i++) window.push_back(char('a' + i % 26));
  BitWriter w;
  // Two non-final stored blocks of 16384 bytes each fill the 32768-byte window; each header is
  // BFINAL 0 and type 00, then alignment to a byte.
  for (int half = 0; half < 2; half++) {
    w.bits(0, 1);
    w.bits(0, 2);
    w.align();
    // LEN is 0x4000 little-endian, and NLEN 0xBFFF is its one's complement.
    for (int b : {0x00, 0x40, 0xFF, 0xBF}) w.byte(uint8_t(b));  // LEN 16384
    for (int i = 0; i < 16384; i++) w.byte(uint8_t(window[half * 16384 + i]));
  }
  // Final fixed block: BFINAL 1, type 01.
  w.bits(1, 1);
  w.bits(1, 2);
  testing::fixedSymbol(w, 284);  // lengths 227..258, five extra bits
  w.bits(31, 5);                 // 258
  // Distance code 29 as its 5-bit fixed code.
  w.code(29, 5);
  w.bits(8191, 13);              // 24577 + 8191 = 32768
  testing::fixedSymbol(w, 256);
  bool ok = false;
  std::string message;
  std::string out = inflated(w.finish(), &ok, &message);
  ASSERT_TRUE(ok) << message;
  // A distance of 32768 starts the copy at the first output byte, so the 258 copied bytes are the
  // window's first 258.
  EXPECT_TRUE(out == window + window.substr(0, 258));
  std::string reference;
  EXPECT_TRUE(testing::zlibInflate(w.finish(), &reference));
  EXPECT_TRUE(reference == out);
}

TEST(Inflate, AcceptsADistanceCodeOfOneSymbol) {
  // One distance code of length 1 is a legal incomplete code.
  std::vector<int> lit(257, 0);
  // Lengths of 1 for 'a', 2 for end-of-block and 2 for symbol 257 fill the code exactly: 1/2 + 1/4
  // + 1/4 = 1.
  lit['a'] = 1;
  lit[256] = 2;
  lit.push_back(2);  // symbol 257: length 3
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  std::vector<int> all = lit;
  all.push_back(1);  // distance 0 (distance 1) has length 1
  // Header for 258 literal/length codes and 1 distance code, using the plain code-length alphabet.
  testing::dynamicHeader(w, 258, 1, kPlainAlphabet, testing::plainLengths(all));
  auto codes = testing::canonicalCodes(lit);
  w.code(codes['a'], 1);
  // Symbol 257 is a match of length 3, and the 1-bit distance code 0 means distance 1, so the
  // single 'a' is copied three times, giving "aaaa".
  w.code(codes[257], 2);
  w.code(0, 1);
  w.code(codes[256], 2);
  bool ok = false;
  std::string message;
  EXPECT_EQ(inflated(w.finish(), &ok, &message), "aaaa");
  EXPECT_TRUE(ok) << message;
  std::string reference;
  // zlib accepts the same stream.
  EXPECT_TRUE(testing::zlibInflate(w.finish(), &reference));
  EXPECT_EQ(reference, "aaaa");
}

// Streams made by hand, each breaking one rule.
std::string fixedStream(const std::vector<int>& symbols, std::vector<std::pair<int, int>> extras = {}) {
  BitWriter w;
  // Each stream is one final fixed block.
  w.bits(1, 1);
  w.bits(1, 2);
  for (size_t i = 0; i < symbols.size(); i++) {
    // A negative entry s writes fixed distance code -s - 1, so -1 is code 0 and -31 is code 30.
    if (symbols[i] < 0) {
      w.code(uint32_t(-symbols[i] - 1), 5);  // a fixed distance code
    } else {
      testing::fixedSymbol(w, symbols[i]);
    }
  }
  return w.finish();
}

std::string storedStream(uint16_t len, uint16_t nlen, const std::string& data) {
  // One final stored block with the given LEN and NLEN, so a mismatched pair can be written; a
  // valid block needs NLEN to be LEN's one's complement.
  BitWriter w;
  w.bits(1, 1);
  w.bits(0, 2);
  w.byte(uint8_t(len));
  w.byte(uint8_t(len >> 8));
  w.byte(uint8_t(nlen));
  w.byte(uint8_t(nlen >> 8));
  for (char c : data) w.byte(uint8_t(c));
  return w.finish();
}

// A dynamic block with the code-length alphabet 0..15 or 0..14 plus 16.
std::string dynamicStream(int litCount, int distCount, const std::vector<LengthSymbol>& symbols,
                          bool withRepeat = false) {
  std::vector<int> alphabet = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  alphabet.push_back(withRepeat ? 16 : 15);
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  // Only the header is written; callers append bytes after it so that decoding continues past the
  // header.
  testing::dynamicHeader(w, litCount, distCount, alphabet, symbols);
  return w.finish();
}

struct ErrorCase {
  const char* what;
  std::string stream;
  const char* message;
};

std::vector<ErrorCase> errorCases() {
  std::vector<ErrorCase> cases;
  // Each case breaks one rule, and its message is matched exactly.
  cases.push_back({"empty input", "", "compressed data ended early"});
  {
    BitWriter w;  // a non-final stored block, then nothing
    w.bits(0, 1);
    w.bits(0, 2);
    // LEN 1, NLEN 0xFFFE and one data byte, with no final block after it.
    for (int b : {0x01, 0x00, 0xFE, 0xFF, int('x')}) w.byte(uint8_t(b));
    cases.push_back({"no final block", w.finish(), "compressed data ended early"});
  }
  {
    std::string s = fixedStream({'a', 'b', 'c'});  // no end-of-block code
    cases.push_back({"fixed block cut short", s, "compressed data ended early"});
  }
  {
    std::string s = testing::zlibDeflate(testing::mixedText(5000), 9);
    // Half of a level-9 stream ends inside a block; its first 6 bytes end inside the header.
    cases.push_back({"dynamic block cut short", s.substr(0, s.size() / 2),
                     "compressed data ended early"});
    cases.push_back({"dynamic header cut short", s.substr(0, 6), "compressed data ended early"});
  }
  cases.push_back({"reserved block type", std::string(1, '\x07'), "reserved block type"});
  // 0x01 starts a final stored block, but only two bytes follow, too few for LEN and NLEN.
  cases.push_back({"no LEN", std::string("\x01\x05\x00", 3), "truncated stored block"});
  // NLEN 5 is not the one's complement of LEN 5.
  cases.push_back({"LEN 5 NLEN 5", storedStream(5, 5, "hello"), "stored block length check failed"});
  // LEN 5 with its matching NLEN 0xFFFA, but only 3 data bytes.
  cases.push_back({"stored data missing", storedStream(5, 0xFFFA, "hel"),
                   "stored block runs past the end"});
  {
    BitWriter w;  // only code-length symbol 0 has a code: one bit, "1" unused
    w.bits(1, 1);
    w.bits(2, 2);
    // HLIT 0, HDIST 0 and HCLEN 0 mean 257 literal codes, 1 distance code and 4 code-length
    // lengths, given in the order 16, 17, 18, 0.
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);
    for (int len : {0, 0, 0, 1}) w.bits(len, 3);  // 16, 17, 18, 0
    w.bits(1, 1);
    cases.push_back({"unused code-length pattern", w.finish(), "bad code length symbol"});
  }
  {
    BitWriter w;  // three code-length symbols of length 1: over-subscribed
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);
    // Three 1-bit codes would need 3/2 of the code space.
    for (int len : {1, 1, 1, 0}) w.bits(len, 3);
    w.bits(0, 8);
    cases.push_back({"over-subscribed code-length code", w.finish(), "bad code length symbol"});
  }
  {
    // 256 lengths of 8, then repeat code 16 with extra value 3, which asks for 3 + 3 = 6 copies.
    std::vector<LengthSymbol> run(256, LengthSymbol{8});
    run.push_back({16, 3});  // six more where only one length is left
    cases.push_back({"repeat past the last length", dynamicStream(257, 1, run, true) + "xxxx",
                     "bad code length symbol"});
  }
  // 287 and 288 literal codes, and 31 and 32 distance codes, are each just past the largest valid
  // count.
  for (auto [lit, dist] : {std::pair{287, 1}, std::pair{288, 1}, std::pair{257, 31}, std::pair{257, 32}}) {
    // Counts the header can say but no code may use (zlib refuses them too).
    std::vector<LengthSymbol> run(size_t(lit + dist), LengthSymbol{8});
    cases.push_back({"too many codes", dynamicStream(lit, dist, run, true) + "xxxx",
                     "too many length or distance codes"});
  }
  // Code 16 comes first, with no earlier length to repeat.
  cases.push_back({"repeat first", dynamicStream(257, 1, {{16, 0}}, true) + "xxxx",
                   "repeat with nothing to repeat"});
  {
    // Literal 'a' length 1, end of block length 2: pattern 11 is unused.
    std::vector<int> lengths(258, 0);
    lengths['a'] = 1;
    lengths[256] = 2;
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    testing::dynamicHeader(w, 257, 1, kPlainAlphabet, testing::plainLengths(lengths));
    w.code(0, 1);  // 'a'
    w.code(3, 2);  // no such code
    cases.push_back({"unused literal pattern", w.finish() + "pad", "bad literal or length code"});
  }
  {
    std::vector<int> lengths(258, 0);
    lengths['a'] = 1;
    lengths['b'] = 1;
    lengths[256] = 1;  // three codes of one bit
    cases.push_back({"over-subscribed literal code",
                     dynamicStream(257, 1, testing::plainLengths(lengths)) + "pad",
                     "bad literal or length code"});
  }
  {
    std::vector<int> lengths(257, 9);
    lengths.push_back(1);  // one distance code
    lengths.push_back(1);
    lengths.push_back(1);  // over-subscribed distances
    cases.push_back({"over-subscribed distance code",
                     dynamicStream(257, 3, testing::plainLengths(lengths)) + "pad",
                     "distance code out of range"});
  }
  {
    // No distance codes at all, then a match.
    std::vector<int> lengths(258, 0);
    lengths['a'] = 2;
    lengths[256] = 2;
    lengths[257] = 2;  // 'a', 256, 257 and one free pattern
    lengths.push_back(0);
    BitWriter v;
    v.bits(1, 1);
    v.bits(2, 2);
    testing::dynamicHeader(v, 258, 1, kPlainAlphabet, testing::plainLengths(lengths));
    auto codes = testing::canonicalCodes(std::vector<int>(lengths.begin(), lengths.begin() + 258));
    v.code(codes['a'], 2);
    v.code(codes[257], 2);
    // After 'a' and a match symbol, a distance code is needed, but no distance symbol has a
    // nonzero length.
    v.code(0, 1);
    cases.push_back({"match without distance codes", v.finish() + "pad",
                     "distance code out of range"});
  }
  // 286 and 287 have fixed codes but are not valid length symbols.
  cases.push_back({"length symbol 286", fixedStream({'a', 286}) + "pad", "length code out of range"});
  cases.push_back({"length symbol 287", fixedStream({'a', 287}) + "pad", "length code out of range"});
  // -31 and -32 write fixed distance codes 30 and 31, which no distance uses.
  cases.push_back({"distance symbol 30", fixedStream({'a', 257, -31}) + "pad",
                   "distance code out of range"});
  cases.push_back({"distance symbol 31", fixedStream({'a', 257, -32}) + "pad",
                   "distance code out of range"});
  // Length 3 at distance 1 with nothing decoded yet.
  cases.push_back({"reference at the start", fixedStream({257, -1}) + "pad",
                   "back-reference before the start of the output"});
  // Distance code 2 means distance 3, but only two bytes have been output.
  cases.push_back({"reference too far", fixedStream({'a', 'b', 257, -3}) + "pad",
                   "back-reference before the start of the output"});
  return cases;
}

TEST(Inflate, ReportsEveryMalformedStream) {
  for (const ErrorCase& c : errorCases()) {
    EXPECT_EQ(inflateError(c.stream), c.message) << c.what;
  }
}

TEST(Inflate, ZlibRefusesTheMalformedStreamsToo) {
  for (const ErrorCase& c : errorCases()) {
    std::string out;
    // zlib rejects each case too, so every stream in the list is malformed under zlib's rules as
    // well.
    EXPECT_FALSE(testing::zlibInflate(c.stream, &out)) << c.what;
  }
}

TEST(Inflate, ReferenceCannotReachIntoEarlierOutput) {
  // Bytes already in the output string are not part of this stream's window.
  std::string stream = fixedStream({257, -1, 256});
  // Distance 1 would reach 'c' if the earlier output counted; instead the call fails and leaves
  // "abc".
  std::string out = "abc", message;
  EXPECT_FALSE(inflate(stream.data(), stream.size(), 0, &out, &message));
  EXPECT_EQ(message, "back-reference before the start of the output");
  EXPECT_EQ(out, "abc");
}

TEST(Inflate, StopsAtTheSizeLimit) {
  std::string data(100000, 'z');
  std::string stream = testing::zlibDeflate(data, 9);
  std::string out, message;
  // A limit of 99999 for 100000 bytes fails and leaves out empty; exactly 100000 succeeds.
  EXPECT_FALSE(inflateAtMost(stream.data(), stream.size(), 0, 99999, &out, &message));
  EXPECT_EQ(message, "more than 99999 bytes of data");
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(inflateAtMost(stream.data(), stream.size(), 0, 100000, &out, &message)) << message;
  EXPECT_TRUE(out == data);

  // Stored and literal-only streams check the limit where no match is copied.
  std::string stored = testing::zlibDeflate(data, 0);
  out.clear();
  EXPECT_FALSE(inflateAtMost(stored.data(), stored.size(), 0, 5000, &out, &message));
  EXPECT_EQ(message, "more than 5000 bytes of data");
  std::string literals = testing::zlibDeflate(testing::mixedText(3000), 6, Z_HUFFMAN_ONLY);
  EXPECT_FALSE(inflateAtMost(literals.data(), literals.size(), 0, 2999, &out, &message));
  EXPECT_EQ(message, "more than 2999 bytes of data");
}

// 2147483648 is 2^31.
TEST(Inflate, LimitIsTwoGibibytes) { EXPECT_EQ(kMaxInflatedSize, size_t(2147483648u)); }

}  // namespace
}  // namespace quern::zip
