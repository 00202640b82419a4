/*
 * Runs a loop that sends each trimmed, non-empty line to one kernel through evalRaw. It writes the
 * kernel's printed output, then either an error line or the visible result as a grid of text.
 */
#include "main/repl.h"

#include "platform/system.h"

#include <cstdio>
#include <iostream>

#include "kernel/kernels.h"
#include "sheet/value.h"

namespace quern {

namespace {

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Cells are stored row by row at r*cols+c: with 2 columns, row 1, column 0 is index 2. Indexes
// past the vector are left blank, and an empty line is not written.
void printCells(const KernelResult& result, int decimals) {
  for (int r = 0; r < result.rows; ++r) {
    std::string line;
    for (int c = 0; c < result.cols; ++c) {
      size_t i = size_t(r) * size_t(result.cols) + size_t(c);
      if (c) line += "  ";
      if (i < result.cells.size()) line += result.cells[i].display(decimals);
    }
    if (!line.empty()) writeOut(line + "\n");
  }
}

}  // namespace

ExitCode runRepl(const std::string& langText, Kernels* kernels, int decimals) {
  Lang lang;
  if (!parseLang(langText, &lang)) {
    logLine("unknown language: " + langText);
    return ExitCode::UnknownLanguage;
  }
  ExitCode code = ExitCode::Ok;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string input = trimCopy(line);
    if (input.empty()) continue;
    if (input == "bye" || input == "quit") break;
    KernelResult result = kernels->evalRaw(lang, input);
    if (!result.output.empty()) writeOut(result.output);
    if (!result.ok) {
      writeOut("error: " + result.error + "\n");
      // A failed line does not stop the loop; it only sets the exit code, so later lines still
      // run.
      code = ExitCode::ReplEvalFailed;
    } else if (result.visible) {
      printCells(result, decimals);
    }
    // Flushing after each line makes every answer appear before the next input line is read.
    std::fflush(stdout);
  }
  std::fflush(stdout);
  return code;
}

}  // namespace quern
