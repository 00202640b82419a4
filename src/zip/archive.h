// Zip archives as whole files in memory: reading members stored or deflated,
// writing members stored. Used by the workbook import and export.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quern::zip {

// One member: its path inside the archive, bytes as stored (forward slashes),
// and its uncompressed contents.
struct Entry {
  std::string name;
  std::string data;
};
using Entries = std::vector<Entry>;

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
