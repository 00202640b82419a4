// The file system doorway: what a path names, and the one safe way every
// writer (sheet file, delimited text, configuration, workbook, PDF, zip)
// replaces a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  int fd_ = -1;
  uint64_t written_ = 0;  // bytes handed to the system so far
  bool failed_ = false;
  std::string buffer_;
};

// The whole of bytes through a SafeFile.
bool replaceFile(const std::string& path, std::string_view bytes, std::string* message);

}  // namespace quern
