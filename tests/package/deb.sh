#!/usr/bin/env bash
# deb.sh: a built Debian package of the game, unpacked with dpkg-deb -x, holds the
# installation's files, depends on SDL 1.2's compatibility layer and its command loads
# the layer, and its program plays headless: the command itself on this
# machine's architecture, the program under qemu-user on another (its libraries are
# Debian's multiarch packages of that architecture, which scripts/install-deps-arm installs).
#
# usage: tests/package/deb.sh PACKAGE.deb
set -euo pipefail
package=$1
. "$(dirname "$0")/headless.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work/root"
arch=$(dpkg-deb -f "$package" Architecture)
echo "$(basename "$package"): $(( ($(stat -c %s "$package") + 500) / 1000 )) kB, Depends: $(dpkg-deb -f "$package" Depends)"
for file in usr/games/grittle usr/libexec/grittle/grittle usr/share/applications/grittle.desktop \
            usr/share/man/man6/grittle.6.gz usr/share/icons/hicolor/scalable/apps/grittle.svg \
            usr/share/icons/hicolor/512x512/apps/grittle.png; do
  [ -e "$work/root/$file" ] || { echo "FAILED: $package has no $file"; exit 1; }
done
# The game's SDL 1.2 is the compatibility layer, which the command loads from the
# layer's folder for the package's architecture; apt must not be led to the classic one.
depends=$(dpkg-deb -f "$package" Depends)
if [[ $depends != *libsdl1.2-compat* || $depends == *libsdl1.2debian* ]]; then
  echo "FAILED: $package depends on $depends, not on libsdl1.2-compat alone"; exit 1
fi
layer=/usr/lib/$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)/sdl12-compat
grep -qx "sdl12_compat_dir=$layer" "$work/root/usr/games/grittle" ||
  { echo "FAILED: the command does not load SDL 1.2 from $layer"; exit 1; }
case $arch in
  "$(dpkg --print-architecture)") headless_run_check 3 "$work/run" "$work/root/usr/games/grittle" ;;
  arm64) headless_run_check 10 "$work/run" qemu-aarch64 "$work/root/usr/libexec/grittle/grittle" ;;
  armhf) headless_run_check 10 "$work/run" qemu-arm "$work/root/usr/libexec/grittle/grittle" ;;
  *) echo "FAILED: no way to run a $arch program here"; exit 1 ;;
esac
