#!/usr/bin/env bash
# Builds Karvello and runs every test with CTest, headless.
# Installs the missing Debian packages first when run as root.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
build=${KARVELLO_BUILD:-build}
jobs=${KARVELLO_JOBS:-$(nproc)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
