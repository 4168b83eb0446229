#!/bin/sh
# Checks that a committed table is what its generator makes now. Exit
# status 0 when it is, 1 when not, 77 (skipped) when the generator cannot
# run here, or works from another version of its source than the table's.
#
# Usage: check_generated.sh TABLE VERSION_NAME [COMMAND [ARGUMENT]...]
#   TABLE         the committed file
#   VERSION_NAME  the constant in TABLE that names its source's version
#                 (const char NAME[] = "...";), or - where it names none
#   COMMAND       the generator, writing the table on standard output; none
#                 where the build found nothing to make it with
set -eu
table=$1
version=$2
shift 2
name=$(basename "$table")
if [ $# -eq 0 ]; then
  echo "SKIP: this build found nothing to make $name with" >&2
  exit 77
fi
if ! command -v "$1" >/dev/null 2>&1; then
  echo "SKIP: $1, which makes $name, is not here" >&2
  exit 77
fi
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
status=0
"$@" >"$tmp" || status=$?
if [ "$status" -eq 77 ]; then
  echo "SKIP: the source of $name is not here" >&2
  exit 77
fi
if [ "$status" -ne 0 ]; then
  echo "FAULT: the generator of $name failed (status $status): $*" >&2
  exit 1
fi
if [ "$version" != - ]; then
  pattern="s/^const char $version\\[\\] = \"\\(.*\\)\";\$/\\1/p"
  wanted=$(sed -n "$pattern" "$table")
  found=$(sed -n "$pattern" "$tmp")
  if [ "$wanted" != "$found" ]; then
    echo "SKIP: $name is of $wanted, the source here of $found" >&2
    exit 77
  fi
fi
if ! cmp -s "$tmp" "$table"; then
  diff "$table" "$tmp" | head -n 20 >&2
  echo "FAULT: $name is not what its generator makes; make it again: $* > $table" >&2
  exit 1
fi
echo "$name is as generated${found:+ from $found}"
