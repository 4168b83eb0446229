#!/bin/sh
# The demo run on the shipped samples, in a work folder (created if needed):
# sorts a copy of WORDS.TXT with /N into SORTED.TXT and shows both programs'
# output and the sorted file on a UTF-8 terminal, then checks a copy of
# SAMPLE.PRO answering N. The files in the examples folder are never written.
# Fails when a program ends with a status other than 0.
#
# Usage: demo.sh MERALDIX QUENTAVO EXAMPLES_DIR WORK_DIR
set -eu
if [ $# -ne 4 ]; then
  echo "usage: $0 MERALDIX QUENTAVO EXAMPLES_DIR WORK_DIR" >&2
  exit 2
fi
meraldix=$1
quentavo=$2
examples=$3
work=$4

mkdir -p "$work"
for f in WORDS.TXT SAMPLE.PRO; do
  rm -f "$work/$f"
  cp "$examples/$f" "$work/$f"
  chmod u+w "$work/$f"
done
cd "$work"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Code page 437 with CR LF, shown on a UTF-8 terminal.
show() {
  iconv -f CP437 -t UTF-8 "$1" | tr -d '\r'
}

# Runs one program with its standard output in $log; shows the output and
# fails the demo when the program does.
run() {
  status=0
  "$@" >"$log" || status=$?
  show "$log"
  if [ "$status" -ne 0 ]; then
    echo "demo: $(basename "$1") ended with status $status" >&2
    exit 1
  fi
}

echo "\$ meraldix WORDS.TXT SORTED.TXT /N"
run "$meraldix" WORDS.TXT SORTED.TXT /N </dev/null
echo
echo "\$ iconv -f CP437 -t UTF-8 SORTED.TXT"
show SORTED.TXT
echo
printf '%s\n' "\$ printf 'N\\n' | quentavo SAMPLE"
printf 'N\n' | run "$quentavo" SAMPLE
echo
echo "The sorted list is $work/SORTED.TXT."
