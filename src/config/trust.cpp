/*
 * Keeps two files in dir_: a 64-hex-digit key and a record of HMAC-SHA-256 digests, one per line
 * under a header. digest reads the key once into key_, making and storing a new one only when
 * asked. trusted compares a digest against the record's lines. remember adds a digest and rewrites
 * the record, keeping only the newest entries. The free functions split a folder setting and test
 * whether a resolved path lies under one of the folders.
 */
#include "config/trust.h"

#include <filesystem>
#include <random>

#include "base/ascii.h"
#include "base/sha256.h"
#include "base/text_file.h"
#include "platform/file_system.h"

namespace quern {

namespace {

namespace fs = std::filesystem;

// A 32-byte digest written as hex.
constexpr size_t kDigestChars = 64;
// A record this large was not written by this program.
constexpr size_t kMaxRecordBytes = size_t(4) << 20;
constexpr char kRecordHeader[] = "# quern sheets: keyed digests of the sheets this user saved or trusted";

// Only lower-case hex passes, which is what hexDigest writes; any other line of the record is
// ignored.
bool isDigest(std::string_view text) {
  if (text.size() != kDigestChars) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string newKey() {
  std::random_device source;
  Digest256 bytes{};
  // Eight 32-bit draws fill the 32 bytes, lowest byte first within each draw, giving a key that
  // isDigest accepts.
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t r = source();
    for (size_t j = 0; j < 4; ++j) bytes[i + j] = uint8_t(r >> (8 * j));
  }
  return hexDigest(bytes);
}

std::string resolved(const std::string& path) {
  std::error_code ec;
  // Relative paths are made absolute, existing parts resolved through links, and dot segments
  // removed; any error gives "" and no match.
  fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
  return ec ? std::string() : p.lexically_normal().string();
}

}  // namespace

std::string TrustRecord::digest(std::string_view bytes, bool make, std::string* err) {
  if (dir_.empty()) return "";
  if (key_.empty()) {
    bool ok = false;
    // The trim removes the newline that the key was saved with.
    std::string text = trimCopy(readTextFile(dir_ + kTrustKeyName, &ok));
    if (ok && isDigest(text)) {
      key_ = text;
    } else if (make) {
      std::string key = newKey();
      std::string message;
      if (!replaceFile(dir_ + kTrustKeyName, key + "\n", &message)) {
        if (err) *err = message;
        return "";
      }
      key_ = key;
    } else {
      return "";
    }
  }
  return hexDigest(hmacSha256(key_, bytes));
}

std::vector<std::string> TrustRecord::entries() const {
  std::vector<std::string> out;
  bool ok = false;
  std::string text = readTextFile(dir_ + kTrustRecordName, &ok);
  // A record larger than the limit reads as empty, so nothing is trusted by it.
  if (!ok || text.size() > kMaxRecordBytes) return out;
  for (const std::string& line : splitLines(text))
    if (isDigest(line)) out.push_back(line);
  return out;
}

bool TrustRecord::trusted(std::string_view bytes) {
  // Never creates a key: without one, nothing is trusted.
  std::string d = digest(bytes, false, nullptr);
  if (d.empty()) return false;
  for (const std::string& e : entries())
    if (e == d) return true;
  return false;
}

bool TrustRecord::remember(std::string_view bytes, std::string* err) {
  if (dir_.empty()) {
    *err = "there is no preference folder to keep the record in";
    return false;
  }
  std::string d = digest(bytes, true, err);
  if (d.empty()) return false;
  std::vector<std::string> kept = entries();
  // A digest already on record succeeds without rewriting the file.
  for (const std::string& e : kept)
    if (e == d) return true;
  kept.push_back(d);
  // The newest kTrustRecordLimit are kept: with 5001 digests, from is 1 and only the oldest is
  // dropped.
  size_t from = kept.size() > kTrustRecordLimit ? kept.size() - kTrustRecordLimit : 0;
  // The header is not a digest, so entries skips it when the record is read back.
  std::string text = std::string(kRecordHeader) + "\n";
  for (size_t i = from; i < kept.size(); ++i) text += kept[i] + "\n";
  return replaceFile(dir_ + kTrustRecordName, text, err);
}

std::vector<std::string> trustedFolders(const std::string& setting) {
  std::vector<std::string> out;
  size_t start = 0;
  // The "<=" also takes the part after a trailing ";": "a; ;b;" gives {"a", "b"}, blank parts
  // dropped.
  while (start <= setting.size()) {
    size_t end = setting.find(';', start);
    if (end == std::string::npos) end = setting.size();
    std::string folder = trimCopy(setting.substr(start, end - start));
    if (!folder.empty()) out.push_back(folder);
    start = end + 1;
  }
  return out;
}

bool inTrustedFolder(const std::string& path, const std::vector<std::string>& folders) {
  std::string file = resolved(path);
  if (file.empty()) return false;
  for (const std::string& folder : folders) {
    std::string dir = resolved(folder);
    if (dir.empty()) continue;
    // The trailing separator stops "/data/x" from matching "/data/xy/f".
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    // The path must be strictly longer than the folder, so the folder itself is not inside it; the
    // comparison is byte by byte and case-sensitive.
    if (file.size() > dir.size() && file.compare(0, dir.size(), dir) == 0) return true;
  }
  return false;
}

}  // namespace quern
