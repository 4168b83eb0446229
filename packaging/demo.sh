#!/bin/sh
# The demo run on the shipped samples, in a work folder (created if needed),
# both command lines of both programs. The Unix command lines: sorts a UTF-8
# copy of WORDS.TXT (words.txt) with -n onto the terminal and checks a copy
# of SAMPLE.PRO with -c (its check byte is wrong: status 1). The DOS command
# lines: sorts the copy of WORDS.TXT with /N into SORTED.TXT and shows the
# console and the sorted file on a UTF-8 terminal, then checks SAMPLE.PRO
# answering N. The files in the examples folder are never written.
# Fails when a program ends with another status than the one shown.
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

# Runs one program, expecting the exit status $1, with its standard output
# in $log; shows the output through the filter $2 (show or cat) and fails
# the demo when the program ends with another status.
run() {
  expected=$1
  filter=$2
  shift 2
  status=0
  "$@" >"$log" || status=$?
  "$filter" "$log"
  if [ "$status" -ne "$expected" ]; then
    echo "demo: $(basename "$1") ended with status $status," \
         "not $expected" >&2
    exit 1
  fi
}

echo "The Unix command lines (UTF-8 or -e CODEPAGE; LF or CR LF):"
echo
printf '%s\n' "\$ iconv -f CP437 -t UTF-8 WORDS.TXT | tr -d '\\r' > words.txt"
show WORDS.TXT >words.txt
echo "\$ meraldix -n -- words.txt"
run 0 cat "$meraldix" -n -- words.txt </dev/null
echo
echo "\$ quentavo -c SAMPLE.PRO; echo \"status \$?\""
run 1 cat "$quentavo" -c SAMPLE.PRO </dev/null
echo "status 1"
echo
echo "The DOS command lines (code page 437 and CR LF, as DOS had them):"
echo
echo "\$ meraldix WORDS.TXT SORTED.TXT /N | iconv -f CP437 -t UTF-8"
run 0 show "$meraldix" WORDS.TXT SORTED.TXT /N </dev/null
echo
echo "\$ iconv -f CP437 -t UTF-8 SORTED.TXT"
show SORTED.TXT
echo
printf '%s\n' "\$ printf 'N\\n' | quentavo SAMPLE"
printf 'N\n' | run 0 show "$quentavo" SAMPLE
echo
echo "The DOS run's sorted list is $work/SORTED.TXT."
