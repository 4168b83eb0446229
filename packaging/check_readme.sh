#!/bin/bash
# Checks that the transcripts in the README and the other documents are
# what the programs really print. A transcript is a fenced block right
# after the line "<!-- transcript -->" or "<!-- transcript utf-8 -->". In
# it, a line starting with "$ " is a command; the lines up to the next
# command are its standard output with the CRs removed and converted from
# code page 437 to UTF-8 (unless the block's marker says utf-8, or the
# command converts it itself or has meraldix read UTF-8: its line holds
# "-t UTF-8" or "-e utf-8"); a missing final line end is added.
# The commands of one transcript run in order, through sh -c, in a fresh
# temporary folder that starts with a copy of the examples folder, with the
# two programs first on PATH and standard input empty unless the command
# pipes something in. Standard error is passed through, not compared.
#
# Usage: check_readme.sh [--update] README EXAMPLES_DIR MERALDIX QUENTAVO [DOC]...
# README must hold a transcript; each DOC (another Markdown file) may.
# With --update the transcripts in each file are rewritten from the real
# runs. Exit status 0 when every transcript matches, 1 otherwise, 77 when a
# tool is missing.
set -euo pipefail
export LC_ALL=C
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
if [ $# -lt 4 ]; then
  echo "usage: $0 [--update] README EXAMPLES_DIR MERALDIX QUENTAVO [DOC]..." >&2
  exit 2
fi
all_args="$*"
readme=$(realpath "$1")
examples=$(realpath "$2")
meraldix=$(realpath "$3")
quentavo=$(realpath "$4")
shift 4
documents=("$readme")
for doc in "$@"; do documents+=("$(realpath "$doc")"); done
# The transcripts use iconv, and xxd for the .PRO recipe.
for tool in iconv xxd; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$meraldix" "$tmp/bin/meraldix"
ln -s "$quentavo" "$tmp/bin/quentavo"

# Checks (or with --update rewrites) the transcripts of the file $1, the
# first file when $2 is 1; blocks/N.expected holds transcript N's lines.
# Sets failed=1 when one differs.
check_file() {
local file=$1 must=$2
chmod -R u+w "$tmp"/work* 2>/dev/null || true
rm -rf "$tmp/blocks" "$tmp"/work*
mkdir "$tmp/blocks"
awk -v dir="$tmp/blocks" '
  /^<!-- transcript( utf-8)? -->$/ { armed = 1; utf8 = /utf-8/; next }
  armed && /^```/ { armed = 0; inside = 1; n++; file = dir "/" n ".expected";
                    printf "" > file;
                    if (utf8) { printf "" > (dir "/" n ".utf8"); close(dir "/" n ".utf8") }
                    next }
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file }
  armed && !/^[ \t]*$/ { print "transcript marker not followed by a block at line " NR > "/dev/stderr"; exit 1 }
  END { if (inside) { print "unclosed transcript block" > "/dev/stderr"; exit 1 } }
' "$file"
count=$(find "$tmp/blocks" -name '*.expected' | wc -l)
if [ "$count" -eq 0 ]; then
  if [ "$must" -eq 1 ]; then
    echo "FAULT: no transcript found in $file" >&2
    failed=1
  fi
  return
fi

for ((n = 1; n <= count; n++)); do
  expected="$tmp/blocks/$n.expected"
  actual="$tmp/blocks/$n.actual"
  : >"$actual"
  first=1
  work="$tmp/work$n"
  mkdir "$work"
  cp "$examples"/* "$work/"
  chmod u+w "$work"/*
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      '$ '*)
        first=0
        printf '%s\n' "$line" >>"$actual"
        (cd "$work" && PATH="$tmp/bin:$PATH" sh -c "${line#\$ }" </dev/null \
           >"$tmp/out" || true)
        if [ -e "$tmp/blocks/$n.utf8" ]; then
          tr -d '\r' <"$tmp/out" >>"$actual"
        else
          case $line in
            *'-t UTF-8'* | *'-e utf-8'*) tr -d '\r' <"$tmp/out" >>"$actual" ;;
            *) iconv -f CP437 -t UTF-8 "$tmp/out" | tr -d '\r' >>"$actual" ;;
          esac
        fi
        if [ -s "$actual" ] && [ "$(tail -c 1 "$actual" | od -An -c | tr -d ' ')" != '\n' ]; then
          printf '\n' >>"$actual"
        fi
        ;;
      *)
        if [ "$first" -eq 1 ]; then
          echo "FAULT: transcript $n does not start with a \"\$ \" command line" >&2
          failed=1
          continue 2
        fi
        ;;
    esac
  done <"$expected"
  if ! diff -u --label "$(basename "$file") transcript $n" --label "real run" \
       "$expected" "$actual" >&2; then
    failed=1
  fi
done

if [ "$update" -eq 1 ]; then
  awk -v dir="$tmp/blocks" '
    /^<!-- transcript( utf-8)? -->$/ { print; armed = 1; next }
    armed && /^```/ { print; armed = 0; inside = 1; n++;
                      file = dir "/" n ".actual";
                      while ((getline l < file) > 0) print l; close(file); next }
    inside && /^```$/ { inside = 0; print; next }
    inside { next }
    { print }
  ' "$file" >"$tmp/file.new"
  cp "$tmp/file.new" "$file"
  echo "rewrote $count transcript(s) in $file"
fi
total=$((total + count))
}

failed=0
total=0
first_file=1
for document in "${documents[@]}"; do
  check_file "$document" "$first_file"
  first_file=0
done
if [ "$update" -eq 1 ]; then
  exit 0
fi

if [ "$failed" -ne 0 ]; then
  echo "the transcripts differ from the real runs (see above);" \
       "after checking the difference, rewrite them with: $0 --update $all_args" >&2
  exit 1
fi
echo "all $total transcripts match the real runs"
