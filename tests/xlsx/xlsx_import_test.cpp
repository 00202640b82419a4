#include "xlsx/xlsx_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "base/text_file.h"
#include "xlsx/xlsx_support.h"

namespace quern {
namespace {

using XlsxImportTest = XlsxTest;

// A cell and the input it holds after the import.
struct InputCase {
  const char* cell;
  const char* input;
};

const char kStrings[] =
    "<sst count=\"4\"><si><t>007</t></si><si><r><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
    "<rPh><t>ph</t></rPh></si><si/><si><t>=1+1</t></si><t>stray</t></sst>";

TEST_F(XlsxImportTest, CellInputsByType) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>9</v></c>"
      "<c r=\"F1\" t=\"s\"><v>-1</v></c><c r=\"G1\" t=\"s\"><v/></c><c r=\"H1\" t=\"s\"><v> </v></c>"
      "<c r=\"I1\" t=\"s\"><v>x</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>abc</t></is></c><c r=\"B2\" t=\"b\"><v>1</v></c>"
      "<c r=\"C2\" t=\"b\"><v>0</v></c><c r=\"D2\" t=\"e\"><v>#N/A</v></c><c r=\"E2\"><v>2.5</v></c>"
      "<c r=\"F2\" t=\"str\"><v>12</v></c><c r=\"G2\" t=\"inlineStr\"><is><t>'x</t></is></c>"
      "<c r=\"H2\" t=\"inlineStr\">\n <is>\n  <r><t>in</t></r>\n  <r><t xml:space=\"preserve\"> line</t></r>\n </is>\n</c>"
      "</row>"
      "<row r=\"3\"><c r=\"A3\"><v>12<!-- c -->3</v></c><c r=\"B3\" t=\"str\"><v>a &amp; b</v></c>"
      "<c r=\"C3\"><f>E2*2</f><v>3</v></c><c r=\"XFE1\"><v>5</v></c>"
      "<c r=\"A1048577\"><v>5</v></c><c r=\"D3\"/>"
      "<c r=\"E3\"><f>_xlfn.STDEV.S(E2,A3)+LEN(\"_xlfn.\")</f></c><c r=\"F3\"><f>_XLWS.SORT(A3)</f></c></row>",
      {{"xl/sharedStrings.xml", kStrings}});
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  const InputCase cases[] = {
      {"A1", "'007"}, {"B1", "rich ph"}, {"C1", ""}, {"D1", "'=1+1"}, {"E1", ""}, {"F1", ""},
      {"G1", ""}, {"H1", ""}, {"I1", ""},  // no index: blank, not the first shared string
      {"A2", "abc"},  {"B2", "TRUE"},    {"C2", "FALSE"}, {"D2", "#N/A"}, {"E2", "2.5"},
      {"F2", "'12"},  {"G2", "''x"},  {"H2", "in line"},      {"A3", "3"},     {"B3", "a & b"}, {"C3", "=E2*2"},
      {"D3", ""}, {"E3", "=STDEV(E2,A3)+LEN(\"_xlfn.\")"}, {"F3", "=SORT(A3)"},
  };
  for (const InputCase& c : cases) EXPECT_EQ(sheet.input(at(c.cell)), c.input) << c.cell;
  EXPECT_EQ(sheet.value(at("D1")).text, "=1+1");  // a string cell stays text
  EXPECT_EQ(sheet.value(at("G2")).text, "'x");
  EXPECT_EQ(sheet.value(at("C3")).num, 5);  // recalculated, not the cached value
  EXPECT_TRUE(sheet.value(at("A1")).isText());
  EXPECT_EQ(sheet.usedRows, 3);
  EXPECT_EQ(sheet.usedCols, 8);
}

// A workbook's text cell stays text whatever typing it would make: a date,
// a time, a number, a truth value, an error, a formula, an apostrophe.
TEST_F(XlsxImportTest, TextCellsStayTextWhateverTheyLookLike) {
  const struct {
    const char* text;
    const char* input;
  } cases[] = {
      {"2024-03-01", "'2024-03-01"}, {"14:30", "'14:30"}, {"2024-03-01 14:30:05", "'2024-03-01 14:30:05"},
      {"12", "'12"}, {"-1.5e3", "'-1.5e3"}, {"true", "'true"}, {"#DIV/0!", "'#DIV/0!"}, {"=A1", "'=A1"},
      {"'x", "''x"}, {"plain", "plain"}, {"=", "="}, {"2024-13-45", "2024-13-45"},
  };
  std::string cells;
  for (size_t i = 0; i < std::size(cases); ++i)
    cells += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) +
             "\" t=\"str\"><v>" + cases[i].text + "</v></c><c r=\"B" + std::to_string(i + 1) +
             "\" t=\"inlineStr\"><is><t>" + cases[i].text + "</t></is></c></row>";
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, book(cells), &message)) << message;
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (int32_t col : {0, 1}) {
      const Ref ref{int32_t(i), col};
      EXPECT_EQ(sheet.input(ref), cases[i].input) << cases[i].text;
      EXPECT_TRUE(sheet.value(ref).isText()) << cases[i].text;
      EXPECT_EQ(sheet.value(ref).text, cases[i].text);
    }
  }
}

// A workbook formula the own functions would compute differently comes in as
// text with a note, never as a formula giving another value.
TEST_F(XlsxImportTest, FormulasWithoutAnExactEquivalentArriveAsText) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\"><f>NORM.DIST(1,0,1,FALSE)</f><v>0.24</v></c>"
      "<c r=\"B1\"><f>_xlfn.NORM.S.DIST(1,FALSE)</f></c><c r=\"C1\"><f>NORM.DIST(1,0,1,TRUE)</f></c>"
      "<c r=\"D1\"><f>_xlfn.NORM.S.DIST(1,TRUE)</f></c><c r=\"E1\"><f>NORMDIST(1,0,1,A2)</f></c>"
      "<c r=\"F1\"><f>1+</f></c></row>");
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, file, &message, &notes)) << message;
  EXPECT_EQ(sheet.input(at("A1")), "=NORMDIST(1,0,1,FALSE)");  // the density form is NORMDIST's too
  EXPECT_EQ(sheet.input(at("B1")), "'=_xlfn.NORM.S.DIST(1,FALSE)");
  EXPECT_EQ(sheet.input(at("C1")), "=NORMDIST(1,0,1)");
  EXPECT_EQ(sheet.input(at("D1")), "=NORMSDIST(1)");
  EXPECT_EQ(sheet.input(at("E1")), "=NORMDIST(1,0,1,A2)");
  EXPECT_EQ(sheet.input(at("F1")), "=1+");  // does not read: shows its error
  EXPECT_TRUE(sheet.value(at("B1")).isText());
  EXPECT_EQ(notes, std::vector<std::string>{
                       "1 formula(s) without an exact equivalent here came in as text -- such as NORM.S.DIST's "
                       "density form"});
}

// The cells of meaning.xlsx as LibreOffice computes them (cell -> value as
// shown), from meaning_libreoffice.txt.
std::map<std::string, std::string> libreOfficeValues(const char* file = "meaning_libreoffice.txt") {
  std::map<std::string, std::string> values;
  bool ok = false;
  std::istringstream lines(readTextFile(std::string(QUERN_TESTDATA) + "/" + file, &ok));
  EXPECT_TRUE(ok);
  for (std::string line; std::getline(lines, line);) {
    // "cell D1 =2^3^2 = 64 | fmt BOOLEAN": the value follows the last " = ".
    const size_t name = line.find(' ') + 1, value = line.rfind(" = ") + 3;
    values[line.substr(name, line.find(' ', name) - name)] = line.substr(value, line.find(" | ", value) - value);
  }
  return values;
}

// Formulas written elsewhere either compute here what LibreOffice computes
// (translated where the names or the order of "^" differ) or come in as
// text with a note: a reference to a worksheet that was not read, a defined
// name that is no cells of this one, and formulas whose value the rules of
// the common spreadsheets would change on this data (text compared ignoring
// case, booleans and text in ranges skipped).
TEST_F(XlsxImportTest, FormulasKeepTheirMeaningOrArriveAsText) {
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, std::string(QUERN_TESTDATA) + "/meaning.xlsx", &message, &notes)) << message;
  const std::map<std::string, std::string> reference = libreOfficeValues();
  const struct {
    const char* cell;
    const char* input;  // an apostrophe first: came in as text
  } cases[] = {
      {"D1", "=(2^3)^2"},
      {"D2", "=COVARP(E1:E5,B1:B5)"},
      {"D3", "=SKEWS(B1:B5)"},
      {"D4", "=KURTS(B1:B5)"},
      {"D5", "=TRIMSPACES(\"  a   b  \")"},
      {"D6", "=#N/A"},
      {"D7", "=ISERROR(#NULL!)"},
      {"D8", "=TRUE()"},
      {"D9", "'=SUM(A1:A5)"},  // LibreOffice adds the TRUE, Excel does not, and "3" is text to both
      {"D10", "'=C1=\"yes\""},
      {"D11", "=IF(C1=\"Yes\",1,0)"},
      {"D12", "'=Other!A1*2"},
      {"D13", "'=SUM('My sheet'!A1:B2)"},
      {"D14", "=B1+1"},
      {"D15", "=$B$1*B2"},
      {"D16", "=SUM($B$1:$B$5)"},
      {"D17", "'=Tax*2"},
      {"D18", "'=Pct*2"},
      {"D19", "=(2^(-2))^2"},
      {"D20", "'=A9<1"},
      {"D21", "=SKEWS(E1:E5)+KURTS(E1:E5)"},
      {"D22", "=SUM(B1:B5)"},
      {"D23", "=COUNT(E1:E5)"},
  };
  for (const auto& c : cases) {
    const std::string input = sheet.input(at(c.cell));
    EXPECT_EQ(input, c.input) << c.cell;
    const Value v = sheet.value(at(c.cell));
    if (input[0] == '\'') {
      EXPECT_TRUE(v.isText()) << c.cell;
      continue;
    }
    ASSERT_EQ(reference.count(c.cell), 1u) << c.cell;
    const std::string& want = reference.at(c.cell);
    if (v.isNumber()) {
      EXPECT_NEAR(v.num, std::strtod(want.c_str(), nullptr), 1e-12 * std::fabs(v.num)) << c.cell;
    } else {
      EXPECT_EQ(v.asText(), want) << c.cell;
    }
  }
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "only the first of 3 worksheets was read (Data)",
                       "2 formula(s) referring to another worksheet came in as text -- not read: Other, My sheet",
                       "2 formula(s) using a defined name that is no cells of this worksheet came in as text: "
                       "Tax, Pct",
                       "3 formula(s) without an exact equivalent here came in as text -- such as NORM.S.DIST's "
                       "density form",
                   }));
}

// The distribution, test and model functions of a workbook written for
// Excel (statistics.xlsx) come in as formulas and compute what LibreOffice
// computes, to the 15 digits it shows.
TEST_F(XlsxImportTest, StatisticalFunctionsComputeWhatLibreOfficeComputes) {
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, std::string(QUERN_TESTDATA) + "/statistics.xlsx", &message, &notes)) << message;
  EXPECT_TRUE(notes.empty());
  const std::map<std::string, std::string> reference = libreOfficeValues("statistics_libreoffice.txt");
  ASSERT_EQ(reference.size(), 69u);
  for (const auto& [cell, want] : reference) {
    const std::string input = sheet.input(at(cell.c_str()));
    EXPECT_EQ(input.substr(0, 1), "=") << cell << " " << input;
    const Value v = sheet.value(at(cell.c_str()));
    ASSERT_TRUE(v.isNumber()) << cell << " " << input;
    // LibreOffice's ZTEST with a given sd misses R's value (0.80058513668570763,
    // which this one matches to the last digit) in the eleventh digit.
    const double tolerance = cell == "K62" ? 1e-10 : 1e-14;
    EXPECT_NEAR(v.num, std::strtod(want.c_str(), nullptr), tolerance * std::max(1.0, std::fabs(v.num)))
        << cell << " " << input;
  }
}

TEST_F(XlsxImportTest, KernelFormulasArriveAsText) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\"><f>R(\"system('touch x')\")</f><v>0</v></c>"
      "<c r=\"B1\"><f>1+py(\"1\")</f></c><c r=\"C1\" t=\"s\"><v>0</v></c>"
      "<c r=\"D1\"><f>SUM(1,JULIADF(\"x\",A1:A2))</f></c><c r=\"E1\"><f>SUM(R1C1)</f></c>"
      "<c r=\"F1\" t=\"str\"><v>=R</v></c></row>",
      {{"xl/sharedStrings.xml", "<sst><si><t>=RDF(\"1\")</t></si></sst>"}});
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, file, &message, &notes)) << message;
  EXPECT_EQ(sheet.input(at("A1")), "'=R(\"system('touch x')\")");
  EXPECT_EQ(sheet.input(at("B1")), "'=1+py(\"1\")");
  EXPECT_EQ(sheet.input(at("C1")), "'=RDF(\"1\")");
  EXPECT_EQ(sheet.input(at("D1")), "'=SUM(1,JULIADF(\"x\",A1:A2))");
  EXPECT_EQ(sheet.input(at("E1")), "=SUM(R1C1)");  // a cell named R1C1 is no kernel call
  EXPECT_EQ(sheet.input(at("F1")), "'=R");  // string cells are text
  EXPECT_TRUE(sheet.value(at("A1")).isText());
  EXPECT_EQ(notes, std::vector<std::string>{
                       "3 formula(s) calling R, Python or Julia came in as text -- opening a workbook never "
                       "runs its code"});
}

// A formula filled down or across is written once, at its first cell; each
// other cell names it and gets it moved by its own distance. The values are
// those LibreOffice 7.4 computes for this worksheet (soffice --headless
// --convert-to csv), except E3: LibreOffice moves SUM(A:A)+E1 and gets 12;
// here whole columns are not moved, and the cached 8 stays, with the note.
TEST_F(XlsxImportTest, SharedFormulasReachEveryCellAlive) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>10</v></c>"
      "<c r=\"C1\"><f t=\"shared\" ref=\"C1:D3\" si=\"0\">A1*2+$B$1+B$1+SUM($A1:A$3)</f><v>0</v></c>"
      "<c r=\"D1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>0</v></c>"
      "<c r=\"D2\"><f t=\"shared\" si=\"0\"></f><v>0</v></c>"
      "<c r=\"E2\"><f t=\"shared\" ref=\"E2:E4\" si=\"1\">SUM(A:A)+E1</f><v>7</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"C3\"><f t=\"shared\" si=\"0\"/></c>"
      "<c r=\"E3\"><f t=\"shared\" si=\"1\"/><v>8</v></c><c r=\"F3\"><f t=\"shared\" si=\"7\"/><v>9</v></c>"
      "<c r=\"G3\"><f t=\"shared\" ref=\"G3:G4\" si=\"2\">G2</f><v>0</v></c></row>"
      "<row r=\"4\"><c r=\"G4\"><f t=\"shared\" si=\"2\"/><v>0</v></c>"
      "<c r=\"H4\"><f t=\"shared\" ref=\"H4:H5\" si=\"3\">H3+_xlfn.STDEV.S(A1:A3)</f></c></row>"
      "<row r=\"5\"><c r=\"H5\"><f t=\"shared\" si=\"3\"/></c></row>");
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, file, &message, &notes)) << message;
  struct Case {
    const char* cell;
    const char* input;
    double value;
  } cases[] = {
      {"C1", "=A1*2+$B$1+B$1+SUM($A1:A$3)", 28}, {"D1", "=B1*2+$B$1+C$1+SUM($A1:B$3)", 74},
      {"C2", "=A2*2+$B$1+B$1+SUM($A2:A$3)", 29}, {"D2", "=B2*2+$B$1+C$1+SUM($A2:B$3)", 43},
      {"C3", "=A3*2+$B$1+B$1+SUM($A3:A$3)", 29},
      // Whole columns would move too, and are not read as references here.
      {"E2", "=SUM(A:A)+E1", 0}, {"E3", "8", 8}, {"F3", "9", 9},  // index 7 was never written
      {"G3", "=G2", 0}, {"G4", "=G3", 0},  // G2 is empty
      {"H4", "=H3+STDEV(A1:A3)", 1}, {"H5", "=H4+STDEV(A2:A4)", 1 + 0.70710678118654757},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet.input(at(c.cell)), c.input) << c.cell;
    if (c.cell != std::string("E2")) EXPECT_DOUBLE_EQ(sheet.value(at(c.cell)).num, c.value) << c.cell;
  }
  EXPECT_EQ(notes, std::vector<std::string>{
                       "2 shared formula(s) came in as values -- their formula could not be moved to them"});
}

// The format lets a cell leave out its reference (it follows the cell
// before it) and a row its number (it follows the row before it).
TEST_F(XlsxImportTest, CellsAndRowsWithoutReferencesFollowTheOneBefore) {
  std::string file = book(
      "<row><c><v>1</v></c><c t=\"str\"><v>two</v></c></row>"
      "<row r=\"3\"><c r=\"C3\"><v>3</v></c><c><f>C3+1</f></c></row>"
      "<row><c><v>5</v></c></row>"
      "<row ht=\"30\"><c r=\"B5\"><v>6</v></c><c><v>7</v></c><c r=\"XFD5\"><v>8</v></c><c><v>9</v></c></row>"
      "<row r=\"0\"><c><v>10</v></c></row><row><c><v>11</v></c></row>"
      "<row r=\"9\"><c><v>12</v></c></row>");
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  const InputCase cases[] = {
      {"A1", "1"}, {"B1", "two"}, {"C3", "3"}, {"D3", "=C3+1"}, {"A4", "5"}, {"B5", "6"}, {"C5", "7"},
      {"XFD5", "8"}, {"A9", "12"},
  };
  for (const InputCase& c : cases) EXPECT_EQ(sheet.input(at(c.cell)), c.input) << c.cell;
  EXPECT_EQ(sheet.value(at("D3")).num, 4);
  EXPECT_EQ(sheet.rowHeight(4), 40);
  // Past the last column, and after a row with no place, nothing is placed.
  EXPECT_EQ(sheet.cellCount(), std::size(cases));
}

// XML reads a literal CR LF, or a lone CR, as one line feed; a CR written as
// a character reference stays.
TEST_F(XlsxImportTest, LineEndsInTextAreLineFeeds) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb</t></is></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
      "<c r=\"C1\"><f>\"p\"&amp;\"\r\nq\"</f></c><c r=\"D1\" t=\"str\"><v>x&#13;&#10;y</v></c></row>",
      {{"xl/sharedStrings.xml", "<sst><si><r><t>one\r\n</t></r><r><t>two\rthree</t></r></si></sst>"}});
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  EXPECT_EQ(sheet.input(at("A1")), "a\nb");
  EXPECT_EQ(sheet.input(at("B1")), "one\ntwo\nthree");
  EXPECT_EQ(sheet.value(at("C1")).text, "p\nq");
  EXPECT_EQ(sheet.input(at("D1")), "x\r\ny");
}

// An array formula over a range is one formula at its first cell, spilling
// over the rest; the values cached in the rest would block the spill.
TEST_F(XlsxImportTest, ArrayFormulasSpillFromTheirFirstCell) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c>"
      "<c r=\"C1\"><f t=\"array\" ref=\"C1:E1\" aca=\"false\">TRANSPOSE(A1:A3)</f><v>1</v></c>"
      "<c r=\"D1\"><v>2</v></c><c r=\"E1\" s=\"0\"><v>3</v></c>"
      "<c r=\"F1\"><f t=\"array\" ref=\"F1\">SUM(A1:A3)*2</f><v>12</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\"><v>kept</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row>");
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  EXPECT_EQ(sheet.input(at("C1")), "=TRANSPOSE(A1:A3)");
  EXPECT_EQ(sheet.input(at("D1")), "");
  EXPECT_EQ(sheet.input(at("E1")), "");
  EXPECT_EQ(sheet.value(at("D1")).num, 2);
  EXPECT_EQ(sheet.value(at("E1")).num, 3);
  EXPECT_EQ(sheet.input(at("F1")), "=SUM(A1:A3)*2");
  EXPECT_EQ(sheet.value(at("F1")).num, 12);
  EXPECT_EQ(sheet.input(at("C2")), "kept");
}

// An array formula that comes in as text (it names a worksheet that was not
// read, or has no exact form here) spills nothing: the rest of its area
// keeps the values the workbook cached.
TEST_F(XlsxImportTest, ArrayFormulasArrivingAsTextKeepTheirCachedValues) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c>"
      "<c r=\"C1\"><f t=\"array\" ref=\"C1:E1\">TRANSPOSE(Other!A1:A3)</f><v>1</v></c>"
      "<c r=\"D1\"><v>2</v></c><c r=\"E1\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"C2\"><f t=\"array\" ref=\"C2:C3\">_xlfn.NORM.S.DIST(A1:A2,FALSE)</f><v>0.5</v></c></row>"
      "<row r=\"3\"><c r=\"C3\"><v>0.25</v></c></row>");
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  const InputCase cases[] = {
      {"C1", "'=TRANSPOSE(Other!A1:A3)"}, {"D1", "2"}, {"E1", "3"},
      {"C2", "'=_xlfn.NORM.S.DIST(A1:A2,FALSE)"}, {"C3", "0.25"},
  };
  for (const InputCase& c : cases) EXPECT_EQ(sheet.input(at(c.cell)), c.input) << c.cell;
}

// A long shared string handed from cell to cell stays whole when a cell is
// written twice, or when its stored input is shorter than the string
// (line ends dropped) and so is not one the store keeps once.
TEST_F(XlsxImportTest, LongSharedStringsInRepeatedAndTrimmedCells) {
  const std::string longText(CellStore::kSharedInputBytes + 10, 'w');
  const std::string trimmed(CellStore::kSharedInputBytes - 10, 't');
  std::string cells = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"A1\" t=\"s\"><v>0</v></c>"
                      "<c r=\"A1\" t=\"s\"><v>0</v></c></row>";
  for (int r = 2; r <= 300; ++r)
    cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\" t=\"s\"><v>1</v></c>" +
             "<c r=\"C" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
  std::string file = book(cells, {{"xl/sharedStrings.xml", "<sst><si><t>" + longText + "</t></si><si><t>" + trimmed +
                                                                std::string(40, '\n') + "</t></si></sst>"}});
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  EXPECT_EQ(sheet.input(at("A1")), longText);
  for (int r = 2; r <= 300; ++r) {
    ASSERT_EQ(sheet.input(Ref{r - 1, 1}), trimmed) << r;
    ASSERT_EQ(sheet.input(Ref{r - 1, 2}), longText) << r;
  }
}

// Writers that spell member names with backslashes, or in another case.
TEST_F(XlsxImportTest, MembersAreFoundWhateverTheirSpelling) {
  zip::Entries members = {
      {"xl\\workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
      {"XL/_rels/Workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets\\data.xml\"/></Relationships>"},
      {"xl\\worksheets\\data.xml", "<sheetData><c r=\"A1\" t=\"s\"><v>0</v></c></sheetData>"},
      {"xl/SharedStrings.xml", "<sst><si><t>found</t></si></sst>"},
  };
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, archive("spelled.xlsx", members), &message)) << message;
  EXPECT_EQ(sheet.input(at("A1")), "found");
}

// A workbook with macros is read as any other; the macros are left out.
TEST_F(XlsxImportTest, MacrosAreLeftOutWithANote) {
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, book("<c r=\"A1\"><v>1</v></c>", {{"xl/vbaProject.bin", "\xD0\xCF\x11\xE0"}}),
                         &message, &notes))
      << message;
  EXPECT_EQ(sheet.input(at("A1")), "1");
  EXPECT_EQ(notes, std::vector<std::string>{"the workbook's macros were left out -- they never run here"});
}

const char kStyles[] =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.000;[Red]0.0\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"0%\"/><numFmt numFmtId=\"166\" formatCode=\"#,##0.#0#\"/>"
    "<numFmt numFmtId=\"167\" formatCode=\"0.00000000000000000000\"/><numFmt numFmtId=\"168\" formatCode=\"GENERAL\"/>"
    "</numFmts>"
    "<fonts count=\"4\"><font><sz val=\"11\"/></font><font><b/></font><font/><font><b val=\"0\"/></font>"
    "</fonts><dxfs><dxf><font><b/></font></dxf></dxfs>"
    "<cellStyleXfs><xf numFmtId=\"4\" fontId=\"1\"/></cellStyleXfs>"
    "<cellXfs count=\"12\"><xf numFmtId=\"0\" fontId=\"0\"/>"          // 0: plain
    "<xf numFmtId=\"164\" fontId=\"0\"/>"                                 // 1: 3 decimals
    "<xf numFmtId=\"165\" fontId=\"1\"/>"                                 // 2: 0 decimals, bold
    "<xf numFmtId=\"4\" fontId=\"3\"/>"                                   // 3: 2 decimals, not bold
    "<xf numFmtId=\"14\" fontId=\"2\"><alignment textRotation=\"135\"/></xf>"  // 4: -45
    "<xf numFmtId=\"0\" fontId=\"9\"><alignment textRotation=\"45\"/></xf>"    // 5: 45
    "<xf><alignment textRotation=\"255\"/></xf>"                          // 6: 255
    "<xf numFmtId=\"166\"/><xf numFmtId=\"1\"/><xf numFmtId=\"10\"/>"     // 7, 8, 9
    "<xf numFmtId=\"167\" fontId=\"-1\"/>"                              // 10: capped at 15
    "<xf numFmtId=\"168\" fontId=\"1\"/></cellXfs></styleSheet>";       // 11: general, bold

TEST_F(XlsxImportTest, StylesGiveDecimalsBoldAndRotation) {
  std::string cells = "<row r=\"1\">";
  for (int s = 0; s <= 12; ++s)
    cells += "<c r=\"" + colName(s) + "1\" s=\"" + std::to_string(s) + "\"><v>1</v></c>";
  cells += "<c r=\"A2\" s=\"-3\"><v>1</v></c><c r=\"B2\" s=\"1\"/></row>";
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, book(cells, {{"xl/styles.xml", kStyles}}), &message)) << message;
  struct Case {
    const char* cell;
    int decimals;
    bool bold;
    float rotate;
  } cases[] = {
      {"A1", -1, false, 0}, {"B1", 3, false, 0},  {"C1", 0, true, 0},   {"D1", 2, false, 0},
      {"E1", -1, false, -45}, {"F1", -1, false, 45}, {"G1", -1, false, 255}, {"H1", 3, false, 0},
      {"I1", 0, false, 0},  {"J1", 2, false, 0},  {"K1", 15, false, 0}, {"L1", -1, true, 0},
      {"M1", -1, false, 0}, {"A2", -1, false, 0}, {"B2", 3, false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<Cell> cell = sheet.find(at(c.cell));
    ASSERT_TRUE(cell.has_value()) << c.cell;
    EXPECT_EQ(cell->decimals, c.decimals) << c.cell;
    EXPECT_EQ(cell->bold, c.bold) << c.cell;
    EXPECT_EQ(cell->rotate, c.rotate) << c.cell;
  }
}

// Percent, scientific and grouped codes, custom or built in, arrive as
// those formats with their decimals; signs in quotes or brackets do not count.
TEST_F(XlsxImportTest, NumericFormatCodesBecomeNumberFormats) {
  const struct {
    const char* code;  // nullptr: the built-in id
    int id;
    NumberFormat format;
    int decimals;
  } cases[] = {
      {"0.00E+00", 164, NumberFormat::Scientific, 2}, {"##0.0E+0", 165, NumberFormat::Scientific, 1},
      {"0.0%", 166, NumberFormat::Percent, 1},        {"#,##0.00", 167, NumberFormat::Thousands, 2},
      {"[Red]#,##0;-#,##0", 168, NumberFormat::Thousands, 0}, {"&quot;%&quot;0.0", 169, NumberFormat::General, 1},
      {"0.000\\,0", 170, NumberFormat::General, 3}, {"0.000", 171, NumberFormat::General, 3},
      {nullptr, 11, NumberFormat::Scientific, 2},     {nullptr, 9, NumberFormat::Percent, 0},
      {nullptr, 10, NumberFormat::Percent, 2},        {nullptr, 3, NumberFormat::Thousands, 0},
      {nullptr, 2, NumberFormat::General, 2},
  };
  std::string formats, xfs, cells = "<row r=\"1\">";
  int n = 0;
  for (const auto& c : cases) {
    if (c.code) formats += "<numFmt numFmtId=\"" + std::to_string(c.id) + "\" formatCode=\"" + c.code + "\"/>";
    xfs += "<xf numFmtId=\"" + std::to_string(c.id) + "\" fontId=\"0\"/>";
    cells += "<c r=\"" + colName(n) + "1\" s=\"" + std::to_string(n + 1) + "\"><v>0.5</v></c>";
    ++n;
  }
  cells += "</row>";
  const std::string styles = "<styleSheet><numFmts>" + formats + "</numFmts><fonts><font/></fonts>" +
                             "<cellXfs><xf numFmtId=\"0\" fontId=\"0\"/>" + xfs + "</cellXfs></styleSheet>";
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, book(cells, {{"xl/styles.xml", styles}}), &message)) << message;
  n = 0;
  for (const auto& c : cases) {
    const CellAttrs attrs = sheet.attrs(Ref{0, n++});
    EXPECT_EQ(attrs.format, c.format) << (c.code ? c.code : std::to_string(c.id));
    EXPECT_EQ(attrs.decimals, c.decimals) << (c.code ? c.code : std::to_string(c.id));
  }
}

// Numbers in date and time styles are dates and times here: by the format
// code's letters or the built-in ids, counted in the workbook's own system
// (1900, with its phantom 1900-02-29, or 1904).
TEST_F(XlsxImportTest, DateStylesGiveDates) {
  const std::string styles =
      "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"[$-409]h:mm\\ AM/PM;@\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm\"/><numFmt numFmtId=\"167\" formatCode=\"0 &quot;days&quot;\"/>"
      "<numFmt numFmtId=\"168\" formatCode=\"[Red]d/m/yy\\ h:mm\"/><numFmt numFmtId=\"169\" formatCode=\"mmm\"/>"
      "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/>"
      "<xf numFmtId=\"22\"/><xf numFmtId=\"46\"/><xf numFmtId=\"169\"/><xf numFmtId=\"20\"/></cellXfs></styleSheet>";
  const struct {
    int style;
    const char* value;
    const char* input1900;
    const char* input1904;
  } cases[] = {
      {1, "45352", "2024-03-01", "2028-03-02"},
      {2, "1", "1900-01-01", "1904-01-02"},
      {1, "59", "1900-02-28", "1904-02-29"},
      {1, "60", "60", "1904-03-01"},  // 1900-02-29 never was
      {1, "61", "1900-03-01", "1904-03-02"},
      {1, "45352.5", "2024-03-01 12:00", "2028-03-02 12:00"},  // the time of day is kept
      {3, "0.75", "18:00", "18:00"},
      {3, "1.25", "1900-01-01 06:00", "1904-01-02 06:00"},
      {10, "0.5", "12:00", "12:00"},
      {7, "45352.604224537", "2024-03-01 14:30:05", "2028-03-02 14:30:05"},
      {6, "2.5", "1900-01-02 12:00", "1904-01-03 12:00"},
      {9, "45352", "2024-03-01", "2028-03-02"},
      {4, "1.5", "1.5", "1.5"},  // elapsed time: a duration
      {8, "1.5", "1.5", "1.5"},
      {5, "3", "3", "3"},
      {0, "45352", "45352", "45352"},
  };
  std::string cells;
  for (size_t i = 0; i < std::size(cases); ++i)
    cells += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" s=\"" +
             std::to_string(cases[i].style) + "\"><v>" + cases[i].value + "</v></c></row>";
  cells += "<row r=\"30\"><c r=\"A30\" s=\"1\" t=\"str\"><v>soon</v></c><c r=\"B30\" s=\"1\"><f>A1+1</f><v>3</v></c></row>";
  for (bool date1904 : {false, true}) {
    SCOPED_TRACE(date1904 ? "1904" : "1900");
    const std::string workbook = date1904 ? "<workbook><workbookPr date1904=\"true\"/><sheets/></workbook>"
                                          : "<workbook><workbookPr date1904=\"0\"/><sheets/></workbook>";
    Sheet sheet;
    std::string message;
    ASSERT_TRUE(importXlsx(sheet, book(cells, {{"xl/styles.xml", styles}, {"xl/workbook.xml", workbook}}), &message))
        << message;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Ref ref{int32_t(i), 0};
      const std::string want = date1904 ? cases[i].input1904 : cases[i].input1900;
      EXPECT_EQ(sheet.input(ref), want) << cases[i].value << " in style " << cases[i].style;
      EXPECT_EQ(sheet.value(ref).date != DateKind::None, want != cases[i].value) << want;
    }
    EXPECT_EQ(sheet.input(at("A30")), "soon");
    EXPECT_EQ(sheet.input(at("B30")), "=A1+1");
  }
}

TEST_F(XlsxImportTest, SizesPanesAndDefaults) {
  std::string before =
      "<sheetViews><sheetView><pane xSplit=\"2\" ySplit=\"1\" topLeftCell=\"C2\" state=\"frozen\"/>"
      "</sheetView></sheetViews><sheetFormatPr defaultColWidth=\"10\" defaultRowHeight=\"15\"/>"
      "<cols><col min=\"2\" max=\"4\" width=\"10\"/><col min=\"6\" width=\"0\"/><col min=\"0\" width=\"5\"/>"
      "<col min=\"16383\" max=\"20000\" width=\"8\"/><col min=\"3\" max=\"3\" width=\"2\"/>"
      "<col min=\"4\" max=\"2\" width=\"9\"/></cols>";
  std::string file = book("<row r=\"5\" ht=\"30\"/><row r=\"6\" ht=\"1\"/><row r=\"1048577\" ht=\"30\"/>"
                          "<row r=\"0\" ht=\"30\"/>",
                          {}, before);
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  EXPECT_EQ(sheet.colWidth(1), 75);
  EXPECT_EQ(sheet.colWidth(2), 24);  // a later span wins; 19 pixels is below the sheet's limit
  EXPECT_EQ(sheet.colWidth(3), 75);
  EXPECT_EQ(sheet.colWidths.count(4), 0u);
  EXPECT_EQ(sheet.colWidths.count(5), 0u);
  EXPECT_EQ(sheet.colWidth(16382), 61);
  EXPECT_EQ(sheet.colWidth(16383), 61);
  EXPECT_EQ(sheet.colWidths.size(), 5u);  // B to D, XFC and XFD; nothing past the last column
  EXPECT_EQ(sheet.rowHeight(4), 40);
  EXPECT_EQ(sheet.rowHeight(5), 12);  // the sheet's own lower limit
  EXPECT_EQ(sheet.rowHeights.size(), 2u);
  EXPECT_EQ(sheet.freezeCols, 2);
  EXPECT_EQ(sheet.freezeRows, 1);
  EXPECT_EQ(sheet.defaultColWidth, 75);
  EXPECT_EQ(sheet.defaultRowHeight, 20);
}

TEST_F(XlsxImportTest, PaneThatIsNotFrozenIsIgnored) {
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, book("", {}, "<pane xSplit=\"2\" ySplit=\"1\" state=\"split\"/>"), &message));
  EXPECT_EQ(sheet.freezeCols, 0);
  EXPECT_EQ(sheet.freezeRows, 0);
}

TEST_F(XlsxImportTest, WorkbookChoosesTheFirstSheet) {
  struct Case {
    const char* target;
    const char* member;
  } cases[] = {
      {"/xl/worksheets/data.xml", "xl/worksheets/data.xml"},
      {"worksheets/data.xml", "xl/worksheets/data.xml"},
      {"xl/worksheets/data.xml", "xl/worksheets/data.xml"},
      {"worksheets/none.xml", "xl/worksheets/sheet1.xml"},
  };
  for (const Case& c : cases) {
    zip::Entries members = {
        {"xl/workbook.xml",
         "<workbook><sheets><sheet name=\"Q&amp;A\" sheetId=\"3\" r:id=\"rId7\"/><sheet name=\"B\" r:id=\"rId1\"/>"
         "<x:sheet name=\"C\" r:id=\"rId2\"></x:sheet></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId7\" Target=\"") + c.target + "\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<sheetData><c r=\"A1\"><v>1</v></c></sheetData>"},
        {"xl/worksheets/data.xml", "<sheetData><c r=\"A1\"><v>2</v></c></sheetData>"},
    };
    Sheet sheet;
    std::string message;
    std::vector<std::string> notes;
    ASSERT_TRUE(importXlsx(sheet, archive("three.xlsx", members), &message, &notes)) << message;
    EXPECT_EQ(sheet.input(at("A1")), c.member == std::string("xl/worksheets/data.xml") ? "2" : "1") << c.target;
    EXPECT_EQ(notes, std::vector<std::string>{"only the first of 3 worksheets was read (Q&A)"});
  }
}

TEST_F(XlsxImportTest, FailuresLeaveTheSheetAlone) {
  std::string notZip = write("plain.xlsx", "just some text, long enough to be no zip archive at all");
  std::string empty = write("empty.xlsx", "");
  std::string noSheet = archive("nosheet.xlsx", {{"xl/workbook.xml", "<workbook/>"}});
  // A real workbook cut short: the central directory is gone.
  std::string whole = member(book("<c r=\"A1\"><v>1</v></c>"), "xl/worksheets/sheet1.xml");
  bool ok = false;
  std::string bytes = readTextFile(path("book.xlsx"), &ok);
  std::string truncated = write("truncated.xlsx", bytes.substr(0, bytes.size() / 2));
  // The central directory's first record damaged.
  std::string damagedBytes = bytes;
  damagedBytes[damagedBytes.find("PK\x01\x02")] = 'X';
  std::string damaged = write("damaged.xlsx", damagedBytes);
  // Office keeps a password-protected workbook in an OLE compound file, the
  // encrypted package in a stream named EncryptedPackage; an .xls file is one
  // too, without that stream.
  const std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  std::string streamName;
  for (char c : std::string("EncryptedPackage")) streamName += {c, '\0'};
  std::string encrypted = write("locked.xlsx", ole + streamName + std::string(512, '\0'));
  std::string oldFormat = write("old.xlsx", ole + std::string(1024, '\0'));
  struct Case {
    std::string file;
    std::string message;
  } cases[] = {
      {path("missing.xlsx"), "cannot read " + path("missing.xlsx")},
      {notZip, notZip + " is not a zip archive"},
      {empty, empty + " is empty"},
      {truncated, truncated + " is not a zip archive"},
      {damaged, damaged + ": malformed central directory"},
      {encrypted, encrypted + " is encrypted with a password -- save a copy without the password to open it here"},
      {oldFormat, oldFormat + " is an Excel 97-2003 workbook or another Office file, not .xlsx -- save it as .xlsx "
                              "to open it here"},
      {noSheet, noSheet + ": no worksheet inside"},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.setInput(at("A1"), "kept");
    sheet.path = "kept.qusheet";
    std::string message;
    EXPECT_FALSE(importXlsx(sheet, c.file, &message)) << c.file;
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(sheet.input(at("A1")), "kept");
    EXPECT_EQ(sheet.path, "kept.qusheet");
  }
  EXPECT_NE(whole, "(missing)");
}

TEST_F(XlsxImportTest, ReplacesTheSheetKeepingItsSettings) {
  Sheet sheet;
  sheet.setInput(at("Z9"), "old");
  sheet.path = "old.qusheet";
  sheet.decimals = 3;
  sheet.autoRecalc = false;
  sheet.defaultColWidth = 120;
  sheet.defaultRowHeight = 30;
  sheet.dirty = false;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, book("<c r=\"A1\"><v>1</v></c><c r=\"A2\"><f>A1*2</f></c>"), &message));
  EXPECT_EQ(sheet.input(at("Z9")), "");
  EXPECT_EQ(sheet.path, "");
  EXPECT_EQ(sheet.decimals, -1);
  EXPECT_FALSE(sheet.autoRecalc);
  EXPECT_TRUE(sheet.dirty);
  EXPECT_EQ(sheet.defaultColWidth, 120);
  EXPECT_EQ(sheet.defaultRowHeight, 30);
  EXPECT_EQ(sheet.value(at("A2")).num, 2);  // recalculated even with automatic recalculation off
}

TEST_F(XlsxImportTest, HostileMembersNeverCrash) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "<si/>";
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<is><r>";
  // 200,000 spans over every column would be 3 billion widths set one by one.
  std::string columns = "<cols>";
  for (int i = 0; i < 200000; ++i) columns += "<col min=\"1\" max=\"16384\" width=\"" + std::to_string(i % 9 + 1) + "\"/>";
  columns += "</cols>";
  struct Case {
    const char* what;
    std::string cells;
    std::string strings;
    std::string a1;
    std::string before = "";  // what comes before the sheet data
  } cases[] = {
      {"huge counts", "<c r=\"A1\" t=\"s\"><v>99999999999999999999</v></c>",
       "<sst count=\"99999999999999999999\" uniqueCount=\"-5\"><si><t>x</t></si></sst>", ""},
      {"many strings", "<c r=\"A1\" t=\"s\"><v>99999</v></c><c r=\"B1\" t=\"s\"><v>100000</v></c>", many, ""},
      {"unterminated", "<c r=\"A1\"><v>7</v></c><c r=\"B1\"><v>8</v", "", "7"},
      {"deep nesting", "<c r=\"A1\" t=\"inlineStr\">" + nested + "<t>deep</t>", "", "deep"},
      {"huge style index", "<c r=\"A1\" s=\"99999999999999999999\"><v>1</v></c>", "", "1"},
      {"repeated whole-sheet columns", "<c r=\"A1\"><v>1</v></c>", "", "1", columns},
      // Room for 17 billion cells would be 275 GB.
      {"a dimension over the whole sheet", "<c r=\"A1\"><v>1</v></c>", "", "1", "<dimension ref=\"A1:XFD1048576\"/>"},
      {"a dimension without cells", "", "", "", "<dimension ref=\"A1:D100\"/>"},
      {"open quote", "<c r=\"A1\"><v>1</v></c><c r=\"B1 t=\"s\"><v>1</v></c>", "", "1"},
  };
  for (const Case& c : cases) {
    zip::Entries members;
    if (!c.strings.empty()) members.push_back({"xl/sharedStrings.xml", c.strings});
    members.push_back({"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"99999999999\" fontId=\"1e99\">"});
    Sheet sheet;
    std::string message;
    ASSERT_TRUE(importXlsx(sheet, book(c.cells, members, c.before), &message)) << c.what << ": " << message;
    EXPECT_EQ(sheet.input(at("A1")), c.a1) << c.what;
    EXPECT_LT(sheet.store().bytes(), size_t(1) << 20) << c.what;
    if (c.before == columns) {
      EXPECT_EQ(sheet.colWidth(kMaxCol), 24);  // the last span: 2 characters, at least 24
    }
  }
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// Random damage to the members of real workbooks, and to their archive bytes:
// every import must come back, with a sheet or with a message.
TEST_F(XlsxImportTest, SurvivesDamagedWorkbooks) {
  std::mt19937 random(20261213);
  const std::string marks = "<>\"'&/=;#x:0123456789 \n";
  for (const char* fixture : {"gnumeric.xlsx", "libreoffice.xlsx", "openpyxl.xlsx"}) {
    zip::Entries original;
    std::string message;
    ASSERT_TRUE(zip::read(std::string(QUERN_TESTDATA) + "/" + fixture, &original, &message)) << message;
    for (int round = 0; round < 150; ++round) {
      zip::Entries entries = original;
      for (int hits = 1 + int(random() % 4); hits > 0; --hits) {
        std::string& data = entries[random() % entries.size()].data;
        if (data.empty()) continue;
        size_t at = random() % data.size();
        switch (random() % 4) {
          case 0: data.resize(at); break;
          case 1: data.insert(at, 1, marks[random() % marks.size()]); break;
          case 2: data.erase(at, random() % 64); break;
          default: data.insert(at, data.substr(random() % data.size(), random() % 200)); break;
        }
      }
      Sheet sheet;
      std::string file = archive("damaged.xlsx", entries);
      if (!importXlsx(sheet, file, &message)) {
        EXPECT_FALSE(message.empty());
      }
      // The archive itself cut or flipped.
      bool ok = false;
      std::string bytes = readTextFile(file, &ok);
      if (round % 2) bytes.resize(random() % bytes.size());
      else bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
      write("damaged.xlsx", bytes);
      if (!importXlsx(sheet, file, &message)) {
        EXPECT_FALSE(message.empty());
      }
    }
  }
}

}  // namespace
}  // namespace quern
