#include "platform/system.h"

#include <SDL3/SDL.h>

namespace quern {

bool startPlatform() {
  // Headless output is the log itself, so messages go out without a level tag.
  SDL_SetLogPriorityPrefix(SDL_LOG_PRIORITY_INFO, "");
  return SDL_Init(0);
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

}  // namespace quern
