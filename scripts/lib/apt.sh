# shellcheck shell=bash
# apt.sh: what the installers and the bench script share of apt: the check for what is
# installed, the choice of sudo, one retry policy, apt's output kept in a log, and a
# private apt configuration for packages that are downloaded rather than installed.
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
# Its word of each retry goes to the terminal's descriptor apt_terminal, where set.
apt_retry() {
  local attempt
  for attempt in 1 2 3 4 5; do
    "$@" && return 0
    [ "$attempt" -lt 5 ] || return 1
    echo "$apt_script: apt-get failed, trying again in 30 seconds" >&"${apt_terminal:-2}"
    sleep 30
  done
}

# apt-get as root, without questions; it waits for another installation's lock.
apt_get() {
  "${apt_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# apt's own output goes to a log, apt_log, and the terminal shows one line for each
# step; a step that fails names the log, which is kept. The log is in the temporary
# folder, never in the checkout, which a run through sudo would leave a root's file in.
apt_log_open() {
  apt_log=$(mktemp "${TMPDIR:-/tmp}/grittle-apt.XXXXXX.log")
}

# apt_logged WHAT COMMAND...: runs the command with its output in the log; when it
# fails, says what failed and where its output is, and ends the script.
apt_logged() {
  local what=$1
  shift
  if ! apt_terminal=3 "$@" 3>&2 >>"$apt_log" 2>&1; then
    echo "$apt_script: $what failed; apt's output is in $apt_log" >&2
    exit 1
  fi
}

# apt_install WHAT PACKAGE...: updates the machine's package lists, then installs the
# packages, without recommends, saying what it installs ("the build tools") and how many
# packages that takes, dependencies included. apt_root_choose must have run.
apt_install() {
  local what=$1 count
  shift
  apt_log_open
  echo "$apt_script: updating the package lists..." >&2
  apt_logged "updating the package lists" apt_retry apt_get update
  count=$(apt_get install --simulate --no-install-recommends "$@" 2>>"$apt_log" | grep -c '^Inst ' || true)
  echo "$apt_script: installing $what ($count packages)..." >&2
  apt_logged "installing $what" apt_retry apt_get install -y --no-install-recommends "$@"
  rm -f "$apt_log"
}

# apt_install_missing WHAT PACKAGE...: installs those of the packages named that are
# missing; nothing, and not a word, when all are there.
apt_install_missing() {
  local what=$1
  shift
  apt_missing_find "$@"
  [ ${#apt_missing[@]} -gt 0 ] || return 0
  apt_root_choose "${apt_missing[@]}"
  apt_install "$what" "${apt_missing[@]}"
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
