// Input events in the program's own terms: the window system's events are
// translated here so nothing above the platform layer names the library.
#pragma once

#include <cstdint>
#include <string>

namespace quern {

// The keys the window acts on; every other key arrives as Key::Other.
enum class Key : uint8_t {
  Other,
  Escape, Enter, KeypadEnter, Backspace, Delete, Tab, Home, End, PageUp, PageDown,
  Left, Right, Up, Down, F1, F2, F3,
  Minus, KeypadMinus, Equals, KeypadPlus, Num0, Keypad0, Slash, Question,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
};

// One input event, flattened: only the fields of its kind are meaningful.
struct Event {
  enum class Kind : uint8_t {
    None, Quit, DisplayScale, Redraw, KeyDown, TextInput, MouseMotion, MouseDown, MouseUp, Wheel,
    CloseRequest,  // the window's close button; Quit then comes only from outside (a signal)
  };
  Kind kind = Kind::None;
  Key key = Key::Other;          // KeyDown
  bool ctrl = false, shift = false, alt = false;  // KeyDown, Wheel, MouseDown
  bool repeat = false;           // KeyDown: auto-repeat
  std::string text;              // TextInput, UTF-8
  float x = 0, y = 0;            // mouse events: window coordinates; Wheel: the amounts
  int button = 0;                // MouseDown, MouseUp: 1 left, 2 middle, 3 right
  int clicks = 0;                // MouseDown
};

// Makes a hang-up signal (the terminal that started the program closed) a
// quit request, as the window library makes a termination request one.
void catchHangup();

// Waits up to timeoutMs for the next event (0: just looks). Events the
// program has no use for are dropped; false when none arrived in time.
bool waitEvent(Event* event, int timeoutMs);
bool pollEvent(Event* event);

// Test injection: puts a synthetic event on the queue as if it came from the
// window system. Wheel modifiers are taken from the keyboard state, which
// pushWheel sets for the duration.
void pushQuit();
void pushCloseRequest();  // as if the window's close button were pressed
void pushKey(Key key, bool ctrl = false, bool shift = false, bool alt = false, bool repeat = false);
void pushText(const std::string& utf8);
void pushMouseMotion(float x, float y);
void pushMouseDown(float x, float y, int button = 1, int clicks = 1, bool shift = false);
void pushMouseUp(float x, float y, int button = 1);
void pushWheel(float x, float y, bool ctrl = false, bool shift = false);
void pushDisplayScaleChanged();
void pushRedraw();  // as if the window were uncovered

}  // namespace quern
