#include "files/delimited.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "json/json.h"
#include "sheet/sheet.h"
#include "base/text_file.h"
#include "support/file_limit.h"
#include "support/refs.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

using Grid = std::map<std::string, std::string>;  // cell name -> input

Grid inputsOf(const Sheet& sheet) {
  Grid grid;
  sheet.forEachCell([&](const Ref& ref, const Cell& cell) {
    if (!cell.input.empty()) grid[refName(ref)] = cell.input;
  });
  return grid;
}

using testing::at;

TEST(GuessDelimiter, Table) {
  struct Case {
    std::string path, sample;
    char expected;
  } cases[] = {
      {"data.csv", "a;b;c", ';'},
      {"data.csv", "a,b;c", ','},
      {"data.csv", "a\tb", '\t'},
      {"data.tsv", "x", '\t'},
      {"data.txt", "", ','},
      {"data.tsv", "", '\t'},
      {"DATA.TSV", "a,b", ','},
      {".tsv", "", ','},  // a bare extension is no name
      {"data.tab", "", '\t'},
      {"data.tab", "x", '\t'},
      {"data.tab", "a,b", ','},
      {"data.csv", "a\tb,c", ','},  // tie goes to the comma
      {"data.csv", "a\tb\tc;d;e", ';'},
      {"data.csv", "a\tb\tc;d", '\t'},
      {"data.csv", "x", ','},
      {"", "a;b", ';'},
      {"", "a\t\"b,c,d\"", ','},  // quotes are not looked into
  };
  for (const Case& c : cases)
    EXPECT_EQ(guessDelimiter(c.path, c.sample), c.expected) << c.path << " | " << c.sample;
}

// The parser through pasteBlock: every field is typed as it stands.
TEST(PasteBlock, ParsesFieldsRowsAndQuotes) {
  struct Case {
    std::string text;
    char d;
    Grid cells;
  } cases[] = {
      {"a,\"b,c\",d\n", ',', {{"A1", "a"}, {"B1", "b,c"}, {"C1", "d"}}},
      {"\"two\nlines\",x", ',', {{"A1", "two\nlines"}, {"B1", "x"}}},
      {"\"say \"\"hi\"\"\"", ',', {{"A1", "say \"hi\""}}},
      {"a\nb\r\nc\rd", ',', {{"A1", "a"}, {"A2", "b"}, {"A3", "c"}, {"A4", "d"}}},
      {"a\n\nb\n", ',', {{"A1", "a"}, {"A3", "b"}}},
      {"ab\"c\",x", ',', {{"A1", "ab\"c\""}, {"B1", "x"}}},
      {"\"ab\"cd", ',', {{"A1", "abcd"}}},
      {"\"open, to the end\nstill", ',', {{"A1", "open, to the end\nstill"}}},
      {"\xEF\xBB\xBF" "a;b", ';', {{"A1", "a"}, {"B1", "b"}}},
      {" a , b ", ',', {{"A1", " a "}, {"B1", " b "}}},
      {"a\tb,c", '\t', {{"A1", "a"}, {"B1", "b,c"}}},
      {"a|b", '|', {{"A1", "a"}, {"B1", "b"}}},
      {"a\"b\"c", '"', {{"A1", "a"}, {"B1", "b"}, {"C1", "c"}}},
      {"\"q\"\r\n\"r\"\r\n", ',', {{"A1", "q"}, {"A2", "r"}}},
      {",,c", ',', {{"C1", "c"}}},
      {"\"x\r\ny\"", ',', {{"A1", "x\r\ny"}}},
      {"=1+2,'3", ',', {{"A1", "=1+2"}, {"B1", "'3"}}},
      {"", ',', {}},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.autoRecalc = false;
    pasteBlock(sheet, Ref{}, c.text, c.d);
    EXPECT_EQ(inputsOf(sheet), c.cells) << c.text;
    EXPECT_FALSE(sheet.autoRecalc);
  }
}

TEST(PasteBlock, EmptyFieldsClearCellsAndOriginShifts) {
  Sheet sheet;
  sheet.setInput(at("C3"), "old");
  sheet.setInput(at("D3"), "old");
  pasteBlock(sheet, at("B3"), "x\t\ty", 0);
  EXPECT_EQ(inputsOf(sheet), (Grid{{"B3", "x"}, {"D3", "y"}}));
  EXPECT_TRUE(sheet.autoRecalc);
}

TEST(PasteBlock, GuessesFromTheFirstLine) {
  Sheet sheet;
  pasteBlock(sheet, Ref{}, "a;b\nc\td\te,f", 0);
  EXPECT_EQ(inputsOf(sheet), (Grid{{"A1", "a"}, {"B1", "b"}, {"A2", "c\td\te,f"}}));
}

TEST(PasteBlock, DropsWhatFallsOffTheSheet) {
  Sheet sheet;
  pasteBlock(sheet, Ref{kMaxRow, kMaxCol - 1}, "a\tb\tc\nd\te", '\t');
  EXPECT_EQ(inputsOf(sheet), (Grid{{"XFC1048576", "a"}, {"XFD1048576", "b"}}));
}

using ImportTest = testing::ScratchDirTest;

TEST_F(ImportTest, FormulasArriveAsTextAndEmptyFieldsKeepCells) {
  Sheet sheet;
  sheet.setInput(at("B1"), "kept");
  std::string message = "untouched";
  ASSERT_TRUE(importDelimited(sheet, write("f.csv", "=SUM(A1:A3),,x\n1,2\n"), Ref{}, 0, &message));
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(inputsOf(sheet), (Grid{{"A1", "'=SUM(A1:A3)"}, {"B1", "kept"}, {"C1", "x"}, {"A2", "1"},
                                   {"B2", "2"}}));
  EXPECT_EQ(sheet.value(at("A1")).text, "=SUM(A1:A3)");
  EXPECT_EQ(sheet.value(at("A2")).num, 1);
  EXPECT_TRUE(sheet.autoRecalc);
}

// ISO dates and times in a file arrive as date values with their text as
// the input; written out as values they are ISO again, whatever format or
// date pattern the sheet shows them with.
TEST_F(ImportTest, IsoDatesAndTimesArriveAsDateValues) {
  write("d.csv",
        "day,at,when,not\n2024-03-01,14:30,2024-03-01T14:30:05,2024-02-30\n"
        "\"1899-12-30\",00:00:00.5,2024-03-01 00:00,2024-3-1\n");
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importDelimited(sheet, path("d.csv"), Ref{}, 0, &message)) << message;
  const struct {
    const char* ref;
    const char* input;
    DateKind kind;
    double serial;
  } cells[] = {
      {"A2", "2024-03-01", DateKind::Date, 45352},
      {"B2", "14:30", DateKind::Time, 14.5 / 24},
      {"C2", "2024-03-01T14:30:05", DateKind::DateTime, 45352 + 52205 / 86400.0},
      {"D2", "2024-02-30", DateKind::None, 0},  // no such day: text
      {"A3", "1899-12-30", DateKind::Date, 0},
      {"B3", "00:00:00.5", DateKind::Time, 0.5 / 86400},
      {"C3", "2024-03-01 00:00", DateKind::DateTime, 45352},
      {"D3", "2024-3-1", DateKind::None, 0},  // not ISO: text
  };
  for (const auto& c : cells) {
    const Value v = sheet.value(at(c.ref));
    EXPECT_EQ(sheet.input(at(c.ref)), c.input) << c.ref;
    EXPECT_EQ(v.date, c.kind) << c.ref;
    EXPECT_EQ(v.isNumber(), c.kind != DateKind::None) << c.ref;
    if (v.isNumber()) {
      EXPECT_DOUBLE_EQ(v.num, c.serial) << c.ref;
    }
  }
  sheet.dateFormat = "dd.mm.yyyy";
  sheet.edit(at("C2")).format = NumberFormat::Date;
  ASSERT_TRUE(exportDelimited(sheet, path("out.csv"), ',', true, &message)) << message;
  EXPECT_EQ(contents("out.csv"),
            "day,at,when,not\n2024-03-01,14:30,2024-03-01,2024-02-30\n"
            "1899-12-30,00:00:00.5,2024-03-01 00:00,2024-3-1\n");
}

TEST_F(ImportTest, GuessesFromTheFirstLineAfterTheMark) {
  Sheet sheet;
  ASSERT_TRUE(importDelimited(sheet, write("g.txt", "\xEF\xBB\xBF" "a;b,c;d\r\n1;2\r\n"), Ref{}, 0, nullptr));
  EXPECT_EQ(inputsOf(sheet), (Grid{{"A1", "a"}, {"B1", "b,c"}, {"C1", "d"}, {"A2", "1"}, {"B2", "2"}}));
  Sheet tabs;
  ASSERT_TRUE(importDelimited(tabs, write("t.tsv", "a b\tc\n"), at("B2"), 0, nullptr));
  EXPECT_EQ(inputsOf(tabs), (Grid{{"B2", "a b"}, {"C2", "c"}}));
}

// Every stored cell as input, value kind, number and text.
std::map<std::string, std::string> cellsOf(const Sheet& sheet, const Ref& skip) {
  std::map<std::string, std::string> cells;
  sheet.forEachCell([&](const Ref& ref, const Cell& cell) {
    if (ref.row == skip.row && ref.col == skip.col) return;
    cells[refName(ref)] = cell.input + " | " + std::to_string(int(cell.value.kind)) + " " +
                          std::to_string(cell.value.num) + " " + cell.value.text;
  });
  return cells;
}

// An empty sheet is filled in bulk, with inputs pointing into the file's
// bytes; a sheet with cells field by field. Both must store the same cells,
// whatever the quoting, and the bulk-filled sheet must edit as any other.
TEST_F(ImportTest, BulkFillMatchesFieldByField) {
  std::string text = "\xEF\xBB\xBF" "id,\"na\"\"me\",note,n\r\n";
  text += "1,plain,\"quoted, with comma\",1.50\r\n";
  text += "2,\"multi\nline\",=A1+1,-0\n";
  text += "3,TRUE,#n/a,\"1,234\"\n";
  text += "4,\"x\"tail,'lead,1e3\r";  // a lone carriage return ends a row too
  text += "5," + std::string(300, 'L') + ",\"" + std::string(260, 'q') + "\",\n";
  text += ",,,\n\n";
  for (int r = 0; r < 150000; ++r) text += std::to_string(r) + ",item" + std::to_string(r % 97) + "\n";
  text += "a,b,c,d,e,f,g\n";  // wider than the sample: stored one by one
  text += "\"unterminated,at the end";
  const std::string file = write("awkward.csv", text);

  Sheet bulk;
  ASSERT_TRUE(importDelimited(bulk, file, Ref{}, 0, nullptr));
  Sheet byField;
  const Ref far = at("Z1");
  byField.setInput(far, "x");
  ASSERT_TRUE(importDelimited(byField, file, Ref{}, 0, nullptr));
  EXPECT_EQ(cellsOf(bulk, far), cellsOf(byField, far));
  EXPECT_EQ(bulk.cellCount() + 1, byField.cellCount());
  EXPECT_EQ(bulk.usedRows, byField.usedRows);
  EXPECT_EQ(bulk.usedCols, 7);
  EXPECT_EQ(bulk.input(at("B1")), "na\"me");
  EXPECT_EQ(bulk.input(at("C3")), "'=A1+1");
  EXPECT_EQ(bulk.input(at("B6")), std::string(300, 'L'));
  EXPECT_TRUE(std::signbit(bulk.value(at("D3")).num));
  EXPECT_EQ(bulk.value(at("C4")).kind, Value::Kind::Error);
  EXPECT_TRUE(bulk.dirty);

  // Edits after a bulk fill: replacing, clearing and a formula over it, and
  // enough churn to compact the pool under the remaining inputs.
  bulk.setInput(at("D2"), "=D2");
  bulk.setInput(at("E2"), "=SUM(A9:A150008)");
  EXPECT_EQ(bulk.value(at("E2")).num, 149999.0 * 150000 / 2);
  const size_t before = bulk.store().bytes();
  bulk.autoRecalc = false;
  for (int r = 148999; r >= 8; --r) bulk.clearCell(Ref{r, 0, false, false});
  EXPECT_LT(bulk.store().bytes(), before);  // the pool was compacted
  EXPECT_EQ(bulk.input(at("A149009")), "149000");
  EXPECT_EQ(bulk.input(at("B149009")), "item" + std::to_string(149000 % 97));
  EXPECT_EQ(bulk.input(at("C2")), "quoted, with comma");
  EXPECT_EQ(bulk.value(at("D2")).kind, Value::Kind::Error);
}

TEST_F(ImportTest, EmptyFileImportsNothing) {
  Sheet sheet;
  EXPECT_TRUE(importDelimited(sheet, write("e.csv", ""), Ref{}, 0, nullptr));
  EXPECT_EQ(sheet.cellCount(), 0u);
}

TEST_F(ImportTest, UnreadableFile) {
  Sheet sheet;
  sheet.autoRecalc = false;
  for (const std::string& p : {path("missing.csv"), dir_.string()}) {
    std::string message;
    EXPECT_FALSE(importDelimited(sheet, p, Ref{}, 0, &message));
    EXPECT_EQ(message, "cannot read " + p);
    EXPECT_FALSE(sheet.autoRecalc);
  }
}

// Where the package's expected parse disagrees with its own CSV file: the
// phone number in location_coordinates.json is not the one in the CSV.
const std::map<std::string, std::string> kUpstreamSlips = {
    {"location_coordinates/1234567890", "2095257564"}};

// Every csv-spectrum file parses to its JSON twin: the first row is the
// header, each later row one object keyed by it (a lone object is one row).
TEST(CsvSpectrum, MatchesTheExpectedParses) {
  std::string dir = std::string(QUERN_TESTDATA) + "/csv-spectrum";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/csvs")) {
    std::string stem = entry.path().stem().string();
    bool ok = false;
    std::string expected = readTextFile(dir + "/json/" + stem + ".json", &ok);
    ASSERT_TRUE(ok) << stem;
    json::Value rows;
    std::string err;
    ASSERT_TRUE(json::parse(expected, &rows, &err)) << stem << ": " << err;
    if (rows.kind == json::Value::Kind::Object) {
      json::Value one = rows;
      rows = json::Value();
      rows.items.push_back(one);
    }
    Sheet sheet;
    ASSERT_TRUE(importDelimited(sheet, entry.path().string(), Ref{}, 0, nullptr)) << stem;
    ASSERT_EQ(sheet.usedRows, int32_t(rows.items.size()) + 1) << stem;
    for (size_t r = 0; r < rows.items.size(); ++r) {
      const auto& members = rows.items[r].members;
      ASSERT_EQ(sheet.usedCols, int32_t(members.size())) << stem;
      for (size_t c = 0; c < members.size(); ++c) {
        EXPECT_EQ(sheet.input(Ref{0, int32_t(c)}), members[c].first) << stem;
        std::string want = members[c].second.text;
        auto slip = kUpstreamSlips.find(stem + "/" + want);
        if (slip != kUpstreamSlips.end()) want = slip->second;
        EXPECT_EQ(sheet.input(Ref{int32_t(r) + 1, int32_t(c)}), want)
            << stem << " row " << r + 1 << " col " << c;
      }
    }
    ++files;
  }
  EXPECT_EQ(files, 12);
}

using ExportTest = testing::ScratchDirTest;

TEST_F(ExportTest, ValuesAndFormulasWithQuoting) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.decimals = 1;
  sheet.setInput(at("A1"), "a,b");
  sheet.setInput(at("B1"), "say \"hi\"");
  sheet.setInput(at("C1"), "two\nlines");
  sheet.setInput(at("A2"), "2.25");
  sheet.setInput(at("B2"), "3.14159");
  sheet.edit(at("B2")).decimals = 3;
  sheet.setInput(at("C2"), "cr\rhere");
  sheet.setInput(at("D3"), "'=x");
  std::string message = "untouched";
  ASSERT_TRUE(exportDelimited(sheet, path("v.csv"), ',', true, &message));
  EXPECT_EQ(message, "untouched");
  // Values as shown: 2.25 to one place is 2.3, halfway away from zero as ROUND does.
  EXPECT_EQ(contents("v.csv"),
            "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\n"
            "2.3,3.142,\"cr\rhere\",\n"
            ",,,=x\n");
  ASSERT_TRUE(exportDelimited(sheet, path("f.csv"), ',', false, nullptr));
  EXPECT_EQ(contents("f.csv"),
            "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\n"
            "2.25,3.14159,\"cr\rhere\",\n"
            ",,,'=x\n");
  ASSERT_TRUE(exportDelimited(sheet, path("s.txt"), ';', true, nullptr));
  EXPECT_EQ(contents("s.txt").substr(0, 4), "a,b;");
}

// Values with automatic decimals leave in the shortest text that reads back
// as the same number; decimals a user chose are written as shown, with every
// digit of a large number.
TEST_F(ExportTest, AutomaticDecimalsReadBackExactly) {
  Sheet sheet;
  sheet.setInput(at("A1"), "12345678901234");
  sheet.setInput(at("A2"), "=0.1+0.2");
  sheet.setInput(at("A3"), "1e70");
  sheet.edit(at("A3")).decimals = 2;
  sheet.setInput(at("A4"), "=-0");
  sheet.setInput(at("A5"), "2.5");
  sheet.setInput(at("A6"), "1e21");
  sheet.recalc();
  const std::string want =
      "12345678901234\n0.30000000000000004\n"
      "10000000000000000725314363815292351261583744096465219555182101554790400.00\n0\n2.5\n1e+21\n";
  ASSERT_TRUE(exportDelimited(sheet, path("v.csv"), ',', true, nullptr));
  EXPECT_EQ(contents("v.csv"), want);
  // A copy of values takes every number in full, its decimals or not.
  EXPECT_EQ(copyBlock(sheet, Range{at("A1"), at("A6")}, true),
            "12345678901234\n0.30000000000000004\n1e+70\n0\n2.5\n1e+21\n");
  Sheet back;
  ASSERT_TRUE(importDelimited(back, path("v.csv"), Ref{}, ',', nullptr));
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(back.value(Ref{r, 0}).num, sheet.value(Ref{r, 0}).num) << r;
}

TEST_F(ExportTest, FormulasOfASpilledBlock) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.setInput(at("A1"), "=SEQ()");
  Spill spill;
  spill.area = Range{at("A1"), at("A3")};
  spill.rows = 3;
  spill.cols = 1;
  spill.values = {Value::number(1), Value::number(1.5), Value::string("x,y")};
  sheet.spills[cellKey(at("A1"))] = spill;
  sheet.rebuildSpillIndex();
  sheet.rebuildBounds();
  sheet.edit(at("A2")).bold = true;  // an attribute-only cell shows the spilled value
  ASSERT_TRUE(exportDelimited(sheet, path("f.csv"), ',', false, nullptr));
  EXPECT_EQ(contents("f.csv"), "=SEQ()\n1.5\n\"x,y\"\n");
}

TEST_F(ExportTest, EmptySheetWritesEmptyFile) {
  Sheet sheet;
  write("e.csv", "old contents");
  ASSERT_TRUE(exportDelimited(sheet, path("e.csv"), ',', true, nullptr));
  EXPECT_EQ(contents("e.csv"), "");
}

TEST_F(ExportTest, CannotWrite) {
  Sheet sheet;
  for (const std::string& p : {path("no/dir/out.csv"), dir_.string()}) {
    std::string message;
    EXPECT_FALSE(exportDelimited(sheet, p, ',', true, &message));
    EXPECT_EQ(message, "cannot write " + p);
  }
}

// Runs in a child: an export cut short by the file size limit reports the
// failure and leaves the previous file whole.
void exportUnderSizeLimit(const std::string& target) {
  testing::limitFileSize(8192);
  Sheet sheet;
  sheet.autoRecalc = false;
  for (int r = 0; r < 5000; ++r) sheet.setInput(Ref{r, 0}, "row " + std::to_string(r));
  std::string message;
  bool saved = exportDelimited(sheet, target, ',', true, &message);
  bool ok = false;
  bool kept = readTextFile(target, &ok) == "precious\n";
  std::exit(!saved && message == "cannot write " + target && kept ? 0 : 1);
}

TEST_F(ExportTest, FailedWriteKeepsPreviousFile) {
  std::string p = write("keep.csv", "precious\n");
  EXPECT_EXIT(exportUnderSizeLimit(p), ::testing::ExitedWithCode(0), "");
}

TEST_F(ExportTest, RoundTripsThroughImport) {
  Sheet sheet;
  sheet.autoRecalc = false;
  const char* texts[] = {"plain", "a,b", "\"q\"", "multi\nline", "cr\r\nlf", "  spaced ", "tab\there", "ünï"};
  for (int i = 0; i < 8; ++i) sheet.setInput(Ref{i / 3, i % 3}, texts[i]);
  ASSERT_TRUE(exportDelimited(sheet, path("r.csv"), ',', false, nullptr));
  Sheet back;
  ASSERT_TRUE(importDelimited(back, path("r.csv"), Ref{}, ',', nullptr));
  EXPECT_EQ(inputsOf(back), inputsOf(sheet));
}

TEST(CopyBlock, ExactRectangleWithTabs) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.setInput(at("B2"), "x\ty");
  sheet.setInput(at("C2"), "5");
  sheet.setInput(at("B3"), "'=1");
  EXPECT_EQ(copyBlock(sheet, Range{at("D4"), at("B2")}, true),
            "\"x\ty\"\t5\t\n'=1\t\t\n\t\t\n");
  EXPECT_EQ(copyBlock(sheet, Range{at("B3"), at("B3")}, false), "'=1\n");
  EXPECT_EQ(copyBlock(sheet, Range{at("Z9"), at("Z9")}, true), "\n");
}

// A mark at the very start would be taken for the text's byte-order mark.
TEST(CopyBlock, FirstFieldOpeningWithAByteOrderMarkIsQuoted) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.setInput(at("A1"), "\xEF\xBB\xBFx");
  sheet.setInput(at("B1"), "\xEF\xBB\xBFy");
  std::string block = copyBlock(sheet, Range{at("A1"), at("B1")}, false);
  EXPECT_EQ(block, "\"\xEF\xBB\xBFx\"\t\xEF\xBB\xBFy\n");
  Sheet other;
  pasteBlock(other, Ref{}, block, '\t');
  EXPECT_EQ(inputsOf(other), inputsOf(sheet));
}

TEST(CopyBlock, PastesBackTheSame) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.setInput(at("A1"), "a\"b");
  sheet.setInput(at("B1"), "=1+1");
  sheet.setInput(at("A2"), "line\nbreak");
  std::string block = copyBlock(sheet, Range{at("A1"), at("B2")}, false);
  Sheet other;
  other.autoRecalc = false;
  pasteBlock(other, at("C3"), block, 0);
  EXPECT_EQ(inputsOf(other), (Grid{{"C3", "a\"b"}, {"D3", "=1+1"}, {"C4", "line\nbreak"}}));
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// Clipboard text is tab-separated whatever else it holds; one line without
// a tab is one cell, as it stands unless it is one quoted field.
TEST(PasteClipboard, TabsOnlyAndOneLineIsOneCell) {
  struct Case {
    std::string text;
    Grid cells;
  } cases[] = {
      {"Hello, world\n", {{"A1", "Hello, world"}}},
      {"Smith, John\tLondon, UK\n", {{"A1", "Smith, John"}, {"B1", "London, UK"}}},
      {"a;b;c", {{"A1", "a;b;c"}}},
      {"\"Hello\" he said", {{"A1", "\"Hello\" he said"}}},
      {"\"a \"\"b\"\"\"\n", {{"A1", "a \"b\""}}},
      {"\"x\"\"\r\n", {{"A1", "\"x\"\""}}},
      {"=1+2", {{"A1", "=1+2"}}},
      {"p\tq\n\tr\n", {{"A1", "p"}, {"B1", "q"}, {"B2", "r"}}},
      {"1,2\n3,4\n", {{"A1", "1,2"}, {"A2", "3,4"}}},
      {"\"two\nlines\"\t'7\n", {{"A1", "two\nlines"}, {"B1", "'7"}}},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.autoRecalc = false;
    pasteClipboard(sheet, Ref{}, c.text);
    EXPECT_EQ(inputsOf(sheet), c.cells) << c.text;
  }
}

// Whatever a cell holds, its copy pastes back as the same input: alone (one
// line) and in a block with its neighbours.
TEST(PasteClipboard, ACopyPastesBackTheSameInputs) {
  const std::string inputs[] = {
      "plain", "Hello, world", "a\tb", "say \"hi\"", "\"", "\"\"", "\"quoted\"", "two\nlines",
      "cr\ronly", "crlf\r\nin", "'007", "'TRUE", "'=PY(\"1\")", "=1+2", "  padded  ", "a;b", "\"open",
      "\xEF\xBB\xBF" "marked", "\t", "end\"", "\\", "\xC3\xA9t\xC3\xA9",
  };
  Sheet block;
  block.autoRecalc = false;
  int32_t row = 0;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    Sheet one;
    one.autoRecalc = false;
    one.setInput(Ref{}, input);
    Sheet back;
    back.autoRecalc = false;
    pasteClipboard(back, at("C3"), copyBlock(one, Range{Ref{}, Ref{}}, false));
    EXPECT_EQ(back.input(at("C3")), input);
    EXPECT_EQ(back.cellCount(), 1u);
    block.setInput(Ref{row, 0}, input);
    block.setInput(Ref{row, 2}, input);
    ++row;
  }
  Sheet back;
  back.autoRecalc = false;
  pasteClipboard(back, Ref{}, copyBlock(block, Range{Ref{}, Ref{row - 1, 2}}, false));
  EXPECT_EQ(inputsOf(back), inputsOf(block));
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// A copy of values types back as the same values: a text that would type
// as something else keeps an apostrophe, numbers go in full.
TEST(CopyBlock, ValuesTypeBackAsTheSameValues) {
  struct Case {
    std::string input;
    int decimals;
    std::string field;
  } cases[] = {
      {"'=PY(\"1\")", -1, "\"'=PY(\"\"1\"\")\""}, {"'007", -1, "'007"},     {"'TRUE", -1, "'TRUE"},
      {"'false", -1, "'false"},           {"'#N/A", -1, "'#N/A"},    {"''x", -1, "''x"},
      {"'1e3", -1, "'1e3"},               {"' 42", -1, "' 42"},      {"'50%", -1, "'50%"},
      {"'=", -1, "="},                    {"plain", -1, "plain"},    {"=\"=1+1\"", -1, "'=1+1"},
      {"=1/3", 2, "0.3333333333333333"},  {"2.5", 0, "2.5"},         {"=2>1", -1, "TRUE"},
      {"=1/0", -1, "#DIV/0!"},            {"=-0", 3, "0"},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.setInput(at("A1"), c.input);
    if (c.decimals >= 0) sheet.edit(at("A1")).decimals = c.decimals;
    sheet.recalc();
    const std::string block = copyBlock(sheet, Range{at("A1"), at("A1")}, true);
    EXPECT_EQ(block, c.field + "\n") << c.input;
    Sheet back;
    pasteClipboard(back, Ref{}, block);
    const Value want = sheet.value(at("A1")), got = back.value(at("A1"));
    EXPECT_EQ(got.kind, want.kind) << c.input;
    EXPECT_EQ(got.text, want.text) << c.input;
    if (!want.isError()) {
      EXPECT_EQ(got.num, want.num) << c.input;
    }
  }
  // A spilled value has no input of its own: a copy of inputs takes it as
  // it would type back too.
  Sheet sheet;
  sheet.setInput(at("A1"), "'=1");
  sheet.setInput(at("A2"), "'=2");
  sheet.setInput(at("B1"), "=TRANSPOSE(A1:A2)");
  EXPECT_EQ(copyBlock(sheet, Range{at("B1"), at("C1")}, false), "=TRANSPOSE(A1:A2)\t'=2\n");
}

}  // namespace
}  // namespace quern
