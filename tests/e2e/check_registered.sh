#!/usr/bin/env bash
# Checks the end-to-end entries that ctest holds against the test program's
# own list of cases, both ways: every case runs in exactly one entry (the
# rest of its suite, or an entry of its own), and every case named for an
# entry of its own is one the program has. A case of a new suite, or one
# whose name was changed in one place only, would otherwise run nowhere.
#
#   check_registered.sh "SUITE..." "CASE..." -- COMMAND...
#
# SUITE: the suites with an entry for their rest (filter SUITE*); CASE: the
# cases with entries of their own (Fixture.Name); COMMAND lists the program's
# cases (--gtest_list_tests).
set -euo pipefail
rest=($1)
alone=($2)
shift 2
[ "${1:-}" = -- ] && shift

listing=$("$@" | tr -d '\r')
# "Fixture." lines, then "  Name" lines (a parameter after the name).
cases=$(awk '/^[^ ]/ { fixture = $1; next } /^  [^ ]/ { print fixture $1 }' <<<"$listing")
[ -n "$cases" ] || { echo "FAIL: the test program listed no cases"; echo "$listing"; exit 1; }

failures=0
declare -A is_alone
for c in "${alone[@]}"; do
  is_alone[$c]=1
  grep -qxF -- "$c" <<<"$cases" || { echo "FAIL: $c has an entry of its own but no such case"; failures=$((failures + 1)); }
done
while read -r c; do
  [ -n "${is_alone[$c]:-}" ] && continue
  found=
  for s in "${rest[@]}"; do
    [[ $c == "$s"* ]] && found=1
  done
  [ -n "$found" ] || { echo "FAIL: $c runs in no entry"; failures=$((failures + 1)); }
done <<<"$cases"
echo "$(wc -l <<<"$cases") cases, ${#alone[@]} of them in entries of their own"
[ "$failures" -eq 0 ]
