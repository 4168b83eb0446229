#!/bin/sh
# Installs a build tree into a fresh prefix with `cmake --install --strip`
# and checks what a user gets: both programs in bin/, stripped and running,
# both manual pages gzip-compressed in share/man/man1/, each page clean under
# `groff -man -ww -z` (no warning at all) and rendered by `man -l` without a
# complaint, and the list of installed files in install_manifest.txt. The
# build tree's own install_manifest.txt is put back afterwards.
#
# Usage: check_install.sh BUILD_DIR
# Exit status 0 when all is well, 1 on a fault, 77 when a tool is missing.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
# A locale every Debian system has, so that man and groff never complain
# about the caller's.
export LC_ALL=C.UTF-8
for tool in cmake groff gzip man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done

. "$(dirname "$0")/keep_manifests.sh"
prefix=$(mktemp -d)
save_manifests "$build" "$prefix/manifests"
trap 'restore_manifests "$build" "$prefix/manifests"; rm -rf "$prefix"' EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

cmake --install "$build" --strip --prefix "$prefix" >"$prefix/install.log" || {
  cat "$prefix/install.log" >&2
  echo "FAULT: cmake --install failed" >&2
  exit 1
}

for program in meraldix quentavo; do
  bin="$prefix/bin/$program"
  page="$prefix/share/man/man1/$program.1.gz"
  [ -x "$bin" ] || fault "bin/$program is not installed"
  [ -f "$page" ] || fault "share/man/man1/$program.1.gz is not installed"
  [ -x "$bin" ] && [ -f "$page" ] || continue

  # Started without names and with no input, each program shows its banner,
  # reads an empty answer at its prompt and ends normally.
  status=0
  out=$("$bin" </dev/null) || status=$?
  [ "$status" -eq 0 ] || fault "$program ended with status $status"
  upper=$(echo "$program" | tr a-z A-Z)
  case $out in
    "$upper "*) ;;
    *) fault "$program did not show its banner" ;;
  esac

  if command -v file >/dev/null 2>&1 && file "$bin" | grep -q 'not stripped'; then
    fault "bin/$program is not stripped"
  fi
  grep -qx "$bin" "$build/install_manifest.txt" ||
    fault "install_manifest.txt does not list bin/$program"

  warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
  if [ -n "$warnings" ]; then
    fault "groff -man -ww -z $program.1:"
    echo "$warnings" >&2
  fi

  rendered=$(MANWIDTH=80 man -l "$page" 2>"$prefix/man.err") ||
    fault "man -l $program.1 failed"
  if [ -s "$prefix/man.err" ]; then
    fault "man -l $program.1 complained:"
    cat "$prefix/man.err" >&2
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES LIMITS \
                 'EXIT STATUS' EXAMPLES; do
    echo "$rendered" | grep -q "^$section\$" ||
      fault "$program.1 shows no $section section"
  done
done

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s) in the installed tree" >&2
  exit 1
fi
echo "installed tree in a fresh prefix: programs and manual pages are fine"
