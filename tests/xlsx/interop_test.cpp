// Workbooks against real spreadsheet programs: fixtures written by openpyxl,
// LibreOffice and Gnumeric are imported; workbooks this program writes are
// read back live by openpyxl, converted by Gnumeric's ssconvert and opened in
// a headless LibreOffice. The data folder's README says how the fixtures
// were made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "support/run_program.h"
#include "xlsx/xlsx_export.h"
#include "xlsx/xlsx_import.h"
#include "xlsx/xlsx_support.h"

namespace quern {
namespace {

using Lines = std::vector<std::string>;
using testing::logLines;
using testing::ProgramSpec;
using testing::runProgram;

const std::string kData = QUERN_TESTDATA;

// The output lines of a program; fails the test when it does not exit 0.
Lines linesOf(const std::string& program, std::vector<std::string> args) {
  ProgramSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  auto run = runProgram(spec);
  EXPECT_EQ(run.exitCode, 0) << program << " failed:\n" << run.err;
  return logLines(run.out);
}

Lines openpyxlDump(const std::string& file, bool values = false) {
  std::vector<std::string> args = {kData + "/dump_workbook.py", file};
  if (values) args.push_back("values");
  return linesOf("/usr/bin/python3", args);
}

void expectAllOf(const Lines& have, const Lines& want, const std::string& who) {
  for (const std::string& line : want)
    EXPECT_NE(std::find(have.begin(), have.end(), line), have.end())
        << who << " lacks \"" << line << "\"; it has:\n" << ::testing::PrintToString(have);
}

// The fixtures' content as this program holds it, whoever wrote the file.
struct FixtureCase {
  const char* file;
  bool frozen;  // LibreOffice's headless conversion drops view settings
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class FixtureTest : public XlsxTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureTest, ImportsWhatTheProgramWrote) {
  Sheet sheet;
  std::string message;
  std::vector<std::string> notes;
  ASSERT_TRUE(importXlsx(sheet, kData + "/" + GetParam().file, &message, &notes)) << message;
  EXPECT_EQ(notes, Lines{"only the first of 2 worksheets was read (Data)"});
  struct Case {
    const char* cell;
    const char* input;
    const char* shown;  // the value as displayed with the cell's decimals
    int decimals;
    bool bold;
    float rotate;
  } cases[] = {
      {"A1", "name", "name", -1, true, 0},
      {"B1", "value", "value", -1, true, 0},
      {"C1", "up", "up", -1, false, 45},
      {"D1", "down", "down", -1, false, -45},
      {"B2", "1.5", "1.50", 2, false, 0},
      {"C3", "a<b & c", "a<b & c", -1, false, 0},
      {"A4", "'007", "007", -1, false, 0},
      {"B4", "3", "3.00", 2, false, 0},
      {"B5", "=SUM(B2:B4)", "6.750", 3, false, 0},
      {"B6", "=MEAN(B2:B4)", "2.25", -1, false, 0},
      {"B7", "=IF(B5>5,\"big\",\"small\")", "big", -1, false, 0},
      {"B8", "=B2*2&\"x\"", "3x", -1, false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<Cell> cell = sheet.find(at(c.cell));
    ASSERT_TRUE(cell.has_value()) << c.cell;
    EXPECT_EQ(cell->input, c.input) << c.cell;
    EXPECT_EQ(sheet.value(at(c.cell)).display(cell->decimals), c.shown) << c.cell;
    EXPECT_EQ(cell->decimals, c.decimals) << c.cell;
    EXPECT_EQ(cell->bold, c.bold) << c.cell;
    EXPECT_EQ(cell->rotate, c.rotate) << c.cell;
  }
  EXPECT_EQ(sheet.value(at("C2")).display(-1), "TRUE");
  EXPECT_NEAR(sheet.colWidth(0), 20 * 7 + 5, 0.5);
  EXPECT_NEAR(sheet.colWidth(1), 12.5 * 7 + 5, 0.5);
  EXPECT_NEAR(sheet.rowHeight(0), 40, 0.5);
  EXPECT_NEAR(sheet.rowHeight(2), 32, 0.5);
  EXPECT_EQ(sheet.freezeRows, GetParam().frozen ? 1 : 0);
  EXPECT_EQ(sheet.freezeCols, GetParam().frozen ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, FixtureTest,
                         ::testing::Values(FixtureCase{"openpyxl.xlsx", true}, FixtureCase{"libreoffice.xlsx", false},
                                           FixtureCase{"gnumeric.xlsx", true}),
                         [](const auto& info) { return std::string(info.param.file).substr(0, 4); });

// The openpyxl fixture's content, built here cell by cell.
void fillSheet(Sheet* sheet) {
  struct Input {
    const char* cell;
    const char* text;
  } inputs[] = {
      {"A1", "name"}, {"B1", "value"}, {"C1", "up"}, {"D1", "down"}, {"A2", "alpha"}, {"B2", "1.5"},
      {"C2", "TRUE"}, {"A3", "beta"}, {"B3", "2.25"}, {"C3", "a<b & c"}, {"A4", "'007"}, {"B4", "3"},
      {"B5", "=SUM(B2:B4)"}, {"B6", "=MEAN(B2:B4)"}, {"B7", "=IF(B5>5,\"big\",\"small\")"},
      {"B8", "=B2*2&\"x\""}, {"A10", "=TRANSPOSE(B2:B4)"},
      {"B9", "=COVAR(B2:B4,B2:B4)"}, {"B11", "=2^3^2"}, {"B12", "=TRIMSPACES(\"  a   b \")"},
  };
  for (const Input& i : inputs) sheet->setInput(at(i.cell), i.text);
  sheet->edit(at("A1")).bold = true;
  sheet->edit(at("B1")).bold = true;
  sheet->edit(at("C1")).rotate = 45;
  sheet->edit(at("D1")).rotate = -45;
  for (const char* c : {"B2", "B3", "B4"}) sheet->edit(at(c)).decimals = 2;
  sheet->edit(at("B5")).decimals = 3;
  sheet->setColWidth(0, 145);
  sheet->setColWidth(1, 92.5f);
  sheet->setRowHeight(0, 40);
  sheet->setRowHeight(2, 32);
  sheet->freezeRows = 1;
  sheet->freezeCols = 1;
  sheet->path = "/data/Data.qusheet";
  sheet->recalc();
}

const Lines kFormulasSeen = {
    "sheets 1 Data",
    "cell A1 name | bold",
    "cell B1 value | bold",
    "cell C1 up | rot 45",
    "cell D1 down | rot 135",
    "cell A2 alpha",
    "cell B2 1.5 | fmt 0.00",
    "cell C2 TRUE",
    "cell A3 beta",
    "cell B3 2.25 | fmt 0.00",
    "cell C3 a<b & c",
    "cell A4 007",
    "cell B4 3 | fmt 0.00",
    "cell B5 =SUM(B2:B4) | fmt 0.000",
    "cell B6 =AVERAGE(B2:B4)",
    "cell B7 =IF(B5>5,\"big\",\"small\")",
    "cell B8 =B2*2&\"x\"",
    "cell B9 =_xlfn.COVARIANCE.S(B2:B4,B2:B4)",
    "cell A10 =TRANSPOSE(B2:B4)",
    "cell B11 =2^(3^2)",
    "cell B12 =TRIM(\"  a   b \")",
    "freeze B2",
    "col A 20.00",
    "col B 12.50",
    "row 1 30.00",
    "row 3 24.00",
};

TEST_F(XlsxTest, OpenpyxlReadsOurWorkbook) {
  Sheet sheet;
  fillSheet(&sheet);
  std::string file = path("ours.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  EXPECT_EQ(openpyxlDump(file), kFormulasSeen);
  Lines values = kFormulasSeen;
  values[13] = "cell B5 6.75 | fmt 0.000";
  values[14] = "cell B6 2.25";
  values[15] = "cell B7 big";
  values[16] = "cell B8 3x";
  values[17] = "cell B9 0.5625";
  values[18] = "cell A10 1.5";  // the array's other values are the reader's to compute
  values[19] = "cell B11 512";
  values[20] = "cell B12 a b";
  EXPECT_EQ(openpyxlDump(file, true), values);
}

TEST_F(XlsxTest, GnumericOpensOurWorkbook) {
  Sheet sheet;
  fillSheet(&sheet);
  std::string file = path("ours.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  // Gnumeric writes the workbook again as it understood it ...
  linesOf("/usr/bin/ssconvert", {"--export-type=Gnumeric_Excel:xlsx2", file, path("gnumeric.xlsx")});
  Lines seen = kFormulasSeen;
  seen[17] = "cell B9 =COVARIANCE.S(B2:B4,B2:B4)";  // Gnumeric writes the name without Excel's prefix
  expectAllOf(openpyxlDump(path("gnumeric.xlsx")), seen, "Gnumeric's copy");
  // ... and computes the values itself.
  linesOf("/usr/bin/ssconvert", {"--recalc", file, path("values.csv")});
  EXPECT_EQ(contents("values.csv"),
            "name,value,up,down\nalpha,1.5,TRUE,\nbeta,2.25,\"a<b & c\",\n007,3,,\n,6.75,,\n,2.25,,\n,big,,\n"
            ",3x,,\n,0.5625,,\n1.5,2.25,3,\n,512,,\n,\"a b\",,\n");
}

// Dates and times go out as serial numbers with a date format, so other
// programs read them as dates and show them as we do.
TEST_F(XlsxTest, DatesAreDatesInOpenpyxlAndGnumeric) {
  Sheet sheet;
  sheet.setInput(at("A1"), "2024-03-01");
  sheet.setInput(at("A2"), "14:30:05");
  sheet.setInput(at("A3"), "2024-03-01 14:30:05");
  sheet.setInput(at("A4"), "=DATE(1999,12,31)+1");
  sheet.setInput(at("A5"), "45352");
  sheet.setInput(at("A6"), "1900-02-28");  // before the 1900-02-29 the others count
  sheet.recalc();
  std::string file = path("dates.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  EXPECT_EQ(openpyxlDump(file, true), (Lines{"sheets 1 untitled", "cell A1 2024-03-01 00:00:00 | fmt yyyy-mm-dd",
                                             "cell A2 14:30:05 | fmt hh:mm:ss",
                                             "cell A3 2024-03-01 14:30:05 | fmt yyyy-mm-dd hh:mm:ss",
                                             "cell A4 2000-01-01 00:00:00 | fmt yyyy-mm-dd", "cell A5 45352",
                                             "cell A6 1900-02-28 00:00:00 | fmt yyyy-mm-dd"}));
  // Gnumeric takes them as dates too, and writes them in its own date form.
  linesOf("/usr/bin/ssconvert", {"--recalc", file, path("dates.csv")});
  EXPECT_EQ(contents("dates.csv"), "2024/03/01\n14:30:05\n\"2024/03/01 14:30:05\"\n2000/01/01\n45352\n1900/02/28\n");
}


// Each number format goes out as a code other programs take as the same
// kind: openpyxl reads the code, Gnumeric and LibreOffice show the numbers
// in scientific, percent, grouped and date form as this program does.
struct FormattedCell {
  const char* ref;
  const char* input;
  NumberFormat format;
  int decimals;
};
const FormattedCell kFormattedCells[] = {
    {"A1", "12345.678", NumberFormat::Scientific, 2}, {"A2", "0.1234", NumberFormat::Percent, 1},
    {"A3", "1234567.891", NumberFormat::Thousands, 2}, {"A4", "45352", NumberFormat::Date, -1},
    {"A5", "0.6", NumberFormat::Time, -1},            {"A6", "45352.5", NumberFormat::DateTime, -1},
    {"A7", "0.5", NumberFormat::Percent, -1},         {"A8", "2.5", NumberFormat::General, 3},
};

std::string formattedWorkbook(const std::string& file) {
  Sheet sheet;
  for (const FormattedCell& c : kFormattedCells) {
    sheet.setInput(at(c.ref), c.input);
    sheet.edit(at(c.ref)).format = c.format;
    sheet.edit(at(c.ref)).decimals = c.decimals;
  }
  sheet.recalc();
  std::string message;
  EXPECT_TRUE(exportXlsx(sheet, file, &message)) << message;
  return file;
}

TEST_F(XlsxTest, NumberFormatsKeepTheirKindInOpenpyxlAndGnumeric) {
  const std::string file = formattedWorkbook(path("formats.xlsx"));
  EXPECT_EQ(openpyxlDump(file, true),
            (Lines{"sheets 1 untitled", "cell A1 12345.678 | fmt 0.00E+00", "cell A2 0.1234 | fmt 0.0%",
                   "cell A3 1234567.891 | fmt #,##0.00", "cell A4 2024-03-01 00:00:00 | fmt yyyy-mm-dd",
                   "cell A5 14:24:00 | fmt hh:mm:ss", "cell A6 2024-03-01 12:00:00 | fmt yyyy-mm-dd hh:mm:ss",
                   "cell A7 0.5 | fmt 0.00%", "cell A8 2.5 | fmt 0.000"}));
  // Gnumeric's text export of the cells as it shows them.
  linesOf("/usr/bin/ssconvert", {"--export-type=Gnumeric_stf:stf_assistant", "-O", "format=preserve separator=,",
                                 file, path("formats.txt")});
  EXPECT_EQ(contents("formats.txt"),
            "1.23E+04\n12.3%\n\"1,234,567.89\"\n2024-03-01\n14:24:00\n\"2024-03-01 12:00:00\"\n50.00%\n2.500\n");
}

// Read back here, the numeric formats are the ones written (automatic
// digits come back as the two places the code names) and date formats
// give date values.
TEST_F(XlsxTest, NumberFormatsComeBackFromOurOwnWorkbook) {
  const std::string file = formattedWorkbook(path("formats.xlsx"));
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, file, &message)) << message;
  for (const FormattedCell& c : kFormattedCells) {
    // A date format makes its number a date value on the way in.
    if (dateKindOfFormat(c.format) != DateKind::None) {
      EXPECT_EQ(sheet.value(at(c.ref)).date, dateKindOfFormat(c.format)) << c.ref;
      continue;
    }
    EXPECT_EQ(sheet.attrs(at(c.ref)).format, c.format) << c.ref;
    EXPECT_EQ(sheet.attrs(at(c.ref)).decimals, c.decimals < 0 ? 2 : c.decimals) << c.ref;
  }
}

void addPlot(Sheet* sheet, const std::string& png) {
  sheet->setInput(at("F2"), "=R(\"plot(1)\")");
  Spill spill;
  spill.area = Range{at("F2"), at("H6")};
  spill.plotPath = png;
  sheet->spills[cellKey(at("F2"))] = spill;
  sheet->rebuildSpillIndex();
  sheet->rebuildBounds();
}

TEST_F(XlsxTest, PicturesOpenInOpenpyxlAndGnumeric) {
  Sheet sheet;
  sheet.autoRecalc = false;
  addPlot(&sheet, write("plot.png", kOnePixelPng));
  std::string file = path("plot.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  Lines dump = openpyxlDump(file);
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.back(), "picture 5 1 8 6");
  linesOf("/usr/bin/ssconvert", {"--export-type=Gnumeric_Excel:xlsx2", file, path("gnumeric.xlsx")});
  EXPECT_EQ(openpyxlDump(path("gnumeric.xlsx")).back(), "picture 5 1 8 6");
}

// Texts cut inside a character, noncharacters and surrogates, and texts that
// look like formulas, truth values or errors: openpyxl and Gnumeric read the
// workbook, keep every cell and see texts, and our own import gets back the
// same inputs.
TEST_F(XlsxTest, AwkwardTextsSurviveOtherReadersAndOurOwn) {
  Sheet sheet;
  const std::pair<const char*, const char*> inputs[] = {
      {"A1", "=LEFT(\"caf\xC3\xA9\",4)"}, {"A2", "'x\xEF\xBF\xBEy"}, {"A3", "'x\xEF\xBF\xBF"},
      {"A4", "'\xED\xA0\x80z"},         {"B1", "'=1+1"},                {"B2", "'TRUE"},
      {"B3", "'#N/A"},                   {"B4", "''q"},
  };
  for (const auto& [cell, input] : inputs) sheet.setInput(at(cell), input);
  sheet.recalc();
  std::string file = path("awkward.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  const std::string r = "\xEF\xBF\xBD";
  const Lines values = {"cell A1 caf" + r, "cell B1 =1+1",   "cell A2 x" + r + "y", "cell B2 TRUE",
                        "cell A3 x" + r,   "cell B3 #N/A",   "cell A4 " + r + "z",  "cell B4 'q"};
  expectAllOf(openpyxlDump(file, true), values, "openpyxl");
  linesOf("/usr/bin/ssconvert", {file, path("values.csv")});
  EXPECT_EQ(contents("values.csv"), "caf" + r + ",=1+1\nx" + r + "y,TRUE\nx" + r + ",#N/A\n" + r + "z,'q\n");
  Sheet back;
  ASSERT_TRUE(importXlsx(back, file, &message)) << message;
  for (const char* cell : {"B1", "B2", "B3", "B4"}) {
    EXPECT_EQ(back.input(at(cell)), sheet.input(at(cell))) << cell;
    EXPECT_TRUE(back.value(at(cell)).isText()) << cell;
  }
}

// LibreOffice runs as a child with a profile of its own in the scratch folder.
Lines libreOfficeDump(const std::string& file, const std::string& profile) {
  return linesOf("/usr/bin/python3", {kData + "/dump_in_libreoffice.py", file, profile});
}

TEST_F(XlsxTest, NumberFormatsKeepTheirKindInLibreOffice) {
  const std::string file = formattedWorkbook(path("formats.xlsx"));
  expectAllOf(libreOfficeDump(file, path("profile")),
              {
                  "cell A1 12345.678 = 1.23E+04 | fmt 0.00E+00",
                  "cell A2 0.1234 = 12.3% | fmt 0.0%",
                  "cell A3 1234567.891 = 1,234,567.89 | fmt #,##0.00",
                  "cell A4 45352 = 2024-03-01 | fmt YYYY-MM-DD",
                  "cell A5 0.6 = 14:24:00 | fmt HH:MM:SS",
                  "cell A6 45352.5 = 2024-03-01 12:00:00 | fmt YYYY-MM-DD HH:MM:SS",
                  "cell A7 0.5 = 50.00% | fmt 0.00%",
              },
              "LibreOffice");
}

TEST_F(XlsxTest, LibreOfficeOpensOurWorkbook) {
  Sheet sheet;
  fillSheet(&sheet);
  addPlot(&sheet, write("plot.png", kOnePixelPng));  // after the recalculation, which would drop it
  std::string file = path("ours.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  expectAllOf(libreOfficeDump(file, path("profile")),
              {
                  "sheets 1 Data",
                  "cell A1 name = name | bold",
                  "cell C1 up = up | rot 45",
                  "cell D1 down = down | rot 315",
                  "cell B2 1.5 = 1.50 | fmt 0.00",
                  "cell C2 =TRUE() = TRUE | fmt BOOLEAN",
                  "cell C3 a<b & c = a<b & c",
                  "cell A4 '007 = 007",
                  "cell B4 3 = 3.00 | fmt 0.00",
                  "cell B5 =SUM(B2:B4) = 6.750 | fmt 0.000",
                  "cell B6 =AVERAGE(B2:B4) = 2.25",
                  "cell B7 =IF(B5>5;\"big\";\"small\") = big",
                  "cell B8 =B2*2&\"x\" = 3x",
                  "cell B9 =COVARIANCE.S(B2:B4;B2:B4) = 0.5625",
                  "cell A10 {=TRANSPOSE(B2:B4)} = 1.5",
                  "cell B11 =2^(3^2) = 512",
                  "cell B12 =TRIM(\"  a   b \") = a b",
                  "cell C10 {=TRANSPOSE(B2:B4)} = 3",
                  "freeze 1 1",
                  "col 0 4445",  // 20 characters of 7 pixels and 5 of padding, in 1/100 mm
                  "row 0 1058",  // 30 points
                  "row 2 847",   // 24 points
                  "pictures 1",
                  "picture at 5 1",
              },
              "LibreOffice");
}

// The statistical functions written out again (statistics.xlsx read, then
// exported): LibreOffice reads every one as the function it is and computes
// the value computed here, to the 15 digits it shows.
TEST_F(XlsxTest, LibreOfficeComputesOurStatisticalFunctions) {
  Sheet sheet;
  std::string message;
  ASSERT_TRUE(importXlsx(sheet, kData + "/statistics.xlsx", &message)) << message;
  std::string file = path("statistics.xlsx");
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  int seen = 0;
  for (const std::string& line : libreOfficeDump(file, path("profile"))) {
    if (line.rfind("cell K", 0) != 0) continue;
    // "cell K1 =T.DIST(1.5;5;TRUE()) = 0.903048159878763"
    const std::string cell = line.substr(5, line.find(' ', 5) - 5);
    const double want = std::strtod(line.c_str() + line.rfind(" = ") + 3, nullptr);
    const Value ours = sheet.value(at(cell.c_str()));
    ASSERT_TRUE(ours.isNumber()) << line;
    // LibreOffice's ZTEST with a given sd misses R in the eleventh digit.
    const double tolerance = cell == "K62" ? 1e-10 : 1e-14;
    EXPECT_NEAR(ours.num, want, tolerance * std::max(1.0, std::fabs(want))) << line;
    ++seen;
  }
  EXPECT_EQ(seen, 69);
}

// The functions of the lookup, criteria, rounding, counting and order
// families, written by this program: LibreOffice reads them as formulas
// (those newer than Excel 2007 behind their "_xlfn." prefix) and computes
// what this program computes.
TEST_F(XlsxTest, LibreOfficeComputesOurFunctionsAlike) {
  Sheet sheet;
  const char* fruit[] = {"apple", "pear", "plum", "fig", "kiwi", "lime", "date", "peach"};
  const char* numbers[] = {"3", "1", "4", "1", "5", "9", "2", "6"};
  for (int r = 0; r < 8; ++r) {
    sheet.setInput(Ref{r, 0, false, false}, numbers[r]);
    sheet.setInput(Ref{r, 1, false, false}, fruit[r]);
    sheet.setInput(Ref{r, 2, false, false}, std::to_string(10 * (r + 1)));
  }
  const struct {
    const char* formula;
    const char* shown;
  } cases[] = {
      {"=IFNA(NA(),7)", "7"},
      {"=RANK.EQ(4,A1:A8)", "4"},
      {"=RANK.AVG(1,A1:A8,1)", "1.5"},
      {"=MODE.SNGL(A1:A8)", "1"},
      {"=PERCENTILE.EXC(A1:A8,0.5)", "3.5"},
      {"=QUARTILE.EXC(A1:A8,1)", "1.25"},
      {"=PERCENTRANK.INC(A1:A8,5)", "0.714"},
      {"=VLOOKUP(\"pear\",B1:C8,2,FALSE)", "20"},
      {"=HLOOKUP(3,A1:C8,3,FALSE)", "4"},
      {"=SUMIF(B1:B8,\"p*\",A1:A8)", "11"},
      {"=COUNTIFS(A1:A8,\">2\",A1:A8,\"<6\")", "3"},
      {"=AVERAGEIF(B1:B8,\"<>fig\",C1:C8)", "45.7142857142857"},
      {"=SUBTOTAL(9,A1:A8)", "31"},
      {"=SUMPRODUCT(A1:A8,A1:A8)", "173"},
      {"=FACT(5)+COMBIN(5,2)+PERMUT(5,2)", "150"},
      {"=ROUNDUP(3.14159,2)+ROUNDDOWN(2.71828,3)+MROUND(17,5)", "20.868"},
      {"=DEGREES(PI())+RADIANS(0)", "180"},
      {"=GCD(12,18)+LCM(4,6)", "18"},
      {"=MATCH(9,A1:A8,0)+INDEX(A1:A8,3)", "10"},
      {"=CHOOSE(2,\"a\",\"b\")&T(\"x\")&N(5)", "bx5"},
      {"=LARGE(A1:A8,2)+SMALL(A1:A8,2)", "7"},
      {"=EVEN(3)+ODD(2)", "7"},
      {"=ISNA(NA())", "TRUE"},
      {"=ISERR(1/0)", "TRUE"},
      {"=ROW()+COLUMN()", "30"},
      {"=ROWS(A1:C8)+COLUMNS(A1:C8)", "11"},
      {"=RANDBETWEEN(4,4)", "4"},
  };
  int row = 0;
  for (const auto& c : cases) sheet.setInput(Ref{row++, 4, false, false}, c.formula);
  sheet.recalc();
  std::string file = path("functions.xlsx");
  std::string message;
  ASSERT_TRUE(exportXlsx(sheet, file, &message)) << message;
  const Lines dump = libreOfficeDump(file, path("profile"));
  row = 0;
  for (const auto& c : cases) {
    const std::string name = "E" + std::to_string(++row);
    EXPECT_EQ(sheet.value(at(name.c_str())).display(-1).substr(0, 5), std::string(c.shown).substr(0, 5)) << c.formula;
    const std::string prefix = "cell " + name + " =";
    auto line = std::find_if(dump.begin(), dump.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(line, dump.end()) << c.formula << " is not a formula in LibreOffice";
    const std::string shown = line->substr(line->rfind(" = ") + 3);
    EXPECT_EQ(shown.substr(0, shown.find(" | ")), c.shown) << c.formula << ": " << *line;
  }
}

}  // namespace
}  // namespace quern
