// The Julia shim cannot be run where Julia is not installed. It is parsed by
// Julia when one is on the search path; otherwise only its block structure is
// checked here, which catches the commonest slip (a missing `end`).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "kernel_support.h"

namespace quern {
namespace {

std::string shimText() {
  std::ifstream in(testing::shimDir() + "/quern_kernel.jl");
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Drops comments and string and character literals, which may hold keywords.
std::string codeOnly(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      out += "\"\"";
    } else if (c == '\'' && i + 2 < text.size() && (text[i + 2] == '\'' || text[i + 1] == '\\')) {
      i += text[i + 1] == '\\' ? 3 : 2;
      out += "' '";
    } else {
      out += c;
    }
  }
  return out;
}

// Counts blocks opened by a statement's first word (or `= try`, or `do`)
// against lines that are a lone `end`; comprehensions and `x[2:end]` do not
// take part. The shim is written in the plain style this relies on.
TEST(JuliaShim, BlocksAreBalanced) {
  std::string code = codeOnly(shimText());
  ASSERT_FALSE(code.empty());
  const std::regex opener(
      "^\\s*(function|if|for|while|try|begin|let|module|struct|mutable struct)\\b.*|.*=\\s*try\\s*$");
  const std::regex doBlock(".*\\bdo\\b.*");
  const std::regex closer("^\\s*end\\s*$");
  int depth = 0, line = 0;
  std::istringstream lines(code);
  for (std::string text; std::getline(lines, text);) {
    ++line;
    if (std::regex_match(text, opener)) ++depth;
    if (std::regex_match(text, doBlock)) ++depth;
    if (std::regex_match(text, closer)) --depth;
    ASSERT_GE(depth, 0) << "an `end` closes nothing at line " << line;
  }
  EXPECT_EQ(depth, 0);
  int parens = 0, brackets = 0;
  for (char c : code) {
    parens += c == '(' ? 1 : c == ')' ? -1 : 0;
    brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
  }
  EXPECT_EQ(parens, 0);
  EXPECT_EQ(brackets, 0);
}

TEST(JuliaShim, ParsesAsJulia) {
  if (std::system("julia --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "julia is not installed";
  std::string command = "julia --startup-file=no -e 'Meta.parseall(read(ARGS[1], String))' '" +
                        testing::shimDir() + "/quern_kernel.jl'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace quern
