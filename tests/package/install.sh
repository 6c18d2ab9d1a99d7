#!/usr/bin/env bash
# install.sh: the game as `make build` and `make install` make it, from a fresh build folder.
#   - `make build` (what `make run` builds) builds the game and nothing of the tests;
#   - `make install DESTDIR=...` writes exactly the expected files, the icons the SVG's
#     picture at their sizes;
#   - the installed command starts the game headless, and SIGINT ends it with status 0;
#   - the desktop entry, the AppStream entry and the manual pass their validators, and
#     carry VERSION;
#   - `make uninstall` leaves no file of the game in the root.
#
# usage: tests/package/install.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$(realpath "$1")
work=$(realpath -m "$2")
. "$(dirname "$0")/headless.sh"
rm -rf "$work"
mkdir -p "$work"
build=$work/build
root=$work/root
prefix=/usr/local
failures=0
check() {  # check WHAT COMMAND...: runs COMMAND, counts a failure when it fails
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
make_quietly() {  # the target's output goes to a log, shown when it fails
  if ! make -C "$source" "$@" BUILD_DIR="$build" JOBS=2 >"$work/make-$1.log" 2>&1; then
    cat "$work/make-$1.log"
    echo "FAILED: make $*"
    exit 1
  fi
}

make_quietly build
built_tests=$(find "$build/tests" \( -name '*.o' -o -type f -perm -u+x \) -print 2>/dev/null | head -5)
check "make build built the game" test -x "$build/grittle"
check "make build built nothing of the tests${built_tests:+: $built_tests}" test -z "$built_tests"

make_quietly install DESTDIR="$root" PREFIX=$prefix
expected="games/grittle
libexec/grittle/grittle
share/applications/grittle.desktop
share/icons/hicolor/128x128/apps/grittle.png
share/icons/hicolor/16x16/apps/grittle.png
share/icons/hicolor/24x24/apps/grittle.png
share/icons/hicolor/256x256/apps/grittle.png
share/icons/hicolor/32x32/apps/grittle.png
share/icons/hicolor/48x48/apps/grittle.png
share/icons/hicolor/512x512/apps/grittle.png
share/icons/hicolor/64x64/apps/grittle.png
share/icons/hicolor/scalable/apps/grittle.svg
share/man/man6/grittle.6
share/metainfo/example.grittle.Grittle.metainfo.xml"
installed=$(cd "$root$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
check "make install wrote exactly the game's files under $prefix" test "$installed" = "$expected"
icons=()
for icon in "$root$prefix"/share/icons/hicolor/*x*/apps/grittle.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  icons+=("${size%x*}=$icon")
done
check "every icon is the installed SVG's picture at its size" \
  "$source/tests/icons.py" "$root$prefix/share/icons/hicolor/scalable/apps/grittle.svg" "${icons[@]}"

check "the installed command starts the game" \
  headless_run_check 3 "$work/installed" "$root$prefix/games/grittle"

desktop=$root$prefix/share/applications/grittle.desktop
metainfo=$root$prefix/share/metainfo/example.grittle.Grittle.metainfo.xml
manual=$root$prefix/share/man/man6/grittle.6
version=$(head -n 1 "$source/VERSION")
check "desktop-file-validate finds nothing" test -z "$(desktop-file-validate "$desktop" 2>&1)"
check "appstreamcli validate passes" appstreamcli validate --no-net "$metainfo"
check "the metadata's release is $version" grep -q "<release version=\"$version\"" "$metainfo"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
check "man renders the manual without warnings${warnings:+: $warnings}" test -z "$warnings"
check "the manual is of Grittle $version" grep -q "^\.TH GRITTLE 6 \"[0-9-]*\" \"Grittle $version\"" "$manual"

make_quietly uninstall DESTDIR="$root"
left=$(find "$root" -type f)
check "make uninstall removed every file${left:+, not $left}" test -z "$left"
check "make uninstall removed the program's folder" test ! -e "$root$prefix/libexec/grittle"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
rm -rf "$work"
