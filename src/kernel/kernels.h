// Kernels: the registry of language kernels the application or a command-line
// run owns: one slot per language, the settings they share, the failure
// remembered for a language that would not start, and the memo of answers.
#pragma once

#include <array>
#include <cstdint>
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

  std::string status(Lang lang) const;
  bool started(Lang lang) const;
  bool available(Lang lang) const;
  void restart(Lang lang);  // also forgets the failure and the whole memo
  void invalidate() { memo_.clear(); }
  void stopAll();  // failure messages stay
  // Plots go into a folder of this run's own under parent, named session,
  // so that another window's plots (or a command-line run's) are never
  // removed under it. The folders of runs that are gone go first, with loose
  // plots left by older versions. Sets plotDir; the folder goes with the
  // registry.
  void usePlotFolder(const std::string& parent, const std::string& session);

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

 private:
  std::unique_ptr<Kernel>* slot(Lang lang);
  const std::string& interpreterOf(Lang lang) const;

  std::array<std::unique_ptr<Kernel>, kLangCount> kernels_;
  std::array<std::string, kLangCount> failures_;  // non-empty: not tried again
  std::unordered_map<uint64_t, KernelResult> memo_;  // successful answers only
  SessionFolder plotFolder_;  // held while this registry lives
};

}  // namespace quern
