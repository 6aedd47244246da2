#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and
# a shell find there: the programs and their archive tool, a menu entry
# that desktop-file-validate accepts and whose Exec and Icon name installed
# files, the icons, a completion that offers commands and category keys,
# manual pages that whatis finds, the copyright file and changelog, and
# metainfo that appstreamcli validate accepts offline, whose launchable is
# the menu entry and which names no placeholder address.
# Arguments: the cmake program, the build folder and the source folder.
set -euo pipefail
cmake=$1
build=$2
source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for program in tarnwick tarnwick-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not an installed program"
done
# The archive tool, where the programs look for it from bin/.
[ -x "$prefix/libexec/tarnwick/tarnwick-archive" ] || fail "libexec/tarnwick/tarnwick-archive is not installed"
desktop=$prefix/share/applications/tarnwick.desktop
svg=$prefix/share/icons/hicolor/scalable/apps/tarnwick.svg
png=$prefix/share/icons/hicolor/64x64/apps/tarnwick.png
completion=$prefix/share/bash-completion/completions/tarnwick-cli
metainfo=$prefix/share/metainfo/org.example.tarnwick.metainfo.xml
man1=$prefix/share/man/man1
doc=$prefix/share/doc/tarnwick
for file in "$desktop" "$svg" "$png" "$completion" "$metainfo" \
  "$man1/tarnwick.1.gz" "$man1/tarnwick-cli.1.gz" "$doc/copyright" "$doc/changelog.gz"; do
  [ -f "$file" ] || fail "${file#"$prefix"/} is missing"
done

if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects tarnwick.desktop"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ "$icon.svg" = "$(basename "$svg")" ] && [ "$icon.png" = "$(basename "$png")" ] ||
    fail "Icon=$icon names no installed icon"
fi

if [ -f "$png" ]; then
  # Width and height are the first eight bytes of the IHDR chunk.
  size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')
  [ "$size" = " 0 0 0 64 0 0 0 64" ] || fail "tarnwick.png is not 64x64 (IHDR:$size)"
fi
grep -q '<svg' "$svg" 2>/dev/null || fail "tarnwick.svg is no SVG"

for page in tarnwick tarnwick-cli; do
  [ -f "$man1/$page.1.gz" ] || continue
  # whatis and apropos find a page by its NAME line.
  grep -q "^$page \\\\- " <(gzip -dc "$man1/$page.1.gz") || fail "$page.1 has no NAME line for $page"
done

if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >/dev/null || {
    appstreamcli validate --no-net "$metainfo" >&2 || true
    fail "appstreamcli validate rejects the metainfo"
  }
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
  [ "$launchable" = "$(basename "$desktop")" ] || fail "the metainfo launches '$launchable', not the menu entry"
  # Tarnwick has no web site: the metainfo names no address that only
  # stands in for one.
  ! grep -E 'https?://[^<"]*example' "$metainfo" >/dev/null || fail "the metainfo names a placeholder address"
fi

if [ -f "$completion" ]; then
  completes() { # expected words, then the command line, the last word under the cursor
    local expected=$1
    shift
    local got
    got=$(
      PATH=$prefix/bin:$PATH
      source "$completion"
      COMP_WORDS=("$@")
      COMP_CWORD=$(($# - 1))
      _tarnwick_cli
      echo "${COMPREPLY[*]}"
    )
    [ "$got" = "$expected" ] || fail "completing '$*' gave '$got', not '$expected'"
  }
  completes "categories list get download history crawl search index contents extract" tarnwick-cli ""
  completes "download" tarnwick-cli do
  completes "--version" tarnwick-cli --vers
  completes "Codefans%vbCode" tarnwick-cli list Codefans%v
  completes "Newxing%JavaCode Newxing%JSPCode" tarnwick-cli download Newxing%J
  completes "Codefans%vbCode" tarnwick-cli download --match VB Codefans%vb
  completes "--match --jobs --no-index --from --dry-run --extract --no-check --timeout --tries --limit-rate --quiet --verbose" tarnwick-cli download Codefans%vbCode --
  completes "--limit-rate" tarnwick-cli get http://127.0.0.1/a.rar a.rar --limit
  completes "$prefix/share" tarnwick-cli download --from rows.json "$prefix/sh"
  completes "" tarnwick-cli download --match ""
  completes "" tarnwick-cli list Codefans%vbCode ""
  completes "Codefans%vbCode" tarnwick-cli crawl Newxing%vbCode Codefans%vb
  completes "--jobs --timeout --tries --quiet --verbose" tarnwick-cli crawl --
  completes "Codefans Newxing" tarnwick-cli search 串口 --site ""
  completes "Newxing%JavaCode Newxing%JSPCode" tarnwick-cli search 串口 --category Newxing%J
  completes "--site --category --limit --quiet --verbose" tarnwick-cli search 串口 --
  completes "" tarnwick-cli search ""
fi

exit $failed
