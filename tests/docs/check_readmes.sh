#!/usr/bin/env bash
# Reads the release zip's two readmes back as a user's Notepad gets them:
# readme.txt in Japanese, code page 932 and not plain ASCII; readme-en.txt in
# English, code page 932 too (it quotes the tools' Japanese messages); every
# line of both ended by CR LF. Each must name every message of the tools:
# the Japanese messages, line by line, as the tools write them (the bytes of
# common/messages.h), and every kind of failure report the sources raise, as
# the first words of its report ("<kind> in ...").
#
#   check_readmes.sh <release zip> <source root>
set -euo pipefail
zip=${1:?usage: check_readmes.sh <release zip> <source root>}
src=${2:?usage: check_readmes.sh <release zip> <source root>}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- What the tools say, from their sources --------------------------------
# Each message macro's string literals, joined and unescaped to their bytes,
# then cut at CR LF into the lines a reader sees.
for macro in $(grep -oE '^#define MSG_[A-Z_]+' "$src/common/messages.h" | cut -d' ' -f2); do
  literals=$(sed -n "/^#define $macro\b/,/^\$/p" "$src/common/messages.h" |
    sed -n '/^#define/,/[^\\]$/p' | grep -oE '"([^"\\]|\\.)*"' | sed 's/^"//; s/"$//' | tr -d '\n')
  printf '%b\n' "$literals" | LC_ALL=C sed 's/\r$//' >"$work/$macro"
  [ -s "$work/$macro" ] || fail "could not read $macro from common/messages.h"
done
messages=$(ls "$work" | grep '^MSG_' || true)
[ -n "$messages" ] || fail "no message found in common/messages.h"

# The kinds of failure report, wherever a report is raised or written.
kinds=$(cat "$src"/common/*.cpp "$src"/nvfeed/*.cpp "$src"/nvfetch/*.cpp |
  grep -oE '(RaiseFailure\(|WriteFailureReport\([a-z]+, |ToolFailure\{)"[^"]+"' |
  sed -E 's/.*"([^"]+)"$/\1/' | sort -u)
[ -n "$kinds" ] || fail "no failure report found in the sources"

# --- Each readme -----------------------------------------------------------
check_readme() {
  local name=$1 file=$work/$1 before=$failures
  if ! unzip -p "$zip" "$name" >"$file" 2>/dev/null || [ ! -s "$file" ]; then
    fail "$zip holds no $name"
    return
  fi
  local lf crlf cr
  lf=$(tr -cd '\n' <"$file" | wc -c)
  crlf=$(LC_ALL=C grep -c $'\r$' "$file" || true)
  cr=$(tr -cd '\r' <"$file" | wc -c)
  [ "$lf" -gt 0 ] && [ "$crlf" = "$lf" ] && [ "$cr" = "$lf" ] &&
    [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
    fail "$name: $lf line ends, $crlf of them CR LF, $cr CR bytes; every line must end in CR LF"
  iconv -f CP932 -t UTF-8 "$file" >/dev/null 2>&1 || fail "$name does not read as code page 932"

  local macro line
  for macro in $messages; do
    while IFS= read -r line; do
      LC_ALL=C grep -qF -- "$line" "$file" ||
        fail "$name does not hold the line \"$(iconv -f CP932 -t UTF-8 <<<"$line")\" of $macro"
    done <"$work/$macro"
  done
  local kind
  while IFS= read -r kind; do
    LC_ALL=C grep -qF -- "$kind in " "$file" || fail "$name does not name the report \"$kind in ...\""
  done <<<"$kinds"
  [ $failures -eq $before ] || return 0
  echo "ok: $name: $lf lines, CR LF, code page 932; names $(wc -w <<<"$messages") messages and $(wc -l <<<"$kinds") reports"
}

check_readme readme.txt
check_readme readme-en.txt
# The Japanese readme is Japanese: bytes beyond ASCII, and more than the
# quoted messages and the waiting marker (the English one holds those too).
if [ -s "$work/readme.txt" ]; then
  LC_ALL=C grep -q $'[\x80-\xff]' "$work/readme.txt" || fail "readme.txt is plain ASCII, not Japanese"
  ja=$(LC_ALL=C tr -cd '\200-\377' <"$work/readme.txt" | wc -c)
  en=$(LC_ALL=C tr -cd '\200-\377' <"$work/readme-en.txt" 2>/dev/null | wc -c)
  [ "$ja" -gt $((en * 4)) ] ||
    fail "readme.txt holds $ja bytes beyond ASCII, hardly more than readme-en.txt's $en: is it Japanese?"
fi

[ $failures -eq 0 ]
