# shellcheck shell=bash
# install.sh: what scripts/install and scripts/uninstall share: the place an installation
# goes, read from PREFIX and DESTDIR, and the record of what it wrote there.
#
#     source "$(dirname "$0")/lib/install.sh"
#
# An installation keeps its record in its own program folder (the place data/CMakeLists.txt
# gives the program, PREFIX/libexec/grittle), so that the record goes where the files go:
# it outlives the build folder, every PREFIX and every staged DESTDIR has its own, and an
# uninstall finds the one of the place it is asked to clear. The record holds, one to a
# line (a path may hold any character but a line break):
#
#     destdir DESTDIR          as the install had it, made absolute; empty for none
#     prefix PREFIX
#     folder PATH              a folder the install made, parents before children
#     file PATH                a file it wrote
#
# every PATH whole, DESTDIR included.

install_script=$(basename "$0")
INSTALL_PROGRAM_DIR=libexec/grittle
INSTALL_RECORD_NAME=install-record

# install_place_read: install_destdir, install_prefix and install_root (the two joined)
# from DESTDIR and PREFIX, or a refusal, status 2, naming what cannot be used. DESTDIR
# may be relative: it is taken from the folder make runs in. Sets install_record too.
install_place_read() {
  local name value
  for name in PREFIX DESTDIR; do
    value=${!name-}
    if [[ $value == *$'\n'* ]]; then
      echo "$install_script: $name holds a line break, which no record of an installation can keep: nothing done" >&2
      exit 2
    fi
  done
  if [[ ${PREFIX-} != /* ]]; then
    echo "$install_script: PREFIX must be an absolute path, not \"${PREFIX-}\": nothing done" >&2
    exit 2
  fi
  install_prefix=$(realpath -m -s -- "$PREFIX")
  install_destdir=
  if [ -n "${DESTDIR-}" ]; then
    install_destdir=$(realpath -m -s -- "$DESTDIR")
    [ "$install_destdir" != / ] || install_destdir=
  fi
  install_root=$install_destdir$install_prefix
  [ "$install_root" != / ] || install_root=
  install_record=$install_root/$INSTALL_PROGRAM_DIR/$INSTALL_RECORD_NAME
}

# install_place_describe DESTDIR PREFIX: "PREFIX=/usr/local", or "DESTDIR=/stage
# PREFIX=/usr/local", quoted as a shell would need them.
install_place_describe() {
  if [ -n "$1" ]; then
    printf 'DESTDIR=%q PREFIX=%q' "$1" "$2"
  else
    printf 'PREFIX=%q' "$2"
  fi
}

# install_record_read RECORD: record_destdir, record_prefix, record_folders and
# record_files from the record. Fails, status 1, on a line it cannot read.
install_record_read() {
  local line kind value
  record_destdir=
  record_prefix=
  record_folders=()
  record_files=()
  while IFS= read -r line || [ -n "$line" ]; do
    kind=${line%% *}
    value=${line#* }
    [ "$kind" != "$line" ] || value=
    case $kind in
      destdir) record_destdir=$value ;;
      prefix) record_prefix=$value ;;
      folder) record_folders+=("$value") ;;
      file) record_files+=("$value") ;;
      '#'*) ;;
      *)
        echo "$install_script: $1 holds a line it cannot read: $line" >&2
        return 1
        ;;
    esac
  done <"$1"
}

# install_record_check RECORD: whether the record just read is of an install to this
# place, not one copied here from elsewhere (a staged tree moved into place), and names
# no file outside it and no folder but its own and those on the way to it (which an
# install into a place not there yet makes), so that no record, whoever wrote it, can
# have anything else removed. Says what is wrong when it is not.
install_record_check() {
  local path
  if [ "$record_destdir" != "$install_destdir" ] || [ "$record_prefix" != "$install_prefix" ]; then
    echo "$install_script: $1 was written by an install to $(install_place_describe "$record_destdir" "$record_prefix"), not to $(install_place_describe "$install_destdir" "$install_prefix")" >&2
    return 1
  fi
  for path in ${record_folders[@]+"${record_folders[@]}"} ${record_files[@]+"${record_files[@]}"}; do
    if [[ /$path/ == */../* || /$path/ == */./* || $path != /* ]]; then
      echo "$install_script: $1 names $path, which is not a plain absolute path" >&2
      return 1
    fi
  done
  for path in ${record_files[@]+"${record_files[@]}"}; do
    if [[ $path != "$install_root"/?* ]]; then
      echo "$install_script: $1 names the file $path, outside ${install_root:-/}" >&2
      return 1
    fi
  done
  for path in ${record_folders[@]+"${record_folders[@]}"}; do
    if [[ $path != "$install_root" && $path != "$install_root"/?* && $install_root/ != "$path"/* ]]; then
      echo "$install_script: $1 names the folder $path, neither in ${install_root:-/} nor on the way to it" >&2
      return 1
    fi
  done
}
