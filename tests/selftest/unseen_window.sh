#!/usr/bin/env bash
# The self-test in a session where other processes cannot see its window: a
# Wine prefix made with `wineboot -i` and given the headless display driver
# in that same Wine session, as a user might set one up. Every tool would
# fail with the window-handle error there; the self-test must say so in one
# line, try nothing, and end with exit status 2 (within a minute; ctest's
# limit catches a run that never ends).
#
#   unseen_window.sh ZIP
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=${1:?usage: unseen_window.sh ZIP}
export WINEPREFIX=$root/build/wineprefix-unseen
source "$root/scripts/env.sh"
if [ -z "$WINE32" ]; then
  echo "skipped: this machine cannot run 32-bit Windows programs"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
folder=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$folder" "$WINEPREFIX"
}
trap cleanup EXIT

unzip -q "$zip" -d "$folder"
keeper=$root/build/x86_64-tests/editor/norvale_stub.exe
[ -f "$keeper" ] || { echo "FAIL: no $keeper; scripts/build.sh builds it"; exit 1; }

# The session is made by trial: a prefix made with `wineboot -i` and given
# the headless driver in that same session, kept by a server that waits for
# nobody (ended by cleanup). Now and then Wine's session sees the window all
# the same (seen natively under the whole suite's load, and emulated): a case
# that PASSes proves it, since no tool can reach an unseen window. Such a run
# is stopped and the session made anew, up to three times.
for try in 1 2 3; do
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p
  "$WINE64" wineboot -i >/dev/null 2>&1
  "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # The desktop that reg.exe's start made, before the driver was set, is what
  # hides the window; it ends some 6 s after its last program has gone. The
  # 64-bit stand-in editor, which starts at once even where 32-bit programs
  # are emulated (and take longer than that), keeps it until the self-test
  # has come.
  "$WINE64" "$keeper" </dev/null >/dev/null 2>&1 &

  started=$(date +%s)
  seen=
  timeout 120 "$WINE32" "$folder/nvselftest.exe" /quick </dev/null >"$folder/out.raw" 2>&1 &
  run=$!
  while kill -0 "$run" 2>/dev/null; do
    if grep -q '^PASS ' "$folder/out.raw"; then
      seen=1
      kill "$run" 2>/dev/null || true
      wineserver -k 2>/dev/null || true
      break
    fi
    sleep 0.5
  done
  set +e
  wait "$run"
  status=$?
  set -e
  [ -z "$seen" ] && break
  echo "the session saw the self-test's window after all (try $try of 3)$([ "$try" -lt 3 ] && echo '; making it anew')"
done
tr -d '\r' <"$folder/out.raw" >"$folder/out.txt"
cat "$folder/out.txt"
echo "[ figure ] nvselftest /quick where its window cannot be seen: $(($(date +%s) - started)) s, exit status $status"

[ "$status" = 2 ] || fail "exit status $status (expected 2)"
[ "$(grep -c "^The tools cannot see the stand-in editor's window here" "$folder/out.txt")" = 1 ] ||
  fail "no one line that says the window cannot be seen"
grep -q '^\(PASS\|FAIL\|SKIP\) ' "$folder/out.txt" && fail "cases were tried"
[ "$failures" -eq 0 ]
