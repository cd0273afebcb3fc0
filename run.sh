#!/usr/bin/env bash
# Builds Karvello and starts it with the arguments given. The program finds its shipped files and
# seeds its working folder (${KARVELLO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/karvello}) itself.
# Everything the build says goes to standard error, so a command's standard output (--json) is the
# program's alone. Installs the missing Debian packages first when run as root.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
build=${KARVELLO_BUILD:-$src/build}
case "$build" in /*) ;; *) build=$src/$build ;; esac
{
  "$src/scripts/setup.sh"
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$src}
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" -j "${KARVELLO_JOBS:-$(nproc)}" --target Karvello
} >&2
exe="$build/Quillaby/Karvello"
# A command (any argument but Qt's own one-dash options and their values) needs no display; only
# the window does. The same rule as the program's own (isCommandStart).
window=1
value=0
for arg in "$@"; do
  if [ "$value" = 1 ]; then value=0; continue; fi
  case "$arg" in
    --*) window=0 ;;
    -platform|-platformpluginpath|-platformtheme|-plugin|-qwindowgeometry|-geometry|-qwindowicon|-icon|\
    -qwindowtitle|-title|-session|-display|-name|-style|-stylesheet|-visual|-ncols|-cmap|-qmljsdebugger|\
    -dialogs|-fontengine) value=1 ;;
    -*=*|-reverse|-widgetcount|-testability|-nograb|-dograb|-sync) ;;
    *) window=0 ;;
  esac
done
if [ "$window" = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # The virtual screen of an operator's desktop: 96 dots per inch, where the fixed-size pages'
  # captions fit (Xvfb's own default is 100).
  export QT_FONT_DPI="${QT_FONT_DPI:-96}"
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" "$exe" "$@"
fi
exec "$exe" "$@"
