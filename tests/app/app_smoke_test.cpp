// App runs offscreen: start-up, a key through the loop, a frame read back.
#include "app/palette.h"
#include "app/app_harness.h"

namespace quern::testing {
namespace {

using AppSmoke = AppHarness;

TEST_F(AppSmoke, ArrowKeyMovesTheCursorAndTheFrameShowsItInBlood) {
  ASSERT_TRUE(start());
  pushKey(Key::Down);
  frame();
  EXPECT_EQ(app().cursor.row, 1);
  EXPECT_EQ(app().cursor.col, 0);
  ASSERT_GT(app().frameWidth, 0);
  // The background far from the grid's text, and the cursor's top border.
  int x = int(app().screenXOfCol(0)) + 20;
  int y = int(app().screenYOfRow(1));
  EXPECT_TRUE(rgbIs(pixel(x, y), palette::kBlood));
}

TEST_F(AppSmoke, QuitRequestEndsTheLoopAfterDrawingOneFrame) {
  ASSERT_TRUE(start());
  pass();
  uint64_t before = app().framesDrawn;
  pushQuit();
  pass();
  EXPECT_FALSE(app().running);
  EXPECT_EQ(app().framesDrawn, before + 1);
}

}  // namespace
}  // namespace quern::testing
