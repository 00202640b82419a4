/*
 * Gives a window shaped text and an alpha glyph atlas built on FreeType and HarfBuzz. init creates
 * the library, a shared shaping buffer, the gamma table and the cleared atlas; every other method
 * does nothing, or returns empty, while impl is null. loadFace fills one Slot whose font bytes
 * back both the FreeType face and the HarfBuzz blob. shape caches ShapedLines per slot by text,
 * and glyph rasterises at a quarter-pixel phase, caching a GlyphImage and packing its bitmap into
 * the atlas through placeGlyph. dropCaches empties both caches, rewinds the packer and clears the
 * atlas, and it is the only way back from a full atlas.
 */
#include "text/text_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/text_file.h"

namespace quern {

namespace {

// One face slot. release destroys the HarfBuzz font, face and blob before the FreeType face but
// keeps bytes; loadFace replaces or clears bytes itself.
struct Slot {
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_blob_t* blob = nullptr;
  std::string bytes;  // the font file; face and blob read from it
  unsigned pixelSize = 0;
  bool weighted = false;  // the weight went to a weight axis
  bool embolden = false;  // outlines thickened before rendering
  // Keyed by glyph index shifted left 8 bits with the subpixel phase in the low bits.
  std::unordered_map<uint64_t, GlyphImage> glyphs;
  std::unordered_map<std::string, ShapedLine> shapes;

  void release() {
    if (font) hb_font_destroy(font);
    if (hbFace) hb_face_destroy(hbFace);
    if (blob) hb_blob_destroy(blob);
    if (face) FT_Done_Face(face);
    font = nullptr;
    hbFace = nullptr;
    blob = nullptr;
    face = nullptr;
    pixelSize = 0;
    weighted = embolden = false;
    glyphs.clear();
    shapes.clear();
  }
};

// A shared empty line, so shape can return a valid reference when no face is loaded.
const ShapedLine& emptyLine() {
  static const ShapedLine line;
  return line;
}

int slotIndex(FaceSlot slot) { return int(slot); }

}  // namespace

// Example: at gamma 2, coverage 128 gives 0.502² · 255 + 0.5 = 64.75, stored as 64; at gamma 1
// each value maps to itself.
void buildAlphaTable(float gamma, uint8_t out[256]) {
  for (int c = 0; c < 256; ++c) {
    double v = std::pow(c / 255.0, double(gamma)) * 255.0 + 0.5;
    out[c] = std::isnan(v) ? 0 : uint8_t(std::clamp(v, 0.0, 255.0));
  }
}

struct TextEngine::Impl {
  FT_Library library = nullptr;
  hb_buffer_t* buffer = nullptr;
  Slot slots[kFaceSlots];
  // The packer's cursor starts at 1,1, leaving a one-pixel border along the atlas's top and left.
  int penX = 1, penY = 1, shelfHeight = 0;
  bool full = false;
  std::vector<uint8_t> scratch;
  uint8_t alpha[256] = {};
  std::vector<hb_feature_t> features;

  ~Impl() {
    for (Slot& s : slots) s.release();
    if (buffer) hb_buffer_destroy(buffer);
    if (library) FT_Done_FreeType(library);
  }

  void buildAlpha(float gamma) { buildAlphaTable(gamma, alpha); }
};

namespace {

// The variation axis that sets a font's weight.
bool isWeightAxis(const FT_Var_Axis& axis) { return axis.tag == FT_MAKE_TAG('w', 'g', 'h', 't'); }

// Shelf packing: left to right with a one-pixel gutter, a new shelf when the
// row is used up; the atlas is never compacted, so once full it stays full.
void placeGlyph(TextEngine::Impl& impl, Window* window, Texture& atlas, const FT_Bitmap& bm, GlyphImage* image) {
  const int size = TextEngine::kAtlasSize;
  int w = image->width, h = image->height;
  if (1 + w >= size) return;  // wider than the atlas: never placeable, yet the atlas is not full
  // A new shelf starts one pixel below the tallest glyph of the current one: shelf height 14 at
  // penY 1 moves penY to 16.
  if (impl.penX + w >= size) {
    impl.penX = 1;
    impl.penY += impl.shelfHeight + 1;
    impl.shelfHeight = 0;
  }
  // Once set, glyph skips placing any further bitmap until dropCaches resets it.
  if (impl.penY + h >= size) {
    impl.full = true;
    return;
  }
  int x = impl.penX, y = impl.penY;
  impl.penX = x + w + 1;
  impl.shelfHeight = std::max(impl.shelfHeight, h);

  // Color channels are white and alpha is coverage passed through the gamma table.
  impl.scratch.resize(size_t(w) * h * 4);
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
    uint8_t* dst = impl.scratch.data() + size_t(row) * w * 4;
    for (int col = 0; col < w; ++col) {
      dst[col * 4 + 0] = 255;
      dst[col * 4 + 1] = 255;
      dst[col * 4 + 2] = 255;
      dst[col * 4 + 3] = impl.alpha[src[col]];
    }
  }
  if (window) window->updateTexture(atlas, x, y, w, h, impl.scratch.data(), w * 4);
  // Normalised by the atlas size: x 1 and width 10 give 1/1024 to 11/1024.
  image->texLeft = float(x) / size;
  image->texTop = float(y) / size;
  image->texRight = float(x + w) / size;
  image->texBottom = float(y + h) / size;
  image->empty = false;
}

}  // namespace

TextEngine::TextEngine() = default;

TextEngine::~TextEngine() { release(); }

// Faces and caches go first, then the atlas texture; zeroed metrics make faceLoaded false for
// every slot.
void TextEngine::release() {
  impl.reset();
  atlas.reset();
  for (FaceMetrics& m : metrics) m = FaceMetrics{};
}

namespace {

// All-zero RGBA, so unused atlas areas are fully transparent.
bool clearAtlas(Window* window, Texture& atlas) {
  std::vector<uint8_t> zeros(size_t(TextEngine::kAtlasSize) * TextEngine::kAtlasSize * 4, 0);
  return window->updateTexture(atlas, 0, 0, TextEngine::kAtlasSize, TextEngine::kAtlasSize, zeros.data(),
                               TextEngine::kAtlasSize * 4);
}

}  // namespace

// Calling release first lets init run again on the same engine; each failure path resets impl, so
// impl stays set only after success.
bool TextEngine::init(Window* window, std::string* err) {
  release();
  renderer = window;
  impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    // Nulled so the Impl destructor does not pass an unset handle to FT_Done_FreeType.
    impl->library = nullptr;
    impl.reset();
    if (err) *err = "FreeType failed to initialise";
    return false;
  }
  impl->buffer = hb_buffer_create();
  if (!hb_buffer_allocation_successful(impl->buffer)) {
    impl.reset();
    if (err) *err = "HarfBuzz buffer allocation failed";
    return false;
  }
  // Built from the gamma at this moment; a later gamma change takes effect at the next dropCaches.
  impl->buildAlpha(gamma);
  std::string why;
  if (!window || !window->createTexture(kAtlasSize, kAtlasSize, &atlas, &why)) {
    impl.reset();
    if (err) *err = "glyph atlas allocation failed: " + (window ? why : std::string("no renderer"));
    return false;
  }
  window->setTextureBlend(atlas, BlendMode::Blend);
  window->setTextureScale(atlas, ScaleMode::Nearest);
  clearAtlas(window, atlas);
  return true;
}

// The slot and its metrics are cleared before anything is read, so a failed load leaves the slot
// empty.
bool TextEngine::loadFace(FaceSlot slot, const std::string& path, float pixelSize, float weight,
                          std::string* err) {
  if (!impl) {
    if (err) *err = "text engine not initialised";
    return false;
  }
  if (path.empty()) {
    if (err) *err = "no font file given";
    return false;
  }
  int i = slotIndex(slot);
  Slot& s = impl->slots[i];
  s.release();
  metrics[i] = FaceMetrics{};

  bool ok = false;
  s.bytes = readTextFile(path, &ok);
  if (!ok || s.bytes.empty()) {
    s.bytes.clear();
    if (err) *err = "cannot read font: " + path;
    return false;
  }
  // The face reads s.bytes in place, so bytes must outlive it.
  if (FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(s.bytes.data()), FT_Long(s.bytes.size()),
                         0, &s.face) != 0) {
    s.face = nullptr;
    s.bytes.clear();
    if (err) *err = "not a usable font: " + path;
    return false;
  }
  // Truncation after adding a half; below 6 pixels nothing is readable.
  unsigned px = unsigned(std::max(6, int(pixelSize + 0.5f)));
  if (FT_Set_Pixel_Sizes(s.face, 0, px) != 0) {
    s.release();
    s.bytes.clear();
    if (err) *err = "font does not support " + std::to_string(px) + "px";
    return false;
  }
  s.pixelSize = px;
  // The blob also points into s.bytes without copying; release destroys it before bytes can be
  // replaced.
  s.blob = hb_blob_create(s.bytes.data(), unsigned(s.bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  s.hbFace = hb_face_create(s.blob, 0);
  s.font = hb_font_create(s.hbFace);
  // A scale of px * 64 makes HarfBuzz positions come out in 26.6 units, which shape divides by 64.
  hb_font_set_scale(s.font, int(px * 64), int(px * 64));
  hb_font_set_ppem(s.font, px, px);

  FT_MM_Var* mm = nullptr;
  // Only a wght axis takes the requested weight, clamped to its range (700 on a 100..900 axis
  // gives 700 · 65536); every other axis keeps its default. HarfBuzz receives the unclamped
  // weight.
  if (FT_HAS_MULTIPLE_MASTERS(s.face) && FT_Get_MM_Var(s.face, &mm) == 0) {
    if (mm->num_axis > 0) {
      std::vector<FT_Fixed> coords(mm->num_axis);
      for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        const FT_Var_Axis& axis = mm->axis[a];
        if (isWeightAxis(axis)) {
          FT_Fixed want = FT_Fixed(double(weight) * 65536.0);
          coords[a] = std::clamp(want, axis.minimum, axis.maximum);
          s.weighted = true;
        } else {
          coords[a] = axis.def;
        }
      }
      FT_Set_Var_Design_Coordinates(s.face, mm->num_axis, coords.data());
      hb_variation_t var{HB_TAG('w', 'g', 'h', 't'), weight};
      hb_font_set_variations(s.font, &var, 1);
    }
    FT_Done_MM_Var(impl->library, mm);
  }

  FaceMetrics& m = metrics[i];
  const FT_Size_Metrics& sm = s.face->size->metrics;
  // FreeType's descender is negative below the baseline, so it is negated to a positive depth.
  m.ascent = float(sm.ascender) / 64.0f;
  m.descent = float(-sm.descender) / 64.0f;
  m.lineHeight = float(sm.height) / 64.0f;
  // Code point 120 is 'x'; its glyph height is the x-height, and without one it falls back to 0.52
  // of the ascent, e.g. 10.4 for ascent 20.
  FT_UInt x = FT_Get_Char_Index(s.face, 120);
  if (x != 0 && FT_Load_Glyph(s.face, x, FT_LOAD_DEFAULT) == 0)
    m.xHeight = float(s.face->glyph->metrics.height) / 64.0f;
  else
    m.xHeight = 0.52f * m.ascent;
  m.loaded = true;
  return true;
}

// "kern, -liga" splits into "kern", an empty piece and "-liga"; empty or blank pieces are skipped.
// The loop runs through start == size so a trailing piece is read.
void TextEngine::setFeatures(const std::string& list) {
  if (!impl) return;
  impl->features.clear();
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(",; ", start);
    if (end == std::string::npos) end = list.size();
    std::string piece = list.substr(start, end - start);
    size_t a = piece.find_first_not_of(" \t");
    size_t b = piece.find_last_not_of(" \t");
    if (a != std::string::npos) {
      piece = piece.substr(a, b - a + 1);
      hb_feature_t f;
      if (hb_feature_from_string(piece.c_str(), int(piece.size()), &f)) impl->features.push_back(f);
    }
    start = end + 1;
  }
  // Cached shapes were made with the old features.
  dropCaches();
}

const ShapedLine& TextEngine::shape(FaceSlot slot, const std::string& text) {
  if (!impl) return emptyLine();
  Slot& s = impl->slots[slotIndex(slot)];
  if (!s.font) return emptyLine();
  auto hit = s.shapes.find(text);
  if (hit != s.shapes.end()) return hit->second;
  // Clearing the whole cache past the limit invalidates every reference that earlier shape calls
  // returned for this slot.
  if (s.shapes.size() > kShapeCacheLimit) s.shapes.clear();

  ShapedLine line;
  if (text.empty()) {
    line.penX.push_back(0);
    return s.shapes.emplace(text, std::move(line)).first->second;
  }
  // Tabs are shaped as spaces, and their advance is multiplied by four below. The same-length
  // replacement keeps cluster indices valid in the original text.
  std::string copy = text;
  bool hadTab = false;
  for (char& c : copy)
    if (c == '\t') {
      c = ' ';
      hadTab = true;
    }
  hb_buffer_t* buf = impl->buffer;
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, copy.data(), int(copy.size()), 0, int(copy.size()));
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buf);
  const std::vector<hb_feature_t>& f = impl->features;
  hb_shape(s.font, buf, f.empty() ? nullptr : f.data(), unsigned(f.size()));

  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  // Both calls report the same glyph count into n.
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  line.glyphs.reserve(n);
  line.penX.reserve(n + 1);
  float pen = 0;
  for (unsigned g = 0; g < n; ++g) {
    line.penX.push_back(pen);
    line.glyphs.push_back(
        ShapedGlyph{info[g].codepoint, pos[g].x_offset / 64.0f, pos[g].y_offset / 64.0f, info[g].cluster});
    float advance = pos[g].x_advance / 64.0f;
    // Example: a 5 px space advance shaped from a tab becomes 20 px.
    if (hadTab && info[g].cluster < text.size() && text[info[g].cluster] == '\t') advance *= 4;
    pen += advance;
  }
  line.penX.push_back(pen);
  return s.shapes.emplace(text, std::move(line)).first->second;
}

// The phase clamps to 0..3 quarter pixels; a shift of phase · 16 in 26.6 is phase / 4 px, so phase
// 2 shifts by half a pixel.
const GlyphImage* TextEngine::glyph(FaceSlot slot, uint32_t index, int subpixel) {
  if (!impl) return nullptr;
  Slot& s = impl->slots[slotIndex(slot)];
  if (!s.face) return nullptr;
  int phase = std::clamp(subpixel, 0, 3);
  uint64_t key = (uint64_t(index) << 8) | uint64_t(phase);
  auto hit = s.glyphs.find(key);
  if (hit != s.glyphs.end()) return &hit->second;

  GlyphImage image;
  FT_Vector shift{FT_Pos(phase * 16), 0};
  // The shift applies only to this load and is cleared just after, so other glyph loads on the
  // face are unshifted.
  FT_Set_Transform(s.face, nullptr, &shift);
  FT_Error e;
  if (s.embolden) {
    // Thickened as FreeType's own emboldening does: a 24th of the size.
    e = FT_Load_Glyph(s.face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
    if (e == 0 && s.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Embolden(&s.face->glyph->outline, FT_Pos(s.pixelSize) * 64 / 24);
    if (e == 0) e = FT_Render_Glyph(s.face->glyph, FT_RENDER_MODE_LIGHT);
  } else {
    e = FT_Load_Glyph(s.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
  }
  FT_Set_Transform(s.face, nullptr, nullptr);
  if (e == 0) {
    const FT_Bitmap& bm = s.face->glyph->bitmap;
    image.width = int(bm.width);
    image.height = int(bm.rows);
    image.left = s.face->glyph->bitmap_left;
    image.top = s.face->glyph->bitmap_top;
    // A failed, blank or unplaceable glyph is still cached, left empty, so it is not rasterised
    // again until the caches are dropped.
    if (image.width > 0 && image.height > 0 && !impl->full) placeGlyph(*impl, renderer, atlas, s.face->glyph->bitmap, &image);
  }
  // Pointers to unordered_map elements survive rehashing, so this stays valid until the slot's
  // glyphs are cleared.
  return &s.glyphs.emplace(key, image).first->second;
}

uint32_t TextEngine::glyphIndex(FaceSlot slot, uint32_t codepoint) const {
  if (!impl) return 0;
  const Slot& s = impl->slots[slotIndex(slot)];
  return s.face ? FT_Get_Char_Index(s.face, codepoint) : 0;
}

bool TextEngine::faceLoaded(FaceSlot slot) const { return metrics[slotIndex(slot)].loaded; }

bool TextEngine::weightApplied(FaceSlot slot) const { return impl && impl->slots[slotIndex(slot)].weighted; }

// Only glyph images depend on emboldening; shaped lines are kept.
void TextEngine::setEmbolden(FaceSlot slot, bool on) {
  if (!impl) return;
  Slot& s = impl->slots[slotIndex(slot)];
  if (s.embolden == on) return;
  s.embolden = on;
  s.glyphs.clear();  // their atlas room stays taken until the caches are dropped
}

// Rewinds the packer and clears the atlas along with the caches, so no cached GlyphImage points
// into reused atlas space.
void TextEngine::dropCaches() {
  if (!impl) return;
  for (Slot& s : impl->slots) {
    s.glyphs.clear();
    s.shapes.clear();
  }
  impl->penX = 1;
  impl->penY = 1;
  impl->shelfHeight = 0;
  impl->full = false;
  impl->buildAlpha(gamma);
  if (renderer) clearAtlas(renderer, atlas);
}

unsigned TextEngine::pixelSize(FaceSlot slot) const {
  return impl ? impl->slots[slotIndex(slot)].pixelSize : 0;
}

size_t TextEngine::featureCount() const { return impl ? impl->features.size() : 0; }

size_t TextEngine::shapeCacheSize(FaceSlot slot) const {
  return impl ? impl->slots[slotIndex(slot)].shapes.size() : 0;
}

// Counts only the cached texts' key bytes, not the shaped glyph data.
size_t TextEngine::shapedBytes(FaceSlot slot) const {
  size_t bytes = 0;
  if (impl)
    for (const auto& [key, line] : impl->slots[slotIndex(slot)].shapes) bytes += key.size();
  return bytes;
}

bool TextEngine::atlasFull() const { return impl && impl->full; }

}  // namespace quern
