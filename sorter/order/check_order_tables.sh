#!/bin/sh
# Checks that sorter/order/order_tables.cc is what make_order_tables makes
# of the committed root weights and character tables. Exit status 0 when it
# is, 1 when not.
#
# Usage: check_order_tables.sh SORTER_ORDER_DIR MAKE_ORDER_TABLES
set -eu
dir=$1
program=$2
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
"$program" >"$tmp"
if ! cmp -s "$tmp" "$dir/order_tables.cc"; then
  diff "$dir/order_tables.cc" "$tmp" | head -n 20 >&2
  echo "FAULT: sorter/order/order_tables.cc is not what make_order_tables makes;" \
       "make it again: make_order_tables > $dir/order_tables.cc" >&2
  exit 1
fi
echo "sorter/order/order_tables.cc is as generated"
