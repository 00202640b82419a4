// The native sheet file: whatever loads, saved and loaded again, saves to the
// same bytes.
#include <cstdint>
#include <string>

#include "files/sheet_file.h"
#include "fuzz_support.h"
#include "sheet/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The three scratch paths are built once per process and reused, so each run overwrites the
  // files of the run before.
  static const std::string input = quern::fuzz::scratchPath(".qusheet");
  static const std::string first = quern::fuzz::scratchPath("-1.qusheet");
  static const std::string second = quern::fuzz::scratchPath("-2.qusheet");
  quern::fuzz::writeBytes(input, data, size);
  quern::Sheet sheet;
  std::string message;
  // Bytes that do not load are not a failure; only a sheet that loads is held to the round trip.
  if (!quern::loadSheet(sheet, input, &message)) return 0;
  if (!quern::saveSheet(sheet, first, &message)) quern::fuzz::fail("a loaded sheet cannot be saved");
  quern::Sheet again;
  if (!quern::loadSheet(again, first, &message)) quern::fuzz::fail("a saved sheet does not load");
  if (!quern::saveSheet(again, second, &message)) quern::fuzz::fail("a reloaded sheet cannot be saved");
  // The first save is compared with the save of its reload, so anything the saver writes but the
  // loader drops or alters shows up as differing bytes.
  if (quern::fuzz::readBytes(first) != quern::fuzz::readBytes(second))
    quern::fuzz::fail("saving, loading and saving again changes the file");
  return 0;
}
