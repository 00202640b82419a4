// Start-up costs of the settings: reading and writing the configuration file,
// and asking the system for each font role.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "text/fonts.h"

namespace {

// The path is worked out once per process by the static initializer: a fresh directory from
// mkdtemp holding a config saved from a default-constructed Config, so every run reads the same
// file. If mkdtemp fails, only the bare file name comes back and nothing is saved, so the name
// resolves against the working directory.
std::string scratchConfig() {
  static std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quern-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::string("quern-sheets.cfg");
    std::string p = pattern + "/quern-sheets.cfg";
    quern::Config().save(p);
    return p;
  }();
  return path;
}

void BM_ConfigLoad(benchmark::State& state) {
  std::string path = scratchConfig();
  for (auto _ : state) {
    // Each iteration builds a new Config, so every load starts from the defaults rather than from
    // the previous iteration's values.
    quern::Config c;
    c.load(path);
    benchmark::DoNotOptimize(c.zoom);
  }
}
BENCHMARK(BM_ConfigLoad);

void BM_ConfigSave(benchmark::State& state) {
  std::string path = scratchConfig();
  quern::Config c;
  for (auto _ : state) benchmark::DoNotOptimize(c.save(path));
}
BENCHMARK(BM_ConfigSave);

void BM_FindSerifFont(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quern::findSystemFont(false));
}
BENCHMARK(BM_FindSerifFont)->Unit(benchmark::kMillisecond);

void BM_FindMonoFont(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quern::findSystemFont(true));
}
BENCHMARK(BM_FindMonoFont)->Unit(benchmark::kMillisecond);

void BM_FindRuneFont(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quern::findRuneFont());
}
BENCHMARK(BM_FindRuneFont)->Unit(benchmark::kMillisecond);

}  // namespace
