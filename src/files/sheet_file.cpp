/*
 * Writes a sheet as line-based text and reads it back. saveSheet and SheetTextSlices both build
 * the text from appendHeader, then one appendCellLine per cell. The text is the magic line and
 * comment lines, then "key = value" layout lines, a blank line, and one line per cell: the
 * address, a tab, the escaped input, and an optional tab and comma-separated attribute list.
 * loadSheet checks the magic, sizes the store in a first pass, and reads every later line into a
 * fresh sheet with recalculation off. It then recalculates and moves that sheet into the target.
 */
#include "files/sheet_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "sheet/sheet.h"
#include "base/text_file.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "platform/file_system.h"
#include "platform/memory.h"

namespace quern {

namespace {

// loadSheet compares only these 14 characters, so any format number after them is accepted.
const char kMagic[] = "# quern sheet ";  // 14 characters; the format number follows

// Escaping keeps a tab or line break in an input from splitting its line. The backslash is escaped
// too, so unescape can tell typed "\n" text from a newline: a<TAB>b is written as the four
// characters a\tb.
void appendEscaped(std::string& out, std::string_view input) {
  for (char c : input) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
}

std::string unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash that ends the text is kept as it is, and one before any other character is kept
    // along with that character: "\x" stays "\x".
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char next = text[i + 1];
    switch (next) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += c; out += next; break;  // kept as it stands
    }
    ++i;
  }
  return out;
}

// Sizes as the stream defaults write floats: shortest general form, six digits.
std::string sizeText(float size) {
  char buf[32];
  // With six significant digits and the general form, 12.5f gives "12.5" and 64.0f gives "64".
  auto result = std::to_chars(buf, buf + sizeof buf, double(size), std::chars_format::general, 6);
  return std::string(buf, result.ptr);
}

bool hasAttributes(const CellAttrs& cell) {
  return cell.bold || cell.decimals >= 0 || !(cell.rotate == 0) ||  // NaN counts as set
         cell.format != NumberFormat::General;
}

std::string attributeList(const CellAttrs& cell) {
  std::string list;
  // Items are joined by commas, so a bold cell with two decimals gives "b,d=2". The decimals value
  // -1 means unset.
  auto add = [&list](const std::string& item) { list += (list.empty() ? "" : ",") + item; };
  if (cell.bold) add("b");
  if (cell.decimals >= 0) add("d=" + std::to_string(cell.decimals));
  if (!(cell.rotate == 0)) add("r=" + formatNumber(cell.rotate, -1));
  if (cell.format != NumberFormat::General) add(std::string("f=") + numberFormatWord(cell.format));
  return list;
}

template <class Map>
std::vector<int32_t> sortedKeys(const Map& map) {
  std::vector<int32_t> keys;
  keys.reserve(map.size());
  for (const auto& [key, size] : map) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

void appendHeader(std::string& out, const Sheet& sheet) {
  out += "# quern sheet 1\n";
  out += "# One line per cell: address, tab, exactly what was typed.\n";
  out += "# Values are not stored -- opening this file recalculates it.\n";
  // Each key is written only when it differs from its unset value, so a plain sheet's header is
  // just the three comment lines and the blank line.
  if (sheet.decimals >= 0) out += "decimals = " + std::to_string(sheet.decimals) + "\n";
  if (!sheet.dateFormat.empty()) out += "date_format = " + sheet.dateFormat + "\n";
  if (sheet.freezeRows > 0 || sheet.freezeCols > 0)
    out += "freeze = " + std::to_string(sheet.freezeRows) + "," + std::to_string(sheet.freezeCols) + "\n";
  for (int32_t col : sortedKeys(sheet.colWidths))
    out += "col " + colName(col) + " = " + sizeText(sheet.colWidths.at(col)) + "\n";
  for (int32_t row : sortedKeys(sheet.rowHeights))
    out += "row " + std::to_string(int64_t(row) + 1) + " = " + sizeText(sheet.rowHeights.at(row)) + "\n";
  out += "\n";
}

CellAttrs attrsOf(const Cell& cell) { return CellAttrs{cell.rotate, cell.decimals, cell.bold, cell.format}; }

// One cell's line; nothing for a cell with neither input nor attributes.
void appendCellLine(std::string& out, const Ref& ref, std::string_view input, const CellAttrs& attrs) {
  bool marked = hasAttributes(attrs);
  if (input.empty() && !marked) return;
  out += refName(ref);
  out += '\t';
  appendEscaped(out, input);
  if (marked) out += "\t" + attributeList(attrs);
  out += '\n';
}

void appendCells(std::string& out, const Sheet& sheet) {
  std::vector<std::pair<Ref, Cell>> cells;
  sheet.forEachCell([&](const Ref& ref, const Cell& cell) {
    if (!cell.input.empty() || hasAttributes(attrsOf(cell))) cells.emplace_back(ref, cell);
  });
  // Cells are sorted by row only: cells in the same row keep the order forEachCell gave them.
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first.row < b.first.row; });
  for (const auto& [ref, cell] : cells) appendCellLine(out, ref, cell.input, attrsOf(cell));
}

// C strtol and strtod semantics (malformed text reads as 0), saturated so
// that a huge number never overflows the field it lands in.
int32_t intOf(const std::string& text) {
  // For example, "99999999999" gives INT32_MAX rather than a wrapped value.
  return int32_t(std::clamp<long long>(leadingInteger(text), INT32_MIN, INT32_MAX));
}

double numberOf(const std::string& text) {
  double x = leadingNumber(text);
  return std::isnan(x) ? 0 : x;
}

void readAttributes(CellAttrs& cell, const std::string& list) {
  size_t start = 0;
  // The <= lets the item after the last comma be read. An empty list reads one empty item, which
  // matches nothing. Unknown items are ignored, and a later duplicate overrides an earlier one.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string item = trimCopy(list.substr(start, comma - start));
    if (item == "b") cell.bold = true;
    else if (item.rfind("d=", 0) == 0) cell.decimals = intOf(item.substr(2));
    else if (item.rfind("r=", 0) == 0) cell.rotate = float(leadingNumber(std::string_view(item).substr(2)));
    else if (item.rfind("f=", 0) == 0) numberFormatOfWord(std::string_view(item).substr(2), &cell.format);
    start = comma + 1;
  }
}

// Views of the file's text all through: only an escaped input is copied.
void readCellLine(Sheet& sheet, std::string_view line, size_t tab) {
  Ref ref;
  // A line whose address does not parse is dropped. The absolute markers are then cleared, so
  // "$A$1" is stored as A1.
  if (!parseRef(trimCopy(std::string(line.substr(0, tab))), &ref)) return;
  ref.rowAbs = ref.colAbs = false;
  std::string_view rest = line.substr(tab + 1);
  size_t second = rest.find('\t');
  // Everything after the second tab, further tabs included, is the attribute list.
  std::string_view attrs = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  if (second != std::string_view::npos) rest = rest.substr(0, second);
  // Only an input that holds a backslash goes through unescape, which copies it.
  if (rest.find('\\') == std::string_view::npos) {
    sheet.setInput(ref, rest);
  } else {
    sheet.setInput(ref, unescape(std::string(rest)));
  }
  if (!attrs.empty()) readAttributes(sheet.edit(ref), std::string(attrs));
}

void readFreeze(Sheet& sheet, const std::string& value) {
  size_t comma = value.find(',');
  int32_t rows = intOf(value.substr(0, comma));
  // With no comma the column count is 0, so "freeze = 2" freezes two rows.
  int32_t cols = comma == std::string::npos ? 0 : intOf(value.substr(comma + 1));
  // Negative counts mean none; counts past the sheet's edge mean all of it.
  sheet.freezeRows = std::clamp(rows, 0, kMaxRow + 1);
  sheet.freezeCols = std::clamp(cols, 0, kMaxCol + 1);
}

void readHeaderLine(Sheet& sheet, const std::string& line) {
  size_t eq = line.find('=');
  // Lines without "=" and unknown keys are ignored.
  if (eq == std::string::npos) return;
  std::string key = trimCopy(line.substr(0, eq));
  std::string value = trimCopy(line.substr(eq + 1));
  if (key == "decimals") {
    sheet.decimals = intOf(value);
  } else if (key == "date_format") {
    sheet.dateFormat = value;
  } else if (key == "freeze") {
    readFreeze(sheet, value);
  } else if (key.rfind("col ", 0) == 0) {
    int col = 0;
    if (parseColName(trimCopy(key.substr(4)), &col)) sheet.setColWidth(col, float(numberOf(value)));
  } else if (key.rfind("row ", 0) == 0) {
    // "row 0" and rows past kMaxRow + 1 fall outside 0..kMaxRow and are dropped.
    long long row = leadingInteger(std::string_view(key).substr(4)) - 1;
    if (row >= 0 && row <= kMaxRow) sheet.setRowHeight(int32_t(row), float(numberOf(value)));
  }
}

void readLine(Sheet& sheet, std::string_view line) {
  size_t first = 0;
  while (first < line.size() && isBlank(line[first])) ++first;
  // Blank lines and lines whose first non-blank character is "#" carry nothing. A tab then marks a
  // cell line.
  if (first == line.size() || line[first] == '#') return;
  size_t tab = line.find('\t');
  if (tab != std::string_view::npos) readCellLine(sheet, line, tab);
  else readHeaderLine(sheet, std::string(line));
}

// A first pass counts each column's cell lines, so the store is sized once
// rather than grown by doubling; the inputs take at most the file's bytes.
void sizeStore(Sheet& sheet, const std::string& text, size_t at) {
  std::vector<size_t> perColumn;
  const size_t n = text.size();
  while (at < n) {
    int64_t col = -1;
    // The column letters are read as bijective base 26: "AB" goes -1, then 0, then 1*26+1 = 27.
    // Reading stops once the value passes kMaxCol, so long runs of letters cannot overflow. Only
    // lines that start with capitals followed by a digit are counted; this count only sizes the
    // store.
    for (; at < n && isUpper(text[at]) && col <= kMaxCol; ++at) col = (col + 1) * 26 + (text[at] - 'A');
    if (col >= 0 && col <= kMaxCol && at < n && isDigit(text[at])) {
      if (perColumn.size() <= size_t(col)) perColumn.resize(size_t(col) + 1, 0);
      ++perColumn[size_t(col)];
    }
    at = text.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  for (size_t c = 0; c < perColumn.size(); ++c)
    if (perColumn[c] > 0) sheet.reserveRows(int32_t(c), perColumn[c]);
  // The inputs take at most the file's bytes, so reserving text.size() covers them all.
  sheet.reserveInputBytes(text.size());
}

}  // namespace

bool saveSheet(const Sheet& sheet, const std::string& path, std::string* message) {
  std::string out;
  // Reserves 16 bytes per cell plus 256 for the header, as an estimate only.
  out.reserve(sheet.cellCount() * 16 + 256);
  appendHeader(out, sheet);
  appendCells(out, sheet);
  return replaceFile(path, out, message);
}

void SheetTextSlices::begin(const Sheet& sheet) {
  text_.clear();
  // Room for the whole at once: growing it by doubling would copy it all
  // inside one slice.
  text_.reserve(sheet.cellCount() * 24 + 256);
  appendHeader(text_, sheet);
  // Starts from the first column's first slot. A restarted save gets cleared text and a fresh
  // position.
  col_ = index_ = 0;
}

bool SheetTextSlices::step(const Sheet& sheet, size_t maxCells) {
  const CellStore& store = sheet.store();
  const auto& columns = store.columns();
  // Resumes at the saved col_ and index_. done counts only this call's cells, and index_ returns
  // to 0 at each new column.
  for (size_t done = 0; col_ < columns.size(); ++col_, index_ = 0) {
    const CellStore::Column& column = columns[col_];
    for (; index_ < column.size(); ++index_, ++done) {
      // The check comes before the cell is written, so each call writes at most maxCells cells. On
      // return col_ and index_ name the first unwritten cell.
      if (done == maxCells) return false;
      const CellStore::Slot& slot = column.slots[index_];
      Ref ref{column.row(index_), int32_t(col_)};
      // Attributes are looked up only when the slot's flag is set. An empty slot without the flag
      // gets default attributes, and appendCellLine then writes nothing for it.
      CellAttrs attrs = slot.flags & CellStore::kAttrs ? sheet.attrs(ref) : CellAttrs{};
      appendCellLine(text_, ref, store.input(slot), attrs);
    }
  }
  return true;
}

bool loadSheet(Sheet& target, const std::string& path, std::string* message) {
  bool ok = false;
  std::string text = readTextFile(path, &ok);
  if (!ok) {
    if (message) *message = "cannot read " + path;
    return false;
  }
  // The first line decides before anything else is read: a large file of
  // another kind is turned away at once.
  size_t at = hasByteOrderMark(text) ? 3 : 0;
  if (text.compare(at, sizeof kMagic - 1, kMagic) != 0) {
    if (message) *message = path + " is not a quern sheet";
    return false;
  }
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.kernels = target.kernels;
  sheet.defaultColWidth = target.defaultColWidth;
  sheet.defaultRowHeight = target.defaultRowHeight;
  sheet.dateFormat = target.dateFormat;  // the preference, unless the file has its own
  // Line by line as splitLines cuts them ("\n", "\r\n" or "\r"), one buffer
  // reused; the first line is the header.
  sizeStore(sheet, text, at);
  PageWarmer warmer;  // the store's fresh pages are cleared on the other core meanwhile
  warmer.start(sheet.store().spareRoom());
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    // The first line is the magic line and is not read as a setting.
    if (!first) readLine(sheet, std::string_view(text).substr(at, end - at));
    first = false;
    // "\r\n" advances two bytes; a lone "\r" or "\n" advances one. So "\r\r" counts as two breaks,
    // and readLine skips the empty line between them.
    at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  // Frees the file's text before recalculating.
  text = std::string();
  sheet.path = path;
  sheet.autoRecalc = target.autoRecalc;
  sheet.recalc();
  // A freshly loaded sheet starts with no unsaved changes.
  sheet.dirty = false;
  // The registry pointer is kept across the move so the target ends up with its own.
  Kernels* kernels = target.kernels;
  target = std::move(sheet);
  target.kernels = kernels;
  return true;
}

}  // namespace quern
