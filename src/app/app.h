// App: the interactive application. One object owns the window, the sheet,
// the configuration, the kernel registry and the text engine, and runs the
// event loop until the user quits. Its operations live in small files by
// concern: start-up and shutdown (app.cpp), the loop (loop.cpp), keys
// (keys.cpp), fonts and zoom (fonts.cpp), geometry, drawing, editing,
// commands, console, chrome, menus, help, mouse and files.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/console_line.h"
#include "app/edit_step.h"
#include "app/grid_region.h"
#include "app/splash_rune.h"
#include "config/config.h"
#include "files/sheet_file.h"
#include "kernel/kernels.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/window.h"
#include "sheet/cell_display.h"
#include "sheet/color.h"
#include "sheet/sheet.h"
#include "text/text_engine.h"

namespace quern {

// Exit codes of App::run.
constexpr int kExitOk = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitNoFonts = 2;

// Modes of the keyboard.
enum AppMode : int { kModeNormal = 0, kModeEdit = 1, kModeCommand = 2, kModeConsole = 3 };
// What a mouse drag does.
enum DragKind : int { kDragNone = 0, kDragSelect = 1, kDragColumns = 2, kDragRows = 3 };
// Kinds of file dialog whose answer the loop picks up.
enum DialogKind : int {
  kDialogOpen = 0, kDialogSave = 1, kDialogImport = 2, kDialogExportValues = 3,
  kDialogExportFormulas = 4, kDialogPdf = 5,
  kDialogSaveAndQuit = 6,  // ":wq" without a path: quit once the chosen path is written
  kDialogSaveExcel = 7,    // Save as Excel: a name without an extension gets ".xlsx"
};

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- Shell (app.cpp) ----
  // Start-up, the loop and shutdown: 0 after a normal quit, 1 without a
  // window, 2 without fonts.
  int run(int argc, char** argv);
  // Start-up steps up to the loop; -1 when the loop may start, else the exit code.
  int start(int argc, char** argv);
  void shutdown();
  void note(const std::string& message);
  std::string prefFile(const std::string& name) const;
  uint64_t nowMs() const;

  // ---- Loop and dispatch (loop.cpp) ----
  void loop();
  // One pass: wait up to waitMs for events, dispatch them, take a dialog
  // answer, draw a frame when something changed or a timed thing is due.
  void loopPass(int waitMs);
  int waitTimeout() const;  // 0 while a keep is put together, 16 while the start-up mark shows, else 250
  bool splashShowing() const;
  void dispatch(const Event& event);
  void onDisplayScale();
  void onText(const std::string& text);
  void onMouseMotion(const Event& event);
  void onMouseUp(const Event& event);
  void onWheel(const Event& event);
  void takeDialogResult();
  bool frameDue() const;  // a timed thing needs a frame now

  // ---- Keys (keys.cpp) ----
  void onKey(const Event& event);
  void openCommandLine();
  void openSearchLine();  // "/" and ctrl F: the command line, searching
  // Find and replace (table_edits.cpp): the next match of the search from
  // the cursor, one way, wrapping with a note; ":s/old/new/" over the
  // selection (or the sheet) as one step.
  void searchFor(const std::string& text);
  void findNext(int dir);
  void replaceInputs(const std::string& command);
  void closeCommandLine();

  // ---- Fonts, zoom and the start-up runes (fonts.cpp, splash.cpp) ----
  bool initFonts(std::string* err);
  void loadBoldFace(FaceSlot slot, const std::string& regular);
  void setZoom(float z);
  void buildSplashRunes();
  void drawSplash();

  // ---- Drawing primitives (draw_primitives.cpp) ----
  void fillRect(float x, float y, float w, float h, Color color, float alpha = 1.0f);
  void flushGlyphs();
  float measureString(FaceSlot slot, const std::string& text, float tracking = 0);
  // The most bytes of one line of text the window draws or measures; a
  // longer text is cut there first.
  size_t drawableBytes() const;
  const ShapedLine& shapeDrawable(FaceSlot slot, const std::string& text);
  // Where the shown part of a line being edited starts: 0 unless the line is
  // too long to draw whole, then the caret stays inside the part shown.
  size_t editWindowStart(const std::string& text, size_t caret) const;
  // Draws a line being edited from x (its shown part); returns the caret's x.
  float drawEditLine(FaceSlot slot, float x, float baseline, const std::string& text, size_t caret, Color color);
  // The text, or as much of its start as fits in width followed by an
  // ellipsis; shapes no more than a line can show.
  std::string fitString(FaceSlot slot, const std::string& text, float width);
  void drawGlyphs(FaceSlot slot, const ShapedLine& line, size_t count, float x, float y, Color color, float alpha);
  // Queues one glyph image as the quad (left, top, w, h) turned by angle
  // degrees counter-clockwise around (cx, cy): start-up runes, rotated text.
  void drawGlyphQuad(const GlyphImage& image, float left, float top, float w, float h, float cx, float cy,
                     float angle, Color color, float alpha);
  // Shapes and queues the text; returns its advance width.
  float drawString(FaceSlot slot, float x, float y, const std::string& text, Color color, float alpha = 1.0f);

  // ---- Geometry (geometry.cpp) ----
  void updateLayout();  // the per-frame sizes: output size, header widths, bars
  float gridTop() const;
  float gridBottom() const;
  float colWidthPx(int32_t col) const;
  float rowHeightPx(int32_t row) const;
  // Scaled width of columns 0..col-1 (height of rows 0..row-1), from the
  // default size and the few own sizes: no walk over the sheet.
  double colOffset(int32_t col) const;
  double rowOffset(int32_t row) const;
  int32_t colAtOffset(double offset) const;  // first column whose right edge exceeds offset
  int32_t rowAtOffset(double offset) const;
  double frozenWidth() const;
  double frozenHeight() const;
  float splitX() const;
  float splitY() const;
  // Keeps the scroll offsets between the sheet's start and the point where
  // its last column and row stand at the pane's far edge.
  void clampScroll();
  int32_t firstVisibleCol() const;
  int32_t firstVisibleRow() const;
  float screenXOfCol(int32_t col) const;
  float screenYOfRow(int32_t row) const;
  int32_t colAtScreenX(float x) const;
  int32_t rowAtScreenY(float y) const;
  int32_t colEdgeAt(float x, float y) const;
  int32_t rowEdgeAt(float x, float y) const;

  // ---- Grid drawing (draw_grid.cpp, render.cpp) ----
  void render();
  void drawRegion(const GridRegion& region);
  void drawCell(const Ref& ref, float x, float y, float w, float h);
  // Where left-aligned text from a cell ending at right may run to, needing
  // to reach needed: over empty neighbours only, never a filled one.
  float overflowEdge(const Ref& ref, float right, float needed) const;
  void drawColumnHeaders();
  void drawRowHeaders();
  void drawFreezeLines();
  void dropPlotTextures();
  const Texture& plotTexture(const std::string& path);

  // ---- Editing, navigation and undo (edit.cpp) ----
  void beginEdit(bool replace);
  void commitEdit(int dRow, int dCol);
  void abandonEdit();
  void put(const Ref& ref, const std::string& text);
  void putSize(bool isCol, int32_t index, float size);
  // decimals -2, bold -1, rotate NaN and format -1 leave that attribute as it is.
  void putAttrs(const Ref& ref, int32_t decimals, int bold, float rotate, int format = -1);
  void autofitColumn(int32_t col);
  void clearSelection();
  void moveTo(const Ref& ref, bool extend);
  void moveBy(int dRow, int dCol, bool extend);
  void jumpToEdge(int dRow, int dCol, bool extend);
  Ref runEnd(const Ref& from, int dRow, int dCol) const;
  void ensureVisible(const Ref& ref);
  void selectAll();
  void beginStep();
  void endStep();
  bool undo();
  bool redo();
  // Sets a cell's input; emptying a cell keeps its attributes.
  void writeInput(const Ref& ref, const std::string& input);
  // writeInput for many cells, each named once, without recalculating.
  void writeInputs(std::vector<std::pair<Ref, std::string>> inputs);
  // The inputs written as one undo step (those already in place left out),
  // recalculated once.
  void writeStep(Writes writes);
  // A step made whole elsewhere (an insert or delete) onto the undo stack.
  void pushStep(EditStep step);
  // Fill, insert, delete and sort on the selection (table_edits.cpp).
  void fillSelection(bool right);
  void insertCells(bool cols, int32_t count);
  void deleteCells(bool cols);
  void sortSelection(const std::vector<SortKey>& keys, bool everyRow);
  bool filledForJump(int32_t row, int32_t col) const;  // what ctrl-arrow stops on
  bool nextFilled(const Ref& from, int dRow, int dCol, Ref* found) const;
  void landAfterReplay(const Ref& at);                 // cursor after undo or redo
  // The face the grid draws a value in.
  FaceSlot faceFor(FaceRole role, bool bold = false) const;

  // ---- Commands and settings (commands.cpp) ----
  void exCommand(const std::string& text);
  void applySetting(const std::string& text);
  void recalcNow(bool full);

  // ---- Console (console.cpp) ----
  void consoleSay(ConsoleLine::Kind kind, const std::string& text);
  void consoleSayBlock(ConsoleLine::Kind kind, const std::string& text);
  void openConsole(Lang lang);
  void hideConsole();
  int consoleVisibleLines() const;
  void consoleSubmit();
  void copyNotesToConsole();
  void drawConsole();

  // ---- Chrome, menus, help, mouse (chrome.cpp, menus.cpp, help.cpp, mouse.cpp) ----
  void drawMasthead();
  void drawFormulaBar();
  void drawStatusBar();
  void drawMenus();
  void drawHelp();
  void menuTitleRect(int menu, float* x, float* w);
  void menuDropRect(int menu, float* x, float* y, float* w, float* h, float* itemHeight);
  int menuItemAtPoint(float x, float y);
  int menuTitleAtPoint(float x, float y);
  void runMenuAction(int action);
  void onMouseDown(const Event& event);
  // The numeric cells of the selected range, counted again only when the
  // selection or the sheet has changed since the last count.
  struct SelectionStats {
    Ref from, to;
    uint64_t revision = 0;
    bool valid = false;
    int64_t count = 0;
    double sum = 0;
    uint64_t scans = 0;  // how many times the cells were counted
  };
  const SelectionStats& selectionStats();

  // ---- Files, dialogs and clipboard (files.cpp) ----
  bool confirmDiscard(const std::string& keyName);
  void newSheet();
  void openDialog();
  void saveDialog();
  void pdfDialog();
  // Asks for a path; the loop acts on the answer by kind.
  void requestDialog(int kind, bool save, const std::vector<DialogFilter>& filters, const std::string& proposed);
  static void dialogCallback(void* userdata, const std::string& path);
  void doOpen(const std::string& path);
  bool doSave(const std::string& path);  // true when the file was written
  void doExportPdf(const std::string& path);
  void copyToClipboard(bool cut, bool values);
  void pasteFromClipboard();
  void rememberCopy(const Range& range, std::string text, bool moves);
  // The other dialogs of the File menu and ":import".
  void importDialog();
  void exportDialog(bool formulas);
  void openExcelDialog();  // the caller asks confirmDiscard("Open Excel") first
  void saveExcelDialog();
  // The loop's hand-over: acts on a dialog's answer by kind.
  void actOnDialog(int kind, const std::string& path);
  // Delimited text read into the sheet at the cursor as one undo step;
  // false with the importer's message.
  bool doImport(const std::string& path, std::string* err);
  // ":wq", ":x": saves (asking for a path when there is none) and ends the
  // loop only once the file was written.
  void writeAndQuit(const std::string& path);
  // The window's close button, and a quit request from outside (a signal):
  // unsaved work is confirmed, or kept for the next start.
  void onCloseRequest();
  void onQuitRequest();
  // The sheet has changes not in its file, or a cell edit holds typed text.
  bool hasUnsavedWork() const;
  // After a sheet was opened or emptied: cursor, selection, scroll and undo back to the start.
  void resetView();
  // Writes the block's non-empty inputs with their top-left at origin as one
  // undo step; returns how many cells were written.
  int placeBlock(const Sheet& block, const Ref& origin);

  // ---- Kept work (keep.cpp) ----
  // Unsaved work is kept in a file of this session's own where the next
  // start offers it: at once at a quit from outside (a signal, a lost
  // display), and every minute while the sheet has changes, put together in
  // slices between frames and written in the background.
  std::string keptPath() const;
  bool isKeptWork(const std::string& path) const;
  // A quit from outside: the open edit is entered and the sheet written now.
  void keepNow();
  static void keepAtDisplayLoss(void* app);  // keepNow, from the platform's last word
  void keepStep();  // the loop's share of the minute's keep
  // Kept files of sessions that are gone, oldest first.
  std::vector<std::string> keptWorkElsewhere() const;
  void announceKeptWork();  // at start-up
  void recoverKeptWork();   // ":recover": the newest kept work, opened
  // The sheet was saved: this session's own kept file, and the one it was
  // recovered from, hold nothing the sheet's file does not.
  void dropKeptWork();
  // The sheet was discarded or replaced: this session's kept file goes.
  void dropOwnKeep();

  // ---- State ----
  // Window and drawing
  Window window;  // the window and its renderer, owned together
  TextEngine text;  // after window: destroyed first, while the renderer lives
  std::vector<Vertex> vertices;  // pending glyph quads
  GridRegion drawnRegion;        // the pane drawRegion is drawing
  std::vector<int> indices;
  std::unordered_map<std::string, Texture> plotTextures;  // by plot file path; invalid: unreadable
  int outputWidth = 0, outputHeight = 0;
  float scale = 1;         // displayScale * zoom
  float displayScale = 1;  // 0.5 to 8
  float zoom = 1;          // 0.25 to 4
  float mouseScale = 1;    // output pixels per window coordinate
  float rowPx = 26, baselinePx = 18, menuBarHeight = 30, formulaBarHeight = 30, headerHeight = 22;
  float rowHeaderWidth = 54, statusBarHeight = 26, consoleHeight = 0;
  // Scroll offsets of the scrolling pane, never negative; double because a
  // million rows run past what a float holds to the pixel.
  double scrollX = 0, scrollY = 0;

  // Document
  Config config;
  Kernels kernels;  // before sheet: the sheet points at it
  Sheet sheet;

  // Cursor, selection and editing
  Ref cursor, anchor;
  // The block last copied here: a paste of the same clipboard text moves
  // its formulas by the distance moved (a cut's and a values copy's stay).
  struct CopiedBlock {
    std::string text;                 // what went onto the clipboard
    std::vector<std::string> inputs;  // rows x cols, row-major
    int32_t rows = 0, cols = 0;
    Ref from;
    bool moves = false;
  };
  CopiedBlock copied;
  int mode = kModeNormal;
  std::string editText;
  size_t editCaret = 0;
  Ref editRef;
  std::vector<EditStep> undoStack, redoStack;
  EditStep pendingStep;
  bool stepOpen = false;

  // Command line
  bool commandActive = false;
  char commandPrompt = ':';
  std::string commandText;
  std::string searchText;    // the last search; F3 repeats it
  bool searchMarks = false;  // matches in view are marked (until Escape)
  size_t commandCaret = 0;
  std::vector<std::string> commandHistory;  // at most 200
  int commandHistoryIndex = -1;             // -1: not browsing

  // Console and help
  bool consoleVisible = false;
  bool helpVisible = false;
  bool helpFunctions = false;
  Lang consoleLang = Lang::R;
  std::vector<ConsoleLine> consoleLines;  // at most 2000
  std::string consoleInput;
  size_t consoleCaret = 0;
  std::vector<std::string> consoleHistory;  // at most 300
  int consoleHistoryIndex = -1;
  int consoleScroll = 0;
  size_t consoleNotesSeen = 0;
  bool working = false;

  // Menus and mouse
  int openMenu = -1, hoverItem = -1;
  int drag = kDragNone;
  float dragStart = 0, dragStartSize = 0;
  int32_t dragFirst = 0, dragLast = 0;
  SelectionStats stats;

  // Messages and files
  std::string status;
  uint64_t statusUntil = 0;
  bool discardArmed = false;
  uint64_t discardUntil = 0;
  std::string discardKey;  // the key that armed it: only a second press of the same key discards
  std::string prefDir;  // ends in a separator, or empty
  Mutex dialogMutex;
  std::string dialogPath;
  int dialogKind = kDialogOpen;
  bool dialogPending = false;
  bool dialogOpen = false;  // main thread: a dialog was shown and its answer not yet taken
  std::string session;        // this instance's name: its kept work, its plots
  std::string recoveredFrom;  // the kept-work file the open sheet came from
  SheetTextSlices keepSlices;
  bool keepSlicing = false;      // a keep is being put together
  uint64_t keepContent = 0;      // the sheet's contentRevision the keep is made of
  uint64_t keptContent = 0;      // the contentRevision last written to the kept file
  uint64_t nextKeepMs = 0;       // no keep before this time
  BackgroundWrite keepWrite;
  bool keptAtQuit = false;       // the kept file stays for the next start

  // Start-up mark
  uint64_t splashStart = 0, splashEnd = 0;  // splashEnd 0: not showing
  std::vector<SplashRune> splashRunes;
  bool running = true;

  // Frames: a frame is drawn when something visible changed or is timed.
  bool redraw = true;           // something changed since the last frame
  bool statusShown = false;     // the last frame showed a note still timed
  uint64_t framesDrawn = 0;
  bool captureFrame = false;    // tests: keep the next frame's pixels
  std::vector<uint8_t> frame;   // RGBA, outputWidth x outputHeight
  int frameWidth = 0, frameHeight = 0;

 private:
  bool platformStarted_ = false;
  // Where the pending step already holds a record for a column or row, or a
  // cell: a step over a whole column records each once without a search.
  std::unordered_map<uint64_t, size_t> pendingSizes_, pendingAttrs_;
  bool shutDown_ = false;
};

}  // namespace quern
