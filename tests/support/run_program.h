// Runs the quern-sheets executable (or any program) as a child process for
// end-to-end tests: arguments, extra environment, standard input; collects
// standard output, standard error and the exit code.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quern::testing {

struct ProgramRun {
  int exitCode = -1;   // -1 when the child did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error (where the platform log goes)
};

struct ProgramSpec {
  std::vector<std::string> args;  // without the program itself
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  std::string input;              // written to standard input, then closed
  std::string program = QUERN_EXE;
  std::string workDir;            // empty: the current directory
};

ProgramRun runProgram(const ProgramSpec& spec);
inline ProgramRun runQuern(std::vector<std::string> args) {
  ProgramSpec spec;
  spec.args = std::move(args);
  return runProgram(spec);
}

// The lines of the log, without the trailing newline of each.
std::vector<std::string> logLines(const std::string& text);

}  // namespace quern::testing
