/*
 * Reads and writes the settings file through one table, kKeys, that pairs each key name with a
 * member pointer held in a variant of the field's kind. Loading splits the file into lines, looks
 * each key up in that table, converts the value by the variant's kind in assign, and only then
 * applies the range clamps. Saving walks the fixed template kFileLines, which sets the order and
 * the comments. Each key line is looked up in the same table and formatted by formatField, the
 * inverse of assign. A key must be in both tables to be read and written; a template line that
 * matches no key is copied out as it stands.
 */
#include "config/config.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <variant>

#include "base/text_file.h"
#include "sheet/value.h"
#include "base/numbers.h"
#include "platform/file_system.h"

namespace quern {
namespace {

// pdf_page is a bool in memory but "a4" or "letter" in the file.
struct PaperField {
  // Points at the bool member; the file's "a4" sets it true.
  bool Config::*flag;
};

using Field = std::variant<std::string Config::*, float Config::*, int32_t Config::*,
                           bool Config::*, Color Config::*, PaperField>;

struct Key {
  const char* name;
  Field field;
};

// Looked up by a linear scan that stops at the first match, so names must be unique; the order
// here does not affect the saved file.
const Key kKeys[] = {
    {"serif_font", &Config::serif_font},
    {"mono_font", &Config::mono_font},
    {"numeric_font", &Config::numeric_font},
    {"font_size", &Config::font_size},
    {"ui_font_size", &Config::ui_font_size},
    {"weight", &Config::weight},
    {"gamma", &Config::gamma},
    {"text_color", &Config::text_color},
    {"numeric_mono", &Config::numeric_mono},
    {"col_width", &Config::col_width},
    {"row_height", &Config::row_height},
    {"decimals", &Config::decimals},
    {"date_format", &Config::date_format},
    {"grid_lines", &Config::grid_lines},
    {"banded_rows", &Config::banded_rows},
    {"zen", &Config::zen},
    {"zoom", &Config::zoom},
    {"marks", &Config::marks},
    {"splash", &Config::splash},
    {"splash_ms", &Config::splash_ms},
    {"r_path", &Config::r_path},
    {"python_path", &Config::python_path},
    {"julia_path", &Config::julia_path},
    {"kernel_timeout", &Config::kernel_timeout},
    {"auto_recalc", &Config::auto_recalc},
    {"plot_width", &Config::plot_width},
    {"plot_height", &Config::plot_height},
    {"pdf_font_size", &Config::pdf_font_size},
    {"pdf_margin", &Config::pdf_margin},
    {"pdf_page", PaperField{&Config::pdf_page}},
    {"pdf_landscape", &Config::pdf_landscape},
    {"pdf_scale", &Config::pdf_scale},
    {"pdf_fit_width", &Config::pdf_fit_width},
    {"pdf_ink", &Config::pdf_ink},
    {"pdf_paper", &Config::pdf_paper},
    {"features", &Config::features},
};

// The saved file, line by line: comments and empty lines as they stand,
// anything else names a key written as "key = value".
const char* const kFileLines[] = {
    "# quern sheets configuration",
    "# Empty font paths discover a font: assets/fonts/ beside the binary",
    "# first, then a inkwright handwriting font, then a system serif.",
    "serif_font",
    "mono_font",
    "",
    "# Numbers are drawn in a monospaced face so their decimal points",
    "# line up -- a proportional handwriting font has no tabular figures.",
    "# numeric_font empty follows mono_font.",
    "numeric_font",
    "numeric_mono",
    "",
    "font_size",
    "ui_font_size",
    "weight",
    "gamma",
    "text_color",
    "",
    "# The grid. decimals = -1 shows as many digits as it takes.",
    "col_width",
    "row_height",
    "decimals",
    "# date_format: yyyy, mm, dd, HH, MM, SS (dd.mm.yyyy); empty for ISO.",
    "date_format",
    "grid_lines",
    "banded_rows",
    "marks",
    "",
    "# The startup mark. splash_ms is how long it lingers.",
    "splash",
    "splash_ms",
    "zen",
    "",
    "# 1.0 is actual size. Scales the whole sheet, not just the type.",
    "zoom",
    "",
    "# Language kernels. Absolute paths are used as given; a bare name",
    "# is looked up on PATH. kernel_timeout is in milliseconds.",
    "r_path",
    "python_path",
    "julia_path",
    "kernel_timeout",
    "auto_recalc",
    "",
    "# The pixel size a kernel draws a plot at. How many cells that",
    "# covers is worked out from the column widths, not set here.",
    "plot_width",
    "plot_height",
    "",
    "# Printing (ctrl P). Points, and letter or a4. pdf_scale multiplies",
    "# the sheet's own geometry: shrink it to get more columns on a page.",
    "pdf_font_size",
    "pdf_margin",
    "pdf_page",
    "pdf_landscape",
    "pdf_scale",
    "pdf_fit_width",
    "pdf_ink",
    "pdf_paper",
    "",
    "# OpenType features handed to the shaper. Keep tnum: tabular",
    "# figures are what make a column of numbers stop shimmering.",
    "features",
};

const Key* findKey(const std::string& name) {
  for (const Key& k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

// strtol's reading, saturated to 32 bits so a huge number cannot wrap past a clamp.
int32_t readInt(const std::string& text) {
  // leadingInteger already saturates at long long; this narrows further, so "99999999999" becomes
  // 2147483647, and applyClamps may then bring it lower still (splash_ms to 6000).
  return int32_t(std::clamp<long long>(leadingInteger(text), INT32_MIN, INT32_MAX));
}

// strtod's reading narrowed to float; false for values a float cannot hold (inf, nan,
// beyond its range), which would poison every size derived from them.
bool readFloat(const std::string& text, float* out) {
  // Malformed text reads as 0 and is accepted, so "font_size = abc" stores 0, which the clamp then
  // raises to 7; "1e39" is rejected and the field keeps its old value.
  double v = leadingNumber(text);
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  *out = float(v);
  return true;
}

// Only these exact spellings are true; "True", "on" or any other text sets the field false.
bool readBool(const std::string& text) { return text == "1" || text == "true" || text == "yes"; }

// Dispatches on the variant's kind; a float or colour that fails to parse leaves the field
// untouched, while an integer or bool always overwrites it.
void assign(Config& c, const Field& field, const std::string& value) {
  if (auto p = std::get_if<std::string Config::*>(&field)) {
    c.*(*p) = value;
  } else if (auto p = std::get_if<float Config::*>(&field)) {
    readFloat(value, &(c.*(*p)));
  } else if (auto p = std::get_if<int32_t Config::*>(&field)) {
    c.*(*p) = readInt(value);
  } else if (auto p = std::get_if<bool Config::*>(&field)) {
    c.*(*p) = readBool(value);
  } else if (auto p = std::get_if<Color Config::*>(&field)) {
    parseHexColor(value, &(c.*(*p)));
  } else if (auto p = std::get_if<PaperField>(&field)) {
    // Anything other than "a4" or "A4", including a typo, selects letter.
    c.*(p->flag) = value == "a4" || value == "A4";
  }
}

// Runs only after every line is read, so the order of keys in the file does not matter; fields not
// listed here take any value the parsers give.
void applyClamps(Config& c) {
  c.splash_ms = std::clamp(c.splash_ms, 0, 6000);
  // Out of range falls back to 1 rather than to the nearest bound (zoom 5 becomes 1, not 4); the
  // negated test also sends a NaN to 1.
  if (!(c.zoom >= 0.25f && c.zoom <= 4.0f)) c.zoom = 1.0f;
  c.font_size = std::clamp(c.font_size, 7.0f, 72.0f);
  // Only a lower bound: any larger timeout is kept.
  c.kernel_timeout = std::max(c.kernel_timeout, 500);
  c.plot_width = std::clamp(c.plot_width, 120, 4000);
  c.plot_height = std::clamp(c.plot_height, 120, 4000);
}

// A stream's default output: six significant digits.
std::string formatFloat(float v) { return formatSignificant(v, 6); }

// A line break inside a value would end the line early and let the rest
// read back as a key of its own.
std::string oneLine(const std::string& s) {
  // Drops every CR and LF, joining the value's lines into one.
  std::string out;
  for (char ch : s)
    if (ch != '\n' && ch != '\r') out += ch;
  return out;
}

// Each form here is one the matching branch of assign reads back: bools as "1" or "0", which
// readBool takes as true and false.
std::string formatField(const Config& c, const Field& field) {
  if (auto p = std::get_if<std::string Config::*>(&field)) return oneLine(c.*(*p));
  if (auto p = std::get_if<float Config::*>(&field)) return formatFloat(c.*(*p));
  if (auto p = std::get_if<int32_t Config::*>(&field)) return std::to_string(c.*(*p));
  if (auto p = std::get_if<bool Config::*>(&field)) return c.*(*p) ? "1" : "0";
  if (auto p = std::get_if<Color Config::*>(&field)) return hexOfColor(c.*(*p));
  // Every other alternative has returned above, so the variant must hold a PaperField here.
  return c.*(std::get<PaperField>(field).flag) ? "a4" : "letter";
}

}  // namespace

std::string configFileText(const Config& c) {
  std::string text;
  for (const char* line : kFileLines) {
    // Empty and "#" lines are never looked up, so a comment that happens to match a key name is
    // still copied as a comment.
    const Key* key = (line[0] == '\0' || line[0] == '#') ? nullptr : findKey(line);
    if (key) {
      text += key->name;
      text += " = ";
      text += formatField(c, key->field);
    } else {
      text += line;
    }
    // Every line, the last one included, ends in a newline.
    text += '\n';
  }
  return text;
}

void Config::load(const std::string& path) {
  bool ok = false;
  std::string text = readTextFile(path, &ok);
  // Returning here skips applyClamps as well, so a failed read leaves every field, clamped or not,
  // as it was.
  if (!ok) return;
  for (const std::string& raw : splitLines(text)) {
    std::string line = trimCopy(raw);
    if (line.empty() || line[0] == '#') continue;
    // The key ends at the first "="; the rest, trimmed, is the value, so a value may itself
    // contain "=".
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Unknown keys are ignored, and a key given twice keeps its last value.
    if (const Key* key = findKey(trimCopy(line.substr(0, eq))))
      assign(*this, key->field, trimCopy(line.substr(eq + 1)));
  }
  applyClamps(*this);
}

bool Config::save(const std::string& path) const {
  // Passes no message pointer, so only the success flag reaches the caller.
  return replaceFile(path, configFileText(*this), nullptr);
}

}  // namespace quern
