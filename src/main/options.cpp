/*
 * Holds the table of known options and reads the command line in two passes: one chooses between a
 * windowed, headless or help run, the other gathers a headless run's values into an Options.
 * decideMode and optionDocs draw on kOptionDocs. scanArguments uses kValueOptions for options that
 * consume the next argument, then a chain of tests for the flags. Neither pass rejects an unknown
 * argument: scanArguments skips any other argument that starts with '-'.
 */
#include "main/options.h"

#include <cstring>
#include <iterator>

namespace quern {
namespace {

// The headless column alone decides the mode, so --formulas, --no-kernels and --no-splash on their
// own leave the run windowed.
const OptionDoc kOptionDocs[] = {
    {"--eval", "expression", true, "evaluate an expression against the sheet and print its value"},
    {"--csv", "out.csv", true, "write the sheet's values (or formulas) as comma-separated text"},
    {"--formulas", "", false, "with --csv, write what was typed rather than the values"},
    {"--check", "", true, "list the cells in error and the sheet's notes, or \"ok  rows x columns\""},
    {"--xlsx", "out.xlsx", true, "write the sheet as an Excel workbook"},
    {"--pdf", "out.pdf", true, "print the sheet to a PDF file"},
    {"--to-excel", "formula", true, "translate a formula into Excel's dialect"},
    {"--from-excel", "formula", true, "translate an Excel formula into this program's dialect"},
    {"--functions", "", true, "list the built-in functions"},
    {"--repl", "[r|py|julia]", true, "read lines from standard input and run them in a kernel (r when none is named)"},
    {"--no-kernels", "", false, "with a headless option, leave the sheet's kernel calls unrun (they show \"not run\")"},
    {"--no-splash", "", false, "open the window without the start-up mark"},
    {"--help", "", false, "print the usage lines and exit (also -h)"},
};

// Options that take the next argument, and where they put it.
struct ValueOption {
  const char* name;
  // The Options member that receives the value, assigned through o.*field in scanArguments.
  std::optional<std::string> Options::*field;
};
// Each of these consumes the argument after it whatever that looks like, so "--csv --formulas"
// stores "--formulas" as the CSV path and never sets formulas.
const ValueOption kValueOptions[] = {
    {"--eval", &Options::eval},         {"--csv", &Options::csvPath},
    {"--pdf", &Options::pdfPath},       {"--xlsx", &Options::xlsxPath},
    {"--to-excel", &Options::toExcel},  {"--from-excel", &Options::fromExcel},
};

}  // namespace

// count must not be null; the returned rows are static and live as long as the program.
const OptionDoc* optionDocs(int* count) {
  *count = int(std::size(kOptionDocs));
  return kOptionDocs;
}

// The first argument that settles anything wins. In "--help --eval x", argv[1] matches no headless
// row, so the help test returns Help. In "--eval x --help", argv[1] already returns Headless.
RunMode decideMode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const OptionDoc& o : kOptionDocs)
      if (o.headless && std::strcmp(argv[i], o.name) == 0) return RunMode::Headless;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return RunMode::Help;
  }
  return RunMode::Windowed;
}

Options scanArguments(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasNext = i + 1 < argc;
    bool taken = false;
    for (const ValueOption& v : kValueOptions) {
      if (arg != v.name) continue;
      // As the last argument a value option leaves its field unset, but it is still taken, so it
      // is never read as the file.
      if (hasNext) o.*v.field = argv[++i];
      taken = true;
      break;
    }
    if (taken) continue;
    if (arg == "--formulas") {
      o.formulas = true;
    } else if (arg == "--check") {
      o.check = true;
    } else if (arg == "--no-kernels") {
      o.noKernels = true;
    } else if (arg == "--functions") {
      o.functions = true;
    } else if (arg == "--repl") {
      // The next argument becomes the language only if it does not start with '-'. "--repl
      // --no-kernels" falls back to r and leaves --no-kernels for the next pass of the loop.
      if (hasNext && argv[i + 1][0] != '-') o.replLang = argv[++i];
      else o.replLang = "r";
    } else if (!arg.empty() && arg[0] != '-') {
      // A later file name replaces an earlier one, so "a.csv b.csv" keeps b.csv.
      o.file = arg;
    }
  }
  return o;
}

// Fixed text, written out by hand rather than built from kOptionDocs.
const char* helpText() {
  return "quern sheets -- a gothic spreadsheet with a statistician's disposition\n"
         "\n"
         "  quern-sheets [file.qusheet | file.csv]\n"
         "  quern-sheets --eval \"=R('mean(x)', A1:A9)\" file.qusheet\n"
         "  quern-sheets --csv out.csv [--formulas] file.qusheet\n"
         "  quern-sheets --check [--no-kernels] file.qusheet\n"
         "  quern-sheets --no-splash file.qusheet\n"
         "  quern-sheets --pdf out.pdf file.qusheet\n"
         "  quern-sheets --functions\n"
         "  echo \"sd(1:9)\" | quern-sheets --repl r\n"
         "  quern-sheets --xlsx out.xlsx file.qusheet\n"
         "  quern-sheets --to-excel \"=SD(A1:A9)\"\n"
         "  quern-sheets --from-excel \"=STDEV(A1:A9)\"\n";
}

}  // namespace quern
