#include "platform/system.h"

#include <SDL3/SDL.h>

namespace quern {

bool startPlatform() {
  // Headless output is the log itself, so messages go out without a level tag.
  // What headless modes use (log, paths, environment, clock) needs no
  // subsystem: SDL_Init(0) would only connect to the session bus, which costs
  // a command line run as much time as reading a small sheet.
  return SDL_SetLogPriorityPrefix(SDL_LOG_PRIORITY_INFO, "");
}

void stopPlatform() { SDL_Quit(); }

void logLine(const std::string& text) {
  static const bool plain = (SDL_SetLogPriorityPrefix(SDL_LOG_PRIORITY_INFO, ""), true);
  (void)plain;
  SDL_Log("%s", text.c_str());
}

std::string executableDirectory() {
  const char* base = SDL_GetBasePath();  // owned by SDL
  return base ? base : "";
}

std::string preferenceDirectory(const char* organisation, const char* application) {
  char* dir = SDL_GetPrefPath(organisation, application);
  if (!dir) return "";
  std::string out = dir;
  SDL_free(dir);
  return out;
}

bool createDirectory(const std::string& path) { return SDL_CreateDirectory(path.c_str()); }

std::string environmentValue(const char* name) {
  const char* v = SDL_GetEnvironmentVariable(SDL_GetEnvironment(), name);
  return v ? v : "";
}

bool hasEnvironmentValue(const char* name) {
  return SDL_GetEnvironmentVariable(SDL_GetEnvironment(), name) != nullptr;
}

void setEnvironmentValue(const char* name, const std::string& value) {
  SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value.c_str(), true);
}

void unsetEnvironmentValue(const char* name) { SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name); }

bool localTimeNow(LocalTime* out) {
  SDL_Time now = 0;
  SDL_DateTime dt;
  if (!SDL_GetCurrentTime(&now) || !SDL_TimeToDateTime(now, &dt, true)) return false;
  *out = LocalTime{dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.nanosecond};
  return true;
}

uint64_t ticksMs() { return SDL_GetTicks(); }
void delayMs(uint32_t ms) { SDL_Delay(ms); }

std::string clipboardText() {
  char* t = SDL_GetClipboardText();
  if (!t) return "";
  std::string out = t;
  SDL_free(t);
  return out;
}

bool setClipboardText(const std::string& text) { return SDL_SetClipboardText(text.c_str()); }

void setEnvironment(const std::string& name, const std::string& value) {
  SDL_setenv_unsafe(name.c_str(), value.c_str(), 1);
  SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name.c_str(), value.c_str(), true);
}

Mutex::Mutex() : mutex_(SDL_CreateMutex()) {}
Mutex::~Mutex() {
  if (mutex_) SDL_DestroyMutex(mutex_);
}
void Mutex::lock() { SDL_LockMutex(mutex_); }
void Mutex::unlock() { SDL_UnlockMutex(mutex_); }

}  // namespace quern
