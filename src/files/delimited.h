// Delimited text: comma-, semicolon- and tab-separated files, and the
// tab-separated blocks that travel over the clipboard.
#pragma once

#include <string>

#include "sheet/ref.h"

namespace quern {

class Sheet;

// The delimiter for a file or a clipboard block: TAB, ";" or ",", chosen by
// counting them in the sample (one line), with ".tsv" and ".tab" names
// leaning towards TAB. Ties go to the comma.
char guessDelimiter(const std::string& path, const std::string& sample);

// Reads a delimited file into the sheet from origin on (delimiter 0: guess
// from the first line). Empty fields leave cells alone and a field starting
// with "=" arrives as text, never as a formula. Recalculates at the end. On
// failure *message is "cannot read " + path.
bool importDelimited(Sheet& sheet, const std::string& path, const Ref& origin, char delimiter,
                     std::string* message);

// Writes clipboard text into the sheet from origin on: every field is typed
// as it stands, so "=" makes a formula and an empty field clears its cell.
void pasteBlock(Sheet& sheet, const Ref& origin, const std::string& text, char delimiter);

// Writes the whole used rectangle as delimited text, values as shown or the
// inputs as typed, through a temporary file. On failure *message is
// "cannot write " + path.
bool exportDelimited(const Sheet& sheet, const std::string& path, char delimiter, bool values,
                     std::string* message);

// The tab-separated text of exactly the rectangle, each row ending in "\n".
std::string copyBlock(const Sheet& sheet, const Range& range, bool values);

}  // namespace quern
