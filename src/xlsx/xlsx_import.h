// Reading the first worksheet of an Office Open XML workbook (.xlsx) into the
// sheet: inputs, formulas in the program's dialect, decimals, bold, rotation,
// column widths, row heights and frozen panes. Used by the application's open
// and import commands and by the command line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quern {

class Sheet;

// The cells' inputs together may hold at most this much text; a shared
// string in many cells counts once. A workbook cell holds at most 32,767
// characters: this is room for eight thousand full ones, or ten million
// cells of short text.
constexpr size_t kMaxImportedTextBytes = size_t(256) << 20;

// The shared-strings member may inflate to at most this much XML. Each
// string becomes a cell input as well, so the import needs several times
// this in memory; a workbook cell holds at most 32,767 characters, and
// 256 MiB is room for eight thousand full ones.
constexpr size_t kMaxSharedStringsBytes = size_t(256) << 20;

// Replaces sheet with the workbook's first worksheet, recalculated, keeping
// sheet's kernel registry, auto-recalculation and default sizes. On failure
// sheet is untouched and *message names the file and says why: the archive
// reader's message (a member larger than allowed: its name and "more than N
// bytes of data"), "no worksheet inside", a password-protected workbook,
// more text than kMaxImportedTextBytes, or memory running out. Only the
// members read are inflated. Informational lines go to notes when given.
// Formulas that would call R, Python or Julia arrive as text: a workbook is
// outside input and must not run code by being opened.
bool importXlsx(Sheet& sheet, const std::string& path, std::string* message,
                std::vector<std::string>* notes = nullptr);

}  // namespace quern
