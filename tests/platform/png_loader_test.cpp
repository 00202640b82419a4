/*
 * Checks that loadPng turns PNG files into RGBA pixels and refuses anything it cannot decode
 * whole. Pictures are written into a scratch directory, either through a test helper or directly
 * through libpng's simplified API.
 */
#include "platform/png_loader.h"

#include <gtest/gtest.h>

#include "pdf/pdf_test_support.h"

namespace quern {
namespace {

using namespace pdftest;

class PngLoader : public ScratchDir {};

TEST_F(PngLoader, ReadsRgbaPixels) {
  ASSERT_TRUE(writePng(path("a.png"), 3, 2, [](int x, int y) {
    // Each pixel encodes its own position, so one sampled pixel shows both the row order and the
    // channel order.
    return std::array<uint8_t, 4>{uint8_t(x * 100), uint8_t(y * 200), 7, uint8_t(255 - x)};
  }));
  RgbaImage s;
  ASSERT_TRUE(loadPng(path("a.png"), &s));
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.height, 2);
  ASSERT_EQ(s.pixels.size(), 3 * 2 * 4u);
  const auto* p = reinterpret_cast<const uint8_t*>(s.pixels.data());
  const uint8_t* last = p + 3 * 4 + 2 * 4;  // x 2, y 1
  // At x = 2 and y = 1 the channels are 2*100, 1*200, 7 and 255-2.
  EXPECT_EQ(last[0], 200);
  EXPECT_EQ(last[1], 200);
  EXPECT_EQ(last[2], 7);
  EXPECT_EQ(last[3], 253);
}

TEST_F(PngLoader, GreyPicturesBecomeRgba) {
  std::vector<uint8_t> grey = {0, 128, 255, 64};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_GRAY;
  ASSERT_TRUE(png_image_write_to_file(&image, path("g.png").c_str(), 0, grey.data(), 0, nullptr));
  RgbaImage s;
  ASSERT_TRUE(loadPng(path("g.png"), &s));
  const auto* p = reinterpret_cast<const uint8_t*>(s.pixels.data());
  // The second pixel's grey value of 128 is copied into red and green, and alpha comes out as 255.
  EXPECT_EQ(p[4], p[5]);
  EXPECT_EQ(p[7], 255);
}

TEST_F(PngLoader, RefusesWhatIsNotAWholePng) {
  ASSERT_TRUE(writePng(path("ok.png"), 8, 8, [](int, int) { return std::array<uint8_t, 4>{1, 2, 3, 4}; }));
  const std::string good = readBytes(path("ok.png"));
  writeBytes(path("cut.png"), good.substr(0, good.size() / 2));
  writeBytes(path("text.png"), "not a picture");
  writeBytes(path("empty.png"), "");
  ASSERT_TRUE(writePng(path("wide.png"), 20000, 1, [](int, int) { return std::array<uint8_t, 4>{}; }));
  for (const char* name : {"missing.png", "cut.png", "text.png", "empty.png", "wide.png"}) {
    RgbaImage s;
    EXPECT_FALSE(loadPng(path(name), &s)) << name;
    // A failed load leaves no pixels behind.
    EXPECT_TRUE(s.pixels.empty()) << name;
  }
  RgbaImage s;
  EXPECT_FALSE(loadPng(dir_.string(), &s));
}

}  // namespace
}  // namespace quern
