// TextEngine: the window's text service. Holds up to five faces, shapes UTF-8
// strings into positioned glyphs and rasterises glyphs into one alpha atlas
// texture on the window's renderer. The window owns exactly one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace quern {

// Which face a request is for; also the index into the engine's slots.
// SerifBold and NumericBold: the grid's bold cells in the text and figure faces.
enum class FaceSlot : uint8_t { Serif = 0, Mono = 1, Numeric = 2, Display = 3, Rune = 4, SerifBold = 5, NumericBold = 6 };
constexpr int kFaceSlots = 7;

struct ShapedGlyph {
  uint32_t glyph = 0;   // glyph index in the slot's face
  float xOffset = 0;    // pixels
  float yOffset = 0;    // pixels, upwards as the shaper gives it
  uint32_t cluster = 0;  // byte index into the shaped text
};

// One shaped string: penX has one entry per glyph plus the total advance.
struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  std::vector<float> penX;
};

// One rasterised glyph as stored in the atlas.
struct GlyphImage {
  float texLeft = 0, texTop = 0, texRight = 0, texBottom = 0;  // atlas coordinates, 0..1
  int width = 0, height = 0;  // bitmap pixels
  int left = 0, top = 0;      // bearings from the rasteriser
  bool empty = true;          // nothing to draw
};

// The coverage-to-alpha table: (c / 255) ^ gamma scaled back to 0..255; a
// gamma above 1 thins mid-coverage pixels.
void buildAlphaTable(float gamma, uint8_t out[256]);

struct FaceMetrics {
  bool loaded = false;
  float ascent = 0;      // pixels, positive
  float descent = 0;     // pixels, positive
  float lineHeight = 0;  // pixels
  float xHeight = 0;     // pixels
};

class TextEngine {
 public:
  static constexpr int kAtlasSize = 1024;
  static constexpr size_t kShapeCacheLimit = 8192;

  TextEngine();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Releases any earlier state, then starts the rasteriser and shaper and
  // creates the cleared atlas on the window's renderer.
  bool init(Window* window, std::string* err);
  bool loadFace(FaceSlot slot, const std::string& path, float pixelSize, float weight, std::string* err);
  // Comma, semicolon or space separated OpenType feature strings ("kern",
  // "-liga", "tnum=1"); unparsable pieces are skipped. Drops all caches.
  void setFeatures(const std::string& list);
  // Valid until the slot's shape cache is next cleared.
  const ShapedLine& shape(FaceSlot slot, const std::string& text);
  // Valid until the slot's glyph cache is next cleared; null without a face.
  const GlyphImage* glyph(FaceSlot slot, uint32_t index, int subpixel);
  uint32_t glyphIndex(FaceSlot slot, uint32_t codepoint) const;
  bool faceLoaded(FaceSlot slot) const;
  // The slot's face was given its weight on a weight axis (a variable font).
  bool weightApplied(FaceSlot slot) const;
  // Letters of the slot drawn thicker than the face draws them: bold where
  // the family has no bold face. Drops the slot's glyphs.
  void setEmbolden(FaceSlot slot, bool on);
  void dropCaches();

  // The pixel size a slot was loaded at (0 when empty); the feature count.
  unsigned pixelSize(FaceSlot slot) const;
  size_t featureCount() const;
  size_t shapeCacheSize(FaceSlot slot) const;
  size_t shapedBytes(FaceSlot slot) const;  // the text of the lines the cache holds
  bool atlasFull() const;
  // Releases faces, caches and the atlas (before the renderer goes); init
  // starts again.
  void release();

  struct Impl;
  std::unique_ptr<Impl> impl;              // null until init
  std::array<FaceMetrics, kFaceSlots> metrics;
  Window* renderer = nullptr;              // not owned: the window the atlas lives on
  Texture atlas;                           // owned
  float gamma = 1.0f;

};

}  // namespace quern
