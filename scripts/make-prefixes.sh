#!/usr/bin/env bash
# Makes the Wine prefixes under build/ that the tests and the demo use, once
# Wine is installed (scripts/setup.sh). Safe to run again: it only makes what
# is missing. Most of a prefix's making is Wine waiting on itself, so
# scripts/test.sh runs this beside its builds.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win64
wine64=/usr/lib/wine/wine64

# The Wine prefixes: no display driver, and a crashing program ends with its
# exception code instead of waiting in Wine's debugger. The self-test's runs
# have one of their own: they tell Wine which Windows to report for the
# tools' own file names, which must not reach the end-to-end tests' runs of
# the same programs.

# One try at a prefix: each step must succeed (the caller tests the status,
# which turns `set -e` off here, hence the chain).
make_prefix_once() {
  local key=(
    'HKCU\Software\Wine\Drivers' 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug'
  )
  mkdir -p "$1" &&
    WINEPREFIX=$1 "$wine64" wineboot -i >/dev/null 2>&1 &&
    WINEPREFIX=$1 "$wine64" reg add "${key[0]}" /v Graphics /d null /f >/dev/null 2>&1 &&
    WINEPREFIX=$1 "$wine64" reg add "${key[1]}" /v Debugger /d 'no-such-debugger.exe' /f >/dev/null 2>&1 &&
    WINEPREFIX=$1 "$wine64" reg add "${key[1]}" /v Auto /d 1 /f >/dev/null 2>&1 &&
    WINEPREFIX=$1 "$wine64" reg add "${key[2]}" /v Debugger /d 'no-such-debugger.exe' /f >/dev/null 2>&1 &&
    WINEPREFIX=$1 "$wine64" reg add "${key[2]}" /v Auto /d 1 /f >/dev/null 2>&1 &&
    WINEPREFIX=$1 wineserver -w
}

# Making a prefix now and then fails on a busy machine (seen once on a fresh
# clone, for the second of the two); it is then made anew, up to three times.
make_prefix() {
  local prefix=$1 try
  [ -f "$prefix/.nvtools-ready" ] && return
  for try in 1 2 3; do
    echo "setup: making the Wine prefix $prefix"
    if make_prefix_once "$prefix"; then
      touch "$prefix/.nvtools-ready"
      return
    fi
    echo "setup: making the Wine prefix $prefix failed (try $try of 3)"
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
  done
  echo "setup: could not make the Wine prefix $prefix" >&2
  return 1
}
made_main=
[ -f "$WINEPREFIX/.nvtools-ready" ] || made_main=1
make_prefix "$WINEPREFIX"
# The self-test's prefix is made the same way: where the first was made just
# now, and so is unused, a copy of it serves, in seconds rather than a
# wineboot's half minute.
selftest_prefix=${NV_SELFTEST_WINEPREFIX:-$root/build/wineprefix-selftest}
if [ -n "$made_main" ] && [ ! -f "$selftest_prefix/.nvtools-ready" ]; then
  echo "setup: making the Wine prefix $selftest_prefix as a copy of $WINEPREFIX"
  rm -rf "$selftest_prefix" "$selftest_prefix.new"
  cp -a "$WINEPREFIX" "$selftest_prefix.new"
  mv "$selftest_prefix.new" "$selftest_prefix"
fi
make_prefix "$selftest_prefix"
