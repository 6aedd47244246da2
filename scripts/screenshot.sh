#!/usr/bin/env bash
# Takes the README's pictures: runs ./run.sh --demo under Xvfb and drives the
# window with xdotool. Lists the Codefans VB category, picks a row, then
# searches for the sample sites' demonstration entries and downloads them;
# lists the Newxing VB category too and searches the index of both; then
# shows the window at 1280x800, and at 1920x1080 with the VB category listed
# again, the edge above the panels dragged up and a row's preview. Writes
# docs/screenshot-listing.png, docs/screenshot-details.png,
# docs/screenshot-download.png, docs/screenshot-index.png,
# docs/screenshot-maximised.png and docs/screenshot-1920x1080.png.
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

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.2
done
export DISPLAY="$display"
# The demonstration's downloads stay out of the user's download history, and
# the window starts as designed, whatever the user's settings say.
export XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config"

"$top/run.sh" --demo >"$work/run.log" 2>&1 &
demo=$!
pids+=($demo)

window=""
for _ in $(seq 150); do
  window="$(xdotool search --onlyvisible --name 'Tarnwick' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { cat "$work/run.log" >&2; echo "the window did not appear" >&2; exit 1; }
xdotool windowmove "$window" 0 0
sleep 1
shot() { import -window root -crop 778x545+0+0 "$top/docs/$1"; }

# Positions inside the window: "VB源码" under "源码爱好者", then the first row.
xdotool mousemove --window "$window" 70 58 click --repeat 2 --delay 80 1
sleep 3
shot screenshot-listing.png

xdotool mousemove --window "$window" 260 65 click 1
sleep 2
shot screenshot-details.png

# Search for "演示", which checks only the demonstration entries, then
# download them into a fresh folder typed into the folder dialog.
xdotool mousemove --window "$window" 290 300 click 1
xdotool type --delay 60 "演示"
xdotool mousemove --window "$window" 448 297 click 1
sleep 1
xdotool key Return # closes the search's count message
sleep 0.5
xdotool mousemove --window "$window" 515 297 click 1
sleep 2
mkdir -p "$work/downloads"
xdotool type --delay 20 "$work/downloads"
xdotool key Return
sleep 6
shot screenshot-download.png

# The batch's end message (the slow row takes about 15 seconds), then
# "VB源码" under the expanded "新星网络", and the index searched for "演示"
# from the same search box with Ctrl+F.
for _ in $(seq 60); do
  xdotool search --name '任务完成' >/dev/null 2>&1 && break
  sleep 0.5
done
xdotool key Return
sleep 0.5
xdotool mousemove --window "$window" 19 268 click 1
sleep 0.5
xdotool mousemove --window "$window" 70 283 click --repeat 2 --delay 80 1
sleep 3
xdotool mousemove --window "$window" 290 300 click 1
xdotool key ctrl+f
sleep 1
shot screenshot-index.png

# The same window maximised on a 1280x800 screen: the list takes the room.
xdotool windowsize "$window" 1280 800
sleep 2
import -window root -crop 1280x800+0+0 "$top/docs/screenshot-maximised.png"

# At 1920x1080: "VB源码" under "源码爱好者" listed again, the edge between the
# list and the panels (264 pixels above the window's bottom: the panels'
# 232 and the bars' 32) dragged up by 300, and the first row's preview
# scaled into the taller box.
xdotool windowsize "$window" 1920 1080
sleep 2
xdotool mousemove --window "$window" 70 58 click --repeat 2 --delay 80 1
sleep 3
xdotool mousemove --window "$window" 900 816 mousedown 1
xdotool mousemove --window "$window" 900 660
xdotool mousemove --window "$window" 900 516 mouseup 1
sleep 0.5
xdotool mousemove --window "$window" 260 65 click 1
sleep 2
import -window root "$top/docs/screenshot-1920x1080.png"

# Ending the window ends run.sh, which stops the sample sites.
kill -TERM "$(xdotool getwindowpid "$window")" || true
wait "$demo" || true
for _ in $(seq 50); do
  pgrep -f "$top/build/tarnwick-sample-sites" >/dev/null || break
  sleep 0.1
done
if pgrep -f "$top/build/tarnwick-sample-sites" >/dev/null; then
  echo "the sample sites are still running after the window closed" >&2
  exit 1
fi
echo "wrote docs/screenshot-listing.png, docs/screenshot-details.png, docs/screenshot-download.png, docs/screenshot-index.png, docs/screenshot-maximised.png and docs/screenshot-1920x1080.png"
