// The exit codes of the command-line modes: what a script calling the
// program may rely on.
#pragma once

namespace quern {

enum class ExitCode : int {
  Ok = 0,
  NoWindow = 1,             // the window could not open
  NoFonts = 2,              // the window found no font
  PlatformFailed = 3,       // the platform layer could not start
  LoadFailed = 4,           // the named file could not be loaded
  Stopped = LoadFailed,     // the run ended on a failure nothing else caught (memory ran out)
  EvalError = 5,            // the --eval result is an error value
  CsvFailed = 6,            // the delimited file could not be written
  CellsInError = 7,         // --check found cells in error
  UnknownLanguage = 8,      // --repl names no kernel language
  ReplEvalFailed = 9,       // a REPL evaluation failed
  PdfFailed = 10,           // the PDF could not be written
  FormulaUnparsed = 11,     // a formula to translate does not parse
  NoExactEquivalent = 12,   // it has no exact equivalent in the other dialect
  XlsxFailed = 13,          // the workbook could not be written
};

// What each code means, in the words the manual page uses; every code once.
struct ExitCodeDoc {
  ExitCode code;
  const char* meaning;
};
const ExitCodeDoc* exitCodeDocs(int* count);

}  // namespace quern
