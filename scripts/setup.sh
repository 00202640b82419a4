#!/usr/bin/env bash
# Installs what quern sheets needs to build and run, from Debian's packages
# only; with --test also what the tests and benchmarks need (the test
# framework, and the programs our files are checked against). Safe to run
# again: it does nothing when all is in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git dpkg-dev ccache
  libfreetype-dev libharfbuzz-dev libpng-dev libfontconfig-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev
  libxss-dev libxkbcommon-dev libdbus-1-dev
  fonts-dejavu-core
  xvfb
  r-base-core r-cran-jsonlite python3 python3-numpy python3-pandas python3-matplotlib
)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev zip locales clang libclang-rt-14-dev
  fonts-noto-core fonts-urw-base35 fonts-inter-variable qpdf poppler-utils man-db
  xdotool imagemagick desktop-file-utils
  python3-openpyxl python3-uno gnumeric libreoffice-calc-nogui
  zenity xclip
)
with_tests=0
[ "${1:-}" = "--test" ] && with_tests=1
[ "$with_tests" -eq 1 ] && packages+=("${test_packages[@]}")

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  updated=1
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the test that numbers ignore the locale.
if [ "$with_tests" -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# SDL3: the system's when there is one, else built from Debian's source package
# into .deps/ inside the checkout.
prefix="$root/.deps/sdl3"
if pkg-config --exists sdl3 2>/dev/null; then
  exit 0
fi
if [ -f "$prefix/lib/pkgconfig/sdl3.pc" ] || [ -f "$prefix/lib64/pkgconfig/sdl3.pc" ]; then
  exit 0
fi

version=3.2.10+ds-1
srclist=/etc/apt/sources.list.d/quern-trixie-src.sources
if [ ! -f "$srclist" ]; then
  # Source packages only: binaries from the next release would need a newer C library.
  mirror=$(grep -h -m1 -E '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | awk '{print $2}' || true)
  if [ -z "$mirror" ]; then
    mirror=$(grep -h -m1 -E '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' || true)
  fi
  [ -n "$mirror" ] || { echo "setup: cannot find the Debian mirror in the apt sources" >&2; exit 1; }
  printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" | "${sudo_cmd[@]}" tee "$srclist" >/dev/null
  updated=0
fi
[ "$updated" -eq 1 ] || "${sudo_cmd[@]}" apt-get update -qq

work="$root/.deps/src"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get source -qq --download-only "libsdl3=$version" && dpkg-source -x --no-check ./*.dsc sdl3 >/dev/null)
cmake -S "$work/sdl3" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_AUDIO=OFF -DSDL_CAMERA=OFF -DSDL_GPU=OFF \
  -DSDL_VULKAN=OFF -DSDL_WAYLAND=OFF -DSDL_STATIC=OFF >/dev/null
cmake --build "$work/build"
cmake --install "$work/build" >/dev/null
rm -rf "$work"
echo "setup: SDL3 installed in $prefix"
