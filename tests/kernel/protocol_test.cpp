/*
 * Tests the wire protocol between the sheet and its language kernels: language names and parsing,
 * the JSON request encoder, the request hash, and the decoder that turns one line of kernel output
 * into a KernelResult. Requests are compared byte for byte against expected JSON. Responses are
 * checked for the block shape, cell kinds and error messages they produce, including padding, size
 * limits and malformed input. A seeded fuzz pass mutates valid answers and requires each outcome
 * to be either a consistent block or a failure that carries a message.
 */
#include "kernel/protocol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quern {
namespace {

// Values outside the enum, such as 3 and -1, fall back to "?" for both the display name and the
// function name.
TEST(Lang, NamesAndFunctions) {
  const struct {
    Lang lang;
    const char* name;
    const char* func;
  } cases[] = {{Lang::R, "R", "R"},
               {Lang::Python, "Python", "PY"},
               {Lang::Julia, "Julia", "JULIA"},
               {Lang(3), "?", "?"},
               {Lang(-1), "?", "?"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(langName(c.lang), c.name);
    EXPECT_STREQ(langFunc(c.lang), c.func);
  }
}

// Short forms and full names are accepted in any letter case, but a leading or trailing space, a
// doubled letter or a version suffix is rejected; only the return value is checked on rejection.
TEST(Lang, ParseAcceptsTheSpellingsInAnyCase) {
  const std::pair<const char*, Lang> good[] = {
      {"r", Lang::R},         {"R", Lang::R},          {"py", Lang::Python}, {"Python", Lang::Python},
      {"PYTHON", Lang::Python}, {"jl", Lang::Julia},   {"JuLiA", Lang::Julia},
  };
  for (const auto& [text, lang] : good) {
    Lang out = Lang::R;
    EXPECT_TRUE(parseLang(text, &out)) << text;
    EXPECT_EQ(out, lang) << text;
  }
  for (const char* text : {"", "rr", "python3", " r", "julia ", "js"}) {
    Lang out = Lang::Julia;
    EXPECT_FALSE(parseLang(text, &out)) << text;
  }
}

// Builds a one-column binding whose row count follows its cell count; a test can then change rows
// afterwards to make a block whose size and cells disagree.
Binding column(const std::string& name, std::vector<Value> cells) {
  Binding b;
  b.name = name;
  b.rows = int(cells.size());
  b.cols = 1;
  b.cells = std::move(cells);
  return b;
}

// Fields come out in a fixed order: id, op, code, optional plot, plot size, optional plotlight,
// then bind. Cells nest as one JSON array per row.
TEST(EncodeRequest, TheDocumentedExample) {
  std::vector<Binding> bind = {column("x", {Value::number(1), Value::number(2)})};
  EXPECT_EQ(encodeRequest(7, "mean(x)", bind, "", 720, 460, false),
            R"~({"id":7,"op":"eval","code":"mean(x)","plotw":720,"ploth":460,)~"
            R"~("bind":[{"name":"x","rows":2,"cols":1,"header":false,"cells":[[1],[2]]}]})~");
}

// An empty plot path leaves out the "plot" field, and plotlight appears only when true; the quote
// inside the path is escaped as \".
TEST(EncodeRequest, PlotFieldsAndNoBindings) {
  EXPECT_EQ(encodeRequest(3, "plot(1)", {}, "/p/a\"b.png", 100, 50, true),
            R"~({"id":3,"op":"eval","code":"plot(1)","plot":"/p/a\"b.png","plotw":100,"ploth":50,)~"
            R"~("plotlight":true,"bind":[]})~");
}

// Cells are row-major, so the six values fill two rows of three. Infinity is sent as null like an
// empty cell, an error as {"e":...}, and 0.1 is written with 17 significant digits so the same
// double reads back.
TEST(EncodeRequest, EveryCellKindAndHeader) {
  Binding df;
  df.name = "df";
  df.rows = 2;
  df.cols = 3;
  df.header = true;
  df.cells = {Value::string("a"), Value::string("b\n"), Value(),
              Value::boolean(true), Value::error("#DIV/0!"), Value::number(INFINITY)};
  Binding y = column("y", {Value::boolean(false), Value::number(0.1)});
  EXPECT_EQ(encodeRequest(1, "c\t", {df, y}, "", 1, 2, false),
            R"~({"id":1,"op":"eval","code":"c\t","plotw":1,"ploth":2,"bind":[)~"
            R"~({"name":"df","rows":2,"cols":3,"header":true,"cells":[["a","b\n",null],[true,{"e":"#DIV/0!"},null]]},)~"
            R"~({"name":"y","rows":2,"cols":1,"header":false,"cells":[[false],[0.10000000000000001]]}]})~");
}

// The block claims two rows but holds one cell, so the missing cell is sent as null rather than
// read past the vector.
TEST(EncodeRequest, ABlockShorterThanItsSizeSendsEmpties) {
  Binding b = column("x", {Value::number(1)});
  b.rows = 2;
  EXPECT_NE(encodeRequest(0, "x", {b}, "", 1, 1, false).find("\"cells\":[[1],[null]]"),
            std::string::npos);
}

// Reference 64-bit FNV-1a: xor each byte into the hash, then multiply by the FNV prime, starting
// from the offset basis.
uint64_t referenceFnv(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  return h;
}

TEST(HashRequest, FnvOverLanguageThenText) {
  // The language is hashed first, as four bytes with the low byte first, then the text; R
  // contributes four zero bytes and Julia a 2 followed by three zeros.
  EXPECT_EQ(hashRequest(Lang::R, ""), referenceFnv(std::string(4, '\0')));
  // Pins the value outright, so a change made to both the hash and the reference would still be
  // caught.
  EXPECT_EQ(hashRequest(Lang::R, ""), 0x4d25767f9dce13f5ULL);
  EXPECT_EQ(hashRequest(Lang::Julia, "abc"), referenceFnv(std::string("\x02\0\0\0abc", 7)));
  // The language prefix keeps the same code in two languages from hashing alike.
  EXPECT_NE(hashRequest(Lang::R, "x"), hashRequest(Lang::Python, "x"));
}

// Decodes a line that must succeed and reports the line and message if it does not; the test then
// goes on with whatever r holds.
KernelResult decoded(const std::string& line) {
  KernelResult r;
  std::string err;
  EXPECT_TRUE(decodeResponse(line, &r, &err)) << line << ": " << err;
  return r;
}

// Parse errors carry a byte offset. Valid JSON that is not an object, an object without an array
// "cells", and a row that is not an array each get their own message.
TEST(DecodeResponse, MalformedLinesAndTheirMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"x", "kernel sent something that is not JSON: expected a number at byte 0"},
      {"", "kernel sent something that is not JSON: unexpected end of input at byte 0"},
      {"{\"ok\":true", "kernel sent something that is not JSON: expected ',' or '}' at byte 10"},
      {std::string(100, '['), "kernel sent something that is not JSON: nesting too deep at byte 65"},
      {"[1]", "kernel sent a bare value, expected an object"},
      {"\"ok\"", "kernel sent a bare value, expected an object"},
      {"{\"ok\":true}", "kernel response has no cells"},
      {"{\"ok\":true,\"cells\":{}}", "kernel response has no cells"},
      {"{\"ok\":true,\"cells\":[1]}", "kernel response rows must be arrays"},
      {"{\"ok\":true,\"cells\":[[1],2]}", "kernel response rows must be arrays"},
  };
  for (const auto& [line, message] : cases) {
    KernelResult r;
    std::string err;
    EXPECT_FALSE(decodeResponse(line, &r, &err)) << line;
    EXPECT_EQ(err, message) << line;
  }
}

// Only a JSON object whose "id" is the request's number answers it.
TEST(DecodeAnswer, OnlyTheAwaitedIdIsAnAnswer) {
  const std::pair<std::string, bool> cases[] = {
      {"{\"id\":7,\"ok\":true,\"cells\":[[1]]}", false},
      {"{\"ok\":true,\"cells\":[[1]]}", true},
      {"{}", true},
      {"{\"id\":6,\"ok\":true,\"cells\":[[1]]}", true},
      {"{\"id\":\"7\",\"ok\":true,\"cells\":[[1]]}", true},
      {"{\"id\":null,\"ok\":true,\"cells\":[[1]]}", true},
      {"{\"id\":7.5,\"ok\":true,\"cells\":[[1]]}", true},
      {"[7]", true},
      {"junk", true},
      {"", true},
  };
  for (const auto& [line, stray] : cases) {
    KernelResult r;
    std::string err;
    bool isStray = false;
    // Answer and stray are exclusive: each line is either decoded as the answer or flagged stray
    // with a false return.
    bool ok = decodeAnswer(line, 7, &r, &err, &isStray);
    EXPECT_EQ(isStray, stray) << line;
    EXPECT_EQ(ok, !stray) << line;
  }
  // The awaited id with a malformed body is a malformed answer, not output.
  KernelResult r;
  std::string err;
  bool stray = true;
  EXPECT_FALSE(decodeAnswer("{\"id\":7,\"ok\":true}", 7, &r, &err, &stray));
  EXPECT_FALSE(stray);
  EXPECT_EQ(err, "kernel response has no cells");
}

// Text up to kMaxTextBytes is kept whole; one byte more turns a string, or the text of an error
// object, into #VALUE!.
TEST(DecodeResponse, TextBeyondTheLimitIsAnError) {
  std::string fits(kMaxTextBytes, 'a'), over(kMaxTextBytes + 1, 'a');
  KernelResult r = decoded("{\"ok\":true,\"cells\":[[\"" + fits + "\",\"" + over + "\",{\"e\":\"" + over + "\"}]]}");
  ASSERT_EQ(r.cells.size(), 3u);
  EXPECT_EQ(r.cells[0].text.size(), kMaxTextBytes);
  EXPECT_TRUE(r.cells[1].isError());
  EXPECT_EQ(r.cells[1].text, "#VALUE!");
  EXPECT_EQ(r.cells[2].text, "#VALUE!");
}

// One row of 20000 numbers and 300 empty rows make 301 rows; padding every row to the widest would
// need 301 × 20000 = 6,020,000 cells, and the decoder refuses with both counts in the message
// instead.
TEST(DecodeResponse, PaddingCannotAskForAHugeBlock) {
  std::string line = "{\"ok\":true,\"cells\":[[";
  for (int i = 0; i < 20000; ++i) line += i ? ",0" : "0";
  line += "]";
  for (int i = 0; i < 300; ++i) line += ",[]";
  line += "]}";
  KernelResult r;
  std::string err;
  EXPECT_FALSE(decodeResponse(line, &r, &err));
  EXPECT_EQ(err, "kernel response is too large (301 by 20000 cells)");
}

// The widest row sets cols and shorter rows are padded with empties: [[1,2],[3]] becomes 2 × 2,
// with 3 in cells[2] and cells[3] empty.
TEST(DecodeResponse, RaggedRowsArePadded) {
  KernelResult r = decoded(R"~({"ok":true,"cells":[[1,2],[3]]})~");
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.rows, 2);
  ASSERT_EQ(r.cols, 2);
  EXPECT_EQ(r.cells[2].num, 3);
  EXPECT_TRUE(r.cells[3].isEmpty());
}

// A block with no cells, whether no rows or only empty rows, becomes 1 × 1 holding one empty cell,
// so rows and cols stay at least 1.
TEST(DecodeResponse, EmptyBlocksBecomeOneEmptyCell) {
  for (const char* line : {R"~({"ok":true,"cells":[]})~", R"~({"ok":true,"cells":[[],[]]})~"}) {
    KernelResult r = decoded(line);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.cols, 1);
    ASSERT_EQ(r.cells.size(), 1u);
    EXPECT_TRUE(r.cells[0].isEmpty());
  }
}

// An unknown object, a nested array, or an error whose "e" is not a string all decode as #VALUE!.
// A names entry that is not a string becomes "".
TEST(DecodeResponse, CellKinds) {
  KernelResult r = decoded(
      R"~({"ok":true,"cells":[[null,true,2.5,"s",{"e":"#N/A"},{"x":1},[1],{"e":3}]],"names":["a",1]})~");
  ASSERT_EQ(r.cells.size(), 8u);
  EXPECT_TRUE(r.cells[0].isEmpty());
  EXPECT_TRUE(r.cells[1].isBoolean());
  EXPECT_EQ(r.cells[2].num, 2.5);
  EXPECT_EQ(r.cells[3].text, "s");
  EXPECT_TRUE(r.cells[4].isError());
  EXPECT_EQ(r.cells[4].text, "#N/A");
  EXPECT_EQ(r.cells[5].text, "#VALUE!");
  EXPECT_EQ(r.cells[6].text, "#VALUE!");
  EXPECT_EQ(r.cells[7].text, "#VALUE!");
  EXPECT_EQ(r.names, (std::vector<std::string>{"a", ""}));
}

// Dates and date-times travel as objects naming their kind; a time of day
// is its number; an object with a date that is no number is a #VALUE!.
TEST(DatesOnTheWire, BothWays) {
  Binding b = column("d", {Value::dateValue(45352, DateKind::Date), Value::dateValue(45352.5, DateKind::DateTime),
                           Value::dateValue(0.25, DateKind::Time), Value::number(7)});
  // A Time value has no object of its own and goes out as its bare number; Date and DateTime go
  // out as objects keyed by their kind.
  EXPECT_EQ(encodeRequest(1, "d", {b}, "", 1, 2, false),
            R"~({"id":1,"op":"eval","code":"d","plotw":1,"ploth":2,"bind":[)~"
            R"~({"name":"d","rows":4,"cols":1,"header":false,"cells":[[{"date":45352}],[{"datetime":45352.5}],)~"
            R"~([0.25],[7]]}]})~");
  // On the way back a "date" whose value is a string or null becomes an error cell, and a plain
  // number carries no date kind.
  KernelResult r = decoded(
      R"~({"ok":true,"cells":[[{"date":45352},{"datetime":45352.75},{"date":"x"},{"date":null},12]]})~");
  ASSERT_EQ(r.cells.size(), 5u);
  EXPECT_EQ(r.cells[0].num, 45352);
  EXPECT_EQ(r.cells[0].date, DateKind::Date);
  EXPECT_EQ(r.cells[1].num, 45352.75);
  EXPECT_EQ(r.cells[1].date, DateKind::DateTime);
  EXPECT_EQ(r.cells[2].text, "#VALUE!");
  EXPECT_TRUE(r.cells[3].isError());
  EXPECT_EQ(r.cells[4].date, DateKind::None);
}

// The error text is used only when "error" is a string, otherwise a fixed message. An ok that is a
// string, or no ok at all, counts as failure.
TEST(DecodeResponse, Failures) {
  const std::pair<std::string, std::string> cases[] = {
      {R"~({"ok":false})~", "the kernel reported a failure"},
      {R"~({"ok":false,"error":3})~", "the kernel reported a failure"},
      {R"~({"ok":false,"error":"boom"})~", "boom"},
      {R"~({"ok":"yes","error":"e"})~", "e"},
      {R"~({"error":"no ok"})~", "no ok"},
  };
  for (const auto& [line, error] : cases) {
    KernelResult r = decoded(line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, error);
  }
  // Printed output is kept on a failed answer too.
  KernelResult withOut = decoded(R"~({"ok":false,"error":"e","out":"printed"})~");
  EXPECT_EQ(withOut.output, "printed");
}

// ok may be a number; 1 counts as true.
TEST(DecodeResponse, OkAsANumber) {
  KernelResult r = decoded(R"~({"ok":1,"cells":[[1]]})~");
  EXPECT_TRUE(r.ok);
}

// A banner replaces "out" as the output and also becomes the only cell of the result.
TEST(DecodeResponse, Banner) {
  KernelResult r = decoded(R"~({"ok":true,"banner":"R 4.2","out":"ignored"})~");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.output, "R 4.2");
  ASSERT_EQ(r.cells.size(), 1u);
  EXPECT_EQ(r.cells[0].text, "R 4.2");
}

// Plot sizes are cut to whole pixels, 720.9 to 720; a size too large for an int, or one that is
// not a number, becomes 0. An answer without cells still gives a 1 × 1 empty block.
TEST(DecodeResponse, PlotVisibleAndOutput) {
  KernelResult plot = decoded(R"~({"ok":true,"plot":"p.png","plotw":720.9,"ploth":460})~");
  EXPECT_EQ(plot.plotPath, "p.png");
  EXPECT_EQ(plot.plotWidth, 720);
  EXPECT_EQ(plot.plotHeight, 460);
  EXPECT_EQ(plot.rows, 1);
  EXPECT_TRUE(plot.cells[0].isEmpty());
  KernelResult hostile = decoded(R"~({"ok":true,"plot":"p.png","plotw":1e300,"ploth":"x","cells":[[1]]})~");
  EXPECT_EQ(hostile.plotWidth, 0);
  EXPECT_EQ(hostile.plotHeight, 0);
  // An empty plot path stays empty.
  EXPECT_EQ(decoded(R"~({"ok":true,"plot":"","cells":[[1]]})~").plotPath, "");
  KernelResult quiet = decoded(R"~({"ok":true,"visible":false,"out":"hi\n","cells":[[1]]})~");
  EXPECT_FALSE(quiet.visible);
  EXPECT_EQ(quiet.output, "hi\n");
  // visible is true when the answer does not mention it.
  EXPECT_TRUE(decoded(R"~({"ok":true,"cells":[[1]]})~").visible);
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// Mutated answers decode to a consistent block or fail with a message.
TEST(DecodeResponseFuzz, MutatedAnswers) {
  // The seeds cover a block with names and output, a plot-only answer and a failure.
  const std::string seeds[] = {
      R"~({"id":1,"ok":true,"cells":[[1,"a",null],[true,{"e":"#N/A"}]],"names":["x","y"],"out":"hi"})~",
      R"~({"ok":true,"plot":"p.png","plotw":720,"ploth":460,"visible":false})~",
      R"~({"ok":false,"error":"boom"})~",
  };
  // JSON punctuation, digits and the first letters of true, false and null, so mutations tend to
  // stay close to JSON.
  const char alphabet[] = "{}[]\",:0123456789.-tfn ";
  // A fixed seed makes every run mutate the same way, so a failing line can be reproduced.
  uint32_t state = 777;
  auto next = [&state] {
    // Linear congruential step; shifting off the low 8 bits drops the low bits, which repeat with
    // short periods.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string line = seeds[round % 3];
    // Up to three edits per round, each replacing or deleting one byte at a random position;
    // editing stops if the line becomes empty.
    for (int e = 0; e < 3 && !line.empty(); ++e) {
      size_t at = next() % line.size();
      if (next() % 2) {
        // sizeof alphabet - 1 leaves out the terminating NUL.
        line[at] = alphabet[next() % (sizeof alphabet - 1)];
      } else {
        line.erase(at, 1);
      }
    }
    KernelResult r;
    std::string err;
    if (decodeResponse(line, &r, &err)) {
      if (r.ok) {
        // Only successful answers with ok set are checked for shape; a decoded failure carries no
        // block to check.
        ASSERT_EQ(size_t(r.rows) * size_t(r.cols), r.cells.size()) << line;
        ASSERT_GE(r.rows, 1) << line;
      }
    } else {
      ASSERT_FALSE(err.empty()) << line;
    }
  }
}

}  // namespace
}  // namespace quern
