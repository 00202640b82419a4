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

const char kStrings[] =
    "<sst count=\"4\"><si><t>007</t></si><si><r><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
    "<rPh><t>ph</t></rPh></si><si/><si><t>=1+1</t></si><t>stray</t></sst>";

TEST_F(XlsxImportTest, CellInputsByType) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>9</v></c>"
      "<c r=\"F1\" t=\"s\"><v>-1</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>abc</t></is></c><c r=\"B2\" t=\"b\"><v>1</v></c>"
      "<c r=\"C2\" t=\"b\"><v>0</v></c><c r=\"D2\" t=\"e\"><v>#N/A</v></c><c r=\"E2\"><v>2.5</v></c>"
      "<c r=\"F2\" t=\"str\"><v>12</v></c><c r=\"G2\" t=\"inlineStr\"><is><t>'x</t></is></c>"
      "<c r=\"H2\" t=\"inlineStr\">\n <is>\n  <r><t>in</t></r>\n  <r><t xml:space=\"preserve\"> line</t></r>\n </is>\n</c>"
      "</row>"
      "<row r=\"3\"><c r=\"A3\"><v>12<!-- c -->3</v></c><c r=\"B3\" t=\"str\"><v>a &amp; b</v></c>"
      "<c r=\"C3\"><f>E2*2</f><v>3</v></c><c><v>5</v></c><c r=\"XFE1\"><v>5</v></c>"
      "<c r=\"A1048577\"><v>5</v></c><c r=\"D3\"/>"
      "<c r=\"E3\"><f>_xlfn.STDEV.S(E2,A3)+LEN(\"_xlfn.\")</f></c><c r=\"F3\"><f>_XLWS.SORT(A3)</f></c></row>",
      {{"xl/sharedStrings.xml", kStrings}});
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  struct Case {
    const char* cell;
    const char* input;
  } cases[] = {
      {"A1", "'007"}, {"B1", "rich ph"}, {"C1", ""}, {"D1", "'=1+1"}, {"E1", ""}, {"F1", ""},
      {"A2", "abc"},  {"B2", "TRUE"},    {"C2", "FALSE"}, {"D2", "#N/A"}, {"E2", "2.5"},
      {"F2", "'12"},  {"G2", "''x"},  {"H2", "in line"},      {"A3", "3"},     {"B3", "a & b"}, {"C3", "=E2*2"},
      {"D3", ""}, {"E3", "=STDEV(E2,A3)+LEN(\"_xlfn.\")"}, {"F3", "=SORT(A3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(sheet.input(at(c.cell)), c.input) << c.cell;
  EXPECT_EQ(sheet.value(at("D1")).text, "=1+1");  // a string cell stays text
  EXPECT_EQ(sheet.value(at("G2")).text, "'x");
  EXPECT_EQ(sheet.value(at("C3")).num, 5);  // recalculated, not the cached value
  EXPECT_TRUE(sheet.value(at("A1")).isText());
  EXPECT_EQ(sheet.usedRows, 3);
  EXPECT_EQ(sheet.usedCols, 8);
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
  EXPECT_EQ(sheet.input(at("A1")), "'=NORM.DIST(1,0,1,FALSE)");
  EXPECT_EQ(sheet.input(at("B1")), "'=_xlfn.NORM.S.DIST(1,FALSE)");
  EXPECT_EQ(sheet.input(at("C1")), "=NORMDIST(1,0,1)");
  EXPECT_EQ(sheet.input(at("D1")), "=NORMSDIST(1)");
  EXPECT_EQ(sheet.input(at("E1")), "'=NORMDIST(1,0,1,A2)");
  EXPECT_EQ(sheet.input(at("F1")), "=1+");  // does not read: shows its error
  EXPECT_TRUE(sheet.value(at("A1")).isText());
  EXPECT_EQ(notes, std::vector<std::string>{
                       "3 formula(s) without an exact equivalent here came in as text -- such as NORM.DIST's "
                       "density form"});
}

// The cells of meaning.xlsx as LibreOffice computes them (cell -> value as
// shown), from meaning_libreoffice.txt.
std::map<std::string, std::string> libreOfficeValues() {
  std::map<std::string, std::string> values;
  bool ok = false;
  std::istringstream lines(readTextFile(std::string(QUERN_TESTDATA) + "/meaning_libreoffice.txt", &ok));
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
                       "3 formula(s) without an exact equivalent here came in as text -- such as NORM.DIST's "
                       "density form",
                   }));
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

TEST_F(XlsxImportTest, SharedFormulaDependentsKeepTheirValues) {
  std::string file = book(
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">1+1</f><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"></f><v>2</v></c></row>");
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, file, &message, &notes)) << message;
  EXPECT_EQ(sheet.input(at("A1")), "=1+1");
  EXPECT_EQ(sheet.input(at("A2")), "2");
  EXPECT_EQ(sheet.input(at("A3")), "2");
  EXPECT_EQ(notes, std::vector<std::string>{
                       "2 shared formula(s) came in as values -- Excel stores those by reference to another cell"});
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
  struct Case {
    std::string file;
    std::string message;
  } cases[] = {
      {path("missing.xlsx"), "cannot read " + path("missing.xlsx")},
      {notZip, notZip + " is not a zip archive"},
      {empty, empty + " is empty"},
      {truncated, truncated + " is not a zip archive"},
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
