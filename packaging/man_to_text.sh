#!/bin/sh
# Writes manual page $1 as plain ASCII text with CR LF line ends to $2, for
# the Windows ZIP: no hyphenation, and the letters beyond ASCII in brackets
# (packaging/windows/ascii_letters.tmac), explained by a legend at the top
# when the page holds any. A character the text cannot show is an error.
set -eu
export LC_ALL=C
page=$1
text=$2
macros=$(cd "$(dirname "$0")/windows" && pwd)
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
{
  if grep -q '\\\[\([:'"'"'`^,~o/v-][A-Za-z]\|ae\|AE\|ss\|TP\)\]' "$page"; then
    cat <<'LEGEND'
This text is plain ASCII: a letter with an accent is written in brackets,
the accent before the letter: [:a] is a with umlaut, ['e] e with acute,
[`e] e with grave, [^e] e with circumflex, [,c] c with cedilla, [~n] n
with tilde, [oa] a with ring, [vs] s with caron, [/o] o with stroke, [/l]
l with stroke; [ae] is the ae ligature, [ss] the German sharp s, [-D] the
capital eth, [TP] the capital thorn and [ct] the cent sign.

LEGEND
  fi
  # -rHY=0: no hyphenation.
  groff -man -Tascii -rHY=0 -P-c -M "$macros" -m ascii_letters "$page" \
    2>"$warnings" | col -bx
} | sed 's/$/\r/' >"$text"
if [ -s "$warnings" ]; then
  cat "$warnings" >&2
  echo "$0: $page cannot be written as plain ASCII" >&2
  rm -f "$text"
  exit 1
fi
