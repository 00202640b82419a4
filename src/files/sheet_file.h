// The native sheet file (.qusheet): one line per cell holding exactly what was
// typed, plus the sheet's layout; values are rebuilt by recalculation on load.
#pragma once

#include <string>

namespace quern {

class Sheet;

// Writes the sheet's inputs, attributes and layout to path through a
// temporary file, so a failed save never damages the previous file. On
// failure *message is "cannot write " + path.
bool saveSheet(const Sheet& sheet, const std::string& path, std::string* message);

// Replaces target's contents with the file's and recalculates it, keeping the
// target's kernel registry and auto-recalculation setting. On failure the
// target is untouched and *message is "cannot read " + path or
// path + " is not a quern sheet". Malformed lines are skipped silently.
bool loadSheet(Sheet& target, const std::string& path, std::string* message);

}  // namespace quern
