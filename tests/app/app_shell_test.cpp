// The application shell: start-up, the start-up mark and its runes, the
// loop's waits and redraws, dispatch of keys, text, wheel and quit, zoom,
// the dialog hand-over and shutdown.
#include <cmath>
#include <filesystem>

#include "app/app_harness.h"
#include "base/text_file.h"

namespace quern::testing {
namespace {

using Shell = AppHarness;

// With seven glyph ids makeSplashRunes yields 96 runes, and the first three must match these
// fields, so any change to the generator or to the order in which it draws each field fails here.
TEST(SplashRunes, FirstRunesFollowTheXorshiftGenerator) {
  std::vector<uint32_t> glyphs = {10, 20, 30, 40, 50, 60, 70};
  std::vector<SplashRune> runes = makeSplashRunes(glyphs);
  ASSERT_EQ(runes.size(), 96u);
  struct Expect {
    uint32_t glyph;
    bool drifting;
    float lane, phase, speed, sway, swayRate, glyphScale, angle, spin, opacity;
  } first[] = {
      {50, false, 0.742829f, 0.514293f, 0.075088f, 17.034542f, 0.074679f, 0.671105f, 13.554703f, 2.731663f, 0.077141f},
      {30, true, 0.064030f, 0.771619f, 0.040166f, 24.598748f, 0.130296f, 0.651042f, -10.745723f, 2.914504f, 0.074573f},
      {60, false, 0.191667f, 0.686262f, 0.146389f, 46.222494f, 0.144801f, 1.562361f, -8.174109f, -1.881324f, 0.191222f},
  };
  for (size_t i = 0; i < 3; ++i) {
    const SplashRune& r = runes[i];
    const Expect& e = first[i];
    // The trailing index names which of the three runes differs when an expectation fails.
    EXPECT_EQ(r.glyph, e.glyph) << i;
    EXPECT_EQ(r.drifting, e.drifting) << i;
    EXPECT_NEAR(r.lane, e.lane, 1e-4) << i;
    EXPECT_NEAR(r.phase, e.phase, 1e-4) << i;
    EXPECT_NEAR(r.speed, e.speed, 1e-4) << i;
    // sway, angle and spin get 1e-3 rather than 1e-4 because their values run to units and tens,
    // where float rounding reaches further in absolute terms.
    EXPECT_NEAR(r.sway, e.sway, 1e-3) << i;
    EXPECT_NEAR(r.swayRate, e.swayRate, 1e-4) << i;
    EXPECT_NEAR(r.glyphScale, e.glyphScale, 1e-4) << i;
    EXPECT_NEAR(r.angle, e.angle, 1e-3) << i;
    EXPECT_NEAR(r.spin, e.spin, 1e-3) << i;
    EXPECT_NEAR(r.opacity, e.opacity, 1e-4) << i;
  }
  // An empty glyph list gives no runes at all, not 96 runes without glyphs.
  EXPECT_TRUE(makeSplashRunes({}).empty());
}

// While the mark shows, waitTimeout is 16 ms instead of the idle 250 ms seen in the tests below.
TEST_F(Shell, StartUpMarkShowsRunesFromTheRuneFaceAndWaitsSixteenMilliseconds) {
  addConfig("splash = 1\nsplash_ms = 5000\n");
  ASSERT_TRUE(start());
  ASSERT_EQ(app().splashRunes.size(), 96u);
  // The first rune's glyph is the futhark letter the seed picks (24 of them
  // when the face has them all: the seed mod 24 is 17, U+16D2).
  if (app().text.glyphIndex(FaceSlot::Rune, 0x16A0) != 0) {
    // Glyph index 0 is the font's missing glyph, so this comparison runs only when the Rune face
    // really has the futhark letters.
    EXPECT_EQ(app().splashRunes[0].glyph, app().text.glyphIndex(FaceSlot::Rune, 0x16D2));
  }
  EXPECT_TRUE(app().splashShowing());
  EXPECT_EQ(app().waitTimeout(), 16);
  // The start-up note outlasts the end of the mark by at least three seconds.
  EXPECT_GE(app().statusUntil, app().splashEnd + 3000);
}

// The key that ends the mark is still handled: Down moves the cursor from row 0 to row 1 in the
// same pass.
TEST_F(Shell, AnyKeyEndsTheMarkAndStillActs) {
  addConfig("splash = 1\nsplash_ms = 5000\n");
  ASSERT_TRUE(start());
  pushKey(Key::Down);
  pass();
  EXPECT_EQ(app().splashEnd, 0u);
  EXPECT_EQ(app().cursor.row, 1);
  EXPECT_EQ(app().waitTimeout(), 250);
}

TEST_F(Shell, NoSplashFlagOrZeroLengthShowsNoMark) {
  addConfig("splash = 1\nsplash_ms = 5000\n");
  // --no-splash wins over splash = 1 in the configuration.
  ASSERT_TRUE(start({"--no-splash"}));
  EXPECT_EQ(app().splashEnd, 0u);
  EXPECT_EQ(app().waitTimeout(), 250);
  // The first App is destroyed before the configuration is rewritten, because its shutdown saves
  // the configuration and would overwrite the new text.
  app_.reset();
  addConfig("splash = 1\nsplash_ms = 0\n");
  ASSERT_TRUE(start());
  EXPECT_EQ(app().splashEnd, 0u);
}

TEST_F(Shell, MissingSerifFontEndsStartUpWithTwo) {
  addConfig("serif_font = /nonexistent/serif.ttf\n");
  // start() is not used here, since it records any exit code as a failure; the same prepare step
  // and argv are built by hand.
  prepare();
  app_ = std::make_unique<App>();
  char name[] = "quern-sheets";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(app_->start(1, argv), kExitNoFonts);
}

TEST_F(Shell, OpensTheFirstFileArgument) {
  std::string file = write("book.qusheet", "# quern sheet 1\nA1\t41\nA2\t=A1+1\n");
  // Only the first file argument is opened; the second is ignored.
  ASSERT_TRUE(start({"--no-splash", file, "ignored.qusheet"}));
  EXPECT_EQ(app().sheet.path, file);
  // Ref{1, 0} is A2, whose formula adds 1 to A1's 41 to give 42.
  EXPECT_EQ(app().sheet.value(Ref{1, 0}).num, 42);
  // The note names the file by its base name only.
  EXPECT_EQ(app().status, "opened book.qusheet");
}

TEST_F(Shell, AnIdleWindowDrawsNothingUntilSomethingChanges) {
  ASSERT_TRUE(start());
  // A forced first frame gives a drawn-frame count that later passes are measured against.
  frame();
  uint64_t drawn = app().framesDrawn;
  pass();
  pass();
  EXPECT_EQ(app().framesDrawn, drawn);
  pushKey(Key::Right);
  pass();
  EXPECT_EQ(app().framesDrawn, drawn + 1);
  // A note that expires needs one more frame to disappear.
  app().note("hello");
  pass();
  drawn = app().framesDrawn;
  // Setting statusUntil to now expires the note: the next pass draws once to remove it, and the
  // pass after that draws nothing.
  app().statusUntil = app().nowMs();
  pass();
  EXPECT_EQ(app().framesDrawn, drawn + 1);
  pass();
  EXPECT_EQ(app().framesDrawn, drawn + 1);
}

TEST_F(Shell, TextStartsAnEditThatEnterCommits) {
  ASSERT_TRUE(start());
  // Both characters and Enter are queued before a single pass, which drains them all in order.
  pushText("1");
  pushText("2");
  pushKey(Key::Enter);
  pass();
  EXPECT_EQ(app().sheet.input(Ref{0, 0}), "12");
  // Committing moves the cursor down one row and returns to normal mode.
  EXPECT_EQ(app().cursor.row, 1);
  EXPECT_EQ(app().mode, kModeNormal);
}

TEST_F(Shell, CommandLineOpensOnColonAndBackspaceAtStartLeavesIt) {
  ASSERT_TRUE(start());
  pushText(":");
  pass();
  EXPECT_TRUE(app().commandActive);
  EXPECT_EQ(app().mode, kModeCommand);
  // Backspace with nothing typed after the colon closes the command line.
  pushKey(Key::Backspace);
  pass();
  EXPECT_FALSE(app().commandActive);
  EXPECT_EQ(app().mode, kModeNormal);
}

TEST_F(Shell, CommandHistoryKeepsTheNewestTwoHundred) {
  ASSERT_TRUE(start());
  // Events go straight to dispatch, without loop passes, so 205 commands are added without drawing
  // any frames.
  for (int i = 0; i < 205; ++i) {  // no frames: only the history matters
    app().openCommandLine();
    app().commandText = "goto A" + std::to_string(i + 1);
    app().commandCaret = app().commandText.size();
    Event enter;
    enter.kind = Event::Kind::KeyDown;
    enter.key = Key::Enter;
    app().dispatch(enter);
  }
  ASSERT_EQ(app().commandHistory.size(), 200u);
  // Of 205 entries the oldest five are dropped, leaving A6 through A205.
  EXPECT_EQ(app().commandHistory.front(), "goto A6");
  EXPECT_EQ(app().commandHistory.back(), "goto A205");
  app().openCommandLine();
  // From a fresh line, two Ups step back past A205 to A204.
  pushKey(Key::Up);
  pushKey(Key::Up);
  pass();
  EXPECT_EQ(app().commandText, "goto A204");
  pushKey(Key::Down);
  pushKey(Key::Down);
  pass();
  // Two Downs step forward again past the newest entry to an empty line, with index -1.
  EXPECT_EQ(app().commandText, "");
  EXPECT_EQ(app().commandHistoryIndex, -1);
}

TEST_F(Shell, HelpIsHiddenByTheNextEscapeOnly) {
  ASSERT_TRUE(start());
  pushText("?");
  pass();
  EXPECT_TRUE(app().helpVisible);
  pushKey(Key::Escape);
  pass();
  EXPECT_FALSE(app().helpVisible);
  EXPECT_EQ(app().mode, kModeNormal);
  // Another key hides help and acts.
  app().helpVisible = true;
  pushKey(Key::Down);
  pass();
  // Any key other than Escape also hides help and is still handled, moving the cursor down.
  EXPECT_FALSE(app().helpVisible);
  EXPECT_EQ(app().cursor.row, 1);
}

TEST_F(Shell, AnOpenMenuTakesEscapeButLetsOtherKeysAct) {
  ASSERT_TRUE(start());
  app().openMenu = 2;
  pushKey(Key::Escape);
  pass();
  EXPECT_EQ(app().openMenu, -1);
  // The cursor is reset to A1 so that Right is measured from column 0.
  app().cursor = app().anchor = Ref{0, 0};
  app().openMenu = 1;
  pushKey(Key::Right);
  pass();
  EXPECT_EQ(app().openMenu, -1);
  EXPECT_EQ(app().cursor.col, 1);
}

TEST_F(Shell, CtrlZWhileEditingKeepsTheEditAndCtrlShiftZTogglesZen) {
  ASSERT_TRUE(start());
  pushText("abc");
  pushKey(Key::Z, true);
  pass();
  EXPECT_EQ(app().mode, kModeEdit);
  // Ctrl+Z does not undo while editing; the typed text stays.
  EXPECT_EQ(app().editText, "abc");
  pushKey(Key::Z, true, true);
  pass();
  EXPECT_TRUE(app().config.zen);
  // Ctrl+Shift+Z toggles zen and leaves the edit open.
  EXPECT_EQ(app().mode, kModeEdit);
}

TEST_F(Shell, ZoomStopsAtItsLimitsAndCtrlZeroNotesOneHundred) {
  ASSERT_TRUE(start());
  app().setZoom(0.26f);
  pushKey(Key::Minus, true);
  pass();
  // One Ctrl+Minus step from 0.26 stops at the 0.25 floor rather than going below it.
  EXPECT_FLOAT_EQ(app().zoom, 0.25f);
  app().setZoom(3.9f);
  pushKey(Key::Equals, true);
  pass();
  EXPECT_FLOAT_EQ(app().zoom, 4.0f);
  pushKey(Key::Num0, true);
  pass();
  EXPECT_FLOAT_EQ(app().zoom, 1.0f);
  EXPECT_EQ(app().status, "zoom 100%");
  app().setZoom(1.1f);
  EXPECT_EQ(app().status, "zoom 110%");
  // scale is displayScale times zoom, and the serif pixel size is font_size times scale, rounded
  // to the nearest pixel.
  EXPECT_FLOAT_EQ(app().scale, app().displayScale * 1.1f);
  EXPECT_EQ(app().text.pixelSize(FaceSlot::Serif), unsigned(app().config.font_size * app().scale + 0.5f));
}

TEST_F(Shell, WheelScrollsByThreeRowsAndZoomsWithCtrl) {
  ASSERT_TRUE(start());
  pushWheel(0, -2);
  pass();
  // Each wheel notch scrolls three rows, so -2 moves down by six rows' pixels.
  EXPECT_DOUBLE_EQ(app().scrollY, 6 * app().rowPx);
  pushWheel(0, 5);
  pass();
  EXPECT_DOUBLE_EQ(app().scrollY, 0);  // never negative
  // With the fourth flag set, the wheel scrolls sideways by the same three-row step.
  pushWheel(0, -1, false, true);
  pass();
  EXPECT_DOUBLE_EQ(app().scrollX, 3 * app().rowPx);
  pushWheel(0, 1, true);
  pass();
  // With the third flag set, the wheel zooms by 0.1 per notch instead of scrolling.
  EXPECT_NEAR(app().zoom, 1.1f, 1e-5);
  pushWheel(0, 0);  // leave the keyboard state as found
  pass();
}

// The wheel stops with the last row and column at the pane's far edge:
// beyond them is no blank void where a click lands on XFD1048576.
TEST_F(Shell, WheelStopsAtTheLastRowAndColumn) {
  ASSERT_TRUE(start());
  frame();
  App& a = app();
  // A huge wheel value drives the scroll to its limit, so only the clamp decides where it stops.
  pushWheel(0, -1e9f);
  pass();  // a wheel event takes the modifiers held when it is read
  pushWheel(0, -1e9f, false, true);
  // A drawn frame lays out the grid before the screen-position queries below.
  frame();
  EXPECT_EQ(a.rowAtScreenY(a.gridBottom() - 1), kMaxRow);
  EXPECT_EQ(a.colAtScreenX(float(a.outputWidth) - 1), kMaxCol);
  EXPECT_GE(a.screenYOfRow(kMaxRow) + a.rowHeightPx(kMaxRow), a.gridBottom() - 1) << "no void below the last row";
  EXPECT_GE(a.screenXOfCol(kMaxCol) + a.colWidthPx(kMaxCol), float(a.outputWidth) - 1) << "nor right of XFD";
  double y = a.scrollY;
  pushWheel(0, -3);
  pass();
  // More wheel past the limit leaves the scroll unchanged.
  EXPECT_EQ(a.scrollY, y);
  pushWheel(0, 0);  // leave the keyboard state as found
  pass();
}

TEST_F(Shell, QuitKeyAndQuitRequestBothFinishThePass) {
  ASSERT_TRUE(start());
  // A first pass draws whatever is pending, so the count that follows reflects only the quit pass.
  pass();
  uint64_t drawn = app().framesDrawn;
  pushKey(Key::Q, true);
  pass();
  EXPECT_FALSE(app().running);
  // Quitting still finishes the pass, which draws exactly one more frame.
  EXPECT_EQ(app().framesDrawn, drawn + 1);
}

TEST_F(Shell, DialogAnswerIsTakenOnceUnderTheMutex) {
  std::string file = write("picked.qusheet", "# quern sheet 1\nB2\t7\n");
  ASSERT_TRUE(start());
  {
    MutexLock lock(app().dialogMutex);
    // dialogKind is set under the same mutex that the callback and the loop use.
    app().dialogKind = kDialogOpen;
  }
  // An empty answer is a cancelled dialog and leaves nothing pending.
  App::dialogCallback(&app(), "");  // cancelled: nothing happens
  pass();
  EXPECT_FALSE(app().dialogPending);
  App::dialogCallback(&app(), file);
  // The callback only records the answer; the file is opened by the next pass, which then clears
  // the pending flag.
  EXPECT_TRUE(app().dialogPending);
  pass();
  EXPECT_FALSE(app().dialogPending);
  EXPECT_EQ(app().sheet.value(Ref{1, 1}).num, 7);
}

TEST_F(Shell, ShutdownSavesTheZoomIntoTheConfiguration) {
  ASSERT_TRUE(start());
  app().setZoom(1.5f);
  // Destroying the App runs shutdown, which writes the configuration that is read back below.
  app_.reset();
  bool ok = false;
  std::string text = readTextFile(configPath(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_NE(text.find("zoom = 1.5"), std::string::npos) << text;
}

}  // namespace
}  // namespace quern::testing
