#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a normal build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (leaks count as failures).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --test

jobs=$(nproc)
# A compiler cache, where there is one, serves every clone of the tree alike.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUERN_TESTS=ON -DQUERN_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DQUERN_SANITIZE=ON -DQUERN_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
ubsan=UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The incremental recalculation is checked against full ones over more edits here.
env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$ubsan" QUERN_DIFF_EDITS=10000 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE '^app$'
# The window's tests start the platform's video layer, whose system libraries
# (D-Bus, X11 and GL loaders) keep start-up allocations they never free and
# unwind too slowly for leak stacks: memory errors are checked, leaks are not.
env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$ubsan" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L '^app$'

# Every fuzz driver a short while on its seeds: a crash or a broken property
# fails the run, its input kept in build-fuzz/artifacts/.
bash scripts/fuzz.sh all 20
