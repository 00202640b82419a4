#include "platform/dialogs.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/window.h"

#ifdef __linux__
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#endif

namespace quern {

struct DialogRequest;

namespace {

// Requests whose platform callback has not run yet. The callbacks run under
// this lock, so once closeDialogs has cleared a request's callback no answer
// can reach its caller any more.
std::mutex openLock;
std::set<DialogRequest*> openRequests;
std::atomic<DialogInterceptor> interceptor{nullptr};

#ifdef __linux__
// SDL shows a dialog without a desktop portal by running zenity as our child
// and waiting for it on a thread of its own; nothing ends that child when we
// leave. Find our children that are showing a file selection (the program,
// or /usr/bin/env on its way to it) and kill them: they start from a thread
// that blocks every signal, so a termination request would stay pending.
// True when one was found.
bool endDialogPrograms() {
  bool found = false;
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  const long self = long(getpid());
  while (dirent* entry = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    std::string dir = std::string("/proc/") + entry->d_name;
    std::ifstream statFile(dir + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || parent != self) continue;
    std::ifstream cmdFile(dir + "/cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(cmdFile)), std::istreambuf_iterator<char>());
    if (cmdline.find(std::string("\0--file-selection\0", 18)) == std::string::npos) continue;
    kill(pid_t(std::atol(entry->d_name)), SIGKILL);
    found = true;
  }
  closedir(proc);
  return found;
}
#else
bool endDialogPrograms() { return false; }  // the dialogs live in our own process
#endif

}  // namespace

// Lives from the request until the platform's callback: the platform reads
// the filters and the proposed path while the dialog is open.
struct DialogRequest {
  std::vector<DialogFilter> filters;
  std::vector<SDL_DialogFileFilter> sdlFilters;
  std::string proposed;
  DialogCallback callback = nullptr;  // null once closed: the answer is dropped
  void* userdata = nullptr;

  static void SDLCALL done(void* self, const char* const* files, int) {
    DialogRequest* r = static_cast<DialogRequest*>(self);
    {
      std::lock_guard<std::mutex> lock(openLock);
      if (r->callback) r->callback(r->userdata, files && files[0] ? files[0] : "");
      openRequests.erase(r);
    }
    delete r;
  }

  static void show(bool save, Window& parent, const std::vector<DialogFilter>& filters,
                   const std::string& proposed, DialogCallback callback, void* userdata) {
    if (DialogInterceptor intercept = interceptor.load()) {
      intercept(ShownDialog{save, filters, proposed, callback, userdata});
      return;
    }
    DialogRequest* r = new DialogRequest{filters, {}, proposed, callback, userdata};
    for (const DialogFilter& f : r->filters) r->sdlFilters.push_back({f.name.c_str(), f.patterns.c_str()});
    {
      std::lock_guard<std::mutex> lock(openLock);
      openRequests.insert(r);
    }
    // The platform may answer at once on this thread (an error), so no lock is held here.
    const char* where = r->proposed.empty() ? nullptr : r->proposed.c_str();
    if (save)
      SDL_ShowSaveFileDialog(done, r, parent.window_, r->sdlFilters.data(), int(r->sdlFilters.size()), where);
    else
      SDL_ShowOpenFileDialog(done, r, parent.window_, r->sdlFilters.data(), int(r->sdlFilters.size()), where,
                             false);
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

int dialogsOpen() {
  std::lock_guard<std::mutex> lock(openLock);
  return int(openRequests.size());
}

void closeDialogs(int waitMs) {
  {
    std::lock_guard<std::mutex> lock(openLock);
    if (openRequests.empty()) return;
    for (DialogRequest* r : openRequests) r->callback = nullptr;
  }
  // Wait for the dialogs' threads to hand their requests back. A dialog of
  // the desktop portal answers only while events are pumped, and has no
  // program of ours to end: stop waiting once none has been seen for a while.
  uint64_t start = SDL_GetTicks(), lastSeen = start;
  while (dialogsOpen() > 0) {
    uint64_t now = SDL_GetTicks();
    if (endDialogPrograms()) lastSeen = now;
    if (now - start >= uint64_t(waitMs) || now - lastSeen >= 200) break;
    SDL_Delay(5);
  }
}

void interceptDialogs(DialogInterceptor fn) { interceptor.store(fn); }

}  // namespace quern
