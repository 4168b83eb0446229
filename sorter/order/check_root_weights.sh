#!/bin/sh
# Checks that sorter/order/root_weights.cc is what make_root_weights makes
# of the ICU library it is linked with. Exit status 0 when it is, 1 when
# not, 77 when the build found no ICU or ICU is of other versions than the
# table's.
#
# Usage: check_root_weights.sh SORTER_ORDER_DIR [MAKE_ROOT_WEIGHTS]
set -eu
dir=$1
program=${2:-}
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "SKIP: the build found no ICU (libicu-dev) to make the root weights with" >&2
  exit 77
fi
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
"$program" >"$tmp"
wanted=$(sed -n 's/^const char kRootCollationVersion\[\] = "\(.*\)";$/\1/p' "$dir/root_weights.cc")
found=$(sed -n 's/^const char kRootCollationVersion\[\] = "\(.*\)";$/\1/p' "$tmp")
if [ "$wanted" != "$found" ]; then
  echo "SKIP: the table is of $wanted, the ICU linked here of $found" >&2
  exit 77
fi
if ! cmp -s "$tmp" "$dir/root_weights.cc"; then
  diff "$dir/root_weights.cc" "$tmp" | head -n 20 >&2
  echo "FAULT: sorter/order/root_weights.cc is not what make_root_weights makes;" \
       "make it again: make_root_weights > $dir/root_weights.cc" >&2
  exit 1
fi
echo "sorter/order/root_weights.cc is as generated from $found"
