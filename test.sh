#!/usr/bin/env bash
# Installs what is missing, builds into build/ (the benchmarks too, so that
# they keep compiling) and runs every test headless.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh" -DTARNWICK_BENCHMARKS=ON
export QT_QPA_PLATFORM=offscreen
cd "$top/build"
ctest --output-on-failure -j"$(nproc)" "$@"
