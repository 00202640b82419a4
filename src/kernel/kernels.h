// Kernels: the registry of language kernels the application or a command-line
// run owns: one slot per language, the settings they share, the failure
// remembered for a language that would not start, and the memo of answers.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/protocol.h"
#include "platform/directory.h"

namespace quern {

// The Python interpreter a new configuration names; when it cannot be found,
// python3 is tried before the kernel counts as failed.
constexpr char kDefaultPython[] = "python";

class Kernels {
 public:
  Kernels();
  ~Kernels();  // stops every kernel
  Kernels(const Kernels&) = delete;
  Kernels& operator=(const Kernels&) = delete;

  // The running kernel of lang, started on first use; nullptr with *err set
  // when it cannot start. A failed start is not retried until restart().
  Kernel* get(Lang lang, std::string* err);
  // Memoised evaluation with a plot file named by the request's hash.
  KernelResult eval(Lang lang, const std::string& code, const std::vector<Binding>& bindings);
  // No bindings, no plot, no memo: the console and the REPL.
  KernelResult evalRaw(Lang lang, const std::string& code);

  // Background evaluation, for a window that must never wait on a kernel:
  // a formula asks, the window's loop polls, and answers are matched to
  // their requests by the request's key (the memo's key). Requests to one
  // kernel run one at a time, in the order asked.
  //
  // The answer when the memo or a finished request holds it (true, *out
  // filled); otherwise the request is queued, once however often it is
  // asked, and false. *key names the request either way.
  bool ask(Lang lang, const std::string& code, const std::vector<Binding>& bindings, KernelResult* out,
           uint64_t* key);
  // A console line for the background queue: no bindings, no plot, no
  // memo. The key to collect its answer with takeAnswer.
  uint64_t askRaw(Lang lang, const std::string& code);
  // The finished answer to the request key, handed over once.
  bool takeAnswer(uint64_t key, KernelResult* out);
  // Sends what is queued and takes what was answered, without waiting. The
  // keys of the requests that finished since the last call.
  std::vector<uint64_t> poll();
  // Blocks, polling, until nothing is queued or running; the finished keys.
  std::vector<uint64_t> waitIdle();
  // The answer to a request, as poll records it: kept for ask until
  // forgetAnswers, and in the memo when it is good.
  void deliver(uint64_t key, KernelResult result);
  void forgetAnswers() { answers_.clear(); }
  bool busy() const { return !requests_.empty() || !unreported_.empty(); }
  // When the request lang's kernel works on was sent (tickMs); 0 when idle.
  uint64_t runningSince(Lang lang) const;
  // One request of the background queue.
  struct Request {
    uint64_t key = 0;
    Lang lang = Lang::R;
    std::string code;
    std::vector<Binding> bindings;
    std::string plotPath;
    int id = 0;               // the kernel's request id once sent
    uint64_t sentAt = 0;      // tickMs when sent; 0 while queued
    uint64_t stoppedAt = 0;   // tickMs of the interrupt; 0 when none
    bool raw = false;         // a console line: plain evaluation, never memoised
  };
  // The requests queued or running, oldest first.
  const std::deque<Request>& queue() const { return requests_; }
  // Ends the request key with result, as if its kernel had answered: what
  // poll does with an answer, and how a test plays the kernel.
  void finish(uint64_t key, KernelResult result);
  // The keys of the requests finished since the last poll or takeFinished.
  std::vector<uint64_t> takeFinished();
  // Interrupts every running request and drops the queued ones: they finish
  // with the error "stopped". A kernel that does not answer its interrupt
  // within kStopWaitMs is ended and starts afresh at its next use. Returns
  // how many requests were stopped.
  int stopRequests();
  static constexpr int kStopWaitMs = 2000;

  std::string status(Lang lang) const;
  bool started(Lang lang) const;
  bool available(Lang lang) const;
  void restart(Lang lang);  // also forgets the failure and the whole memo
  void invalidate();  // forgets the memo and the finished answers
  void stopAll();  // failure messages stay
  // Plots go into a folder of this run's own under parent, named session,
  // so that another window's plots (or a command-line run's) are never
  // removed under it. The folders of runs that are gone go first, with loose
  // plots left by older versions. Sets plotDir; the folder goes with the
  // registry, unless keepAtEnd leaves it to the next start's sweep.
  void usePlotFolder(const std::string& parent, const std::string& session, bool keepAtEnd = false);

  std::string kernelDir;
  std::string rPath = "Rscript";
  std::string pythonPath = kDefaultPython;
  std::string juliaPath = "julia";
  int timeoutMs = 20000;
  std::string plotDir;  // empty: no plots
  int plotWidth = 720;
  int plotHeight = 460;
  bool plotLight = false;
  int calls = 0;     // requests sent to a kernel
  int memoHits = 0;  // answers taken from the memo
  // Formulas ask() and leave the answer for later instead of calling eval().
  bool background = false;

 private:

  std::unique_ptr<Kernel>* slot(Lang lang);
  // get for the background queue: a kernel that is not running is launched
  // and *starting set until its greeting has come; with starting null it
  // waits for the greeting, as get does.
  Kernel* getWithoutWaiting(Lang lang, std::string* err, bool* starting);
  uint64_t requestKey(Lang lang, const std::string& code, const std::vector<Binding>& bindings) const;
  std::string plotPathFor(uint64_t key) const;
  // Moves one request on: sends it when its kernel is free, or looks for
  // its answer. True when it finished (*out holds the result).
  bool advance(Request& request, bool kernelFree, KernelResult* out);
  const std::string& interpreterOf(Lang lang) const;

  std::array<std::unique_ptr<Kernel>, kLangCount> kernels_;
  std::array<std::string, kLangCount> failures_;  // non-empty: not tried again
  std::unordered_map<uint64_t, KernelResult> memo_;  // successful answers only
  std::deque<Request> requests_;  // queued or running, oldest first
  std::unordered_map<uint64_t, KernelResult> answers_;  // finished, good or not
  uint64_t rawCount_ = 0;  // console lines asked, for their keys
  std::vector<uint64_t> unreported_;  // finished outside poll, for its next call
  SessionFolder plotFolder_;  // held while this registry lives
};

}  // namespace quern
