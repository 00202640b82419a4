// The program's version: the start-up mark, the manual page and the package
// all read it from here (the build reads this line too).
#pragma once

namespace quern {

constexpr char kVersion[] = "0.1.0";

}  // namespace quern
