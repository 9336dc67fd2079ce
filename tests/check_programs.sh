#!/usr/bin/env bash
# Checks the built tools as a user of the release sees them: a version
# resource in each, room for large texts, and the release zip holding the two
# 32-bit programs (the self-test zip: those and nvselftest) and a readme that
# the Notepad of every Windows we name shows right (CR LF line ends
# throughout, code page 932). Their headers and imports
# are checked by tests/platform/check_platform.sh.
set -euo pipefail
build=${1:?usage: check_programs.sh BUILD_ROOT}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for arch in i686 x86_64; do
  tools="nvfeed nvfetch"
  [ $arch = i686 ] && tools="$tools nvselftest"
  for tool in $tools; do
    exe=$build/$arch/bin/$tool.exe
    [ -f "$exe" ] || { fail "$exe is missing"; continue; }
    # The version strings are UTF-16 in the resource section.
    $arch-w64-mingw32-objdump -s -j .rsrc "$exe" >/dev/null 2>&1 || fail "$exe has no resource section"
    LC_ALL=C grep -aq "F.i.l.e.V.e.r.s.i.o.n" "$exe" || fail "$exe has no version resource"
    # Large texts need address space more than anything: 4 GiB of it for the
    # 32-bit programs on 64-bit Windows.
    [[ $($arch-w64-mingw32-objdump -p "$exe") == *$'\n\tlarge address aware\n'* ]] ||
      fail "$exe is not large address aware"
    echo "ok: $exe has a version resource and is large address aware"
  done
done

# A zip's readme.txt: CR LF line ends throughout, code page 932 whose
# Japanese reads back as each phrase given (UTF-8 bytes would read as other
# characters, or not at all).
readme=$(mktemp)
trap 'rm -f "$readme"' EXIT
check_readme() {
  local zip=$1 name=$2 japanese=$3; shift 3
  unzip -p "$zip" "$name" >"$readme"
  # Every line ends in CR LF: no LF without a CR before it, no CR without an
  # LF after it, and the last line ended too.
  lf=$(tr -cd '\n' <"$readme" | wc -c)
  crlf=$(LC_ALL=C grep -c $'\r$' "$readme" || true)
  cr=$(tr -cd '\r' <"$readme" | wc -c)
  [ "$lf" -gt 0 ] && [ "$crlf" = "$lf" ] && [ "$cr" = "$lf" ] ||
    fail "$zip: $name: $lf lines, $crlf of them end in CR LF, $cr CR bytes"
  [ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "$zip: $name: the last line has no CR LF"
  if text=$(iconv -f CP932 -t UTF-8 "$readme" 2>/dev/null); then
    for phrase in "$@"; do
      grep -q "$phrase" <<<"$text" || fail "$zip: $name: \"$phrase\" does not read as code page 932"
    done
    # Japanese throughout: most of its lines hold bytes beyond ASCII.
    if [ "$japanese" = ja ]; then
      local lines beyond
      lines=$(grep -c . <<<"$text")
      beyond=$(LC_ALL=C grep -c $'[\x80-\xff]' "$readme" || true)
      [ $((beyond * 2)) -ge "$lines" ] || fail "$zip: $name: only $beyond of $lines lines are not plain ASCII"
    fi
  else
    fail "$zip: $name is not code page 932 text"
  fi
}

# Each zip holds exactly its programs, the 32-bit builds, and a readme.
check_zip() {
  local kind=$1 programs=$2 japanese=$3; shift 3
  local zip
  zip=$(ls "$build"/nvtools-*-"$kind".zip 2>/dev/null | head -1)
  if [ -z "$zip" ]; then
    fail "no $kind zip in $build"
    return
  fi
  listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  expected=$(for p in $programs; do [[ $p == *.txt ]] && echo "$p" || echo "$p.exe"; done |
    cat - <(echo readme.txt) | sort | tr '\n' ' ')
  [ "$listing" = "$expected" ] || fail "$zip holds: $listing (expected $expected)"
  for program in $programs; do
    [[ $program == *.txt ]] && continue
    unzip -p "$zip" $program.exe | cmp -s - "$build/i686/bin/$program.exe" ||
      fail "$zip: $program.exe is not the 32-bit build"
  done
  check_readme "$zip" readme.txt "$japanese" "$@"
  echo "ok: $zip ($listing; readme.txt: $lf lines, CR LF, code page 932)"
}

# Both readmes are Japanese, with the English beside them.
check_zip win32 "nvfeed nvfetch readme-en.txt" ja '取得できませんでした' '待機中'
check_readme "$(ls "$build"/nvtools-*-win32.zip | head -1)" readme-en.txt - '待機中'
check_zip selftest "nvselftest nvfeed nvfetch readme-en.txt" ja '取得できませんでした' '待機中' '自己診断'
check_readme "$(ls "$build"/nvtools-*-selftest.zip | head -1)" readme-en.txt - 'How to run it' '待機中'

[ $failures -eq 0 ]
