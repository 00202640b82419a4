// The ":" command line: every command and setting with its exact note,
// argument edge cases, and failures that leave the state as it was.
#include <cmath>
#include <filesystem>
#include <functional>

#include "app/app_keys.h"
#include "text/fonts.h"

namespace quern::testing {
namespace {

using Commands = AppKeys;

// One command line, written without its colon, with the status expected after it and an optional
// check that may be empty.
struct CommandCase {
  const char* line;
  const char* note;  // the status afterwards
  std::function<void(App&)> check;
};

// Runs the cases in order on one window; each sees what the earlier left.
void runCases(AppKeys& t, App& a, const std::vector<CommandCase>& cases,
              const std::function<std::string(const std::string&)>& run) {
  // Cases run in order on the same app, so each case sees the cursor, selection and settings that
  // earlier lines left behind.
  for (const CommandCase& c : cases) {
    std::string note = run(c.line);
    EXPECT_EQ(note, c.note) << ":" << c.line;
    // SCOPED_TRACE tags any failure inside the check with the command that preceded it.
    if (c.check) {
      SCOPED_TRACE(std::string(":") + c.line);
      c.check(a);
    }
  }
}

TEST_F(Commands, CellAndViewCommandsNoteExactly) {
  ASSERT_TRUE(start());
  enter("1");
  enter("2");
  enter("3");
  go("A1");
  // "=" lines evaluate and note the result without storing it: SUM gives 6 from 1+2+3, and three
  // cells remain. A bare reference or range moves without changing the status. Zoom reads 150 as a
  // percent and 1.5 as a factor, clamps 5 to 400%, and turns nan into 25%. Rotate wraps -90 to 270
  // and 765 to 45. A bare rotate steps 0 to 45 and 45 to 90, and "rot" resets to 0.
  std::vector<CommandCase> cases = {
      {"=1+2", "=1+2  \xE2\x86\x92  3", nullptr},
      {"=SUM(A1:A3)", "=SUM(A1:A3)  \xE2\x86\x92  6", [](App& a) { EXPECT_EQ(a.sheet.cellCount(), 3u); }},
      {"  =A1/0  ", "=A1/0  \xE2\x86\x92  #DIV/0!", nullptr},
      {"B7", "=A1/0  \xE2\x86\x92  #DIV/0!", [](App& a) { EXPECT_EQ(refName(a.cursor), "B7"); }},
      {"A1:C5", "=A1/0  \xE2\x86\x92  #DIV/0!",
       [](App& a) {
         // A range sets the anchor to its first corner and the cursor to its second.
         EXPECT_EQ(refName(a.anchor), "A1");
         EXPECT_EQ(refName(a.cursor), "C5");
       }},
      {"goto C4", "=A1/0  \xE2\x86\x92  #DIV/0!",
       [](App& a) {
         // goto collapses any selection, so the anchor follows the cursor.
         EXPECT_EQ(refName(a.cursor), "C4");
         EXPECT_EQ(refName(a.anchor), "C4");
       }},
      {"zoom 150", "zoom 150%", [](App& a) { EXPECT_FLOAT_EQ(a.zoom, 1.5f); }},
      {"zoom", "zoom 100%", [](App& a) { EXPECT_FLOAT_EQ(a.zoom, 1.0f); }},
      {"zoom 1.5", "zoom 150%", [](App& a) { EXPECT_FLOAT_EQ(a.zoom, 1.5f); }},
      {"zoom 5", "zoom 400%", [](App& a) { EXPECT_FLOAT_EQ(a.zoom, 4.0f); }},
      {"zoom nan", "zoom 25%", [](App& a) { EXPECT_FLOAT_EQ(a.zoom, 0.25f); }},
      {"zoom 100", "zoom 100%", [](App& a) { EXPECT_FLOAT_EQ(a.config.zoom, 1.0f); }},
      {"A1", "zoom 100%", nullptr},
      {"width 140", "width 140", [](App& a) { EXPECT_EQ(a.sheet.colWidth(0), 140); }},
      {"height 30", "height 30", [](App& a) { EXPECT_EQ(a.sheet.rowHeight(0), 30); }},
      {"dec 2", "decimals 2", [](App& a) { EXPECT_EQ(a.sheet.find(Ref{0, 0})->decimals, 2); }},
      {"decimals", "decimals: free", [](App& a) { EXPECT_EQ(a.sheet.decimals, -1); }},
      {"A1:B1", "decimals: free", nullptr},
      {"dec", "decimals ",
       [](App& a) {
         // "dec" with no number sets free decimals on each selected cell and notes "decimals "
         // with a trailing space. A1 keeps its cell, but the empty B1 gains none.
         ASSERT_TRUE(a.sheet.find(Ref{0, 0}).has_value());
         EXPECT_EQ(a.sheet.find(Ref{0, 0})->decimals, -1);
         EXPECT_FALSE(a.sheet.find(Ref{0, 1}).has_value()) << "an empty cell left plain is not kept";
       }},
      {"A1", "decimals ", nullptr},
      {"rotate -90", "rotate 270", [](App& a) { EXPECT_EQ(a.sheet.find(Ref{0, 0})->rotate, 270); }},
      {"rotate 45", "rotate 45", [](App& a) { EXPECT_GT(a.sheet.rowHeight(0), 30) << "the row grew to the text"; }},
      {"rotate", "rotate 90", [](App& a) { EXPECT_EQ(a.sheet.find(Ref{0, 0})->rotate, 90); }},
      {"rot", "rotate 0", [](App& a) { EXPECT_EQ(a.sheet.find(Ref{0, 0})->rotate, 0); }},
      {"rotate", "rotate 45", nullptr},
      {"rotate 765", "rotate 45", nullptr},
      {"rotate 22.5", "rotate 22.5", nullptr},
      {"bold", "bold", [](App& a) { EXPECT_TRUE(a.sheet.find(Ref{0, 0})->bold); }},
      {"bold", "bold off", [](App& a) { EXPECT_FALSE(a.sheet.find(Ref{0, 0})->bold); }},
      {"freeze 2,1", "frozen 2 rows, 1 column",
       [](App& a) {
         // Freeze takes rows first, then columns, separated by a comma or a space. A missing
         // column count is 0, and negative counts become 0.
         EXPECT_EQ(a.sheet.freezeRows, 2);
         EXPECT_EQ(a.sheet.freezeCols, 1);
       }},
      {"freeze 3 4", "frozen 3 rows, 4 columns", [](App& a) { EXPECT_EQ(a.sheet.freezeCols, 4); }},
      {"freeze 5", "frozen 5 rows, 0 columns", [](App& a) { EXPECT_EQ(a.sheet.freezeCols, 0); }},
      {"freeze -3,-1", "frozen 0 rows, 0 columns", nullptr},
      {"B3", "frozen 0 rows, 0 columns", nullptr},
      {"freeze", "frozen 2 rows, 1 column",
       [](App& a) {
         // A bare freeze at B3 freezes what lies above and to the left, which is 2 rows and 1
         // column. The note uses the singular for 1.
         EXPECT_EQ(a.sheet.freezeRows, 2);
         EXPECT_EQ(a.sheet.freezeCols, 1);
       }},
      {"unfreeze", "unfrozen", [](App& a) { EXPECT_EQ(a.sheet.freezeRows + a.sheet.freezeCols, 0); }},
      {"freeze 1,1", "frozen 1 row, 1 column", nullptr},
      {"freeze!", "unfrozen", [](App& a) { EXPECT_EQ(a.sheet.freezeRows + a.sheet.freezeCols, 0); }},
      {"recalc", "recalculated", nullptr},
      {"recalc!", "recalculated, memo cleared", nullptr},
      {"help", "recalculated, memo cleared", [](App& a) { EXPECT_TRUE(a.helpVisible); }},
      {"kernels", "kernels",
       [](App& a) {
         // The kernel summary is the tail of the notes: R five from the end, Julia three from the
         // end, and the call counters second from the end.
         EXPECT_TRUE(a.consoleVisible);
         size_t n = a.sheet.notes.size();
         ASSERT_GE(n, 5u);
         EXPECT_EQ(a.sheet.notes[n - 5], "R  not started");
         EXPECT_EQ(a.sheet.notes[n - 3], "Julia  not started");
         EXPECT_EQ(a.sheet.notes[n - 2], "calls 0   memo hits 0");
       }},
      {"log", "kernels", [](App& a) { EXPECT_FALSE(a.consoleVisible); }},
      {"console", "kernels",
       [](App& a) {
         // The console command opens the console and switches to console mode. The runner's next
         // step escapes from it.
         EXPECT_TRUE(a.consoleVisible);
         EXPECT_EQ(a.mode, kModeConsole);
       }},
  };
  // The help flag is cleared before each line, so the help case sees it freshly set by its own
  // command.
  runCases(*this, app(), cases, [&](const std::string& line) {
    // Leave console input and help between lines as a user would.
    if (app().mode == kModeConsole) key(Key::Escape);
    app().helpVisible = false;
    return command(line);
  });
}

TEST_F(Commands, AttributeAndSizeCommandsAreOneUndoStepEach) {
  ASSERT_TRUE(start());
  enter("x");
  // A1:B3 covers six cells, but only A1 holds anything.
  command("A1:B3");
  // Each command must add exactly one undo entry, however many cells the selection covers.
  for (const char* line : {"width 80", "height 40", "dec 3", "rotate 90", "bold"}) {
    size_t before = app().undoStack.size();
    command(line);
    EXPECT_EQ(app().undoStack.size(), before + 1) << line;
  }
  EXPECT_TRUE(app().sheet.find(at("B3"))->bold);
  // Five undos unwind all five steps: the sizes are dropped and A1 returns to plain attributes.
  for (int i = 0; i < 5; ++i) key(Key::Z, true);
  EXPECT_EQ(app().sheet.colWidths.size(), 0u);
  EXPECT_EQ(app().sheet.rowHeights.size(), 0u);
  EXPECT_EQ(app().sheet.cellCount(), 1u) << "only the typed cell is left";
  const std::optional<Cell> a1 = app().sheet.find(at("A1"));
  ASSERT_TRUE(a1.has_value());
  EXPECT_FALSE(a1->bold);
  EXPECT_EQ(a1->decimals, -1);
  EXPECT_EQ(a1->rotate, 0);
  // Plain attributes over empty cells create none.
  command("D1:F9");
  command("bold");
  command("bold");
  command("dec");
  command("rotate 0");
  EXPECT_EQ(app().sheet.cellCount(), 1u);
  // freeze is not undoable
  size_t steps = app().undoStack.size();
  command("freeze 1,1");
  EXPECT_EQ(app().undoStack.size(), steps);
}

// :fmt sets the number format and its decimals over the selection as one
// step; the cells show it at once, and undo brings the old format back.
TEST_F(Commands, NumberFormatsOverTheSelection) {
  ASSERT_TRUE(start());
  enter("0.123456");
  enter("45352.5");
  go("A1");
  // Returns the text a cell displays under its current attributes.
  auto shown = [](App& a, const char* ref) { return cellDisplay(a.sheet, at(ref)).text; };
  // A1 holds 0.123456: pct 1 shows 12.3%, sci 3 shows 1.235E-01, and thousands 2 shows 0.12. A
  // bare "fixed" keeps the 2 decimals already set. Date formats drop decimals to -1. A refused
  // date pattern keeps the previous one, an empty pattern goes back to the default display, and an
  // unknown format or a missing argument is noted.
  std::vector<CommandCase> cases = {
      {"fmt pct 1", "format pct 1", [&](App& a) { EXPECT_EQ(shown(a, "A1"), "12.3%"); }},
      {"fmt sci 3", "format sci 3", [&](App& a) { EXPECT_EQ(shown(a, "A1"), "1.235E-01"); }},
      {"fmt thousands 2", "format thousands 2", [&](App& a) { EXPECT_EQ(shown(a, "A1"), "0.12"); }},
      {"fmt fixed", "format fixed 2", [&](App& a) { EXPECT_EQ(a.sheet.attrs(at("A1")).decimals, 2); }},
      {"A1:A2", "format fixed 2", nullptr},
      {"fmt date", "format date",
       [&](App& a) {
         EXPECT_EQ(shown(a, "A2"), "2024-03-01");
         EXPECT_EQ(a.sheet.attrs(at("A1")).decimals, -1);
       }},
      {"fmt datetime", "format datetime", [&](App& a) { EXPECT_EQ(shown(a, "A2"), "2024-03-01 12:00"); }},
      {"set date_format dd.mm.yyyy", "set date_format = dd.mm.yyyy",
       [&](App& a) {
         EXPECT_EQ(shown(a, "A2"), "01.03.2024 12:00");
         EXPECT_EQ(a.config.date_format, "dd.mm.yyyy");
       }},
      {"set date_format = 0.00", "not a date pattern: 0.00 (yyyy, mm, dd, HH, MM, SS)",
       [](App& a) { EXPECT_EQ(a.sheet.dateFormat, "dd.mm.yyyy"); }},
      {"set date_format =", "set date_format = ", [&](App& a) { EXPECT_EQ(shown(a, "A2"), "2024-03-01 12:00"); }},
      {"fmt time", "format time", [&](App& a) { EXPECT_EQ(shown(a, "A2"), "12:00"); }},
      {"format general", "format general",
       [&](App& a) {
         EXPECT_EQ(shown(a, "A2"), "45352.5");
         EXPECT_EQ(a.sheet.attrs(at("A2")).format, NumberFormat::General);
       }},
      {"fmt", "give a format: :fmt general, fixed 2, sci 3, pct 1, thousands 2, date, time, datetime", nullptr},
      {"fmt currency", "no such format: currency", nullptr},
  };
  // The run callback just issues the command. Unlike the view cases, there is no mode or help to
  // reset.
  runCases(*this, app(), cases, [&](const std::string& line) { return command(line); });

  // One undo step each; undone, the percent format is back, then nothing.
  command("A1");
  // pct 2 then sci gives two steps on A1. The second one must add exactly one undo entry.
  command("fmt pct 2");
  const size_t steps = app().undoStack.size();
  command("fmt sci");
  EXPECT_EQ(app().undoStack.size(), steps + 1);
  // The first undo restores pct 2, shown as 12.35%. The second returns to General, which the
  // earlier cases left, and redo brings back Percent.
  key(Key::Z, true);
  EXPECT_EQ(cellDisplay(app().sheet, at("A1")).text, "12.35%");
  key(Key::Z, true);
  EXPECT_EQ(app().sheet.attrs(at("A1")).format, NumberFormat::General);
  key(Key::Y, true);
  EXPECT_EQ(app().sheet.attrs(at("A1")).format, NumberFormat::Percent);
  // A format over empty cells leaves them, and "general" takes them away.
  command("D1:D3");
  command("fmt date");
  EXPECT_EQ(app().sheet.attrs(at("D2")).format, NumberFormat::Date);
  command("fmt general");
  EXPECT_FALSE(app().sheet.has(at("D2")));
}

TEST_F(Commands, FailuresNoteAndLeaveTheStateAsItWas) {
  ASSERT_TRUE(start());
  enter("5");
  go("A1");
  const CommandCase cases[] = {
      {"frobnicate", "no such command: frobnicate", nullptr},
      {"W", "no such command: W", nullptr},
      {"B7 x", "no such command: B7", nullptr},
      {"width", "give a width: :width 140", nullptr},
      {"width abc", "give a width: :width 140", nullptr},
      {"width -5", "give a width: :width 140", nullptr},
      {"height 0", "give a height: :height 30", nullptr},
      {"height", "give a height: :height 30", nullptr},
      {"csv", "give a path: :csv out.csv", nullptr},
      {"csvf", "give a path: :csvf out.csv", nullptr},
      {"tsv", "give a path: :tsv out.csv", nullptr},
      {"xlsx", "give a path: :xlsx out.xlsx", nullptr},
      {"excel", "give a path: :xlsx out.xlsx", nullptr},
      {"restart", "which? :restart r | py | julia", nullptr},
      {"restart cobol", "which? :restart r | py | julia", nullptr},
      {"repl cobol", "which? :repl r | py | julia", nullptr},
      {"goto nowhere", "not a reference: nowhere", nullptr},
      {"goto", "not a reference: ", nullptr},
      {"set", "not a reference: ", nullptr},  // an empty setting does nothing
      {"set no", "no such setting: ", nullptr},
      {"set frobs", "no such setting: frobs", nullptr},
      {"set nofrobs", "no such setting: frobs", nullptr},
      {"set frobs = 2", "no such setting: frobs", nullptr},
      {"set text_color = mauve", "not a colour: mauve", nullptr},
      {"set serif_font = /nonexistent/font.ttf", "cannot read /nonexistent/font.ttf", nullptr},
      {"=1+", "#SYNTAX!  ", nullptr},  // checked by prefix below
  };
  // The config file and config values are captured first so that every refused line can be shown
  // to change and save nothing.
  std::string configBefore = contents(configPath());
  Config config = app().config;
  for (const CommandCase& c : cases) {
    std::string note = command(c.line);
    // The syntax note's parser message varies, so only its prefix and a minimum length are
    // checked.
    if (std::string(c.line) == "=1+") {
      EXPECT_EQ(note.rfind("#SYNTAX!  ", 0), 0u) << note;
      EXPECT_GT(note.size(), 10u) << "the parser's message follows";
    } else if (std::string(c.line).rfind("set serif_font", 0) == 0) {
      EXPECT_FALSE(note.empty());
      EXPECT_EQ(note.rfind("set ", 0), std::string::npos) << note;
    } else {
      EXPECT_EQ(note, c.note) << ":" << c.line;
    }
    // After each failure the sheet still holds only A1 = 5, the cursor is on A1, the undo stack
    // holds only the entry, and no sizes exist.
    EXPECT_EQ(app().sheet.cellCount(), 1u) << c.line;
    EXPECT_EQ(input("A1"), "5");
    EXPECT_EQ(cursorName(), "A1") << c.line;
    EXPECT_EQ(app().undoStack.size(), 1u) << c.line;
    EXPECT_TRUE(app().running);
    EXPECT_EQ(app().sheet.colWidths.size() + app().sheet.rowHeights.size(), 0u);
  }
  EXPECT_EQ(app().config.serif_font, config.serif_font);
  EXPECT_TRUE(sameRgb(app().config.text_color, config.text_color));
  EXPECT_EQ(contents(configPath()), configBefore) << "nothing saved";
  // The grid still draws text after the refused font.
  EXPECT_GT(app().measureString(FaceSlot::Serif, "abc"), 0);
}

TEST_F(Commands, SwitchesSetTheConfigurationAndSaveIt) {
  ASSERT_TRUE(start());
  struct Switch {
    const char* line;
    // A pointer to the bool member of Config that the switch sets. It is read both on the live
    // config and on one loaded from disk.
    bool Config::*field;
    bool on;
  };
  const Switch switches[] = {
      {"nogrid", &Config::grid_lines, false},       {"gridlines", &Config::grid_lines, true},
      {"noband", &Config::banded_rows, false},      {"banded", &Config::banded_rows, true},
      {"nomarks", &Config::marks, false},           {"marks", &Config::marks, true},
      {"zen", &Config::zen, true},                  {"nozen", &Config::zen, false},
      {"nonumericmono", &Config::numeric_mono, false}, {"nummono", &Config::numeric_mono, true},
      {"norecalc", &Config::auto_recalc, false},    {"autorecalc", &Config::auto_recalc, true},
  };
  // Each switch echoes its line, sets the field, and is saved, as shown by loading a fresh Config
  // from the config file.
  for (const Switch& s : switches) {
    EXPECT_EQ(command(std::string("set ") + s.line), std::string("set ") + s.line);
    EXPECT_EQ(app().config.*(s.field), s.on) << s.line;
    Config saved;
    saved.load(configPath());
    EXPECT_EQ(saved.*(s.field), s.on) << s.line << " saved";
  }
  command("set norecalc");
  EXPECT_FALSE(app().sheet.autoRecalc);
  enter("=1+1");
  // With auto recalculation off, the new formula is not evaluated yet, so A1 is empty or not yet
  // 2.
  EXPECT_TRUE(app().sheet.value(at("A1")).isEmpty() || app().sheet.value(at("A1")).num != 2);
  EXPECT_EQ(command("recalc"), "recalculated");
  EXPECT_EQ(app().sheet.value(at("A1")).num, 2);
  // "set recalc" turns auto recalculation back on, just as "autorecalc" does.
  command("set recalc");
  EXPECT_TRUE(app().sheet.autoRecalc);
  // zen toggles through the command and through ctrl shift Z alike.
  EXPECT_EQ(command("zen"), "set zen");
  EXPECT_EQ(command("zen"), "set nozen");
  key(Key::Z, true, true);
  EXPECT_EQ(app().status, "set zen");
}

TEST_F(Commands, KeyedSettingsTakeEffectAtOnceAndAreSaved) {
  ASSERT_TRUE(start());
  // The serif ascent at the starting size is kept so that a later size change can be shown to
  // rebuild the fonts.
  float ascentBefore = app().text.metrics[int(FaceSlot::Serif)].ascent;
  std::string serif = findSystemFont(false);
  ASSERT_FALSE(serif.empty());
  // The note reports the value as typed, but some values are clamped on use: font size 300 becomes
  // 72 and plot height 10 becomes 120. "size" and "dec" are accepted as keys, and "key value"
  // works like "key = value".
  std::vector<CommandCase> cases = {
      {"set size = 21", "set size = 21",
       [&](App& a) {
         EXPECT_EQ(a.config.font_size, 21);
         EXPECT_GT(a.text.metrics[int(FaceSlot::Serif)].ascent, ascentBefore) << "fonts set up again";
       }},
      {"set font_size=300", "set font_size = 300", [](App& a) { EXPECT_EQ(a.config.font_size, 72); }},
      {"set font_size = 19", "set font_size = 19", nullptr},
      {"set decimals = 2", "set decimals = 2",
       [](App& a) {
         EXPECT_EQ(a.config.decimals, 2);
         EXPECT_EQ(a.sheet.decimals, 2);
       }},
      {"set dec = -1", "set dec = -1", [](App& a) { EXPECT_EQ(a.sheet.decimals, -1); }},
      {"set features = kern", "set features = kern", [](App& a) { EXPECT_EQ(a.config.features, "kern"); }},
      {"set row_height = 40", "set row_height = 40",
       [](App& a) {
         EXPECT_EQ(a.sheet.defaultRowHeight, 40);
         EXPECT_EQ(a.rowPx, std::round(40 * a.scale));
       }},
      {"set col_width = 100", "set col_width = 100", [](App& a) { EXPECT_EQ(a.sheet.defaultColWidth, 100); }},
      {"set r_path = /opt/R/bin/Rscript", "set r_path = /opt/R/bin/Rscript",
       [](App& a) { EXPECT_EQ(a.kernels.rPath, "/opt/R/bin/Rscript"); }},
      {"set python_path = /usr/bin/python3", "set python_path = /usr/bin/python3",
       [](App& a) { EXPECT_EQ(a.kernels.pythonPath, "/usr/bin/python3"); }},
      // "key value" as well as "key=value".
      {"set python_path /opt/py/bin/python3", "set python_path = /opt/py/bin/python3",
       [](App& a) { EXPECT_EQ(a.kernels.pythonPath, "/opt/py/bin/python3"); }},
      {"set decimals 3", "set decimals = 3", [](App& a) { EXPECT_EQ(a.sheet.decimals, 3); }},
      {"set julia_path = /opt/julia", "set julia_path = /opt/julia",
       [](App& a) { EXPECT_EQ(a.kernels.juliaPath, "/opt/julia"); }},
      {"set plot_width = 500", "set plot_width = 500", [](App& a) { EXPECT_EQ(a.kernels.plotWidth, 500); }},
      {"set plot_height = 10", "set plot_height = 10", [](App& a) { EXPECT_EQ(a.kernels.plotHeight, 120); }},
      {"set kernel_timeout = 1500", "set kernel_timeout = 1500",
       [](App& a) { EXPECT_EQ(a.kernels.timeoutMs, 1500); }},
      {"set text_color = #112233", "set text_color = #112233",
       [](App& a) { EXPECT_TRUE(sameRgb(a.config.text_color, Color{0x11, 0x22, 0x33, 255})); }},
  };
  std::string monoLine = "set mono_font = " + serif, numericLine = "set numeric_font = " + serif,
              serifLine = "set serif_font = " + serif;
  for (const CommandCase& c : cases) {
    EXPECT_EQ(command(c.line), c.note);
    if (c.check) {
      SCOPED_TRACE(c.line);
      c.check(app());
    }
  }
  // The three font lines run after the cases, using a system font path that must load for each
  // slot.
  for (const std::string& line : {monoLine, numericLine, serifLine}) EXPECT_EQ(command(line), line);
  EXPECT_EQ(app().config.serif_font, serif);
  Config saved;
  // The saved file holds the last value of each key, for example font size 19 rather than 21 or
  // 300, and the clamped plot height.
  saved.load(configPath());
  EXPECT_EQ(saved.font_size, 19);
  EXPECT_EQ(saved.row_height, 40);
  EXPECT_EQ(saved.r_path, "/opt/R/bin/Rscript");
  EXPECT_EQ(saved.plot_height, 120);
  EXPECT_EQ(saved.kernel_timeout, 1500);
  EXPECT_EQ(saved.features, "kern");
  EXPECT_EQ(saved.mono_font, serif);
}

TEST_F(Commands, ConsoleReplAndClearlog) {
  ASSERT_TRUE(start());
  EXPECT_EQ(command("frobnicate"), "no such command: frobnicate");
  // "repl py" opens the console in Python. A bare repl afterwards keeps the language chosen last.
  command("repl py");
  EXPECT_EQ(app().consoleLang, Lang::Python);
  EXPECT_EQ(app().mode, kModeConsole);
  key(Key::Escape);
  command("repl");
  EXPECT_EQ(app().consoleLang, Lang::Python);
  key(Key::Escape);
  // clearlog empties the sheet's notes and the console lines and resets the count of notes already
  // shown.
  command("clearlog");
  EXPECT_TRUE(app().sheet.notes.empty());
  EXPECT_TRUE(app().consoleLines.empty());
  EXPECT_EQ(app().consoleNotesSeen, 0u);
  EXPECT_EQ(command("restart julia"), "Julia will start again on the next call");
  EXPECT_EQ(command("restart r"), "R will start again on the next call");
}

TEST_F(Commands, QuitRefusesUnsavedChangesAndForcedQuitEnds) {
  ASSERT_TRUE(start());
  // A clean sheet quits at once with an empty note. running is then set back so that the test can
  // go on.
  EXPECT_EQ(command("q"), "");
  EXPECT_FALSE(app().running) << "a clean sheet quits";
  app().running = true;
  enter("x");
  // Once a cell is typed, a plain quit refuses and says how to discard or save, while the forced
  // forms end the app.
  EXPECT_EQ(command("quit"), "unsaved changes -- :q! to discard, :wq to save");
  EXPECT_TRUE(app().running);
  command("quit!");
  EXPECT_FALSE(app().running);
  app().running = true;
  command("q!");
  EXPECT_FALSE(app().running);
}

TEST_F(Commands, FileCommandsWriteReadAndQuitOnlyWhenSaved) {
  ASSERT_TRUE(start());
  enter("1");
  enter("=A1+1");
  std::string out = path("out.qusheet");
  // A sheet write notes the file name only, while exports below note the whole path they were
  // given.
  EXPECT_EQ(command("w " + out), "wrote out.qusheet");
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_FALSE(app().sheet.dirty);
  enter("3");
  // A bare write goes to the path set by the previous write, and the saved file now includes A3.
  EXPECT_EQ(command("write"), "wrote out.qusheet") << "to the sheet's own path";
  EXPECT_NE(contents("out.qusheet").find("A3"), std::string::npos);

  EXPECT_EQ(command("csv " + path("v.csv")), "wrote " + path("v.csv"));
  // csv writes the computed values, while csvf writes the inputs, formulas included.
  EXPECT_EQ(contents("v.csv"), "1\n2\n3\n");
  EXPECT_EQ(command("csvf " + path("f.csv")), "wrote " + path("f.csv"));
  EXPECT_EQ(contents("f.csv"), "1\n=A1+1\n3\n");
  EXPECT_EQ(command("tsv " + path("t.tsv")), "wrote " + path("t.tsv"));
  EXPECT_EQ(command("csv /nonexistent/dir/x.csv"), "cannot write /nonexistent/dir/x.csv");

  write("in.csv", "7,8\n9,10\n");
  go("C1");
  // The import starts at the cursor, C1, so the 2x2 block fills C1:D2 and D2 holds 10.
  EXPECT_EQ(command("import " + path("in.csv")), "imported " + path("in.csv"));
  EXPECT_EQ(input("D2"), "10");
  EXPECT_EQ(command("import /nonexistent/in.csv"), "cannot read /nonexistent/in.csv");

  // xlsx appends its extension when it is missing, but does not double one that is already given.
  command("xlsx " + path("book"));
  EXPECT_TRUE(std::filesystem::exists(path("book.xlsx")));
  command("excel " + path("book2.xlsx"));
  EXPECT_TRUE(std::filesystem::exists(path("book2.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(path("book2.xlsx.xlsx")));

  // Opening guards unsaved work; e! and new! drop it.
  enter("dirty");
  // A plain open refuses while there are unsaved changes and leaves the typed C1 in place. e!
  // opens anyway and clears the undo stack.
  EXPECT_EQ(command("e " + out).rfind("unsaved changes -- :e again", 0), 0u);
  EXPECT_EQ(input("C1"), "dirty");
  EXPECT_EQ(command("e! " + out), "opened out.qusheet");
  EXPECT_EQ(input("A3"), "3");
  EXPECT_EQ(input("C1"), "");
  EXPECT_TRUE(app().undoStack.empty());
  enter("dirty");
  EXPECT_EQ(command("new").rfind("unsaved changes -- :new again", 0), 0u);
  command("new!");
  EXPECT_TRUE(app().sheet.cellCount() == 0);

  // :wq to a place that cannot be written keeps the window and the work.
  enter("keep");
  // The write fails, so the app keeps running and the sheet stays dirty with its work intact. x
  // then writes and quits.
  command("wq /nonexistent/dir/x.qusheet");
  EXPECT_TRUE(app().running);
  EXPECT_TRUE(app().sheet.dirty);
  EXPECT_EQ(input("A1"), "keep");
  command("x " + path("done.qusheet"));
  EXPECT_FALSE(app().running);
  EXPECT_TRUE(std::filesystem::exists(path("done.qusheet")));
}

}  // namespace
}  // namespace quern::testing
