#!/usr/bin/env bash
# Runs a Windows program under the project's headless Wine.
#
#   run-wine.sh [--own-session] [--needs ARCH]... ARCH PROGRAM [ARGS...]
#
# ARCH (i686 or x86_64) is the program's own; each --needs names another
# architecture the run depends on (the tools it starts). Exits 77, which ctest
# counts as skipped, when this machine cannot run programs of one of them.
# --own-session runs it in a Wine session of its own, a prefix of the pool
# (scripts/prefix-pool.sh), with a server started for it and ended after it.
set -euo pipefail
source "$(dirname "$0")/env.sh"
own_session=
if [ "${1:-}" = --own-session ]; then own_session=1; shift; fi

loader_for() {
  case "$1" in
    x86_64) echo "$WINE64" ;;
    i686) echo "$WINE32" ;;
    *) echo "run-wine.sh: unknown architecture $1" >&2; exit 2 ;;
  esac
}

needs=()
while [ "${1:-}" = --needs ]; do needs+=("$2"); shift 2; done
arch=$1; shift
for a in "$arch" "${needs[@]}"; do
  if [ -z "$(loader_for "$a")" ]; then
    echo "skipped: this machine cannot run $a Windows programs (its kernel runs no 32-bit Linux programs, which 32-bit Wine needs)"
    exit 77
  fi
done
# The program's output goes through a file, not straight into ctest's pipe:
# a Wine service that the program happens to start (the desktop process, on
# its first window) inherits that output and may outlive the program by
# minutes, and ctest would wait for the pipe to close until its time-out.
output=$(mktemp)
trap 'cat "$output"; rm -f "$output"' EXIT
trap 'exit 143' TERM
if [ -n "$own_session" ]; then
  source "$(dirname "$0")/prefix-pool.sh"
  trap 'wineserver -k 2>/dev/null || true; cat "$output"; rm -f "$output"' EXIT
  # A fresh server, whose background services hold /dev/null, not our output.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
"$(loader_for "$arch")" "$@" >"$output" 2>&1
