/*
 * Checks the export of a Sheet to a spreadsheet zip package. Each test builds a sheet through
 * setInput, edit, frozen panes, sizes or hand-made spills, calls exportXlsx, then reads the
 * archive back with memberNames, member and sheetData and compares the XML text exactly, or
 * reimports it with importXlsx and compares cells. The optional notes vector gets one line per
 * kind of loss: kernel-backed cells, formulas without an exact equivalent, and embedded plots.
 * Several tests overwrite the same output path and export the same sheet twice to see how a change
 * alters the written rows.
 */
#include "xlsx/xlsx_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/text_file.h"
#include "xlsx/xlsx_import.h"
#include "xlsx/xlsx_support.h"

namespace quern {
namespace {

using XlsxExportTest = XlsxTest;

// The declaration that starts every XML member, so exact comparisons prepend it to each expected
// body.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The main spreadsheet namespace, used as the default namespace of worksheet, workbook, styles and
// shared strings.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the r: prefix namespace and as the stem of every relationship Type, such as kRel
// + "/worksheet".
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The package-relationships namespace, used only as the root namespace of the .rels members.
const std::string kPkg = "http://schemas.openxmlformats.org/package/2006/relationships";

// Returns entry names in archive order, because tests compare the whole sequence and index into
// it. A failed read is recorded without stopping the test, so the caller's comparison fails too.
std::vector<std::string> memberNames(const std::string& file) {
  zip::Entries entries;
  std::string message;
  EXPECT_TRUE(zip::read(file, &entries, &message)) << message;
  std::vector<std::string> names;
  for (const zip::Entry& e : entries) names.push_back(e.name);
  return names;
}

// The sheetData of a workbook's worksheet.
std::string sheetData(const std::string& file) {
  // Uses the fixture's member helper to get the worksheet XML for a plain string search.
  std::string ws = member(file, "xl/worksheets/sheet1.xml");
  // The empty sheet writes an open and a close tag, not a self-closing element, so both finds
  // succeed and an empty string results.
  size_t from = ws.find("<sheetData>"), to = ws.find("</sheetData>");
  // The sentinel can never match expected rows, so a worksheet without the tag pair shows up as a
  // mismatch, not a crash.
  if (from == std::string::npos || to == std::string::npos) return "(no sheetData)";
  // 11 is the length of "<sheetData>"; with the tag at index 100 and the close at 150, the rows
  // are the 39 characters from index 111.
  return ws.substr(from + 11, to - from - 11);
}

TEST(EscapeXml, Table) {
  // Both quote kinds, ampersand and both angle brackets become entities, in one pass with no
  // double escaping.
  EXPECT_EQ(escapeXml("a\"b&c'd<e>f"), "a&quot;b&amp;c&apos;d&lt;e&gt;f");
  // The explicit length of 15 keeps the leading NUL in the string. Controls other than tab, LF and
  // CR are dropped, while DEL and the two-byte é pass through.
  EXPECT_EQ(escapeXml(std::string("x\0\x01\x08\t\n\x0b\x0c\r\x0e\x1f\x7f\xc3\xa9", 15)),
            "x\t\n\r\x7f\xc3\xa9");
}

// XML takes only well-formed UTF-8 without surrogates, U+FFFE and U+FFFF:
// anything else becomes U+FFFD, so a text cut inside a character (LEFT counts
// bytes) still makes a well-formed workbook.
TEST(EscapeXml, OnlyCharactersXmlAllows) {
  // The UTF-8 bytes of U+FFFD, the replacement character each bad sequence becomes.
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3", "caf" + r},                       // cut after the lead byte
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},        // whole characters pass
      {"\xE2\x82", r + r},                          // cut three-byte form
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xED\xA0\x80", r},                          // a surrogate
      {"\xEF\xBF\xBE\xEF\xBF\xBF", r + r},              // U+FFFE, U+FFFF
      {"\xC0\xAF", r},                              // overlong "/"
      {"\xF4\x90\x80\x80", r},                      // past U+10FFFF
      {"\x80x\xFF", r + "x" + r},                    // stray bytes
      {"\xC2\x85", "\xC2\x85"},                        // C1 controls are allowed
  };
  // PrintToString shows the input's raw bytes in escaped form when a case fails.
  for (const auto& [in, out] : cases) EXPECT_EQ(escapeXml(in), out) << ::testing::PrintToString(in);
}

// styleIndex(decimals, bold, rotate) gives 0 to the default look and the next free index to each
// new look, in order of first use; rotation is compared after rounding.
TEST(StyleList, IndexesInOrderOfFirstUse) {
  StyleList list;
  EXPECT_EQ(list.styleIndex(-1, false, 0), 0);
  // 0.4 rounds to 0, so this is still the default style.
  EXPECT_EQ(list.styleIndex(-1, false, 0.4f), 0);
  EXPECT_EQ(list.styleIndex(2, true, 0), 1);
  EXPECT_EQ(list.styleIndex(2, false, 0), 2);
  // 0.2 rounds to 0, so this repeats the look first given index 1.
  EXPECT_EQ(list.styleIndex(2, true, 0.2f), 1);
  EXPECT_EQ(list.styleIndex(-1, false, 44.6f), 3);
  // 44.6 and 45 both round to 45 and share index 3.
  EXPECT_EQ(list.styleIndex(-1, false, 45), 3);
  // Only non-default looks are stored, so three entries back indexes 1 to 3.
  EXPECT_EQ(list.styles.size(), 3u);
}

TEST_F(XlsxExportTest, EmptySheetWritesTheFixedMembers) {
  Sheet sheet;
  // path() places the file in the fixture's scratch directory.
  std::string file = path("empty.xlsx");
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(exportXlsx(sheet, file, &message, &notes)) << message;
  EXPECT_TRUE(notes.empty());
  // With no strings, drawings or media, these six members are the whole package, in this order.
  EXPECT_EQ(memberNames(file), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                                         "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                                         "xl/worksheets/sheet1.xml"}));
  // With nothing frozen, the sheetView holds no pane element. The default sizes written here come
  // from the Sheet's own defaults, converted as in SizesAndPanes.
  EXPECT_EQ(member(file, "xl/worksheets/sheet1.xml"),
            kDecl + ("<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                     "\"><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"></sheetView></sheetViews>"
                     "<sheetFormatPr defaultRowHeight=\"19.50\" defaultColWidth=\"13.00\"/><sheetData></sheetData>"
                     "</worksheet>"));
  // Only the workbook, worksheet and styles parts get Override entries; rels and other XML fall
  // back to the two Defaults.
  EXPECT_EQ(member(file, "[Content_Types].xml"),
            kDecl + std::string(
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                        "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
                        "officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/"
                        "sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                        "worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>"));
  EXPECT_EQ(member(file, "_rels/.rels"),
            kDecl + ("<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                     "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
  // A sheet without a path is named "untitled".
  EXPECT_EQ(member(file, "xl/workbook.xml"),
            kDecl + ("<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                     "\"><sheets><sheet name=\"untitled\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
  EXPECT_EQ(member(file, "xl/_rels/workbook.xml.rels"),
            kDecl + ("<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                     "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRel +
                     "/styles\" Target=\"styles.xml\"/></Relationships>"));
  // The styles hold two fonts, the second bold for bold cells, and the two fills a reader expects,
  // none and gray125. A single cellXfs entry means no cell needed a style.
  EXPECT_EQ(member(file, "xl/styles.xml"),
            kDecl + ("<styleSheet xmlns=\"" + kMain +
                     "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/>"
                     "<sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill>"
                     "<patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
                     "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
                     "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                     "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
                     "fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle "
                     "name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"));
}

TEST_F(XlsxExportTest, CellsValuesAndFormulas) {
  Sheet sheet;
  // With autoRecalc off, the values are computed once by the recalc call below, after every input
  // is set.
  sheet.autoRecalc = false;
  sheet.setInput(at("A1"), "1");
  sheet.setInput(at("A2"), "2");
  sheet.setInput(at("A3"), "3");
  sheet.setInput(at("A4"), "=SUM(A1:A3)");
  sheet.setInput(at("A5"), "=R(\"1+1\")");
  sheet.setInput(at("B1"), "a<b");
  sheet.setInput(at("B2"), "a<b");
  sheet.setInput(at("B3"), "=\"x\"&\"y\"");
  sheet.setInput(at("C1"), "TRUE");
  sheet.setInput(at("C2"), "=1/0");
  sheet.setInput(at("C3"), "3.14159265358979");
  sheet.setInput(at("C4"), "'12");
  sheet.recalc();
  std::string file = path("cells.xlsx");
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(exportXlsx(sheet, file, &message, &notes)) << message;
  // The R cell's value depends on whether a kernel ran, so the expected tail is built from its
  // current value: an error is written with t="e", anything else as a plain value.
  std::string kernelValue = sheet.value(at("A5")).isError()
                                ? " t=\"e\"><v>" + sheet.value(at("A5")).text + "</v>"
                                : "><v>" + sheet.value(at("A5")).asText() + "</v>";
  // B1 and B2 hold the same text and both point at shared string 0. TRUE becomes t="b" 1, =1/0
  // keeps its formula with a cached error, a text formula gets t="str", '12 is stored as the text
  // 12 at index 1, and A5 has no <f> element.
  EXPECT_EQ(sheetData(file),
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"b\"><v>1</v></c>"
            "</row><row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"e\">"
            "<f>1/0</f><v>#DIV/0!</v></c></row><row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\" t=\"str\">"
            "<f>&quot;x&quot;&amp;&quot;y&quot;</f><v>xy</v></c><c r=\"C3\"><v>3.14159265358979</v></c></row>"
            "<row r=\"4\"><c r=\"A4\"><f>SUM(A1:A3)</f><v>6</v></c><c r=\"C4\" t=\"s\"><v>1</v></c></row>"
            "<row r=\"5\"><c r=\"A5\"" + kernelValue + "</c></row>");
  EXPECT_EQ(member(file, "xl/sharedStrings.xml"),
            kDecl + ("<sst xmlns=\"" + kMain +
                     "\" count=\"2\" uniqueCount=\"2\"><si><t xml:space=\"preserve\">a&lt;b</t></si>"
                     "<si><t xml:space=\"preserve\">12</t></si></sst>"));
  EXPECT_EQ(notes, std::vector<std::string>{
                       "1 kernel-backed cell(s) were written as values -- Excel cannot run R, Python or Julia"});
  // The shared strings get the next relationship id, after the worksheet's rId1 and the styles'
  // rId2.
  EXPECT_NE(member(file, "xl/_rels/workbook.xml.rels").find(
                "<Relationship Id=\"rId3\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"),
            std::string::npos);
  EXPECT_NE(member(file, "[Content_Types].xml")
                .find("<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-"
                      "officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"),
            std::string::npos);
  // Index 5 held the worksheet in the empty package, so the shared strings are placed before it.
  EXPECT_EQ(memberNames(file)[5], "xl/sharedStrings.xml");
}

TEST_F(XlsxExportTest, StylesFromDecimalsBoldAndRotation) {
  Sheet sheet;
  sheet.autoRecalc = false;
  struct Case {
    const char* cell;
    int decimals;
    bool bold;
    float rotate;
  } cases[] = {
      {"A1", 2, true, 0}, {"A2", 2, false, 0}, {"A3", -1, false, 45}, {"A4", -1, false, -45},
      {"A5", -1, false, 120}, {"A6", 0, false, 0}, {"A7", 20, false, 200}, {"A8", -1, false, 0},
  };
  for (const Case& c : cases) {
    sheet.setInput(at(c.cell), "1");
    CellAttrs& cell = sheet.edit(at(c.cell));
    cell.decimals = c.decimals;
    cell.bold = c.bold;
    cell.rotate = c.rotate;
  }
  sheet.recalc();
  std::string file = path("styles.xlsx");
  std::string message;
  // The notes pointer is left out here; this export does not collect notes.
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  std::string styles = member(file, "xl/styles.xml");
  // Custom number formats are numbered from 164 in order of first use. Two decimals gives 0.00 and
  // zero decimals gives 0, while 20 decimals gives only fifteen zeros.
  EXPECT_NE(styles.find("<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/>"
                        "<numFmt numFmtId=\"165\" formatCode=\"0\"/>"
                        "<numFmt numFmtId=\"166\" formatCode=\"0.000000000000000\"/></numFmts>"),
            std::string::npos)
      << styles;
  // Bold sets fontId 1 with applyFont. A rotation of -45 is written as 135 and 120 as 90, while
  // A7's 200 is written as 0 yet still carries an alignment element, so its style differs from the
  // default. A8 has every default and needs no entry, which leaves 8 entries.
  EXPECT_NE(styles.find(
                "<cellXfs count=\"8\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
                "applyFont=\"1\"/>"
                "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
                "<alignment textRotation=\"45\"/></xf>"
                "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
                "<alignment textRotation=\"135\"/></xf>"
                "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
                "<alignment textRotation=\"90\"/></xf>"
                "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
                "applyAlignment=\"1\"><alignment textRotation=\"0\"/></xf></cellXfs>"),
            std::string::npos)
      << styles;
  // Style indexes follow the first-use order of A1 to A7; A8 has no s attribute.
  EXPECT_EQ(sheetData(file),
            "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" s=\"2\"><v>1</v></c></row>"
            "<row r=\"3\"><c r=\"A3\" s=\"3\"><v>1</v></c></row><row r=\"4\"><c r=\"A4\" s=\"4\"><v>1</v></c></row>"
            "<row r=\"5\"><c r=\"A5\" s=\"5\"><v>1</v></c></row><row r=\"6\"><c r=\"A6\" s=\"6\"><v>1</v></c></row>"
            "<row r=\"7\"><c r=\"A7\" s=\"7\"><v>1</v></c></row><row r=\"8\"><c r=\"A8\"><v>1</v></c></row>");
}

TEST_F(XlsxExportTest, SheetDecimalsStyleEveryCellWithoutItsOwn) {
  Sheet sheet;
  // Sheet-wide decimals apply to every cell without its own setting, so A1 gets a decimals-1
  // style.
  sheet.decimals = 1;
  sheet.setInput(at("A1"), "1");
  sheet.edit(at("B2")).bold = true;  // attributes without input still count
  std::string file = path("decimals.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  // B2 has no input and is not written here, although it is bold.
  EXPECT_EQ(sheetData(file), "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>");
  sheet.setInput(at("B3"), "x");
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  // Once B3 has input, B2 is written as an empty cell carrying its bold style 2. B3, text without
  // its own decimals, shares A1's sheet style 1.
  EXPECT_EQ(sheetData(file),
            "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row><row r=\"2\"><c r=\"B2\" s=\"2\"></c></row>"
            "<row r=\"3\"><c r=\"B3\" s=\"1\" t=\"s\"><v>0</v></c></row>");
}

// Pixel sizes become worksheet units: a row height is multiplied by 0.75, so 26 becomes 19.50 and
// 20 becomes 15.00. A column width becomes (px − 5) / 7, so 96 becomes 13.00, 24 becomes 2.71 and
// 68 becomes 9.00.
TEST_F(XlsxExportTest, SizesAndPanes) {
  struct Case {
    int rows, cols;
    const char* pane;
  } cases[] = {
      {1, 0, "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomRight\" state=\"frozen\"/>"},
      {0, 2, "<pane xSplit=\"2\" topLeftCell=\"C1\" activePane=\"bottomRight\" state=\"frozen\"/>"},
      {3, 1, "<pane xSplit=\"1\" ySplit=\"3\" topLeftCell=\"B4\" activePane=\"bottomRight\" state=\"frozen\"/>"},
      {0, 0, ""},
  };
  // The pane names the frozen counts as xSplit and ySplit, leaves out a zero split, and points
  // topLeftCell at the first unfrozen cell, for example B4 for three rows and one column.
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.setInput(at("D5"), "1");
    sheet.setColWidth(0, 96);
    sheet.setColWidth(2, 24);
    sheet.setColWidth(9, 50);  // past the used columns: not written
    sheet.setRowHeight(1, 26);
    sheet.defaultColWidth = 68;
    sheet.defaultRowHeight = 20;
    sheet.freezeRows = c.rows;
    sheet.freezeCols = c.cols;
    std::string file = path("sizes.xlsx");
    std::string message;
    // Each case overwrites the same path, so every comparison sees only the latest export.
    ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
    // Row 2 has a custom height but no cells and is still written, as an empty row.
    EXPECT_EQ(member(file, "xl/worksheets/sheet1.xml"),
              kDecl + ("<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                       "\"><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">" + c.pane +
                       "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15.00\" "
                       "defaultColWidth=\"9.00\"/><cols><col min=\"1\" max=\"1\" width=\"13.00\" "
                       "customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"2.71\" customWidth=\"1\"/></cols>"
                       "<sheetData><row r=\"2\" ht=\"19.50\" customHeight=\"1\"></row><row r=\"5\"><c r=\"D5\">"
                       "<v>1</v></c></row></sheetData></worksheet>"));
  }
}

// The sheet name is the path's last component, with backslashes also taken as separators and
// everything after the last dot dropped. A name starting with its only dot keeps it. Each of * ? [
// ] : becomes a space, and the result is cut to 31 characters, counted as characters: sixteen é
// become fifteen, or 30 bytes.
TEST_F(XlsxExportTest, SheetNames) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/data/sales.2024.qusheet", "sales.2024"},
      {"/data/.hidden", ".hidden"},
      {"/data/a*b?c[d]e:f.qusheet", "a b c d e f"},
      {"C:\\x\\y\\q\\r.csv", "r"},
      {"/data/1234567890123456789012345678901234567890.qusheet", "1234567890123456789012345678901"},
      {"/data/\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.qusheet",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9"},
      {"/data/.qusheet", ".qusheet"},
      {"/data/x&y.qusheet", "x&amp;y"},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.path = c.path;
    std::string file = path("names.xlsx");
    std::string message;
    ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
    std::string wb = member(file, "xl/workbook.xml");
    // The name is compared in escaped form, so x&y appears as x&amp;y.
    EXPECT_NE(wb.find(std::string("<sheet name=\"") + c.name + "\" sheetId"), std::string::npos) << c.path << wb;
  }
}

TEST_F(XlsxExportTest, ExactSpillsLeaveTheirCellsToTheReader) {
  Sheet sheet;
  sheet.setInput(at("A1"), "1");
  sheet.setInput(at("B1"), "2");
  sheet.setInput(at("C1"), "=TRANSPOSE(A1:B1)");
  sheet.recalc();
  // Guards the premise: without a spill the rest of the test would not exercise spills.
  ASSERT_TRUE(sheet.inSpill(at("C2"))) << "TRANSPOSE no longer spills";
  std::string file = path("spill.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  // An exact spill is written as an array formula over its whole area with only the anchor's
  // value; the unstyled spilled cell C2 is left out.
  EXPECT_EQ(sheetData(file),
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"C1\"><f t=\"array\" ref=\"C1:C2\">TRANSPOSE(A1:B1)</f>"
            "<v>1</v></c></row>");
  sheet.decimals = 2;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  // Once every cell has a style, C2 is written as an empty, self-closing styled cell so its format
  // survives, still without a value.
  EXPECT_EQ(sheetData(file),
            "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>2</v></c><c r=\"C1\" s=\"1\">"
            "<f t=\"array\" ref=\"C1:C2\">TRANSPOSE(A1:B1)</f><v>1</v></c></row><row r=\"2\"><c r=\"C2\" s=\"1\"/></row>");
  Sheet back;
  ASSERT_TRUE(importXlsx(back, file, &message)) << message;
  EXPECT_EQ(back.input(at("C1")), "=TRANSPOSE(A1:B1)");
  // The reader recomputes the array formula, so C2 gets its value back from the spill.
  EXPECT_EQ(back.value(at("C2")).num, 2);  // spilled again
}

TEST_F(XlsxExportTest, InexactSpillsWriteEveryValue) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.setInput(at("A1"), "=R(\"c(1,2)\")");
  // The kernel's array as recalculation would have placed it.
  Spill spill;
  // The spill is built by hand: the area, the dimensions and the values row by row, with the
  // anchor first.
  spill.area = Range{at("A1"), at("A2")};
  spill.rows = 2;
  spill.cols = 1;
  spill.values = {Value::number(1), Value::string("two")};
  // Spills are keyed by the anchor's cellKey.
  sheet.spills[cellKey(at("A1"))] = spill;
  sheet.edit(at("A1"));
  // The anchor shows the first value, as recalculation would have left it.
  sheet.setComputedValue(at("A1"), Value::number(1));
  // Both rebuilds are needed after writing the spills map directly, so lookups and the used area
  // include A2.
  sheet.rebuildSpillIndex();
  sheet.rebuildBounds();
  std::string file = path("kernel.xlsx");
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(exportXlsx(sheet, file, &message, &notes)) << message;
  // Without an exact formula, each spilled value is written as a plain cell, and the text in A2
  // becomes shared string 0.
  EXPECT_EQ(sheetData(file),
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>");
  // One note for the kernel-backed anchor.
  EXPECT_EQ(notes.size(), 1u);
}


// Makes a kernel-backed anchor whose spill shows a picture from png over the area from anchor to
// to, with no values. The two rebuilds let the export find the spill and its extent.
void addPlot(Sheet* sheet, const std::string& anchor, const std::string& to, const std::string& png) {
  sheet->setInput(at(anchor), "=R(\"plot(1)\")");
  Spill spill;
  spill.area = Range{at(anchor), at(to)};
  spill.plotPath = png;
  sheet->spills[cellKey(at(anchor))] = spill;
  sheet->rebuildSpillIndex();
  sheet->rebuildBounds();
}

TEST_F(XlsxExportTest, PlotsBecomePictures) {
  Sheet sheet;
  sheet.autoRecalc = false;
  // write() creates the PNG in the scratch directory and returns its path; the second plot points
  // at a file that never exists.
  addPlot(&sheet, "B2", "D6", write("plot.png", kOnePixelPng));
  addPlot(&sheet, "F2", "G3", path("deleted.png"));
  std::string file = path("plot.xlsx");
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(exportXlsx(sheet, file, &message, &notes)) << message;
  // Pictures add the worksheet's rels, a drawing with its own rels and the media, after the
  // worksheet.
  EXPECT_EQ(memberNames(file),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                      "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml",
                                      "xl/worksheets/_rels/sheet1.xml.rels", "xl/drawings/drawing1.xml",
                                      "xl/drawings/_rels/drawing1.xml.rels", "xl/media/image1.png"}));
  // The image bytes are copied unchanged.
  EXPECT_EQ(member(file, "xl/media/image1.png"), kOnePixelPng);
  // Both anchors count as kernel cells, but only the readable PNG is counted as a picture.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "2 kernel-backed cell(s) were written as values -- Excel cannot run R, Python or Julia",
                       "1 plot(s) embedded as pictures"}));
  // Anchor positions are zero-based, and to is one past the area: B2:D6 runs from column 1, row 1
  // to column 4, row 6.
  EXPECT_EQ(member(file, "xl/drawings/drawing1.xml"),
            kDecl + std::string(
                        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor "
                        "editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1"
                        "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0"
                        "</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr>"
                        "<xdr:cNvPr id=\"1\" name=\"plot 1\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                        "r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>"
                        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
                        "</xdr:twoCellAnchor></xdr:wsDr>"));
  EXPECT_EQ(member(file, "xl/drawings/_rels/drawing1.xml.rels"),
            kDecl + ("<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                     "/image\" Target=\"../media/image1.png\"/></Relationships>"));
  // The chain runs worksheet rels, drawing, drawing rels, image, each found through rId1 of its
  // own rels.
  EXPECT_EQ(member(file, "xl/worksheets/_rels/sheet1.xml.rels"),
            kDecl + ("<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                     "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>"));
  std::string ws = member(file, "xl/worksheets/sheet1.xml");
  EXPECT_NE(ws.find("</sheetData><drawing r:id=\"rId1\"/></worksheet>"), std::string::npos);
  std::string types = member(file, "[Content_Types].xml");
  // PNG gets a Default content type by extension, and the drawing an Override.
  EXPECT_NE(types.find("<Default Extension=\"png\" ContentType=\"image/png\"/><Override PartName=\"/xl/drawings/"
                       "drawing1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
                       "</Types>"),
            std::string::npos);
}

TEST_F(XlsxExportTest, OnlyMissingPicturesWriteNoDrawing) {
  Sheet sheet;
  sheet.autoRecalc = false;
  // Neither a missing nor an empty PNG produces a picture.
  addPlot(&sheet, "B2", "D6", path("deleted.png"));
  addPlot(&sheet, "F2", "G3", write("empty.png", ""));
  std::string file = path("noplot.xlsx");
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(exportXlsx(sheet, file, &message, &notes)) << message;
  // No picture was usable, so no drawing members are added to the fixed six.
  EXPECT_EQ(memberNames(file).size(), 6u);
  // Only the note for the two kernel-backed anchors remains.
  EXPECT_EQ(notes.size(), 1u);  // the kernel-backed anchors, no picture note
}

TEST_F(XlsxExportTest, FailedWriteKeepsThePreviousFile) {
  Sheet sheet;
  sheet.setInput(at("A1"), "new");
  std::string message;
  std::string dirPath = path("adir");
  std::filesystem::create_directory(dirPath);
  // A directory as the target makes the export fail with a message naming the path.
  EXPECT_FALSE(exportXlsx(sheet, dirPath, &message));
  EXPECT_EQ(message, "cannot write " + dirPath);
  std::string missing = path("no/such/dir.xlsx");
  // A missing parent directory fails the same way.
  EXPECT_FALSE(exportXlsx(sheet, missing, &message));
  EXPECT_EQ(message, "cannot write " + missing);
  // Root ignores directory permissions, so the read-only case runs only for other users.
  if (::geteuid() != 0) {
    std::string locked = path("locked");
    std::filesystem::create_directory(locked);
    std::string old = locked + "/old.xlsx";
    std::ofstream(old) << "previous";
    ::chmod(locked.c_str(), 0555);
    // In a directory without write permission the export cannot create its new file there, and the
    // old file is left as it was.
    EXPECT_FALSE(exportXlsx(sheet, old, &message));
    EXPECT_EQ(message, "cannot write " + old);
    ::chmod(locked.c_str(), 0755);
    bool ok = false;
    // Permissions were restored first so the old file can be read and the scratch directory
    // removed.
    EXPECT_EQ(readTextFile(old, &ok), "previous");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no temporaries left
}

// Writing through a symbolic link replaces the target's content, leaves the link a link, and keeps
// the target's permission bits.
TEST_F(XlsxExportTest, ReplacesAFileThroughALink) {
  Sheet sheet;
  sheet.setInput(at("A1"), "7");
  std::string real = write("real.xlsx", "old");
  std::filesystem::create_symlink(real, path("link.xlsx"));
  ::chmod(real.c_str(), 0640);
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, path("link.xlsx"), &message)) << message;
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.xlsx")));
  // sheetData reads the real file, which now holds the new sheet.
  EXPECT_EQ(sheetData(real), "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>");
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Only the two used rows are written, even with the last cell of the grid in use.
TEST_F(XlsxExportTest, SparseSheetCostsOnlyItsCells) {
  Sheet sheet;
  sheet.setInput(at("A1"), "1");
  sheet.setInput(at("XFD1048576"), "2");
  std::string file = path("sparse.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  EXPECT_EQ(sheetData(file),
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>");
}

// Inputs, the three cell attributes, sizes and frozen panes come back through the import. C2 is
// compared by its number only, not by input text.
TEST_F(XlsxExportTest, RoundTripThroughTheImport) {
  Sheet sheet;
  sheet.setInput(at("A1"), "0.1");
  sheet.setInput(at("A2"), "=A1*3");
  sheet.setInput(at("B1"), "'007");
  sheet.setInput(at("B2"), "tab\there & \"quoted\"");
  sheet.setInput(at("C1"), "FALSE");
  sheet.setInput(at("C2"), "1e300");
  sheet.edit(at("A2")).decimals = 4;
  sheet.edit(at("B2")).bold = true;
  sheet.edit(at("C1")).rotate = -30;
  sheet.edit(at("C2")).rotate = 30;
  sheet.setColWidth(1, 140);
  sheet.setRowHeight(1, 40);
  sheet.freezeRows = 1;
  sheet.freezeCols = 1;
  std::string file = path("round.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  Sheet back;
  ASSERT_TRUE(importXlsx(back, file, &message)) << message;
  EXPECT_EQ(back.value(at("C2")).num, 1e300);
  for (const char* name : {"A1", "A2", "B1", "B2", "C1"}) {
    EXPECT_EQ(back.input(at(name)), sheet.input(at(name))) << name;
    const std::optional<Cell> a = sheet.find(at(name));
    const std::optional<Cell> b = back.find(at(name));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->decimals, a->decimals) << name;
    EXPECT_EQ(b->bold, a->bold) << name;
    EXPECT_EQ(b->rotate, a->rotate) << name;
  }
  // Widths are written with two decimals in character units, so the pixel width comes back only to
  // within 0.05.
  EXPECT_NEAR(back.colWidth(1), 140, 0.05);
  EXPECT_NEAR(back.rowHeight(1), 40, 0.01);
  EXPECT_EQ(back.freezeRows, 1);
  EXPECT_EQ(back.freezeCols, 1);
}

// Dates and times come back as the same dates and times, those before
// 1900-03-01 too (a workbook counts them one less, having a 1900-02-29).
TEST_F(XlsxExportTest, DatesRoundTripThroughTheImport) {
  // Inputs go down column A through Ref{row, column}, zero-based. The last input is a plain
  // number, to check it does not come back as a date.
  const char* const inputs[] = {"2024-03-01", "1900-01-01", "1900-02-28", "1900-03-01", "1899-12-31",
                                "2024-03-01 14:30:05", "14:30", "1900-01-01 06:00", "23:59:59.5", "45352"};
  Sheet sheet;
  for (size_t i = 0; i < std::size(inputs); ++i) sheet.setInput(Ref{int32_t(i), 0}, inputs[i]);
  sheet.setInput(at("B1"), "=A2+1");
  std::string file = path("dates.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  const std::string xml = member(file, "xl/worksheets/sheet1.xml");
  // 1900-01-01 is written as serial 1 with a date style, index 1.
  EXPECT_NE(xml.find("<c r=\"A2\" s=\"1\"><v>1</v></c>"), std::string::npos) << xml;
  Sheet back;
  ASSERT_TRUE(importXlsx(back, file, &message)) << message;
  for (size_t i = 0; i < std::size(inputs); ++i) {
    const Ref ref{int32_t(i), 0};
    EXPECT_EQ(back.input(ref), inputs[i]);
    EXPECT_EQ(back.value(ref).num, sheet.value(ref).num) << inputs[i];
    // The date flag must survive too, not only the serial number.
    EXPECT_EQ(back.value(ref).date, sheet.value(ref).date) << inputs[i];
  }
  // Arithmetic on a date cell gives the same number after the import.
  EXPECT_EQ(back.value(at("B1")).num, sheet.value(at("B1")).num);
}

// Kernel calls and other formulas without an exact Excel form are counted
// apart, each in its own note.
TEST_F(XlsxExportTest, NotesCountKernelCellsAndInexactFormulasApart) {
  Sheet sheet;
  sheet.autoRecalc = false;
  // The constant has more digits than are written, so the formula could not be reproduced and is
  // written as its value.
  sheet.setInput(at("A1"), "=3.14159265358979*2");  // more digits than are written
  sheet.setInput(at("A2"), "=1+");                  // does not parse
  sheet.setInput(at("A3"), "=R(\"1\")");
  // The exported formula gains the fourth argument TRUE, which makes it exact and keeps it out of
  // the notes.
  sheet.setInput(at("A4"), "=NORMDIST(1,0,1)");     // exact, with Excel's fourth argument
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(exportXlsx(sheet, path("notes.xlsx"), &message, &notes)) << message;
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "1 kernel-backed cell(s) were written as values -- Excel cannot run R, Python or Julia",
                       "2 formula(s) without an exact Excel equivalent were written as values"}));
  EXPECT_NE(sheetData(path("notes.xlsx")).find("<f>NORMDIST(1,0,1,TRUE)</f>"), std::string::npos);
}

// Excel reads 2^3^2 left to right; and a formula whose value Excel's rules
// would change on the sheet's data (text compared ignoring case, text in a
// summed range left out) is written as its value.
TEST_F(XlsxExportTest, FormulasExcelWouldComputeOtherwiseAreWrittenAsValues) {
  Sheet sheet;
  const std::pair<const char*, const char*> inputs[] = {
      {"A1", "Yes"}, {"A2", "'3"}, {"A3", "1"}, {"B1", "=A1=\"yes\""}, {"B2", "=SUM(A2:A3)"},
      {"B3", "=A1=\"Yes\""}, {"B4", "=2^3^2"}, {"B5", "=SUM(A3)"}};
  for (const auto& [cell, input] : inputs) sheet.setInput(at(cell), input);
  // Recalculate so the written values come from this sheet's own rules.
  sheet.recalc();
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(exportXlsx(sheet, path("rules.xlsx"), &message, &notes)) << message;
  const std::string data = sheetData(path("rules.xlsx"));
  // The case-sensitive comparison gives false here but true under case-insensitive rules, so only
  // the boolean value is written.
  EXPECT_NE(data.find("<c r=\"B1\" t=\"b\"><v>0</v></c>"), std::string::npos) << data;
  // Here the text '3 is summed, giving 4; a reader that skips text would get 1, so only the value
  // is written.
  EXPECT_NE(data.find("<c r=\"B2\"><v>4</v></c>"), std::string::npos) << data;
  // An exact-case comparison gives the same result either way and keeps its formula.
  EXPECT_NE(data.find("<f>A1=&quot;Yes&quot;</f>"), std::string::npos) << data;
  // Parentheses keep this sheet's grouping: 2^(3^2) is 512, where reading left to right would give
  // 64.
  EXPECT_NE(data.find("<f>2^(3^2)</f><v>512</v>"), std::string::npos) << data;
  EXPECT_NE(data.find("<f>SUM(A3)</f>"), std::string::npos) << data;
  // Only B1 and B2 were changed, so the count is 2.
  EXPECT_EQ(notes, std::vector<std::string>{"2 formula(s) without an exact Excel equivalent were written as values"});
}

// Texts that look like something else come back as the same texts.
TEST_F(XlsxExportTest, TextCellsThatLookLikeSomethingElseRoundTrip) {
  const char* inputs[] = {"'=1+1", "'TRUE", "'#N/A", "''q", "'007", "'false", "plain", "'=R(\"1\")"};
  Sheet sheet;
  for (size_t i = 0; i < std::size(inputs); ++i) sheet.setInput(Ref{int32_t(i), 0, false, false}, inputs[i]);
  sheet.recalc();
  std::string file = path("texts.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  // Texts that look like formulas, booleans, errors or numbers are written as text, never as
  // formulas.
  EXPECT_EQ(sheetData(file).find("<f>"), std::string::npos);
  Sheet back;
  ASSERT_TRUE(importXlsx(back, file, &message)) << message;
  for (size_t i = 0; i < std::size(inputs); ++i) {
    Ref ref{int32_t(i), 0, false, false};
    // Each input comes back with its leading quote, and its value stays text equal to the
    // original.
    EXPECT_EQ(back.input(ref), inputs[i]) << inputs[i];
    EXPECT_TRUE(back.value(ref).isText()) << inputs[i];
    EXPECT_EQ(back.value(ref).text, sheet.value(ref).text) << inputs[i];
  }
}

}  // namespace
}  // namespace quern
