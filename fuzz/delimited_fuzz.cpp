// Delimited text: imported with the delimiter guessed, exported as typed and
// read back, the sheet holds the same inputs.
#include <cstdint>
#include <string>

#include "files/delimited.h"
#include "fuzz_support.h"
#include "sheet/sheet.h"

namespace {

// Every cell's input, column by column.
std::string inputsOf(const quern::Sheet& sheet) {
  std::string all;
  sheet.forEachCell([&](const quern::Ref& ref, const quern::Cell&) {
    all += std::to_string(ref.col) + "," + std::to_string(ref.row) + "=" + sheet.input(ref) + '\n';
  });
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = quern::fuzz::scratchPath(".csv");
  static const std::string output = quern::fuzz::scratchPath("-out.csv");
  quern::fuzz::writeBytes(input, data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  quern::guessDelimiter(input, text.substr(0, text.find('\n')));
  quern::Sheet sheet;
  std::string message;
  if (!quern::importDelimited(sheet, input, quern::Ref{}, 0, &message)) return 0;
  for (char delimiter : {',', ';', '\t'}) {
    if (!quern::exportDelimited(sheet, output, delimiter, false, &message))
      quern::fuzz::fail("an imported sheet cannot be exported");
    quern::Sheet again;
    if (!quern::importDelimited(again, output, quern::Ref{}, delimiter, &message))
      quern::fuzz::fail("an exported file does not import");
    if (inputsOf(sheet) != inputsOf(again)) quern::fuzz::fail("export and import change the inputs");
  }
  // The clipboard's reading of the same text.
  quern::Sheet pasted;
  quern::pasteClipboard(pasted, quern::Ref{}, text);
  return 0;
}
