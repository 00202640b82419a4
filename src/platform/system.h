// Small operating-system services of the window: time, paths, clipboard,
// message boxes, logging and a mutex.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Mutex;

namespace quern {

uint64_t ticksMs();  // milliseconds since the platform started
void delayMs(uint32_t ms);

// The per-user preference directory for organisation and application,
// created if need be, ending in a separator; "" when there is none.
std::string prefPath(const std::string& org, const std::string& app);
// The executable's directory ending in a separator; "" when unknown.
std::string basePath();

std::string clipboardText();  // "" when empty or unavailable
bool setClipboardText(const std::string& text);

// Sets an environment variable for the process and for the platform's own
// copy of the environment, which it takes once and reads from after that.
void setEnvironment(const std::string& name, const std::string& value);

// One message to the platform log.
void logMessage(const std::string& text);

// A mutex, owned. The file dialogs' callback runs on another thread.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();

 private:
  SDL_Mutex* mutex_ = nullptr;  // owned
};

class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : m_(m) { m_.lock(); }
  ~MutexLock() { m_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_;
};

}  // namespace quern
