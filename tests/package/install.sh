#!/usr/bin/env bash
# install.sh: the game as `make build`, `make install` and `make uninstall` make it, from a
# fresh build folder, as a player does them: the build as one user, the install as root.
#   - `make build` (what `make run` builds) builds the game and nothing of the tests;
#   - `make install` then builds nothing and, run by root, leaves no file of root's in
#     the builder's folder (the builder is nobody when this runs as root);
#   - it writes exactly the expected files, the icons the SVG's picture at their sizes,
#     and its record,
#     staged under a DESTDIR and to a real PREFIX beside it, both paths with a space and a ';
#   - the installed command starts the game headless, and SIGINT ends it with status 0;
#   - the desktop entry, the AppStream entry and the manual pass their validators, and
#     carry VERSION;
#   - the record outlives the build folder; `make uninstall` with either place removes
#     that one alone, with the folders it made, and none that was there before; a second
#     says there is nothing to remove and succeeds; a record copied elsewhere removes nothing;
#   - a PREFIX that is not absolute, or holds a $ that make expands, is refused first.
#
# usage: tests/package/install.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$(realpath "$1")
work=$(realpath -m "$2")
. "$(dirname "$0")/headless.sh"
rm -rf "$work"
mkdir -p "$work"
build=$work/build
stage="$work/stage it's"
prefix=/usr/local
real="$work/real pre'fix"
failures=0
check() {  # check WHAT COMMAND...: runs COMMAND, counts a failure when it fails
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# The builder: nobody where this runs as root, so that root's install is a second user's.
as_builder=()
if [ "$(id -u)" -eq 0 ]; then
  as_builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work")
  chown nobody:nogroup "$work"
fi
make_quietly() {  # [as_builder...] make TARGET...: the output goes to a log, shown when it fails
  local runner=()
  if [ "$1" = as-builder ]; then runner=(${as_builder[@]+"${as_builder[@]}"}); shift; fi
  if ! ${runner[@]+"${runner[@]}"} make -C "$source" "$@" BUILD_DIR="$build" JOBS=2 >"$work/make-$1.log" 2>&1; then
    cat "$work/make-$1.log"
    echo "FAILED: make $*"
    exit 1
  fi
}
listing() {  # everything under a folder, one path a line, folders ending in /
  (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort)
}
expected="games/grittle
libexec/grittle/grittle
libexec/grittle/install-record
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
files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# ---- the build, then the install by root

make_quietly as-builder build
built_tests=$(find "$build/tests" \( -name '*.o' -o -type f -perm -u+x \) -print 2>/dev/null | head -5)
check "make build built the game" test -x "$build/grittle"
check "make build built nothing of the tests${built_tests:+: $built_tests}" test -z "$built_tests"
built_at=$(stat -c %Y.%y "$build/grittle")

make_quietly install DESTDIR="$stage" PREFIX="$prefix"
check "make install after make build built nothing" test "$(stat -c %Y.%y "$build/grittle")" = "$built_at"
rebuilt=$(grep -E 'Building|Linking' "$work/make-install.log" || true)
check "make install compiled and linked nothing${rebuilt:+: $rebuilt}" test -z "$rebuilt"
if [ ${#as_builder[@]} -gt 0 ]; then
  roots=$(find "$build" -user root | head -5)
  check "root's make install left no file of root's in the builder's folder${roots:+: $roots}" test -z "$roots"
fi
check "make install wrote exactly the game's files and its record under DESTDIR's $prefix" \
  test "$(files_under "$stage$prefix")" = "$expected"
icons=()
for icon in "$stage$prefix"/share/icons/hicolor/*x*/apps/grittle.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  icons+=("${size%x*}=$icon")
done
check "every icon is the installed SVG's picture at its size" \
  "$source/tests/icons.py" "$stage$prefix/share/icons/hicolor/scalable/apps/grittle.svg" "${icons[@]}"

check "the installed command starts the game" \
  headless_run_check 3 "$work/installed" "$stage$prefix/games/grittle"

desktop=$stage$prefix/share/applications/grittle.desktop
metainfo=$stage$prefix/share/metainfo/example.grittle.Grittle.metainfo.xml
manual=$stage$prefix/share/man/man6/grittle.6
version=$(head -n 1 "$source/VERSION")
check "desktop-file-validate finds nothing" test -z "$(desktop-file-validate "$desktop" 2>&1)"
check "appstreamcli validate passes" appstreamcli validate --no-net "$metainfo"
check "the metadata's release is $version" grep -q "<release version=\"$version\"" "$metainfo"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
check "man renders the manual without warnings${warnings:+: $warnings}" test -z "$warnings"
check "the manual is of Grittle $version" grep -q "^\.TH GRITTLE 6 \"[0-9-]*\" \"Grittle $version\"" "$manual"

# ---- a real install beside the staged one, into folders of which some were there before

mkdir -p "$real/share/applications" "$real/share/metainfo"
echo "[Desktop Entry]" >"$real/share/applications/other.desktop"
before_real=$(listing "$real")
make_quietly install PREFIX="$real"
check "make install to a second PREFIX wrote the game's files there" test "$(files_under "$real" | grep -v other.desktop)" = "$expected"

# As make clean would: the build folder goes, by its owner, whom nothing stops.
check "the builder removes the build folder after root's install" \
  ${as_builder[@]+"${as_builder[@]}"} rm -rf "$build"

staged_before=$(listing "$stage")
make_quietly uninstall PREFIX="$real"
check "make uninstall of the real PREFIX left what was there before, and only that" \
  test "$(listing "$real")" = "$before_real"
check "and left the staged install whole" test "$(listing "$stage")" = "$staged_before"
make_quietly uninstall PREFIX="$real"
check "a second make uninstall says there is nothing to remove" grep -q "nothing to remove" "$work/make-uninstall.log"

cp -a "$stage" "$work/copied"
check "make uninstall refuses a record copied from another place" \
  bash -c '! make -C "$1" uninstall DESTDIR="$2" PREFIX="$3" >"$4" 2>&1' - "$source" "$work/copied" "$prefix" "$work/copied.log"
check "and removes nothing there" test "$(listing "$work/copied")" = "$staged_before"
check "and says whose record it is" grep -q "was written by an install to" "$work/copied.log"

make_quietly uninstall DESTDIR="$stage" PREFIX="$prefix"
check "make uninstall of the staged install removed it whole, with the folders it made" test ! -e "$stage"

# ---- paths refused before anything is done
refused() {  # refused PREFIX: make install fails, says that it did nothing, and made nothing
  if make -C "$source" install PREFIX="$1" DESTDIR="$work/refused" BUILD_DIR="$work/refused-build" \
      >"$work/refused.log" 2>&1 || ! grep -q "nothing done" "$work/refused.log" ||
      [ -e "$work/refused" ] || [ -e "$work/refused-build" ]; then
    cat "$work/refused.log"
    return 1
  fi
}
check "a relative PREFIX is refused" refused relative/prefix
# shellcheck disable=SC2016
check 'a PREFIX with a $ is refused' refused '/opt/a$b'
check "a PREFIX with a line break is refused" refused $'/opt/a\nb'

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
rm -rf "$work"
