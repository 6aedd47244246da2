#!/usr/bin/env bash
# Builds the Debian package from the build folder into a temporary folder
# and runs lintian on it: no error and no warning may remain. lintian's
# answer is printed in full, its informational tags too.
# Arguments: the cpack program and the build folder.
set -euo pipefail
cpack=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; echo "FAIL: cpack could not build the package" >&2; exit 1; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb" >&2; exit 1; }

# As root lintian says on standard error that it would rather not be; that
# line is no tag, and the tags are on standard output.
status=0
lintian --fail-on error,warning --display-info "${debs[0]}" >"$out/lintian.txt" 2>"$out/lintian.err" || status=$?
echo "lintian $(basename "${debs[0]}"):"
cat "$out/lintian.txt"
grep -v 'running with root privileges' "$out/lintian.err" >&2 || true
[ "$status" -eq 0 ] || fail "lintian exited with $status"
if grep -E '^[EW]: ' "$out/lintian.txt" >/dev/null; then
  fail "lintian reports errors or warnings"
fi

exit $failed
