// What a workbook's formula may name besides the cells of its own sheet:
// references qualified by a worksheet's name, and the workbook's defined
// names. Only the first worksheet is read, so a formula naming another one
// cannot be computed here. Used by the formula import.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quern {

// The worksheet read and the defined names visible from it.
struct WorkbookNames {
  struct Name {
    std::string name;
    std::string cells;  // the reference it stands for on the sheet read; empty when none
  };
  std::string sheet;        // the name of the worksheet read
  std::vector<Name> names;  // in workbook order

  // Reads the definedName elements of workbook.xml: those global or local to
  // the worksheet at sheetIndex (0 for the first), each resolved to cells of
  // that sheet where it is one.
  void readDefinedNames(std::string_view workbookXml, int sheetIndex);
};

// Why a formula cannot be read against the worksheet alone.
enum class Unread { None, Sheet, Name };

// The Excel formula text (no "=") with references qualified by the sheet's
// own name made plain and defined names replaced by their cells. Unread::Sheet
// with the other worksheet's name in *what, or Unread::Name with the name,
// when it refers to something else; *out is then incomplete.
Unread localizeFormula(std::string_view text, const WorkbookNames& book, std::string* out, std::string* what);

}  // namespace quern
