#!/usr/bin/env bash
# Sets up, builds and runs quern sheets on one of the shipped examples: in its
# window when there is a display, otherwise headless (with a word on how to
# get the window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
# The examples call R and Python: run them with Debian's interpreters ("python"
# on a PATH may be another Python without pandas), from a preference directory
# of the build's own, so the user's settings and plots stay untouched.
prefs="$root/build/run-home/velmarsh/quern-sheets"
mkdir -p "$prefs"
if [ ! -f "$prefs/quern-sheets.cfg" ]; then
  printf 'r_path = /usr/bin/Rscript\npython_path = /usr/bin/python3\n' >"$prefs/quern-sheets.cfg"
fi
example=${1:-examples/window.qusheet}
export XDG_DATA_HOME="$root/build/run-home"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/quern-sheets "$example"
fi
echo "run: no display, so the window cannot open; running the headless check instead." >&2
echo "run: for the window, run this from a desktop session, or on a virtual display:" >&2
echo "run:   Xvfb :99 & DISPLAY=:99 bash scripts/run.sh $example" >&2
exec ./build/quern-sheets --check "$example"
