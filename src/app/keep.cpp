// Kept work: what a quit from outside, a crash or a kill would lose is kept
// in a file of this session's own, named by its start time, beside the
// configuration; the next start offers the files of sessions that are gone.
#include <algorithm>
#include <utility>

#include "app/app.h"
#include "platform/directory.h"

namespace quern {

namespace {

const char kKeptPrefix[] = "recovered";  // "recovered-<session>.qusheet"; older versions: "recovered.qusheet"
const char kKeptSuffix[] = ".qusheet";
constexpr uint64_t kKeepEveryMs = 60 * 1000;
// A slice of the keep takes about this long, so the frames go on around it.
constexpr uint64_t kKeepSliceMs = 4;
constexpr size_t kKeepSliceCells = 4096;

std::string fileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool keptName(const std::string& name) {
  const size_t prefix = sizeof kKeptPrefix - 1, suffix = sizeof kKeptSuffix - 1;
  return name.size() >= prefix + suffix && name.compare(0, prefix, kKeptPrefix) == 0 &&
         name.compare(name.size() - suffix, suffix, kKeptSuffix) == 0;
}

// The session a kept file belongs to; "" for an older version's single file.
std::string sessionOf(const std::string& name) {
  const size_t prefix = sizeof kKeptPrefix, suffix = sizeof kKeptSuffix - 1;  // prefix with its "-"
  return name.size() > prefix + suffix ? name.substr(prefix, name.size() - prefix - suffix) : "";
}

}  // namespace

std::string App::keptPath() const { return prefFile(std::string(kKeptPrefix) + "-" + session + kKeptSuffix); }

bool App::isKeptWork(const std::string& path) const {
  std::string name = fileName(path);
  return keptName(name) && path == prefFile(name);
}

void App::keepNow() {
  if (!hasUnsavedWork()) return;
  if (mode == kModeEdit) commitEdit(0, 0);
  keepWrite.wait();
  keepSlicing = false;
  std::string err;
  if (saveSheet(sheet, keptPath(), &err)) {
    keptAtQuit = true;
    logLine("unsaved changes kept in " + keptPath());
  } else {
    logLine(err);
  }
}

void App::keepAtDisplayLoss(void* app) { static_cast<App*>(app)->keepNow(); }

void App::keepStep() {
  bool written = false;
  std::string err;
  if (keepWrite.collect(&written, &err)) {
    if (written) keptContent = keepContent;
    else logLine(err);
  }
  if (nextKeepMs == 0) nextKeepMs = nowMs() + kKeepEveryMs;  // the first look a minute after the start
  if (!keepSlicing) {
    if (nowMs() < nextKeepMs || keepWrite.busy()) return;
    nextKeepMs = nowMs() + kKeepEveryMs;
    if (!sheet.dirty || sheet.contentRevision() == keptContent) return;  // nothing new to keep
    keepSlicing = true;
    keepContent = 0;
  }
  if (sheet.contentRevision() != keepContent) {  // changed under the slices: begin again
    keepContent = sheet.contentRevision();
    keepSlices.begin(sheet);
  }
  uint64_t until = nowMs() + kKeepSliceMs;
  bool done = false;
  do done = keepSlices.step(sheet, kKeepSliceCells);
  while (!done && nowMs() < until);
  if (!done) return;
  keepSlicing = false;
  keepWrite.start(keptPath(), std::move(keepSlices.text()));
}

std::vector<std::string> App::keptWorkElsewhere() const {
  // By the time stamp a session's name begins with; an older version's
  // single file, which has none, by when it was written.
  std::vector<std::pair<std::string, std::string>> found;
  std::string dir = prefDir.empty() ? std::string(".") : prefDir;
  for (const std::string& name : matchingFiles(dir, std::string(kKeptPrefix) + "*" + kKeptSuffix)) {
    if (!keptName(name)) continue;
    std::string owner = sessionOf(name);
    // A running session's own keep is not work anyone lost.
    if (owner == session || (!owner.empty() && SessionFolder::held(prefFile("plots"), owner))) continue;
    std::string path = prefFile(name);
    found.emplace_back(owner.empty() ? modifiedStamp(path) : owner, path);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [stamp, path] : found) paths.push_back(std::move(path));
  return paths;
}

void App::announceKeptWork() {
  size_t n = keptWorkElsewhere().size();
  if (n == 0) return;
  note(n == 1 ? "unsaved work from an earlier session was kept -- :recover opens it"
              : std::to_string(n) + " sheets of unsaved work were kept -- :recover opens the newest");
}

void App::recoverKeptWork() {
  std::vector<std::string> kept = keptWorkElsewhere();
  if (kept.empty()) {
    note("no kept work to recover");
    return;
  }
  if (confirmDiscard(":recover")) doOpen(kept.back());
}

void App::dropOwnKeep() {
  keepWrite.wait();
  bool written = false;
  keepWrite.collect(&written, nullptr);
  keepSlicing = false;
  keptContent = 0;
  removeFile(keptPath());
}

void App::dropKeptWork() {
  dropOwnKeep();
  if (!recoveredFrom.empty()) removeFile(recoveredFrom);
  recoveredFrom.clear();
}

}  // namespace quern
