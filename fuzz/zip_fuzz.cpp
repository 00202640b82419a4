// Zip archives: opening one and extracting every member within a budget must
// end in bytes or a message, whatever the directory claims.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "zip/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = quern::fuzz::scratchPath(".zip");
  quern::fuzz::writeBytes(path, data, size);
  quern::zip::Archive archive;
  std::string message;
  if (!archive.open(path, &message)) return 0;
  size_t budget = size_t(4) << 20;
  for (const auto& member : archive.members()) {
    std::string bytes;
    if (archive.has(member.name) && !archive.find(member.name)) quern::fuzz::fail("has without find");
    archive.extract(member, &budget, &bytes, &message);
  }
  quern::zip::Entries entries;
  quern::zip::readAtMost(path, size_t(4) << 20, &entries, &message);
  return 0;
}
