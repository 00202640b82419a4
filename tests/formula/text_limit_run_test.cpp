// The doubling concatenation end to end, in an address space of 1 GiB: forty
// cells that each join the one above with itself end in "#VALUE!" instead of
// exhausting memory.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

using testing::logLines;

class TextLimitRun : public testing::ScratchDirTest {
 protected:
  TextLimitRun() : ScratchDirTest("quern-text-limit-") {}
};

TEST_F(TextLimitRun, DoublingConcatenationEndsInAnErrorWithinBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
  std::string text = "# quern sheet 1\nA1\tabcdefgh\n";
  for (int r = 2; r <= 40; ++r)
    text += "A" + std::to_string(r) + "\t=A" + std::to_string(r - 1) + "&A" + std::to_string(r - 1) + "\n";
  std::string file = write("double.qusheet", text);
  testing::ProgramSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "ulimit -v 1048576 && exec \"$0\" --eval '=A40' \"$1\"", QUERN_EXE, file};
  testing::ProgramRun r = testing::runProgram(spec);
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_EQ(logLines(r.err), (std::vector<std::string>{"#VALUE!"})) << r.err;
}

}  // namespace
}  // namespace quern
