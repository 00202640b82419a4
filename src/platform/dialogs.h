// Native open and save file dialogs. They return at once; the callback runs
// later, possibly on another thread, with the chosen path ("" when cancelled
// or failed).
#pragma once

#include <string>
#include <vector>

namespace quern {

class Window;

struct DialogFilter {
  std::string name;      // "quern sheet"
  std::string patterns;  // "qusheet" or "csv;tsv", "*" for all files
};

using DialogCallback = void (*)(void* userdata, const std::string& path);

void showOpenDialog(Window& parent, const std::vector<DialogFilter>& filters,
                    const std::string& proposed, DialogCallback callback, void* userdata);
void showSaveDialog(Window& parent, const std::vector<DialogFilter>& filters,
                    const std::string& proposed, DialogCallback callback, void* userdata);

}  // namespace quern
