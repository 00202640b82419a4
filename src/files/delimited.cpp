#include "files/delimited.h"

#include <algorithm>
#include <cstring>

#include "sheet/cell_display.h"
#include "sheet/sheet.h"
#include "base/text_file.h"
#include "base/utf8.h"
#include "platform/file_system.h"
#include "platform/memory.h"

namespace quern {

namespace {

// Walks delimited text and hands every field to onField(row, column, text).
// Quotes count only at the start of a field; an unquoted field is handed on
// as a view of the text, a quoted one too when it holds no doubled quote and
// nothing follows its closing quote, else from a buffer with its doubled
// quotes undone. An unterminated quote runs to the end of the text; after a
// closing quote, what follows up to the delimiter belongs to the field as it
// stands. An empty line is a row of one empty field.
template <class OnField>
void parseDelimited(std::string_view text, char d, OnField&& onField) {
  const size_t n = text.size();
  size_t i = hasByteOrderMark(text) ? 3 : 0;
  auto stopAt = [&](size_t k) {
    while (k < n && text[k] != d && text[k] != '\n' && text[k] != '\r') ++k;
    return k;
  };
  std::string quoted;
  int64_t row = 0, col = 0;
  while (i < n) {
    std::string_view field;
    if (text[i] == '"') {
      size_t k = i + 1, q = text.find('"', k);
      const bool doubled = q != std::string_view::npos && q + 1 < n && text[q + 1] == '"';
      const size_t after = q == std::string_view::npos ? n : q + 1;
      if (q != std::string_view::npos && !doubled && stopAt(after) == after) {
        field = text.substr(k, q - k);  // the common case: nothing to undo
        i = after;
      } else {
        quoted.clear();
        for (;;) {
          q = text.find('"', k);
          if (q == std::string_view::npos) {
            quoted.append(text.substr(k));
            k = n;
            break;
          }
          quoted.append(text.substr(k, q - k));
          if (q + 1 < n && text[q + 1] == '"') {
            quoted += '"';
            k = q + 2;
            continue;
          }
          k = q + 1;
          break;
        }
        i = stopAt(k);
        quoted.append(text.substr(k, i - k));
        field = quoted;
      }
    } else {
      size_t stop = stopAt(i);
      field = text.substr(i, stop - i);
      i = stop;
    }
    if (i == n) {
      if (!field.empty() || col > 0) onField(row, col, field);
      return;
    }
    onField(row, col, field);
    char c = text[i++];
    if (c == d) {
      ++col;
      if (i == n) onField(row, col, std::string_view());  // "a," ends with an empty field
      continue;
    }
    if (c == '\r' && i < n && text[i] == '\n') ++i;
    ++row;
    col = 0;
  }
}

// A field as the sheet keeps it: without the line ends a quoted field may
// carry, and as data, never a formula (an apostrophe before an "=", put
// together in buffer).
std::string_view asData(std::string_view field, std::string& buffer) {
  while (!field.empty() && (field.back() == '\r' || field.back() == '\n')) field.remove_suffix(1);
  if (field.empty() || field[0] != '=') return field;
  buffer.assign(1, '\'');
  buffer.append(field);
  return buffer;
}

// Fields beyond the sheet's last row or column are dropped.
bool insideSheet(const Ref& origin, int64_t row, int64_t col) {
  return origin.row + row <= kMaxRow && origin.col + col <= kMaxCol;
}

// A field: the value in form, or the input as typed (a spilled value, which
// has none, in form).
std::string fieldText(const Sheet& sheet, const Ref& ref, bool values, TextForm form) {
  if (values) {
    if (!sheet.has(ref) && !sheet.inSpill(ref)) return "";  // most of a sparse sheet
    return cellDisplay(sheet, ref, form).text;
  }
  std::string_view input = sheet.inputView(ref);
  if (!input.empty()) return std::string(input);
  return sheet.inSpill(ref) ? cellDisplay(sheet, ref, form).text : "";
}

// The bytes that make a field need quotes: the delimiter, a quote, a line
// end. A table, since exports ask it of every cell.
struct SpecialBytes {
  explicit SpecialBytes(char d) {
    for (unsigned char c : {(unsigned char)d, (unsigned char)'"', (unsigned char)'\n', (unsigned char)'\r'})
      special[c] = true;
  }
  bool in(std::string_view field) const {
    bool any = false;
    for (unsigned char c : field) any |= special[c];
    return any;
  }
  bool special[256] = {};
};

// Writes the rows of a block in order, walking each column's stored cells
// with a cursor, so a row costs no lookup per field; addresses without a
// stored cell may still be spilled.
struct RowWriter {
  // values: the values in form, else the inputs (a spilled value in form).
  RowWriter(const Sheet& sheet, int32_t r0, int32_t c0, int32_t c1, char d, bool values, TextForm form)
      : sheet(sheet), c0(c0), c1(c1), d(d), form(form), values(values) {
    const auto& columns = sheet.store().columns();
    for (int32_t c = c0; c <= c1; ++c) {
      if (c < 0 || size_t(c) >= columns.size()) {
        cursor.push_back(0);
        continue;
      }
      cursor.push_back(columns[size_t(c)].firstFrom(r0));
    }
    spills = !sheet.spillIndex.empty() || !sheet.spills.empty();
  }

  // first: the row opens the text.
  void append(std::string& out, int32_t r, bool first) {
    if (inputsOnly() && !first) {
      appendInputs(out, r);
      return;
    }
    const auto& columns = sheet.store().columns();
    for (int32_t c = c0; c <= c1; ++c) {
      if (c > c0) out += d;
      const CellStore::Slot* slot = nullptr;
      if (c >= 0 && size_t(c) < columns.size()) {
        const CellStore::Column& col = columns[size_t(c)];
        size_t& i = cursor[size_t(c - c0)];
        while (i < col.size() && col.row(i) < r) ++i;
        if (i < col.size() && col.row(i) == r) slot = &col.slots[i];
      }
      if (!slot && !spills) continue;
      if (slot && values && !spills) {
        // Without spills a stored cell shows its own value: no lookups.
        appendField(out, storedCellText(sheet, Ref{r, c, false, false}, *slot, form),
                    first && c == c0);
        continue;
      }
      if (slot && !values && slot->hasInput()) {
        appendField(out, sheet.store().input(*slot), first && c == c0);
        continue;
      }
      appendField(out, fieldText(sheet, Ref{r, c, false, false}, values, form), first && c == c0);
    }
    out += '\n';
  }

  // Whether a row other than the first is its inputs as they stand (no
  // values, no spills): what putInputs writes.
  bool inputsOnly() const { return !values && !spills; }

  // The inputs of a row of a sheet without spills, each as it stands
  // unless it must be quoted, written straight into [p, end): what a copy
  // of a large file spends its time on. The end of the row, or nullptr
  // when it might not fit; the row can then be written again.
  char* putInputs(char* p, char* const end, int32_t r) {
    const CellStore& store = sheet.store();
    const auto& columns = store.columns();
    for (int32_t c = c0; c <= c1; ++c) {
      if (end - p < 2) return nullptr;
      if (c > c0) *p++ = d;
      if (c < 0 || size_t(c) >= columns.size()) continue;
      const CellStore::Column& col = columns[size_t(c)];
      size_t& i = cursor[size_t(c - c0)];
      while (i < col.size() && col.row(i) < r) ++i;
      if (i == col.size() || col.row(i) != r) continue;
      std::string_view in = store.input(col.slots[i]);
      if (size_t(end - p) < 2 * in.size() + 3) return nullptr;
      if (specials.in(in)) {
        p = putQuoted(p, in);
      } else {
        std::memcpy(p, in.data(), in.size());
        p += in.size();
      }
    }
    if (p == end) return nullptr;
    *p++ = '\n';
    return p;
  }

  void appendInputs(std::string& out, int32_t r) {
    const size_t at = out.size();
    for (size_t room = 4096;; room *= 2) {
      out.resize(at + room);
      if (char* p = putInputs(out.data() + at, out.data() + out.size(), r)) {
        out.resize(size_t(p - out.data()));
        return;
      }
    }
  }

  // field in quotes, its quotes doubled: at most 2 * size + 2 bytes.
  static char* putQuoted(char* p, std::string_view field) {
    *p++ = '"';
    for (char c : field) {
      if (c == '"') *p++ = '"';
      *p++ = c;
    }
    *p++ = '"';
    return p;
  }

  // A byte-order mark that opens the text would be skipped when it is read
  // back, so a first field that begins with one is quoted.
  void appendField(std::string& out, std::string_view field, bool first) const {
    if (!specials.in(field) && !(first && hasByteOrderMark(field))) {
      out += field;
      return;
    }
    const size_t at = out.size();
    out.resize(at + 2 * field.size() + 2);
    out.resize(size_t(putQuoted(out.data() + at, field) - out.data()));
  }

  const Sheet& sheet;
  int32_t c0, c1;
  char d;
  TextForm form;
  bool values;
  bool spills = false;
  std::vector<size_t> cursor;
  SpecialBytes specials{d};
};

}  // namespace

char guessDelimiter(const std::string& path, const std::string& sample) {
  bool tabHint = (path.size() > 4 && endsWithIgnoringCase(path, ".tsv")) || endsWithIgnoringCase(path, ".tab");
  if (sample.empty()) return tabHint ? '\t' : ',';
  size_t tabs = std::count(sample.begin(), sample.end(), '\t');
  size_t commas = std::count(sample.begin(), sample.end(), ',');
  size_t semicolons = std::count(sample.begin(), sample.end(), ';');
  if (tabs > commas && tabs > semicolons) return '\t';
  if (semicolons > commas) return ';';
  return tabHint && commas == 0 ? '\t' : ',';
}

namespace {

// What the start of the text says of its columns: how full each is, to
// reserve room for it.
std::vector<double> sampleColumns(std::string_view text, char d) {
  std::vector<size_t> fields;
  int64_t rows = 0;
  parseDelimited(text.substr(0, std::min<size_t>(text.size(), 1 << 20)), d,
                 [&](int64_t row, int64_t col, std::string_view field) {
                   if (col > kMaxCol) return;
                   if (size_t(col) >= fields.size()) fields.resize(size_t(col) + 1);
                   fields[size_t(col)] += field.empty() ? 0 : 1;
                   rows = row + 1;
                 });
  std::vector<double> full;
  for (size_t n : fields) full.push_back(double(n) / double(std::max<int64_t>(rows, 1)));
  return full;
}

// An empty sheet: the file's bytes become the store's pool, the fields go
// straight into the columns, pointing into the pool, and the columns' fresh
// pages are cleared on another core meanwhile. Fields in columns past those
// the sample found are stored one by one after.
void fillSheet(Sheet& sheet, std::string bytes, const Ref& origin, char d) {
  const std::vector<double> full = sampleColumns(bytes, d);
  const int32_t prepared = int32_t(std::min<size_t>(size_t(origin.col) + full.size(), size_t(kMaxCol) + 1));
  CellStore& store = sheet.beginFill(std::move(bytes), prepared);
  const std::string_view text = store.fillText();
  // Room for every column at once, one row a line times how full the
  // sample found it, so the columns grow once instead of doubling.
  const size_t lines = std::min(size_t(std::count(text.begin(), text.end(), '\n')) + 1, size_t(kMaxRow) + 1);
  for (int32_t c = origin.col; c < prepared; ++c) {
    double f = full[size_t(c - origin.col)];
    store.reserveColumn(c, std::min(lines, f > 0.5 ? lines : size_t(double(lines) * f * 1.25) + 1024));
  }
  PageWarmer warmer;
  warmer.start(store.spareRoom());
  CellStore::FillSide side;
  std::vector<std::pair<Ref, std::string>> overflow;
  // Cells filled in each sheet row, sized for one row a line (lone
  // carriage returns end rows too, so it may still grow).
  std::vector<int32_t> perRow(std::min(size_t(origin.row) + lines, size_t(kMaxRow) + 1), 0);
  std::string prefixed;
  bool stored = false;
  parseDelimited(text, d, [&](int64_t row, int64_t col, std::string_view field) {
    if (field.empty() || !insideSheet(origin, row, col)) return;
    stored = true;
    field = asData(field, prefixed);
    if (field.empty()) return;
    const Ref at{int32_t(origin.row + row), int32_t(origin.col + col), false, false};
    if (at.col >= prepared) {
      overflow.emplace_back(at, std::string(field));
      return;
    }
    store.fill(store.fillColumn(at.col), at.col, at.row, field, side);
    if (perRow.size() <= size_t(at.row)) perRow.resize(std::max(size_t(at.row) + 1, perRow.size() * 2), 0);
    ++perRow[size_t(at.row)];
  });
  store.endFill(side);
  sheet.endFill(std::move(perRow));
  for (auto& [at, field] : overflow) sheet.storeInput(at, field);
  if (stored) sheet.touch();
}

// A sheet with cells already: field by field, each a change of its own.
void fillByField(Sheet& sheet, std::string_view text, const Ref& origin, char d) {
  std::string prefixed;
  bool stored = false;
  parseDelimited(text, d, [&](int64_t row, int64_t col, std::string_view field) {
    if (field.empty() || !insideSheet(origin, row, col)) return;
    const Ref at{int32_t(origin.row + row), int32_t(origin.col + col), false, false};
    stored = true;
    field = asData(field, prefixed);
    if (field.empty()) sheet.clearCell(at);
    else sheet.storeInput(at, field);
  });
  if (stored) sheet.touch();
}

}  // namespace

// An empty sheet (every caller's) is filled in bulk, the file's bytes
// becoming its pool; a sheet with cells already, field by field.
bool importDelimited(Sheet& sheet, const std::string& path, const Ref& origin, char delimiter,
                     std::string* message) {
  std::string bytes;
  if (!readRegularFile(path, &bytes)) {
    if (message) *message = "cannot read " + path;
    return false;
  }
  if (delimiter == 0) {
    std::string_view text = bytes;
    size_t bom = hasByteOrderMark(text) ? 3 : 0;
    size_t end = text.find_first_of("\r\n", bom);
    delimiter = guessDelimiter(path, std::string(text.substr(bom, end == std::string_view::npos ? end : end - bom)));
  }
  bool autoRecalc = sheet.autoRecalc;
  sheet.autoRecalc = false;
  if (sheet.cellCount() == 0 && sheet.spills.empty()) {
    fillSheet(sheet, std::move(bytes), origin, delimiter);
  } else {
    fillByField(sheet, bytes, origin, delimiter);
  }
  sheet.autoRecalc = autoRecalc;
  sheet.recalc();
  return true;
}

void pasteBlock(Sheet& sheet, const Ref& origin, const std::string& text, char delimiter) {
  if (delimiter == 0) delimiter = guessDelimiter("", text.substr(0, text.find('\n')));
  bool autoRecalc = sheet.autoRecalc;
  sheet.autoRecalc = false;
  parseDelimited(text, delimiter, [&](int64_t row, int64_t col, std::string_view field) {
    if (!insideSheet(origin, row, col)) return;
    sheet.setInput(Ref{int32_t(origin.row + row), int32_t(origin.col + col), false, false}, std::string(field));
  });
  sheet.autoRecalc = autoRecalc;
  sheet.recalc();
}

namespace {

// One field in quotes, its inner quotes doubled: what a copy makes of a
// cell that needs quoting.
bool isOneQuotedField(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '"') continue;
    if (i + 2 >= text.size() || text[i + 1] != '"') return false;
    ++i;
  }
  return true;
}

}  // namespace

void pasteClipboard(Sheet& sheet, const Ref& origin, const std::string& text) {
  std::string_view line = text;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_of("\t\r\n") == std::string_view::npos && !isOneQuotedField(line)) {
    sheet.setInput(origin, line);
    return;
  }
  pasteBlock(sheet, origin, text, '\t');
}

bool exportDelimited(const Sheet& sheet, const std::string& path, char delimiter, bool values,
                     std::string* message) {
  // In chunks, so the memory needed stays bounded whatever the sheet's
  // extent (one cell at XFD1048576 makes 17 GB of commas).
  SafeFile file;
  if (!file.open(path)) {
    if (message) *message = "cannot write " + path;
    return false;
  }
  // Rows of inputs are written straight into the chunk; a row too long for
  // its room, and any other row, through a string of its own.
  constexpr size_t kChunk = 1 << 20;
  RowWriter rows(sheet, 0, 0, sheet.usedCols - 1, delimiter, values, TextForm::Exported);
  std::string chunk(2 * kChunk, '\0'), row;
  size_t used = 0;
  for (int32_t r = 0; r < sheet.usedRows && !file.failed(); ++r) {
    if (used >= kChunk) {
      file.write(std::string_view(chunk.data(), used));
      used = 0;
    }
    if (r > 0 && rows.inputsOnly()) {
      if (char* p = rows.putInputs(chunk.data() + used, chunk.data() + chunk.size(), r)) {
        used = size_t(p - chunk.data());
        continue;
      }
    }
    row.clear();
    rows.append(row, r, r == 0);
    if (used + row.size() > chunk.size()) {
      file.write(std::string_view(chunk.data(), used));
      used = 0;
    }
    if (row.size() > chunk.size()) {
      file.write(row);
    } else {
      std::memcpy(chunk.data() + used, row.data(), row.size());
      used += row.size();
    }
  }
  if (used > 0) file.write(std::string_view(chunk.data(), used));
  return file.commit(message);
}

std::string copyBlock(const Sheet& sheet, const Range& range, bool values) {
  int32_t r0 = std::min(range.from.row, range.to.row), r1 = std::max(range.from.row, range.to.row);
  int32_t c0 = std::min(range.from.col, range.to.col), c1 = std::max(range.from.col, range.to.col);
  std::string out;
  RowWriter rows(sheet, r0, c0, c1, '\t', values, TextForm::Typed);
  for (int32_t r = r0; r <= r1; ++r) rows.append(out, r, r == r0);
  return out;
}

}  // namespace quern
