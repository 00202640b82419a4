/*
 * Holds the table of exit codes and their meanings that the manual page lists, and hands it out
 * with its length.
 */
#include "main/exit_code.h"

#include <iterator>

namespace quern {

namespace {

// The manual lists the codes in this order. Stopped has the same value as LoadFailed, so it has no
// row of its own; LoadFailed's meaning covers both.
const ExitCodeDoc kExitCodeDocs[] = {
    {ExitCode::Ok, "success; also after --help and --functions"},
    {ExitCode::NoWindow, "the window could not open (no display, or no video driver)"},
    {ExitCode::NoFonts, "the window found no font to draw with"},
    {ExitCode::PlatformFailed, "the platform layer could not start"},
    {ExitCode::LoadFailed, "the sheet file could not be loaded, or the run stopped on an unexpected failure"},
    {ExitCode::EvalError, "the --eval result is an error value"},
    {ExitCode::CsvFailed, "the CSV file could not be written"},
    {ExitCode::CellsInError, "--check found cells in error"},
    {ExitCode::UnknownLanguage, "--repl was given an unknown language"},
    {ExitCode::ReplEvalFailed, "at least one --repl line failed"},
    {ExitCode::PdfFailed, "the PDF file could not be written"},
    {ExitCode::FormulaUnparsed, "the --to-excel or --from-excel formula does not parse"},
    {ExitCode::NoExactEquivalent, "the translated formula has no exact equivalent"},
    {ExitCode::XlsxFailed, "the XLSX file could not be written"},
};

}  // namespace

const ExitCodeDoc* exitCodeDocs(int* count) {
  *count = int(std::size(kExitCodeDocs));
  return kExitCodeDocs;
}

}  // namespace quern
