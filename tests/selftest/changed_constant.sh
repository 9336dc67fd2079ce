#!/usr/bin/env bash
# Builds the self-test's zip (the tools and the self-test) from a copy of the
# sources in which one of the tools' constants is wrong, as a slip in the
# tools' headers would make it, and runs it as a user would (run_selftest.sh,
# /quick): the self-test must fail those tools, in the cases named. It spells
# what it expects itself; one that took the constant from the tools' headers
# would move along with them and pass.
#
#   changed_constant.sh WHICH CASE...
#
# WHICH names a change in the table below: a file of the sources, a text it
# holds exactly once, and what that text becomes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sources=$root  # env.sh below sets root anew
which=${1:?usage: changed_constant.sh WHICH CASE...}
shift
[ $# -gt 0 ] || { echo "usage: changed_constant.sh WHICH CASE..." >&2; exit 2; }

case $which in
  # The window-handle error's last character, 。 (81 42), becomes ．(81 44).
  window-message) file=common/messages.h from='"\x82\xA2\x81\x42"' to='"\x82\xA2\x81\x44"' ;;
  # The waiting marker's closing ] (5D) becomes ) (29).
  waiting-marker) file=common/messages.h from='\x92\x86\x5D"' to='\x92\x86\x29"' ;;
  # EDM_GETTEXT, WM_APP + 0x19A, becomes WM_APP + 0x19C.
  get-text-number) file=common/editor_link.h from='WM_APP + 0x19A' to='WM_APP + 0x19C' ;;
  # The block's name loses the underscore before the handle (names of
  # objects do not tell letter case apart, so a changed case would be no
  # change).
  block-name) file=common/text_block.h from='PREFIX "Norvale_Map_"' to='PREFIX "Norvale_Map"' ;;
  # The report's first line says "from" where it says "at".
  report-form) file=common/failure_report.cpp from='" at " + where' to='" from " + where' ;;
  *) echo "changed_constant.sh: no change named $which" >&2; exit 2 ;;
esac

source "$root/scripts/env.sh"
if [ -z "$WINE32" ]; then
  echo "skipped: this machine cannot run 32-bit Windows programs"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/src/tests"
cp -r "$sources"/{CMakeLists.txt,cmake,common,nvfeed,nvfetch,selftest,rig,editor,dist} "$work/src/"
cp -r "$sources"/tests/{selftest,platform} "$work/src/tests/"

# The change must find its text exactly once: a table entry that no longer
# matches the sources fails here, rather than passing on unchanged tools.
python3 - "$work/src/$file" "$from" "$to" <<'EOF'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding='utf-8').read()
if text.count(old) != 1:
    sys.exit(f'changed_constant.sh: {old!r} occurs {text.count(old)} times in {path}, not once')
open(path, 'w', encoding='utf-8').write(text.replace(old, new))
EOF
echo "changed in $file: $from -> $to"

cmake --no-warn-unused-cli -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$work/build" -j 2 --target selftest_zip >/dev/null
zip=$(ls "$work"/nvtools-*-selftest.zip)
"$root/tests/selftest/run_selftest.sh" "$zip" nt --must-fail "$@" -- /quick
