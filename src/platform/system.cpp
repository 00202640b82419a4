#include "platform/system.h"

#include <SDL3/SDL.h>

namespace quern {

uint64_t ticksMs() { return SDL_GetTicks(); }
void delayMs(uint32_t ms) { SDL_Delay(ms); }

std::string prefPath(const std::string& org, const std::string& app) {
  char* p = SDL_GetPrefPath(org.c_str(), app.c_str());
  if (!p) return "";
  std::string out = p;
  SDL_free(p);
  return out;
}

std::string basePath() {
  const char* p = SDL_GetBasePath();  // owned by SDL
  return p ? p : "";
}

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

void logMessage(const std::string& text) { SDL_Log("%s", text.c_str()); }

Mutex::Mutex() : mutex_(SDL_CreateMutex()) {}
Mutex::~Mutex() {
  if (mutex_) SDL_DestroyMutex(mutex_);
}
void Mutex::lock() { SDL_LockMutex(mutex_); }
void Mutex::unlock() { SDL_UnlockMutex(mutex_); }

}  // namespace quern
