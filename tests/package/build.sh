#!/usr/bin/env bash
# Makes the Debian package from the Release build (configured here when it
# is not there yet, without tests) and checks that it appeared.
# Usage: build.sh <source folder> <release build folder> <expected .deb path>
set -euo pipefail
src=${1:?usage: build.sh <source> <release build> <deb>}
build=${2:?usage: build.sh <source> <release build> <deb>}
deb=${3:?usage: build.sh <source> <release build> <deb>}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_SANITIZE=OFF -DQUORVEL_TESTS=OFF
elif grep -q '^QUORVEL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "package: $build is a sanitized build; the package is made from a build without sanitizers" >&2
    exit 1
fi
rm -f "$deb"
cmake --build "$build" --target package
[ -f "$deb" ] || { echo "package: $deb was not made" >&2; exit 1; }
echo "package: $deb"
