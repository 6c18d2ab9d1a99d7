#!/usr/bin/env bash
# libretro_deb.sh: a built package of the libretro core, unpacked with dpkg-deb -x, holds the
# core and its info file where Debian's RetroArch looks for them, and its core passes the
# core's own tests: its exports, libraries and glibc symbols (tests/libretro/exports.sh),
# and the in-process frontend (tests/libretro/frontend.cpp, built for the package's
# architecture), under qemu-user for another architecture.
#
# usage: tests/package/libretro_deb.sh PACKAGE.deb FRONTEND
set -euo pipefail
package=$1
frontend=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work/root"
arch=$(dpkg-deb -f "$package" Architecture)
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
echo "$(basename "$package"): $(( ($(stat -c %s "$package") + 500) / 1000 )) kB, Depends: $(dpkg-deb -f "$package" Depends)"
core=$work/root/usr/lib/$triplet/libretro/grittle_libretro.so
info=$work/root/usr/share/libretro/info/grittle_libretro.info
for file in "$core" "$info"; do
  [ -f "$file" ] || { echo "FAILED: $package has no ${file#"$work/root"}"; exit 1; }
done
grep -qx 'savestate = "true"' "$info" || { echo "FAILED: the info file does not offer save states"; exit 1; }
grep -qx 'supports_no_game = "true"' "$info" || { echo "FAILED: the info file does not say the core needs no content"; exit 1; }
objdump=objdump
[ "$arch" = "$(dpkg --print-architecture)" ] || objdump=$triplet-objdump
"$here/../libretro/exports.sh" "$core" "$objdump" readelf
case $arch in
  "$(dpkg --print-architecture)") run=() ;;
  arm64) run=(qemu-aarch64) ;;
  armhf) run=(qemu-arm) ;;
  *) echo "FAILED: no way to run a $arch program here"; exit 1 ;;
esac
if ! SDL_VIDEODRIVER=dummy "${run[@]}" "$frontend" "$core" >"$work/frontend.log" 2>&1; then
  tail -n 30 "$work/frontend.log"
  echo "FAILED: the packaged core does not pass the in-process test"
  exit 1
fi
echo "ok: the packaged core passes the in-process test ($(grep -o '[0-9]* tests\? from' "$work/frontend.log" | tail -n 1 | cut -d' ' -f1) tests)"
