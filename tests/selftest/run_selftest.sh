#!/usr/bin/env bash
# Runs the self-test as a user would: its zip unpacked into an empty folder,
# nvselftest.exe started there with a report file, under 32-bit Wine set to
# report one Windows version for the self-test and both tools.
#
#   run_selftest.sh ZIP nt|win98|win95 [--broken TOOL HOW PROGRAM CASE...] [--]
#                   [SELFTEST OPTIONS...]
#   run_selftest.sh ZIP nt --must-fail CASE... -- [SELFTEST OPTIONS...]
#   run_selftest.sh ZIP nt --unwritable-report
#   run_selftest.sh ZIP nt --full-report
#   run_selftest.sh ZIP nt --ctrl-c PROGRAM
#   run_selftest.sh ZIP nt --japanese CASE... -- [SELFTEST OPTIONS...]
#
# Passes when the run passes: exit status 0, no FAIL line, the closing tally,
# the header naming the Windows that was set, a report that matches what was
# printed, all ASCII with CR LF, and nothing left in Wine's temporary folder.
# With --broken, TOOL.exe (nvfetch or nvfeed) is replaced by PROGRAM, the
# broken copy, with the real one in the folder real beside it and NV_BROKEN=HOW
# telling it how to break; it passes when the self-test fails as it must:
# exit status 1, and a FAIL line for each CASE named (the start of its name).
# With --must-fail the same is asked of the zip's own programs (tools built
# wrong on purpose). With --unwritable-report, /report= names a file in a
# folder that is not there: it passes when the self-test says so at once,
# tries no case and ends with exit status 2. With --full-report, /report=
# names a device that takes no byte (Linux's /dev/full): it passes when the
# self-test says on standard error that the report could not be written
# whole, stops before its first case and ends with exit status 2. With --ctrl-c, PROGRAM stands for nvfetch.exe and
# presses Ctrl+C on the shared console during the held block name's case: it
# passes when the run ends with exit status 3 and a last line that says so,
# leaving no holder running and nothing in the temporary folder. With
# --japanese, Wine runs with the ANSI code page 932 (the Unix locale
# ja_JP.UTF-8, which scripts/setup.sh makes) and the zip is unpacked into a
# folder named 一覧表, whose last character ends in the byte 0x5C: it passes
# as a plain run does, except that the CASEs named may fail (where Wine
# itself differs from a Japanese Windows, docs/selftest.md says how).
#
# Every run must end within 5 minutes, whatever a broken tool does.
#
# A run has a Wine session to itself, out of the pool of scripts/prefix-pool.sh:
# the version setting is keyed by file name and would reach every other run
# of nvfeed.exe and nvfetch.exe, and a run ends every program of its session.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/env.sh"

usage='usage: run_selftest.sh ZIP nt|win98|win95 [--broken TOOL HOW PROGRAM CASE... --] [OPTIONS...]'
zip=${1:?$usage}
version=${2:?$usage}
shift 2
broken= broken_tool= broken_how= unwritable= full= ctrl_c= must_fail= japanese=
caught=()
if [ "${1:-}" = --broken ]; then
  broken_tool=$2 broken_how=$3 broken=$4
  shift 4
  while [ $# -gt 0 ] && [ "$1" != -- ]; do caught+=("$1"); shift; done
  [ $# -gt 0 ] && shift
elif [ "${1:-}" = --must-fail ]; then
  must_fail=1
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do caught+=("$1"); shift; done
  [ $# -gt 0 ] && shift
elif [ "${1:-}" = --japanese ]; then
  japanese=1
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do caught+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
elif [ "${1:-}" = --unwritable-report ]; then
  unwritable=1
  shift
elif [ "${1:-}" = --full-report ]; then
  full=1
  shift
elif [ "${1:-}" = --ctrl-c ]; then
  ctrl_c=1 broken_tool=nvfetch broken_how=ctrl-c-when-held broken=$2
  shift 2
fi

if [ -z "$WINE32" ]; then
  echo "skipped: this machine cannot run 32-bit Windows programs"
  exit 77
fi
source "$root/scripts/prefix-pool.sh"
case $version in
  nt) family="platform 2 (NT family)" ;;
  win98) family="platform 1 (95 family), version 4.10" ;;
  win95) family="platform 1 (95 family), version 4.0" ;;
  *) echo "run_selftest.sh: unknown version $version" >&2; exit 2 ;;
esac

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

programs="nvselftest.exe nvfeed.exe nvfetch.exe"
key='HKCU\Software\Wine\AppDefaults'
folder=$(mktemp -d)
cleanup() {
  if [ "$version" != nt ]; then
    for program in $programs; do "$WINE64" reg delete "$key\\$program" /f >/dev/null 2>&1 || true; done
  fi
  wineserver -k 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# A fresh server for this prefix, whose background services start here and
# hold /dev/null rather than this run's output.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
"$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
if [ "$version" != nt ]; then
  for program in $programs; do
    "$WINE64" reg add "$key\\$program" /v Version /d "$version" /f >/dev/null
  done
fi

home=$folder
[ -z "$japanese" ] || home=$folder/一覧表
unzip -q "$zip" -d "$home"
if [ -n "$broken" ]; then
  mkdir "$home/real"
  mv "$home/$broken_tool.exe" "$home/real/$broken_tool.exe"
  cp "$broken" "$home/$broken_tool.exe"
  export NV_BROKEN=$broken_how
fi
temp=$("$WINE64" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
temp_unix=$("$WINE64" winepath -u "$temp" 2>/dev/null | tr -d '\r')
before=$(ls -A "$temp_unix" 2>/dev/null | sort || true)

started=$(date +%s%N)
set +e
report_arg="/report=Z:${folder//\//\\}\\report.txt"
[ -z "$unwritable" ] || report_arg="/report=Z:${folder//\//\\}\\no-such-folder\\report.txt"
[ -z "$full" ] || report_arg='/report=Z:\dev\full'
# Its standard output holds what it says, which the report must match; its
# standard error its complaints, and whatever Wine or an emulator writes
# there beside it (QEMU's word on a signal, say), which is shown, not judged.
"$WINE32" "$home/nvselftest.exe" "$report_arg" "$@" </dev/null >"$folder/out.raw" 2>"$folder/err.txt"
status=$?
set -e
# Standard output is in text mode: each line ends in CR LF there too.
tr -d '\r' <"$folder/out.raw" >"$folder/out.txt"
took=$(awk -v a="$started" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
cat "$folder/out.txt"
[ -s "$folder/err.txt" ] && { echo "--- standard error:"; cat "$folder/err.txt"; }
echo "[ figure ] nvselftest $* as $version${broken:+ with $broken_tool.exe broken ($broken_how)}: $took s, exit status $status"
awk -v t="$took" 'BEGIN { exit !(t > 300) }' && fail "the run took $took s, more than 5 minutes"

if [ -n "$unwritable" ]; then
  [ "$status" = 2 ] || fail "exit status $status with an unwritable report (expected 2)"
  grep -q 'nvselftest: cannot write the report to ' "$folder/err.txt" || fail "no word of the report"
  grep -q '^\(PASS\|FAIL\|SKIP\) ' "$folder/out.txt" && fail "cases were tried before the report was found unwritable"
  [ "$failures" -eq 0 ]
  exit
fi
if [ -n "$full" ]; then
  [ "$status" = 2 ] || fail "exit status $status with a report that takes no byte (expected 2)"
  [ "$(tr -d '\r' <"$folder/err.txt" | grep -c '^nvselftest: the report Z:.*could not be written whole.*; stopped there$')" = 1 ] ||
    fail "no one line that says the report could not be written whole"
  grep -q '^\(PASS\|FAIL\|SKIP\) ' "$folder/out.txt" && fail "cases were tried after the report failed"
  [ "$failures" -eq 0 ]
  exit
fi

# No holder outlives the run, however it ended (before cleanup ends the
# Wine session and every program in it).
for _ in 1 2 3 4 5 6 7 8 9 10; do
  holders=$(pgrep -af -- "$(basename "$folder").*/hold-" || true)
  [ -z "$holders" ] && break
  sleep 0.5
done
[ -z "$holders" ] || fail "still running 5 s after the run: $holders"

out=$folder/out.txt
report=$folder/report.txt
tally=$(tail -n 1 "$out")
[ -n "$ctrl_c" ] || [[ $tally =~ ^[0-9]+\ passed,\ [0-9]+\ failed,\ [0-9]+\ skipped$ ]] ||
  fail "no closing tally: $tally"
grep -q "^Windows: $family" "$out" || fail "the header does not name $family: $(grep '^Windows:' "$out" || true)"
LC_ALL=C grep -q '[^[:print:][:space:]]' "$out" && fail "the output is not all printable ASCII"
if [ -f "$report" ]; then
  cmp -s <(tr -d '\r' <"$report") "$out" || fail "the report file differs from the output"
  [ "$(tr -cd '\n' <"$report" | wc -c)" = "$(LC_ALL=C grep -c $'\r$' "$report")" ] ||
    fail "the report's lines do not all end in CR LF"
else
  fail "no report file"
fi
# What is there now and was not before: Wine's own files that come and go
# meanwhile are none of the run's.
after=$(ls -A "$temp_unix" 2>/dev/null | sort || true)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v '^$' | tr '\n' ' ' || true)
[ -z "$left" ] || fail "left in the temporary folder: $left"

if [ -n "$ctrl_c" ]; then
  [ "$status" = 3 ] || fail "exit status $status after Ctrl+C (expected 3)"
  [[ $tally =~ ^Stopped\ by\ Ctrl\+C ]] || fail "the last line does not say it was stopped: $tally"
  grep -q '^PASS a feed while' "$out" || fail "the run did not get as far as the held block name"
elif [ -n "$japanese" ]; then
  grep -q '^Code pages: ANSI 932,' "$out" || fail "not run with code page 932: $(grep '^Code pages:' "$out" || true)"
  [ "$status" = 0 ] || [ "$status" = 1 ] || fail "exit status $status"
  while read -r line; do
    allowed=
    for name in "${caught[@]}"; do [[ $line == "FAIL $name"* ]] && allowed=1; done
    [ -n "$allowed" ] || fail "a case failed: ${line:0:200}"
  done < <(grep '^FAIL ' "$out" || true)
  grep -q '^PASS /utf8' "$out" || fail "the /utf8 case did not pass"
elif [ -z "$broken" ] && [ -z "$must_fail" ]; then
  [ "$status" = 0 ] || fail "exit status $status"
  grep -q '^FAIL ' "$out" && fail "a case failed"
  [[ $tally =~ ^[0-9]+\ passed,\ 0\ failed, ]] || fail "the tally counts failures: $tally"
else
  what=${broken:+$broken_tool.exe broken ($broken_how)}
  [ "$status" = 1 ] || fail "exit status $status with ${what:-the tools of this zip} (expected 1)"
  for name in "${caught[@]}"; do
    grep -qF "FAIL $name" "$out" || fail "no FAIL line for \"$name\""
  done
  [[ $tally =~ ^[0-9]+\ passed,\ 0\ failed, ]] && fail "the tally counts no failure: $tally"
fi
[ "$failures" -eq 0 ]
