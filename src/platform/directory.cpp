#include "platform/directory.h"

#include <SDL3/SDL.h>

namespace quern {

bool makeDirectory(const std::string& dir) { return SDL_CreateDirectory(dir.c_str()); }

int removeMatchingFiles(const std::string& dir, const std::string& pattern) {
  int count = 0;
  char** files = SDL_GlobDirectory(dir.c_str(), pattern.c_str(), 0, &count);
  if (!files) return 0;
  std::string base = dir;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  int removed = 0;
  for (int i = 0; i < count; ++i)
    if (SDL_RemovePath((base + files[i]).c_str())) ++removed;
  SDL_free(files);
  return removed;
}

}  // namespace quern
