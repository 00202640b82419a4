#!/bin/sh
# Only src/platform may include the headers of SDL, libpng, fontconfig or the
# operating system. The compiler refuses SDL outside it (its include path is
# private to the platform library); the others live in /usr/include, where
# any file could reach them, so this check stands guard for them.
# Usage: seam_check.sh <source root>
src="$1/src"
found=$(grep -rnE '#[[:space:]]*include[[:space:]]*<(SDL3/|fontconfig/|png\.h|unistd\.h|fcntl\.h|sys/|windows\.h|csignal|signal\.h|dlfcn\.h|spawn\.h)' "$src" \
  | grep -v "^$src/platform/")
if [ -n "$found" ]; then
  echo "outside src/platform:"
  echo "$found"
  exit 1
fi
