// Which reader a file named for opening goes to, and the files that are not
// opened at all: the one rule for the window and the command line.
#pragma once

#include <cstdint>
#include <string>

namespace quern {

// Far more than any sheet needs (a million cells of typed text take some
// 20 MB); loading holds the text and the cells made from it at once, so a
// bigger file would only exhaust memory.
constexpr uint64_t kMaxLoadBytes = uint64_t(1) << 30;

enum class OpenRoute : uint8_t {
  Workbook,   // an .xlsx or .xlsm name
  Delimited,  // a delimited-text name: never read as a sheet file
  Sheet,      // anything else: the native sheet file, else delimited text
};

// True for a name longer than 5 characters ending in ".xlsx" or ".xlsm"
// (a workbook with macros, which are never read) in any case.
bool isWorkbookName(const std::string& path);

// True for a name longer than 4 characters ending in ".csv", ".tsv", ".tab"
// or ".txt" in any case. Such a file is always read as a table, whatever its
// first line says, so an imported table can never pass itself off as a
// sheet and run kernel code.
bool isDelimitedName(const std::string& path);

// How path is opened. A path that names a device, a pipe or a file larger
// than kMaxLoadBytes is refused (it would be read forever or exhaust
// memory): false with path + " is not a regular file" or path + " is too
// large to be a sheet". A missing path or a folder passes, for the reader
// to report.
bool openRoute(const std::string& path, OpenRoute* route, std::string* message);

}  // namespace quern
