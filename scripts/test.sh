#!/usr/bin/env bash
# Installs what is missing, builds both Windows toolchains and the host tests,
# and runs every test with ctest, ending with its summary.
#
#   ./scripts/test.sh         every test
#   ./scripts/test.sh quick   the quick set, for the edit loop: the host tests
#                             and one width pair of each kind of end-to-end
#                             test, its tests in under a minute once everything
#                             is built
#
# Most end-to-end tests wait on purpose (a name held for good, a dead tool's
# message let run out), so ctest runs more of them at once than there are
# cores (NV_TEST_JOBS, 16 unless set; 4 where 32-bit Wine is emulated).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=
case "${1:-}" in
  quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [quick]" >&2; exit 2 ;;
esac

./scripts/setup.sh --no-prefixes
source scripts/env.sh
# The Wine prefixes are made while everything builds: their making is mostly
# Wine waiting on itself, the builds' is the processors' work.
./scripts/make-prefixes.sh &
prefixes=$!
trap 'kill "$prefixes" 2>/dev/null || true' EXIT
./scripts/build.sh

# The pure logic's tests again under AddressSanitizer and UndefinedBehavior-
# Sanitizer, and its fuzzers, each run for a short fixed time (clang).
sanitized=()
if [ -z "$quick" ]; then
  cmake --no-warn-unused-cli -S . -B build/host-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DNV_SANITIZE=ON -DNV_FUZZ=ON -DNV_FUZZ_SECONDS=20 -DNV_WINE_TESTS=OFF -DNV_QUICK_COMPILE=ON >/dev/null
  cmake --build build/host-asan -j "$(nproc)"
  sanitized=(-DNV_SANITIZED_TREE="$root/build/host-asan")
fi

# The host tree: the pure logic's tests, the Windows builds' tests under
# Wine, and the sanitized tree's tests, all in one ctest run.
cmake --no-warn-unused-cli -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Release -DNV_QUICK_COMPILE=ON \
  "${sanitized[@]}" >/dev/null
cmake --build build/host -j "$(nproc)"

wait "$prefixes" || { echo "test.sh: the Wine prefixes could not be made" >&2; exit 1; }

# One Wine server for the whole run, so that each program starts quickly.
# A fresh server: window handles grow with its age (a reuse count in their
# high word), and "/w=" takes at most eight digits.
wineserver -k 2>/dev/null && wineserver -w 2>/dev/null || true
wineserver -p 2>/dev/null || true
# The first program under a new server also starts Wine's background services,
# which live as long as the server and keep whatever output they inherited
# open: started here, they hold /dev/null rather than the output pipe of
# whichever test comes first, which ctest would wait on for ever.
"$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
# The self-test's runs each take a Wine prefix of the pool that the resource
# file describes.
# Where 32-bit Wine runs through QEMU's emulator (scripts/setup-wine32.sh),
# each 32-bit program costs many times its processor time, and the machine
# is busy with four: more at once and the tests' own time limits no longer
# hold (at 16, ten entries failed so).
jobs=16
handler=/proc/sys/fs/binfmt_misc/nvtools-i386
[ -r "$handler" ] && grep -q '^enabled' "$handler" && jobs=4
ctest --test-dir build/host --output-on-failure -j "${NV_TEST_JOBS:-$jobs}" \
  --resource-spec-file "$root/build/host/resources.json" ${quick:+-L quick}
