/*
 * Translates the window library's events into the program's Event, drops the kinds it ignores, and
 * turns a hang-up signal into a quit request. The signal handler only sets a flag, and waitEvent
 * and pollEvent check that flag before reading the queue, so a hang-up is reported ahead of queued
 * events. The push functions build library events and put them on the same queue, so injected
 * input takes the same path as real input. keyOf and codeOf map between the two key sets through
 * one table.
 */
#include "platform/events.h"

#include <SDL3/SDL.h>
#include <signal.h>

#include <csignal>
#include <deque>

namespace quern {
namespace {

// The terminal that started the program went away. The window library turns
// a termination or interrupt signal into a quit request; a hang-up must be
// one too, or it ends the program with the work unkept. A handler may only
// raise a flag: the next wait or poll turns it into the request.
volatile std::sig_atomic_t hangupSeen = 0;

extern "C" void onHangup(int) { hangupSeen = 1; }

// Clears the flag as it reports it, so one hang-up yields one Quit. The output is reset so no
// field of an earlier event lingers.
bool takeHangup(Event* out) {
  if (!hangupSeen) return false;
  hangupSeen = 0;
  *out = Event{};
  out->kind = Event::Kind::Quit;
  return true;
}

struct KeyName {
  SDL_Keycode code;
  Key key;
};

const KeyName kKeys[] = {
    {SDLK_ESCAPE, Key::Escape},     {SDLK_RETURN, Key::Enter},         {SDLK_KP_ENTER, Key::KeypadEnter},
    {SDLK_BACKSPACE, Key::Backspace}, {SDLK_DELETE, Key::Delete},      {SDLK_TAB, Key::Tab},
    {SDLK_HOME, Key::Home},         {SDLK_END, Key::End},              {SDLK_PAGEUP, Key::PageUp},
    {SDLK_PAGEDOWN, Key::PageDown}, {SDLK_LEFT, Key::Left},            {SDLK_RIGHT, Key::Right},
    {SDLK_UP, Key::Up},             {SDLK_DOWN, Key::Down},            {SDLK_F1, Key::F1},
    {SDLK_F2, Key::F2}, {SDLK_F3, Key::F3},             {SDLK_MINUS, Key::Minus},          {SDLK_KP_MINUS, Key::KeypadMinus},
    {SDLK_EQUALS, Key::Equals},     {SDLK_KP_PLUS, Key::KeypadPlus},   {SDLK_0, Key::Num0},
    {SDLK_KP_0, Key::Keypad0},      {SDLK_SLASH, Key::Slash},          {SDLK_QUESTION, Key::Question},
};

Key keyOf(SDL_Keycode code) {
  // Letters are not in the table because both enums keep A to Z contiguous and the offset carries
  // over: SDLK_C is SDLK_A plus 2, giving Key::A plus 2, which is Key::C.
  if (code >= SDLK_A && code <= SDLK_Z) return Key(int(Key::A) + int(code - SDLK_A));
  for (const KeyName& k : kKeys)
    if (k.code == code) return k.key;
  return Key::Other;
}

SDL_Keycode codeOf(Key key) {
  // Reverse of keyOf: Key::Other, or any key missing from kKeys, gives SDLK_UNKNOWN.
  if (key >= Key::A && key <= Key::Z) return SDL_Keycode(SDLK_A + (int(key) - int(Key::A)));
  for (const KeyName& k : kKeys)
    if (k.key == key) return k.code;
  return SDLK_UNKNOWN;
}

// Sets only the left-hand bits; setMods tests the masks covering both sides, so a pushed modifier
// reads back as set.
SDL_Keymod modsOf(bool ctrl, bool shift, bool alt) {
  SDL_Keymod m = SDL_KMOD_NONE;
  if (ctrl) m |= SDL_KMOD_LCTRL;
  if (shift) m |= SDL_KMOD_LSHIFT;
  if (alt) m |= SDL_KMOD_LALT;
  return m;
}

void setMods(Event* e, SDL_Keymod m) {
  e->ctrl = (m & SDL_KMOD_CTRL) != 0;
  e->shift = (m & SDL_KMOD_SHIFT) != 0;
  e->alt = (m & SDL_KMOD_ALT) != 0;
}

// False for events the program ignores.
bool translate(const SDL_Event& in, Event* out) {
  *out = Event{};
  // The output was reset above, so fields belonging to other kinds stay at their defaults. Several
  // different window changes collapse into the single Redraw kind.
  switch (in.type) {
    case SDL_EVENT_QUIT:
      out->kind = Event::Kind::Quit;
      return true;
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      out->kind = Event::Kind::CloseRequest;
      return true;
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
      out->kind = Event::Kind::DisplayScale;
      return true;
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_SHOWN:
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_RESTORED:
    case SDL_EVENT_WINDOW_MAXIMIZED:
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
      out->kind = Event::Kind::Redraw;
      return true;
    case SDL_EVENT_KEY_DOWN:
      out->kind = Event::Kind::KeyDown;
      out->key = keyOf(in.key.key);
      setMods(out, in.key.mod);
      out->repeat = in.key.repeat;
      return true;
    case SDL_EVENT_TEXT_INPUT:
      out->kind = Event::Kind::TextInput;
      // A null text pointer becomes an empty string rather than being read.
      out->text = in.text.text ? in.text.text : "";
      return true;
    case SDL_EVENT_MOUSE_MOTION:
      out->kind = Event::Kind::MouseMotion;
      out->x = in.motion.x;
      out->y = in.motion.y;
      return true;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      out->kind = in.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? Event::Kind::MouseDown : Event::Kind::MouseUp;
      out->x = in.button.x;
      out->y = in.button.y;
      out->button = in.button.button;
      out->clicks = in.button.clicks;
      // Button and wheel events take their modifiers from the current keyboard state, which
      // pushMouseDown and pushWheel set before queuing.
      setMods(out, SDL_GetModState());
      return true;
    case SDL_EVENT_MOUSE_WHEEL:
      out->kind = Event::Kind::Wheel;
      out->x = in.wheel.x;
      out->y = in.wheel.y;
      // A flipped wheel is negated so the signs mean the same direction either way: y = 1 flipped
      // is reported as -1.
      if (in.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        out->x = -out->x;
        out->y = -out->y;
      }
      setMods(out, SDL_GetModState());
      return true;
    default:
      return false;
  }
}

void push(SDL_Event& e) {
  // Gives the synthetic event the current time rather than the zero it was built with.
  e.common.timestamp = SDL_GetTicksNS();
  SDL_PushEvent(&e);
}

}  // namespace

void catchHangup() {
#if defined(SIGHUP)
  // The disposition is read first, so any handler already installed is also left in place, not
  // only an ignored signal.
  struct sigaction old;
  // Started with hang-ups ignored (nohup): they stay ignored.
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction action = {};
  action.sa_handler = onHangup;
  action.sa_flags = SA_RESTART;  // a read or write under way goes on, not fails with EINTR
  // No other signal is blocked while the handler runs, since it only writes the flag.
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
#endif
}

bool waitEvent(Event* event, int timeoutMs) {
  if (takeHangup(event)) return true;
  // A negative timeout counts as 0: end equals now, so the loop only polls.
  uint64_t end = SDL_GetTicks() + uint64_t(timeoutMs < 0 ? 0 : timeoutMs);
  SDL_Event e;
  for (;;) {
    // Recomputed on each pass because ignored events use up part of the wait. Once the time is
    // spent the queue is only polled, draining ignored events without blocking.
    int64_t left = int64_t(end) - int64_t(SDL_GetTicks());
    bool got = left > 0 ? SDL_WaitEventTimeout(&e, int32_t(left)) : SDL_PollEvent(&e);
    // With no event, a hang-up that arrived during the wait is still reported.
    if (!got) return takeHangup(event);
    if (translate(e, event)) return true;
  }
}

bool pollEvent(Event* event) {
  if (takeHangup(event)) return true;
  SDL_Event e;
  // Ignored events are discarded until one translates or the queue is empty.
  while (SDL_PollEvent(&e))
    if (translate(e, event)) return true;
  return false;
}

void pushQuit() {
  SDL_Event e{};
  e.type = SDL_EVENT_QUIT;
  push(e);
}

void pushCloseRequest() {
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
  push(e);
}

void pushKey(Key key, bool ctrl, bool shift, bool alt, bool repeat) {
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_DOWN;
  e.key.key = codeOf(key);
  e.key.mod = modsOf(ctrl, shift, alt);
  e.key.repeat = repeat;
  e.key.down = true;
  push(e);
}

void pushText(const std::string& utf8) {
  // The event carries a pointer that must stay valid until the event is read;
  // keep the last few injected texts alive here.
  static std::deque<std::string> kept;
  kept.push_back(utf8);
  // Holds at most 1024 texts, so each event must be read before 1024 more are pushed.
  if (kept.size() > 1024) kept.pop_front();
  SDL_Event e{};
  e.type = SDL_EVENT_TEXT_INPUT;
  e.text.text = kept.back().c_str();
  push(e);
}

void pushMouseMotion(float x, float y) {
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_MOTION;
  e.motion.x = x;
  e.motion.y = y;
  push(e);
}

void pushMouseDown(float x, float y, int button, int clicks, bool shift) {
  // The modifier state stays as set after the event is read, until something sets it again.
  SDL_SetModState(modsOf(false, shift, false));
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  e.button.x = x;
  e.button.y = y;
  e.button.button = uint8_t(button);
  e.button.clicks = uint8_t(clicks);
  e.button.down = true;
  push(e);
}

void pushMouseUp(float x, float y, int button) {
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_BUTTON_UP;
  e.button.x = x;
  e.button.y = y;
  e.button.button = uint8_t(button);
  e.button.clicks = 1;
  push(e);
}

void pushWheel(float x, float y, bool ctrl, bool shift) {
  // Alt is always cleared here; only ctrl and shift can be injected for a wheel.
  SDL_SetModState(modsOf(ctrl, shift, false));
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_WHEEL;
  e.wheel.x = x;
  e.wheel.y = y;
  // Normal direction, so translate keeps the signs of the amounts as given.
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  push(e);
}

void pushDisplayScaleChanged() {
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED;
  push(e);
}

}  // namespace quern

namespace quern {

// Uses the exposed event, one of the window events that translate maps to Redraw.
void pushRedraw() {
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_EXPOSED;
  push(e);
}

}  // namespace quern
