// Making writes fail part way, for tests of what a failed write leaves behind.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace quern::testing {

// Caps the size of files this process may write. SIGXFSZ is ignored so the
// write that crosses the cap fails with an error instead of ending the
// process. Meant for a child process (a death test or a fork).
inline void limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace quern::testing
