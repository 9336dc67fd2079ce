#!/usr/bin/env bash
# The self-test's zip (the tools and the self-test) built from the sources with
# one of the tools' constants wrong, as a slip in the tools' headers would make
# it, and run as a user runs it (run_selftest.sh, /quick): the self-test must
# fail those tools, in the cases named. It spells what it expects itself; one
# that took the constant from the tools' headers would move along with them
# and pass.
#
#   changed_constant.sh --build FOLDER   builds a zip for every change below in
#                                        FOLDER (scripts/build.sh does)
#   changed_constant.sh FOLDER WHICH CASE...
#                                        runs the zip of change WHICH
#
# The zips are built one after another in one build tree of a copy of the
# sources, each change made and undone in turn, so that each builds only what
# its change touches.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sources=$root  # env.sh below sets root anew

# WHICH: a file of the sources, a text it holds exactly once, and what that
# text becomes.
changes=(window-message waiting-marker get-text-number block-name report-form)
change() {
  case $1 in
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
    *) echo "changed_constant.sh: no change named $1" >&2; exit 2 ;;
  esac
}

# replace PATH FROM TO: FROM must be there exactly once, or the table no
# longer matches the sources: that fails here, rather than pass on unchanged
# tools. Files are written only where their bytes change, so that the build
# sees what changed and nothing else.
replace() {
  python3 - "$@" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding='utf-8').read()
if text.count(old) != 1:
    sys.exit(f'changed_constant.sh: {old!r} occurs {text.count(old)} times in {path}, not once')
open(path, 'w', encoding='utf-8').write(text.replace(old, new))
PY
}

if [ "${1:-}" = --build ]; then
  folder=${2:?usage: changed_constant.sh --build FOLDER}
  mkdir -p "$folder"
  folder=$(cd "$folder" && pwd)
  # The sources as they are now, each file written only where it differs.
  python3 - "$sources" "$folder/src" <<'PY'
import os, shutil, sys
src, dst = sys.argv[1:]
for part in ['CMakeLists.txt', 'cmake', 'common', 'nvfeed', 'nvfetch', 'selftest', 'rig', 'editor',
             'dist', 'tests/selftest', 'tests/platform']:
    top = os.path.join(src, part)
    for folder, _, files in os.walk(top) if os.path.isdir(top) else [(src, [], [part])]:
        for name in files:
            a = os.path.join(folder, name)
            b = os.path.join(dst, os.path.relpath(a, src))
            data = open(a, 'rb').read()
            if os.path.exists(b) and open(b, 'rb').read() == data:
                continue
            os.makedirs(os.path.dirname(b), exist_ok=True)
            with open(b, 'wb') as f:
                f.write(data)
PY
  cmake --no-warn-unused-cli -S "$folder/src" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$folder/src/cmake/mingw-i686.cmake" -DNV_QUICK_COMPILE=ON >/dev/null
  for which in "${changes[@]}"; do
    change "$which"
    cp "$sources/$file" "$folder/src/$file"
    replace "$folder/src/$file" "$from" "$to"
    cmake --build "$folder/build" -j "${NV_JOBS:-$(nproc)}" --target selftest_zip >/dev/null
    mv "$folder"/nvtools-*-selftest.zip "$folder/$which.zip"
    cp "$sources/$file" "$folder/src/$file"  # undone, newer than what the change built
    echo "built $folder/$which.zip: $file, $from -> $to"
  done
  exit 0
fi

folder=${1:?usage: changed_constant.sh FOLDER WHICH CASE...}
which=${2:?usage: changed_constant.sh FOLDER WHICH CASE...}
shift 2
[ $# -gt 0 ] || { echo "usage: changed_constant.sh FOLDER WHICH CASE..." >&2; exit 2; }
change "$which"
source "$root/scripts/env.sh"
if [ -z "$WINE32" ]; then
  echo "skipped: this machine cannot run 32-bit Windows programs"
  exit 77
fi
zip=$folder/$which.zip
[ -f "$zip" ] || { echo "FAIL: no $zip; scripts/build.sh builds it"; exit 1; }
echo "changed in $file: $from -> $to"
"$root/tests/selftest/run_selftest.sh" "$zip" nt --must-fail "$@" -- /quick
