#include "files/delimited.h"

#include <algorithm>

#include "sheet/sheet.h"
#include "base/text_file.h"
#include "base/utf8.h"

namespace quern {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Walks delimited text and hands every field to onField(row, column, text).
// Quotes count only at the start of a field; an unterminated quote runs to
// the end of the text. An empty line is a row of one empty field.
template <class OnField>
void parseDelimited(const std::string& text, char d, OnField&& onField) {
  size_t i = hasByteOrderMark(text) ? 3 : 0;
  const size_t n = text.size();
  std::string field;
  int64_t row = 0, col = 0;
  bool inQuotes = false, started = false;
  auto endField = [&] {
    onField(row, col, field);
    field.clear();
    ++col;
    started = false;
  };
  auto endRow = [&] {
    endField();
    ++row;
    col = 0;
  };
  for (; i < n; ++i) {
    char c = text[i];
    if (inQuotes) {
      if (c != '"') field += c;
      else if (i + 1 < n && text[i + 1] == '"') field += '"', ++i;
      else inQuotes = false;
    } else if (c == '"' && !started) {
      inQuotes = started = true;
    } else if (c == d) {
      endField();
    } else if (c == '\r') {
      if (i + 1 < n && text[i + 1] == '\n') continue;
      endRow();
    } else if (c == '\n') {
      endRow();
    } else {
      field += c;
      started = true;
    }
  }
  if (!field.empty() || col > 0) endRow();
}

// Fields beyond the sheet's last row or column are dropped.
bool insideSheet(const Ref& origin, int64_t row, int64_t col) {
  return origin.row + row <= kMaxRow && origin.col + col <= kMaxCol;
}

std::string fieldText(const Sheet& sheet, const Ref& ref, bool values) {
  if (values) {
    CellAttrs attrs = sheet.attrs(ref);
    int decimals = attrs.decimals >= 0 ? attrs.decimals : sheet.decimals;
    return sheet.value(ref).display(decimals);
  }
  std::string_view input = sheet.inputView(ref);
  if (!input.empty()) return std::string(input);
  return sheet.inSpill(ref) ? sheet.value(ref).display(sheet.decimals) : "";
}

// A byte-order mark that opens the text would be skipped when it is read
// back, so a first field that begins with one is quoted.
void appendField(std::string& out, const std::string& field, char d) {
  bool quote = field.find_first_of(std::string{d, '"', '\n', '\r'}) != std::string::npos ||
               (out.empty() && hasByteOrderMark(field));
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Walks each column's stored cells with a cursor, so writing the rows costs
// no lookup per field; addresses without a stored cell may still be spilled.
void appendRows(std::string& out, const Sheet& sheet, int32_t r0, int32_t r1, int32_t c0,
                int32_t c1, char d, bool values) {
  const auto& columns = sheet.store().columns();
  std::vector<size_t> cursor;
  for (int32_t c = c0; c <= c1; ++c) {
    if (c < 0 || size_t(c) >= columns.size()) {
      cursor.push_back(0);
      continue;
    }
    const auto& rows = columns[size_t(c)].rows;
    cursor.push_back(size_t(std::lower_bound(rows.begin(), rows.end(), r0) - rows.begin()));
  }
  bool spills = !sheet.spillIndex.empty() || !sheet.spills.empty();
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      if (c > c0) out += d;
      const CellStore::Slot* slot = nullptr;
      if (c >= 0 && size_t(c) < columns.size()) {
        const CellStore::Column& col = columns[size_t(c)];
        size_t& i = cursor[size_t(c - c0)];
        while (i < col.rows.size() && col.rows[i] < r) ++i;
        if (i < col.rows.size() && col.rows[i] == r) slot = &col.slots[i];
      }
      if (!slot && !spills) continue;
      if (slot && !values && slot->hasInput()) {
        std::string_view in = sheet.store().input(*slot);
        if (in.find_first_of(std::string_view(&d, 1)) == std::string_view::npos &&
            in.find_first_of("\"\n\r") == std::string_view::npos && !(out.empty() && in.size() >= 3 &&
            in.compare(0, 3, "\xEF\xBB\xBF") == 0)) {
          out += in;
          continue;
        }
      }
      appendField(out, fieldText(sheet, Ref{r, c, false, false}, values), d);
    }
    out += '\n';
  }
}

}  // namespace

char guessDelimiter(const std::string& path, const std::string& sample) {
  std::string lower = lowerAscii(path);
  bool tabHint = (lower.size() > 4 && endsWith(lower, ".tsv")) || endsWith(lower, ".tab");
  if (sample.empty()) return tabHint ? '\t' : ',';
  size_t tabs = std::count(sample.begin(), sample.end(), '\t');
  size_t commas = std::count(sample.begin(), sample.end(), ',');
  size_t semicolons = std::count(sample.begin(), sample.end(), ';');
  if (tabs > commas && tabs > semicolons) return '\t';
  if (semicolons > commas) return ';';
  return tabHint && commas == 0 ? '\t' : ',';
}

bool importDelimited(Sheet& sheet, const std::string& path, const Ref& origin, char delimiter,
                     std::string* message) {
  bool ok = false;
  std::string text = readTextFile(path, &ok);
  if (!ok) {
    if (message) *message = "cannot read " + path;
    return false;
  }
  if (delimiter == 0) {
    size_t bom = hasByteOrderMark(text) ? 3 : 0;
    size_t end = text.find_first_of("\r\n", bom);
    delimiter = guessDelimiter(path, text.substr(bom, end == std::string::npos ? end : end - bom));
  }
  bool autoRecalc = sheet.autoRecalc;
  sheet.autoRecalc = false;
  // Room for every field at once: the columns of the first line, one row a
  // line, so the store grows once instead of doubling its way up.
  sheet.reserveInputBytes(text.size());
  size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  size_t firstEnd = text.find('\n');
  std::string_view firstLine(text.data(), firstEnd == std::string::npos ? text.size() : firstEnd);
  int32_t fields = int32_t(std::count(firstLine.begin(), firstLine.end(), delimiter)) + 1;
  for (int32_t c = 0; c < fields && origin.col + c <= kMaxCol; ++c)
    sheet.reserveRows(origin.col + c, std::min<size_t>(lines, size_t(kMaxRow) + 1));
  parseDelimited(text, delimiter, [&](int64_t row, int64_t col, std::string& field) {
    if (field.empty() || !insideSheet(origin, row, col)) return;
    if (field[0] == '=') field.insert(0, 1, '\'');  // data, never a formula
    sheet.setInput(Ref{int32_t(origin.row + row), int32_t(origin.col + col), false, false}, field);
  });
  sheet.autoRecalc = autoRecalc;
  sheet.recalc();
  return true;
}

void pasteBlock(Sheet& sheet, const Ref& origin, const std::string& text, char delimiter) {
  if (delimiter == 0) delimiter = guessDelimiter("", text.substr(0, text.find('\n')));
  bool autoRecalc = sheet.autoRecalc;
  sheet.autoRecalc = false;
  parseDelimited(text, delimiter, [&](int64_t row, int64_t col, std::string& field) {
    if (!insideSheet(origin, row, col)) return;
    sheet.setInput(Ref{int32_t(origin.row + row), int32_t(origin.col + col), false, false}, field);
  });
  sheet.autoRecalc = autoRecalc;
  sheet.recalc();
}

bool exportDelimited(const Sheet& sheet, const std::string& path, char delimiter, bool values,
                     std::string* message) {
  std::string out;
  out.reserve(sheet.store().bytes() / 2);
  appendRows(out, sheet, 0, sheet.usedRows - 1, 0, sheet.usedCols - 1, delimiter, values);
  return replaceFile(path, out, message);
}

std::string copyBlock(const Sheet& sheet, const Range& range, bool values) {
  int32_t r0 = std::min(range.from.row, range.to.row), r1 = std::max(range.from.row, range.to.row);
  int32_t c0 = std::min(range.from.col, range.to.col), c1 = std::max(range.from.col, range.to.col);
  std::string out;
  appendRows(out, sheet, r0, r1, c0, c1, '\t', values);
  return out;
}

}  // namespace quern
