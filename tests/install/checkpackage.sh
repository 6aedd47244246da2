#!/usr/bin/env bash
# Builds the Debian package from the build folder into a temporary folder,
# runs lintian on it (no error and no warning may remain; its answer is
# printed in full, informational tags too), then unpacks it with dpkg -x
# into a temporary root and finds there every file that the README's Install
# section names: both programs (and they run, stripped), the archive tool
# (and it lists a tar), their manual pages,
# the menu entry, its icons, the metainfo, the completion, and in
# usr/share/doc/tarnwick the copyright file with LICENSE's text and the
# changelog with this version's entry.
# Arguments: the cpack program, the build folder, the source folder and
# the project's version.
set -euo pipefail
cpack=$1
build=$2
source=$3
version=$4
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

root=$out/root
dpkg -x "${debs[0]}" "$root"

usr=$root/usr
for file in \
  bin/tarnwick bin/tarnwick-cli libexec/tarnwick/tarnwick-archive \
  share/man/man1/tarnwick.1.gz share/man/man1/tarnwick-cli.1.gz \
  share/applications/tarnwick.desktop \
  share/icons/hicolor/scalable/apps/tarnwick.svg \
  share/icons/hicolor/64x64/apps/tarnwick.png \
  share/metainfo/org.example.tarnwick.metainfo.xml \
  share/bash-completion/completions/tarnwick-cli \
  share/doc/tarnwick/copyright share/doc/tarnwick/changelog.gz; do
  [ -f "$usr/$file" ] || fail "usr/$file is not in the package"
done

# Stripped as they are, the programs still start and know their version.
for program in tarnwick tarnwick-cli; do
  [ -x "$usr/bin/$program" ] || continue
  got=$(QT_QPA_PLATFORM=offscreen "$usr/bin/$program" --version 2>&1) || fail "$program --version failed"
  [ "$got" = "$program $version" ] || fail "$program --version says '$got', not '$program $version'"
done
# And the archive tool lists an archive, behind its sandbox.
tool=$usr/libexec/tarnwick/tarnwick-archive
if [ -x "$tool" ]; then
  printf 'listed\n' >"$out/listed.txt"
  tar -cf "$out/listed.tar" -C "$out" listed.txt
  got=$("$tool" list --memory 536870912 --cpu 10 3<"$out/listed.tar" | grep -E '^(entry|result)' | cut -f1-3)
  [ "$got" = "$(printf 'entry\tlisted.txt\t-\nresult\tlisted\t')" ] || fail "the archive tool lists '$got'"
fi

# The copyright file's licence paragraph, its leading space and the "."
# of its empty lines taken off, is LICENSE from "Permission" on.
copyright=$usr/share/doc/tarnwick/copyright
if [ -f "$copyright" ]; then
  licence=$(sed -n '/^License: Expat$/,$ { /^License:/d; s/^ //; s/^\.$//; p }' "$copyright")
  [ "$licence" = "$(sed -n '/^Permission/,$p' "$source/LICENSE")" ] ||
    fail "the copyright file's licence text is not LICENSE's"
  grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")" "$copyright" ||
    fail "the copyright file does not name LICENSE's holders"
fi

changelog=$usr/share/doc/tarnwick/changelog.gz
if [ -f "$changelog" ]; then
  first=$(gzip -dc "$changelog" | sed -n 1p)
  [ "$first" = "tarnwick ($version) unstable; urgency=medium" ] ||
    fail "the changelog begins with '$first', not this version's entry"
fi

exit $failed
