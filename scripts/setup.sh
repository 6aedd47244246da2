#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds into build/.
# Run by run.sh and test.sh. With --programs first, only the programs are
# built (run.sh), and nothing is printed when they are up to date; otherwise
# everything is. The other arguments go to the configuring cmake (test.sh
# turns the benchmarks on with them); without any, a build folder that is
# configured already is only built. Extra packages can be passed in
# TARNWICK_EXTRA_PACKAGES.
set -euo pipefail
programs=no
if [ "${1:-}" = "--programs" ]; then
  programs=yes
  shift
fi

# The one list of what the project needs from Debian.
PACKAGES=(
  cmake g++ make ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev
  libqt6sql6-sqlite
  libcpp-httplib-dev libxcb1-dev
  libarchive-dev libarchive-tools zlib1g-dev
  fonts-wqy-microhei
  librsvg2-bin dpkg-dev desktop-file-utils
  help2man appstream lintian
  curl
)
PACKAGES+=(${TARNWICK_EXTRA_PACKAGES:-})

# One query for the whole list; a package it does not name as installed
# (or does not know) is missing.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)"
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Ninja, whose check of an up-to-date build takes a fraction of a second. A
# folder configured for another generator is configured afresh.
cache="$top/build/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
  rm -rf "$cache" "$top/build/CMakeFiles"
fi
# A configured folder re-runs cmake by itself when a CMakeLists.txt changes.
if [ $# -gt 0 ] || [ ! -f "$cache" ]; then
  cmake -G Ninja -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
if [ "$programs" = no ]; then
  cmake --build "$top/build" -j"$(nproc)"
  exit 0
fi
# Only the lines of real work: the build tool's bookkeeping is left out, so
# an up-to-date build says nothing.
cmake --build "$top/build" -j"$(nproc)" --target tarnwick tarnwick-cli tarnwick-sample-sites 2>&1 |
  { grep -v -E '^\[[0-9]+/[0-9]+\] (Re-checking globbed directories|Automatic MOC|Automatic RCC)|^ninja: no work to do' || true; }
