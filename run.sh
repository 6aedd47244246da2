#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts Tarnwick with the given arguments.
# With --demo first, Tarnwick runs against sample copies of both sites served on
# 127.0.0.1 (build/tarnwick-sample-sites), which stop when the window closes.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh" --programs

if [ "${1:-}" != "--demo" ]; then
  exec "$top/build/tarnwick" "$@"
fi
shift

bases="$(mktemp)"
"$top/build/tarnwick-sample-sites" >"$bases" &
sites=$!
trap 'kill "$sites" 2>/dev/null || true; rm -f "$bases"' EXIT
# The sample sites print their two base addresses once they serve.
for _ in $(seq 300); do
  [ "$(wc -l <"$bases")" -ge 2 ] && break
  kill -0 "$sites" 2>/dev/null || { echo "the sample sites did not start" >&2; exit 1; }
  sleep 0.1
done
[ "$(wc -l <"$bases")" -ge 2 ] || { echo "the sample sites did not start in time" >&2; exit 1; }
while IFS='=' read -r name value; do
  case "$name" in
    TARNWICK_CODEFANS_BASE|TARNWICK_NEWXING_BASE) export "$name=$value" ;;
  esac
done <"$bases"
echo "Sample sites: Codefans at $TARNWICK_CODEFANS_BASE, Newxing at $TARNWICK_NEWXING_BASE"
TARNWICK_HOME_PAGE="" "$top/build/tarnwick" "$@"
