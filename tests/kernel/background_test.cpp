// Background requests with the project's stand-in kernel as the Julia and
// Python interpreters: asked without waiting, answered one at a time in
// order per kernel, side by side across kernels, stopped by an interrupt the
// kernel survives, or by ending a kernel deaf to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cerrno>

#include "kernel/kernels.h"
#include "kernel_support.h"

namespace quern {
namespace {

struct Background : ::testing::Test {
  Background() {
    kernels.kernelDir = testing::shimDir();
    kernels.juliaPath = kernels.pythonPath = testing::testData("stand_in_kernel.py");
    kernels.timeoutMs = 10000;
    kernels.background = true;
  }

  uint64_t ask(Lang lang, const std::string& code) {
    KernelResult out;
    uint64_t key = 0;
    // A false return means the request was only queued. The key it fills in identifies that
    // request in later polls.
    EXPECT_FALSE(kernels.ask(lang, code, {}, &out, &key)) << code << " was answered at once";
    return key;
  }
  // Polls until key finished, at most ms; the keys finished meanwhile in order.
  std::vector<uint64_t> pollUntil(uint64_t key, int ms) {
    std::vector<uint64_t> order;
    uint64_t start = tickMs();
    // Unsigned subtraction is safe here because the tick count only grows from start.
    while (tickMs() - start < uint64_t(ms)) {
      for (uint64_t k : kernels.poll()) order.push_back(k);
      if (std::find(order.begin(), order.end(), key) != order.end()) break;
      sleepMs(2);
    }
    return order;
  }
  KernelResult answerOf(Lang lang, const std::string& code) {
    KernelResult out;
    uint64_t key = 0;
    // Called after the key has come back from poll: asking with the same code must then return the
    // stored answer at once.
    EXPECT_TRUE(kernels.ask(lang, code, {}, &out, &key)) << code << " has no answer";
    return out;
  }

  Kernels kernels;
};

TEST_F(Background, AskingNeverWaitsAndTheAnswerComesToPoll) {
  uint64_t start = tickMs();
  uint64_t key = ask(Lang::Julia, "nap:3");
  // Asking with the same code again before it is answered reuses the queued request instead of
  // adding a second one.
  EXPECT_EQ(ask(Lang::Julia, "nap:3"), key) << "asked twice, queued once";
  EXPECT_EQ(kernels.queue().size(), 1u);
  EXPECT_TRUE(kernels.poll().empty());  // launches the kernel
  EXPECT_EQ(kernels.status(Lang::Julia), "Julia  starting");
  EXPECT_LT(tickMs() - start, 1500u) << "asking and starting do not wait for the greeting or the answer";
  // Polls up to 2000 times until the kernel has greeted and the request has been sent. Each poll
  // must return quickly.
  for (int i = 0; i < 2000 && kernels.runningSince(Lang::Julia) == 0; ++i) {
    uint64_t before = tickMs();
    EXPECT_TRUE(kernels.poll().empty());
    EXPECT_LT(tickMs() - before, 1500u) << "a poll never waits";
    sleepMs(2);
  }
  EXPECT_NE(kernels.runningSince(Lang::Julia), 0u) << "greeted, then sent";
  std::vector<uint64_t> done = pollUntil(key, 10000);
  ASSERT_EQ(done, std::vector<uint64_t>{key});
  EXPECT_FALSE(kernels.busy());
  EXPECT_EQ(answerOf(Lang::Julia, "nap:3").cells[0].text, "napped 3");
  // Once the answer has been taken, no request is running on Julia.
  EXPECT_EQ(kernels.runningSince(Lang::Julia), 0u);
}

TEST_F(Background, OneKernelAnswersInOrderAndTwoKernelsWorkSideBySide) {
  uint64_t slow = ask(Lang::Julia, "nap:2");
  uint64_t next = ask(Lang::Julia, "echo:second");
  uint64_t other = ask(Lang::Python, "nap:0.1");
  std::vector<uint64_t> order = pollUntil(next, 15000);
  // Python's 0.1 s nap finishes first. Julia's second request waits behind its 2 s nap.
  EXPECT_EQ(order, (std::vector<uint64_t>{other, slow, next})) << "Python answered while Julia worked";
  EXPECT_EQ(answerOf(Lang::Julia, "echo:second").cells[0].text, "second");
}

TEST_F(Background, AStoppedCallFailsAndItsKernelLivesOn) {
  ASSERT_TRUE(kernels.evalRaw(Lang::Julia, "pid").ok);
  double pid = kernels.evalRaw(Lang::Julia, "pid").cells[0].num;
  uint64_t running = ask(Lang::Julia, "nap:30");
  uint64_t queued = ask(Lang::Julia, "echo:never");
  // This poll sends the running request to the kernel.
  kernels.poll();
  sleepMs(200);  // the stand-in is asleep in the request
  // Counts both the sent request and the one still queued.
  EXPECT_EQ(kernels.stopRequests(), 2);
  uint64_t start = tickMs();
  std::vector<uint64_t> order = pollUntil(running, 5000);
  EXPECT_LT(tickMs() - start, 1500u) << "the interrupt was answered at once";
  // The queued request ends before the interrupted one, without ever reaching the kernel.
  EXPECT_EQ(order, (std::vector<uint64_t>{queued, running})) << "the queued call ends without being sent";
  for (const char* code : {"nap:30", "echo:never"}) {
    KernelResult r = answerOf(Lang::Julia, code);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "stopped");
  }
  EXPECT_EQ(kernels.evalRaw(Lang::Julia, "pid").cells[0].num, pid) << "the same process answers";
}

TEST_F(Background, AKernelDeafToTheInterruptIsEndedAfterTwoSeconds) {
  double pid = kernels.evalRaw(Lang::Julia, "pid").cells[0].num;
  uint64_t key = ask(Lang::Julia, "stubborn");
  kernels.poll();
  sleepMs(200);
  kernels.stopRequests();
  uint64_t start = tickMs();
  pollUntil(key, 6000);
  uint64_t took = tickMs() - start;
  // The deaf kernel is ended only after kStopWaitMs, within 50 ms below and 1500 ms above.
  EXPECT_GE(took, uint64_t(Kernels::kStopWaitMs) - 50);
  EXPECT_LT(took, uint64_t(Kernels::kStopWaitMs) + 1500);
  EXPECT_EQ(answerOf(Lang::Julia, "stubborn").error, "stopped");
  KernelResult again = kernels.evalRaw(Lang::Julia, "pid");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_NE(again.cells[0].num, pid) << "a fresh process";
  // Signal 0 only checks whether the process exists, so -1 means it is gone.
  EXPECT_EQ(::kill(pid_t(pid), 0), -1) << "the deaf one is gone";
}

TEST_F(Background, ATimeOutAndAConsoleLineGoThroughTheQueueToo) {
  // 600 ms shows as "0s" because the message truncates to whole seconds.
  kernels.timeoutMs = 600;
  uint64_t key = ask(Lang::Julia, "sleep");
  pollUntil(key, 5000);
  KernelResult r = answerOf(Lang::Julia, "sleep");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("did not finish within 0s"), std::string::npos) << r.error;

  uint64_t line = kernels.askRaw(Lang::Python, "echo:console");
  pollUntil(line, 5000);
  KernelResult answer;
  // A raw request's answer is fetched by key with takeAnswer, and it can be taken only once.
  ASSERT_TRUE(kernels.takeAnswer(line, &answer));
  EXPECT_EQ(answer.cells[0].text, "console");
  EXPECT_FALSE(kernels.takeAnswer(line, &answer)) << "handed over once";
}

}  // namespace
}  // namespace quern
