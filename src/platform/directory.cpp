#include "platform/directory.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace quern {

namespace {

const char kLockSuffix[] = ".lock";
const char kClaimSuffix[] = ".claim";  // a lock not yet taken: sweeps pass it by

std::string withSeparator(const std::string& dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') return dir + '/';
  return dir;
}

// Takes the lock of an open lock file without waiting; false while another
// holds it.
bool tryLock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace

bool makeDirectory(const std::string& dir) { return SDL_CreateDirectory(dir.c_str()); }

int removeMatchingFiles(const std::string& dir, const std::string& pattern) {
  std::string base = withSeparator(dir);
  int removed = 0;
  for (const std::string& name : matchingFiles(dir, pattern))
    if (SDL_RemovePath((base + name).c_str())) ++removed;
  return removed;
}

bool removeFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

std::vector<std::string> matchingFiles(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  int count = 0;
  char** files = SDL_GlobDirectory(dir.c_str(), pattern.c_str(), 0, &count);
  if (!files) return names;
  std::string base = withSeparator(dir);
  for (int i = 0; i < count; ++i) {
    SDL_PathInfo info;
    if (SDL_GetPathInfo((base + files[i]).c_str(), &info) && info.type == SDL_PATHTYPE_FILE) names.push_back(files[i]);
  }
  SDL_free(files);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// A moment as local time to the microsecond, "20261214-103352.123456":
// stamps sort in time order as text.
std::string timeStamp(const timespec& t) {
  std::tm local{};
  localtime_r(&t.tv_sec, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char micros[24];
  std::snprintf(micros, sizeof micros, ".%06ld", long(t.tv_nsec / 1000) % 1000000);
  return std::string(stamp) + micros;
}

}  // namespace

std::string newSessionName() {
  static std::atomic<int> started{0};
  int n = started++;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The start time, then a count of fixed width: names (and the files named
  // after them) sort in the order the sessions started.
  char rest[48];
  std::snprintf(rest, sizeof rest, "-%ld-%04d", long(::getpid()), n % 10000);
  return timeStamp(now) + rest;
}

std::string modifiedStamp(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
  return timeStamp(st.st_mtim);
}

SessionFolder::~SessionFolder() {
  if (keepAtEnd_ && fd_ >= 0) {
    ::close(fd_);  // the folder stays until a later start's sweep
    return;
  }
  release();
}

// The lock is taken under a name sweeps do not look at and only then given
// its real name, so no sweep can take a lock that is being set up.
bool SessionFolder::claim(const std::string& parent, const std::string& name, bool keepAtEnd) {
  release();
  keepAtEnd_ = keepAtEnd;
  std::string base = withSeparator(parent);
  if (!makeDirectory(parent)) return false;
  std::string claim = base + name + kClaimSuffix;
  int fd = ::open(claim.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string lock = base + name + kLockSuffix;
  if (!tryLock(fd) || !makeDirectory(base + name) || ::rename(claim.c_str(), lock.c_str()) != 0) {
    ::close(fd);
    ::unlink(claim.c_str());
    return false;
  }
  fd_ = fd;
  lock_ = lock;
  path_ = base + name;
  return true;
}

void SessionFolder::release() {
  if (fd_ < 0) return;
  removeTree(path_);
  ::unlink(lock_.c_str());  // while still held: no sweep can have it meanwhile
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  lock_.clear();
}

bool SessionFolder::held(const std::string& parent, const std::string& name) {
  std::string lock = withSeparator(parent) + name + kLockSuffix;
  int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool free = tryLock(fd);
  ::close(fd);  // lets go of the lock if this took it
  return !free;
}

int SessionFolder::sweep(const std::string& parent) {
  std::string base = withSeparator(parent);
  int removed = 0;
  const size_t suffix = sizeof kLockSuffix - 1;
  for (const std::string& file : matchingFiles(parent, std::string("*") + kLockSuffix)) {
    std::string lock = base + file;
    int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (tryLock(fd)) {
      removeTree(base + file.substr(0, file.size() - suffix));
      ::unlink(lock.c_str());
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace quern
