#!/bin/sh
# Checks that sorter/order/character_tables.cc is what make_character_tables.py
# makes of the Unicode Character Database it names (Debian's unicode-data
# in /usr/share/unicode). Exit status 0 when it is, 1 when not, 77 when
# python3 or that version of the database is not installed here.
#
# Usage: check_character_tables.sh SORTER_DIR [UCD_FOLDER]
set -eu
dir=$1
ucd=${2:-/usr/share/unicode}
if ! command -v python3 >/dev/null 2>&1 || [ ! -r "$ucd/UnicodeData.txt" ]; then
  echo "SKIP: python3 or $ucd/UnicodeData.txt is missing" >&2
  exit 77
fi
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
python3 "$dir/make_character_tables.py" "$ucd" >"$tmp"
wanted=$(sed -n 's/^const char kUnicodeVersion\[\] = "\(.*\)";$/\1/p' "$dir/character_tables.cc")
found=$(sed -n 's/^const char kUnicodeVersion\[\] = "\(.*\)";$/\1/p' "$tmp")
if [ "$wanted" != "$found" ]; then
  echo "SKIP: the table is of Unicode $wanted, $ucd holds $found" >&2
  exit 77
fi
if ! cmp -s "$tmp" "$dir/character_tables.cc"; then
  diff "$dir/character_tables.cc" "$tmp" | head -n 20 >&2
  echo "FAULT: sorter/order/character_tables.cc is not what the script makes;" \
       "make it again: python3 $dir/make_character_tables.py > $dir/character_tables.cc" >&2
  exit 1
fi
echo "sorter/order/character_tables.cc is as generated from Unicode $found"
