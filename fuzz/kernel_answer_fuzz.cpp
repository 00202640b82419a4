// Kernel answers: every line a kernel prints is read as the client reads it,
// as the answer to a request or as stray output, ending in a result or a
// message.
#include <cstdint>
#include <string>

#include "kernel/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  quern::KernelResult result;
  std::string message;
  bool stray = false;
  quern::decodeAnswer(line, 1, &result, &message, &stray);
  quern::KernelResult any;
  quern::decodeResponse(line, &any, &message);
  return 0;
}
