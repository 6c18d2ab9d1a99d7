#!/usr/bin/env bash
# bare.sh: Grittle on a bare Debian 12, as a player meets it, in copies of a minimal root
# made with debootstrap from the mirror this machine's apt uses, each entered with chroot.
#   - the package: apt installs it with what it needs (and, as apt does, what it
#     recommends), and the installed game opens a 960 x 720 window on a 1920 x 1080
#     screen, on SDL 1.2's compatibility layer; with the classic SDL 1.2 installed
#     beside it for other games, the same;
#   - the source, in a second copy, as the README says: git and make alone installed,
#     the project cloned, `make run` shows the same window with one line a step of
#     installing, and installs none of the test or contributor tools; `make deb` works,
#     in the clone and in a source archive without git's folder;
#   - as users do them: a user builds, root installs, the user cleans, root uninstalls,
#     and nothing is left under the PREFIX that was not there before.
# The screen is an Xvfb of this machine, which the copies reach through its abstract
# socket. The minimal root is kept in CACHE between runs (made again when the mirror or
# this script's recipe for it change); the copies are made afresh each run. Whatever
# way this ends, the processes in the copies are ended and their mounts undone first.
#
# usage: tests/package/bare.sh PACKAGE.deb CACHE
set -euo pipefail
package=$(realpath "$1")
cache=$(realpath -m "$2")
source=$(cd "$(dirname "$0")/../.." && pwd)
started=$(date +%s)
if [ "$(id -u)" -ne 0 ]; then
  echo "bare: needs root, for debootstrap, its mounts and chroot" >&2
  exit 1
fi
logs=$cache/logs
copies=$cache/copies
rm -rf "$logs"
mkdir -p "$logs" "$copies"

say() { echo "bare: $*"; }
fail() { echo "FAILED: $*"; exit 1; }
elapsed() { echo "$(($(date +%s) - started)) s"; }

# ---- ending: the copies' processes, their mounts, the X server

mounts_under() {  # the mount points under a folder, deepest first
  awk -v top="$1/" 'index($2 "/", top) == 1 { print $2 }' /proc/self/mounts | sort -r
}
copy_end() {  # ends every process whose root is in the copy, then undoes its mounts
  local copy=$1 process root pass
  for pass in TERM KILL; do
    for process in /proc/[0-9]*; do
      root=$(readlink "$process/root" 2>/dev/null) || continue
      [[ $root == "$copy" || $root == "$copy"/* ]] && kill -s "$pass" "${process#/proc/}" 2>/dev/null
    done
    sleep 0.5
  done
  local mount
  for mount in $(mounts_under "$copy"); do
    umount "$mount" 2>/dev/null || umount -l "$mount"
  done
}
copy_remove() {  # removes a copy once nothing is mounted in it any more
  copy_end "$1"
  if [ -n "$(mounts_under "$1")" ]; then
    echo "bare: $1 still has mounts; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}
xvfb=
finish() {
  local status=$?
  set +e
  for copy in "$copies"/*; do
    [ -d "$copy" ] && copy_remove "$copy"
  done
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
  if [ "$status" -ne 0 ]; then
    echo "bare: failed after $(elapsed); the logs are in $logs"
  fi
}
trap finish EXIT
trap 'exit 130' INT TERM

# ---- the minimal root, cached

# This machine's Debian sources for bookworm (one-line lists and deb822 files), as the
# copies' own: nothing but what apt here already uses, and no other repository.
sources_write() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && grep -E '^deb( \[[^]]*\])? [^ ]+ bookworm(-[a-z]+)? ' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # A stanza a paragraph: its comments dropped, kept when it has binary packages of a
    # bookworm suite, and then of binary packages alone.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         { gsub(/(^|\n)#[^\n]*/, ""); sub(/^\n/, "") }
         /(^|\n)Types:([^\n]* )?deb( |\n|$)/ && /(^|\n)Suites:([^\n]* )?bookworm/ {
           sub(/Types:[^\n]*/, "Types: deb"); print }' "$file"
  done
}
mirror=$(sources_write | awk '/^deb / { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }
                              /^URIs:/ { print $2; exit }')
[ -n "$mirror" ] || fail "no Debian bookworm source in this machine's apt sources"
# What the cached root is made of: a change to the sources or to how it is made (the
# number) makes it anew.
recipe="bookworm minbase 3 $(sources_write | sha256sum | cut -c 1-16)"
base=$cache/base.tar

# copy_mount COPY: what programs in the copy need of the machine's: /proc, /dev, /sys,
# and the name server.
copy_mount() {
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
  mount --make-rslave "$1/dev"
  mount -t sysfs sysfs "$1/sys"
}

if [ "$(cat "$cache/base.recipe" 2>/dev/null)" != "$recipe" ] || [ ! -s "$base" ]; then
  say "making the minimal root with debootstrap, kept for the runs after ($(elapsed))"
  rm -f "$base" "$cache/base.recipe"
  making=$copies/base
  copy_remove "$making" 2>/dev/null || true
  debootstrap --variant=minbase bookworm "$making" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
    { tail -n 20 "$logs/debootstrap.log"; fail "debootstrap"; }
  rm -f "$making/etc/apt/sources.list"
  sources_write >"$logs/sources"
  grep '^deb ' "$logs/sources" >"$making/etc/apt/sources.list" || rm -f "$making/etc/apt/sources.list"
  grep -v '^deb ' "$logs/sources" >"$making/etc/apt/sources.list.d/debian.sources" || true
  grep -q . "$making/etc/apt/sources.list.d/debian.sources" || rm -f "$making/etc/apt/sources.list.d/debian.sources"
  copy_mount "$making"
  # The package lists, so that each copy's update is a short one; debootstrap's
  # downloads are dropped, so that a copy's cache holds what it downloads itself.
  chroot "$making" apt-get update >"$logs/base-update.log" 2>&1 || { cat "$logs/base-update.log"; fail "apt-get update"; }
  chroot "$making" apt-get clean
  copy_end "$making"
  tar -C "$making" --one-file-system -cf "$base.part" .
  mv "$base.part" "$base"
  echo "$recipe" >"$cache/base.recipe"
  copy_remove "$making"
fi

# ---- the copies

copy_make() {  # copy_make NAME: a fresh copy of the minimal root, mounted, its lists updated
  local copy=$copies/$1
  copy_remove "$copy" 2>/dev/null || true
  mkdir -p "$copy"
  tar -C "$copy" -xf "$base"
  copy_mount "$copy"
  in_copy "$copy" apt-get update >"$logs/$1-update.log" 2>&1 || { cat "$logs/$1-update.log"; fail "apt-get update in $1"; }
}
# in_copy COPY [--user NAME] COMMAND...: the command in the copy, as root or the user,
# with a plain environment and the X server's display.
in_copy() {
  local copy=$1
  shift
  local as=()
  if [ "$1" = --user ]; then as=(runuser -u "$2" --); shift 2; fi
  chroot "$copy" "${as[@]}" /usr/bin/env -i --default-signal=INT PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin:/usr/games \
    HOME="$([ ${#as[@]} -eq 0 ] && echo /root || echo "/home/${as[2]}")" LANG=C.UTF-8 TERM=dumb \
    DISPLAY="$display" DEBIAN_FRONTEND=noninteractive "$@"
}
installed_count() { in_copy "$1" dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }
root_megabytes() {  # the copy's size, without apt's cache of what it downloaded
  du -sxm --exclude="$1/var/cache/apt" "$1" | cut -f1
}
downloaded_megabytes() {  # what apt downloaded into its cache, in millions of bytes
  cat "$1"/var/cache/apt/archives/*.deb 2>/dev/null | wc -c | awk '{ printf "%.0f", $1 / 1e6 }'
}

# ---- the screen, and the game's window on it

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$logs/display" >"$logs/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$logs/display" ] && break; sleep 0.1; done
[ -s "$logs/display" ] || fail "Xvfb reported no display"
display=:$(cat "$logs/display")

# window_check COPY WHAT: waits for the game's window, checks its size and the SDL 1.2
# it plays on, then ends the game as Ctrl-C would.
window_check() {
  local copy=$1 what=$2 window geometry game_pid library owner
  window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Grittle' | head -n 1) ||
    fail "$what: no window named Grittle within 60 s"
  geometry=$(DISPLAY=$display xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')
  [ "$geometry" = "WIDTH=960 HEIGHT=720 " ] || fail "$what: the window is $geometry, not 960 x 720"
  game_pid=$(DISPLAY=$display xdotool getwindowpid "$window")
  # The maps name the copy's files by their paths here.
  library=$(grep -o '/[^ ]*libSDL-1\.2[^ ]*' "/proc/$game_pid/maps" | sort -u | head -n 1)
  library=${library#"$copy"}
  owner=$(in_copy "$copy" dpkg-query -S "$library" | cut -d: -f1)
  [[ $owner == libsdl1.2-compat* ]] || fail "$what: the game plays on $library of $owner, not on SDL 1.2's compatibility layer"
  echo "ok: $what: a 960 x 720 window on the 1920 x 1080 screen, SDL 1.2 from $library ($owner)"
  kill -INT "$game_pid"
}

# ---- (a) the package, installed with apt

say "the package, in a copy of the minimal root ($(elapsed))"
copy_make package
player=$copies/package
cp "$package" "$player/tmp/"
before=$(installed_count "$player")
before_size=$(root_megabytes "$player")
in_copy "$player" apt-get install -y "/tmp/$(basename "$package")" >"$logs/package-install.log" 2>&1 ||
  { tail -n 20 "$logs/package-install.log"; fail "apt-get install of the package"; }
grep -E 'newly installed' "$logs/package-install.log" | sed 's/^/bare: apt: /'
echo "bare: the package brought $(($(installed_count "$player") - before)) packages," \
  "$(downloaded_megabytes "$player") MB downloaded, and the root grew by $(($(root_megabytes "$player") - before_size)) MB"
classic=$(in_copy "$player" dpkg-query -W -f='${db:Status-Abbrev}' libsdl1.2debian 2>/dev/null || true)
[[ $classic != ii* ]] || fail "apt installed the classic SDL 1.2 for the package"
in_copy "$player" useradd -m player
in_copy "$player" --user player grittle >"$logs/package-game.log" 2>&1 &
window_check "$player" "the installed game"
wait $! || fail "the installed game ended with status $?"

# Another game's classic SDL 1.2 beside it: apt keeps both, and the game its layer.
in_copy "$player" apt-get install -y libsdl1.2debian >"$logs/package-classic.log" 2>&1 ||
  { tail -n 20 "$logs/package-classic.log"; fail "apt-get install libsdl1.2debian"; }
in_copy "$player" dpkg-query -W -f='${db:Status-Abbrev}' grittle | grep -q '^ii' ||
  fail "installing the classic SDL 1.2 removed the game"
in_copy "$player" --user player grittle >"$logs/package-game-classic.log" 2>&1 &
window_check "$player" "the installed game, with the classic SDL 1.2 installed beside it"
wait $! || fail "the installed game ended with status $?"
copy_remove "$player"

# ---- (b) the source, as the README says

say "the source, in a second copy ($(elapsed))"
copy_make source
builder=$copies/source
# The project as it stands, committed or not, in a repository the copy clones from.
origin=$builder/srv/grittle.git
snapshot=$cache/snapshot
rm -rf "$snapshot"
mkdir -p "$snapshot"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
   tar --null --files-from=- -cf -) | tar -C "$snapshot" -xf -
git -C "$snapshot" init -q
git -C "$snapshot" add -A
git -C "$snapshot" -c user.name=bare -c user.email=bare@localhost commit -q -m snapshot
git clone -q --bare "$snapshot" "$origin"
rm -rf "$snapshot"

in_copy "$builder" apt-get install -y git make >"$logs/source-git-make.log" 2>&1 ||
  { tail -n 20 "$logs/source-git-make.log"; fail "apt-get install git make"; }
in_copy "$builder" git clone -q /srv/grittle.git /root/grittle
before_count=$(installed_count "$builder")
before_size=$(root_megabytes "$builder")
before_downloaded=$(downloaded_megabytes "$builder")
in_copy "$builder" make -C /root/grittle run >"$logs/source-make-run.log" 2>&1 &
run=$!
window_check "$builder" "make run"
wait "$run" || { tail -n 20 "$logs/source-make-run.log"; fail "make run ended with status $?"; }
echo "bare: make run installed $(($(installed_count "$builder") - before_count)) packages," \
  "$(($(downloaded_megabytes "$builder") - before_downloaded)) MB downloaded, and the root grew by" \
  "$(($(root_megabytes "$builder") - before_size)) MB"
grep -q '^install-deps: installing the build tools ([0-9]* packages)\.\.\.$' "$logs/source-make-run.log" ||
  fail "make run did not say it installs the build tools, one line"
apt_lines=$(grep -cE '^(Get:|Unpacking|Setting up|Selecting|Preparing|Reading)' "$logs/source-make-run.log" || true)
[ "$apt_lines" -eq 0 ] || fail "make run shows $apt_lines lines of apt's own output"
contributors=(libgtest-dev googletest libbenchmark-dev valgrind xvfb xdotool python3-xlib clang
              librsvg2-bin desktop-file-utils appstream lintian debhelper emscripten qemu-user)
# shellcheck disable=SC2016
found=$({ in_copy "$builder" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${contributors[@]}" 2>/dev/null || true; } |
          awk '/^ii/ { print $2 }' | tr '\n' ' ')
[ -z "$found" ] || fail "make run installed tools it does not need: $found"
echo "ok: make run installed none of the test or contributor tools"

in_copy "$builder" make -C /root/grittle deb >"$logs/source-make-deb.log" 2>&1 ||
  { tail -n 30 "$logs/source-make-deb.log"; fail "make deb in the clone"; }
echo "ok: make deb in the clone: $(grep -o 'build-deb/.*\.deb ([0-9]* kB)' "$logs/source-make-deb.log")"
in_copy "$builder" sh -c 'mkdir /root/archive && git -C /root/grittle archive HEAD | tar -C /root/archive -xf -'
[ ! -e "$builder/root/archive/.git" ] || fail "the source archive has git's folder"
in_copy "$builder" make -C /root/archive deb >"$logs/source-archive-deb.log" 2>&1 ||
  { tail -n 30 "$logs/source-archive-deb.log"; fail "make deb in a source archive"; }
echo "ok: make deb in a source archive without git's folder"

# ---- (c) built by a user, installed and uninstalled by root

say "a user's build, installed by root ($(elapsed))"
in_copy "$builder" useradd -m player
# A repository is cloned by its owner here (git refuses one of another user's), as from
# the project's address there.
in_copy "$builder" chown -R player: /srv/grittle.git
in_copy "$builder" --user player git clone -q /srv/grittle.git /home/player/grittle
tree=$builder/home/player/grittle
in_copy "$builder" --user player make -C /home/player/grittle build >"$logs/user-build.log" 2>&1 ||
  { tail -n 20 "$logs/user-build.log"; fail "make build as the user"; }
built_at=$(stat -c %Y "$tree/build/grittle")
local_before=$(cd "$builder/usr/local" && find . | LC_ALL=C sort)
in_copy "$builder" make -C /home/player/grittle install >"$logs/root-install.log" 2>&1 ||
  { tail -n 20 "$logs/root-install.log"; fail "make install as root"; }
[ "$(stat -c %Y "$tree/build/grittle")" = "$built_at" ] || fail "make install as root built the game again"
roots=$(find "$tree" -user root | head -n 5)
[ -z "$roots" ] || fail "make install as root left files of root's in the user's tree: $roots"
[ -x "$builder/usr/local/games/grittle" ] || fail "make install installed no /usr/local/games/grittle"
in_copy "$builder" --user player make -C /home/player/grittle clean >"$logs/user-clean.log" 2>&1 ||
  { tail -n 20 "$logs/user-clean.log"; fail "make clean as the user after root's install"; }
in_copy "$builder" make -C /home/player/grittle uninstall >"$logs/root-uninstall.log" 2>&1 ||
  { tail -n 20 "$logs/root-uninstall.log"; fail "make uninstall as root after the user's make clean"; }
left=$(diff <(echo "$local_before") <(cd "$builder/usr/local" && find . | LC_ALL=C sort) || true)
[ -z "$left" ] || fail "make uninstall left under /usr/local what was not there before: $left"
echo "ok: a user's build, root's make install, the user's make clean, root's make uninstall: /usr/local as before"
copy_remove "$builder"

say "passed in $(elapsed)"
