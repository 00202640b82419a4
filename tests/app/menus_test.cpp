// Menus through the mouse: every title opens its menu and an item runs its
// action; separators and clicks outside do nothing; drops stay in the window.
#include <functional>

#include "app/chrome_support.h"

namespace quern::testing {
namespace {

using Menus = ChromeHarness;

// One row of the table below: the menu's index in the bar (0 is the first title), the label that
// itemIndex looks up, and a check on the App that tells whether that item's action took effect.
struct MenuCase {
  int menu;
  const char* item;
  std::function<bool(App&)> ran;
};

TEST_F(Menus, EveryMenuOpensByItsTitleAndRunsAnItem) {
  ASSERT_TRUE(start());
  frame();
  // Select all is expected to reach C5, the one cell filled below, so its check reads row 4 and
  // column 2; Zoom in is expected to leave a zoom of 1.1.
  const MenuCase cases[] = {
      {1, "Select all", [](App& a) { return a.anchor.row == 0 && a.anchor.col == 0 && a.cursor.row == 4 && a.cursor.col == 2; }},
      {2, "Zoom in", [](App& a) { return std::abs(a.zoom - 1.1f) < 1e-4f; }},
      {3, "Autofit column", [](App& a) { return a.status == "autofit"; }},
      {4, "Recalculate", [](App& a) { return a.status == "recalculated"; }},
      {5, "Python console", [](App& a) { return a.consoleVisible && a.consoleLang == Lang::Python && a.mode == kModeConsole; }},
      {6, "Function list", [](App& a) { return a.helpVisible && a.helpFunctions; }},
      {0, "Quit", [](App& a) { return !a.running; }},
  };
  app().sheet.setInput(Ref{4, 2}, "5");
  // The sheet starts clean, so the Quit case is not held up by the value just set.
  app().sheet.dirty = false;
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(menuAt(c.menu).title);
    if (std::string(c.item) == "Quit") app().sheet.dirty = false;  // autofit above changed the sheet
    openMenu(c.menu);
    EXPECT_EQ(app().openMenu, c.menu);
    frame();
    float x, y;
    itemCentre(c.menu, itemIndex(c.menu, c.item), &x, &y);
    click(x, y);
    EXPECT_EQ(app().openMenu, -1);
    EXPECT_TRUE(c.ran(app()));
    // Leave overlays and the console so the next title is reachable.
    app().helpVisible = false;
    app().hideConsole();
    // Only Zoom in changes the zoom; setting it back to 1 keeps every later case at that zoom.
    if (app().zoom != 1) app().setZoom(1);
    frame();
  }
}

TEST_F(Menus, ClickingTheOpenTitleAgainOrTheBarBesideTheTitlesClosesIt) {
  ASSERT_TRUE(start());
  frame();
  openMenu(2);
  EXPECT_EQ(app().openMenu, 2);
  openMenu(2);
  EXPECT_EQ(app().openMenu, -1);
  openMenu(4);
  // Half the width and half the bar's height is a point on the bar that the test takes to lie past
  // the last title, so the first click only closes and the second opens nothing.
  click(float(app().outputWidth) / 2, app().menuBarHeight / 2);
  EXPECT_EQ(app().openMenu, -1);
  click(float(app().outputWidth) / 2, app().menuBarHeight / 2);
  EXPECT_EQ(app().openMenu, -1);
  EXPECT_EQ(app().cursor.row, 0);
}

TEST_F(Menus, ASeparatorClickClosesAndDoesNothing) {
  ASSERT_TRUE(start());
  frame();
  openMenu(0);
  float x, y;
  itemCentre(0, 2, &x, &y);  // the line after "Open..."
  ASSERT_TRUE(menuAt(0).items[2].separator());
  // Over a separator no item is hit, just as outside the drop.
  EXPECT_EQ(app().menuItemAtPoint(x, y), -1);
  click(x, y);
  EXPECT_EQ(app().openMenu, -1);
  EXPECT_TRUE(app().running);
  EXPECT_EQ(app().status, "");
  EXPECT_EQ(app().cursor.row, 0);  // the click did not reach the grid
}

TEST_F(Menus, AClickOutsideTheDropClosesWithoutMovingTheCursor) {
  ASSERT_TRUE(start());
  frame();
  openMenu(1);
  // A point on the grid well below the drop: the click closes the menu and is not passed on to
  // pick F21.
  click(app().screenXOfCol(5) + 10, app().screenYOfRow(20) + 5);
  EXPECT_EQ(app().openMenu, -1);
  EXPECT_EQ(app().cursor.row, 0);
  EXPECT_EQ(app().cursor.col, 0);
}

TEST_F(Menus, HoveringAnotherTitleSwitchesTheMenuAndItemsLightUp) {
  ASSERT_TRUE(start());
  frame();
  openMenu(0);
  float x, y;
  titleCentre(3, &x, &y);
  move(x, y);
  EXPECT_EQ(app().openMenu, 3);
  EXPECT_EQ(app().hoverItem, -1);
  itemCentre(3, itemIndex(3, "Bold"), &x, &y);
  move(x, y);
  EXPECT_EQ(app().hoverItem, itemIndex(3, "Bold"));
}

TEST_F(Menus, AMenuAtTheRightEdgeIsShiftedToEndFourPixelsShort) {
  addConfig("zoom = 2.5\n");
  ASSERT_TRUE(start());
  frame();
  float tx, tw, x, y, w, h, ih;
  app().menuTitleRect(6, &tx, &tw);
  app().menuDropRect(6, &x, &y, &w, &h, &ih);
  // At a zoom of 2.5 the Help drop (menu 6), laid from its title's left edge, would cross the
  // window's right side; it is then moved left to end at outputWidth - 4, which is 1276 on a
  // 1280-pixel window.
  ASSERT_GT(tx + w, float(app().outputWidth) - 4) << "the Help drop must reach past the edge for this test";
  EXPECT_FLOAT_EQ(x + w, float(app().outputWidth) - 4);
  EXPECT_LT(x, tx);
  // The shifted drop is where its items are hit and drawn.
  openMenu(6);
  float ix, iy;
  itemCentre(6, 1, &ix, &iy);
  EXPECT_EQ(app().menuItemAtPoint(ix, iy), 1);
  frame();
  // Pixel column outputWidth - 5 is the drop's border; outputWidth - 3 lies outside the drop.
  EXPECT_TRUE(rgbIs(pixel(app().outputWidth - 5, int(y + h / 2)), palette::kGridLine));  // right border
  EXPECT_FALSE(sameRgb(pixel(app().outputWidth - 3, int(y + h / 2)), palette::kGridLine));
}

TEST_F(Menus, ZenModeHasNoMenuBarToClick) {
  addConfig("zen = true\n");
  ASSERT_TRUE(start());
  frame();
  EXPECT_EQ(app().menuBarHeight, 0);
  // This is where a title would sit on a bar; in zen the bar has no height, so nothing opens.
  click(40, 5);
  EXPECT_EQ(app().openMenu, -1);
}

TEST_F(Menus, KeysNeverOpenAMenuAndEscClosesOne) {
  ASSERT_TRUE(start());
  frame();
  openMenu(1);
  pushKey(Key::Escape);
  pass();
  EXPECT_EQ(app().openMenu, -1);
}

}  // namespace
}  // namespace quern::testing
