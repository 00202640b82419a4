// Every member is built as a string from fixed templates; the cells are
// visited in row order over the occupied positions only, so a sparse sheet
// costs what it holds, not its bounding rectangle.
#include "xlsx/xlsx_export.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>


#include "formula/eval.h"
#include "formula/excel_dialect.h"
#include "formula/formula.h"
#include "sheet/cell_display.h"
#include "sheet/sheet.h"
#include "base/text_file.h"
#include "xlsx/workbook_dates.h"
#include "zip/archive.h"
#include "base/ascii.h"
#include "base/numbers.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

// The XML declaration that opens every part written here, the relationship parts included.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kPackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kContentTypesNs[] = "http://schemas.openxmlformats.org/package/2006/content-types";
const char kDrawingNs[] = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const char kDrawingMainNs[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Kept as a std::string so relationship() can join it with +; a type is this prefix plus a short
// name such as "worksheet" or "styles".
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The most places stylesXml writes into a format code: 20 decimals give "0." followed by 15 zeros.
constexpr int kMaxFormatDecimals = 15;
// sheetName cuts the name to this many bytes, never inside a UTF-8 character.
constexpr size_t kMaxSheetName = 31;

// One Relationship element. For example, relationship("rId2", "styles", "styles.xml") gives a Type
// that ends in "/relationships/styles".
std::string relationship(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"/>";
}

// Wraps relationship elements in the package's Relationships root; build uses it for the package,
// workbook, worksheet and drawing .rels parts.
std::string relationships(const std::string& body) {
  return kDeclaration + std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" + body +
         "</Relationships>";
}

// The shortest text that reads back as exactly x.
std::string exactNumber(double x) { return formatShortest(x); }

// 0 to 90 degrees are Excel's upward text; -1 to -90 (270 to 359) its
// downward text, written 91 to 180 as the import reads it back.
int textRotation(int rotation) {
  // In C++, % keeps the sign of the dividend, so the +360 is needed: -30 % 360 is -30, then 330,
  // then 330 again.
  int t = ((rotation % 360) + 360) % 360;
  if (t <= 90) return t;
  // 270 to 359 map to 180 down to 91: -30 became 330 and is written as 120, meaning 30 degrees
  // downward.
  if (t >= 270) return 450 - t;
  // Angles from 91 to 269 are neither kind: up to 180 they become 90, beyond that 0.
  return t <= 180 ? 90 : 0;
}

// Cuts s to at most n bytes without splitting a UTF-8 character.
std::string cutUtf8(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  // Here s[n] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut would
  // split a character. For example, "ab" followed by a 3-byte character, cut at 3, backs up to 2.
  return s.substr(0, n);
}

// The worksheet's name in the workbook, derived from the sheet's display name.
std::string sheetName(const Sheet& sheet) {
  std::string name = sheet.displayName();
  size_t dot = name.rfind('.');
  // Only the last extension goes: "report.csv" gives "report" and "a.b.csv" gives "a.b". A name
  // starting with its only dot, such as ".data", is kept whole.
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  if (name.empty()) name = "Sheet1";
  for (char& c : name)
    if (std::string_view("*/:?[\\]").find(c) != std::string_view::npos) c = ' ';
  // The seven characters a sheet name may not hold have been replaced by spaces above.
  return cutUtf8(name, kMaxSheetName);
}

// A plot image to embed: png holds the file's bytes, area is the spill's range it covers, and n
// counts from 1. The same n names the drawing's shape id, its rId and the media file imagen.png.
struct Picture {
  std::string png;
  Range area;
  int n = 0;
};

// The workbook's worksheet and the lists it fills while the cells are walked.
class WorkbookWriter {
 public:
  // Keeps a reference, so the sheet must outlive the writer.
  explicit WorkbookWriter(const Sheet& sheet) : sheet_(sheet) {}

  // The one entry point; it calls the private members in the order their shared state needs.
  zip::Entries build(std::vector<std::string>* notes);

 private:
  void findExactSpills();
  std::vector<uint64_t> occupiedInRowOrder() const;
  std::string cellXml(const Ref& ref);
  std::string arrayMark(const Ref& ref) const;
  std::string valueXml(const Value& value, bool formulaWritten, std::string* attrs);
  int sharedString(const std::string& text);
  std::string rowsXml();
  std::string columnsXml() const;
  std::string paneXml() const;
  void readPictures();
  std::string worksheetXml(const std::string& rows) const;
  std::string sharedStringsXml() const;
  std::string stylesXml() const;
  std::string workbookXml() const;
  std::string contentTypesXml() const;
  std::string drawingXml() const;
  std::string drawingRelsXml() const;

  const Sheet& sheet_;
  // Filled as rowsXml writes cells. Entry i is xf i+1, because xf 0 is the default, so stylesXml
  // must run after rowsXml.
  StyleList styles_;
  // Shared strings in order of first use; stringIndex_ maps each text to its position so each is
  // stored once.
  std::vector<std::string> strings_;
  std::unordered_map<std::string, int> stringIndex_;
  // Keys of spill anchors written as array formulas; the cells such a spill covers get no value of
  // their own.
  std::unordered_set<uint64_t> exactAnchors_;
  std::unordered_set<uint64_t> readDifferently_;  // formulas whose value Excel's rules change
  int kernelBacked_ = 0;  // formulas calling R, Python or Julia, written as values
  int inexact_ = 0;       // other formulas without an exact Excel form, likewise
  // Filled by readPictures after the rows are written; it decides whether drawing parts exist at
  // all.
  std::vector<Picture> pictures_;
};

// Needs readDifferently_ filled first, since an anchor whose value Excel would compute differently
// must go out as values.
void WorkbookWriter::findExactSpills() {
  for (const auto& [anchor, spill] : sheet_.spills) {
    if (!spill.plotPath.empty()) continue;
    const std::optional<Cell> cell = sheet_.find(refOfKey(anchor));
    if (!cell || cell->input.size() <= 1 || cell->input[0] != '=') continue;
    bool exact = false;
    formulaToExcel(cell->input, &exact);
    if (exact && !readDifferently_.count(anchor)) exactAnchors_.insert(anchor);
  }
}

// Keys of every stored or spilled cell inside the used rectangle, sorted by
// row, then column.
std::vector<uint64_t> WorkbookWriter::occupiedInRowOrder() const {
  // At least 1 row and 1 column; keys outside this rectangle are dropped.
  int32_t rows = std::max(sheet_.usedRows, 1), cols = std::max(sheet_.usedCols, 1);
  std::vector<uint64_t> keys;
  auto add = [&](uint64_t key) {
    Ref ref = refOfKey(key);
    // The row goes in the high 32 bits and the column in the low ones, so a plain integer sort
    // gives row-major order: B3 (row 2, column 1) becomes 2<<32 | 1.
    if (ref.row < rows && ref.col < cols) keys.push_back(uint64_t(uint32_t(ref.row)) << 32 | uint32_t(ref.col));
  };
  // An upper bound: stored cells, spilled cells and spill anchors, some of which coincide.
  keys.reserve(sheet_.cellCount() + sheet_.spillIndex.size() + sheet_.spills.size());
  const auto& columns = sheet_.store().columns();
  for (size_t c = 0; c < columns.size(); ++c)
    for (size_t i = 0; i < columns[c].size(); ++i) add(cellKey(columns[c].row(i), int32_t(c)));
  // Spilled cells and anchors may have no stored cell; any repeats go when the keys are made
  // unique below.
  for (const auto& entry : sheet_.spillIndex) add(entry.first);
  for (const auto& entry : sheet_.spills) add(entry.first);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;  // row in the high half here, for the sort
}

// emplace offers the next free index and keeps the old one when the text is already there: "a",
// "b", "a" get 0, 1, 0.
int WorkbookWriter::sharedString(const std::string& text) {
  auto [it, added] = stringIndex_.emplace(text, int(strings_.size()));
  if (added) strings_.push_back(text);
  return it->second;
}

// Returns the <v> element and appends the matching type attribute to attrs. Empty yields nothing,
// so the cell has no value.
std::string WorkbookWriter::valueXml(const Value& value, bool formulaWritten, std::string* attrs) {
  switch (value.kind) {
    case Value::Kind::Number:
      // Infinity and NaN have no number form in the file, so they are written as the #NUM! error.
      if (!std::isfinite(value.num)) {
        *attrs += " t=\"e\"";
        return "<v>#NUM!</v>";
      }
      // Date and time serials are moved into the 1900 system's count by their kind before the
      // shortest exact text is written.
      return "<v>" + exactNumber(serialForWorkbook(value.num, value.date)) + "</v>";
    case Value::Kind::Text:
      // A formula's text result is stored inline (t="str"); a plain text cell goes into the shared
      // strings table.
      if (formulaWritten) {
        *attrs += " t=\"str\"";
        return "<v>" + escapeXml(value.text) + "</v>";
      }
      *attrs += " t=\"s\"";
      return "<v>" + std::to_string(sharedString(value.text)) + "</v>";
    case Value::Kind::Boolean:
      *attrs += " t=\"b\"";
      return value.num != 0 ? "<v>1</v>" : "<v>0</v>";
    case Value::Kind::Error:
      *attrs += " t=\"e\"";
      return "<v>" + escapeXml(value.text) + "</v>";
    case Value::Kind::Empty:
      break;
  }
  return "";
}

// Functions newer than Excel's 2007 file format are stored with a prefix
// that readers expect; without it Excel shows #NAME?.
std::string withFuturePrefixes(const std::string& formula) {
  // Each entry includes its "(", so only calls match: "DAYS(" does not match "DAYS360(", and
  // "T.DIST(" does not match "T.DIST.2T(". At most one entry can match at any position.
  static const char* const kNewer[] = {
      "COVARIANCE.S(", "COVARIANCE.P(", "DAYS(",
      "XLOOKUP(", "IFNA(", "RANK.EQ(", "RANK.AVG(", "MODE.SNGL(", "PERCENTRANK.INC(", "PERCENTILE.EXC(",
      "QUARTILE.EXC(", "T.DIST(", "T.DIST.2T(", "T.DIST.RT(", "T.INV(", "T.INV.2T(",
      "CHISQ.DIST(", "CHISQ.DIST.RT(", "CHISQ.INV(", "CHISQ.INV.RT(", "F.DIST(", "F.DIST.RT(", "F.INV(",
      "F.INV.RT(", "BINOM.DIST(", "BINOM.INV(", "POISSON.DIST(", "GAMMA.DIST(", "GAMMA.INV(",
      "GAMMALN.PRECISE(", "BETA.DIST(", "BETA.INV(", "LOGNORM.DIST(", "LOGNORM.INV(", "EXPON.DIST(",
      "WEIBULL.DIST(", "NORM.INV(", "CONFIDENCE.NORM(", "CONFIDENCE.T(", "T.TEST(", "Z.TEST(", "CHISQ.TEST(",
      "F.TEST(", "FORECAST.LINEAR(",
  };
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < formula.size(); ++i) {
    // A doubled quote inside a string flips the flag twice, so the string state is unchanged after
    // it.
    if (formula[i] == '"') inString = !inString;
    // A name starts only where the previous character cannot continue one, so the "DAYS(" in
    // "NETWORKDAYS(" gets no prefix. "=SUM(XLOOKUP(" becomes "=SUM(_xlfn.XLOOKUP(".
    bool nameStart = i == 0 || !(isAlnum(formula[i - 1]) || formula[i - 1] == '.' ||
                                 formula[i - 1] == '_');
    if (!inString && nameStart) {
      for (const char* name : kNewer)
        if (formula.compare(i, std::char_traits<char>::length(name), name) == 0) out += "_xlfn.";
    }
    out += formula[i];
  }
  return out;
}

// An exact spill's anchor formula is marked as an array over the spill's
// area: the spilled cells are left out, and a reader that is not told the
// formula makes an array would compute one value and leave them empty.
std::string WorkbookWriter::arrayMark(const Ref& ref) const {
  // Only anchors that findExactSpills chose get the mark.
  uint64_t key = cellKey(ref);
  if (!exactAnchors_.count(key)) return "";
  const Range& a = sheet_.spills.at(key).area;
  // Swaps corners into top-left and bottom-right with relative references, so a spill stored from
  // C5 to A2 is written as "A2:C5".
  Range area{Ref{std::min(a.from.row, a.to.row), std::min(a.from.col, a.to.col), false, false},
             Ref{std::max(a.from.row, a.to.row), std::max(a.from.col, a.to.col), false, false}};
  return " t=\"array\" ref=\"" + rangeName(area) + "\"";
}

// The <c> element for one cell, or "" when it needs none. It also adds to styles_, strings_ and
// the counters for inexact formulas.
std::string WorkbookWriter::cellXml(const Ref& ref) {
  const std::optional<Cell> cell = sheet_.find(ref);
  // Numbers go out as exact values with the decimals as a style, so no text.
  const CellDisplay shown = cellDisplay(sheet_, ref, TextForm::None);
  const Value& value = shown.value;
  // A position with no stored cell and no value shown gets no element.
  if (!cell && value.isEmpty()) return "";
  if (!cell) {
    Ref anchor;
    // Excel fills an array formula's other cells itself, so only their style is written, and no
    // element at all if that style is the default.
    if (sheet_.inSpill(ref, &anchor) && exactAnchors_.count(cellKey(anchor))) {
      int s = styles_.styleIndex(sheet_.decimals, false, 0);
      return s == 0 ? "" : "<c r=\"" + refName(ref) + "\" s=\"" + std::to_string(s) + "\"/>";
    }
  }
  // A date format wins; a numeric one over the value's own date kind.
  DateKind date = dateKindOfFormat(shown.format);
  // A number with a date kind in a General cell, such as one computed as a date, still gets a date
  // style.
  if (date == DateKind::None && shown.format == NumberFormat::General && value.isNumber()) date = value.date;
  // When a date kind applies, the style keeps no numeric format; styleIndex makes the same reset.
  const NumberFormat numeric = date == DateKind::None ? shown.format : NumberFormat::General;
  int s = styles_.styleIndex(shown.decimals, shown.bold, shown.rotate, date, numeric);
  std::string attrs = " r=\"" + refName(ref) + "\"";
  if (s != 0) attrs += " s=\"" + std::to_string(s) + "\"";
  std::string body;
  bool formulaWritten = false;
  // Only text starting with "=" and having more after it is a formula.
  if (cell && cell->input.size() > 1 && cell->input[0] == '=') {
    bool exact = false;
    std::string excel = formulaToExcel(cell->input, &exact);
    // Cells listed by excelDisagreements keep their computed value instead, since Excel would
    // calculate it differently.
    if (readDifferently_.count(cellKey(ref))) exact = false;
    if (exact && excel.size() > 1) {
      // <f> holds the formula without its "="; prefixes are added before escaping, and arrayMark
      // turns an exact spill's anchor into an array formula.
      body = "<f" + arrayMark(ref) + ">" + escapeXml(withFuturePrefixes(excel.substr(1))) + "</f>";
      formulaWritten = true;
    } else {
      Formula formula;
      std::string error;
      // Parsed only to tell formulas that need R, Python or Julia apart from other inexact ones,
      // for build's notes.
      formula.parse(cell->input, &error);
      ++(formula.usesKernel ? kernelBacked_ : inexact_);
    }
  }
  // A written formula still carries its computed value as the cached result.
  body += valueXml(value, formulaWritten, &attrs);
  if (s == 0 && body.empty()) return "";
  return "<c" + attrs + ">" + body + "</c>";
}

// Merges two ascending sequences: rows holding cells and rows given a custom height. Each row
// present in either gets one <row>, numbered from 1.
std::string WorkbookWriter::rowsXml() {
  std::vector<uint64_t> keys = occupiedInRowOrder();
  std::set<int32_t> sizedRows;
  for (const auto& entry : sheet_.rowHeights)
    if (entry.first >= 0 && entry.first < std::max(sheet_.usedRows, 1)) sizedRows.insert(entry.first);
  std::string out;
  size_t k = 0;
  auto sized = sizedRows.begin();
  while (k < keys.size() || sized != sizedRows.end()) {
    // Once the cells are used up, INT32_MAX lets the next sized row win the min.
    int32_t keyRow = k < keys.size() ? int32_t(keys[k] >> 32) : INT32_MAX;
    int32_t row = sized != sizedRows.end() ? std::min(keyRow, *sized) : keyRow;
    std::string buffer;
    for (; k < keys.size() && int32_t(keys[k] >> 32) == row; ++k)
      buffer += cellXml(Ref{row, int32_t(uint32_t(keys[k])), false, false});
    bool hasHeight = sized != sizedRows.end() && *sized == row;
    if (hasHeight) ++sized;
    // A row whose cells all came back empty, and which has no height of its own, is left out.
    if (buffer.empty() && !hasHeight) continue;
    out += "<row r=\"" + std::to_string(row + 1) + "\"";
    if (hasHeight)
      out += " ht=\"" + formatNumber(sheet_.rowHeight(row) * 0.75, 2) + "\" customHeight=\"1\"";
    out += ">" + buffer + "</row>";
  }
  return out;
}

// One <col> per column with a custom width inside the used columns, and no cols element at all
// when there are none.
std::string WorkbookWriter::columnsXml() const {
  std::set<int32_t> sized;
  for (const auto& entry : sheet_.colWidths)
    if (entry.first >= 0 && entry.first < std::max(sheet_.usedCols, 1)) sized.insert(entry.first);
  if (sized.empty()) return "";
  std::string out = "<cols>";
  for (int32_t c : sized) {
    std::string n = std::to_string(c + 1);
    // The width is mapped as (w - 5) / 7 with a floor of 0.5, so 75 gives 10.
    double width = std::max(0.5, (sheet_.colWidth(c) - 5) / 7.0);
    out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + formatNumber(width, 2) +
           "\" customWidth=\"1\"/>";
  }
  return out + "</cols>";
}

// Freezes the first freezeCols columns and freezeRows rows; topLeftCell is the first unfrozen
// cell. Freezing 1 row and 2 columns gives "C2".
std::string WorkbookWriter::paneXml() const {
  if (sheet_.freezeRows <= 0 && sheet_.freezeCols <= 0) return "";
  std::string out = "<pane";
  if (sheet_.freezeCols > 0) out += " xSplit=\"" + std::to_string(sheet_.freezeCols) + "\"";
  if (sheet_.freezeRows > 0) out += " ySplit=\"" + std::to_string(sheet_.freezeRows) + "\"";
  Ref topLeft{std::min(sheet_.freezeRows, kMaxRow), std::min(sheet_.freezeCols, kMaxCol), false, false};
  return out + " topLeftCell=\"" + refName(topLeft) + "\" activePane=\"bottomRight\" state=\"frozen\"/>";
}

// Each plot spill whose file reads and is not empty becomes a picture, numbered in the order read;
// a file that fails is skipped.
void WorkbookWriter::readPictures() {
  for (const auto& entry : sheet_.spills) {
    const Spill& spill = entry.second;
    if (spill.plotPath.empty()) continue;
    bool ok = false;
    std::string png = readTextFile(spill.plotPath, &ok);
    if (!ok || png.empty()) continue;
    pictures_.push_back({std::move(png), spill.area, int(pictures_.size()) + 1});
  }
}

// The children follow the worksheet schema's order: sheetViews, sheetFormatPr, cols, sheetData,
// drawing. rId1 is the drawing relationship that build writes for sheet1.xml.
std::string WorkbookWriter::worksheetXml(const std::string& rows) const {
  std::string out = kDeclaration;
  out += std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
         "\"><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">" + paneXml() +
         "</sheetView></sheetViews>";
  // The same scaling as rowsXml and columnsXml, applied to the sheet's default height and width.
  out += "<sheetFormatPr defaultRowHeight=\"" + formatNumber(sheet_.defaultRowHeight * 0.75, 2) +
         "\" defaultColWidth=\"" + formatNumber(std::max(0.5, (sheet_.defaultColWidth - 5) / 7.0), 2) +
         "\"/>";
  out += columnsXml() + "<sheetData>" + rows + "</sheetData>";
  if (!pictures_.empty()) out += "<drawing r:id=\"rId1\"/>";
  return out + "</worksheet>";
}

std::string WorkbookWriter::sharedStringsXml() const {
  std::string count = std::to_string(strings_.size());
  std::string out = kDeclaration;
  // Both counts are written as the number of distinct strings.
  out += std::string("<sst xmlns=\"") + kMainNs + "\" count=\"" + count + "\" uniqueCount=\"" + count + "\">";
  // xml:space="preserve" keeps leading and trailing spaces in each text.
  for (const std::string& s : strings_) out += "<si><t xml:space=\"preserve\">" + escapeXml(s) + "</t></si>";
  return out + "</sst>";
}

// Each key in styles_ becomes one xf after the default, in the same order, so the index styleIndex
// returned selects it. Each distinct format code is declared once.
std::string WorkbookWriter::stylesXml() const {
  // Dates keep their ISO form in other programs, which take a format of
  // y, m, d, h and s as a date or time.
  static const char* const kDateCodes[] = {"", "yyyy-mm-dd", "hh:mm:ss", "yyyy-mm-dd hh:mm:ss"};
  std::map<std::string, int> formatIds;  // format code -> custom format id
  std::string formats, xfs;
  for (const StyleList::Key& key : styles_.styles) {
    int id = 0;
    std::string code;
    // Automatic digits have no code of their own: two places for the
    // numeric formats, as their usual codes have.
    const int places = std::min(key.decimals < 0 ? 2 : key.decimals, kMaxFormatDecimals);
    const std::string point = places > 0 ? "." + std::string(size_t(places), '0') : "";
    // Date kinds 1 to 3 take the code at that position in kDateCodes.
    if (key.date > 0 && key.date < 4) {
      code = kDateCodes[key.date];
    } else if (key.format == int(NumberFormat::Scientific)) {
      code = "0" + point + "E+00";
    } else if (key.format == int(NumberFormat::Percent)) {
      code = "0" + point + "%";
    } else if (key.format == int(NumberFormat::Thousands)) {
      code = "#,##0" + point;
    } else if (key.decimals >= 0) {
      code = "0" + point;
    }
    if (!code.empty()) {
      // Custom format ids start at 164, after the built-in ones; repeated codes reuse their first
      // id.
      auto [it, added] = formatIds.emplace(code, 164 + int(formatIds.size()));
      id = it->second;
      if (added) formats += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + code + "\"/>";
    }
    // fontId 1 is the bold font in the fixed list below.
    xfs += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"" + (key.bold ? "1" : "0") +
           "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    if (id != 0) xfs += " applyNumberFormat=\"1\"";
    if (key.bold) xfs += " applyFont=\"1\"";
    if (key.rotation != 0)
      xfs += " applyAlignment=\"1\"><alignment textRotation=\"" + std::to_string(textRotation(key.rotation)) +
             "\"/></xf>";
    else
      xfs += "/>";
  }
  std::string out = kDeclaration;
  out += std::string("<styleSheet xmlns=\"") + kMainNs + "\">";
  if (!formatIds.empty())
    out += "<numFmts count=\"" + std::to_string(formatIds.size()) + "\">" + formats + "</numFmts>";
  // Fixed tables: a regular and a bold font, the two fills, one empty border and one cell style
  // format.
  out +=
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/>"
      "<name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/>"
      "</fill><fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border>"
      "<left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf "
      "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  // The count includes the default xf at index 0.
  out += "<cellXfs count=\"" + std::to_string(styles_.styles.size() + 1) +
         "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>" + xfs + "</cellXfs>";
  return out + "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>";
}

// A single sheet whose r:id rId1 matches the worksheet relationship build writes.
std::string WorkbookWriter::workbookXml() const {
  return kDeclaration + std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
         "\"><sheets><sheet name=\"" + escapeXml(sheetName(sheet_)) +
         "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// Shared strings, png and the drawing are declared only when build also writes those parts.
std::string WorkbookWriter::contentTypesXml() const {
  auto byDefault = [](const char* ext, const char* type) {
    return std::string("<Default Extension=\"") + ext + "\" ContentType=\"" + type + "\"/>";
  };
  auto byPart = [](const char* part, const char* type) {
    return std::string("<Override PartName=\"") + part + "\" ContentType=\"application/vnd.openxmlformats-" +
           type + "\"/>";
  };
  std::string out = kDeclaration + std::string("<Types xmlns=\"") + kContentTypesNs + "\">";
  out += byDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  out += byDefault("xml", "application/xml");
  out += byPart("/xl/workbook.xml", "officedocument.spreadsheetml.sheet.main+xml");
  out += byPart("/xl/worksheets/sheet1.xml", "officedocument.spreadsheetml.worksheet+xml");
  out += byPart("/xl/styles.xml", "officedocument.spreadsheetml.styles+xml");
  if (!strings_.empty()) out += byPart("/xl/sharedStrings.xml", "officedocument.spreadsheetml.sharedStrings+xml");
  if (!pictures_.empty()) {
    out += byDefault("png", "image/png");
    out += byPart("/xl/drawings/drawing1.xml", "officedocument.drawing+xml");
  }
  return out + "</Types>";
}

// Each picture is anchored from its area's top-left cell to the cell past its bottom-right,
// counting from 0: B2:C4 spans column 1, row 1 to column 3, row 4.
std::string WorkbookWriter::drawingXml() const {
  std::string out = kDeclaration;
  out += std::string("<xdr:wsDr xmlns:xdr=\"") + kDrawingNs + "\" xmlns:a=\"" + kDrawingMainNs + "\">";
  for (const Picture& p : pictures_) {
    const Range& a = p.area;
    std::string n = std::to_string(p.n);
    out += "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>" +
           std::to_string(std::min(a.from.col, a.to.col)) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(std::min(a.from.row, a.to.row)) +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>" +
           std::to_string(std::max(a.from.col, a.to.col) + 1) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(std::max(a.from.row, a.to.row) + 1) +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + n +
           "\" name=\"plot " + n + "\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r=\"" + kRelNs +
           "\" r:embed=\"rId" + n +
           "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\">"
           "<a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>";
  }
  return out + "</xdr:wsDr>";
}

// rIdn points to ../media/imagen.png, the same n that drawingXml embeds and build uses for the
// file name.
std::string WorkbookWriter::drawingRelsXml() const {
  std::string body;
  for (const Picture& p : pictures_) {
    std::string n = std::to_string(p.n);
    body += relationship("rId" + n, "image", "../media/image" + n + ".png");
  }
  return relationships(body);
}

// Order matters. readDifferently_ is filled before findExactSpills, both before rowsXml, and
// rowsXml fills the styles and strings before any part reads them. notes may be null.
zip::Entries WorkbookWriter::build(std::vector<std::string>* notes) {
  for (const Ref& ref : excelDisagreements(sheet_)) readDifferently_.insert(cellKey(ref));
  findExactSpills();
  std::string rows = rowsXml();
  if (kernelBacked_ > 0 && notes)
    notes->push_back(std::to_string(kernelBacked_) +
                     " kernel-backed cell(s) were written as values -- Excel cannot run R, Python or Julia");
  if (inexact_ > 0 && notes)
    notes->push_back(std::to_string(inexact_) +
                     " formula(s) without an exact Excel equivalent were written as values");
  // Read after the rows, since cell writing needs no pictures but the content types, worksheet and
  // drawing parts do.
  readPictures();
  if (!pictures_.empty() && notes)
    notes->push_back(std::to_string(pictures_.size()) + " plot(s) embedded as pictures");

  std::string workbookRels = relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                             relationship("rId2", "styles", "styles.xml");
  // rId3 exists only when a shared strings part is written.
  if (!strings_.empty()) workbookRels += relationship("rId3", "sharedStrings", "sharedStrings.xml");
  zip::Entries entries;
  entries.push_back({"[Content_Types].xml", contentTypesXml()});
  entries.push_back({"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))});
  entries.push_back({"xl/workbook.xml", workbookXml()});
  entries.push_back({"xl/_rels/workbook.xml.rels", relationships(workbookRels)});
  entries.push_back({"xl/styles.xml", stylesXml()});
  if (!strings_.empty()) entries.push_back({"xl/sharedStrings.xml", sharedStringsXml()});
  entries.push_back({"xl/worksheets/sheet1.xml", worksheetXml(rows)});
  if (pictures_.empty()) return entries;
  entries.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                     relationships(relationship("rId1", "drawing", "../drawings/drawing1.xml"))});
  entries.push_back({"xl/drawings/drawing1.xml", drawingXml()});
  entries.push_back({"xl/drawings/_rels/drawing1.xml.rels", drawingRelsXml()});
  // The bytes are moved out last, after drawingXml and drawingRelsXml, which read only n and area.
  for (Picture& p : pictures_)
    entries.push_back({"xl/media/image" + std::to_string(p.n) + ".png", std::move(p.png)});
  return entries;
}


}  // namespace

// Returns 0, the default xf, for a cell with nothing special, and otherwise a position counted
// from 1 in styles. Rotation is rounded to whole degrees, clamped so lround stays in range, and
// NaN or infinity counts as 0.
int StyleList::styleIndex(int decimals, bool bold, float rotation, DateKind date, NumberFormat format) {
  int degrees = std::isfinite(rotation) ? int(std::lround(std::clamp(rotation, -1e6f, 1e6f))) : 0;
  if (decimals < 0 && degrees == 0 && !bold && date == DateKind::None && format == NumberFormat::General) return 0;
  // With a date kind the numeric format no longer matters, so it is reset and equal dates share
  // one style.
  if (date != DateKind::None || dateKindOfFormat(format) != DateKind::None) format = NumberFormat::General;
  Key key{decimals, bold, degrees, int(date), int(format)};
  auto [it, added] = index.emplace(key, int(styles.size()) + 1);
  if (added) styles.push_back(key);
  return it->second;
}

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at s[i] that XML allows, or 0:
// a stray or cut sequence, an overlong form, a surrogate, a code point past
// U+10FFFF, or U+FFFE and U+FFFF.
size_t xmlCharLength(const std::string& s, size_t i, size_t* consumed) {
  // The sequence length comes from the lead byte. A stray continuation byte (0x80 to 0xBF) counts
  // as length 1 and is rejected; so is a lead past 0xF4 or a sequence cut off by the end.
  const uint8_t lead = uint8_t(s[i]);
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  *consumed = 1;
  if (n == 1 || lead > 0xF4 || i + n > s.size()) return 0;
  // 0x7F >> n keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For C3 A9
  // this gives 0x03 << 6 | 0x29 = 0xE9.
  uint32_t code = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const uint8_t b = uint8_t(s[i + k]);
    // consumed is still 1 here, so the byte that is not a continuation is examined again as a new
    // start.
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  *consumed = n;
  // The smallest code point that needs n bytes: C0 80 decodes to 0, under 0x80, so it is overlong.
  // Once the sequence is whole it is replaced by a single U+FFFD.
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
      code == 0xFFFF)
    return 0;
  return n;
}

}  // namespace

// Escapes the five XML special characters and drops control characters below 0x20 other than tab,
// newline and carriage return. Non-ASCII text is checked sequence by sequence.
std::string escapeXml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (uint8_t(c) >= 0x80) {
      size_t consumed = 1;
      if (size_t n = xmlCharLength(s, i, &consumed)) {
        out.append(s, i, n);
      } else {
        out += kReplacement;  // the text stays readable where it was cut
      }
      // The loop's ++i adds the final step.
      i += consumed - 1;
      continue;
    }
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        // break without appending drops the character altogether.
        if (uint8_t(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

// Builds every part in memory and returns zip::write's result, with its message.
bool exportXlsx(const Sheet& sheet, const std::string& path, std::string* message,
                std::vector<std::string>* notes) {
  WorkbookWriter writer(sheet);
  zip::Entries entries = writer.build(notes);
  return zip::write(path, entries, message);
}

}  // namespace quern
