// The headless run's kernel registry: where the shims are, the interpreters
// and sizes from the configuration, and the per-user plot directory.
#pragma once

namespace quern {

struct Config;
class Kernels;

// Points the registry at the "kernels" directory beside the executable
// (plain "kernels" when that is unknown), copies the interpreter paths,
// time-out and plot size from the configuration, and sets and creates the
// plot directory inside the per-user preference directory, if there is one.
void setupKernels(const Config& config, Kernels* kernels);

}  // namespace quern
