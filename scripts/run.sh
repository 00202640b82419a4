#!/usr/bin/env bash
# Sets up, builds and runs quern sheets on one of the shipped examples: in its
# window when there is a display, otherwise two headless runs on the cars data
# (with a word on how to get the window).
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
if [ ! -f "$prefs/quern-sheets.cfg" ]; then
  printf 'r_path = /usr/bin/Rscript\npython_path = /usr/bin/python3\n' >"$prefs/quern-sheets.cfg"
fi
export XDG_DATA_HOME="$root/build/run-home"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/quern-sheets "${1:-examples/window.qusheet}"
fi
# No display: what the program does, headless, on the cars data -- a fit by R
# and a check that every cell of the sheet computes.
echo "run: no display, so the window cannot open; showing the headless modes instead." >&2
show() {
  local line="\$ quern-sheets" a
  for a in "$@"; do
    if [[ "$a" == *[\ \"\(]* ]]; then line+=" '$a'"; else line+=" $a"; fi
  done
  echo "$line" >&2
  ./build/quern-sheets "$@"
}
show --eval '=RDF("coef(lm(dist ~ speed, data = df))[[2]]", A1:B51)' examples/cars.qusheet
show --check "${1:-examples/cars.qusheet}"
echo "run: for the window, run this from a desktop session, or on a virtual display:" >&2
echo "run:   Xvfb :99 & DISPLAY=:99 bash scripts/run.sh" >&2
