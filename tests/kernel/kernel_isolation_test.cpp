// What a kernel's code starts stays the kernel's: a child process that writes
// to standard output cannot shift answers, and stopping a kernel (time-out,
// exit of the program) ends every process it started. Checked against the
// real R and Python and the process table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/kernels.h"
#include "kernel_support.h"
#include "support/scratch_home.h"

namespace quern {
namespace {

namespace fs = std::filesystem;
using testing::kDebianKernels;
using testing::logLines;
using testing::sheetText;

// Ids of the live processes whose command line holds the argument arg.
std::vector<int> processesWithArgument(const std::string& arg) {
  std::vector<int> found;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string part;
    while (std::getline(in, part, '\0')) {
      if (part.find(arg) != std::string::npos) {
        found.push_back(std::stoi(name));
        break;
      }
    }
  }
  return found;
}

// A number no other test or run uses, so a leftover is this test's.
std::string uniqueSeconds() { return "303." + std::to_string(::getpid()) + std::to_string(std::rand() % 1000); }

// The process table may need a moment to lose a killed process.
bool goneSoon(const std::string& arg) {
  for (int i = 0; i < 100 && !processesWithArgument(arg).empty(); ++i) ::usleep(20000);
  return processesWithArgument(arg).empty();
}

class KernelIsolation : public testing::ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    writeConfig(std::string(kDebianKernels) + "kernel_timeout = 1500\n");
  }
};

// Before answers carried their request's id, the "{}" a shell command printed
// was taken for A1's answer, and each later answer for the one before it.
TEST_F(KernelIsolation, AnswersGoToTheirOwnRequests) {
  for (const char* lang : {"R", "PY"}) {
    std::string echo = std::string(lang) == "R" ? "system(\"\"echo {}\"\"); 1"
                                                : "import os; os.system(\"\"echo {}\"\"); 1";
    std::string file = write("order.qusheet", sheetText({{"A1", "=" + std::string(lang) + "(\"" + echo + "\")"},
                                                         {"A2", "=" + std::string(lang) + "(\"2\")"},
                                                         {"A3", "=" + std::string(lang) + "(\"3\")"},
                                                         {"A4", "=" + std::string(lang) + "(\"4\")"}}));
    auto r = run({"--csv", "out.csv", "--check", file});
    EXPECT_EQ(r.exitCode, 0) << lang << ": " << r.err;
    EXPECT_EQ(logLines(contents("out.csv")), (std::vector<std::string>{"1", "2", "3", "4"})) << lang;
  }
}

// A kernel stopped by the time-out takes the process its code started with it.
TEST_F(KernelIsolation, ATimedOutKernelLeavesNoChildBehind) {
  struct Case {
    Lang lang;
    std::string code;
  };
  const std::string pySleep = uniqueSeconds(), rLoop = "quern-busy-" + uniqueSeconds();
  const Case cases[] = {
      {Lang::Python, "import subprocess; subprocess.run(['sleep','" + pySleep + "'])"},
      {Lang::R, "system(\"sh -c 'while :; do :; done' " + rLoop + "\")"},
  };
  Kernels kernels;
  kernels.kernelDir = testing::shimDir();
  kernels.rPath = "/usr/bin/Rscript";
  kernels.pythonPath = "/usr/bin/python3";
  kernels.timeoutMs = 1500;
  for (const Case& c : cases) {
    KernelResult r = kernels.evalRaw(c.lang, c.code);
    EXPECT_FALSE(r.ok) << langName(c.lang);
    EXPECT_NE(r.error.find("did not finish within 1s"), std::string::npos) << r.error;
    const std::string& marker = c.lang == Lang::Python ? pySleep : rLoop;
    EXPECT_TRUE(goneSoon(marker)) << langName(c.lang) << ": its child outlived the time-out";
  }
}

// A kernel that answered and left a process running in the background: the
// program's exit ends it.
TEST_F(KernelIsolation, TheProgramsExitLeavesNoChildBehind) {
  const std::string seconds = uniqueSeconds();
  std::string code = "import subprocess; p = subprocess.Popen(['sleep','" + seconds + "']); 7";
  std::string file = write("bg.qusheet", sheetText({{"A1", "=PY(\"" + code + "\")"}}));
  auto r = run({"--eval", "=A1", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{"7"});
  EXPECT_TRUE(goneSoon(seconds)) << "sleep " << seconds << " outlived the program";
}

}  // namespace
}  // namespace quern
