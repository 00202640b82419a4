#include "main/functions_mode.h"

#include <SDL3/SDL.h>

#include <string>

#include "formula/eval.h"

namespace quern {

int runFunctionListing() {
  int count = 0;
  const BuiltinDoc* docs = builtinDocs(&count);
  for (int i = 0; i < count; ++i) {
    std::string call = std::string(docs[i].name) + "(" + docs[i].args + ")";
    SDL_Log("%-28s %s", call.c_str(), docs[i].description);
  }
  return 0;
}

}  // namespace quern
