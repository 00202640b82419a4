#!/usr/bin/env bash
# Builds and runs the benchmarks; extra arguments go to Google Benchmark
# (for example --benchmark_filter=Fill).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUERN_BENCH=ON >/dev/null
cmake --build build -j "$(nproc)" --target quern-bench
exec ./build/bench/quern-bench "$@"
