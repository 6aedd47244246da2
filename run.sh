#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts Tarnwick with the given arguments.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh"
exec "$top/build/tarnwick" "$@"
