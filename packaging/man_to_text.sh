#!/bin/sh
# Writes manual page $1 as plain UTF-8 text with CR LF line ends to $2, for
# the Windows ZIP.
set -eu
export LC_ALL=C.UTF-8
groff -man -Tutf8 -P-c "$1" | col -bx | sed 's/$/\r/' > "$2"
