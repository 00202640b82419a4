// The text engine with real fonts from Debian's packages (fonts-dejavu-core,
// fonts-noto-core, fonts-inter-variable), on an offscreen software renderer.
#include "text/text_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/window.h"
#include "support/platform_leaks.h"

namespace quern {
namespace {

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char kRunic[] = "/usr/share/fonts/truetype/noto/NotoSansRunic-Regular.ttf";
const char kVariable[] = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

bool have(const char* path) { return std::filesystem::exists(path); }

// The platform and window are opened once per suite and shared by every subclass, while engine_ is
// initialised afresh in SetUp and released in TearDown, so no face, cache or feature list carries
// over between tests.
class TextEngineTest : public ::testing::Test {
 protected:
  // Offscreen video is chosen before platformInit, and the window opens only after the platform is
  // up; a failed ASSERT returns at once and leaves the later steps undone.
  static void SetUpTestSuite() {
    useOffscreenVideo();
    std::string err;
    ASSERT_TRUE(platformInit(&err)) << err;
    ASSERT_TRUE(window_.open(WindowSpec{"text engine test", 320, 200, false, false}, &err)) << err;
  }
  static void TearDownTestSuite() {
    window_.close();
    platformQuit();
  }
  void SetUp() override {
    if (!have(kSans) || !have(kMono)) GTEST_SKIP() << "DejaVu fonts are not installed (scripts/setup.sh)";
    std::string err;
    ASSERT_TRUE(engine_.init(&window_, &err)) << err;
  }
  void TearDown() override { engine_.release(); }

  // Reports a failed load through EXPECT with the engine's message and still returns the outcome,
  // so a caller can ASSERT on it.
  bool load(FaceSlot slot, const char* path, float px, float weight = 400) {
    std::string err;
    bool ok = engine_.loadFace(slot, path, px, weight, &err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }

  // The last pen position is the line's whole advance; -1 marks a line that was not shaped at all
  // (empty slot or uninitialised engine), unlike empty text, whose penX is {0}.
  float width(FaceSlot slot, const std::string& s) {
    const ShapedLine& line = engine_.shape(slot, s);
    return line.penX.empty() ? -1 : line.penX.back();
  }

  static Window window_;
  TextEngine engine_;
};

Window TextEngineTest::window_;

// Before init every call answers a neutral value instead of failing: false with a message, zero
// features, an empty line, a null glyph, index 0, no face.
TEST(TextEngineBeforeInit, RefusesFacesAndAnswersEmpty) {
  TextEngine engine;
  std::string err;
  EXPECT_FALSE(engine.loadFace(FaceSlot::Serif, kSans, 16, 400, &err));
  EXPECT_EQ(err, "text engine not initialised");
  engine.setFeatures("kern");  // nothing to do, nothing to break
  EXPECT_EQ(engine.featureCount(), 0u);
  EXPECT_TRUE(engine.shape(FaceSlot::Serif, "abc").penX.empty());
  EXPECT_EQ(engine.glyph(FaceSlot::Serif, 3, 0), nullptr);
  EXPECT_EQ(engine.glyphIndex(FaceSlot::Serif, 'A'), 0u);
  EXPECT_FALSE(engine.faceLoaded(FaceSlot::Serif));
}

TEST(AlphaTable, FollowsTheGamma) {
  uint8_t t[256];
  // Each entry is coverage c mapped through (c/255)^gamma and scaled back to 0..255, rounded to
  // nearest; gamma 1 gives the identity.
  buildAlphaTable(1.0f, t);
  for (int c = 0; c < 256; ++c) ASSERT_EQ(t[c], c);
  buildAlphaTable(1.18f, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[128], 113);  // (128/255)^1.18 * 255 = 113.08: thinner mid-coverage
  // (64/255)^1.18 * 255 = 49.9, which rounds to 50.
  EXPECT_EQ(t[64], 50);
  buildAlphaTable(0.5f, t);
  EXPECT_EQ(t[64], 128);  // sqrt(64/255) * 255 = 127.75
  buildAlphaTable(-3.0f, t);  // a hostile gamma still gives bytes
  // With a negative gamma, coverage 0 has no finite power, yet the table holds 255 there.
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[255], 255);
}

class TextEngineFiles : public TextEngineTest {};

TEST_F(TextEngineFiles, EveryLoadFailureHasItsMessageAndLeavesTheSlotEmpty) {
  std::string dir = ::testing::TempDir();
  // An empty file and a file of plain text are the two ways a present file fails, beside a path
  // that does not exist; missing and empty share the "cannot read" message.
  std::string empty = dir + "/quern-empty-font.ttf", junk = dir + "/quern-junk-font.ttf";
  FILE* f = fopen(empty.c_str(), "wb");
  fclose(f);
  f = fopen(junk.c_str(), "wb");
  fputs("this is not a font at all", f);
  fclose(f);
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir + "/no-such-font.ttf", "cannot read font: " + dir + "/no-such-font.ttf"},
      {empty, "cannot read font: " + empty},
      {junk, "not a usable font: " + junk},
  };
  ASSERT_TRUE(load(FaceSlot::Mono, kMono, 12));
  for (const Case& c : cases) {
    // Serif is loaded again before each case, so the failure is seen replacing a working face:
    // afterwards the slot is empty, not holding the old face.
    ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
    std::string err;
    EXPECT_FALSE(engine_.loadFace(FaceSlot::Serif, c.path, 16, 400, &err));
    EXPECT_EQ(err, c.message);
    EXPECT_FALSE(engine_.faceLoaded(FaceSlot::Serif));
    EXPECT_TRUE(engine_.shape(FaceSlot::Serif, "x").penX.empty());
    EXPECT_EQ(engine_.glyph(FaceSlot::Serif, 3, 0), nullptr);
    EXPECT_TRUE(engine_.faceLoaded(FaceSlot::Mono));  // other slots untouched
  }
  std::filesystem::remove(empty);
  std::filesystem::remove(junk);
}

// Bold where the family has no bold face: the same letters, thickened; a
// variable font takes the weight on its axis instead.
TEST_F(TextEngineTest, EmboldenedLettersAreWiderAndAWeightAxisIsReported) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 60));  // large enough that a 24th of it shows in whole pixels
  ASSERT_TRUE(load(FaceSlot::SerifBold, kSans, 60, 700));
  // Weight 700 on a face without a weight axis is not applied, so until setEmbolden the bold slot
  // draws the same H as the regular one.
  EXPECT_FALSE(engine_.weightApplied(FaceSlot::SerifBold)) << "DejaVu Sans has no weight axis";
  uint32_t h = engine_.glyphIndex(FaceSlot::Serif, 'H');
  int regular = engine_.glyph(FaceSlot::Serif, h, 0)->width;
  int plain = engine_.glyph(FaceSlot::SerifBold, h, 0)->width;
  EXPECT_EQ(plain, regular);
  // Glyph h was already fetched at phase 0 for this slot; the test expects the width to grow after
  // the switch, so the earlier image is not served again.
  engine_.setEmbolden(FaceSlot::SerifBold, true);
  EXPECT_GT(engine_.glyph(FaceSlot::SerifBold, h, 0)->width, regular);
  if (have(kVariable)) {
    ASSERT_TRUE(load(FaceSlot::NumericBold, kVariable, 20, 700));
    EXPECT_TRUE(engine_.weightApplied(FaceSlot::NumericBold));
  }
}

// An empty path is refused with its own message and, unlike the failures in TextEngineFiles,
// leaves the loaded face in place.
TEST_F(TextEngineTest, NoPathIsRefusedBeforeTheSlotIsTouched) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
  std::string err;
  EXPECT_FALSE(engine_.loadFace(FaceSlot::Serif, "", 16, 400, &err));
  EXPECT_EQ(err, "no font file given");
  EXPECT_TRUE(engine_.faceLoaded(FaceSlot::Serif));
}

TEST_F(TextEngineTest, PixelSizesRoundHalfUpWithSixAtLeast) {
  // Worked cases: 3.2 rounds to 3 and is raised to the minimum of 6; 6.4 rounds down to 6; 6.5
  // goes up to 7; 22.49 goes down to 22.
  struct Case {
    float asked;
    unsigned used;
  } cases[] = {{3.2f, 6}, {6.4f, 6}, {6.5f, 7}, {19.0f, 19}, {22.49f, 22}};
  for (const Case& c : cases) {
    ASSERT_TRUE(load(FaceSlot::Serif, kSans, c.asked));
    EXPECT_EQ(engine_.pixelSize(FaceSlot::Serif), c.used) << c.asked;
  }
}

TEST_F(TextEngineTest, MetricsArePositivePixels) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 20));
  const FaceMetrics& m = engine_.metrics[int(FaceSlot::Serif)];
  EXPECT_TRUE(m.loaded);
  EXPECT_GT(m.ascent, 10);
  EXPECT_GT(m.descent, 2);
  EXPECT_GE(m.lineHeight, m.ascent + m.descent - 1);
  EXPECT_GT(m.xHeight, 5);
  EXPECT_LT(m.xHeight, m.ascent);
}

TEST_F(TextEngineTest, EmptyTextAndEmptySlot) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
  const ShapedLine& empty = engine_.shape(FaceSlot::Serif, "");
  EXPECT_TRUE(empty.glyphs.empty());
  // Empty text on a loaded face still yields the starting pen position 0; a slot never loaded
  // yields no positions at all, the case width() reports as -1.
  EXPECT_EQ(empty.penX, std::vector<float>{0});
  const ShapedLine& none = engine_.shape(FaceSlot::Rune, "abc");  // never loaded
  EXPECT_TRUE(none.glyphs.empty());
  EXPECT_TRUE(none.penX.empty());
}

TEST_F(TextEngineTest, PenPositionsRiseAndEndAtTheAdvance) {
  ASSERT_TRUE(load(FaceSlot::Mono, kMono, 16));
  const ShapedLine& line = engine_.shape(FaceSlot::Mono, "abc");
  ASSERT_EQ(line.glyphs.size(), 3u);
  // penX holds the start 0 and then the end of each glyph, one more entry than glyphs, so penX[1]
  // is the first advance.
  ASSERT_EQ(line.penX.size(), 4u);
  float advance = line.penX[1];
  EXPECT_GT(advance, 5);
  EXPECT_FLOAT_EQ(line.penX[3], 3 * advance);  // monospaced
  EXPECT_EQ(line.glyphs[2].cluster, 2u);
}

TEST_F(TextEngineTest, TabMeasuresAsFourSpacesAndKeepsItsOwnCacheEntry) {
  ASSERT_TRUE(load(FaceSlot::Mono, kMono, 16));
  float cell = width(FaceSlot::Mono, "a");
  // A tab counts as four spaces: "a", tab, "b" is 1 + 4 + 1 = 6 cells, and two tabs are 8.
  EXPECT_FLOAT_EQ(width(FaceSlot::Mono, "a\tb"), 6 * cell);
  EXPECT_FLOAT_EQ(width(FaceSlot::Mono, "a b"), 3 * cell);
  EXPECT_FLOAT_EQ(width(FaceSlot::Mono, "\t\t"), 8 * cell);
  EXPECT_EQ(engine_.shapeCacheSize(FaceSlot::Mono), 4u);  // "a", "a\tb", "a b", "\t\t"
}

TEST_F(TextEngineTest, ShapeCacheIsEmptiedWholeWhenItPassesItsBound) {
  ASSERT_TRUE(load(FaceSlot::Mono, kMono, 8));
  // i runs 0 to kShapeCacheLimit inclusive, one text more than the limit; the cache holds it,
  // since it is emptied only when a new text arrives while already over the limit.
  for (size_t i = 0; i <= TextEngine::kShapeCacheLimit; ++i) engine_.shape(FaceSlot::Mono, std::to_string(i));
  EXPECT_EQ(engine_.shapeCacheSize(FaceSlot::Mono), TextEngine::kShapeCacheLimit + 1);
  engine_.shape(FaceSlot::Mono, "0");  // a hit changes nothing
  EXPECT_EQ(engine_.shapeCacheSize(FaceSlot::Mono), TextEngine::kShapeCacheLimit + 1);
  engine_.shape(FaceSlot::Mono, "one more");
  // The miss on "one more" emptied the cache whole and stored only the new line.
  EXPECT_EQ(engine_.shapeCacheSize(FaceSlot::Mono), 1u);
}

TEST_F(TextEngineTest, FeatureListsSplitAtCommasSemicolonsAndSpaces) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
  struct Case {
    const char* list;
    size_t count;
  } cases[] = {
      {"calt,liga,kern,tnum", 4},
      {"kern; -liga , tnum", 3},
      {"kern,@@@,tnum", 2},
      {"", 0},
      {" \t, ;", 0},
      {"\tkern\t", 1},
      {"kern=0,liga[3:5]", 2},
  };
  // Commas, semicolons, spaces and tabs all split; "@@@" is not counted, and "kern=0" and
  // "liga[3:5]" each count as one feature.
  for (const Case& c : cases) {
    engine_.setFeatures(c.list);
    EXPECT_EQ(engine_.featureCount(), c.count) << c.list;
  }
}

TEST_F(TextEngineTest, FeaturesDropTheCaches) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
  engine_.shape(FaceSlot::Serif, "office");
  EXPECT_EQ(engine_.shapeCacheSize(FaceSlot::Serif), 1u);
  engine_.setFeatures("-liga");
  EXPECT_EQ(engine_.shapeCacheSize(FaceSlot::Serif), 0u);
  size_t noLigatures = engine_.shape(FaceSlot::Serif, "ffi").glyphs.size();
  engine_.setFeatures("liga");
  size_t ligatures = engine_.shape(FaceSlot::Serif, "ffi").glyphs.size();
  EXPECT_EQ(noLigatures, 3u);
  EXPECT_LT(ligatures, noLigatures);  // DejaVu Sans has the ffi ligature
}

TEST_F(TextEngineTest, SubpixelPhasesAreCachedApartAndClamped) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
  uint32_t g = engine_.glyphIndex(FaceSlot::Serif, 'H');
  ASSERT_NE(g, 0u);
  // The last argument is the subpixel phase: phases 0 to 3 each get their own image and atlas
  // rectangle, and others are clamped, so 7 gives phase 3's image and -1 phase 0's.
  const GlyphImage* p0 = engine_.glyph(FaceSlot::Serif, g, 0);
  const GlyphImage* p2 = engine_.glyph(FaceSlot::Serif, g, 2);
  const GlyphImage* p3 = engine_.glyph(FaceSlot::Serif, g, 3);
  ASSERT_TRUE(p0 && p2 && p3);
  EXPECT_NE(p0, p2);
  EXPECT_FALSE(p0->empty);
  EXPECT_FALSE(p2->empty);
  EXPECT_NE(p0->texLeft, p2->texLeft);  // two atlas rectangles
  EXPECT_EQ(engine_.glyph(FaceSlot::Serif, g, 7), p3);
  EXPECT_EQ(engine_.glyph(FaceSlot::Serif, g, -1), p0);
  EXPECT_EQ(engine_.glyph(FaceSlot::Serif, g, 0), p0);
  // Texture coordinates are the pixel width divided by 1024, the atlas width this check assumes.
  EXPECT_FLOAT_EQ(p0->texRight - p0->texLeft, p0->width / 1024.0f);
}

TEST_F(TextEngineTest, SpaceIsCachedEmptyWithItsMetrics) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
  uint32_t g = engine_.glyphIndex(FaceSlot::Serif, ' ');
  const GlyphImage* space = engine_.glyph(FaceSlot::Serif, g, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_TRUE(space->empty);
  EXPECT_EQ(space->width, 0);
  EXPECT_EQ(engine_.glyph(FaceSlot::Serif, g, 0), space);
}

TEST_F(TextEngineTest, AFullAtlasKeepsPlacedGlyphsAndLeavesNewOnesEmpty) {
  // At 180 pixels few glyphs fill the atlas; the loop walks glyph indices from 1 until it is full,
  // 4000 being only a bound, and keeps the first image with pixels.
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 180));
  const GlyphImage* first = nullptr;
  uint32_t g = 1;
  for (; g < 4000 && !engine_.atlasFull(); ++g) {
    const GlyphImage* image = engine_.glyph(FaceSlot::Serif, g, 0);
    if (!first && image && !image->empty) first = image;
  }
  ASSERT_TRUE(engine_.atlasFull());
  ASSERT_NE(first, nullptr);
  GlyphImage kept = *first;
  // The loop asked only for phase 0, so "W" at phase 3 is a new glyph: it comes back non-null but
  // empty, and placed images keep their rectangles.
  const GlyphImage* late = engine_.glyph(FaceSlot::Serif, engine_.glyphIndex(FaceSlot::Serif, 'W'), 3);
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->empty);
  EXPECT_FALSE(first->empty);
  EXPECT_EQ(first->texLeft, kept.texLeft);
  // dropCaches frees the atlas, after which the same glyph is placed with pixels.
  engine_.dropCaches();
  EXPECT_FALSE(engine_.atlasFull());
  const GlyphImage* again = engine_.glyph(FaceSlot::Serif, engine_.glyphIndex(FaceSlot::Serif, 'W'), 3);
  EXPECT_FALSE(again->empty);
}

TEST_F(TextEngineTest, InitAgainReleasesEveryFace) {
  ASSERT_TRUE(load(FaceSlot::Serif, kSans, 16));
  ASSERT_TRUE(load(FaceSlot::Mono, kMono, 12));
  std::string err;
  ASSERT_TRUE(engine_.init(&window_, &err)) << err;
  for (int s = 0; s < kFaceSlots; ++s) EXPECT_FALSE(engine_.faceLoaded(FaceSlot(s)));
  EXPECT_EQ(engine_.glyphIndex(FaceSlot::Serif, 'A'), 0u);
}

TEST_F(TextEngineTest, RunicFaceHasTheElderFuthark) {
  if (!have(kRunic)) GTEST_SKIP() << "fonts-noto-core is not installed";
  ASSERT_TRUE(load(FaceSlot::Rune, kRunic, 34));
  EXPECT_NE(engine_.glyphIndex(FaceSlot::Rune, 0x16A0), 0u);
  EXPECT_EQ(engine_.glyphIndex(FaceSlot::Serif, 0x16A0), 0u);  // empty slot
}

TEST_F(TextEngineTest, WeightIsClampedToTheVariableAxis) {
  if (!have(kVariable)) GTEST_SKIP() << "fonts-inter-variable is not installed";
  // Reloads Serif at the given weight and measures the image of "l", whose width follows its stem;
  // -1 if no image came back.
  auto stemWidth = [&](float weight) {
    EXPECT_TRUE(load(FaceSlot::Serif, kVariable, 48, weight));
    uint32_t g = engine_.glyphIndex(FaceSlot::Serif, 'l');
    const GlyphImage* image = engine_.glyph(FaceSlot::Serif, g, 0);
    return image ? image->width : -1;
  };
  int thin = stemWidth(100), black = stemWidth(900);
  EXPECT_LT(thin, black);
  // Weights outside the axis give the same image as 900 and 100, the ends the test expects them
  // clamped to.
  EXPECT_EQ(stemWidth(5000), black);
  EXPECT_EQ(stemWidth(-300), thin);
  // A face without axes ignores the weight.
  ASSERT_TRUE(load(FaceSlot::Mono, kMono, 48, 100));
  int light = engine_.glyph(FaceSlot::Mono, engine_.glyphIndex(FaceSlot::Mono, 'l'), 0)->width;
  ASSERT_TRUE(load(FaceSlot::Mono, kMono, 48, 900));
  EXPECT_EQ(engine_.glyph(FaceSlot::Mono, engine_.glyphIndex(FaceSlot::Mono, 'l'), 0)->width, light);
}

}  // namespace
}  // namespace quern
