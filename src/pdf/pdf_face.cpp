#include "pdf/pdf_face.h"

#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

#include <hb-subset.h>

#include "pdf/pdf_writer.h"
#include "base/text_file.h"

namespace quern::pdf {

namespace {

const char* const kFeatures[] = {"calt", "liga", "kern", "tnum"};

// Longest text one glyph may stand for in the Unicode map; a reader's limit
// on a destination string is 512 bytes.
constexpr size_t kMaxMappedUnits = 200;

uint32_t read32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t read16(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return uint16_t((p[0] << 8) | p[1]);
}

void put32(std::string* s, size_t at, uint32_t v) {
  (*s)[at] = char(v >> 24);
  (*s)[at + 1] = char(v >> 16);
  (*s)[at + 2] = char(v >> 8);
  (*s)[at + 3] = char(v);
}

// A font collection cannot be embedded as such: rebuild its first font as a
// file of its own (its table directory and the tables it names).
bool firstFontOfCollection(const std::string& ttc, std::string* out) {
  if (ttc.size() < 16) return false;
  const size_t dir = read32(ttc, 12);
  if (dir > ttc.size() || ttc.size() - dir < 12) return false;
  const size_t tables = read16(ttc, dir + 4);
  const size_t headerSize = 12 + 16 * tables;
  if (ttc.size() - dir < headerSize) return false;
  std::string font = ttc.substr(dir, headerSize);
  for (size_t t = 0; t < tables; ++t) {
    const size_t rec = 12 + 16 * t;
    const size_t offset = read32(font, rec + 8), length = read32(font, rec + 12);
    if (offset > ttc.size() || length > ttc.size() - offset) return false;
    put32(&font, rec + 8, uint32_t(font.size()));
    font.append(ttc, offset, length);
    font.append((4 - font.size() % 4) % 4, '\0');
  }
  *out = std::move(font);
  return true;
}

// Every table the directory names lies inside the file: a cut-off font can
// still open, and then draws nothing.
bool tablesWithinFile(const std::string& font) {
  if (font.size() < 12) return false;
  const size_t tables = read16(font, 4);
  if (tables == 0 || font.size() < 12 + 16 * tables) return false;
  for (size_t t = 0; t < tables; ++t) {
    const size_t offset = read32(font, 12 + 16 * t + 8), length = read32(font, 12 + 16 * t + 12);
    if (offset > font.size() || length > font.size() - offset) return false;
  }
  return true;
}

// The face maps characters and can load the outline of a figure or letter.
bool drawsText(FT_Face face) {
  if (!face->charmap || face->num_glyphs < 1) return false;
  for (FT_ULong c : {FT_ULong('0'), FT_ULong('A'), FT_ULong('a')}) {
    FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph != 0) return FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0;
  }
  return false;
}

bool readWholeFile(const std::string& path, std::string* bytes) {
  bool ok = false;
  *bytes = readTextFile(path, &ok);
  return ok && !bytes->empty();
}

}  // namespace

Face::Face() = default;

Face::~Face() {
  if (buffer_) hb_buffer_destroy(buffer_);
  if (hbFont) hb_font_destroy(hbFont);
  if (hbFace) hb_face_destroy(hbFace);
  if (hbBlob) hb_blob_destroy(hbBlob);
  if (ft) FT_Done_Face(ft);
}

bool Face::load(FT_Library library, const std::string& path, const std::string& res,
                const std::string& fontName, std::string* err) {
  resName = res;
  name = fontName;
  if (!readWholeFile(path, &bytes)) {
    *err = "cannot read font: " + path;
    return false;
  }
  if (bytes.compare(0, 4, "ttcf") == 0 && !firstFontOfCollection(bytes, &bytes)) {
    *err = "not a usable font: " + path;
    return false;
  }
  // Only scalable OpenType/TrueType files can be shaped and embedded.
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         FT_Long(bytes.size()), 0, &ft) != 0 ||
      !FT_IS_SFNT(ft) || !FT_IS_SCALABLE(ft) || !tablesWithinFile(bytes) || !drawsText(ft)) {
    *err = "not a usable font: " + path;
    return false;
  }
  const char* format = FT_Get_Font_Format(ft);
  trueType_ = format && std::strcmp(format, "TrueType") == 0;
  hbBlob = hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY,
                          nullptr, nullptr);
  hbFace = hb_face_create(hbBlob, 0);
  hbFont = hb_font_create(hbFace);
  hb_font_set_scale(hbFont, 1000, 1000);
  for (const char* text : kFeatures) {
    hb_feature_t feature;
    if (hb_feature_from_string(text, -1, &feature)) features.push_back(feature);
  }
  buffer_ = hb_buffer_create();
  return true;
}

ShapedText Face::shape(const std::string& text) {
  ShapedText result;
  if (text.empty() || !hbFont) return result;
  hb_buffer_clear_contents(buffer_);
  hb_buffer_add_utf8(buffer_, text.data(), int(text.size()), 0, int(text.size()));
  hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer_);
  hb_shape(hbFont, buffer_, features.data(), unsigned(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
  recordText(text, info, count);
  std::string run;
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t glyph = info[i].codepoint;
    result.advance += pos[i].x_advance;
    auto found = advances.find(glyph);
    if (found == advances.end())
      found = advances.emplace(glyph, hb_font_get_glyph_h_advance(hbFont, glyph)).first;
    run += hex4(glyph);
    const double adjust = double(found->second) - pos[i].x_advance;
    if (std::fabs(adjust) > 0.5) {
      result.tj += "<" + run + ">" + fmt(adjust) + " ";
      run.clear();
    }
  }
  if (!run.empty()) result.tj += "<" + run + ">";
  return result;
}

// Each glyph stands for the text of its cluster: a ligature for all the
// characters it joins. A cluster of several glyphs gives them one character
// each when the counts agree, else all its text to the first glyph. The
// first text recorded for a glyph stays; .notdef stands for no character.
void Face::recordText(const std::string& text, const hb_glyph_info_t* info, unsigned count) {
  std::vector<uint32_t> starts;
  starts.reserve(count);
  for (unsigned i = 0; i < count; ++i) starts.push_back(info[i].cluster);
  std::sort(starts.begin(), starts.end());
  unsigned i = 0;
  while (i < count) {
    const uint32_t cluster = info[i].cluster;
    unsigned end = i + 1;
    while (end < count && info[end].cluster == cluster) ++end;
    const auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
    const size_t stop = next == starts.end() ? text.size() : *next;
    std::u32string chars =
        cluster < text.size() ? decodeUtf8(text.substr(cluster, stop - cluster)) : U"";
    if (chars.size() > kMaxMappedUnits / 2) chars.resize(kMaxMappedUnits / 2);
    for (unsigned g = i; g < end && !chars.empty(); ++g) {
      std::u32string mapped;
      if (end - i == chars.size()) mapped = chars.substr(g - i, 1);
      else if (g == i) mapped = chars;
      if (info[g].codepoint == 0) mapped.assign(1, U'\uFFFD');
      if (!mapped.empty()) unicode.emplace(info[g].codepoint, mapped);
    }
    i = end;
  }
}

std::string Face::unicodeMap() const {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  auto it = unicode.begin();
  while (it != unicode.end()) {
    const size_t block = std::min<size_t>(100, size_t(std::distance(it, unicode.end())));
    cmap += std::to_string(block) + " beginbfchar\n";
    for (size_t n = 0; n < block; ++n, ++it)
      cmap += "<" + hex4(it->first) + "> <" + utf16Hex(it->second) + ">\n";
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

namespace {

// The font cut down to glyph 0 and the glyphs used (and what they pull in:
// composite parts), every glyph keeping its number. False leaves it whole.
bool subsetFont(hb_face_t* face, const std::map<uint32_t, int>& used, std::string* out) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return false;
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  hb_set_add(glyphs, 0);
  for (const auto& entry : used) hb_set_add(glyphs, entry.first);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* cut = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  if (!cut) return false;
  hb_blob_t* blob = hb_face_reference_blob(cut);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  const bool ok = data && length > 0;
  if (ok) out->assign(data, length);
  hb_blob_destroy(blob);
  hb_face_destroy(cut);
  return ok;
}

std::string subsetTag(const std::map<uint32_t, int>& used) {
  uint32_t h = 2166136261u;
  for (const auto& entry : used) h = (h ^ entry.first) * 16777619u;
  std::string tag(6, 'A');
  for (char& c : tag) {
    c = char('A' + h % 26);
    h /= 26;
  }
  return tag;
}

}  // namespace

// TrueType outlines go in as FontFile2 under a CIDFontType2 font, which is
// what readers expect of glyf-based fonts; CFF-based fonts as FontFile3
// /OpenType under CIDFontType0.
void Face::embed(Writer* writer, bool subset) const {
  std::string cut;
  const bool isSubset = subset && subsetFont(hbFace, advances, &cut);
  const std::string& file = isSubset ? cut : bytes;
  // A subset's name carries a tag of six capitals, as readers expect; it
  // follows from the glyphs kept, so the same pages give the same file.
  const std::string fontName = isSubset ? subsetTag(advances) + "+" + name : name;
  if (trueType_)
    writer->beginStream(fileObj, "/Length1 " + std::to_string(file.size()), file);
  else
    writer->beginStream(fileObj, "/Subtype /OpenType", file);
  writer->beginStream(toUnicodeObj, "", unicodeMap());

  const double unit = 1000.0 / (ft->units_per_EM ? ft->units_per_EM : 1000);
  writer->begin(descriptorObj,
                "<< /Type /FontDescriptor /FontName /" + fontName + " /Flags 32 /FontBBox [" +
                    fmt(ft->bbox.xMin * unit) + " " + fmt(ft->bbox.yMin * unit) + " " +
                    fmt(ft->bbox.xMax * unit) + " " + fmt(ft->bbox.yMax * unit) +
                    "] /ItalicAngle 0 /Ascent " + fmt(ft->ascender * unit) + " /Descent " +
                    fmt(ft->descender * unit) + " /CapHeight 700 /StemV 80 " +
                    (trueType_ ? "/FontFile2 " : "/FontFile3 ") + std::to_string(fileObj) +
                    " 0 R >>");

  std::string widths = "[";
  for (const auto& [glyph, advance] : advances)
    widths += std::to_string(glyph) + " [" + std::to_string(advance) + "] ";
  widths += "]";
  writer->begin(cidObj, std::string("<< /Type /Font /Subtype ") +
                            (trueType_ ? "/CIDFontType2" : "/CIDFontType0") + " /BaseFont /" +
                            fontName +
                            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                            "/Supplement 0 >> /FontDescriptor " +
                            std::to_string(descriptorObj) + " 0 R /DW 500 /W " + widths +
                            (trueType_ ? " /CIDToGIDMap /Identity" : "") + " >>");
  writer->begin(type0Obj, "<< /Type /Font /Subtype /Type0 /BaseFont /" + fontName +
                              " /Encoding /Identity-H /DescendantFonts [" +
                              std::to_string(cidObj) + " 0 R] /ToUnicode " +
                              std::to_string(toUnicodeObj) + " 0 R >>");
}

void drawShaped(std::string* content, const Face& face, const ShapedText& shaped, double x,
                double y, double size, const Color& color, double rotate, bool embolden) {
  if (shaped.tj.empty()) return;
  std::string& out = *content;
  out += "BT\n/" + face.resName + " " + fmt(size) + " Tf\n" + rgb(color) + " rg\n";
  // Fill and stroke, a 30th of the size wide: what a viewer's own false
  // bold does. The mode is part of the text state and goes back after.
  if (embolden) out += "2 Tr " + fmt(size / 30) + " w " + rgb(color) + " RG\n";
  if (rotate == 0) {
    out += "1 0 0 1 " + fmt(x) + " " + fmt(y);
  } else {
    const double a = rotate * 3.1415927 / 180;
    out += fmt(std::cos(a)) + " " + fmt(std::sin(a)) + " " + fmt(-std::sin(a)) + " " +
           fmt(std::cos(a)) + " " + fmt(x) + " " + fmt(y);
  }
  out += " Tm\n[" + shaped.tj + "] TJ\n";
  if (embolden) out += "0 Tr\n";
  out += "ET\n";
}

void drawText(std::string* content, Face* face, double x, double y, double size,
              const Color& color, double rotate, const std::string& text, bool embolden) {
  drawShaped(content, *face, face->shape(text), x, y, size, color, rotate, embolden);
}

}  // namespace quern::pdf
