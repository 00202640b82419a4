// The icon drawn from the start-up mark: the rounded square on the window's
// background, the brass initial in its middle, transparent corners, at every
// size; the SVG document; and a PNG that reads back as written.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/palette.h"
#include "main/icon.h"
#include "support/temp_dir.h"
#include "text/fonts.h"

namespace quern {
namespace {

using IconTest = testing::ScratchDirTest;

const uint8_t* pixel(const RgbaImage& image, int x, int y) {
  return reinterpret_cast<const uint8_t*>(&image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4]);
}

bool near(const uint8_t* p, Color c, int tolerance) {
  return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance &&
         p[3] == 255;
}

TEST_F(IconTest, PicturesAtEverySize) {
  std::string font = findSystemFont(false);
  ASSERT_FALSE(font.empty());
  for (int size : kIconSizes) {
    RgbaImage icon;
    std::string err;
    ASSERT_TRUE(iconPicture(font, size, &icon, &err)) << err;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    EXPECT_EQ(pixel(icon, 0, 0)[3], 0) << size;  // outside the rounded corner
    EXPECT_TRUE(near(pixel(icon, size / 2, size / 20 + 1), palette::kBackground, 2)) << size;
    // Somewhere on the initial, brass shows through (its halo tints the rest).
    int brass = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) brass += near(pixel(icon, x, y), palette::kBrass, 24);
    EXPECT_GT(brass, size * size / 200) << size;
  }
}

TEST_F(IconTest, SvgAndPngFiles) {
  std::string font = findSystemFont(false);
  std::string svg, err;
  ASSERT_TRUE(iconSvg(font, &svg, &err)) << err;
  EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);
  EXPECT_NE(svg.find("<path id=\"q\" d=\"M"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#b08d57\"/>"), std::string::npos);  // the brass initial last, opaque

  RgbaImage icon, back;
  ASSERT_TRUE(iconPicture(font, 48, &icon, &err)) << err;
  ASSERT_TRUE(savePng(path("icon.png"), icon, &err)) << err;
  ASSERT_TRUE(loadPng(path("icon.png"), &back));
  EXPECT_EQ(back.width, 48);
  EXPECT_EQ(back.pixels, icon.pixels);

  EXPECT_FALSE(iconSvg(path("missing.ttf"), &svg, &err));
  EXPECT_EQ(err, "cannot read " + path("missing.ttf"));
  EXPECT_FALSE(savePng(path("no/such/dir/icon.png"), icon, &err));
  RgbaImage empty;
  EXPECT_FALSE(savePng(path("empty.png"), empty, &err));
}

}  // namespace
}  // namespace quern
