/*
 * Copies the kernel settings from the configuration into the registry and gives it a per-session
 * plot folder under the preference directory.
 */
#include "main/kernel_setup.h"

#include "kernel/kernels.h"
#include "main/setup.h"
#include "config/config.h"
#include "platform/directory.h"
#include "platform/system.h"

namespace quern {

void setupKernels(const Config& config, Kernels* kernels) {
  std::string base = executableDirectory();  // ends in a separator
  // An empty base means the executable's directory is unknown, so the relative name is resolved
  // against the working directory.
  kernels->kernelDir = !base.empty() ? base + "kernels" : std::string("kernels");
  kernels->rPath = config.r_path;
  kernels->pythonPath = config.python_path;
  kernels->juliaPath = config.julia_path;
  kernels->timeoutMs = config.kernel_timeout;
  kernels->plotWidth = config.plot_width;
  kernels->plotHeight = config.plot_height;

  std::string pref = prefDirectory();
  // Without a preference directory, no plot folder is set.
  if (pref.empty()) return;
  kernels->usePlotFolder(pref + "plots", newSessionName());
}

}  // namespace quern
