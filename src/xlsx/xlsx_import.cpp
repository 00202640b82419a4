// The import reads every member with the pull scanner in one pass each
// (styles twice), holding one pending cell while the worksheet streams by.
// A fresh sheet collects the cells and replaces the caller's only at the end.
#include "xlsx/xlsx_import.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>

#include "formula/eval.h"
#include "formula/excel_dialect.h"
#include "formula/formula.h"
#include "sheet/cell_display.h"
#include "sheet/sheet.h"
#include "xlsx/formula_import.h"
#include "xlsx/workbook_dates.h"
#include "xlsx/xml_scanner.h"
#include "zip/archive.h"
#include "zip/inflate.h"
#include "base/ascii.h"
#include "base/numbers.h"

namespace quern {
namespace {

constexpr int kMaxDecimals = 15;  // the most a number format can show

// One cellXfs entry, reduced to what a cell can carry.
struct Style {
  int decimals = -1;  // -1: no fixed decimals
  DateKind date = DateKind::None;  // a number in this style is a date or time
  float rotate = 0;   // degrees
  bool bold = false;
  NumberFormat format = NumberFormat::General;  // scientific, percent or thousands
};

// x truncated toward zero, held inside int (NaN gives 0).
int truncInt(double x) {
  if (std::isnan(x)) return 0;
  return int(std::clamp(x, double(INT_MIN), double(INT_MAX)));
}

// The members the import reads, inflated on demand from one shared budget.
struct Members {
  zip::Archive archive;
  size_t budget = zip::kMaxInflatedSize;

  // False with *message when the member exists but cannot be had; a missing
  // member leaves *data empty and *present false.
  bool get(const std::string& name, size_t limit, std::string* data, bool* present,
           std::string* message) {
    *present = archive.has(name);
    if (!*present) return true;
    size_t allowed = std::min(limit, budget);
    if (!archive.extract(name, &allowed, data, message)) return false;
    budget -= data->size();
    return true;
  }
  // As get, viewing a stored member in place (*storage holds an inflated one).
  bool view(const std::string& name, size_t limit, std::string* storage, std::string_view* bytes, bool* present,
            std::string* message) {
    *present = archive.has(name);
    if (!*present) return true;
    size_t allowed = std::min(limit, budget);
    if (!archive.view(name, &allowed, storage, bytes, message)) return false;
    budget -= bytes->size();
    return true;
  }
};

// The first worksheet named in the workbook and how many there are.
struct FirstSheet {
  int count = 0;
  std::string name = "Sheet1";
  std::string id;         // relationship id
  bool date1904 = false;  // the workbook counts days from 1904
};

FirstSheet readWorkbook(const std::string& xml) {
  FirstSheet first;
  Scanner scanner(xml);
  Tag tag;
  while (scanner.next(&tag)) {
    if (tag.name == "workbookPr" && !tag.closing) {
      const std::string_view v = tag.attrOr("date1904", "0");
      first.date1904 = v == "1" || equalsIgnoringCase(v, "true");
    }
    if (tag.name != "sheet" || tag.closing) continue;
    if (first.count++ == 0) {
      first.name = tag.attrOr("name", "Sheet1");
      first.id = tag.attrOr("id", "");
    }
  }
  return first;
}

std::string relationshipTarget(const std::string& xml, const std::string& id) {
  Scanner scanner(xml);
  Tag tag;
  while (scanner.next(&tag))
    if (tag.name == "Relationship" && tag.attrOr("Id", "") == id) return std::string(tag.attrOr("Target", ""));
  return "";
}

std::string worksheetMember(std::string target) {
  std::replace(target.begin(), target.end(), '\\', '/');
  if (target.empty()) return "xl/worksheets/sheet1.xml";
  if (target[0] == '/') return target.substr(1);
  if (target.compare(0, 3, "xl/") != 0) return "xl/" + target;
  return target;
}

// The shared string table, back to back in one buffer: no string of its own
// for each entry.
struct SharedStrings {
  std::string bytes;
  std::vector<size_t> ends;  // where each entry ends in bytes
  size_t size() const { return ends.size(); }
  std::string_view operator[](size_t i) const {
    size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(start, ends[i] - start);
  }
};

// Rich-text and phonetic runs of one si are joined.
SharedStrings readSharedStrings(std::string_view xml) {
  SharedStrings strings;
  bool inItem = false, collecting = false;
  size_t itemStart = 0;
  Scanner scanner(xml);
  Tag tag;
  while (scanner.next(&tag)) {
    if (collecting) strings.bytes.append(scanner.text);
    if (tag.name == "si") {
      if (tag.selfClosing) {
        strings.ends.push_back(strings.bytes.size());
      } else if (!tag.closing) {
        if (inItem) strings.bytes.resize(itemStart);  // an si left open is dropped
        itemStart = strings.bytes.size();
        inItem = true;
      } else if (inItem) {
        strings.ends.push_back(strings.bytes.size());
        inItem = collecting = false;
      }
    } else if (tag.name == "t" && inItem) {
      collecting = !tag.closing && !tag.selfClosing;
    }
  }
  // Text of an si never closed belongs to no entry.
  strings.bytes.resize(strings.ends.empty() ? 0 : strings.ends.back());
  return strings;
}

// LibreOffice writes the general format as a custom code of its own.
bool isGeneral(const std::string& code) {
  return equalsIgnoringCase(code, "general");
}

// Decimals a custom format code shows: zeros and hashes after the first
// point of its first section.
int decimalsOfCode(const std::string& code) {
  if (isGeneral(code)) return -1;
  std::string first = code.substr(0, code.find(';'));
  size_t point = first.find('.');
  if (point == std::string::npos) return 0;
  int n = 0;
  for (size_t i = point + 1; i < first.size() && (first[i] == '0' || first[i] == '#'); ++i) ++n;
  return std::min(n, kMaxDecimals);
}

// The numeric kind of a custom code's first section: a percent sign, an
// exponent, or a comma among its digits; text in quotes, escapes and
// [colour] or [condition] parts say nothing.
NumberFormat numericFormatOfCode(const std::string& code) {
  std::string first = code.substr(0, code.find(';'));
  std::string bare;
  for (size_t i = 0; i < first.size(); ++i) {
    const char c = first[i];
    if (c == '"') {
      size_t close = first.find('"', i + 1);
      i = close == std::string::npos ? first.size() : close;
    } else if (c == '[') {
      size_t close = first.find(']', i + 1);
      i = close == std::string::npos ? first.size() : close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown or padded, not read
    } else {
      bare += c;
    }
  }
  if (bare.find('%') != std::string::npos) return NumberFormat::Percent;
  for (size_t i = 1; i + 1 < bare.size(); ++i)
    if ((bare[i] == 'E' || bare[i] == 'e') && (bare[i + 1] == '+' || bare[i + 1] == '-') &&
        (bare[i - 1] == '0' || bare[i - 1] == '#' || bare[i - 1] == '.'))
      return NumberFormat::Scientific;
  for (size_t i = 1; i + 1 < bare.size(); ++i)
    if (bare[i] == ',' && (bare[i - 1] == '#' || bare[i - 1] == '0') && (bare[i + 1] == '#' || bare[i + 1] == '0'))
      return NumberFormat::Thousands;
  return NumberFormat::General;
}

// The built-in formats a cell may name without writing them out (46,
// [h]:mm:ss, is a duration: a plain number here).
struct BuiltinFormat {
  int id;
  int decimals;
  DateKind date;
  NumberFormat format = NumberFormat::General;
};
constexpr BuiltinFormat kBuiltinFormats[] = {
    {1, 0, DateKind::None},      {2, 2, DateKind::None},
    {3, 0, DateKind::None, NumberFormat::Thousands},   {4, 2, DateKind::None, NumberFormat::Thousands},
    {9, 0, DateKind::None, NumberFormat::Percent},     {10, 2, DateKind::None, NumberFormat::Percent},
    {11, 2, DateKind::None, NumberFormat::Scientific}, {48, 1, DateKind::None, NumberFormat::Scientific},
    {37, 0, DateKind::None, NumberFormat::Thousands},  {38, 0, DateKind::None, NumberFormat::Thousands},
    {39, 2, DateKind::None, NumberFormat::Thousands},  {40, 2, DateKind::None, NumberFormat::Thousands},
    {14, -1, DateKind::Date},    {15, -1, DateKind::Date},    {16, -1, DateKind::Date},
    {17, -1, DateKind::Date},    {18, -1, DateKind::Time},    {19, -1, DateKind::Time},
    {20, -1, DateKind::Time},    {21, -1, DateKind::Time},    {22, -1, DateKind::DateTime},
    {45, -1, DateKind::Time},    {47, -1, DateKind::Time},
};

// The decimals, date kind and numeric format of the format with this id.
void applyFormat(const std::map<int, std::string>& codes, int id, Style* style) {
  auto it = codes.find(id);
  if (it != codes.end()) {
    style->date = dateKindOfFormat(it->second);
    style->decimals = style->date == DateKind::None ? decimalsOfCode(it->second) : -1;
    style->format = style->date == DateKind::None ? numericFormatOfCode(it->second) : NumberFormat::General;
    return;
  }
  for (const BuiltinFormat& f : kBuiltinFormats) {
    if (f.id != id) continue;
    style->decimals = f.decimals;
    style->date = f.date;
    style->format = f.format;
  }
}

// Number formats by id and the bold flag of every font.
void readFormatsAndFonts(const std::string& xml, std::map<int, std::string>* codes,
                         std::vector<bool>* boldFonts) {
  bool inFonts = false, bold = false;
  Scanner scanner(xml);
  Tag tag;
  while (scanner.next(&tag)) {
    if (tag.name == "numFmt" && !tag.closing) {
      (*codes)[truncInt(tag.num("numFmtId", 0))] = tag.attrOr("formatCode", "");
    } else if (tag.name == "fonts") {
      if (!tag.selfClosing) inFonts = !tag.closing;
    } else if (tag.name == "font" && inFonts) {
      if (tag.selfClosing) boldFonts->push_back(false);
      else if (tag.closing) boldFonts->push_back(bold);
      else bold = false;
    } else if (tag.name == "b" && inFonts && !tag.closing) {
      bold = tag.attrOr("val", "1") != "0";
    }
  }
}

// Excel's 91 to 180 mean -1 to -90 degrees.
float rotationOf(double textRotation) {
  if (textRotation > 90 && textRotation <= 180) return float(90 - textRotation);
  return float(textRotation);
}

std::vector<Style> readStyles(const std::string& xml) {
  std::map<int, std::string> codes;
  std::vector<bool> boldFonts;
  readFormatsAndFonts(xml, &codes, &boldFonts);

  std::vector<Style> styles;
  Style current;
  bool inList = false, inXf = false;
  Scanner scanner(xml);
  Tag tag;
  while (scanner.next(&tag)) {
    if (tag.name == "cellXfs") {
      if (!tag.selfClosing) inList = !tag.closing;
      inXf = false;
    } else if (tag.name == "xf" && inList) {
      if (tag.closing) {
        if (inXf) styles.push_back(current);
        inXf = false;
        continue;
      }
      current = Style{};
      applyFormat(codes, truncInt(tag.num("numFmtId", 0)), &current);
      int font = truncInt(tag.num("fontId", 0));
      current.bold = font >= 0 && size_t(font) < boldFonts.size() && boldFonts[size_t(font)];
      inXf = !tag.selfClosing;
      if (tag.selfClosing) styles.push_back(current);
    } else if (tag.name == "alignment" && inXf && !tag.closing) {
      current.rotate = rotationOf(tag.num("textRotation", 0));
    }
  }
  return styles;
}

// Character data gathered from one or more pieces: a view of the document
// while there is one piece lying in it (nearly always), else a copy.
struct Gathered {
  std::string_view view;
  std::string copy;
  bool copied = false;

  void add(std::string_view piece, std::string_view document) {
    if (piece.empty()) return;
    const bool inDocument =
        piece.data() >= document.data() && piece.data() + piece.size() <= document.data() + document.size();
    if (view.empty() && !copied && inDocument) {
      view = piece;
      return;
    }
    if (!copied) copy.assign(view);
    copied = true;
    copy.append(piece);
    view = copy;
  }
  void clear() {
    view = std::string_view();
    copy.clear();  // its room stays for the next cell
    copied = false;
  }
};

// The cell being read: everything between one <c> and the next.
struct PendingCell {
  bool hasRef = false;
  Ref ref;
  std::string_view type;  // one of kCellTypes, or empty
  int style = -1;
  Gathered value;
  Gathered formula;
  std::string_view formulaType;  // one of kFormulaTypes, or empty
  long long shareIndex = -1;     // a shared formula's index
  std::string formulaArea;       // an array formula's range, as written
};

// The cell types the reader tells apart; others read as their value.
constexpr std::string_view kCellTypes[] = {"s", "b", "str", "inlineStr", "shared"};
constexpr std::string_view kFormulaTypes[] = {"shared", "array"};

// The shared-string index a cell's value names: digits, maybe blank around
// them. An empty value (<v/>) names none: the cell is blank.
bool stringIndex(std::string_view value, size_t* index) {
  size_t digits = 0;
  for (char c : value) {
    if (isDigit(c)) ++digits;
    else if (!isBlank(c)) return false;
  }
  if (digits == 0) return false;
  *index = size_t(std::max(0LL, leadingInteger(value)));
  return true;
}

// A formula's text with its cell references found: what moving it takes.
struct MovableText {
  std::string text;             // without "=", trimmed
  std::vector<RefInText> refs;  // its cell references, in order
  bool movable = false;         // nothing else in it would move
};

MovableText findRefs(std::string_view text) {
  MovableText f;
  f.text = trimCopy(std::string(text));
  std::vector<Token> tokens;
  std::string error;
  if (f.text.empty() || !tokenizeFormula(f.text, &tokens, &error)) return f;
  std::vector<bool> isRef(tokens.size(), false);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool call = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::LParen;
    Ref ref;
    if (t.kind != TokenKind::Ident || call || !parseRef(t.text, &ref)) continue;
    if (f.text.compare(t.pos, t.text.size(), t.text) != 0) return f;
    isRef[i] = true;
    f.refs.push_back(RefInText{t.pos, t.text.size(), ref});
  }
  // Whole columns or rows (A:A, 1:3) would move as well, and are not read
  // as references here: such a formula is not moved.
  for (size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind == TokenKind::Colon && (i == 0 || !isRef[i - 1] || !isRef[i + 1])) return f;
  f.movable = true;
  return f;
}

// The text as it stands at cell when written at origin, into *out; false
// when one of its references would leave the sheet.
bool movedTo(const MovableText& f, const Ref& origin, const Ref& cell, std::string* out) {
  const int64_t dr = int64_t(cell.row) - origin.row, dc = int64_t(cell.col) - origin.col;
  out->clear();
  size_t at = 0;
  for (const RefInText& r : f.refs) {
    Ref ref = r.ref;
    const int64_t row = ref.rowAbs ? ref.row : ref.row + dr, col = ref.colAbs ? ref.col : ref.col + dc;
    if (row < 0 || row > kMaxRow || col < 0 || col > kMaxCol) return false;
    ref.row = int32_t(row);
    ref.col = int32_t(col);
    out->append(f.text, at, r.pos - at);
    char name[kRefNameRoom];
    out->append(name, writeRefName(ref, name));
    at = r.pos + r.length;
  }
  out->append(f.text, at);
  return true;
}

// A formula the workbook writes once, at the first cell of a block filled
// from it: every other cell of the block names it by index and holds it
// moved by its own distance from that first cell.
struct SharedFormula {
  Ref origin;
  MovableText excel;      // as the workbook writes it
  ImportedFormula first;  // its translation at origin
  // first's text, movable in its turn when its references are the
  // workbook's, in order, and spelled as moved ones are: then each cell's
  // translation is first's moved, with nothing read again.
  MovableText own;
};

SharedFormula readSharedFormula(std::string_view text, const Ref& origin, FormulaShapes* shapes) {
  SharedFormula f;
  f.origin = origin;
  f.excel = findRefs(text);
  if (!f.excel.movable) return f;
  f.first = shapes->translate(f.excel.text, origin);
  if (f.first.input.size() > 1 && f.first.input[0] == '=') f.own = findRefs(std::string_view(f.first.input).substr(1));
  bool same = f.own.movable && f.own.refs.size() == f.excel.refs.size();
  for (size_t i = 0; same && i < f.own.refs.size(); ++i) {
    const Ref &a = f.own.refs[i].ref, &b = f.excel.refs[i].ref;
    same = a.row == b.row && a.col == b.col && a.rowAbs == b.rowAbs && a.colAbs == b.colAbs &&
           f.own.text.compare(f.own.refs[i].pos, f.own.refs[i].length, refName(a)) == 0;
  }
  f.own.movable = same;
  return f;
}

bool contains(const Range& area, const Ref& cell) {
  return cell.row >= area.from.row && cell.row <= area.to.row && cell.col >= area.from.col &&
         cell.col <= area.to.col;
}

// Streams one worksheet into a sheet.
class WorksheetReader {
 public:
  WorksheetReader(Sheet* sheet, const SharedStrings* strings, const std::vector<Style>* styles)
      : sheet_(sheet), strings_(strings), styles_(styles) {}

  void read(std::string_view xml);
  void flushCell();
  void useNames(const WorkbookNames* book) { shapes_.book = book; }
  void applyColumnWidths();

  bool date1904 = false;     // the workbook counts days from 1904-01-01
  int sharedDependents = 0;  // cells holding only a shared formula's cached value
  bool tooMuchText = false;  // the cells' inputs passed kMaxImportedTextBytes: reading stopped
  int keptAsText = 0;        // kernel formulas stored as text
  int inexactAsText = 0;     // formulas without an exact own form stored as text
  // Formulas naming another worksheet, or a name that is no cells of this
  // one, stored as text; and those sheets and names, each once.
  int otherSheetAsText = 0, otherNameAsText = 0;
  std::vector<std::string> otherSheets, otherNames;

 private:
  using Handler = void (WorksheetReader::*)(const Tag&);
  struct Route {
    std::string_view name;  // compared by length first: most tags differ there
    Handler handle;
  };
  static const Route kRoutes[];

  void onCell(const Tag& tag);
  void onCellEnd(const Tag& tag);
  void onValue(const Tag& tag) { inValue_ = opens(tag); }
  void onFormula(const Tag& tag);
  void onInline(const Tag& tag) {
    inInline_ = opens(tag);
    inInlineText_ = false;
  }
  // Only the t elements of an inline string hold its text; the blanks of a
  // pretty-printed file between them do not belong to it.
  void onText(const Tag& tag) { inInlineText_ = inInline_ && opens(tag); }
  void onColumn(const Tag& tag);
  void onRow(const Tag& tag);
  void onPane(const Tag& tag);
  void onFormat(const Tag& tag);
  void onDimension(const Tag& tag);
  static bool opens(const Tag& tag) { return !tag.closing && !tag.selfClosing; }
  std::string_view formulaText();
  std::string_view inputOf(std::string_view formula, bool* inexact, bool* kernel);
  std::string_view numberInput(std::string_view value);
  bool inArray() const;
  void countUnread(Unread unread, const std::string& what);
  void applyStyle();

  Sheet* sheet_;
  const SharedStrings* strings_;
  const std::vector<Style>* styles_;
  PendingCell cell_;
  std::string input_;  // an input that is not a view of the document
  std::string moved_;  // a shared formula moved to the pending cell
  bool translated_ = false;     // translation_ holds the pending cell's formula, moved
  ImportedFormula translation_;
  // A long shared string is handed from the first cell that holds it to the
  // next, so the sheet keeps it once without reading it again: index -> that
  // cell, and back (a cell written twice is forgotten).
  size_t stringIndex_ = SIZE_MAX;  // the shared string of the pending cell's input
  std::unordered_map<size_t, Ref> holderOf_;
  std::unordered_map<uint64_t, size_t> heldAt_;
  FormulaShapes shapes_;
  Unread unread_ = Unread::None;  // of the pending cell's formula
  std::string unreadWhat_;
  std::unordered_map<long long, SharedFormula> shared_;  // by index
  // Array formulas over more than one cell: the rest of each area is left
  // to the anchor's spill. Dropped once the rows have passed them.
  // At most kMaxOpenArrays at a time, so every cell is checked against a
  // bounded list: past it an area's cells keep the values written in them.
  std::vector<Range> arrays_;
  static constexpr size_t kMaxOpenArrays = 256;
  // Where a cell or row without an r attribute goes: after the one before.
  int32_t row_ = -1, nextCol_ = 0;  // row_: -1 before the first
  bool placeKnown_ = true;  // false after an r that names no cell of the sheet
  bool inValue_ = false, inFormula_ = false, inInline_ = false, inInlineText_ = false;
  struct ColumnSpan {
    int32_t first, last;  // 0-based, inside the sheet
    float width;          // pixels
  };
  std::vector<ColumnSpan> columnSpans_;  // in file order
  size_t xmlBytes_ = 0;                  // the worksheet's size
};

const WorksheetReader::Route WorksheetReader::kRoutes[] = {
    {"c", &WorksheetReader::onCell},      {"v", &WorksheetReader::onValue},
    {"f", &WorksheetReader::onFormula},   {"is", &WorksheetReader::onInline},
    {"t", &WorksheetReader::onText},      {"col", &WorksheetReader::onColumn},
    {"row", &WorksheetReader::onRow},     {"pane", &WorksheetReader::onPane},
    {"sheetFormatPr", &WorksheetReader::onFormat}, {"dimension", &WorksheetReader::onDimension},
};

void WorksheetReader::read(std::string_view xml) {
  xmlBytes_ = xml.size();
  Scanner scanner(xml);
  Tag tag;
  while (!tooMuchText && scanner.next(&tag)) {
    if (inValue_ || (inInline_ && inInlineText_)) cell_.value.add(scanner.text, xml);
    if (inFormula_) cell_.formula.add(scanner.text, xml);
    for (const Route& route : kRoutes) {
      if (tag.name == route.name) {
        (this->*route.handle)(tag);
        break;
      }
    }
  }
}

// The used range the worksheet declares: room for its columns at once,
// rather than grown by doubling. A hint only, believed no further than the
// worksheet could hold cells (each takes at least 11 bytes: <c r="A1"/>).
void WorksheetReader::onDimension(const Tag& tag) {
  Range used;
  if (!parseRange(std::string(tag.attrOr("ref", "")), &used)) return;
  const Ref& a = used.from;
  const Ref& b = used.to;
  const int64_t rows = std::abs(int64_t(b.row) - a.row) + 1, cols = std::abs(int64_t(b.col) - a.col) + 1;
  if (rows * cols > int64_t(xmlBytes_ / 11)) return;
  for (int32_t c = std::min(a.col, b.col); c <= std::max(a.col, b.col); ++c) sheet_->reserveRows(c, size_t(rows));
}

void WorksheetReader::onCell(const Tag& tag) {
  flushCell();
  if (tag.closing) return;
  if (tag.has("r")) {
    cell_.hasRef = parseRef(tag.attrOr("r", ""), &cell_.ref);
    placeKnown_ = cell_.hasRef;
    row_ = cell_.ref.row;
    nextCol_ = cell_.ref.col + 1;
  } else if (placeKnown_ && nextCol_ <= kMaxCol) {
    cell_.ref = Ref{std::max(row_, 0), nextCol_++};
    cell_.hasRef = true;
  }
  cell_.type = std::string_view();
  const std::string_view type = tag.attrOr("t", "");
  for (std::string_view known : kCellTypes)
    if (type == known) cell_.type = known;
  std::string_view s = tag.attrOr("s", "");
  if (!s.empty()) {
    long long index = leadingInteger(s);
    cell_.style = int(std::clamp<long long>(index, -1, INT_MAX));
  }
  if (tag.selfClosing) flushCell();
}

void WorksheetReader::onFormula(const Tag& tag) {
  inFormula_ = opens(tag);
  if (tag.closing) return;
  // One pass over the attributes, the first of each name counting: a
  // column of shared formulas has one of these per cell.
  bool type = false, index = false, area = false;
  for (const auto& [name, value] : tag.attrs) {
    if (name == "t" && !std::exchange(type, true)) {
      for (std::string_view known : kFormulaTypes)
        if (value == known) cell_.formulaType = known;
    } else if (name == "si" && !std::exchange(index, true)) {
      cell_.shareIndex = std::max(0LL, leadingInteger(value));
    } else if (name == "ref" && !std::exchange(area, true)) {
      cell_.formulaArea.assign(value);
    }
  }
}

void WorksheetReader::onColumn(const Tag& tag) {
  if (tag.closing) return;
  int first = truncInt(tag.num("min", 1));
  int last = std::min(truncInt(tag.num("max", first)), kMaxCol + 1);
  double width = tag.num("width", 0);
  if (!(width > 0) || first <= 0 || first > last) return;
  columnSpans_.push_back({first - 1, last - 1, float(width * 7 + 5)});
}

// Later spans win, as if each were applied in turn; painting from the last
// one back with a pointer past each painted run sets every column once, so
// a file repeating whole-sheet spans costs no more than one.
void WorksheetReader::applyColumnWidths() {
  if (columnSpans_.empty()) return;
  std::vector<int32_t> nextFree(size_t(kMaxCol) + 2);
  for (size_t i = 0; i < nextFree.size(); ++i) nextFree[i] = int32_t(i);
  auto findFree = [&](int32_t c) {
    int32_t root = c;
    while (nextFree[size_t(root)] != root) root = nextFree[size_t(root)];
    while (nextFree[size_t(c)] != root) c = std::exchange(nextFree[size_t(c)], root);
    return root;
  };
  for (auto span = columnSpans_.rbegin(); span != columnSpans_.rend(); ++span) {
    for (int32_t c = findFree(span->first); c <= span->last; c = findFree(c)) {
      sheet_->setColWidth(c, span->width);
      nextFree[size_t(c)] = c + 1;
    }
  }
  columnSpans_.clear();
}

void WorksheetReader::onRow(const Tag& tag) {
  if (tag.closing) return;
  // A row without r follows the row before it.
  double r = tag.has("r") ? tag.num("r", 0) : (placeKnown_ ? double(std::max(row_ + 2, 1)) : 0);
  nextCol_ = 0;
  // Rows past the sheet's last are dropped like their cells.
  placeKnown_ = r >= 1 && r <= kMaxRow + 1;
  if (!placeKnown_) return;
  row_ = int32_t(r) - 1;
  double height = tag.num("ht", 0);
  if (height > 0) sheet_->setRowHeight(row_, float(height * 4 / 3));
}

void WorksheetReader::onPane(const Tag& tag) {
  if (tag.closing || tag.attrOr("state", "") != "frozen") return;
  sheet_->freezeCols = std::clamp(truncInt(tag.num("xSplit", 0)), 0, kMaxCol);
  sheet_->freezeRows = std::clamp(truncInt(tag.num("ySplit", 0)), 0, kMaxRow);
}

void WorksheetReader::onFormat(const Tag& tag) {
  if (tag.closing) return;
  double width = tag.num("defaultColWidth", 0), height = tag.num("defaultRowHeight", 0);
  if (width > 0) sheet_->defaultColWidth = std::clamp(float(width * 7 + 5), 24.0f, 900.0f);
  if (height > 0) sheet_->defaultRowHeight = std::clamp(float(height * 4 / 3), 12.0f, 400.0f);
}

// The cell's formula as the workbook means it, without "=": its own text,
// or the shared formula it names moved to it. Empty when it has none, or
// names a shared formula that cannot be moved here (it keeps its value).
// When translated_ is set the translation is ready in translation_, and
// the text returned may be that translation.
std::string_view WorksheetReader::formulaText() {
  const std::string_view own = cell_.formula.view;
  if (cell_.formulaType != "shared" || cell_.shareIndex < 0) return own;
  if (!own.empty()) {
    const SharedFormula& f = shared_[cell_.shareIndex] = readSharedFormula(own, cell_.ref, &shapes_);
    if (f.excel.movable) {  // translated already: not again
      translation_ = f.first;
      translated_ = true;
    }
    return own;
  }
  auto found = shared_.find(cell_.shareIndex);
  if (found != shared_.end() && found->second.excel.movable) {
    const SharedFormula& f = found->second;
    if (f.own.movable && movedTo(f.own, f.origin, cell_.ref, &translation_.input)) {
      translation_.input.insert(0, 1, '=');
      translation_.inexact = f.first.inexact;
      translation_.kernel = f.first.kernel;
      translation_.unread = f.first.unread;
      translation_.unreadWhat = f.first.unreadWhat;
      translated_ = true;
      // The workbook's own text is wanted only when the formula stays text.
      if (!f.first.inexact && !f.first.kernel && f.first.unread == Unread::None) return translation_.input;
    }
    if (movedTo(f.excel, f.origin, cell_.ref, &moved_)) return moved_;
    translated_ = false;
  }
  ++sharedDependents;
  return std::string_view();
}

// Whether the pending cell lies in an array formula's area, but not at its anchor.
bool WorksheetReader::inArray() const {
  for (const Range& area : arrays_)
    if (contains(area, cell_.ref) && !(area.from.row == cell_.ref.row && area.from.col == cell_.ref.col))
      return true;
  return false;
}

// The cell's input as it would be typed: a view of the document, of the
// shared strings, or of input_.
std::string_view WorksheetReader::inputOf(std::string_view formula, bool* inexact, bool* kernel) {
  *inexact = *kernel = false;
  if (!formula.empty()) {
    ImportedFormula f = translated_ ? std::move(translation_) : shapes_.translate(std::string(formula), cell_.ref);
    translated_ = false;
    *inexact = f.inexact;
    *kernel = f.kernel;
    unread_ = f.unread;
    unreadWhat_ = std::move(f.unreadWhat);
    input_ = std::move(f.input);
    return input_;
  }
  // A text that typing would read as something else keeps an apostrophe.
  auto asText = [&](std::string_view text) {
    if (text.empty() || typesAsItself(text)) return text;
    input_.assign(1, '\'');
    input_.append(text);
    return std::string_view(input_);
  };
  const std::string_view t = cell_.type, value = cell_.value.view;
  if (t == "s") {
    size_t index = 0;
    if (!stringIndex(value, &index) || index >= strings_->size()) return "";
    if ((*strings_)[index].size() < CellStore::kSharedInputBytes) return asText((*strings_)[index]);
    stringIndex_ = index;
    auto holder = holderOf_.find(index);
    if (holder != holderOf_.end()) return sheet_->inputView(holder->second);
    return asText((*strings_)[index]);
  }
  if (t == "b") return value == "1" ? "TRUE" : "FALSE";
  if (t == "str" || t == "inlineStr") return asText(value);
  if (t.empty()) return numberInput(value);
  return value;
}

// A number in a date or time style comes in as its ISO text, so that it is
// a date or time here too: with its time of day when it has one, its date
// when it is more than a time of day. Anything a calendar cannot show stays
// the number it is.
std::string_view WorksheetReader::numberInput(std::string_view value) {
  if (cell_.style < 0 || size_t(cell_.style) >= styles_->size()) return value;
  DateKind kind = (*styles_)[size_t(cell_.style)].date;
  double serial = 0, ours = 0;
  if (kind == DateKind::None || !parseNumberView(value, &serial) ||
      !serialFromWorkbook(serial, date1904, kind, &ours))
    return value;
  const bool timeOfDay = ours >= 0 && ours < 1;
  if ((kind == DateKind::Time && !timeOfDay) || (kind == DateKind::Date && ours != std::floor(ours)))
    kind = DateKind::DateTime;
  std::string text = formatDateSerial(ours, kind);
  double typed = 0;
  DateKind typedKind = DateKind::None;
  if (text.empty() || !parseIsoDateTime(text, &typed, &typedKind)) return value;
  input_ = std::move(text);
  return input_;
}

void WorksheetReader::applyStyle() {
  if (cell_.style < 0 || size_t(cell_.style) >= styles_->size()) return;
  const Style& style = (*styles_)[size_t(cell_.style)];
  if (style.decimals < 0 && !style.bold && style.rotate == 0 && style.format == NumberFormat::General) return;
  CellAttrs& cell = sheet_->edit(cell_.ref);
  if (style.decimals >= 0) cell.decimals = style.decimals;
  cell.format = style.format;
  cell.bold = style.bold;
  cell.rotate = style.rotate;
}

void WorksheetReader::flushCell() {
  if (cell_.hasRef) {
    if (!arrays_.empty())  // rows come in order: areas above this one are done
      arrays_.erase(std::remove_if(arrays_.begin(), arrays_.end(),
                                   [&](const Range& a) { return a.to.row < cell_.ref.row; }),
                    arrays_.end());
    bool inexact = false, kernel = false;
    const std::string_view formula = formulaText();
    // A cell written twice holds a string no longer: handing its own input
    // back to it would give the store a text it is about to let go.
    const uint64_t key = cellKey(cell_.ref);
    if (auto held = heldAt_.find(key); held != heldAt_.end()) {
      holderOf_.erase(held->second);
      heldAt_.erase(held);
    }
    std::string_view input = formula.empty() && inArray() ? std::string_view() : inputOf(formula, &inexact, &kernel);
    if (!formula.empty() && unread_ != Unread::None) {
      input_ = "'=" + std::string(formula);  // its cells are not here to compute it from
      input = input_;
      countUnread(unread_, unreadWhat_);
    } else if (formula.empty() ? callsKernel(input) : kernel) {
      input_ = "'" + std::string(formula.empty() ? input : "=" + std::string(formula));
      input = input_;
      ++keptAsText;
    } else if (inexact) {
      input_ = "'=" + std::string(formula);  // computing it here would give another value
      input = input_;
      ++inexactAsText;
    }
    // Only a live array formula spills over the rest of its area; one that
    // came in as text leaves the values cached there.
    Range area;
    if (!formula.empty() && cell_.formulaType == "array" && input.size() > 1 && input[0] == '=' &&
        parseRange(cell_.formulaArea, &area)) {
      area = Range{Ref{std::min(area.from.row, area.to.row), std::min(area.from.col, area.to.col)},
                   Ref{std::max(area.from.row, area.to.row), std::max(area.from.col, area.to.col)}};
      const bool anchored = area.from.row == cell_.ref.row && area.from.col == cell_.ref.col;
      if (anchored && (area.to.row > area.from.row || area.to.col > area.from.col) && arrays_.size() < kMaxOpenArrays)
        arrays_.push_back(area);
    }
    // Refused before it is stored: the pool would double its room to take it.
    if (sheet_->store().inputBytes() + input.size() > kMaxImportedTextBytes) tooMuchText = true;
    if (!input.empty() && !tooMuchText) {
      sheet_->setInput(cell_.ref, input);
      if (stringIndex_ != SIZE_MAX && holderOf_.emplace(stringIndex_, cell_.ref).second)
        heldAt_.emplace(key, stringIndex_);
    }
    stringIndex_ = SIZE_MAX;
    applyStyle();
  }
  cell_.hasRef = false;
  cell_.ref = Ref{};
  cell_.type = std::string_view();
  cell_.style = -1;
  cell_.value.clear();
  cell_.formula.clear();
  cell_.formulaType = std::string_view();
  cell_.shareIndex = -1;
  cell_.formulaArea.clear();
  translated_ = false;
  unread_ = Unread::None;
}

void WorksheetReader::countUnread(Unread unread, const std::string& what) {
  const bool sheet = unread == Unread::Sheet;
  ++(sheet ? otherSheetAsText : otherNameAsText);
  std::vector<std::string>& seen = sheet ? otherSheets : otherNames;
  if (std::find(seen.begin(), seen.end(), what) == seen.end()) seen.push_back(what);
}

// Names for a note: the first few, then how many more.
std::string listed(const std::vector<std::string>& names) {
  constexpr size_t kShown = 5;
  std::string out;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) out += (i > 0 ? ", " : "") + names[i];
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

// What a file that is no zip archive is, when it is an OLE compound file:
// Office keeps a password-protected workbook in one (its package encrypted,
// in a stream named EncryptedPackage), and so does an Excel 97-2003 .xls.
bool describeCompoundFile(const std::string& path, std::string_view bytes, std::string* message) {
  static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (bytes.substr(0, 8) != std::string_view(kSignature, 8)) return false;
  std::string encrypted;  // the stream's name as the directory writes it, UTF-16LE
  for (char c : std::string_view("EncryptedPackage")) encrypted += {c, '\0'};
  if (bytes.find(encrypted) != std::string::npos)
    *message = path + " is encrypted with a password -- save a copy without the password to open it here";
  else
    *message = path + " is an Excel 97-2003 workbook or another Office file, not .xlsx -- save it as .xlsx to open it here";
  return true;
}

bool importWorkbook(Sheet& sheet, const std::string& path, std::string* message, std::vector<std::string>* notes) {
  Members members;
  if (!members.archive.open(path, message)) {
    describeCompoundFile(path, members.archive.bytes(), message);
    return false;
  }
  std::string workbook, rels, worksheetStorage, sharedStrings, stylesXml;
  std::string_view worksheet;
  bool present = false;
  if (!members.get("xl/workbook.xml", zip::kMaxInflatedSize, &workbook, &present, message)) return false;
  FirstSheet first;
  if (present) first = readWorkbook(workbook);
  WorkbookNames book;
  book.sheet = first.name;
  book.readDefinedNames(workbook, 0);
  workbook = std::string();
  if (!members.get("xl/_rels/workbook.xml.rels", zip::kMaxInflatedSize, &rels, &present, message))
    return false;
  std::string target;
  if (!first.id.empty() && present) target = relationshipTarget(rels, first.id);
  if (!members.view(worksheetMember(target), zip::kMaxInflatedSize, &worksheetStorage, &worksheet, &present,
                    message))
    return false;
  if (!present && !members.view("xl/worksheets/sheet1.xml", zip::kMaxInflatedSize, &worksheetStorage, &worksheet,
                                &present, message))
    return false;
  if (!present) {
    *message = path + ": no worksheet inside";
    return false;
  }

  std::vector<std::string> notesOut;
  if (first.count > 1)
    notesOut.push_back("only the first of " + std::to_string(first.count) + " worksheets was read (" +
                       first.name + ")");
  if (members.archive.has("xl/vbaProject.bin"))
    notesOut.push_back("the workbook's macros were left out -- they never run here");
  SharedStrings strings;
  if (!members.get("xl/sharedStrings.xml", kMaxSharedStringsBytes, &sharedStrings, &present, message))
    return false;
  if (present) strings = readSharedStrings(sharedStrings);
  sharedStrings = std::string();
  std::vector<Style> styles;
  if (!members.get("xl/styles.xml", zip::kMaxInflatedSize, &stylesXml, &present, message)) return false;
  if (present) styles = readStyles(stylesXml);

  Sheet fresh;
  fresh.defaultColWidth = sheet.defaultColWidth;
  fresh.defaultRowHeight = sheet.defaultRowHeight;
  fresh.kernels = sheet.kernels;
  fresh.autoRecalc = false;
  WorksheetReader reader(&fresh, &strings, &styles);
  reader.useNames(&book);
  reader.date1904 = first.date1904;
  reader.read(worksheet);
  if (!reader.tooMuchText) reader.flushCell();  // a last cell without an end tag still counts
  if (reader.tooMuchText) {
    *message = path + ": its cells hold more than " + std::to_string(kMaxImportedTextBytes >> 20) +
               " MB of text -- more than a sheet here takes";
    return false;
  }
  reader.applyColumnWidths();

  // Formulas the workbook's own rules would compute otherwise on its data
  // (text compared ignoring case, booleans and text in ranges skipped) come
  // in as text, as those without an exact form do.
  fresh.recalc();
  const std::vector<Ref> readDifferently = excelDisagreements(fresh);
  for (const Ref& ref : readDifferently) {
    bool exact = false;
    fresh.setInput(ref, "'" + formulaToExcel(fresh.input(ref), &exact));
  }
  reader.inexactAsText += int(readDifferently.size());

  if (reader.sharedDependents > 0)
    notesOut.push_back(std::to_string(reader.sharedDependents) +
                       " shared formula(s) came in as values -- their formula could not be moved to them");
  if (reader.keptAsText > 0)
    notesOut.push_back(std::to_string(reader.keptAsText) +
                       " formula(s) calling R, Python or Julia came in as text -- opening a workbook never runs its code");
  if (reader.otherSheetAsText > 0)
    notesOut.push_back(std::to_string(reader.otherSheetAsText) +
                       " formula(s) referring to another worksheet came in as text -- not read: " +
                       listed(reader.otherSheets));
  if (reader.otherNameAsText > 0)
    notesOut.push_back(std::to_string(reader.otherNameAsText) +
                       " formula(s) using a defined name that is no cells of this worksheet came in as text: " +
                       listed(reader.otherNames));
  if (reader.inexactAsText > 0)
    notesOut.push_back(std::to_string(reader.inexactAsText) +
                       " formula(s) without an exact equivalent here came in as text -- such as NORM.S.DIST's density form");
  if (notes) notes->insert(notes->end(), notesOut.begin(), notesOut.end());

  fresh.autoRecalc = sheet.autoRecalc;
  if (!readDifferently.empty()) fresh.recalc();
  fresh.dirty = true;
  Kernels* kernels = sheet.kernels;
  sheet = std::move(fresh);
  sheet.kernels = kernels;
  return true;
}

}  // namespace

// Running out of memory on a workbook is a refusal like any other: the
// sheet is only replaced at the end, so it is still whole.
bool importXlsx(Sheet& sheet, const std::string& path, std::string* message,
                std::vector<std::string>* notes) {
  try {
    if (importWorkbook(sheet, path, message, notes)) return true;
  } catch (const std::bad_alloc&) {
    *message = "not enough memory to open it";
  }
  // Whatever went wrong inside the archive, the message names the file.
  if (message->find(path) == std::string::npos) *message = path + ": " + *message;
  return false;
}

}  // namespace quern
