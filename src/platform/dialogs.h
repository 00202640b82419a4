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

// Ends every dialog still open, before the window and the platform go: none
// of their callbacks runs afterwards, and a helper program showing one
// (zenity) is terminated instead of outliving us. Waits up to waitMs for the
// dialogs' threads to let go.
void closeDialogs(int waitMs = 2000);

// Dialogs shown and not yet answered or closed.
int dialogsOpen();

// Tests: a dialog to be shown is handed to the interceptor instead of the
// platform, which may answer it through callback(userdata, path) from any
// thread. nullptr shows real dialogs again.
struct ShownDialog {
  bool save = false;
  std::vector<DialogFilter> filters;
  std::string proposed;
  DialogCallback callback = nullptr;
  void* userdata = nullptr;
};
using DialogInterceptor = void (*)(const ShownDialog& dialog);
void interceptDialogs(DialogInterceptor interceptor);

}  // namespace quern
