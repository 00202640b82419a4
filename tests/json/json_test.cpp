/*
 * Checks the JSON reader and writer against tables of inputs and expected results: error messages
 * with byte offsets, the nesting limit, lenient numbers and words, escapes, accessor defaults,
 * writing and round trips. parseOk and parseError wrap json::parse so a row with the wrong outcome
 * marks the test failed but still returns a value or message, letting the table run on. A further
 * test runs every file of an external suite directory. A fuzz test mutates seed documents with a
 * fixed-seed generator, so its 20000 rounds repeat exactly from run to run.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace quern {
namespace {

using json::Value;
using Kind = json::Value::Kind;

// Records a failure if the text parses, but still returns whatever parse left in err.
std::string parseError(const std::string& text) {
  Value v;
  std::string err;
  EXPECT_FALSE(json::parse(text, &v, &err)) << text;
  return err;
}

// Records a failure with the message if the text does not parse; the returned value is then
// whatever parse left in v.
Value parseOk(const std::string& text) {
  Value v;
  std::string err;
  EXPECT_TRUE(json::parse(text, &v, &err)) << text << ": " << err;
  return v;
}

struct ErrorCase {
  std::string text;
  std::string message;
};

// Each offset is where the reader stopped. In "7 8" the value and the space are consumed, so the 8
// is at byte 2. In "truex" the word true fills bytes 0 to 3 and the x is at byte 4.
TEST(JsonParse, ErrorMessagesNameThePosition) {
  const ErrorCase cases[] = {
      {"7 8", "trailing data at byte 2"},
      {"truex", "trailing data at byte 4"},
      {"[1,]", "expected a number at byte 3"},
      {"{\"a\":1,}", "expected a string at byte 7"},
      {"{\"a\" 1}", "expected ':' at byte 5"},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}' at byte 7"},
      {"{\"a\":1", "expected ',' or '}' at byte 6"},
      {"[1 2]", "expected ',' or ']' at byte 3"},
      {"[1", "expected ',' or ']' at byte 2"},
      {"", "unexpected end of input at byte 0"},
      {"  ", "unexpected end of input at byte 2"},
      {"[", "unexpected end of input at byte 1"},
      {"-", "expected a number at byte 1"},
      {"x", "expected a number at byte 0"},
      {"{1:2}", "expected a string at byte 1"},
      {"\"abc", "unterminated string at byte 4"},
      {"\"abc\\", "unterminated escape at byte 5"},
      {"\"\\q\"", "unknown escape at byte 3"},
      {"\"\\u12\"", "truncated \\u escape at byte 3"},
      {"\"\\u12g4\"", "bad hex digit in \\u escape at byte 6"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(parseError(c.text), c.message) << c.text;
}

TEST(JsonParse, NestingLimitIs65Levels) {
  // Sixty-five opening brackets still parse; the 66th, at byte 65, is where the reader gives up.
  EXPECT_EQ(parseOk(std::string(65, '[') + std::string(65, ']')).kind, Kind::Array);
  EXPECT_EQ(parseError(std::string(66, '[') + std::string(66, ']')), "nesting too deep at byte 65");
  // A hostile document of a million brackets fails the same way, without recursing deeply.
  EXPECT_EQ(parseError(std::string(1000000, '[')), "nesting too deep at byte 65");
  std::string objects;
  for (int i = 0; i < 70; ++i) objects += "{\"k\":";
  // Each `{"k":` is 5 bytes, so the 66th opening brace starts at 65 * 5 = 325.
  EXPECT_EQ(parseError(objects), "nesting too deep at byte 325");
}

TEST(JsonParse, EmptyContainersAndSurroundingSpace) {
  EXPECT_EQ(parseOk("[]").kind, Kind::Array);
  EXPECT_EQ(parseOk("{}").kind, Kind::Object);
  Value seven = parseOk(" \t\r\n7  ");
  EXPECT_EQ(seven.kind, Kind::Number);
  EXPECT_EQ(seven.number, 7);
}

// A missing side of the point or a digitless exponent is accepted: "1e" and "1E+" read as 1.
// Exponents too large for any integer saturate to infinity or zero instead of overflowing.
TEST(JsonParse, NumbersIncludingLenientForms) {
  const std::pair<std::string, double> cases[] = {
      {"0", 0},      {"-0.5", -0.5}, {"+1", 1},          {".5", 0.5},     {"5.", 5},
      {"1e", 1},     {"1E+", 1},     {"007", 7},          {"2.5e3", 2500}, {"-1.25E-2", -0.0125},
      {"1e999", INFINITY}, {"-1e999", -INFINITY}, {"1e-999", 0},
      // Exponents beyond any integer type.
      {"12e99999999999999999999", INFINITY}, {"0.01e-99999999999999999999", 0}, {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& [text, expected] : cases) {
    Value v = parseOk(text);
    EXPECT_EQ(v.kind, Kind::Number) << text;
    EXPECT_EQ(v.number, expected) << text;
  }
}

// NaN and the Infinity words become Null rather than a number, so a parsed number is never
// produced from them.
TEST(JsonParse, WordsByPrefix) {
  const std::pair<std::string, Kind> cases[] = {
      {"true", Kind::Bool},     {"false", Kind::Bool}, {"null", Kind::Null},
      {"NaN", Kind::Null},      {"nan", Kind::Null},   {"Infinity", Kind::Null},
      {"-Infinity", Kind::Null},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(parseOk(text).kind, kind) << text;
  EXPECT_TRUE(parseOk("true").boolean);
  EXPECT_FALSE(parseOk("false").boolean);
  // Inside an array the words end where they should, so the elements after them still parse.
  Value arr = parseOk("[NaN,Infinity,-Infinity,1]");
  ASSERT_EQ(arr.items.size(), 4u);
  EXPECT_EQ(arr.items[2].kind, Kind::Null);
  EXPECT_EQ(arr.items[3].number, 1);
}

// A high and low surrogate pair becomes one 4-byte UTF-8 sequence. A lone surrogate is encoded
// alone as 3 bytes (D83D gives ED A0 BD), and the character after it is read normally.
TEST(JsonParse, StringEscapesAndUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u00E9")", "\xC3\xA9"},
      {R"("\u0041\u07ff")", "A\xDF\xBF"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83Dx")", "\xED\xA0\xBDx"},
      {R"("\uD83D\u0041")", "\xED\xA0\xBD" "A"},
      {R"("\uD83D\uZZZZ")", ""},  // second escape is read again alone, and fails
      {R"("\uDE00")", "\xED\xB8\x80"},
      {"\"raw \x01\xff bytes\"", "raw \x01\xff bytes"},
  };
  for (const auto& [text, expected] : cases) {
    Value v;
    std::string err;
    bool ok = json::parse(text, &v, &err);
    if (expected.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, "bad hex digit in \\u escape at byte 10");
      continue;
    }
    ASSERT_TRUE(ok) << text << ": " << err;
    EXPECT_EQ(v.text, expected) << text;
  }
  // Only three bytes follow the second u, so the escape is truncated and is reported at its first
  // digit, byte 9.
  EXPECT_EQ(parseError(R"("\uD83D\u00")"), "truncated \\u escape at byte 9");
}

TEST(JsonParse, ObjectsKeepOrderAndDuplicates) {
  // Members stay in written order and a repeated key is kept. get returns the first match, so "a"
  // gives 1, and it gives nullptr for a missing key or a non-object.
  Value v = parseOk(R"({"a":1,"b":[true,null],"a":2})");
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[1].first, "b");
  EXPECT_EQ(v.members[2].second.number, 2);
  ASSERT_NE(v.get("a"), nullptr);
  EXPECT_EQ(v.get("a")->number, 1);
  EXPECT_EQ(v.get("missing"), nullptr);
  EXPECT_EQ(v.get("b")->items.size(), 2u);
  EXPECT_EQ(parseOk("[1]").get("a"), nullptr);
}

// numberOr turns booleans into 1 and 0 and gives the default for strings and null. boolOr treats
// every number except zero as true, including NaN, since NaN compares unequal to zero.
TEST(JsonAccessors, DefaultsByKind) {
  Value num = parseOk("2.5"), zero = parseOk("0"), yes = parseOk("true"), no = parseOk("false");
  Value str = parseOk("\"s\""), null = parseOk("null"), arr = parseOk("[]");
  EXPECT_EQ(num.numberOr(-1), 2.5);
  EXPECT_EQ(yes.numberOr(-1), 1);
  EXPECT_EQ(no.numberOr(-1), 0);
  EXPECT_EQ(str.numberOr(-1), -1);
  EXPECT_EQ(null.numberOr(-1), -1);
  EXPECT_EQ(str.stringOr("d"), "s");
  EXPECT_EQ(num.stringOr("d"), "d");
  EXPECT_TRUE(num.boolOr(false));
  EXPECT_FALSE(zero.boolOr(true));
  EXPECT_TRUE(yes.boolOr(false));
  EXPECT_FALSE(no.boolOr(true));
  EXPECT_TRUE(str.boolOr(true));
  EXPECT_FALSE(arr.boolOr(false));
  Value nan;
  nan.kind = Kind::Number;
  nan.number = NAN;
  EXPECT_TRUE(nan.boolOr(false));
}

TEST(JsonWrite, StringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\t\x01", 2), "\"\\t\\u0001\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {std::string("\x1f\x7f/\xC3\xA9", 5), "\"\\u001f\x7f/\xC3\xA9\""},
      {std::string("\0", 1), "\"\\u0000\""},
  };
  for (const auto& [text, expected] : cases) {
    std::string out = "pre:";
    json::writeString(text, &out);
    EXPECT_EQ(out, "pre:" + expected);
  }
  std::string tab;
  json::writeString("\t\x01", &tab);
  EXPECT_EQ(tab.size(), 10u);
}

TEST(JsonWrite, Numbers) {
  const std::pair<double, std::string> cases[] = {
      {3, "3"},         {0.1, "0.10000000000000001"}, {-2.5, "-2.5"}, {1e100, "1.0000000000000000e+100"},
      {1e300 * 1e300, "null"}, {-INFINITY, "null"}, {NAN, "null"}, {0, "0"},
  };
  for (const auto& [x, expected] : cases) {
    std::string out;
    json::writeNumber(x, &out);
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.17g", x);
    // Finite numbers are expected in %.17g form. Infinities and NaN are written as null because
    // JSON has no literal for them.
    EXPECT_EQ(out, std::isfinite(x) ? std::string(printed) : expected) << x;
  }
  std::string small;
  json::writeNumber(3, &small);
  EXPECT_EQ(small, "3");
}

TEST(JsonWrite, RoundTripsThroughTheReader) {
  std::string text;
  // Every byte value is tried, including bytes that are not valid UTF-8, which the reader copies
  // back unchanged.
  for (int c = 0; c < 256; ++c) text.push_back(char(c));
  std::string literal;
  json::writeString(text, &literal);
  EXPECT_EQ(parseOk(literal).text, text);
  // Seventeen significant digits identify a double exactly, so each of these, including the
  // smallest subnormal 5e-324, reads back equal.
  for (double x : {0.1, 1.0 / 3, -1e-300, 6.02214076e23, 5e-324}) {
    std::string num;
    json::writeNumber(x, &num);
    EXPECT_EQ(parseOk(num).number, x);
  }
}

std::string readFile(const std::filesystem::path& path) {
  // Binary mode keeps the files' bytes, including carriage returns, exactly as stored.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The suite's must-reject files that this reader accepts on purpose, each for
// one of its leniencies.
const std::set<std::string> kAcceptedOnPurpose = {
    // a leading plus, leading zeros, no digits on one side of the point
    "n_number_+1.json", "n_number_-01.json", "n_number_-2..json", "n_number_.2e-3.json",
    "n_number_0.e1.json", "n_number_2.e+3.json", "n_number_2.e-3.json", "n_number_2.e3.json",
    "n_number_neg_int_starting_with_zero.json", "n_number_neg_real_without_int_part.json",
    "n_number_real_without_fractional_part.json", "n_number_starting_with_dot.json",
    "n_number_with_leading_zero.json",
    // an exponent without digits
    "n_number_0.3e+.json", "n_number_0.3e.json", "n_number_0_capital_E+.json",
    "n_number_0_capital_E.json", "n_number_0e+.json", "n_number_0e.json", "n_number_1.0e+.json",
    "n_number_1.0e-.json", "n_number_1.0e.json", "n_number_9.e+.json",
    // the words NaN, Infinity and -Infinity
    "n_number_NaN.json", "n_number_infinity.json", "n_number_minus_infinity.json",
    // raw control bytes inside strings are copied
    "n_string_unescaped_ctrl_char.json", "n_string_unescaped_newline.json",
    "n_string_unescaped_tab.json",
};

TEST(JsonTestSuite, AcceptsAndRejectsLikeTheSuite) {
  std::filesystem::path dir = std::filesystem::path(QUERN_TESTDATA) / "test_parsing";
  int seen = 0;
  std::set<std::string> acceptedOnPurpose;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::string text = readFile(entry.path());
    Value v;
    std::string err;
    bool ok = json::parse(text, &v, &err);
    ++seen;
    // Files starting with y must parse. Files starting with n may parse only if they are listed.
    // Any other file is checked only for a non-empty message when it fails.
    if (name[0] == 'y') {
      EXPECT_TRUE(ok) << name << ": " << err;
    }
    if (name[0] == 'n' && ok) {
      EXPECT_TRUE(kAcceptedOnPurpose.count(name)) << name << " was accepted";
      acceptedOnPurpose.insert(name);
    }
    if (!ok) {
      EXPECT_FALSE(err.empty()) << name;
    }
  }
  // Pinning the count makes a missing or extra suite file fail the test.
  EXPECT_EQ(seen, 318);
  // Also fails when a listed file is no longer accepted, so the list cannot go stale.
  EXPECT_EQ(acceptedOnPurpose, kAcceptedOnPurpose);
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// Mutations of valid documents: every outcome is a value or a message, with
// no crash (run under the sanitizers) and no message-less failure.
TEST(JsonFuzz, MutatedDocumentsFailCleanly) {
  const std::string seeds[] = {
      R"~({"id":1,"ok":true,"cells":[[1,-2.5e3,"a\u00e9\n",null,true,{"e":"#N/A"}]],"names":["x"]})~",
      R"~([[[[{"a":[1,2,{"b":"\uD83D\uDE00"}]}]]]])~",
      R"~({"ok":false,"error":"it \"failed\"","out":"\t"})~",
  };
  // sizeof alphabet - 1 below leaves out the terminating NUL, so only these grammar characters are
  // inserted.
  const char alphabet[] = "{}[]\",:\\u0123456789.eE+-tfnNI \t\n";
  uint32_t state = 12345;
  // A linear congruential step with a fixed seed. The low 8 bits, the least random, are shifted
  // away.
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string doc = seeds[round % 3];
    int edits = 1 + int(next() % 4);
    // The emptiness check prevents a modulo by zero once erasures have removed every byte.
    for (int e = 0; e < edits && !doc.empty(); ++e) {
      size_t at = next() % doc.size();
      switch (next() % 3) {
        case 0: doc[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
        // std::string::erase clamps the count at the end of the string, so erasing up to 3 bytes
        // near the end is allowed.
        case 1: doc.erase(at, 1 + next() % 3); break;
        default: doc.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
      }
    }
    json::Value v;
    std::string err;
    if (json::parse(doc, &v, &err)) {
      ++parsed;
    } else {
      // Stops at the first failure that has no message and shows the document that caused it.
      ASSERT_FALSE(err.empty()) << doc;
    }
  }
  // Shows that some mutations still parse, so the accepting paths were exercised too.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace quern
