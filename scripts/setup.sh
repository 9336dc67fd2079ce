#!/usr/bin/env bash
# Installs what the build, the tests and the demo need, and makes the
# headless Wine prefixes under build/ (scripts/make-prefixes.sh). Safe to run
# again: it only does what is missing.
#
#   setup.sh                 everything
#   setup.sh --no-prefixes   all but the Wine prefixes
set -euo pipefail
case "${1:-}" in
  "" | --no-prefixes) ;;
  *) echo "usage: scripts/setup.sh [--no-prefixes]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win64

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

packages=(
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine32:i386 wine64
  cmake ninja-build googletest libgtest-dev
  clang libclang-rt-14-dev
  zip unzip time locales
)

# The benchmark's helpers are Python; any python3 on the PATH will do.
if ! command -v python3 >/dev/null; then packages+=(python3); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes the ANSI code page from the Unix locale: the end-to-end tests of
# /utf8 run under a Japanese one (code page 932) and a Hindi one (no code page
# of its own, so UTF-8, 65001) as well as the machine's.
for locale in ja_JP hi_IN; do
  if ! locale -a 2>/dev/null | grep -qx "$locale.utf8"; then
    echo "setup: making the locale $locale.UTF-8"
    "${sudo_cmd[@]}" localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  fi
done

# 64-bit Windows programs run under wine64 on any x86_64 kernel; 32-bit ones
# under 32-bit Wine, natively or emulated where the kernel runs no 32-bit
# Linux programs.
"$root/scripts/setup-wine32.sh"

# The Wine prefixes, unless the caller makes them itself (test.sh does, while
# it builds): --no-prefixes.
[ "${1:-}" = --no-prefixes ] || "$root/scripts/make-prefixes.sh"
