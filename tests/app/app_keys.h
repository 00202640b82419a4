// Typing into the running App as a user would: text, keys and ":" lines,
// each followed by one loop pass.
#pragma once

#include <string>

#include "app/app_harness.h"
#include "support/refs.h"

namespace quern::testing {

class AppKeys : public AppHarness {
 protected:
  void type(const std::string& text) {
    pushText(text);
    pass();
  }
  void key(Key k, bool ctrl = false, bool shift = false) {
    pushKey(k, ctrl, shift);
    pass();
  }
  // Types text into the cursor's cell and commits it with Enter.
  void enter(const std::string& text) {
    type(text);
    key(Key::Enter);
  }
  void queueEnter(const std::string& text) {
    pushText(text);
    pushKey(Key::Enter);
  }
  void queueCommand(const std::string& line) {
    pushText(":");
    pushText(line);
    pushKey(Key::Enter);
  }
  // Moves the cursor with a bare reference on the command line.
  void go(const std::string& ref) { command(ref); }
  // Runs one ":" line; returns the note it left.
  std::string command(const std::string& line) {
    queueCommand(line);
    pass();
    return app().status;
  }
  std::string input(const std::string& ref) { return app().sheet.input(at(ref)); }
  std::string cursorName() { return refName(app().cursor); }
  std::string anchorName() { return refName(app().anchor); }
};

}  // namespace quern::testing
