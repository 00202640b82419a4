// Process handling of a kernel slot, with the project's stand-in kernel
// configured as the Julia interpreter: greetings, hostile answers, crashes,
// time-outs, stopping and reaping.
#include <gtest/gtest.h>

#include "platform/system.h"

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <sys/stat.h>

#include "kernel/kernels.h"
#include "kernel_support.h"

namespace quern {
namespace {

using testing::block;

const std::string kTimeoutTail =
    "s and was stopped (raise kernel_timeout, or check the expression for something unbounded)";

class StandIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kernels = new Kernels();
    kernels->kernelDir = testing::shimDir();
    kernels->juliaPath = testing::testData("stand_in_kernel.py");
    kernels->timeoutMs = 10000;  // generous: only the time-out tests wait it out, with their own
  }
  static void TearDownTestSuite() {
    delete kernels;
    kernels = nullptr;
  }
  KernelResult run(const std::string& code) { return kernels->evalRaw(Lang::Julia, code); }

  static Kernels* kernels;
};

Kernels* StandIn::kernels = nullptr;

// Children get SDL's copy of the environment, not the live one.
void setChildEnv(const char* name, const char* value) {
  setEnvironmentValue(name, value);
}

bool processGone(int pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

TEST_F(StandIn, GreetingGivesTheStatusLine) {
  EXPECT_EQ(kernels->status(Lang::Julia), "Julia  not started");
  KernelResult r = run("echo:hi");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.cells[0].text, "hi");
  EXPECT_EQ(kernels->status(Lang::Julia), "Julia  Stand-in 1.0");
  EXPECT_TRUE(kernels->started(Lang::Julia));
}

TEST_F(StandIn, BindingsAndShapes) {
  Binding df = block("df", 2, 2, {Value::string("a"), Value::string("b"), Value::number(1), Value()}, true);
  Binding y = block("y", 3, 1, {Value::number(1), Value::number(2), Value::number(3)});
  KernelResult r = kernels->eval(Lang::Julia, "echo:shapes", {df, y});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "df:2x2h y:3x1");
  KernelResult wide = run("wide");
  ASSERT_TRUE(wide.ok);
  ASSERT_EQ(wide.rows, 3);
  ASSERT_EQ(wide.cols, 2);
  EXPECT_EQ(wide.names, (std::vector<std::string>{"n", "s"}));
  EXPECT_TRUE(wide.cells[2].isBoolean());
  EXPECT_TRUE(wide.cells[3].isEmpty());
  EXPECT_EQ(wide.cells[4].text, "#N/A");
}

TEST_F(StandIn, AFailureAnswerKeepsTheKernel) {
  int before = run("count").cells[0].num;
  KernelResult r = run("fail");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "it went wrong");
  EXPECT_EQ(run("count").cells[0].num, before + 2);
}

struct Hostile {
  std::string code;
  std::string error;  // a regular expression
};

TEST_F(StandIn, HostileAnswersStopTheKernelWithAMessage) {
  const Hostile cases[] = {
      {"rows", "kernel response rows must be arrays"},
      {"nocells", "kernel response has no cells"},
      {"huge", "Julia sent a line longer than 16 MiB and was stopped"},
      {"crash", "Julia exited unexpectedly: stand-in crashed with a message"},
  };
  for (const Hostile& c : cases) {
    int pid = int(run("pid").cells[0].num);
    KernelResult r = run(c.code);
    EXPECT_FALSE(r.ok) << c.code;
    EXPECT_TRUE(std::regex_match(r.error, std::regex(c.error))) << c.code << ": " << r.error;
    EXPECT_FALSE(kernels->started(Lang::Julia)) << c.code;
    EXPECT_TRUE(processGone(pid)) << c.code << ": the old process was not reaped";
    // The next call starts a fresh process.
    EXPECT_EQ(run("count").cells[0].num, 1) << c.code;
  }
}

struct Stray {
  std::string code;
  std::string value;   // the real answer's cell
  std::string output;  // the stray lines, passed on as printed text
};

// Lines that are not the answer to the request waiting are printed output,
// never an answer: the real answer still arrives and later answers do not
// shift onto earlier requests.
TEST_F(StandIn, LinesThatAreNotTheAwaitedAnswerAreOutput) {
  const Stray cases[] = {
      {"junk", "after junk", "this is not json\n"},
      {"bare", "after bare", "[1]\n"},
      {"deep", "after deep", "{\"ok\":true,\"cells\":" + std::string(100, '[') + std::string(100, ']') + "}\n"},
      {"impostor", "real", ""},
      {"child", "after child", "{\"ok\":true,\"cells\":[[1]]}\n"},
  };
  for (const Stray& c : cases) {
    KernelResult r = run(c.code);
    ASSERT_TRUE(r.ok) << c.code << ": " << r.error;
    EXPECT_EQ(r.cells[0].text, c.value) << c.code;
    if (!c.output.empty()) {
      EXPECT_EQ(r.output, c.output) << c.code;
    }
    EXPECT_TRUE(kernels->started(Lang::Julia)) << c.code;
    KernelResult next = run("echo:next");
    ASSERT_TRUE(next.ok) << c.code;
    EXPECT_EQ(next.cells[0].text, "next") << c.code;
  }
  // Without an id, with the previous request's id, with the id as text.
  KernelResult impostor = run("impostor");
  for (const char* cell : {"[[666]]", "[[665]]", "[[664]]"})
    EXPECT_NE(impostor.output.find(cell), std::string::npos) << cell << " in " << impostor.output;
}

TEST_F(StandIn, AStrayLineIsNeverTakenForTheAnswer) {
  int saved = kernels->timeoutMs;
  kernels->timeoutMs = 1500;
  KernelResult r = run("strays");
  kernels->timeoutMs = saved;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Julia did not finish within 1" + kTimeoutTail);
  EXPECT_EQ(r.output, "{\"ok\": true, \"cells\": [[1]]}\n");
}

TEST_F(StandIn, ALotOfStandardErrorCannotStallTheKernel) {
  KernelResult r = run("chatter");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.cells[0].text, "chatted");
  // A crash quotes only what the failing request wrote.
  KernelResult crash = run("crash");
  EXPECT_EQ(crash.error, "Julia exited unexpectedly: stand-in crashed with a message");
}

TEST_F(StandIn, TimeOutMessageTruncatesToWholeSeconds) {
  int saved = kernels->timeoutMs;
  kernels->timeoutMs = 1500;
  KernelResult r = run("sleep");
  kernels->timeoutMs = saved;
  EXPECT_EQ(r.error, "Julia did not finish within 1" + kTimeoutTail);
}

TEST_F(StandIn, AKernelThatStopsReadingIsBoundedAndKilled) {
  KernelResult deaf = run("deaf");
  ASSERT_TRUE(deaf.ok) << deaf.error;
  int pid = int(deaf.cells[0].num);
  // Far more than a pipe holds, to a child that no longer reads.
  std::vector<Value> cells(200000, Value::number(1.25));
  int saved = kernels->timeoutMs;
  kernels->timeoutMs = 1000;
  KernelResult r = kernels->eval(Lang::Julia, "echo:x", {block("x", 200000, 1, cells)});
  kernels->timeoutMs = saved;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Julia did not read its input within 1" + kTimeoutTail);
  EXPECT_FALSE(kernels->started(Lang::Julia));
  EXPECT_TRUE(processGone(pid)) << "a child ignoring SIGTERM must still be ended and reaped";
}

TEST_F(StandIn, StopAllEndsAndReapsEveryKernel) {
  KernelResult deaf = run("deaf");
  ASSERT_TRUE(deaf.ok);
  int pid = int(deaf.cells[0].num);
  kernels->stopAll();
  EXPECT_TRUE(processGone(pid));
  EXPECT_EQ(kernels->status(Lang::Julia), "Julia  not started");
}

TEST_F(StandIn, LargeBindingsRoundTrip) {
  std::vector<Value> cells;
  for (int i = 0; i < 100000; ++i) cells.push_back(Value::number(i * 0.5));
  KernelResult r = kernels->eval(Lang::Julia, "echo:big", {block("x", 1000, 100, cells)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "x:1000x100");
}

struct GreetingCase {
  const char* mode;
  const char* error;
};

TEST(StandInGreeting, FailedStartsAreRememberedUntilRestart) {
  const GreetingCase cases[] = {
      {"junk", "Julia exited before answering (it printed \"hello there\")"},
      {"fail", "Julia: no greeting today"},
      {"exit", "Julia exited before answering: stand-in: refusing to start"},
  };
  for (const GreetingCase& c : cases) {
    setChildEnv("QUERN_STAND_IN_GREETING", c.mode);
    Kernels kernels;
    kernels.kernelDir = testing::shimDir();
    kernels.juliaPath = testing::testData("stand_in_kernel.py");
    KernelResult r = kernels.evalRaw(Lang::Julia, "count");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error) << c.mode;
    EXPECT_EQ(kernels.status(Lang::Julia), c.error);
    EXPECT_FALSE(kernels.available(Lang::Julia));
    setChildEnv("QUERN_STAND_IN_GREETING", "ok");
    // Not retried, even though it would now start...
    EXPECT_EQ(kernels.evalRaw(Lang::Julia, "count").error, c.error);
    // ...until restart clears the failure.
    kernels.restart(Lang::Julia);
    EXPECT_TRUE(kernels.available(Lang::Julia));
    EXPECT_TRUE(kernels.evalRaw(Lang::Julia, "count").ok) << c.mode;
  }
  unsetEnvironmentValue("QUERN_STAND_IN_GREETING");
}

TEST(KernelStart, MissingShimAndMissingInterpreter) {
  Kernels kernels;
  kernels.kernelDir = "/nonexistent/kernels/";
  KernelResult r = kernels.evalRaw(Lang::R, "1");
  EXPECT_EQ(r.error, "cannot find the R kernel shim at /nonexistent/kernels/quern_kernel.R");
  EXPECT_EQ(kernels.status(Lang::R), r.error);
  EXPECT_EQ(kernels.eval(Lang::R, "1", {}).error, r.error);

  kernels.kernelDir = testing::shimDir();
  kernels.restart(Lang::R);
  kernels.rPath = "/nonexistent/Rscript";
  std::string err;
  EXPECT_EQ(kernels.get(Lang::R, &err), nullptr);
  EXPECT_TRUE(std::regex_match(err, std::regex("R would not start: .+ \\(tried '/nonexistent/Rscript'\\)")))
      << err;
  EXPECT_EQ(kernels.status(Lang::Python), "Python  not started");
}

// A search path holding only the named programs, each the stand-in kernel,
// for as long as the object lives.
class ScratchPath {
 public:
  explicit ScratchPath(std::initializer_list<const char*> programs) {
    dir_ = testing::scratchDir("path-" + std::to_string(++made_));
    for (const char* p : programs) {
      std::string file = dir_ + "/" + p;
      std::ofstream(file) << "#!/bin/sh\nexec /usr/bin/python3 " << testing::testData("stand_in_kernel.py")
                          << " \"$@\"\n";
      ::chmod(file.c_str(), 0755);
    }
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    ::setenv("PATH", dir_.c_str(), 1);  // where the spawn looks the name up
  }
  ~ScratchPath() {
    ::setenv("PATH", old_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }

 private:
  static inline int made_ = 0;
  std::string dir_, old_;
};

// Debian 12 has python3 and no python: the default name falls back to
// python3 and the status line says so; a name the user chose does not.
TEST(KernelStart, DefaultPythonFallsBackToPython3) {
  struct Case {
    std::initializer_list<const char*> onPath;
    const char* configured;
    const char* status;  // a regular expression
  };
  const Case cases[] = {
      {{"python3"}, "python", "Python  Stand-in 1.0 -- started as python3, there is no python"},
      {{"python", "python3"}, "python", "Python  Stand-in 1.0"},
      {{}, "python", "Python would not start: .+ \\(tried 'python', then 'python3'\\)"},
      {{"python3"}, "python3.11", "Python would not start: .+ \\(tried 'python3.11'\\)"},
      {{"python3"}, "/nonexistent/python", "Python would not start: .+ \\(tried '/nonexistent/python'\\)"},
  };
  for (const Case& c : cases) {
    ScratchPath path(c.onPath);
    Kernels kernels;
    kernels.kernelDir = testing::shimDir();
    EXPECT_EQ(kernels.pythonPath, "python");  // the default is the name that falls back
    kernels.pythonPath = c.configured;
    KernelResult r = kernels.evalRaw(Lang::Python, "echo:hi");
    std::string status = kernels.status(Lang::Python);
    EXPECT_TRUE(std::regex_match(status, std::regex(c.status))) << status;
    EXPECT_EQ(r.ok, status.find("would not start") == std::string::npos) << r.error;
  }
}

TEST(KernelStart, ShimPathJoinsTheDirectory) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "quern_kernel.py"},
      {"dir", "dir/quern_kernel.py"},
      {"dir/", "dir/quern_kernel.py"},
      {"dir\\", "dir\\quern_kernel.py"},
  };
  for (const auto& [dir, path] : cases) {
    Kernels kernels;
    kernels.kernelDir = dir;
    EXPECT_EQ(kernels.evalRaw(Lang::Python, "1").error,
              std::string("cannot find the Python kernel shim at ") + path);
  }
}

TEST(KernelStart, EvalOnAStoppedKernel) {
  Kernel k(Lang::Python, "python3", "/nonexistent.py");
  EXPECT_EQ(k.eval("1", {}, 1000, "", 1, 1, false).error, "kernel is not running");
  std::string err;
  EXPECT_FALSE(k.start(&err));
  EXPECT_EQ(k.eval("1", {}, 1000, "", 1, 1, false).error, "cannot find the Python kernel shim at /nonexistent.py");
}

TEST(KernelPlots, NoPlotDirectorySendsNoPlotField) {
  Kernels kernels;
  kernels.kernelDir = testing::shimDir();
  kernels.juliaPath = testing::testData("stand_in_kernel.py");
  KernelResult r = kernels.eval(Lang::Julia, "echo:x", {});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.plotPath.empty());
}

// Each run draws into a folder of its own: a second window's start leaves a
// running first window's plots alone and sweeps away only what runs that
// are gone left behind.
TEST(KernelPlots, EachRunHasAPlotFolderOfItsOwn) {
  namespace fs = std::filesystem;
  std::string parent = testing::scratchDir("plot-folders") + "/plots";
  fs::create_directories(parent + "/gone");
  std::ofstream(parent + "/gone/old.png") << "x";  // a run that crashed: its lock is held by nobody
  std::ofstream(parent + "/gone.lock") << "";
  std::ofstream(parent + "/loose.png") << "x";     // an older version's
  std::ofstream(parent + "/notes.txt") << "x";
  {
    Kernels first;
    first.usePlotFolder(parent, "first");
    EXPECT_EQ(first.plotDir, parent + "/first");
    ASSERT_TRUE(fs::is_directory(first.plotDir));
    EXPECT_FALSE(fs::exists(parent + "/gone"));
    EXPECT_FALSE(fs::exists(parent + "/gone.lock"));
    EXPECT_FALSE(fs::exists(parent + "/loose.png"));
    EXPECT_TRUE(fs::exists(parent + "/notes.txt"));
    std::ofstream(first.plotDir + "/a.png") << "x";
    {
      Kernels second;
      second.usePlotFolder(parent, "second");
      EXPECT_EQ(second.plotDir, parent + "/second");
      EXPECT_TRUE(fs::exists(first.plotDir + "/a.png")) << "the first run's plot is still there";
      EXPECT_TRUE(SessionFolder::held(parent, "first"));
    }
    EXPECT_FALSE(fs::exists(parent + "/second")) << "a run's folder goes with it";
    EXPECT_FALSE(SessionFolder::held(parent, "second"));
  }
  EXPECT_FALSE(fs::exists(parent + "/first"));
  fs::remove_all(fs::path(parent).parent_path());
}

}  // namespace
}  // namespace quern
