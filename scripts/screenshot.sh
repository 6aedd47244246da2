#!/usr/bin/env bash
# Takes the README's screenshots: starts the made-up demo sites on loopback,
# runs Tarnwick under Xvfb, lists the Codefans VB category, then picks a row.
# Writes docs/screenshot-listing.png and docs/screenshot-details.png.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
TARNWICK_EXTRA_PACKAGES="xvfb x11-utils imagemagick xdotool" "$top/scripts/setup.sh"
mkdir -p "$top/docs"

display=":$(( 90 + RANDOM % 9 ))"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
QT_QPA_PLATFORM=offscreen "${TARNWICK_BUILD:-$top/build}/tarnwick-demo-server" >"$work/base" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do
  [ -s "$work/base" ] && xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.2
done
base="$(head -n 1 "$work/base")"

export DISPLAY="$display"
# A skin folder without a skin, so the shot shows the plain look.
TARNWICK_CODEFANS_BASE="$base" TARNWICK_NEWXING_BASE="$base" TARNWICK_HOME_PAGE="" \
  "${TARNWICK_BUILD:-$top/build}/tarnwick" >/dev/null 2>&1 &
pids+=($!)

window=""
for _ in $(seq 50); do
  window="$(xdotool search --name 'Tarnwick' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
xdotool windowmove "$window" 0 0
sleep 1

# Positions inside the window: "VB源码" under "源码爱好者", then the third row.
xdotool mousemove --window "$window" 70 58 click --repeat 2 --delay 80 1
sleep 2
import -window root -crop 778x545+0+0 "$top/docs/screenshot-listing.png"

xdotool mousemove --window "$window" 260 95 click 1
sleep 2
import -window root -crop 778x545+0+0 "$top/docs/screenshot-details.png"
echo "wrote docs/screenshot-listing.png and docs/screenshot-details.png"
