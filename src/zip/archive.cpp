// Zip reading walks the central directory of the whole file held in memory,
// checking every offset against the file size before it is used. Writing
// streams each stored member straight to the file.
#include "zip/archive.h"

#include <cstdint>

#include "base/ascii.h"
#include "zip/crc32.h"
#include "zip/inflate.h"
#include "platform/file_system.h"

namespace quern::zip {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kEndSearchSpan = 66000;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kDate = 0x0021;  // 1 January 1980

// Little-endian read: bytes 0x50 0x4B at `at` give 0x4B50. The caller must have checked that both
// bytes lie inside s.
uint16_t get16(std::string_view s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
uint32_t get32(std::string_view s, size_t at) {
  return uint32_t(get16(s, at)) | uint32_t(get16(s, at + 2)) << 16;
}
void put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
void put32(std::string& s, uint32_t v) {
  put16(s, uint16_t(v & 0xFFFF));
  put16(s, uint16_t(v >> 16));
}

// Offset of the end record, searched from the end back over a possible
// trailing comment; npos when there is none.
size_t findEndRecord(std::string_view file) {
  // The end record holds at least 22 bytes, and a comment of up to 65,535 bytes may follow it. A
  // span of 66,000 bytes therefore covers any comment length. For a 100-byte file, the search runs
  // from offset 78 down to 0.
  if (file.size() < kEndRecordSize) return std::string_view::npos;
  size_t lowest = file.size() > kEndSearchSpan ? file.size() - kEndSearchSpan : 0;
  for (size_t at = file.size() - kEndRecordSize;; at--) {
    if (get32(file, at) == kEndSignature) return at;
    if (at == lowest) return std::string::npos;
  }
}

// One central directory record, as far as reading needs it.
struct CentralRecord : Archive::Member {
  size_t length = 0;  // bytes to the next record
};

bool readCentralRecord(std::string_view file, size_t at, CentralRecord* r) {
  // The bounds are compared as a remaining length, file.size() - at, rather than as at + size.
  // This keeps an offset taken from the file from overflowing.
  if (at > file.size() || file.size() - at < kCentralHeaderSize) return false;
  if (get32(file, at) != kCentralSignature) return false;
  r->method = get16(file, at + 10);
  r->compressedSize = get32(file, at + 20);
  r->size = get32(file, at + 24);
  size_t nameLength = get16(file, at + 28);
  // The record's full length, counting the name, the extra field and the comment, is what moves
  // open() to the next record.
  r->length = kCentralHeaderSize + nameLength + get16(file, at + 30) + get16(file, at + 32);
  r->localOffset = get32(file, at + 42);
  // Only the name is checked against the file here. The extra field and comment are skipped, and
  // the next record's offset is checked on the next call.
  if (file.size() - at - kCentralHeaderSize < nameLength) return false;
  r->name.assign(file, at + kCentralHeaderSize, nameLength);
  return true;
}

// Extracts one member's bytes into *out, counting them against the budget
// shared by the whole archive.
// The member's bytes as the archive holds them (compressed or not), checked
// against the file's bounds.
bool rawMember(std::string_view file, const Archive::Member& r, std::string_view* raw, std::string* message) {
  size_t at = r.localOffset;
  if (at > file.size() || file.size() - at < kLocalHeaderSize || get32(file, at) != kLocalSignature) {
    *message = "malformed local header for " + r.name;
    return false;
  }
  // The local header's own name and extra lengths are used because they may differ from the
  // central record's. The data begins after them.
  size_t dataAt = at + kLocalHeaderSize + get16(file, at + 26) + get16(file, at + 28);
  if (dataAt > file.size() || file.size() - dataAt < r.compressedSize) {
    *message = "entry data runs past the end: " + r.name;
    return false;
  }
  *raw = file.substr(dataAt, r.compressedSize);
  return true;
}

bool overBudget(const Archive::Member& r, size_t budget, std::string* message) {
  // The budget counts the bytes a member adds. For a stored member, that is its size in the
  // archive.
  if (r.compressedSize <= budget) return false;
  *message = r.name + ": more than " + std::to_string(budget) + " bytes of data";
  return true;
}

bool readMember(std::string_view file, const Archive::Member& r, size_t* budget, std::string* out,
                std::string* message) {
  std::string_view raw;
  if (!rawMember(file, r, &raw, message)) return false;
  const char* data = raw.data();
  if (r.method == 0) {
    if (overBudget(r, *budget, message)) return false;
    // For a stored member, the budget has already been checked, so r.compressedSize bytes are
    // copied exactly as rawMember returned them.
    out->assign(data, r.compressedSize);
  } else if (r.method == 8) {
    std::string why;
    if (!inflateAtMost(data, r.compressedSize, r.size, *budget, out, &why)) {
      *message = r.name + ": " + why;
      return false;
    }
  } else {
    *message = r.name + ": unsupported compression method " + std::to_string(r.method);
    return false;
  }
  *budget -= out->size();
  return true;
}

bool tooLargeForZip(const Entries& entries) {
  if (entries.size() > 0xFFFF) return true;
  uint64_t offset = 0;
  for (const Entry& e : entries) {
    // Each member's local offset must fit in 32 bits. For that reason the offset is tested before
    // this entry's bytes are added to it.
    if (e.name.size() > 0xFFFF || e.data.size() > 0xFFFFFFFFu || offset > 0xFFFFFFFFu) return true;
    offset += kLocalHeaderSize + e.name.size() + e.data.size();
  }
  // After the loop, the offset is where the central directory will start, and the end record
  // stores it in 32 bits.
  return offset > 0xFFFFFFFFu;
}

// The fields the local header and the central record share, from "version
// needed" to the extra length.
void putCommonFields(std::string& s, const Entry& e, uint32_t crc) {
  put16(s, kVersion);
  put16(s, 0);  // flags
  put16(s, 0);  // method: stored
  put16(s, 0);  // time
  put16(s, kDate);
  put32(s, crc);
  put32(s, uint32_t(e.data.size()));
  put32(s, uint32_t(e.data.size()));
  put16(s, uint16_t(e.name.size()));
  put16(s, 0);  // extra length
}

}  // namespace

bool read(const std::string& path, Entries* entries, std::string* message) {
  return readAtMost(path, kMaxInflatedSize, entries, message);
}

bool Archive::open(const std::string& path, std::string* message) {
  // Members are cleared first so that a failed open leaves no members from an earlier archive.
  members_.clear();
  if (!readRegularFile(path, &file_)) {
    *message = "cannot read " + path;
    return false;
  }
  if (file_.empty()) {
    *message = path + " is empty";
    return false;
  }
  size_t end = findEndRecord(file_);
  if (end == std::string::npos) {
    *message = path + " is not a zip archive";
    return false;
  }
  // The end record holds the central directory's offset at byte 16 and the total record count at
  // byte 10.
  size_t at = get32(file_, end + 16);
  if (at >= file_.size()) {
    *message = "central directory is out of range";
    return false;
  }
  size_t count = get16(file_, end + 10);
  for (size_t i = 0; i < count; i++) {
    CentralRecord r;
    if (!readCentralRecord(file_, at, &r)) {
      *message = "malformed central directory";
      return false;
    }
    // This advances by the record's full length, whether or not the record is kept.
    at += r.length;
    // Names ending in '/' are directories and carry no data, so they are left out of members_.
    if (!r.name.empty() && r.name.back() == '/') continue;
    // The cast keeps only the Member part, dropping the record length, which is needed only while
    // walking the directory.
    members_.push_back(std::move(static_cast<Member&>(r)));
  }
  return true;
}

// Some writers put backslashes in member names, or change their case: a
// name is compared with forward slashes and without case when no member
// has it exactly.
const Archive::Member* Archive::find(const std::string& name) const {
  // The exact pass runs first, so an exact name wins over a case-folded one. For example,
  // "xl\Worksheets\Sheet1.xml" matches the request "xl/worksheets/sheet1.xml" only when no member
  // has that exact name.
  for (const Member& m : members_)
    if (m.name == name) return &m;
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      const char x = a[i] == '\\' ? '/' : toLower(a[i]), y = b[i] == '\\' ? '/' : toLower(b[i]);
      if (x != y) return false;
    }
    return true;
  };
  for (const Member& m : members_)
    if (same(m.name, name)) return &m;
  return nullptr;
}

bool Archive::has(const std::string& name) const { return find(name) != nullptr; }

bool Archive::extract(const Member& member, size_t* budget, std::string* data,
                      std::string* message) const {
  data->clear();
  return readMember(file_, member, budget, data, message);
}

bool Archive::view(const std::string& name, size_t* budget, std::string* storage, std::string_view* bytes,
                   std::string* message) const {
  if (const Member* found = find(name)) {
    const Member& m = *found;
    // Compressed members are inflated into storage, and bytes views that storage.
    if (m.method != 0) {
      if (!extract(m, budget, storage, message)) return false;
      *bytes = *storage;
      return true;
    }
    // Stored members are not copied: bytes views file_ and stays valid while the archive lives and
    // is not reopened.
    std::string_view raw;
    if (!rawMember(file_, m, &raw, message) || overBudget(m, *budget, message)) return false;
    *budget -= raw.size();
    *bytes = raw;
    return true;
  }
  *message = name + ": not in the archive";
  return false;
}

bool Archive::extract(const std::string& name, size_t* budget, std::string* data,
                      std::string* message) const {
  if (const Member* m = find(name)) return extract(*m, budget, data, message);
  *message = name + ": not in the archive";
  return false;
}

bool readAtMost(const std::string& path, size_t limit, Entries* entries, std::string* message) {
  Archive archive;
  if (!archive.open(path, message)) return false;
  // A single budget is shared across all members, so the limit caps the combined extracted size
  // rather than the size of each member.
  size_t budget = limit;
  for (const Archive::Member& m : archive.members()) {
    Entry entry;
    if (!archive.extract(m, &budget, &entry.data, message)) return false;
    entry.name = m.name;
    entries->push_back(std::move(entry));
  }
  return true;
}

bool write(const std::string& path, const Entries& entries, std::string* message) {
  if (tooLargeForZip(entries)) {
    *message = "cannot write " + path + " -- too large for a zip archive";
    return false;
  }
  SafeFile file;
  if (!file.open(path)) {
    *message = "cannot write " + path;
    return false;
  }
  std::string central;
  // The offset is the running position of the next local header, which its central record records.
  // tooLargeForZip has already shown that it fits in 32 bits.
  uint32_t offset = 0;
  for (const Entry& e : entries) {
    uint32_t crc = crc32(e.data.data(), e.data.size());
    std::string header;
    put32(header, kLocalSignature);
    putCommonFields(header, e, crc);
    header += e.name;
    // Local headers and data are written as they go, while central records are collected in
    // memory, because they must follow every member.
    file.write(header);
    file.write(e.data);

    put32(central, kCentralSignature);
    put16(central, kVersion);  // made by
    putCommonFields(central, e, crc);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk number start
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += e.name;
    // This adds the 30-byte header plus the name, then the data.
    offset += uint32_t(header.size() + e.data.size());
  }
  std::string endRecord;
  put32(endRecord, kEndSignature);
  // These are the disk number and the number of the disk holding the central directory, both 0 for
  // a single file.
  put16(endRecord, 0);
  put16(endRecord, 0);
  put16(endRecord, uint16_t(entries.size()));
  put16(endRecord, uint16_t(entries.size()));
  // The central directory's size is taken before the end record is appended to it. After the loop,
  // offset equals the total bytes of all local headers and data, which is where the directory
  // begins.
  put32(endRecord, uint32_t(central.size()));
  put32(endRecord, offset);
  put16(endRecord, 0);
  central += endRecord;
  file.write(central);
  // Commit reports the outcome through message.
  return file.commit(message);
}

}  // namespace quern::zip
