// The kernel console against the real R and Python: printed output, errors,
// values and data frames, language switches, clearing, and the session it
// shares with the sheet's formulas. Keys and text arrive as injected events.
#include <filesystem>

#include "app/chrome_support.h"

namespace quern::testing {
namespace {

class Console : public ChromeHarness {
 protected:
  // Real interpreters; the shims beside the test programs' executable.
  bool startWithKernels() {
    // R and Python point at real interpreters while the Julia path leads nowhere, so only those
    // two kernels can ever start in these tests.
    writeConfig("splash = off\nr_path = /usr/bin/Rscript\npython_path = /usr/bin/python3\n"
                "julia_path = /nonexistent/julia\nkernel_timeout = 60000\n");
    if (!start()) return false;
    // The kernel directory is set only after start(), because app() exists only once the program
    // is running; the frame that follows lets the setting take effect before any line is
    // submitted.
    app().kernels.kernelDir = (std::filesystem::path(QUERN_EXE).parent_path() / "kernels").string();
    frame();
    return true;
  }

  // The text and Enter go in as one pass, and then settle() waits, because the kernel's reply is
  // added on a later pass than the one that sent the line.
  void submit(const std::string& line) {
    pushText(line);
    pushKey(Key::Enter);
    pass();
    settle();  // the answer comes to a later pass
  }

  // The lines said since index from, as "kind:text".
  std::vector<std::string> linesFrom(size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < app().consoleLines.size(); ++i) {
      const ConsoleLine& l = app().consoleLines[i];
      // The kind is written as its number. The expectations below therefore read 0 for greetings,
      // banners and notes, 1 for the echoed input, 2 for output and 3 for errors.
      out.push_back(std::to_string(int(l.kind)) + ":" + l.text);
    }
    return out;
  }

  // Ctrl L opens the pane with R as its language. The check fails the test if the keyboard did not
  // move to the console.
  void openR() {
    pushKey(Key::L, true);
    pass();
    ASSERT_EQ(app().mode, kModeConsole);
  }
};

using Lines = std::vector<std::string>;

TEST_F(Console, FirstOpeningGreetsLaterOnesOnlyNameTheLanguage) {
  ASSERT_TRUE(start());
  pushKey(Key::L, true);
  pass();
  EXPECT_TRUE(app().consoleVisible);
  EXPECT_EQ(app().mode, kModeConsole);
  // The first opening writes two lines at indexes 0 and 1, so the later check starts reading from
  // index 2.
  EXPECT_EQ(linesFrom(0), (Lines{"0:the same session your formulas use -- esc returns to the grid", "0:-- R --"}));
  pushKey(Key::L, true);  // hides
  pass();
  EXPECT_FALSE(app().consoleVisible);
  EXPECT_EQ(app().mode, kModeNormal);
  pushKey(Key::L, true);
  pass();
  // Only the banner is new on the second opening; the greeting is not repeated.
  EXPECT_EQ(linesFrom(2), (Lines{"0:-- R --"}));
  pushKey(Key::Escape);  // keyboard back to the grid, pane stays
  pass();
  EXPECT_EQ(app().mode, kModeNormal);
  EXPECT_TRUE(app().consoleVisible);
}

// The language words and cls are handled by the console itself: case and surrounding spaces are
// ignored, and history keeps the trimmed word.
TEST_F(Console, LanguageSwitchesAndClearRunNothing) {
  ASSERT_TRUE(start());
  openR();
  size_t from = app().consoleLines.size();
  submit("py");
  EXPECT_EQ(app().consoleLang, Lang::Python);
  EXPECT_EQ(linesFrom(from), (Lines{"1:R> py", "0:-- Python --"}));
  submit("  JULIA ");
  EXPECT_EQ(app().consoleLang, Lang::Julia);
  // None of the typed words reached a kernel, so no interpreter was started.
  for (Lang l : {Lang::R, Lang::Python, Lang::Julia}) EXPECT_FALSE(app().kernels.started(l));
  app().note("kept in the log");
  frame();  // copied into the pane
  submit("CLS");
  EXPECT_TRUE(app().consoleLines.empty());
  // Cls empties only the pane; the note is still in the sheet's own log.
  EXPECT_FALSE(app().sheet.notes.empty());
  EXPECT_EQ(app().consoleHistory, (std::vector<std::string>{"py", "JULIA", "CLS"}));
  // An empty line is not history.
  pushKey(Key::Enter);
  pass();
  EXPECT_EQ(app().consoleHistory.size(), 3u);
  // The first Up recalls the newest entry, CLS, and the second recalls JULIA.
  pushKey(Key::Up);
  pushKey(Key::Up);
  pass();
  EXPECT_EQ(app().consoleInput, "JULIA");
  pushKey(Key::U, true);
  pass();
  EXPECT_EQ(app().consoleInput, "");
}

// A note made before the pane opened is still copied in, and a later one shows as the last line
// after the next frame.
TEST_F(Console, NotesAppearInTheConsoleWhenItIsShown) {
  ASSERT_TRUE(start());
  app().note("first note");
  openR();
  frame();
  app().note("second note");
  frame();
  Lines lines = linesFrom(0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0:first note"), lines.end());
  EXPECT_EQ(lines.back(), "0:second note");
}

TEST_F(Console, ScrollingBackAndAnyNewLineReturnsToTheBottom) {
  ASSERT_TRUE(start());
  openR();
  // Forty lines fill more than a page, so the scroll tests have room to move.
  for (int i = 0; i < 40; ++i) app().consoleSay(ConsoleLine::Kind::Output, "line " + std::to_string(i));
  frame();
  int page = app().consoleVisibleLines();
  ASSERT_GT(page, 0);
  pushKey(Key::PageUp);
  pass();
  // The scroll position counts lines back from the bottom, and PageUp moves it by one page of
  // visible lines.
  EXPECT_EQ(app().consoleScroll, page);
  // Two PageDowns from one page up stop at the bottom, 0, and go no further.
  pushKey(Key::PageDown);
  pushKey(Key::PageDown);
  pass();
  EXPECT_EQ(app().consoleScroll, 0);
  pushKey(Key::PageUp);
  pass();
  // Adding a line resets the scroll at once, without a frame in between.
  app().consoleSay(ConsoleLine::Kind::Info, "new");
  EXPECT_EQ(app().consoleScroll, 0);
}

TEST_F(Console, RPrintsErrsAndShowsDataFramesWithTheirNames) {
  ASSERT_TRUE(startWithKernels());
  openR();
  size_t from = app().consoleLines.size();
  uint64_t frames = app().framesDrawn;
  submit("cat(\"hello\\n\")");
  EXPECT_GE(app().framesDrawn, frames + 2) << "a frame with the working indicator before the kernel ran";
  EXPECT_FALSE(app().working);
  EXPECT_EQ(linesFrom(from), (Lines{"1:R> cat(\"hello\\n\")", "2:hello"}));

  from = app().consoleLines.size();
  submit("stop(\"boom\")");
  Lines err = linesFrom(from);
  ASSERT_GE(err.size(), 2u);
  // The first line is the echoed input, so the error is the second line.
  EXPECT_EQ(err[1].substr(0, 2), "3:");
  EXPECT_NE(err[1].find("boom"), std::string::npos) << err[1];

  from = app().consoleLines.size();
  submit("data.frame(x = c(1, 2), y = c(3.5, 4))");
  // The column names come back as one kind 0 line and each row as an output line, with the values
  // two spaces apart and no row names.
  EXPECT_EQ(linesFrom(from), (Lines{"1:R> data.frame(x = c(1, 2), y = c(3.5, 4))", "0:x  y", "2:1  3.5", "2:2  4"}));

  from = app().consoleLines.size();
  submit("6 * 7");
  EXPECT_EQ(linesFrom(from), (Lines{"1:R> 6 * 7", "2:42"}));

  from = app().consoleLines.size();
  submit("invisible(5)");
  // An invisible result echoes the input and prints nothing else.
  EXPECT_EQ(linesFrom(from), (Lines{"1:R> invisible(5)"}));
  EXPECT_TRUE(app().kernels.started(Lang::R));
}

TEST_F(Console, PythonOutputLosesItsCarriageReturns) {
  ASSERT_TRUE(startWithKernels());
  openR();
  submit("py");
  size_t from = app().consoleLines.size();
  // In C++ the doubled backslashes become \r and \n inside the Python string, so Python writes a
  // real carriage return before each newline.
  submit("import sys; sys.stdout.write('a\\r\\nb\\n')");
  Lines got = linesFrom(from);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1], "2:a");
  EXPECT_EQ(got[2], "2:b");
  from = app().consoleLines.size();
  submit("1 / 0");
  got = linesFrom(from);
  ASSERT_GE(got.size(), 2u);
  // A Python error can span several lines, so only the last one is checked for its kind and its
  // message.
  EXPECT_EQ(got.back().substr(0, 2), "3:");
  EXPECT_NE(got.back().find("division"), std::string::npos) << got.back();
}

TEST_F(Console, TheConsoleAndAFormulaShareOneSession) {
  ASSERT_TRUE(startWithKernels());
  openR();
  submit("shared_zz <- 41");
  pushKey(Key::Escape);
  pass();
  ASSERT_EQ(app().mode, kModeNormal);
  pushText("=R(\"shared_zz + 1\")");
  pushKey(Key::Enter);
  pass();
  settle();
  // The formula was typed at A1, where the cursor stayed after Escape; 41 from the console plus 1
  // gives 42.
  Value v = app().sheet.value(Ref{0, 0});
  EXPECT_TRUE(v.isNumber()) << v.display(-1);
  EXPECT_DOUBLE_EQ(v.asNumber(), 42);

  // And back: a Python value made by a formula is seen by the console.
  pushText("=PY(\"made_here = 7\")");
  pushKey(Key::Enter);
  pass();
  settle();
  // After the first formula's Enter the cursor is on A2, so the Python formula goes there.
  pushKey(Key::L, true);  // the pane is visible without the keyboard: ctrl L focuses it
  pass();
  ASSERT_EQ(app().mode, kModeConsole);
  submit("py");
  size_t from = app().consoleLines.size();
  submit("made_here * 6");
  // The echo uses the Python prompt, PY>, and the value set by the formula gives 42.
  EXPECT_EQ(linesFrom(from), (Lines{"1:PY> made_here * 6", "2:42"}));
}

TEST_F(Console, AKernelThatCannotStartIsAnErrorLineAndTheConsoleGoesOn) {
  ASSERT_TRUE(start());  // kernels point at paths that do not exist
  openR();
  size_t from = app().consoleLines.size();
  submit("1 + 1");
  Lines got = linesFrom(from);
  ASSERT_GE(got.size(), 2u);
  // The failed start shows as an error line, and the language switch afterwards still works.
  EXPECT_EQ(got[1].substr(0, 2), "3:");
  submit("py");
  EXPECT_EQ(app().consoleLang, Lang::Python);
}

TEST_F(Console, ThePaneDrawsTitleLinesAndPrompt) {
  ASSERT_TRUE(start());
  openR();
  app().consoleSay(ConsoleLine::Kind::Error, "an error line");
  pushText("abc");
  frame();
  App& a = app();
  int top = int(a.gridBottom());
  // The pane's top edge, at the grid's bottom, is drawn as a line in the grid line colour.
  EXPECT_TRUE(rgbIs(pixel(a.outputWidth / 2, top), palette::kGridLine));
  float pad = std::round(10 * a.scale);
  float step = std::round(1.3f * a.text.metrics[int(FaceSlot::Mono)].lineHeight);
  int h = int(a.consoleHeight);
  // The language title is drawn in brass within one line step of the pane's padded top-left
  // corner.
  EXPECT_GT(countNear(int(pad), top, 20, int(pad + step), palette::kBrass, 8), 0) << "R";
  EXPECT_GT(countNear(0, top, a.outputWidth, h, palette::kBlood, 8), 0) << "error line";
  // The input line sits one step and half a pad above the pane's bottom.
  float inputTop = top + a.consoleHeight - step - pad / 2;
  float promptEnd = pad + a.measureString(FaceSlot::Mono, "R> ");
  // The caret comes after the prompt, one pad, and the width of the typed "abc".
  float caret = std::round(promptEnd + pad + a.measureString(FaceSlot::Mono, "abc"));
  EXPECT_TRUE(rgbIs(pixel(int(caret), int(inputTop + step / 2)), palette::kEmber)) << "caret";
  EXPECT_GT(countNear(int(promptEnd + pad), int(inputTop), 40, int(step), palette::kText, 8), 0) << "input";
}

}  // namespace
}  // namespace quern::testing
