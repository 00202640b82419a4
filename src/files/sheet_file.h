// The native sheet file (.qusheet): one line per cell holding exactly what was
// typed, plus the sheet's layout; values are rebuilt by recalculation on load.
#pragma once

#include <cstddef>
#include <string>

namespace quern {

class Sheet;

// Writes the sheet's inputs, attributes and layout to path through a
// temporary file, so a failed save never damages the previous file. On
// failure *message is "cannot write " + path.
bool saveSheet(const Sheet& sheet, const std::string& path, std::string* message);

// The text saveSheet writes, made a slice at a time so that keeping a large
// sheet fits between the window's frames: begin() writes the header, each
// step() the lines of up to maxCells more cells, column by column (an order
// loadSheet reads as it reads saveSheet's). The sheet must not change between
// begin() and the last step(); a caller whose sheet changed begins again.
class SheetTextSlices {
 public:
  void begin(const Sheet& sheet);
  bool step(const Sheet& sheet, size_t maxCells);  // true once every cell is in
  std::string& text() { return text_; }

 private:
  std::string text_;
  size_t col_ = 0, index_ = 0;  // the next cell: a column and an index down it
};

// Replaces target's contents with the file's and recalculates it, keeping the
// target's kernel registry and auto-recalculation setting. On failure the
// target is untouched and *message is "cannot read " + path or
// path + " is not a quern sheet". Malformed lines are skipped silently.
bool loadSheet(Sheet& target, const std::string& path, std::string* message);

}  // namespace quern
