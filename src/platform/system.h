// The platform layer's start and stop, its log, the places and settings the
// operating system tells a program about, and the window's small services:
// time, clipboard and a mutex.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Mutex;

namespace quern {

// False when the platform layer cannot start.
bool startPlatform();
void stopPlatform();

// One line of the platform log (standard error on Linux), with no level tag.
void logLine(const std::string& text);

// The executable's directory, ending in a separator; "" when unknown.
std::string executableDirectory();
// The per-user preference directory of organisation/application, created when
// missing and ending in a separator; "" when there is none.
std::string preferenceDirectory(const char* organisation, const char* application);
// Creates a directory; one that exists already is fine.
bool createDirectory(const std::string& path);
// An environment variable's value; "" when unset. The platform layer keeps
// its own copy of the environment, which child processes and its look-ups
// (the preference directory) use; these read and change that copy.
std::string environmentValue(const char* name);
bool hasEnvironmentValue(const char* name);
void setEnvironmentValue(const char* name, const std::string& value);
void unsetEnvironmentValue(const char* name);

// The wall clock as a calendar shows it in the user's time zone.
struct LocalTime {
  int year = 1970, month = 1, day = 1;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0, nanosecond = 0;
};
// False, *out untouched, when the clock cannot be read.
bool localTimeNow(LocalTime* out);

uint64_t ticksMs();  // milliseconds since the platform started
void delayMs(uint32_t ms);

std::string clipboardText();  // "" when empty or unavailable
bool setClipboardText(const std::string& text);

// Sets an environment variable for the process and for the platform's own
// copy of the environment, which it takes once and reads from after that.
void setEnvironment(const std::string& name, const std::string& value);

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
