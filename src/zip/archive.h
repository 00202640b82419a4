// Zip archives as whole files read into memory: reading members stored or
// deflated, writing members stored. Used by the workbook import and export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace quern::zip {

// One member: its path inside the archive, bytes as stored (forward slashes),
// and its uncompressed contents.
struct Entry {
  std::string name;
  std::string data;
};
using Entries = std::vector<Entry>;

// An archive read whole, with its directory; members are inflated one at a
// time, only when asked for, so members nobody reads (or that overlap one
// another to multiply their size) cost nothing.
class Archive {
 public:
  // False with *message when the file cannot be read or is not an archive.
  bool open(const std::string& path, std::string* message);
  // Whether a file member of that name exists, as find finds it.
  bool has(const std::string& name) const;
  // The first member of that name into *data, at most *budget bytes, which
  // is reduced by what it took. False with *message when it is missing,
  // damaged or larger.
  bool extract(const std::string& name, size_t* budget, std::string* data, std::string* message) const;
  // The same without a copy when the member is stored: *bytes views the
  // archive's bytes (valid while it stays open), or *storage when inflated.
  bool view(const std::string& name, size_t* budget, std::string* storage, std::string_view* bytes,
            std::string* message) const;

  struct Member {
    std::string name;
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;
  };
  // The first file member of that name; failing that, the first whose name
  // differs only in case or in backslashes for slashes. Null when none.
  const Member* find(const std::string& name) const;
  const std::vector<Member>& members() const { return members_; }
  // The file's bytes as open read them, kept when they proved no archive, so
  // a caller can tell what else the file is without reading it again.
  std::string_view bytes() const { return file_; }
  bool extract(const Member& member, size_t* budget, std::string* data, std::string* message) const;

 private:
  // The whole file, read rather than mapped: a mapping would end the process
  // if the file were cut short by another program while it is open.
  std::string file_;
  std::vector<Member> members_;  // file members in archive order; folders left out
};

// Reads every file member of the archive at path, in archive order;
// directory members are skipped. The members together may hold at most
// kMaxInflatedSize bytes. On failure *message says why and *entries is left
// partly filled, for the caller to discard.
bool read(const std::string& path, Entries* entries, std::string* message);

// As read, with the members' total bounded by limit.
bool readAtMost(const std::string& path, size_t limit, Entries* entries, std::string* message);

// Writes the entries as stored members, in order, with a central directory.
bool write(const std::string& path, const Entries& entries, std::string* message);

}  // namespace quern::zip
