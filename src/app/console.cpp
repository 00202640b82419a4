// The kernel console: a pane of lines talking to the kernels directly and
// showing the sheet's notes.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/palette.h"

namespace quern {

void App::consoleSay(ConsoleLine::Kind kind, const std::string& line) {
  consoleLines.push_back(ConsoleLine{kind, line});
  if (consoleLines.size() > 2000) consoleLines.erase(consoleLines.begin(), consoleLines.begin() + 1000);
  consoleScroll = 0;
}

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
  if (consoleLines.empty())
    consoleSay(ConsoleLine::Kind::Info, "the same session your formulas use -- esc returns to the grid");
  consoleSay(ConsoleLine::Kind::Info, std::string("-- ") + langName(lang) + " --");
}

void App::hideConsole() {
  consoleVisible = false;
  if (mode == kModeConsole) mode = kModeNormal;
}

int App::consoleVisibleLines() const {
  if (!consoleVisible) return 0;
  float pad = std::round(10 * scale);
  float step = std::round(1.3f * text.metrics[int(FaceSlot::Mono)].lineHeight);
  if (step <= 0) return 1;
  return std::max(1, int((consoleHeight - 2 * pad - 2 * step) / step));
}

void App::consoleSubmit() {
  std::string line = trimCopy(consoleInput);
  consoleInput.clear();
  consoleCaret = 0;
  consoleHistoryIndex = -1;
  if (line.empty()) return;
  consoleSay(ConsoleLine::Kind::Info, "the console cannot run code yet");
}

void App::copyNotesToConsole() {
  if (sheet.notes.size() < consoleNotesSeen) consoleNotesSeen = 0;
  for (size_t i = consoleNotesSeen; i < sheet.notes.size(); ++i) consoleSay(ConsoleLine::Kind::Info, sheet.notes[i]);
  consoleNotesSeen = sheet.notes.size();
}

void App::drawConsole() {
  copyNotesToConsole();
  float top = float(outputHeight) - statusBarHeight - consoleHeight;
  fillRect(0, top, float(outputWidth), consoleHeight, palette::kBackground);
  fillRect(0, top, float(outputWidth), 1, palette::kGridLine);
}

}  // namespace quern
