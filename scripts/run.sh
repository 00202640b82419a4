#!/usr/bin/env bash
# Sets up, builds and runs quern sheets on one of the shipped examples.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec ./build/quern-sheets --check "${1:-examples/basics.qusheet}"
