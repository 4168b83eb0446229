#!/bin/sh
# Builds the Windows ZIP of a build tree with CPack, unpacks it and checks
# what a Windows user gets: one folder holding both programs, README.txt,
# the manual pages as text, the README with the guides it links to, the
# licence and the examples.
# README.txt and the manual pages' texts are plain ASCII, at most 79
# characters a line, every line ended by CR LF and no CR elsewhere, no word
# hyphenated across a line end, and every title underline (a line of = or
# -) as long as its title; README.txt names the folder it is unpacked as.
# The build tree's install_manifest.txt, which cpack rewrites, is put back
# afterwards.
#
# Usage: check_zip.sh BUILD_DIR
# Exit status 0 when all is well, 1 on a fault, 77 when cpack is missing.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
export LC_ALL=C
if ! command -v cpack >/dev/null 2>&1; then
  echo "SKIP: cpack is not installed" >&2
  exit 77
fi

. "$(dirname "$0")/keep_manifests.sh"
out=$(mktemp -d)
save_manifests "$build" "$out/manifests"
trap 'restore_manifests "$build" "$out/manifests"; rm -rf "$out"' EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  echo "FAULT: cpack -G ZIP failed" >&2
  exit 1
}
zip=$(ls "$out"/*.zip)
folder=$(basename "$zip" .zip)
echo "package: $folder.zip"
mkdir "$out/unpacked"
(cd "$out/unpacked" && cmake -E tar xf "$zip")
(cd "$out/unpacked" && find . -type f | sort)
[ "$(ls "$out/unpacked")" = "$folder" ] ||
  fault "the ZIP does not hold the one folder $folder"
top=$out/unpacked/$folder
for file in meraldix.exe quentavo.exe README.txt meraldix.txt quentavo.txt \
            README.md doc/unix.md doc/dos.md LICENSE examples/WORDS.TXT examples/SAMPLE.PRO; do
  [ -s "$top/$file" ] || fault "the ZIP lacks $folder/$file"
done

cr=$(printf '\r')
# FILE (a name in the ZIP's folder) as a Windows console shows it: every
# line ends in CR LF, the last one included, and no CR stands anywhere else;
# plain ASCII; at most 79 characters a line; no word hyphenated across a
# line end ("cre-" then "ate"); every title underline as long as its title.
check_text() {
  [ -s "$top/$1" ] || return 0
  if grep -n -v "$cr\$" "$top/$1" >"$out/lf"; then
    fault "$1: lines without CR LF:"
    head -n 5 "$out/lf" >&2
  fi
  if grep -n "$cr." "$top/$1" >"$out/cr"; then
    fault "$1: a CR within a line:"
    head -n 5 "$out/cr" >&2
  fi
  [ "$(tail -c 1 "$top/$1" | od -An -c | tr -d ' ')" = '\n' ] ||
    fault "$1: the last line has no line end"
  if grep -n "[^ -~$cr]" "$top/$1" >"$out/ascii"; then
    fault "$1: characters beyond plain ASCII (a tab or a byte above 126):"
    head -n 5 "$out/ascii" >&2
  fi
  tr -d '\r' <"$top/$1" >"$out/text"
  # 79 characters: whole lines in an 80-column console window.
  awk 'length > 79 { print FNR ": " $0 }' "$out/text" >"$out/long"
  if [ -s "$out/long" ]; then
    fault "$1: lines of more than 79 characters:"
    head -n 5 "$out/long" >&2
  fi
  # A hyphen or U+2010 HYPHEN (in UTF-8).
  awk 'previous ~ /[A-Za-z](-|\342\200\220)$/ && $0 ~ /^ *[a-z]/ {
         print FNR - 1 ": " previous " / " $0
       }
       { previous = $0 }' "$out/text" >"$out/hyphens"
  if [ -s "$out/hyphens" ]; then
    fault "$1: words hyphenated across a line end:"
    head -n 5 "$out/hyphens" >&2
  fi
  awk '/^(==+|--+)$/ && previous !~ /^ *$/ && length != length(previous) {
         print FNR ": " length " under the " length(previous) " of \"" previous "\""
       }
       { previous = $0 }' "$out/text" >"$out/rules"
  if [ -s "$out/rules" ]; then
    fault "$1: title underlines not as long as their titles:"
    head -n 5 "$out/rules" >&2
  fi
}
for file in README.txt meraldix.txt quentavo.txt; do
  check_text "$file"
done

readme=$top/README.txt
if [ -s "$readme" ]; then
  grep -qF "C:\\$folder" "$readme" ||
    fault "README.txt does not name the folder C:\\$folder"
fi

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s) in the ZIP" >&2
  exit 1
fi
echo "Windows ZIP: contents and texts are fine"
