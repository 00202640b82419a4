// The keyboard: one table per mode and one for ctrl, each row naming its
// action, and the order in which a key meets them.
#include <algorithm>
#include <iterator>

#include "app/app.h"
#include "app/line_edit.h"
#include "app/reference.h"

namespace quern {

namespace {

// An action answers whether it used the key; an unused ctrl key falls
// through to the table of the current mode.
using KeyAction = bool (*)(App&, const Event&);

// One binding: the key and the action that runs for it.
struct KeyRow {
  Key key;
  KeyAction action;
};

// The first row whose key matches decides and nothing after it is tried, so a repeated key only
// reaches its first row; no match answers false, letting the caller go on.
bool runTable(const KeyRow* rows, size_t n, App& app, const Event& e) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i].key == e.key) return rows[i].action(app, e);
  return false;
}

// Takes the length from the array, so the tables need no count beside them.
template <size_t N>
bool runTable(const KeyRow (&rows)[N], App& app, const Event& e) {
  return runTable(rows, N, app, e);
}

bool editing(const App& app) { return app.mode == kModeEdit; }

// The grid's height with every bar and the header taken away, divided by the row height; rowPx
// below 1 counts as 1 to avoid dividing by zero. E.g. room 600 and rowPx 24 give 25 rows.
int pageRows(const App& app) {
  float room = float(app.outputHeight) - app.statusBarHeight - app.consoleHeight - app.menuBarHeight -
               app.formulaBarHeight - app.headerHeight;
  float per = std::max(app.rowPx, 1.0f);
  return std::max(1, int(room / per));
}

// ---- ctrl ----

bool zoomOut(App& a, const Event&) { a.setZoom(a.zoom / 1.1f); return true; }
bool zoomReset(App& a, const Event&) { a.setZoom(1); return true; }
// Each step multiplies or divides by 1.1, so in then out comes back to about the same zoom.
bool zoomIn(App& a, const Event&) { a.setZoom(a.zoom * 1.1f); return true; }

// Hides the console only when it is both visible and has the keys; otherwise opens it on the last
// language, which also brings focus back to it.
bool ctrlConsole(App& a, const Event&) {
  if (a.consoleVisible && a.mode == kModeConsole)
    a.hideConsole();
  else
    a.openConsole(a.consoleLang);
  return true;
}

// The key is consumed whether or not the discard is confirmed.
bool ctrlNew(App& a, const Event&) {
  if (a.confirmDiscard("ctrl N")) a.newSheet();
  return true;
}

bool ctrlOpen(App& a, const Event&) {
  if (a.confirmDiscard("ctrl O")) a.openDialog();
  return true;
}

bool ctrlPrint(App& a, const Event&) { a.pdfDialog(); return true; }
bool ctrlQuit(App& a, const Event&) {
  if (a.confirmDiscard("ctrl Q")) a.running = false;
  return true;
}
// Shift is passed on to recalcNow.
bool ctrlRecalc(App& a, const Event& e) { a.recalcNow(e.shift); return true; }

// A cell being edited is committed first so the save includes it; shift, or a sheet with no path
// yet, asks for a path.
bool ctrlSave(App& a, const Event& e) {
  if (editing(a)) a.commitEdit(0, 0);
  if (!e.shift && !a.sheet.path.empty())
    a.doSave(a.sheet.path);
  else
    a.saveDialog();
  return true;
}

// Ctrl shift Z toggles zen even while editing; plain ctrl Z during an edit is consumed without
// undoing anything.
bool ctrlUndo(App& a, const Event& e) {
  if (e.shift) {
    a.applySetting(a.config.zen ? "nozen" : "zen");
    return true;
  }
  if (editing(a)) return true;  // the edit continues
  if (!a.undo()) a.note("nothing to undo");
  return true;
}

// Answering false while editing passes the key to the edit table, where only V has a row, so ctrl
// A, C, X, Y and D then do nothing.
bool ctrlSelectAll(App& a, const Event&) {
  if (editing(a)) return false;
  a.selectAll();
  return true;
}

bool ctrlCopy(App& a, const Event& e) {
  if (editing(a)) return false;
  a.copyToClipboard(false, e.shift);
  return true;
}

bool ctrlCut(App& a, const Event&) {
  if (editing(a)) return false;
  a.copyToClipboard(true, false);
  return true;
}

bool ctrlPaste(App& a, const Event&) {
  if (editing(a)) return false;  // the editor's own paste
  a.pasteFromClipboard();
  return true;
}

bool ctrlRedo(App& a, const Event&) {
  if (editing(a)) return false;
  if (!a.redo()) a.note("nothing to redo");
  return true;
}

// Fill, find and replace only act in normal mode; elsewhere the key falls through to the mode's
// table.
bool ctrlFill(App& a, const Event& e) {
  if (editing(a) || a.mode != kModeNormal) return false;
  a.fillSelection(e.shift);
  return true;
}

bool ctrlFind(App& a, const Event&) {
  if (editing(a) || a.mode != kModeNormal) return false;
  a.openSearchLine();
  return true;
}

// Opens the command line already holding "s/", caret after it, ready for the old text.
bool ctrlReplace(App& a, const Event&) {
  if (editing(a) || a.mode != kModeNormal) return false;
  a.openCommandLine();
  a.commandText = "s/";
  a.commandCaret = a.commandText.size();
  return true;
}

bool ctrlClearConsoleInput(App& a, const Event&) {
  if (a.mode != kModeConsole) return false;
  a.consoleInput.clear();
  a.consoleCaret = 0;
  return true;
}

// Minus and keypad minus both zoom out, 0 and keypad 0 reset, equals and keypad plus zoom in.
const KeyRow kCtrlKeys[] = {
    {Key::Minus, zoomOut},       {Key::KeypadMinus, zoomOut}, {Key::Num0, zoomReset},
    {Key::Keypad0, zoomReset},   {Key::Equals, zoomIn},       {Key::KeypadPlus, zoomIn},
    {Key::L, ctrlConsole},       {Key::N, ctrlNew},           {Key::O, ctrlOpen},
    {Key::P, ctrlPrint},         {Key::Q, ctrlQuit},          {Key::R, ctrlRecalc},
    {Key::S, ctrlSave},          {Key::Z, ctrlUndo},          {Key::A, ctrlSelectAll},
    {Key::C, ctrlCopy},          {Key::X, ctrlCut},           {Key::V, ctrlPaste},
    {Key::Y, ctrlRedo},          {Key::U, ctrlClearConsoleInput}, {Key::D, ctrlFill},
    {Key::F, ctrlFind},          {Key::H, ctrlReplace},
};

// ---- command line ----

LineEdit commandLine(App& a) { return LineEdit{&a.commandText, &a.commandCaret}; }

bool cmdEscape(App& a, const Event&) { a.closeCommandLine(); return true; }

// Backspace with the caret at the start closes the command line instead of deleting.
bool cmdBackspace(App& a, const Event&) {
  if (a.commandCaret == 0)
    a.closeCommandLine();
  else
    commandLine(a).backspace();
  return true;
}

// The text is copied before closeCommandLine clears it; history keeps at most 200 lines, and a '/'
// prompt sends the line to search instead of the command runner.
bool cmdEnter(App& a, const Event&) {
  std::string line = a.commandText;
  a.closeCommandLine();
  historyAdd(&a.commandHistory, line, 200);
  if (a.commandPrompt == '/')
    a.searchFor(line);
  else
    a.exCommand(line);
  return true;
}

bool cmdDelete(App& a, const Event&) { commandLine(a).del(); return true; }
bool cmdHome(App& a, const Event&) { commandLine(a).home(); return true; }
bool cmdEnd(App& a, const Event&) { commandLine(a).end(); return true; }
bool cmdLeft(App& a, const Event&) { commandLine(a).left(); return true; }
bool cmdRight(App& a, const Event&) { commandLine(a).right(); return true; }

bool cmdUp(App& a, const Event&) {
  historyUp(a.commandHistory, &a.commandHistoryIndex, &a.commandText, &a.commandCaret);
  return true;
}

bool cmdDown(App& a, const Event&) {
  historyDown(a.commandHistory, &a.commandHistoryIndex, &a.commandText, &a.commandCaret);
  return true;
}

// These keys act on the command line; stageCommandLine swallows every other key while it is open.
const KeyRow kCommandKeys[] = {
    {Key::Escape, cmdEscape}, {Key::Backspace, cmdBackspace}, {Key::Enter, cmdEnter},
    {Key::KeypadEnter, cmdEnter}, {Key::Delete, cmdDelete}, {Key::Home, cmdHome},
    {Key::End, cmdEnd},       {Key::Left, cmdLeft},           {Key::Right, cmdRight},
    {Key::Up, cmdUp},         {Key::Down, cmdDown},
};

// ---- normal mode ----

bool normalClear(App& a, const Event&) { a.clearSelection(); return true; }
// Tab moves one column right, shift tab one left, without extending the selection.
bool normalTab(App& a, const Event& e) { a.moveBy(0, e.shift ? -1 : 1, false); return true; }
bool normalEdit(App& a, const Event&) { a.beginEdit(false); return true; }

bool normalFindNext(App& a, const Event& e) {
  a.findNext(e.shift ? -1 : 1);
  return true;
}

// One effect per press, in this order: hide search marks, then shrink the selection to the cursor,
// then hide the console.
bool normalEscape(App& a, const Event&) {
  if (a.searchMarks)
    a.searchMarks = false;
  else if (a.cursor.row != a.anchor.row || a.cursor.col != a.anchor.col)
    a.anchor = a.cursor;
  else if (a.consoleVisible)
    a.hideConsole();
  return true;
}

bool normalHome(App& a, const Event& e) {
  Ref to = a.cursor;
  to.col = 0;
  if (e.ctrl) to.row = 0;
  a.moveTo(to, e.shift);
  return true;
}

// Goes to the last used column (column 0 on an empty sheet); with ctrl, to the last used row as
// well.
bool normalEnd(App& a, const Event& e) {
  Ref to = a.cursor;
  to.col = std::max(a.sheet.usedCols - 1, 0);
  if (e.ctrl) to.row = std::max(a.sheet.usedRows - 1, 0);
  a.moveTo(to, e.shift);
  return true;
}

bool normalPageUp(App& a, const Event& e) { a.moveBy(-pageRows(a), 0, e.shift); return true; }
bool normalPageDown(App& a, const Event& e) { a.moveBy(pageRows(a), 0, e.shift); return true; }

// Ctrl jumps to the edge of the data, plain arrows move one cell; shift extends the selection in
// both.
bool arrow(App& a, const Event& e, int dRow, int dCol) {
  if (e.ctrl)
    a.jumpToEdge(dRow, dCol, e.shift);
  else
    a.moveBy(dRow, dCol, e.shift);
  return true;
}

bool normalLeft(App& a, const Event& e) { return arrow(a, e, 0, -1); }
bool normalRight(App& a, const Event& e) { return arrow(a, e, 0, 1); }
bool normalUp(App& a, const Event& e) { return arrow(a, e, -1, 0); }
bool normalDown(App& a, const Event& e) { return arrow(a, e, 1, 0); }

// Letters and symbols are not here: in normal mode they arrive as text through onText.
const KeyRow kNormalKeys[] = {
    {Key::Backspace, normalClear}, {Key::Delete, normalClear},   {Key::Tab, normalTab},
    {Key::Enter, normalEdit},      {Key::KeypadEnter, normalEdit}, {Key::F2, normalEdit},
    {Key::F3, normalFindNext},
    {Key::Escape, normalEscape},   {Key::Home, normalHome},       {Key::End, normalEnd},
    {Key::PageUp, normalPageUp},   {Key::PageDown, normalPageDown}, {Key::Left, normalLeft},
    {Key::Right, normalRight},     {Key::Up, normalUp},           {Key::Down, normalDown},
};

// ---- editing a cell ----

LineEdit cellEditor(App& a) { return LineEdit{&a.editText, &a.editCaret}; }

bool editBackspace(App& a, const Event&) { cellEditor(a).backspace(); return true; }
bool editDelete(App& a, const Event&) { cellEditor(a).del(); return true; }
bool editTab(App& a, const Event& e) { a.commitEdit(0, e.shift ? -1 : 1); return true; }
bool editEnter(App& a, const Event& e) { a.commitEdit(e.shift ? -1 : 1, 0); return true; }
bool editDown(App& a, const Event&) { a.commitEdit(1, 0); return true; }
bool editUp(App& a, const Event&) { a.commitEdit(-1, 0); return true; }
bool editEscape(App& a, const Event&) { a.abandonEdit(); return true; }
bool editHome(App& a, const Event&) { cellEditor(a).home(); return true; }
bool editEnd(App& a, const Event&) { cellEditor(a).end(); return true; }
bool editLeft(App& a, const Event&) { cellEditor(a).left(); return true; }
bool editRight(App& a, const Event&) { cellEditor(a).right(); return true; }

// V reaches this table only when ctrl is held; a typed v arrives as text. Only the clipboard's
// first line goes in, up to the first CR or LF, or all of it when there is none.
bool editPaste(App& a, const Event& e) {
  if (!e.ctrl) return false;
  std::string clip = clipboardText();
  clip = clip.substr(0, clip.find_first_of("\r\n"));
  cellEditor(a).insert(clip);
  return true;
}

const KeyRow kEditKeys[] = {
    {Key::Backspace, editBackspace}, {Key::Delete, editDelete}, {Key::Tab, editTab},
    {Key::Enter, editEnter},         {Key::KeypadEnter, editEnter}, {Key::Down, editDown},
    {Key::Up, editUp},               {Key::Escape, editEscape},  {Key::Home, editHome},
    {Key::End, editEnd},             {Key::Left, editLeft},      {Key::Right, editRight},
    {Key::V, editPaste},
};

// ---- console input ----

LineEdit consoleLine(App& a) { return LineEdit{&a.consoleInput, &a.consoleCaret}; }

bool consoleEnter(App& a, const Event&) { a.consoleSubmit(); return true; }
// Escape hands the keys back to the grid but leaves the console shown.
bool consoleEscape(App& a, const Event&) { a.mode = kModeNormal; return true; }
bool consoleBackspace(App& a, const Event&) { consoleLine(a).backspace(); return true; }
bool consoleDelete(App& a, const Event&) { consoleLine(a).del(); return true; }
bool consoleHome(App& a, const Event&) { consoleLine(a).home(); return true; }
bool consoleEnd(App& a, const Event&) { consoleLine(a).end(); return true; }
bool consoleLeft(App& a, const Event&) { consoleLine(a).left(); return true; }
bool consoleRight(App& a, const Event&) { consoleLine(a).right(); return true; }

bool consoleUp(App& a, const Event&) {
  historyUp(a.consoleHistory, &a.consoleHistoryIndex, &a.consoleInput, &a.consoleCaret);
  return true;
}

bool consoleDown(App& a, const Event&) {
  historyDown(a.consoleHistory, &a.consoleHistoryIndex, &a.consoleInput, &a.consoleCaret);
  return true;
}

// Page up adds a screenful to consoleScroll, capped at the number of lines; page down takes one
// off, never below 0.
bool consolePageUp(App& a, const Event&) {
  a.consoleScroll = std::min(a.consoleScroll + a.consoleVisibleLines(), int(a.consoleLines.size()));
  return true;
}

bool consolePageDown(App& a, const Event&) {
  a.consoleScroll = std::max(a.consoleScroll - a.consoleVisibleLines(), 0);
  return true;
}

const KeyRow kConsoleKeys[] = {
    {Key::Enter, consoleEnter},     {Key::KeypadEnter, consoleEnter}, {Key::Escape, consoleEscape},
    {Key::Backspace, consoleBackspace}, {Key::Delete, consoleDelete}, {Key::Home, consoleHome},
    {Key::End, consoleEnd},         {Key::Left, consoleLeft},         {Key::Right, consoleRight},
    {Key::Up, consoleUp},           {Key::Down, consoleDown},         {Key::PageUp, consolePageUp},
    {Key::PageDown, consolePageDown},
};

// Any mode other than console and edit, the command mode included, uses the normal table; while
// the command line is open it never gets here.
bool modeTable(App& a, const Event& e) {
  switch (a.mode) {
    case kModeConsole: return runTable(kConsoleKeys, a, e);
    case kModeEdit: return runTable(kEditKeys, a, e);
    default: return runTable(kNormalKeys, a, e);
  }
}

// ---- the order a key meets the overlays and tables ----
// Each stage answers whether the key was consumed.

bool stageSplash(App& a, const Event&) {
  // Ends the splash on any key but never consumes it, so the key still acts.
  if (a.splashEnd != 0) a.splashEnd = 0;  // ends the mark; the key still acts
  return false;
}

// Any key closes an open menu; only Escape is consumed, any other key goes on to act.
bool stageMenu(App& a, const Event& e) {
  if (a.openMenu < 0) return false;
  a.openMenu = -1;
  a.hoverItem = -1;
  return e.key == Key::Escape;
}

// Any key closes the help; Escape, slash and question mark are consumed so they do not reopen or
// act, the rest go on.
bool stageHelp(App& a, const Event& e) {
  if (!a.helpVisible) return false;
  a.helpVisible = false;
  a.helpFunctions = false;
  return e.key == Key::Escape || e.key == Key::Slash || e.key == Key::Question;
}

// Comes before stageCtrl, so ctrl keys are ignored too while the command line is open.
bool stageCommandLine(App& a, const Event& e) {
  if (!a.commandActive) return false;
  runTable(kCommandKeys, a, e);
  return true;  // every other key is ignored
}

// A ctrl key no ctrl row uses, or one whose action declines it, goes on to the mode's table.
bool stageCtrl(App& a, const Event& e) { return e.ctrl && runTable(kCtrlKeys, a, e); }

// The order sets precedence: overlays first, then the command line, then ctrl, then the mode.
const KeyAction kKeyStages[] = {stageSplash, stageMenu, stageHelp, stageCommandLine, stageCtrl, modeTable};

}  // namespace

// Stops at the first stage that consumes the key.
void App::onKey(const Event& event) {
  for (KeyAction stage : kKeyStages)
    if (stage(*this, event)) return;
}

void App::openCommandLine() {
  commandActive = true;
  commandPrompt = ':';
  commandText.clear();
  commandCaret = 0;
  // -1 starts history browsing afresh for each new line.
  commandHistoryIndex = -1;
  mode = kModeCommand;
}

// The same line with a '/' prompt, which cmdEnter sends to search.
void App::openSearchLine() {
  openCommandLine();
  commandPrompt = '/';
}

void App::closeCommandLine() {
  commandActive = false;
  commandText.clear();
  commandCaret = 0;
  mode = kModeNormal;
}

// Typed text goes to whichever line has focus; in normal mode ':', '/' and '?' open the command
// line, search or help, and any other text starts an edit holding just that text, caret at its
// end.
void App::onText(const std::string& input) {
  if (input.empty()) return;
  if (commandActive) {
    LineEdit{&commandText, &commandCaret}.insert(input);
  } else if (mode == kModeConsole) {
    LineEdit{&consoleInput, &consoleCaret}.insert(input);
  } else if (mode == kModeEdit) {
    LineEdit{&editText, &editCaret}.insert(input);
  } else if (input == ":") {
    openCommandLine();
  } else if (input == "/") {
    openSearchLine();
  } else if (input == "?") {
    helpVisible = true;
  } else {
    beginEdit(true);
    editText = input;
    editCaret = editText.size();
  }
}

namespace {

// Names of the keys before the letters, in the order of Key.
const char* const kKeyNames[] = {
    "other",    "esc",     "enter",    "keypad enter", "backspace", "delete",   "tab",      "home",
    "end",      "page up", "page down", "left",        "right",     "up",       "down",     "F1",
    "F2",       "F3",      "-",       "keypad -", "=",            "keypad +",  "0",        "keypad 0", "/",
    "?",
};
// Keeps kKeyNames in step with Key: one name for each key before Key::A.
static_assert(std::size(kKeyNames) == size_t(Key::A), "a name for every key before the letters");

std::string keyName(Key key) {
  // Letters are taken to follow Key::A in order, so Key::A plus 2 is named "C".
  if (key >= Key::A) return std::string(1, char('A' + (int(key) - int(Key::A))));
  return kKeyNames[size_t(key)];
}

template <size_t N>
ReferenceRow bindingRow(const char* table, const char* prefix, const KeyRow (&rows)[N]) {
  std::string keys;
  for (const KeyRow& r : rows) {
    // A letter reaches a mode's table only with ctrl held: typed, it is text.
    std::string with = *prefix == '\0' && r.key >= Key::A ? "ctrl " : prefix;
    keys += (keys.empty() ? "" : ", ") + with + keyName(r.key);
  }
  return {table, keys, ""};
}

}  // namespace

// One row per table: its title and its keys joined by commas, with an empty last field.
std::vector<ReferenceRow> keyBindings() {
  return {
      bindingRow("with ctrl, anywhere", "ctrl ", kCtrlKeys),
      bindingRow("on the grid", "", kNormalKeys),
      bindingRow("editing a cell", "", kEditKeys),
      bindingRow("on the command line", "", kCommandKeys),
      bindingRow("in the console", "", kConsoleKeys),
  };
}

}  // namespace quern
