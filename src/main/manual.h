// The manual page, quern-sheets.1, written from the program's own tables:
// options, exit codes, keys, menus, ":" commands, settings, the configuration
// file and the built-in functions. The build writes it; tests read it.
#pragma once

#include <string>

namespace quern {

// The page in the man(7) macros.
std::string manualPage();

// Text made safe for a roff line: backslashes and hyphens escaped, and a
// line that would start with a control character protected.
std::string roffText(const std::string& text);

}  // namespace quern
