// The file system doorway: what a path names, and the one safe way every
// writer (sheet file, delimited text, configuration, workbook, PDF, zip)
// replaces a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace quern {

// What a path names, links followed.
struct PathInfo {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  uint64_t size = 0;
};
PathInfo inspectPath(const std::string& path);

// A regular file's bytes read whole into *out, whose memory is made ready in
// large pieces first: a large import then costs one copy from the system's
// cache and few page faults. Anything but a regular file is refused.
bool readRegularFile(const std::string& path, std::string* out);

// Writes a file so that it is either wholly replaced or left as it was.
//
// A regular file (or a new one) is written to a temporary beside it, created
// exclusively under a name nobody can predict and never through a link; on
// commit the temporary is flushed to disk, given the old file's permissions
// and renamed over it. A link is followed and its target replaced. A target
// that exists and is not a regular file (a device, a pipe, a terminal,
// /dev/stdout) is written into directly. A write past the file size limit
// fails rather than ending the process. Whatever fails, the temporary is
// removed and commit reports it.
//
// A folder that refuses the temporary (no write permission on it) while
// the file itself may be written: the bytes are kept in memory and written
// over the file in place at commit, once all are formed, then flushed. A
// failure part-way through that write can leave the file damaged; nothing
// better is open to a program that may not create a file there.
//
// Bytes are buffered and handed to the system in large pieces, so a caller
// may stream an output of any size through write().
class SafeFile {
 public:
  SafeFile() = default;
  ~SafeFile();  // without a successful commit: the temporary is removed
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // False when nothing can be written there (a directory, a missing folder).
  bool open(const std::string& path);
  void write(std::string_view bytes);
  // A write has failed already: the caller may stop producing bytes.
  bool failed() const { return failed_; }
  // Every byte written and in place; on false *message (when given) is
  // "cannot write " + path.
  bool commit(std::string* message);

 private:
  bool flushBuffer();
  void put(std::string_view bytes);
  void abandon();

  std::string path_;     // as the caller named it
  std::string target_;   // links followed
  std::string temp_;     // empty when writing directly
  bool inPlace_ = false;  // no temporary: the target is written over at commit
  int fd_ = -1;
  uint64_t written_ = 0;  // bytes handed to the system so far
  bool failed_ = false;
  std::string buffer_;
};

// The whole of bytes through a SafeFile.
bool replaceFile(const std::string& path, std::string_view bytes, std::string* message);

// replaceFile on a thread of its own, so that the disk's pace (the flush
// before the rename) never holds up the caller's loop.
class BackgroundWrite {
 public:
  BackgroundWrite() = default;
  ~BackgroundWrite();  // waits for a write under way
  BackgroundWrite(const BackgroundWrite&) = delete;
  BackgroundWrite& operator=(const BackgroundWrite&) = delete;

  // False while an earlier write is still under way.
  bool start(const std::string& path, std::string bytes);
  bool busy() const { return thread_.joinable() && !done_; }
  // A finished write is collected: true once, with its outcome.
  bool collect(bool* ok, std::string* message);
  void wait();  // until a write under way is done (it stays to be collected)

 private:
  std::thread thread_;
  std::atomic<bool> done_{false};
  bool unread_ = false;   // a finished write's outcome not yet collected
  bool ok_ = false;       // written by the thread before done_
  std::string message_;   // likewise
};

}  // namespace quern
