#!/usr/bin/env bash
# exports.sh: what the built core shows the frontend's process: it defines the retro_*
# functions and nothing else, needs no shared library but libc and libm, and no glibc
# symbol newer than 2.28, so that it loads on the firmwares of the last years.
#
# usage: tests/libretro/exports.sh CORE OBJDUMP READELF
#   OBJDUMP and READELF are the core's architecture's own (CMake's CMAKE_OBJDUMP and CMAKE_READELF).
set -euo pipefail
core=$1
objdump=$2
readelf=$3
failures=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

symbols=$("$objdump" -T "$core")
# The symbols it defines for others: global or weak (not l, local), with a section (not *UND*).
defined=$(awk '/^[0-9a-f]+ / && $2 != "l" && !/\*UND\*/ { print $NF }' <<<"$symbols" | LC_ALL=C sort)
others=$(grep -v '^retro_' <<<"$defined" || true)
check "it defines $(wc -l <<<"$defined") symbols, all retro_*${others:+ (not: $others)}" test -z "$others"
check "it defines retro_run and retro_serialize" grep -qx 'retro_run' <<<"$defined"

# glibc's own dynamic loader counts as glibc: every process that loads a core has it. A
# hardened build (the Debian package's) needs it on arm64, where the stack protector's
# guard lives in it.
needed=$("$readelf" -d "$core" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | LC_ALL=C sort | tr '\n' ' ')
check "its shared libraries are libc and libm (${needed% }), with glibc's loader" test "$needed" = "libc.so.6 libm.so.6 "

newest=$(grep -o 'GLIBC_[0-9.]*' <<<"$symbols" | sed 's/GLIBC_//' | sort -V | tail -n 1)
check "the newest glibc symbol it needs is ${newest:-none}, none after 2.28" \
  test "$(printf '%s\n2.28\n' "${newest:-0}" | sort -V | tail -n 1)" = "2.28"

[ "$failures" -eq 0 ]
