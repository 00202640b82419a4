// Translation of formula text between the program's own dialect and Excel's.
// Used by the workbook import and export and the command line's --to-excel
// and --from-excel.
#pragma once

#include <string>

namespace quern {

// The own formula text as Excel writes it. *exact is false when the text does
// not parse (it comes back unchanged) or has no faithful Excel form (a kernel
// call), in which case a caller should keep the computed value instead.
std::string formulaToExcel(const std::string& text, bool* exact);

// An Excel formula in the own dialect, without the "_xlfn." and "_xlws."
// prefixes Excel puts before newer functions; *exact is false when the text
// does not parse (it comes back unchanged, less those prefixes) or uses an
// Excel form the own functions cannot compute the same way.
std::string formulaFromExcel(const std::string& text, bool* exact);

// The text with every "_xlfn." and "_xlws." prefix outside string literals
// removed.
std::string withoutExcelPrefixes(const std::string& text);

// Function names across the dialects, after upper-casing; a name without an
// entry is written unchanged.
std::string excelNameOf(const std::string& ownName);
std::string ownNameOf(const std::string& excelName);

}  // namespace quern
