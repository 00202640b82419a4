// Kernel: one interpreter running its shim script as a child process,
// greeted at start, fed one request line at a time and waited on with a
// time-out. Owned by Kernels.
#pragma once

#include <string>
#include <vector>

#include "kernel/protocol.h"
#include "platform/process.h"

namespace quern {

// A line longer than this from a kernel is refused rather than buffered.
constexpr size_t kMaxLineBytes = size_t(16) << 20;
// How much of a kernel's standard error a failure message may quote.
constexpr size_t kErrorBytes = 4096;
// How long a stopping kernel gets to leave by itself before it is ended.
constexpr int kStopGraceMs = 500;
// How much stray output (lines that are not the awaited answer) one request
// passes on as printed text.
constexpr size_t kStrayBytes = size_t(64) << 10;

class Kernel {
 public:
  Kernel(Lang lang, std::string interpreter, std::string shimPath);
  ~Kernel();  // stops the process
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // Starts and greets the interpreter; true at once when already running.
  bool start(std::string* err);
  // start in two halves, for a caller that must not wait: launch starts the
  // interpreter and sends the greeting; greet looks for its answer for up
  // to waitMs. A failure fills *err and stops the process.
  enum class Greeting { Waiting, Ready, Failed };
  bool launch(std::string* err);
  Greeting greet(int waitMs, std::string* err);
  bool greeted() const { return greeted_; }
  bool running() const { return process_.running(); }
  long processId() const { return process_.id(); }
  KernelResult eval(const std::string& code, const std::vector<Binding>& bindings, int timeoutMs,
                    const std::string& plotPath, int plotWidth, int plotHeight, bool plotLight);
  // eval in two halves, for a caller that must not wait. send writes the
  // request and gives its id; false fills *failed (the kernel is then
  // stopped unless it never ran). poll looks once, without waiting, for the
  // answer to id: true fills *out with it, or with the failure (a time-out
  // counted from sentAt, a crash), after which the kernel is stopped.
  bool send(const std::string& code, const std::vector<Binding>& bindings, int timeoutMs,
            const std::string& plotPath, int plotWidth, int plotHeight, bool plotLight, int* id,
            KernelResult* failed);
  bool poll(int id, int timeoutMs, uint64_t sentAt, KernelResult* out);
  // Asks the interpreter to abandon the request it runs; the shims answer it
  // with an error and go on. False when no interrupt could be sent.
  bool interrupt();

  // Writes line and a line feed. Fails when the child stops reading for
  // timeoutMs (then *timedOut is set) or its input is closed.
  bool writeLine(const std::string& line, int timeoutMs, bool* timedOut);
  // Waits up to timeoutMs for one line of standard output, without its line
  // end. *timedOut tells a time-out from end of file; *tooLong a line over
  // kMaxLineBytes.
  bool readLine(std::string* line, int timeoutMs, bool* timedOut, bool* tooLong);
  // Up to 4096 bytes of standard error gathered within 250 ms, whitespace
  // runs folded to one space.
  std::string drainErrors();
  // Says goodbye, then ends the process (forcibly when it lingers) and reaps it.
  void stop();

  Lang lang;
  std::string interpreter;
  std::string fallback;         // tried when interpreter cannot be started at all; empty: none
  std::string usedInterpreter;  // the one that runs: interpreter or fallback
  std::string shimPath;
  std::string banner;      // status text from the greeting
  std::string startError;  // message of the last failed start
  int nextId = 1;          // never reset by stop()

 private:
  bool startFailed(const std::string& message, std::string* err);
  enum class Wait { Answer, Malformed, TimedOut, Closed, TooLong };
  // Reads lines for up to timeoutMs until the answer to request id arrives;
  // every other line is kept in *stray (at most kStrayBytes) as printed text.
  Wait awaitAnswer(int id, int timeoutMs, KernelResult* result, std::string* err, std::string* stray);
  // The result of a request that ended in wait; every failure stops the kernel.
  KernelResult conclude(Wait wait, KernelResult result, const std::string& err, std::string stray,
                        int timeoutMs);
  // Moves whatever standard output holds into pending_; false at end of file.
  bool pullOutput(Process::Io* status);
  // Empties the error pipe while waiting, so a chatty child cannot fill it
  // and stall; the first kErrorBytes since the last request are kept.
  void pullErrors();

  Process process_;
  std::string pending_;  // standard output not yet forming a whole line
  size_t scanned_ = 0;   // bytes of pending_ known to hold no line feed
  std::string errors_;   // standard error since the last request, at most kErrorBytes
  std::string stray_;    // printed lines of the request (or greeting) being polled
  uint64_t launchedAt_ = 0;  // tickMs of the launch, for the greeting's time-out
  bool greeted_ = false;     // the greeting was answered: requests may go
};

}  // namespace quern
