#!/usr/bin/env bash
# Sets up, builds and runs quern sheets on one of the shipped examples.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# Only the program: the tests and benchmarks need packages of their own
# (scripts/test.sh installs them).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUERN_TESTS=OFF -DQUERN_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target quern-sheets kernel_shims
# The examples call R and Python: run them with Debian's interpreters ("python"
# on a PATH may be another Python without pandas), from a preference directory
# of the build's own, so the user's settings and plots stay untouched.
prefs="$root/build/run-home/velmarsh/quern-sheets"
mkdir -p "$prefs"
printf 'r_path = /usr/bin/Rscript\npython_path = /usr/bin/python3\n' >"$prefs/quern-sheets.cfg"
XDG_DATA_HOME="$root/build/run-home" exec ./build/quern-sheets --check "${1:-examples/cars.qusheet}"
