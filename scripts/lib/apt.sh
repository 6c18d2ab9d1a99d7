# shellcheck shell=bash
# apt.sh: what the installers and the bench script share of apt: the check for what is
# installed, the choice of sudo, one retry policy, and a private apt configuration for
# packages that are downloaded rather than installed.
#
#     source "$(dirname "$0")/lib/apt.sh"
#
# Messages name the script that sourced this file. Nothing here runs on its own.

apt_script=$(basename "$0")

# Whether the package (name or name:architecture) is installed.
apt_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# apt_missing: those of the packages named that are not installed.
apt_missing_find() {
  apt_missing=()
  local package
  for package in "$@"; do
    apt_installed "$package" || apt_missing+=("$package")
  done
}

# apt_as_root: the prefix that runs a command as root, nothing for root itself and sudo
# for anyone else; without sudo the script stops, saying what it needed root for.
apt_root_choose() {
  if [ "$(id -u)" -eq 0 ]; then
    apt_as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    apt_as_root=(sudo)
  else
    echo "$apt_script: need root or sudo to install: $*" >&2
    exit 1
  fi
}

# Runs the command until it succeeds, five times at most, half a minute apart: another
# apt-get may hold the package lists' lock for a while, or a mirror may not answer.
apt_retry() {
  local attempt
  for attempt in 1 2 3 4 5; do
    "$@" && return 0
    [ "$attempt" -lt 5 ] || return 1
    echo "$apt_script: apt-get failed, trying again in 30 seconds" >&2
    sleep 30
  done
}

# apt-get as root, without questions; it waits for another installation's lock.
apt_get() {
  "${apt_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Updates the machine's package lists and installs the packages, without recommends.
# apt_root_choose must have run.
apt_install() {
  echo "$apt_script: installing $*" >&2
  apt_retry apt_get update -qq || exit 1
  apt_get install -y -qq --no-install-recommends "$@"
}

# Installs those of the packages named that are missing; nothing when all are there.
apt_install_missing() {
  apt_missing_find "$@"
  [ ${#apt_missing[@]} -gt 0 ] || return 0
  apt_root_choose "${apt_missing[@]}"
  apt_install "${apt_missing[@]}"
}

# ---- A private apt configuration, for packages downloaded, not installed

# apt_private_init DIR TYPE [ARCHITECTURE]: an apt configuration of its own in DIR, for
# TYPE deb (binary packages, of ARCHITECTURE if named) or deb-src (source packages),
# read from the machine's own Debian sources. Its lists, cache and (empty) package
# status are kept in DIR, and it takes no lock and needs no root, so the machine's
# package lists and dpkg's database are untouched; removing DIR removes all of it.
# Sets apt_private, the options that select it, for apt_private_get and apt-cache.
apt_private_init() {
  local dir=$1 type=$2 architecture=${3:-} sources list
  rm -rf "$dir"
  mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
  dir=$(cd "$dir" && pwd)
  : >"$dir/none.list"
  : >"$dir/status"
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    if [ "$type" = deb-src ]; then
      sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$sources" >"$dir/parts/$(basename "$sources")"
    else
      cp "$sources" "$dir/parts/"
    fi
  done
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    if [ "$type" = deb-src ]; then
      sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list" >"$dir/parts/$(basename "$list").list"
    else
      grep '^deb ' "$list" >"$dir/parts/$(basename "$list").list" || true
    fi
  done
  apt_private=(-o Dir::Etc::SourceList="$dir/none.list" -o Dir::Etc::SourceParts="$dir/parts"
               -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache"
               -o Dir::State::status="$dir/status"
               -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
  if [ -n "$architecture" ]; then
    apt_private+=(-o APT::Architecture="$architecture" -o APT::Architectures::="$architecture")
  fi
  apt_retry apt-get "${apt_private[@]}" -qq update
}

# apt-get through the private configuration of apt_private_init.
apt_private_get() {
  apt-get "${apt_private[@]}" -qq "$@"
}
