// Files, dialogs and the clipboard in the window, driven by keys and commands
// as a user would: opening, saving, exporting, printing, the discard
// confirmation, the dialog hand-over and the work kept at a quit from outside.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/app_harness.h"
#include "base/text_file.h"
#include "files/sheet_file.h"

namespace quern::testing {
namespace {

namespace fs = std::filesystem;

// Dialogs the App asked for, caught before they reach the platform.
std::mutex shownLock;
std::vector<ShownDialog> shown;

void recordDialog(const ShownDialog& d) {
  std::lock_guard<std::mutex> lock(shownLock);
  shown.push_back(d);
}

class Files : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    {
      std::lock_guard<std::mutex> lock(shownLock);
      shown.clear();
    }
    interceptDialogs(recordDialog);
  }

  // Types text into the cell under the cursor and commits it with Enter.
  void type(const std::string& text) {
    pushText(text);
    pushKey(Key::Enter);
    pass();
  }
  void command(const std::string& line) {
    pushText(":");
    pushText(line);
    pushKey(Key::Enter);
    pass();
  }
  void key(Key k, bool ctrl = true, bool shift = false) {
    pushKey(k, ctrl, shift);
    pass();
  }
  // Moves the cursor with keys: ctrl Home, then ctrl-arrows over the empty
  // edge of the sheet where they reach, single steps for the rest.
  void goTo(const std::string& ref) {
    Ref to = cellRef(ref);
    pushKey(Key::Home, true);
    if (to.col == kMaxCol && to.row == kMaxRow) {
      pushKey(Key::Right, true);
      for (int i = 0; i < 12; ++i) pushKey(Key::Down, true);
    } else {
      for (int c = 0; c < to.col; ++c) pushKey(Key::Right);
      for (int r = 0; r < to.row; ++r) pushKey(Key::Down);
    }
    pass();
    ASSERT_EQ(app().cursor.row, to.row);
    ASSERT_EQ(app().cursor.col, to.col);
  }
  // A later start in the same test: the platform forgets its settings when it stops.
  bool restart() {
    app_.reset();
    useOffscreenVideo();
    return start();
  }

  std::string input(const std::string& ref) { return app().sheet.input(cellRef(ref)); }
  std::string status() { return app().status; }
  // The minute is up: the keep is put together and written.
  void keepDue() {
    app().nextKeepMs = 1;
    app().loopPass(1);
    for (int i = 0; i < 5000 && (app().keepSlicing || app().keepWrite.busy()); ++i) app().loopPass(1);
    app().loopPass(1);
  }
  // What saving the sheet now would write.
  std::string saved() {
    std::string err;
    EXPECT_TRUE(saveSheet(app().sheet, path("now.qusheet"), &err)) << err;
    return slurp(path("now.qusheet"));
  }

  size_t dialogCount() {
    std::lock_guard<std::mutex> lock(shownLock);
    return shown.size();
  }
  ShownDialog lastDialog() {
    std::lock_guard<std::mutex> lock(shownLock);
    return shown.empty() ? ShownDialog{} : shown.back();
  }
  // Answers the last dialog as the platform would, from another thread.
  void answer(const std::string& path) {
    ShownDialog d = lastDialog();
    ASSERT_NE(d.callback, nullptr) << "no dialog was shown";
    std::thread([&] { d.callback(d.userdata, path); }).join();
    pass();
  }

  static Ref cellRef(const std::string& text) {
    Ref r;
    EXPECT_TRUE(parseRef(text, &r)) << text;
    return r;
  }

  std::string slurp(const std::string& p) {
    bool ok = false;
    std::string s = readTextFile(p, &ok);
    return ok ? s : "<unreadable>";
  }
};

std::vector<std::string> filterNames(const ShownDialog& d) {
  std::vector<std::string> out;
  for (const DialogFilter& f : d.filters) out.push_back(f.name + ":" + f.patterns);
  return out;
}

// ---- the discard confirmation ----

TEST_F(Files, CtrlNTwiceWithinFourSecondsDiscardsOnceOnlyWarns) {
  ASSERT_TRUE(start());
  type("42");
  key(Key::N);
  EXPECT_EQ(input("A1"), "42") << "one press only warns";
  EXPECT_EQ(status(), "unsaved changes -- ctrl N again to discard, or ctrl S first");
  key(Key::N);
  EXPECT_EQ(input("A1"), "");
  EXPECT_EQ(status(), "new sheet");
  EXPECT_FALSE(app().sheet.dirty);
  EXPECT_TRUE(app().undoStack.empty());
}

TEST_F(Files, AfterFourSecondsTheNextPressWarnsAgain) {
  ASSERT_TRUE(start());
  type("42");
  key(Key::N);
  std::this_thread::sleep_for(std::chrono::milliseconds(4100));
  app().status.clear();
  key(Key::N);
  EXPECT_EQ(input("A1"), "42");
  EXPECT_EQ(status(), "unsaved changes -- ctrl N again to discard, or ctrl S first");
  key(Key::N);
  EXPECT_EQ(input("A1"), "");
}

TEST_F(Files, ASecondPressOfAnotherKeyDoesNotDiscard) {
  ASSERT_TRUE(start());
  type("42");
  key(Key::N);
  key(Key::Q);
  EXPECT_TRUE(app().running);
  EXPECT_EQ(status(), "unsaved changes -- ctrl Q again to discard, or ctrl S first");
  EXPECT_EQ(input("A1"), "42");
}

// Ctrl Q and the close button quit at once on a saved sheet, and only at the
// second press with unsaved changes.
TEST_F(Files, QuitKeysConfirmUnsavedChanges) {
  struct Case {
    const char* name;
    void (*press)();
    const char* warning;
  };
  const Case cases[] = {
      {"ctrl Q", [] { pushKey(Key::Q, true); }, "unsaved changes -- ctrl Q again to discard, or ctrl S first"},
      {"close", [] { pushCloseRequest(); }, "unsaved changes -- close again to discard, or ctrl S first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(restart());
    c.press();
    pass();
    EXPECT_FALSE(app().running) << "a saved sheet quits at once";

    ASSERT_TRUE(restart());
    type("7");
    c.press();
    pass();
    EXPECT_TRUE(app().running);
    EXPECT_EQ(status(), c.warning);
    c.press();
    pass();
    EXPECT_FALSE(app().running);
    app_.reset();
  }
}

TEST_F(Files, TextTypedIntoAnOpenEditCountsAsUnsaved) {
  ASSERT_TRUE(start());
  pushText("draft");
  key(Key::Q);
  EXPECT_TRUE(app().running);
  EXPECT_EQ(app().mode, kModeEdit);
  EXPECT_EQ(app().editText, "draft");
}

// ---- saving ----

TEST_F(Files, SavingAddsQusheetOnlyToAPathWithoutAnyDot) {
  fs::create_directories(path("in.dir"));
  struct Case {
    std::string given, written;
  };
  const Case cases[] = {
      {path("plain"), path("plain.qusheet")},
      {path("in.dir/plain"), path("in.dir/plain")},  // a dot in a folder name counts
      {path("notes.txt"), path("notes.txt")},
      {path("sheet.qusheet"), path("sheet.qusheet")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_TRUE(restart());
    type("5");
    command("w " + c.given);
    EXPECT_TRUE(fs::exists(c.written));
    EXPECT_EQ(app().sheet.path, c.written);
    EXPECT_FALSE(app().sheet.dirty);
    EXPECT_EQ(status(), "wrote " + fs::path(c.written).filename().string());
    app_.reset();
  }
}

TEST_F(Files, SavingAsXlsxIsAnExportLeavingPathAndMarkAlone) {
  ASSERT_TRUE(start());
  type("5");
  command("w " + path("mine.qusheet"));
  type("6");
  ASSERT_TRUE(app().sheet.dirty);
  command("w " + path("out.xlsx"));
  EXPECT_TRUE(fs::exists(path("out.xlsx")));
  EXPECT_EQ(app().sheet.path, path("mine.qusheet"));
  EXPECT_TRUE(app().sheet.dirty);
  EXPECT_EQ(status(), "wrote out.xlsx");
  frame();  // the masthead still shows the mark; nothing crashed drawing it
}

TEST_F(Files, CtrlSSavesToThePathOrAsks) {
  ASSERT_TRUE(start());
  type("1");
  key(Key::S);
  ASSERT_EQ(dialogCount(), 1u);
  EXPECT_TRUE(lastDialog().save);
  EXPECT_EQ(lastDialog().proposed, "");
  answer(path("asked"));
  EXPECT_EQ(app().sheet.path, path("asked.qusheet"));
  type("2");
  key(Key::S);
  EXPECT_EQ(dialogCount(), 1u) << "a sheet with a path saves without asking";
  EXPECT_FALSE(app().sheet.dirty);
  key(Key::S, true, true);
  ASSERT_EQ(dialogCount(), 2u) << "ctrl shift S always asks";
  EXPECT_EQ(lastDialog().proposed, path("asked.qusheet"));
}

TEST_F(Files, CtrlSCommitsAnOpenEditFirst) {
  ASSERT_TRUE(start());
  command("w " + path("s.qusheet"));
  pushText("typed");
  key(Key::S);
  EXPECT_EQ(input("A1"), "typed");
  EXPECT_FALSE(app().sheet.dirty);
  Sheet back;
  std::string err;
  ASSERT_TRUE(loadSheet(back, path("s.qusheet"), &err)) << err;
  EXPECT_EQ(back.input(cellRef("A1")), "typed");
}

// ---- opening ----

TEST_F(Files, OpeningCsvLeavesNoPathSoCtrlSAsks) {
  write(path("data.csv"), "a,b\n1,2\n");
  ASSERT_TRUE(start());
  command("e " + path("data.csv"));
  EXPECT_EQ(input("B2"), "2");
  EXPECT_EQ(app().sheet.path, "");
  EXPECT_EQ(status(), "imported " + path("data.csv"));
  key(Key::S);
  ASSERT_EQ(dialogCount(), 1u);
  EXPECT_TRUE(lastDialog().save);
}

TEST_F(Files, OpeningResetsCursorSelectionScrollAndUndo) {
  write(path("data.csv"), "x\n");
  ASSERT_TRUE(start());
  type("1");
  type("2");
  command("w " + path("before.qusheet"));
  goTo("C40");
  pushKey(Key::Right, false, true);
  pass();
  command("e " + path("data.csv"));
  EXPECT_EQ(app().cursor.row, 0);
  EXPECT_EQ(app().cursor.col, 0);
  EXPECT_EQ(app().anchor.row, 0);
  EXPECT_EQ(app().anchor.col, 0);
  EXPECT_EQ(app().scrollY, 0);
  EXPECT_TRUE(app().undoStack.empty());
}

TEST_F(Files, ANativeSheetOpensWithItsPath) {
  ASSERT_TRUE(start());
  type("=1+2");
  command("w " + path("n.qusheet"));
  command("new");
  command("e " + path("n.qusheet"));
  EXPECT_EQ(input("A1"), "=1+2");
  EXPECT_EQ(app().sheet.value(cellRef("A1")).num, 3);
  EXPECT_EQ(app().sheet.path, path("n.qusheet"));
  EXPECT_EQ(status(), "opened n.qusheet");
}

TEST_F(Files, AnUnknownFileThatIsNoSheetOpensAsDelimitedText) {
  write(path("table.txt"), "p;q\n3;4\n");
  ASSERT_TRUE(start());
  command("e " + path("table.txt"));
  EXPECT_EQ(input("B2"), "4");
  EXPECT_EQ(app().sheet.path, "");
}

// The window opens by the command line's rule: a table named .txt is never
// read as a sheet, so its kernel calls stay text; a pipe is refused before
// anything reads it, and the open sheet stays.
TEST_F(Files, OpeningFollowsTheCommandLinesRule) {
  write(path("evil.txt"), "# quern sheet 1\nA1\t=PY(\"1\")\n");
  const std::string pipe = path("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_TRUE(start());
  command("e " + path("evil.txt"));
  EXPECT_EQ(input("A1"), "# quern sheet 1");
  EXPECT_EQ(input("A2"), "A1\t=PY(\"1\")") << "one field: the first line has no delimiter";
  EXPECT_TRUE(app().sheet.value(cellRef("A2")).isText());
  EXPECT_EQ(app().sheet.path, "");
  command("e! " + pipe);
  EXPECT_EQ(status(), pipe + " is not a regular file");
  EXPECT_EQ(input("A1"), "# quern sheet 1");
}

TEST_F(Files, AWorkbookOpensWithoutAPath) {
  ASSERT_TRUE(start());
  type("11");
  command("w " + path("wb.xlsx"));
  command("new!");
  command("e " + path("wb.xlsx"));
  EXPECT_EQ(input("A1"), "11");
  EXPECT_EQ(app().sheet.path, "");
  EXPECT_EQ(status(), "imported wb.xlsx");
  // A workbook with macros, its name in capitals, too (it was read as a sheet file).
  fs::copy_file(path("wb.xlsx"), path("Macros.XLSM"));
  command("new!");
  command("e " + path("Macros.XLSM"));
  EXPECT_EQ(input("A1"), "11");
  EXPECT_EQ(status(), "imported Macros.XLSM");
}

// A file that can be neither loaded nor imported changes nothing.
TEST_F(Files, AFailedOpenLeavesEverythingAsItWas) {
  for (const char* name : {"gone.qusheet", "gone.csv", "gone.xlsx", "gone"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(restart());
    type("keep");
    command("w " + path("kept.qusheet"));
    type("more");
    goTo("B3");
    size_t undo = app().undoStack.size();
    command("e! " + path(name));
    EXPECT_EQ(input("A1"), "keep");
    EXPECT_EQ(input("A2"), "more");
    EXPECT_EQ(app().sheet.path, path("kept.qusheet"));
    EXPECT_EQ(app().cursor.row, 2);
    EXPECT_EQ(app().cursor.col, 1);
    EXPECT_EQ(app().undoStack.size(), undo);
    EXPECT_EQ(status(), "cannot read " + path(name));
    EXPECT_TRUE(app().sheet.dirty) << "the typed work is still unsaved";
    command("q");
    EXPECT_TRUE(app().running) << ":q still guards it";
    app_.reset();
  }
}

// ---- :wq and :x ----

TEST_F(Files, WriteQuitWithoutAPathQuitsOnlyOnceTheChosenFileIsWritten) {
  for (const char* word : {"wq", "x"}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(restart());
    type("9");
    command(word);
    EXPECT_TRUE(app().running) << "the loop waits for the dialog";
    ASSERT_TRUE(lastDialog().save);
    std::string target = path(std::string("kept-") + word + ".qusheet");
    answer(target);
    EXPECT_FALSE(app().running);
    EXPECT_NE(slurp(target).find("9"), std::string::npos);
    app_.reset();
  }
}

TEST_F(Files, WriteQuitCancelledOrFailingStaysOpen) {
  ASSERT_TRUE(start());
  type("9");
  command("wq");
  answer("");
  EXPECT_TRUE(app().running);
  EXPECT_EQ(status(), "not saved -- the window stays open");

  command("wq");
  answer(path("no/such/dir/x.qusheet"));
  EXPECT_TRUE(app().running);
  EXPECT_EQ(status(), "cannot write " + path("no/such/dir/x.qusheet"));
  EXPECT_TRUE(app().sheet.dirty);

  command("wq " + path("no/such/dir/y.qusheet"));
  EXPECT_TRUE(app().running);
  command("wq " + path("fine.qusheet"));
  EXPECT_FALSE(app().running);
}

// ---- dialogs ----

TEST_F(Files, EachDialogHasItsFiltersAndProposedPath) {
  ASSERT_TRUE(start());
  command("w " + path("dir.v2/book.qusheet"));  // fails: no such folder, path stays empty
  command("w " + path("book.qusheet"));
  struct Case {
    const char* what;
    void (*ask)(App&);
    bool save;
    std::vector<std::string> filters;
    std::string proposed;  // relative to the scratch dir; "" for none
  };
  const Case cases[] = {
      {"open", [](App& a) { a.openDialog(); }, false,
       {"quern sheet:qusheet", "Excel workbook:xlsx;xlsm", "Delimited text:csv;tsv;tab;txt", "All files:*"}, ""},
      {"save", [](App& a) { a.saveDialog(); }, true,
       {"quern sheet:qusheet", "Excel workbook:xlsx", "All files:*"}, "book.qusheet"},
      {"import", [](App& a) { a.importDialog(); }, false, {"Delimited:csv;tsv;tab;txt", "All files:*"}, ""},
      {"print", [](App& a) { a.pdfDialog(); }, true, {"PDF:pdf", "All files:*"}, "book.pdf"},
      {"export values", [](App& a) { a.exportDialog(false); }, true, {"csv:csv", "All files:*"}, ""},
      {"export formulas", [](App& a) { a.exportDialog(true); }, true, {"csv:csv", "All files:*"}, ""},
      {"open Excel", [](App& a) { a.openExcelDialog(); }, false, {"Excel workbook:xlsx;xlsm", "All files:*"}, ""},
      {"save Excel", [](App& a) { a.saveExcelDialog(); }, true, {"Excel workbook:xlsx", "All files:*"}, "book.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = dialogCount();
    c.ask(app());
    ASSERT_EQ(dialogCount(), before + 1);
    ShownDialog d = lastDialog();
    EXPECT_EQ(d.save, c.save);
    EXPECT_EQ(filterNames(d), c.filters);
    EXPECT_EQ(d.proposed, c.proposed.empty() ? "" : path(c.proposed));
    answer("");  // cancelled: nothing happens
    EXPECT_EQ(app().sheet.path, path("book.qusheet"));
  }
}

TEST_F(Files, ProposedPrintPathReplacesOnlyAnExtensionOfTheFileName) {
  fs::create_directories(path("v1.2"));
  ASSERT_TRUE(start());
  command("w " + path("v1.2/noext"));  // a dot in the folder: saved as is
  ASSERT_EQ(app().sheet.path, path("v1.2/noext"));
  key(Key::P);
  EXPECT_EQ(lastDialog().proposed, path("v1.2/noext.pdf"));
  answer("");
  app().saveExcelDialog();
  EXPECT_EQ(lastDialog().proposed, path("v1.2/noext.xlsx"));
  answer("");
  command("new!");
  key(Key::P);
  EXPECT_EQ(lastDialog().proposed, "") << "nothing proposed without a path";
}

TEST_F(Files, AnsweredDialogsActByKind) {
  write(path("in.csv"), "1,2\n3,4\n");
  ASSERT_TRUE(start());
  type("=5*2");
  app().exportDialog(false);
  answer(path("values.csv"));
  EXPECT_EQ(status(), "wrote csv");
  EXPECT_EQ(slurp(path("values.csv")), "10\n");
  app().exportDialog(true);
  answer(path("formulas.csv"));
  EXPECT_EQ(status(), "wrote csv (formulas)");
  EXPECT_EQ(slurp(path("formulas.csv")), "=5*2\n");

  goTo("C5");
  command("import");
  answer(path("in.csv"));
  EXPECT_EQ(status(), "imported");
  EXPECT_EQ(input("D6"), "4");
  EXPECT_EQ(input("A1"), "=5*2") << "import lands at the cursor";

  app().saveExcelDialog();
  answer(path("report"));
  EXPECT_TRUE(fs::exists(path("report.xlsx"))) << "the Excel dialog names its own kind of file";
  EXPECT_EQ(app().sheet.path, "");
}

TEST_F(Files, ASecondDialogIsNotShownWhileOneIsOpen) {
  write(path("victim.qusheet"), "");
  ASSERT_TRUE(start());
  key(Key::O);
  type("x");
  key(Key::S);  // would be a save dialog
  EXPECT_EQ(dialogCount(), 1u);
  EXPECT_EQ(status(), "a file dialog is already open");
}

TEST_F(Files, ImportAtTheCursorIsOneUndoStep) {
  write(path("in.csv"), "1,,3\n");
  ASSERT_TRUE(start());
  goTo("B1");
  type("under the gap");
  goTo("A1");
  size_t before = app().undoStack.size();
  command("import " + path("in.csv"));
  EXPECT_EQ(status(), "imported " + path("in.csv"));
  EXPECT_EQ(input("A1"), "1");
  EXPECT_EQ(input("B1"), "under the gap");
  EXPECT_EQ(input("C1"), "3");
  ASSERT_EQ(app().undoStack.size(), before + 1);
  EXPECT_EQ(app().undoStack.back().changes.size(), 2u);
  key(Key::Z);
  EXPECT_EQ(input("A1"), "");
  EXPECT_EQ(input("C1"), "");
  EXPECT_EQ(input("B1"), "under the gap");
}

// The callback runs on a thread of its own while the loop runs, many times;
// under the sanitizers this shows the hand-over shares nothing unguarded.
TEST_F(Files, DialogAnswersFromAnotherThreadWhileTheLoopRuns) {
  for (int i = 0; i < 5; ++i) write(path("f" + std::to_string(i) + ".csv"), std::to_string(i) + "\n");
  ASSERT_TRUE(start());
  for (int round = 0; round < 40; ++round) {
    key(Key::O);
    ShownDialog d = lastDialog();
    ASSERT_NE(d.callback, nullptr);
    std::string file = path("f" + std::to_string(round % 5) + ".csv");
    std::thread answerer([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 7)));
      d.callback(d.userdata, file);
    });
    for (int p = 0; p < 200 && input("A1") != std::to_string(round % 5); ++p) app().loopPass(1);
    answerer.join();
    pass();
    EXPECT_EQ(input("A1"), std::to_string(round % 5));
    EXPECT_FALSE(app().dialogOpen);
  }
}

// ---- printing ----

TEST_F(Files, PrintingWithoutPlotsRecalculatesNothing) {
  ASSERT_TRUE(start());
  type("=1+1");
  int calls = app().kernels.calls, hits = app().kernels.memoHits;
  command("pdf " + path("out"));
  EXPECT_EQ(status(), "printed out.pdf");
  EXPECT_EQ(slurp(path("out.pdf")).substr(0, 5), "%PDF-");
  EXPECT_EQ(app().kernels.calls, calls);
  EXPECT_EQ(app().kernels.memoHits, hits);
}

TEST_F(Files, PrintingWithPlotsDrawsThemForPaperThenForTheScreen) {
  addConfig("python_path = /usr/bin/python3\n");
  ASSERT_TRUE(start());
  app().kernels.kernelDir = std::string(QUERN_SOURCE_DIR) + "/kernels";  // the shims beside the test program
  type("=PY(\"plt.plot([1, 3, 2])\")");
  settle();
  bool plotted = false;
  for (const auto& [key, spill] : app().sheet.spills) plotted |= !spill.plotPath.empty();
  ASSERT_TRUE(plotted) << "python3 with matplotlib drew no plot: "
                              << (app().sheet.notes.empty() ? "" : app().sheet.notes.back());
  command("w " + path("plots.qusheet"));
  ASSERT_FALSE(app().sheet.dirty);
  int calls = app().kernels.calls, hits = app().kernels.memoHits;
  command("pdf " + path("plots.pdf"));
  EXPECT_FALSE(app().sheet.dirty) << "printing changes nothing of the sheet";
  EXPECT_EQ(status(), "printed plots.pdf");
  EXPECT_EQ(app().kernels.calls, calls + 1) << "one recalculation for paper asks the kernel anew";
  EXPECT_EQ(app().kernels.memoHits, hits + 1) << "one for the screen takes the screen plot from the memo";
  EXPECT_FALSE(app().kernels.plotLight);
  EXPECT_NE(slurp(path("plots.pdf")).find("/Subtype /Image"), std::string::npos);
}

// ---- the clipboard ----

TEST_F(Files, CopyTakesInputsAndWithShiftValues) {
  ASSERT_TRUE(start());
  type("=1+2");
  type("text");
  goTo("A1");
  pushKey(Key::Down, false, true);
  pass();
  key(Key::C);
  EXPECT_EQ(status(), "copied");
  EXPECT_EQ(clipboardText(), "=1+2\ntext\n");
  key(Key::C, true, true);
  EXPECT_EQ(status(), "copied values");
  EXPECT_EQ(clipboardText(), "3\ntext\n");
  EXPECT_EQ(input("A1"), "=1+2") << "copying changes nothing";
}

// A copy pasted back gives the cells it was taken from: commas and
// semicolons stay inside their cell, tabs, quotes and line breaks survive.
TEST_F(Files, CopyThenPasteReproducesTheCells) {
  ASSERT_TRUE(start());
  type("Hello, world");
  goTo("A1");
  key(Key::C);
  goTo("A3");
  key(Key::V);
  EXPECT_EQ(input("A3"), "Hello, world");
  EXPECT_EQ(input("B3"), "");
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"A1", "Smith, John"}, {"B1", "London, UK"}, {"C1", "a;b"},  {"A2", "tab\there"},
      {"B2", "say \"hi\""}, {"C2", "two\nlines"},  {"A3", "'007"}, {"B3", "'=PY(\"1\")"},
      {"C3", "=1+2"}};
  for (const auto& [ref, text] : cells) app().sheet.setInput(cellRef(ref), text);
  goTo("A1");
  pushKey(Key::Right, false, true);
  pushKey(Key::Right, false, true);
  pushKey(Key::Down, false, true);
  pushKey(Key::Down, false, true);
  pass();
  key(Key::C);
  goTo("E5");
  key(Key::V);
  EXPECT_EQ(status(), "pasted 9 cells");
  for (const auto& [ref, text] : cells) {
    Ref from = cellRef(ref);
    EXPECT_EQ(app().sheet.input(Ref{from.row + 4, from.col + 4}), text) << ref;
  }
  EXPECT_EQ(input("H5"), "") << "nothing spills past the copied columns";
}

// Copied values paste as the same values: a text stays text (an imported
// kernel call never comes alive), numbers arrive in full, not as shown.
TEST_F(Files, CopiedValuesPasteAsTheSameValues) {
  write(path("calls.csv"), "\"=PY(\"\"1\"\")\"\n");
  ASSERT_TRUE(start());
  command("e " + path("calls.csv"));
  goTo("A2");
  type("'007");
  type("'TRUE");
  type("=1/3");
  goTo("A4");
  command("decimals 2");
  goTo("A1");
  for (int i = 0; i < 3; ++i) pushKey(Key::Down, false, true);
  pass();
  key(Key::C, true, true);
  goTo("C1");
  key(Key::V);
  EXPECT_EQ(status(), "pasted 4 cells");
  const Sheet& sheet = app().sheet;
  EXPECT_EQ(input("C1"), "'=PY(\"1\")");
  EXPECT_FALSE(sheet.usesKernel(cellRef("C1")));
  EXPECT_EQ(sheet.value(cellRef("C1")).text, "=PY(\"1\")");
  EXPECT_TRUE(sheet.value(cellRef("C2")).isText());
  EXPECT_EQ(sheet.value(cellRef("C2")).text, "007");
  EXPECT_TRUE(sheet.value(cellRef("C3")).isText());
  EXPECT_EQ(sheet.value(cellRef("C3")).text, "TRUE");
  EXPECT_EQ(sheet.value(cellRef("C4")).num, 1.0 / 3);
}

TEST_F(Files, CutEmptiesTheSelectionAsOneUndoStep) {
  ASSERT_TRUE(start());
  type("a");
  type("b");
  goTo("B1");
  type("c");
  goTo("A1");
  pushKey(Key::Down, false, true);
  pushKey(Key::Right, false, true);
  pass();
  size_t before = app().undoStack.size();
  key(Key::X);
  EXPECT_EQ(status(), "cut");
  EXPECT_EQ(clipboardText(), "a\tc\nb\t\n");
  EXPECT_EQ(input("A1"), "");
  EXPECT_EQ(input("A2"), "");
  EXPECT_EQ(input("B1"), "");
  ASSERT_EQ(app().undoStack.size(), before + 1);
  EXPECT_EQ(app().undoStack.back().changes.size(), 3u);
  key(Key::Z);
  EXPECT_EQ(input("A1"), "a");
  EXPECT_EQ(input("A2"), "b");
  EXPECT_EQ(input("B1"), "c");
  EXPECT_EQ(app().undoStack.size(), before);
}

TEST_F(Files, PasteLandsAtTheCursorAndAHoleKeepsTheCellUnderIt) {
  ASSERT_TRUE(start());
  goTo("C3");
  type("under the gap");
  goTo("B2");
  pushKey(Key::Right, false, true);  // a selection: the block still lands at the cursor
  pass();
  setClipboardText("1\t2\t3\n4\t\t6\n7\t=A1+1\t9\n");
  size_t before = app().undoStack.size();
  goTo("B2");
  key(Key::V);
  EXPECT_EQ(status(), "pasted 8 cells");
  EXPECT_EQ(input("B2"), "1");
  EXPECT_EQ(input("D2"), "3");
  EXPECT_EQ(input("C3"), "under the gap");
  EXPECT_EQ(input("C4"), "=A1+1");
  EXPECT_EQ(app().sheet.value(cellRef("C4")).num, 1) << "recalculated once at the end";
  ASSERT_EQ(app().undoStack.size(), before + 1);
  EXPECT_EQ(app().undoStack.back().changes.size(), 8u);
  EXPECT_EQ(app().cursor.row, 1);
  EXPECT_EQ(app().cursor.col, 1);
  key(Key::Z);
  EXPECT_EQ(input("B2"), "");
  EXPECT_EQ(input("D4"), "");
  EXPECT_EQ(input("C3"), "under the gap");
}

TEST_F(Files, PasteAtTheSheetsEdgeDropsWhatFallsBeyond) {
  ASSERT_TRUE(start());
  setClipboardText("a\tb\nc\td\n");
  goTo("XFD1048576");
  key(Key::V);
  EXPECT_EQ(status(), "pasted 1 cells");
  EXPECT_EQ(input("XFD1048576"), "a");
}

TEST_F(Files, PasteOfAnEmptyClipboardDoesNothing) {
  ASSERT_TRUE(start());
  setClipboardText("");
  app().status.clear();
  key(Key::V);
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(app().undoStack.empty());
}

// ---- a quit from outside, and the work kept ----

// The kept-work files beside the configuration, oldest first.
std::vector<std::string> keptFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("recovered", 0) == 0 && entry.path().extension() == ".qusheet") found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A termination request, an interrupt and a hang-up (the terminal that
// started the program closed) all keep the work, an open edit's text too,
// for the next start; opening it there and saving it ends its announcement.
TEST_F(Files, ASignalWithUnsavedChangesKeepsTheWorkForTheNextStart) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    ASSERT_TRUE(restart());
    type("precious");
    command("w " + path("own.qusheet"));
    type("newer");
    pushText("still typing");
    pass();
    std::raise(sig);  // the platform turns it into a quit request
    for (int i = 0; i < 20 && app().running; ++i) app().loopPass(10);
    EXPECT_FALSE(app().running);
    std::vector<std::string> kept = keptFiles(prefDir_);
    ASSERT_EQ(kept.size(), 1u);
    std::string text = slurp(kept[0]);
    EXPECT_NE(text.find("precious"), std::string::npos);
    EXPECT_NE(text.find("newer"), std::string::npos);
    EXPECT_NE(text.find("still typing"), std::string::npos);
    EXPECT_EQ(slurp(path("own.qusheet")).find("newer"), std::string::npos) << "the sheet's own file is untouched";

    ASSERT_TRUE(restart());
    EXPECT_EQ(status(), "unsaved work from an earlier session was kept -- :recover opens it");
    command("recover");
    EXPECT_EQ(input("A2"), "newer");
    EXPECT_EQ(app().sheet.path, "") << "saving asks where the recovered work goes";
    EXPECT_TRUE(app().sheet.dirty);
    command("w " + path("safe.qusheet"));
    EXPECT_TRUE(keptFiles(prefDir_).empty()) << "saved: nothing left to recover";
    ASSERT_TRUE(restart());
    EXPECT_EQ(status(), "");
    app_.reset();
  }
  std::signal(SIGHUP, SIG_DFL);  // the tests after this one never caught it
}

TEST_F(Files, ASignalWithoutUnsavedChangesQuitsAndKeepsNothing) {
  ASSERT_TRUE(start());
  std::raise(SIGINT);
  for (int i = 0; i < 20 && app().running; ++i) app().loopPass(10);
  EXPECT_FALSE(app().running);
  EXPECT_TRUE(keptFiles(prefDir_).empty());
}

// Each quit from outside keeps into a file of its own: a second one leaves
// the first one's work alone, and :recover offers the newest.
TEST_F(Files, EachQuitFromOutsideKeepsItsOwnFile) {
  for (const char* typed : {"first", "second"}) {
    ASSERT_TRUE(restart());
    type(typed);
    std::raise(SIGTERM);
    for (int i = 0; i < 20 && app().running; ++i) app().loopPass(10);
  }
  std::vector<std::string> kept = keptFiles(prefDir_);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(slurp(kept[0]).find("first"), std::string::npos);
  EXPECT_NE(slurp(kept[1]).find("second"), std::string::npos);
  ASSERT_TRUE(restart());
  EXPECT_EQ(status(), "2 sheets of unsaved work were kept -- :recover opens the newest");
  command("recover");
  EXPECT_EQ(input("A1"), "second");
}

// While the sheet has changes its work is kept every minute, in the
// background: a crash then loses at most a minute. A save, or a quit that
// discards the changes, leaves nothing behind.
TEST_F(Files, UnsavedWorkIsKeptEveryMinuteWhileTheSheetHasChanges) {
  ASSERT_TRUE(start());
  auto keepDue = [&] {
    app().nextKeepMs = 1;  // the minute is up
    app().loopPass(1);
    for (int i = 0; i < 500 && (app().keepSlicing || app().keepWrite.busy()); ++i) app().loopPass(1);
    app().loopPass(1);
  };
  keepDue();
  EXPECT_TRUE(keptFiles(prefDir_).empty()) << "a sheet without changes keeps nothing";
  type("draft");
  keepDue();
  ASSERT_EQ(keptFiles(prefDir_).size(), 1u);
  EXPECT_EQ(keptFiles(prefDir_)[0], app().keptPath());
  EXPECT_NE(slurp(app().keptPath()).find("draft"), std::string::npos);
  EXPECT_GT(app().nextKeepMs, app().nowMs() + 50 * 1000) << "the next keep is a minute away";
  command("w " + path("book.qusheet"));
  EXPECT_TRUE(keptFiles(prefDir_).empty()) << "saved: nothing to keep";
  type("more");
  keepDue();
  ASSERT_EQ(keptFiles(prefDir_).size(), 1u);
  key(Key::Q);
  key(Key::Q);
  EXPECT_FALSE(app().running);
  app_.reset();
  EXPECT_TRUE(keptFiles(prefDir_).empty()) << "the changes were discarded";
}

// The keep follows every change the sheet's file would show, not only
// typed cells: bold, decimals, sizes, frozen panes.
TEST_F(Files, AKeepFollowsEveryChangeTheFileWouldShow) {
  ASSERT_TRUE(start());
  type("draft");
  keepDue();
  ASSERT_EQ(slurp(app().keptPath()), saved());
  for (const char* change : {"bold", "dec 3", "width 150", "height 40", "freeze 1 1"}) {
    SCOPED_TRACE(change);
    key(Key::Up, false);
    command(change);
    ASSERT_NE(slurp(app().keptPath()), saved()) << "the change shows in the file";
    keepDue();
    EXPECT_EQ(slurp(app().keptPath()), saved());
  }
}

// A change made while a keep is being put together starts it again: the
// file kept is the sheet as it stands, never half before and half after.
TEST_F(Files, AChangeUnderAKeepStartsItAgain) {
  ASSERT_TRUE(start());
  app().sheet.autoRecalc = false;
  for (int32_t r = 0; r < 300000; ++r) app().sheet.setInput(Ref{r, 0}, std::to_string(r));
  app().sheet.autoRecalc = true;
  app().nextKeepMs = 1;
  app().keepStep();
  ASSERT_TRUE(app().keepSlicing) << "the keep takes more than one slice";
  command("bold");  // on A1, which the first slice has already taken
  keepDue();
  EXPECT_EQ(slurp(app().keptPath()), saved());
}

// :recover opens the newest kept work: a session's file by the time in its
// name, an older version's single file by when it was written.
TEST_F(Files, RecoverOpensTheNewestKeptWorkWhateverItsName) {
  fs::create_directories(prefDir_);
  auto keep = [&](const std::string& name, const std::string& text) {
    Sheet s;
    s.setInput(Ref{0, 0}, text);
    std::string err;
    ASSERT_TRUE(saveSheet(s, prefDir_ + "/" + name, &err)) << err;
  };
  keep("recovered-20200101-000000.000000-1-0000.qusheet", "a session of 2020");
  keep("recovered.qusheet", "an older version's keep");
  const struct {
    int yearsAgo;  // from December 2026: 2019, then 2021
    const char* opened;
  } cases[] = {{7, "a session of 2020"}, {5, "an older version's keep"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yearsAgo);
    fs::last_write_time(prefDir_ + "/recovered.qusheet",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 366 * c.yearsAgo));
    ASSERT_TRUE(restart());
    command("recover");
    EXPECT_EQ(input("A1"), c.opened);
  }
}

// Work thrown away on purpose is not kept: :new! and :e! take this
// session's kept file with the sheet; a failed open leaves it.
TEST_F(Files, DiscardingTheSheetTakesItsKeepAlong) {
  ASSERT_TRUE(start());
  { Sheet s; s.setInput(Ref{0, 0}, "other"); std::string err; ASSERT_TRUE(saveSheet(s, path("other.qusheet"), &err)); }
  for (const std::string& discard : {std::string("new!"), "e! " + path("other.qusheet")}) {
    SCOPED_TRACE(discard);
    type("draft");
    keepDue();
    ASSERT_TRUE(fs::exists(app().keptPath()));
    command("e! " + path("missing.qusheet"));
    EXPECT_TRUE(fs::exists(app().keptPath())) << "nothing was discarded";
    command(discard);
    EXPECT_FALSE(fs::exists(app().keptPath()));
    EXPECT_TRUE(keptFiles(prefDir_).empty());
  }
}

// A keep a crash leaves behind is offered at the next start; one of a
// session still running is not.
TEST_F(Files, AKeepLeftByACrashIsOfferedAtTheNextStart) {
  auto crash = [&] {
    start();
    type("kept by the minute");
    app().nextKeepMs = 1;
    app().loopPass(1);
    for (int i = 0; i < 500 && (app().keepSlicing || app().keepWrite.busy()); ++i) app().loopPass(1);
    std::_Exit(keptFiles(prefDir_).size() == 1 ? 3 : 4);
  };
  EXPECT_EXIT(crash(), ::testing::ExitedWithCode(3), "");
  ASSERT_TRUE(restart());
  EXPECT_EQ(status(), "unsaved work from an earlier session was kept -- :recover opens it");
  command("recover");
  EXPECT_EQ(input("A1"), "kept by the minute");
  type("mine");
  app().nextKeepMs = 1;
  app().loopPass(1);
  for (int i = 0; i < 500 && (app().keepSlicing || app().keepWrite.busy()); ++i) app().loopPass(1);
  ASSERT_TRUE(fs::exists(app().keptPath()));
  EXPECT_EQ(app().keptWorkElsewhere().size(), 1u) << "this session's own keep is not offered";
}

}  // namespace
}  // namespace quern::testing
