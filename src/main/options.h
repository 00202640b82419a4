// The command line: whether the program runs windowed or headless, and the
// options a headless run gathers.
#pragma once

#include <optional>
#include <string>

namespace quern {

enum class RunMode { Windowed, Headless, Help };

// Options of a headless run; an absent optional was not given (or was the
// last argument and so took no value).
struct Options {
  std::optional<std::string> eval;        // expression to evaluate
  std::optional<std::string> csvPath;     // CSV output
  bool formulas = false;                  // CSV holds formulas, not values
  bool check = false;                     // report cells in error
  std::optional<std::string> pdfPath;
  std::optional<std::string> xlsxPath;
  std::optional<std::string> toExcel;     // formula to translate into Excel's dialect
  std::optional<std::string> fromExcel;   // Excel formula to translate back
  bool functions = false;                 // list the built-in functions
  std::optional<std::string> replLang;    // language of the REPL
  bool noKernels = false;                 // kernel calls are left unrun
  std::string file;                       // the sheet file; empty when none
};

// One row per option the program knows, for the help, the manual page and
// the mode decision alike.
struct OptionDoc {
  const char* name;
  const char* value;        // what follows it; empty: nothing
  bool headless;            // selects a headless run
  const char* description;  // one line, lower case
};
const OptionDoc* optionDocs(int* count);

RunMode decideMode(int argc, char** argv);
Options scanArguments(int argc, char** argv);
// The help text, newline-terminated.
const char* helpText();

}  // namespace quern
