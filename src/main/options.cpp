#include "main/options.h"

#include <cstring>

namespace quern {
namespace {

const char* const kHeadlessTriggers[] = {"--eval",     "--csv",      "--check",
                                         "--functions", "--repl",    "--pdf",
                                         "--to-excel", "--from-excel", "--xlsx"};

// Options that take the next argument, and where they put it.
struct ValueOption {
  const char* name;
  std::optional<std::string> Options::*field;
};
const ValueOption kValueOptions[] = {
    {"--eval", &Options::eval},         {"--csv", &Options::csvPath},
    {"--pdf", &Options::pdfPath},       {"--xlsx", &Options::xlsxPath},
    {"--to-excel", &Options::toExcel},  {"--from-excel", &Options::fromExcel},
};

}  // namespace

RunMode decideMode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* trigger : kHeadlessTriggers)
      if (std::strcmp(argv[i], trigger) == 0) return RunMode::Headless;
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
      if (hasNext) o.*v.field = argv[++i];
      taken = true;
      break;
    }
    if (taken) continue;
    if (arg == "--formulas") {
      o.formulas = true;
    } else if (arg == "--check") {
      o.check = true;
    } else if (arg == "--functions") {
      o.functions = true;
    } else if (arg == "--repl") {
      if (hasNext && argv[i + 1][0] != '-') o.replLang = argv[++i];
      else o.replLang = "r";
    } else if (!arg.empty() && arg[0] != '-') {
      o.file = arg;
    }
  }
  return o;
}

const char* helpText() {
  return "quern sheets -- a gothic spreadsheet with a statistician's disposition\n"
         "\n"
         "  quern-sheets [file.qusheet | file.csv]\n"
         "  quern-sheets --eval \"=R('mean(x)', A1:A9)\" file.qusheet\n"
         "  quern-sheets --csv out.csv [--formulas] file.qusheet\n"
         "  quern-sheets --check file.qusheet\n"
         "  quern-sheets --no-splash file.qusheet\n"
         "  quern-sheets --pdf out.pdf file.qusheet\n"
         "  quern-sheets --functions\n"
         "  echo \"sd(1:9)\" | quern-sheets --repl r\n";
}

}  // namespace quern
