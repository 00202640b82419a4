#!/usr/bin/env bash
# The Debian package, built from a finished build directory: its control
# fields, its files, and the program installed from it into a scratch root
# (dpkg -x), run from elsewhere on an installed example.
#   package_check.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

# cpack writes into the build directory's _CPack_Packages; the package itself
# goes to the scratch directory, so a build tree keeps no stale .deb.
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$scratch"/out/quern-sheets_*.deb)

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quern-sheets ] || fail "package name: $(field Package)"
depends=$(field Depends)
for lib in libc6 libstdc++6 libfreetype6 libharfbuzz0b libpng16-16 libfontconfig1 fonts-dejavu-core; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
recommends=$(field Recommends)
for p in r-base-core r-cran-jsonlite python3 python3-numpy python3-pandas python3-matplotlib; do
  [[ ", $recommends," == *", $p,"* ]] || fail "Recommends lacks $p: $recommends"
done
[[ "$info" == *"Description: spreadsheet whose formulas call R, Python and Julia"* ]] || fail "no description"

dpkg-deb --contents "$deb" >"$scratch/contents"
for f in ./usr/bin/quern-sheets ./usr/lib/quern-sheets/quern-sheets \
         ./usr/lib/quern-sheets/kernels/quern_kernel.R ./usr/lib/quern-sheets/kernels/quern_kernel.py \
         ./usr/lib/quern-sheets/kernels/quern_kernel.jl ./usr/share/applications/quern-sheets.desktop \
         ./usr/share/mime/packages/quern-sheets.xml ./usr/share/icons/hicolor/scalable/apps/quern-sheets.svg \
         ./usr/share/icons/hicolor/48x48/apps/quern-sheets.png ./usr/share/man/man1/quern-sheets.1.gz \
         ./usr/share/doc/quern-sheets/copyright ./usr/share/doc/quern-sheets/examples/cars.qusheet; do
  grep -q " $f\( ->.*\)\?$" "$scratch/contents" || fail "$f is not in the package"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
[ "$(readlink "$root/usr/bin/quern-sheets")" = ../lib/quern-sheets/quern-sheets ] || fail "usr/bin/quern-sheets is not the link"
home="$scratch/home"
mkdir -p "$home"
# From another directory, through the link: the shims must be found beside
# the real executable. The R call proves it where R is installed.
cd /
out=$(XDG_DATA_HOME="$home" "$root/usr/bin/quern-sheets" --check "$root/usr/share/doc/quern-sheets/examples/basics.qusheet" 2>&1) ||
  fail "--check on the installed example: $out"
[[ "$out" == "ok  "* ]] || fail "--check said: $out"
if command -v Rscript >/dev/null; then
  printf 'r_path = %s\n' "$(command -v Rscript)" >"$home/cfg"
  mkdir -p "$home/velmarsh/quern-sheets" && mv "$home/cfg" "$home/velmarsh/quern-sheets/quern-sheets.cfg"
  out=$(XDG_DATA_HOME="$home" "$root/usr/bin/quern-sheets" --eval '=R("6*7")' 2>&1) || fail "R through the installed shim: $out"
  [ "$out" = 42 ] || fail "R through the installed shim said: $out"
fi
zcat "$root/usr/share/man/man1/quern-sheets.1.gz" | grep -q '^\.SH COMMANDS' || fail "the manual page has no commands"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/quern-sheets.desktop" || fail "the desktop entry is not valid"
fi
if command -v update-mime-database >/dev/null; then
  update-mime-database "$root/usr/share/mime" >/dev/null 2>&1
  grep -q 'application/x-quern-sheet:\*\.qusheet' "$root/usr/share/mime/globs2" || fail "no glob for the sheet type"
fi
echo "package: $(basename "$deb") checked"
