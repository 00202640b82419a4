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

// Writes text from the clipboard into the sheet from origin on, read as the
// common spreadsheets put it there: tab-separated, a field holding a tab, a
// quote or a line break in quotes with its quotes doubled. A single line
// without a tab is one cell as it stands unless it is one such quoted field.
// Fields are typed as pasteBlock types them.
void pasteClipboard(Sheet& sheet, const Ref& origin, const std::string& text);

// Writes the whole used rectangle as delimited text, values as shown or the
// inputs as typed, through a temporary file. On failure *message is
// "cannot write " + path.
bool exportDelimited(const Sheet& sheet, const std::string& path, char delimiter, bool values,
                     std::string* message);

// The tab-separated text of exactly the rectangle, each row ending in "\n".
std::string copyBlock(const Sheet& sheet, const Range& range, bool values);

}  // namespace quern
