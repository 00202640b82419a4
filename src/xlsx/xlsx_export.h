// Writing the sheet as a one-worksheet Office Open XML workbook (.xlsx) with
// number formats, bold, rotation, sizes, frozen panes and plot pictures.
// Used by the application's export command and the command line's --xlsx.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/calendar.h"
#include "sheet/number_format.h"

namespace quern {

class Sheet;

// Writes the workbook to a temporary file beside path and renames it over
// path, so a failed export leaves any previous file whole. Formulas go out in
// Excel's dialect with their values; a formula without an exact Excel form
// (a kernel call) goes out as its value only. Informational lines go to notes
// when given. On failure *message says why ("cannot write " + path ...).
bool exportXlsx(const Sheet& sheet, const std::string& path, std::string* message,
                std::vector<std::string>* notes = nullptr);

// s as XML character data or attribute value: the five special characters
// escaped, control bytes other than tab, line feed and carriage return
// dropped.
std::string escapeXml(const std::string& s);

// The cell formats a workbook needs, in order of first use; index 0 is the
// default format and is never stored.
struct StyleList {
  struct Key {
    int decimals = -1;
    bool bold = false;
    int rotation = 0;  // whole degrees
    int date = 0;      // a DateKind: the value is written with that date format
    int format = 0;    // a numeric NumberFormat: scientific, percent, thousands
    auto operator<=>(const Key&) const = default;
  };

  // The index of the key (rotation rounded), adding it when new; 0 for
  // the default (no decimals, not bold, no rotation, no date, general).
  int styleIndex(int decimals, bool bold, float rotation, DateKind date = DateKind::None,
                 NumberFormat format = NumberFormat::General);

  std::vector<Key> styles;   // styles[i] has index i + 1
  std::map<Key, int> index;
};

}  // namespace quern
