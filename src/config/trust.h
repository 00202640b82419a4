// Trust: which sheets may run their kernel code. A sheet is trusted when
// this user saved it here (a keyed digest of its saved bytes is on record in
// the preference directory, the key made there on first use and known to no
// one else), when it lies in a trusted folder, or when the user said so.
// Used by the window when it opens and saves a sheet, and by :trust.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quern {

constexpr char kTrustKeyName[] = "trust.key";
constexpr char kTrustRecordName[] = "trusted-sheets";
// The record keeps the newest this many digests.
constexpr size_t kTrustRecordLimit = 5000;

class TrustRecord {
 public:
  // dir: the preference directory, ending in a separator; empty keeps
  // nothing, so nothing is trusted by record.
  explicit TrustRecord(std::string dir = "") : dir_(std::move(dir)) {}

  // The sheet whose file holds these bytes was saved or trusted here. A
  // missing, unreadable or damaged record or key is simply "no".
  bool trusted(std::string_view bytes);
  // Puts the bytes' digest on record (making the key when there is none),
  // kept with the safe file replacement. False with *err when it cannot.
  bool remember(std::string_view bytes, std::string* err);

 private:
  // The digest of bytes under this user's key; "" when there is no key and
  // make is false, or it cannot be made.
  std::string digest(std::string_view bytes, bool make, std::string* err);
  std::vector<std::string> entries() const;  // the record's valid digests, oldest first

  std::string dir_;
  std::string key_;  // read or made once
};

// The folders of a trusted_dirs setting: separated by ";", blanks trimmed.
std::vector<std::string> trustedFolders(const std::string& setting);
// path lies inside one of the folders (both resolved, links followed).
bool inTrustedFolder(const std::string& path, const std::vector<std::string>& folders);

}  // namespace quern
