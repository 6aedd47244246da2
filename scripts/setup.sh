#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds into build/.
# Run by run.sh and test.sh; its arguments go to the configuring cmake (test.sh
# turns the benchmarks on with them). Extra packages can be passed in
# TARNWICK_EXTRA_PACKAGES.
set -euo pipefail

# The one list of what the project needs from Debian.
PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev
  libqt6sql6-sqlite
  libcpp-httplib-dev
  fonts-wqy-microhei
  librsvg2-bin dpkg-dev desktop-file-utils
  help2man appstream lintian
)
PACKAGES+=(${TARNWICK_EXTRA_PACKAGES:-})

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$top/build" -j"$(nproc)"
