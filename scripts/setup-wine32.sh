#!/usr/bin/env bash
# Makes 32-bit Wine usable, and says in one line how it runs. Called by
# setup.sh once Wine is installed; safe to run again.
#
# /usr/lib/wine/wine is a 32-bit Linux program. Where the kernel runs 32-bit
# programs it runs natively and nothing is done. Where it does not ("Exec
# format error"), QEMU's user-mode emulator runs it, once binfmt_misc sends
# i386 programs to the emulator. A handler is registered only then: binfmt_misc
# tries the newest handler first, ahead of the kernel's own loader, so on a
# kernel that runs 32-bit programs it would take them all over.
set -euo pipefail

wine32=/usr/lib/wine/wine
binfmt=/proc/sys/fs/binfmt_misc
handler=nvtools-i386
qemu=/usr/bin/qemu-i386
# Debian 12's own emulator (7.2) takes most of a minute of processor time to
# start one 32-bit Wine program; the backports build (10.0) under a second.
qemu_major_wanted=8

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

runs() { "$wine32" --version >/dev/null 2>&1; }

if runs && [ ! -e "$binfmt/$handler" ]; then
  echo "setup: 32-bit Wine runs natively"
  exit 0
fi

qemu_major() { "$qemu" --version 2>/dev/null | sed -n '1s/.* version \([0-9]*\).*/\1/p'; }

# The backports suite of the Debian archive this machine already uses: the
# archive's address and key come from the machine's own apt sources.
add_backports_source() {
  local codename uri signed list=/etc/apt/sources.list.d/nvtools-backports.sources
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 1
  [ -f "$list" ] && { echo "$codename"; return 0; }
  uri=$(awk -v suite="$codename" '
    /^[ \t]*$/ { if (ok && u != "") { print u; exit } ok = 0; u = ""; next }
    /^URIs:/ { u = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) ok = 1 }
    END { if (ok && u != "") print u }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  if [ -z "$uri" ]; then
    uri=$(awk -v suite="$codename" '$1 == "deb" && $3 == suite { print $2; exit }' \
            /etc/apt/sources.list 2>/dev/null)
  fi
  [ -n "$uri" ] || return 1
  signed=$(awk -v u="$uri" '/^URIs:/ { hit = ($2 == u) } hit && /^Signed-By:/ { print $2; exit }' \
             /etc/apt/sources.list.d/*.sources 2>/dev/null)
  {
    echo "Types: deb"
    echo "URIs: $uri"
    echo "Suites: $codename-backports"
    echo "Components: main"
    [ -z "$signed" ] || echo "Signed-By: $signed"
  } | "${sudo_cmd[@]}" tee "$list" >/dev/null
  echo "$codename"
}

# binfmt_misc first: without it no emulator helps, and nothing is installed.
if [ ! -e "$binfmt/register" ]; then
  "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi
if [ ! -w "$binfmt/register" ] && ! "${sudo_cmd[@]}" test -w "$binfmt/register"; then
  echo "setup: 32-bit Wine cannot run here: the kernel runs no 32-bit programs and binfmt_misc" \
       "cannot be had to emulate them; the 32-bit end-to-end runs will be skipped"
  exit 0
fi

if [ "$(qemu_major)" = "" ] || [ "$(qemu_major)" -lt "$qemu_major_wanted" ]; then
  if ! codename=$(add_backports_source); then
    echo "setup: 32-bit Wine cannot run here: no Debian archive in the apt sources to take the" \
         "emulator from; the 32-bit end-to-end runs will be skipped"
    exit 0
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -t "$codename-backports" qemu-user >/dev/null
fi

# The handler of QEMU's own binfmt rules for i386, under a name of our own.
# Registered anew on every run, so that it is the newest and comes first.
# F: the emulator is opened now, so it also serves in other mount namespaces.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
if [ -e "$binfmt/$handler" ]; then
  echo -1 | "${sudo_cmd[@]}" tee "$binfmt/$handler" >/dev/null
fi
printf ':%s:M::%s:%s:%s:F' "$handler" "$magic" "$mask" "$qemu" |
  "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null

if runs; then
  echo "setup: 32-bit Wine runs emulated ($("$qemu" --version | head -n 1), binfmt_misc handler $handler)"
else
  echo "setup: 32-bit Wine does not run even emulated; the 32-bit end-to-end runs will be skipped"
fi
