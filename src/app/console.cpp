// The kernel console: a pane of lines talking to the kernels directly and
// showing the sheet's notes.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/line_edit.h"
#include "app/palette.h"
#include "base/ascii.h"

namespace quern {

namespace {

// Picks a line's colour by the kind's numeric value as an index: Info 0 muted, Input 1 brass,
// Output 2 text, Error 3 blood. Any value past the table falls back to the text colour.
Color kindColor(ConsoleLine::Kind kind) {
  constexpr Color kColors[] = {palette::kMuted, palette::kBrass, palette::kText, palette::kBlood};
  size_t i = size_t(kind);
  return i < std::size(kColors) ? kColors[i] : palette::kText;
}

}  // namespace

void App::consoleSay(ConsoleLine::Kind kind, const std::string& line) {
  consoleLines.push_back(ConsoleLine{kind, line});
  // Past 2000 lines the oldest 1000 are erased in one go, so the erase runs once per thousand
  // lines rather than on every line. For example, the 2001st line leaves 1001.
  if (consoleLines.size() > 2000) consoleLines.erase(consoleLines.begin(), consoleLines.begin() + 1000);
  // Any new line snaps the view back to the newest lines.
  consoleScroll = 0;
}

// Splits on '\n' and strips a trailing '\r' from each piece, so CRLF output shows cleanly. An
// empty piece between two newlines still prints a blank line, but the text after the last newline
// prints only when it is non-empty: "a\nb\n" gives two lines, not three.
void App::consoleSayBlock(ConsoleLine::Kind kind, const std::string& block) {
  if (block.empty()) return;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    bool last = end == std::string::npos;
    std::string piece = block.substr(start, last ? std::string::npos : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (!last || !piece.empty()) consoleSay(kind, piece);
    if (last) break;
    start = end + 1;
  }
}

void App::openConsole(Lang lang) {
  consoleLang = lang;
  consoleVisible = true;
  mode = kModeConsole;
  consoleScroll = 0;
  // The usage hint is printed only while the log is empty.
  if (consoleLines.empty())
    consoleSay(ConsoleLine::Kind::Info, "the same session your formulas use -- esc returns to the grid");
  consoleSay(ConsoleLine::Kind::Info, std::string("-- ") + langName(lang) + " --");
}

void App::hideConsole() {
  consoleVisible = false;
  if (mode == kModeConsole) mode = kModeNormal;
}

// The lines that fit are the pane height less the top and bottom padding and two steps (the header
// and the input line), divided by the step. For example, height 300, pad 10 and step 20 give
// (300-20-40)/20 = 12. The result is at least 1, or 0 when the pane is hidden. The step check
// keeps the division off zero.
int App::consoleVisibleLines() const {
  if (!consoleVisible) return 0;
  float pad = std::round(10 * scale);
  float step = std::round(1.3f * text.metrics[int(FaceSlot::Mono)].lineHeight);
  if (step <= 0) return 1;
  return std::max(1, int((consoleHeight - 2 * pad - 2 * step) / step));
}

void App::consoleSubmit() {
  // The field and the history position are reset before any check, so a blank or refused line
  // still clears the input.
  std::string line = trimCopy(consoleInput);
  consoleInput.clear();
  consoleCaret = 0;
  consoleHistoryIndex = -1;
  if (line.empty()) return;
  // The line enters history before commands are recognised, so "clear" and language switches are
  // recalled too.
  historyAdd(&consoleHistory, line, 300);
  consoleSay(ConsoleLine::Kind::Input, std::string(langFunc(consoleLang)) + "> " + line);
  std::string lower = lowerAscii(line);
  // Commands are matched on a lower-cased copy, while the echoed and sent line keeps its case.
  if (lower == "clear" || lower == "cls") {
    consoleLines.clear();  // the sheet's note log stays
    return;
  }
  Lang lang;
  // A line that parses as a language name switches the console's language instead of going to a
  // kernel.
  if (parseLang(lower, &lang)) {
    consoleLang = lang;
    consoleSay(ConsoleLine::Kind::Info, std::string("-- ") + langName(lang) + " --");
    return;
  }
  // Only one request runs at a time: consoleRequest stays nonzero until consoleAnswer resets it. A
  // line typed meanwhile is echoed and kept in history but not sent.
  if (consoleRequest != 0) {
    consoleSay(ConsoleLine::Kind::Info, "-- the line before is still running: esc stops it --");
    return;
  }
  // The answer comes to the loop; "working" shows meanwhile.
  consoleRequest = kernels.askRaw(consoleLang, line);
  working = true;
}

// Clears the in-flight request, prints any captured output, then either the error text or the
// returned value. A result with no rows, no columns or not visible prints no value.
void App::consoleAnswer(const KernelResult& result) {
  consoleRequest = 0;
  working = false;
  redraw = true;
  consoleSayBlock(ConsoleLine::Kind::Output, result.output);
  if (!result.ok) {
    consoleSayBlock(ConsoleLine::Kind::Error, result.error);
    return;
  }
  if (result.rows <= 0 || result.cols <= 0 || !result.visible) return;
  int decimals = sheet.decimals;
  // Cells are read row-major at r*cols+c, so in a 2x3 result cell (1,2) is index 5. An index past
  // the cells given reads as an empty Value rather than out of bounds.
  auto cell = [&](size_t i) { return i < result.cells.size() ? result.cells[i] : Value(); };
  if (result.rows == 1 && result.cols == 1) {
    Value v = cell(0);
    // An empty single value prints nothing.
    if (!v.isEmpty()) consoleSay(ConsoleLine::Kind::Output, v.display(decimals));
    return;
  }
  // Column names, when given, head the rows on one line, joined by two spaces like the cells.
  if (!result.names.empty()) {
    std::string names;
    for (size_t i = 0; i < result.names.size(); ++i) names += (i ? "  " : "") + result.names[i];
    consoleSay(ConsoleLine::Kind::Info, names);
  }
  for (int r = 0; r < result.rows; ++r) {
    std::string row;
    for (int c = 0; c < result.cols; ++c)
      row += (c ? "  " : "") + cell(size_t(r) * size_t(result.cols) + size_t(c)).display(decimals);
    consoleSay(ConsoleLine::Kind::Output, row);
  }
}

// consoleNotesSeen counts the notes already copied, so only newer ones are added. If the note list
// has shrunk below that count, copying restarts from the first note.
void App::copyNotesToConsole() {
  if (sheet.notes.size() < consoleNotesSeen) consoleNotesSeen = 0;
  for (size_t i = consoleNotesSeen; i < sheet.notes.size(); ++i) consoleSay(ConsoleLine::Kind::Info, sheet.notes[i]);
  consoleNotesSeen = sheet.notes.size();
}

// Copies new notes first so they show in this frame. The pane sits directly above the status bar
// and holds three parts: a header (language, status word, right-aligned hint), the log lines, and
// the prompt with its edit line.
void App::drawConsole() {
  copyNotesToConsole();
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float pad = std::round(10 * scale);
  float step = std::round(1.3f * mono.lineHeight);
  float top = float(outputHeight) - statusBarHeight - consoleHeight;
  float right = float(outputWidth) - pad;
  bool focused = mode == kModeConsole;
  fillRect(0, top, float(outputWidth), consoleHeight, palette::kBackground);
  fillRect(0, top, float(outputWidth), 1, palette::kGridLine);

  float baseline = top + pad + mono.ascent;
  float nameEnd = pad + drawString(FaceSlot::Mono, pad, baseline, langName(consoleLang), palette::kBrass);
  drawString(FaceSlot::Mono, nameEnd + pad, baseline, working ? "working" : "console", palette::kMuted);
  const char* hint = focused ? "r / py / julia switches   clear   esc" : "ctrl L to focus";
  drawString(FaceSlot::Mono, right - measureString(FaceSlot::Mono, hint), baseline, hint, palette::kDim);
  flushGlyphs();

  int total = int(consoleLines.size());
  int end = std::max(total - consoleScroll, 0);
  int start = std::max(end - consoleVisibleLines(), 0);
  float y = baseline;
  for (int i = start; i < end; ++i) {
    // Each log line sits one step below the one before, starting a step under the header's
    // baseline.
    y += step;
    const ConsoleLine& line = consoleLines[size_t(i)];
    drawString(FaceSlot::Mono, pad, y, line.text, kindColor(line.kind));
  }
  flushGlyphs();

  // The input line's top sits one step plus half the padding above the pane's bottom.
  float inputTop = top + consoleHeight - step - pad / 2;
  float inputBase = inputTop + mono.ascent;
  std::string prompt = std::string(langFunc(consoleLang)) + "> ";
  float promptEnd = pad + drawString(FaceSlot::Mono, pad, inputBase, prompt, focused ? palette::kBrass : palette::kDim);
  float caretX = std::round(drawEditLine(FaceSlot::Mono, promptEnd + pad, inputBase, consoleInput, consoleCaret,
                                         focused ? palette::kText : palette::kMuted));
  // While scrolled back, a right-aligned "-N" on the input line tells how many newest lines are
  // out of view.
  if (consoleScroll > 0) {
    std::string back = "-" + std::to_string(consoleScroll);
    drawString(FaceSlot::Mono, right - measureString(FaceSlot::Mono, back), inputBase, back, palette::kEmber);
  }
  // Glyphs are batched until flushed while rectangles draw at once, so flushing here puts the text
  // under the caret drawn next.
  flushGlyphs();
  if (focused) {
    fillRect(caretX, inputTop + 2 * scale, std::max(scale, 1.0f), step - 4 * scale, palette::kEmber);
  }
}

}  // namespace quern
