#include "platform/dialogs.h"

#include <SDL3/SDL.h>

#include "platform/window.h"

namespace quern {

// Lives from the request until the callback: SDL reads the filters while the
// dialog is open.
struct DialogRequest {
  std::vector<DialogFilter> filters;
  std::vector<SDL_DialogFileFilter> sdlFilters;
  DialogCallback callback = nullptr;
  void* userdata = nullptr;

  static void SDLCALL done(void* self, const char* const* files, int) {
    DialogRequest* r = static_cast<DialogRequest*>(self);
    std::string path = files && files[0] ? files[0] : "";
    r->callback(r->userdata, path);
    delete r;
  }

  static void show(bool save, Window& parent, const std::vector<DialogFilter>& filters,
                   const std::string& proposed, DialogCallback callback, void* userdata) {
    DialogRequest* r = new DialogRequest{filters, {}, callback, userdata};
    for (const DialogFilter& f : r->filters) r->sdlFilters.push_back({f.name.c_str(), f.patterns.c_str()});
    const char* where = proposed.empty() ? nullptr : proposed.c_str();
    if (save)
      SDL_ShowSaveFileDialog(done, r, parent.window_, r->sdlFilters.data(), int(r->sdlFilters.size()), where);
    else
      SDL_ShowOpenFileDialog(done, r, parent.window_, r->sdlFilters.data(), int(r->sdlFilters.size()), where, false);
  }
};

void showOpenDialog(Window& parent, const std::vector<DialogFilter>& filters, const std::string& proposed,
                    DialogCallback callback, void* userdata) {
  DialogRequest::show(false, parent, filters, proposed, callback, userdata);
}

void showSaveDialog(Window& parent, const std::vector<DialogFilter>& filters, const std::string& proposed,
                    DialogCallback callback, void* userdata) {
  DialogRequest::show(true, parent, filters, proposed, callback, userdata);
}

}  // namespace quern
