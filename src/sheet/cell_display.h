// What a cell shows: the one rule the grid, the printer and the exports
// share (its number format and decimals or the sheet's, the face, the side
// it leans to, its colour, and how a number too wide for its column is
// shortened).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sheet/cell_store.h"
#include "sheet/number_format.h"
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
             // that reads back as the same number; chosen decimals as shown;
             // dates and times in ISO form whatever the date pattern
  Typed,     // as an input that types back to the same value: numbers in
             // full whatever the decimals, a text that would type as
             // something else (a formula, a number, a boolean, an error, an
             // apostrophe) behind an apostrophe
};

// How a number is to be shown: its format with its decimals (the cell's
// own, else the sheet's; -1: automatic) and the sheet's date pattern.
struct ShownFormat {
  NumberFormat format = NumberFormat::General;
  int decimals = -1;
  std::string_view datePattern;  // empty: ISO form
};

struct CellDisplay {
  Value value;
  std::string text;
  int decimals = -1;  // the cell's own, else the sheet's; -1: automatic
  NumberFormat format = NumberFormat::General;
  // A general number with automatic decimals: one too wide for its column
  // may show shortened (fittedText); any other number shows "#" then.
  bool shortens = false;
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

// A value's text in the given form and format. A date or time value shows
// as one under the general format whatever the decimals; a date format
// shows any number as a date.
std::string valueText(const Value& value, const ShownFormat& shown, TextForm form);
// The same under the general format with the given decimals, ISO dates.
std::string valueText(const Value& value, int decimals, TextForm form);

// The text of a displayed cell that fits room as measure measures it: its
// own text when that fits; for a number that shortens, that number rounded
// to fewer decimals, then in scientific form with fewer digits; empty when
// nothing fits (the caller shows "#").
using MeasureText = std::function<double(const std::string&)>;
std::string fittedText(const CellDisplay& shown, double room, const MeasureText& measure);

}  // namespace quern
