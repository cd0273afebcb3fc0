#!/usr/bin/env bash
# Builds Karvello and starts the editor in its working folder
# (${KARVELLO_HOME:-$HOME/.local/share/karvello}), seeded on first run with the shipped files.
# Installs the missing Debian packages first when run as root.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
cd "$src"
./scripts/setup.sh
build=${KARVELLO_BUILD:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${KARVELLO_JOBS:-$(nproc)}" --target Karvello
home=${KARVELLO_HOME:-$HOME/.local/share/karvello}
mkdir -p "$home"
# Seed the working folder with the shipped files; a file already there (changed by the operator or
# by the program) is never overwritten.
if [ -d "$src/dist" ]; then
  (cd "$src/dist" && find . -type f -print0) | while IFS= read -r -d '' f; do
    if [ ! -e "$home/$f" ]; then
      mkdir -p "$(dirname "$home/$f")"
      cp -p "$src/dist/$f" "$home/$f"
    fi
  done
fi
exe="$src/$build/Quillaby/Karvello"
cd "$home"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # The virtual screen of an operator's desktop: 96 dots per inch, where the fixed-size pages'
  # captions fit (Xvfb's own default is 100).
  export QT_FONT_DPI="${QT_FONT_DPI:-96}"
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" "$exe" "$@"
fi
exec "$exe" "$@"
