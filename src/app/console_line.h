// ConsoleLine: one line of the kernel console, coloured by its kind.
#pragma once

#include <cstdint>
#include <string>

namespace quern {

struct ConsoleLine {
  enum class Kind : uint8_t { Info = 0, Input = 1, Output = 2, Error = 3 };
  Kind kind = Kind::Info;
  std::string text;
};

}  // namespace quern
