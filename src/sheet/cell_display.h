// What a cell shows: the one rule the grid, the printer and the exports
// share (its own decimals or the sheet's, the face, the side it leans to,
// its colour).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sheet/cell_store.h"
#include "sheet/ref.h"
#include "sheet/value.h"

namespace quern {

class Sheet;

enum class FaceRole : uint8_t { Text, Figures };  // serif for text, tabular figures for the rest
enum class Alignment : uint8_t { Left, Right };
enum class ColorRole : uint8_t { Ink, Muted, Accent };  // muted: spilled; accent: an error

// How the text is wanted.
enum class TextForm : uint8_t {
  None,      // no text (the caller writes the value itself)
  Shown,     // as displayed: automatic decimals give ten significant digits
  Exported,  // for other programs: automatic decimals give the shortest text
             // that reads back as the same number; chosen decimals as shown
  Typed,     // as an input that types back to the same value: numbers in
             // full whatever the decimals, a text that would type as
             // something else (a formula, a number, a boolean, an error, an
             // apostrophe) behind an apostrophe
};

struct CellDisplay {
  Value value;
  std::string text;
  int decimals = -1;  // the cell's own, else the sheet's; -1: automatic
  bool bold = false;
  float rotate = 0;
  bool stored = false;   // the cell has an input or attributes of its own
  bool spilled = false;  // the cell lies in an array placed from an anchor
  bool plot = false;     // the cell lies under a plot
  bool error = false;
  FaceRole face = FaceRole::Figures;
  Alignment align = Alignment::Right;
  ColorRole color = ColorRole::Ink;
};

CellDisplay cellDisplay(const Sheet& sheet, const Ref& ref, TextForm form = TextForm::Shown);

// The text of a stored cell read from its slot, for walks over the store
// that hold the slot already (the exports): no lookup unless the cell has
// attributes. Only for a sheet without spills, where a cell shows its own
// value.
std::string storedCellText(const Sheet& sheet, const Ref& ref, const CellStore::Slot& slot,
                           TextForm form);

// Whether a text typed as it stands comes back as this same text: not a
// formula, number, date, truth value or error, and no apostrophe of its own.
// The typed form and every import that keeps a text as text ask it.
bool typesAsItself(std::string_view text);

// A value's text in the given form with the given decimals; a date or time
// in ISO form whatever the decimals.
std::string valueText(const Value& value, int decimals, TextForm form);

}  // namespace quern
