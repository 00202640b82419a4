// The ":" command line's commands, the ":set" settings and recalculation.
#include "app/app.h"

namespace quern {

void App::exCommand(const std::string& line) {
  std::string text = trimCopy(line);
  if (text.empty()) return;
  size_t space = text.find(' ');
  std::string word = text.substr(0, space);
  if (word == "q!" || word == "quit!") {
    running = false;
  } else if (word == "q" || word == "quit") {
    if (sheet.dirty)
      note("unsaved changes -- :q! to discard, :wq to save");
    else
      running = false;
  } else {
    note(":" + word + " is not available yet");
  }
}

void App::applySetting(const std::string& setting) {
  std::string s = trimCopy(setting);
  if (s == "zen" || s == "nozen") {
    config.zen = s == "zen";
    config.save(prefFile("quern-sheets.cfg"));
    note(s);
    return;
  }
  note("set " + s + " is not available yet");
}

void App::recalcNow(bool full) {
  if (full) kernels.invalidate();
  dropPlotTextures();
  sheet.recalc();
  note(full ? "recalculated, memo cleared" : "recalculated");
}

}  // namespace quern
