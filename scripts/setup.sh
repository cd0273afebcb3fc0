#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing.
# Needs root for apt-get; without root it only reports what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "$here/packages.txt"
# libvlc reads its plugin cache at start; without one it loads every plugin (a few seconds at each
# start of the editor). Installing libvlc-bin writes it; this writes it where it is still missing.
plugin_cache() {
  local vlc gen plugins
  vlc=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/vlc
  gen=$vlc/vlc-cache-gen plugins=$vlc/plugins
  if [ "$(id -u)" = 0 ] && [ -x "$gen" ] && [ -d "$plugins" ] && [ ! -s "$plugins/plugins.dat" ]; then
    "$gen" "$plugins" || echo "could not write the libvlc plugin cache" >&2
  fi
  return 0
}
if [ ${#missing[@]} -eq 0 ]; then
  plugin_cache
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "Missing Debian packages (run as root to install them): ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
plugin_cache
