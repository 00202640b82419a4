// Directories on the platform's file-system API, for callers above the
// platform layer (the kernel registry's plot directory, the kept work).
#pragma once

#include <string>
#include <vector>

namespace quern {

// Creates dir and its parents; an existing directory is no failure.
bool makeDirectory(const std::string& dir);
// Deletes the files directly in dir whose names match pattern ("*.png");
// returns how many were deleted.
int removeMatchingFiles(const std::string& dir, const std::string& pattern);
// Deletes one file; false when it was not there or cannot go.
bool removeFile(const std::string& path);
// The names of the files directly in dir that match pattern, sorted.
std::vector<std::string> matchingFiles(const std::string& dir, const std::string& pattern);

// A name no other running instance of the program uses, sorting in start
// order: the local start time to the microsecond, the process and a count
// within it, "20261214-103352.123456-4711-0000".
std::string newSessionName();
// When a file was last written, as the time stamp that begins a session
// name ("20261214-103352.123456"), so the two compare as text; "" when the
// file cannot be looked at.
std::string modifiedStamp(const std::string& path);

// A folder of this running program's own under a parent that several
// instances share (the plots of one window), held by a lock the system lets
// go however the program ends, a crash or a kill included. A folder is never
// touched while its holder runs; one whose holder is gone is swept away by
// the next instance that starts.
class SessionFolder {
 public:
  SessionFolder() = default;
  ~SessionFolder();  // release(), or only the lock when kept
  SessionFolder(const SessionFolder&) = delete;
  SessionFolder& operator=(const SessionFolder&) = delete;

  // Creates parent/name and holds it; false when it cannot. A folder claimed
  // with keepAtEnd is not removed at the end but left for the next sweep.
  bool claim(const std::string& parent, const std::string& name, bool keepAtEnd = false);
  // Removes the folder with what is in it, then lets the lock go.
  void release();
  const std::string& path() const { return path_; }  // empty when nothing is held

  // parent/name is held by a running program, this one included.
  static bool held(const std::string& parent, const std::string& name);
  // Removes the folders under parent whose holder is gone, with their locks;
  // returns how many.
  static int sweep(const std::string& parent);

 private:
  std::string path_;  // parent/name
  std::string lock_;  // parent/name.lock
  int fd_ = -1;       // the lock, held while open
  bool keepAtEnd_ = false;
};

}  // namespace quern
