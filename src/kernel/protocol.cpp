// Requests are concatenated from fixed fragments rather than built as a tree,
// so a large block costs one pass and one allocation.
#include "kernel/protocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "json/json.h"

namespace quern {

namespace {

struct LangInfo {
  const char* name;
  const char* func;
};

// langInfo indexes this by int(lang), so entries must follow Lang's order.
const LangInfo kLangs[kLangCount] = {{"R", "R"}, {"Python", "PY"}, {"Julia", "JULIA"}};

struct LangSpelling {
  const char* text;
  Lang lang;
};

// parseLang upper-cases its input before comparing, so "py", "Python" and "JULIA" all match; these
// are the only spellings accepted.
const LangSpelling kSpellings[] = {
    {"R", Lang::R},      {"PY", Lang::Python},   {"PYTHON", Lang::Python},
    {"JL", Lang::Julia}, {"JULIA", Lang::Julia},
};

const LangInfo* langInfo(Lang lang) {
  int i = int(lang);
  return i >= 0 && i < kLangCount ? &kLangs[i] : nullptr;
}

// A date travels as {"date": serial} and a date-time as {"datetime":
// serial}, which the kernels turn into their languages' dates; a time of
// day goes as its number, a fraction of a day.
const struct {
  DateKind kind;
  const char* key;
} kDateKeys[] = {{DateKind::Date, "date"}, {DateKind::DateTime, "datetime"}};

// A date or date-time number is wrapped in its tagged object only when finite; NaN or infinity
// falls through to a plain number. A boolean is read from num, and an error travels as {"e":
// text}.
void writeCell(const Value& v, std::string* out) {
  switch (v.kind) {
    case Value::Kind::Empty: out->append("null"); break;
    case Value::Kind::Number:
      for (const auto& d : kDateKeys)
        if (v.date == d.kind && std::isfinite(v.num)) {
          out->append("{\"").append(d.key).append("\":");
          json::writeNumber(v.num, out);
          out->push_back('}');
          return;
        }
      json::writeNumber(v.num, out);
      break;
    case Value::Kind::Text: json::writeString(v.text, out); break;
    case Value::Kind::Boolean: out->append(v.num != 0 ? "true" : "false"); break;
    case Value::Kind::Error:
      out->append("{\"e\":");
      json::writeString(v.text, out);
      out->push_back('}');
      break;
  }
}

// Cells are stored row-major: for a block of 2 rows and 3 columns, cell (1,2) sits at index 1*3+2
// = 5.
void writeBinding(const Binding& b, std::string* out) {
  out->append("{\"name\":");
  json::writeString(b.name, out);
  out->append(",\"rows\":" + std::to_string(b.rows) + ",\"cols\":" + std::to_string(b.cols));
  out->append(b.header ? ",\"header\":true" : ",\"header\":false");
  out->append(",\"cells\":[");
  for (int r = 0; r < b.rows; ++r) {
    if (r) out->push_back(',');
    out->push_back('[');
    for (int c = 0; c < b.cols; ++c) {
      if (c) out->push_back(',');
      size_t i = size_t(r) * size_t(b.cols) + size_t(c);
      // A block shorter than its stated size sends empties rather than reading past it.
      writeCell(i < b.cells.size() ? b.cells[i] : Value(), out);
    }
    out->push_back(']');
  }
  out->append("]}");
}

// An object is read first as an error, then as a date, then as a date-time; anything else, arrays
// included, becomes #VALUE!. An "e" text over kMaxTextBytes is not taken as an error and falls
// through to the date keys.
Value cellOf(const json::Value& j) {
  using K = json::Value::Kind;
  switch (j.kind) {
    case K::Null: return Value();
    case K::Bool: return Value::boolean(j.boolean);
    case K::Number: return Value::number(j.number);
    // Text past the limit formulas keep to is the error a formula would give.
    case K::String: return j.text.size() > kMaxTextBytes ? Value::error("#VALUE!") : Value::string(j.text);
    case K::Object: {
      const json::Value* e = j.get("e");
      if (e && e->kind == K::String && e->text.size() <= kMaxTextBytes) return Value::error(e->text);
      for (const auto& d : kDateKeys) {
        const json::Value* serial = j.get(d.key);
        if (serial && serial->kind == K::Number && std::isfinite(serial->number))
          return Value::dateValue(serial->number, d.kind);
      }
      return Value::error("#VALUE!");
    }
    case K::Array: return Value::error("#VALUE!");
  }
  return Value();
}

// A hostile size must not turn into undefined behaviour in the conversion.
int plotSize(const json::Value* v) {
  double x = v ? v->numberOr(0) : 0;
  return x > -1e9 && x < 1e9 ? int(x) : 0;
}

void setSingle(Value v, KernelResult* out) {
  out->rows = 1;
  out->cols = 1;
  out->cells.assign(1, std::move(v));
}

// A missing cells array is accepted only when a plot came, as one empty cell. The width is the
// longest row and shorter rows are padded: rows of lengths 1, 4 and 2 give a 3-by-4 block of 12
// cells. The size check multiplies in double, so it cannot overflow.
bool decodeCells(const json::Value* cells, KernelResult* out, std::string* err) {
  if (!cells || cells->kind != json::Value::Kind::Array) {
    if (!out->plotPath.empty()) {
      setSingle(Value(), out);
      return true;
    }
    *err = "kernel response has no cells";
    return false;
  }
  size_t cols = 0;
  for (const json::Value& row : cells->items) {
    if (row.kind != json::Value::Kind::Array) {
      *err = "kernel response rows must be arrays";
      return false;
    }
    cols = std::max(cols, row.items.size());
  }
  // No rows, or rows all empty, give one empty cell rather than a 0-by-0 block.
  if (cells->items.empty() || cols == 0) {
    setSingle(Value(), out);
    return true;
  }
  // Short rows are padded, so a small line could otherwise ask for a huge block.
  if (double(cells->items.size()) * double(cols) > double(kMaxResultCells)) {
    *err = "kernel response is too large (" + std::to_string(cells->items.size()) + " by " +
           std::to_string(cols) + " cells)";
    return false;
  }
  out->rows = int(cells->items.size());
  out->cols = int(cols);
  out->cells.assign(cells->items.size() * cols, Value());
  size_t i = 0;
  for (const json::Value& row : cells->items) {
    for (size_t c = 0; c < row.items.size(); ++c) out->cells[i + c] = cellOf(row.items[c]);
    i += cols;
  }
  return true;
}

}  // namespace

// The greeting is sent with id 0.
const char kHelloLine[] = "{\"id\":0,\"op\":\"hello\"}";
const char kByeLine[] = "{\"op\":\"bye\"}";

const char* langName(Lang lang) {
  const LangInfo* info = langInfo(lang);
  return info ? info->name : "?";
}

const char* langFunc(Lang lang) {
  const LangInfo* info = langInfo(lang);
  return info ? info->func : "?";
}

bool parseLang(const std::string& text, Lang* out) {
  std::string upper = text;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const LangSpelling& s : kSpellings) {
    if (upper == s.text) {
      *out = s.lang;
      return true;
    }
  }
  return false;
}

// Fields are written in a fixed order, so equal inputs give equal text, which requestKey hashes.
// plot and plotlight appear only when set, while plotw, ploth and bind are always sent, bind
// possibly empty. The reserve is only an estimate.
std::string encodeRequest(int id, const std::string& code, const std::vector<Binding>& bindings,
                          const std::string& plotPath, int plotWidth, int plotHeight,
                          bool plotLight) {
  size_t cellCount = 0;
  for (const Binding& b : bindings) cellCount += b.cells.size();
  std::string out;
  out.reserve(code.size() * 2 + cellCount * 20 + 128);
  out.append("{\"id\":" + std::to_string(id) + ",\"op\":\"eval\",\"code\":");
  json::writeString(code, &out);
  if (!plotPath.empty()) {
    out.append(",\"plot\":");
    json::writeString(plotPath, &out);
  }
  out.append(",\"plotw\":" + std::to_string(plotWidth) + ",\"ploth\":" + std::to_string(plotHeight));
  if (plotLight) out.append(",\"plotlight\":true");
  out.append(",\"bind\":[");
  for (size_t i = 0; i < bindings.size(); ++i) {
    if (i) out.push_back(',');
    writeBinding(bindings[i], &out);
  }
  out.append("]}");
  return out;
}

// 64-bit FNV-1a. The language is fed first as four bytes, lowest first, so the same text in two
// languages hashes differently.
uint64_t hashRequest(Lang lang, const std::string& text) {
  const uint64_t kPrime = 0x100000001b3ULL;
  uint64_t h = 0xcbf29ce484222325ULL;
  uint32_t number = uint32_t(lang);
  for (int i = 0; i < 4; ++i) h = (h ^ ((number >> (8 * i)) & 0xFF)) * kPrime;
  for (unsigned char b : text) h = (h ^ b) * kPrime;
  return h;
}

namespace {

bool parseObject(const std::string& line, json::Value* doc, std::string* err) {
  std::string parseErr;
  if (!json::parse(line, doc, &parseErr)) {
    *err = "kernel sent something that is not JSON: " + parseErr;
    return false;
  }
  if (doc->kind != json::Value::Kind::Object) {
    *err = "kernel sent a bare value, expected an object";
    return false;
  }
  return true;
}

// An answer without a true "ok" still decodes successfully, with ok false and an error taken from
// "error" or a fixed message. A greeting's banner becomes one text cell and skips the cell
// decoding. "visible" is set only when the field is present.
bool decodeObject(const json::Value& doc, KernelResult* out, std::string* err) {
  const json::Value* field = doc.get("out");
  if (field && field->kind == json::Value::Kind::String) out->output = field->text;
  field = doc.get("ok");
  out->ok = field && field->boolOr(false);
  if (!out->ok) {
    const char* fallback = "the kernel reported a failure";
    field = doc.get("error");
    out->error = field ? field->stringOr(fallback) : fallback;
    return true;
  }
  field = doc.get("banner");
  if (field && field->kind == json::Value::Kind::String) {
    out->output = field->text;
    setSingle(Value::string(field->text), out);
    return true;
  }
  if ((field = doc.get("visible"))) out->visible = field->boolOr(true);
  field = doc.get("plot");
  if (field && field->kind == json::Value::Kind::String && !field->text.empty()) {
    out->plotPath = field->text;
    out->plotWidth = plotSize(doc.get("plotw"));
    out->plotHeight = plotSize(doc.get("ploth"));
  }
  if (!decodeCells(doc.get("cells"), out, err)) return false;
  field = doc.get("names");
  if (field && field->kind == json::Value::Kind::Array) {
    for (const json::Value& name : field->items) out->names.push_back(name.stringOr(""));
  }
  return true;
}

}  // namespace

bool decodeResponse(const std::string& line, KernelResult* out, std::string* err) {
  json::Value doc;
  return parseObject(line, &doc, err) && decodeObject(doc, out, err);
}

// *stray stays true for lines that are not objects or carry another id, and their parse errors are
// dropped. When the id matches, *stray is false and the result is decodeObject's, so false with
// *stray false means a malformed answer.
bool decodeAnswer(const std::string& line, int id, KernelResult* out, std::string* err, bool* stray) {
  *stray = true;
  json::Value doc;
  std::string ignored;
  if (!parseObject(line, &doc, &ignored)) return false;
  const json::Value* field = doc.get("id");
  if (!field || field->kind != json::Value::Kind::Number || field->number != double(id)) return false;
  *stray = false;
  return decodeObject(doc, out, err);
}

}  // namespace quern
