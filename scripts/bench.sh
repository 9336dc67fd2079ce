#!/usr/bin/env bash
# Measures nvfeed and nvfetch under a headless Wine beside the least programs
# that do the same work (bench/min_feed, bench/min_fetch), and prints one table
# of medians and ratios. Not a test: it prints figures, never a verdict.
#
#   scripts/bench.sh [--quick] [--runs=N] [--sizes=1,16,...] [--arch=i686|x86_64] [--only=feed|fetch]
#   scripts/bench.sh --utf8 [--runs=N] [--sizes=...] [--arch=...]
#
# Every transfer that is timed is also checked byte for byte: the editor's
# text after a feed is read back, a fetch's output is compared with the text
# the editor was started with.
#
# --quick leaves out the 128 MiB size; --sizes picks sizes in MiB; --arch
# the tools' width (the editor is the 64-bit one either way); --only leaves
# out the other kind of transfer, and start-up and idle.
# Default: 1, 16 and 128 MiB, 5 runs, x86_64, everything.
# --utf8 measures /utf8 instead, under Wine with code page 932: a Japanese
# text fetched with it and without it (the output checked against the text in
# UTF-8 and as it is), and fed with it from the text in UTF-8 and without it
# from the text as it is (the editor's text checked either way).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
sizes=(1 16 128)
arch=x86_64
only=all
utf8=
usage="usage: $0 [--quick] [--runs=N] [--sizes=1,16,...] [--arch=i686|x86_64] [--only=feed|fetch] [--utf8]"
for arg in "$@"; do
  case $arg in
    --quick) sizes=(1 16) ;;
    --runs=*) runs=${arg#--runs=} ;;
    --sizes=*) IFS=, read -r -a sizes <<<"${arg#--sizes=}" ;;
    --arch=i686|--arch=x86_64) arch=${arg#--arch=} ;;
    --only=feed|--only=fetch) only=${arg#--only=} ;;
    --utf8) utf8=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
build=$root/build/bench-$arch
if [ "$runs" -lt 5 ]; then echo "bench: at least 5 runs" >&2; exit 2; fi
startup_runs=$((runs * 2 + 1))

export WINEPREFIX=$root/build/bench-wineprefix
export WINEDEBUG=-all
# Wine takes its ANSI code page from the Unix locale: 932 from a Japanese one.
[ -z "$utf8" ] || export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
# W runs the tools and their counterparts, WS the 64-bit stand-in editor.
WS=/usr/lib/wine/wine64
W=$WS
[ "$arch" = i686 ] && W=/usr/lib/wine/wine

# --- build -------------------------------------------------------------------
"$root/scripts/setup.sh"
# The tools and the minimal counterparts in one tree, the stand-in editor
# (posix thread model) in another.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DNV_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_programs >/dev/null
editor_build=$root/build/bench-editor
if [ ! -f "$editor_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$editor_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64-posix.cmake" -DNV_TEST_PROGRAMS=ON >/dev/null
fi
cmake --build "$editor_build" --target norvale_stub >/dev/null

NVFEED=$build/bin/nvfeed.exe
NVFETCH=$build/bin/nvfetch.exe
STUB=$editor_build/editor/norvale_stub.exe
MIN_FEED=$build/bench/min_feed.exe
MIN_FETCH=$build/bench/min_fetch.exe
NOOP=$build/bench/noop.exe
PIPE_FEED=$build/bench/pipe_feed.exe
REAP=$root/bench/reap.py

data=$build/data
work=$build/run
mkdir -p "$data" "$work"
results=$work/results.txt
: >"$results"

# The Wine side sees the Unix file system as drive Z:.
winpath() { printf 'Z:%s' "$1"; }

# --- Wine ------------------------------------------------------------------
wineserver -p 2>/dev/null || true  # keeps a running server; fails harmlessly when one runs
"$W" "$NOOP"  # brings up the prefix's own services before anything is timed

# This prefix's wineserver works in a folder named for the prefix's device and
# inode; its CPU time is read from /proc.
server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
server_pid=
for p in $(pgrep -x wineserver64 || true) $(pgrep -x wineserver || true); do
  case $(readlink "/proc/$p/cwd" 2>/dev/null || true) in */"$server_dir") server_pid=$p ;; esac
done
server_cpu() {  # seconds of CPU used so far by this prefix's wineserver
  if [ -z "$server_pid" ]; then echo nan; return; fi
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($14 + $15) / hz }' "/proc/$server_pid/stat"
}

# --- the stand-in editor ---------------------------------------------------
stub_pid=
hwnd=
start_stub() {
  local attempt
  for attempt in 1 2 3; do
    "$WS" "$STUB" --exit-after=3600 "$@" >"$work/stub.out" 2>"$work/stub.err" </dev/null &
    stub_pid=$!
    hwnd=
    for _ in $(seq 600); do
      if [ -s "$work/stub.out" ]; then hwnd=$(head -n 1 "$work/stub.out" | tr -d '\r\n'); break; fi
      kill -0 "$stub_pid" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "$hwnd" ] && return
    stop_stub
    echo "bench: the editor did not start (attempt $attempt): norvale_stub $*" >&2
    cat "$work/stub.err" >&2
  done
  exit 1
}
stop_stub() {
  if [ -n "$stub_pid" ]; then
    kill "$stub_pid" 2>/dev/null || true
    wait "$stub_pid" 2>/dev/null || true
  fi
  stub_pid=
}
trap stop_stub EXIT

# --- recording ---------------------------------------------------------------
# One line per run: case, program, wall s, CPU s, peak KiB, wineserver CPU s,
# and whether the bytes came through unchanged.
record() { echo "$*" >>"$results"; }

# Reads reap.py's report: sets wall cpu rss (the command itself) and ocpu orss
# (the processes it left behind: a program started inside Wine).
read_reap() { read -r wall cpu rss ocpu orss late <"$work/reap.txt"; }

# Reads back the editor's whole text (transfer mode 0) and compares it.
check_editor_text() {
  "$W" "$MIN_FETCH" "/w=$hwnd" 0 </dev/null >"$work/back.txt" && cmp -s "$work/back.txt" "$1" && echo ok || echo bad
}

feed_exe() { [ "$1" = nvfeed ] && echo "$NVFEED" || echo "$MIN_FEED"; }
fetch_exe() { [ "$1" = nvfetch ] && echo "$NVFETCH" || echo "$MIN_FETCH"; }

# feed_run SOURCE TEXT PROGRAM: one feed into a fresh editor whose puts
# replace the whole text.
feed_run() {
  local source=$1 text=$2 program=$3 exe key ok
  exe=$(feed_exe "$program")
  key=feed-$source-$(($(stat -c %s "$text") >> 20))
  start_stub --waiting --put-mode=-1
  case $source in
    winpipe)
      python3 "$REAP" "$work/reap.txt" "$W" "$PIPE_FEED" --report="$(winpath "$work/pipe.txt")" \
        "$(winpath "$text")" "$(winpath "$exe")" "/w=$hwnd" </dev/null || true
      read_reap
      read -r wall _ _ <"$work/pipe.txt"  # from starting the program to its end
      cpu=$ocpu rss=$orss ;;
    unixpipe)
      cat "$text" | python3 "$REAP" "$work/reap.txt" "$W" "$exe" "/w=$hwnd" || true
      read_reap ;;
    file)
      python3 "$REAP" "$work/reap.txt" "$W" "$exe" "/w=$hwnd" <"$text" || true
      read_reap ;;
  esac
  ok=$(check_editor_text "$text")
  stop_stub
  record "$key $program $wall $cpu $rss - $ok"
}

# fetch_run DEST TEXT PROGRAM: one fetch from the running editor, started
# with --mark-gets="$work/got". Besides the whole run's peak, it records the
# peak from the editor's EDM_GETTEXT on: what the fetcher itself holds, once
# Wine's cost of the length question (a copy of the whole text in the asking
# process, several times its size) is over.
fetch_run() {
  local dest=$1 text=$2 program=$3 exe key ok status
  exe=$(fetch_exe "$program")
  key=fetch-$dest-$(($(stat -c %s "$text") >> 20))
  rm -f "$work/got"
  case $dest in
    pipe)
      set +e
      python3 "$REAP" --peak-after="$work/got" "$work/reap.txt" "$W" "$exe" "/w=$hwnd" </dev/null |
        cmp -s - "$text"
      status=("${PIPESTATUS[@]}")
      set -e
      [ "${status[0]}" = 0 ] && [ "${status[1]}" = 0 ] && ok=ok || ok=bad ;;
    file)
      python3 "$REAP" --peak-after="$work/got" "$work/reap.txt" "$W" "$exe" "/w=$hwnd" </dev/null \
        >"$work/out.txt" || true
      cmp -s "$work/out.txt" "$text" && ok=ok || ok=bad ;;
  esac
  read_reap
  record "$key $program $wall $cpu $rss - $ok"
  record "own$key $program $wall $cpu $late - $ok"
}

# idle_run SOURCE PROGRAM: the writer is silent for two seconds, then writes
# one byte. The CPU time is the program's own; wineserver's is beside it.
idle_run() {
  local source=$1 program=$2 exe before after ok
  exe=$(feed_exe "$program")
  start_stub --waiting --put-mode=-1
  before=$(server_cpu)
  case $source in
    unixpipe)
      (sleep 2; printf x) | python3 "$REAP" "$work/reap.txt" "$W" "$exe" "/w=$hwnd" || true
      read_reap ;;
    winpipe)
      python3 "$REAP" "$work/reap.txt" "$W" "$PIPE_FEED" --delay=2000 \
        --report="$(winpath "$work/pipe.txt")" "$(winpath "$data/x.txt")" "$(winpath "$exe")" \
        "/w=$hwnd" </dev/null || true
      read_reap
      read -r wall _ _ <"$work/pipe.txt"
      cpu=$ocpu rss=$orss ;;
  esac
  after=$(server_cpu)
  ok=$(check_editor_text "$data/x.txt")
  stop_stub
  record "idle-$source $program $wall $cpu $rss $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.3f", a - b }') $ok"
}

# take_turns RUN A B: "A B" on odd runs, "B A" on even ones, so that neither
# program always runs in the wake of the other (a large output file written
# back to disk, memory given back).
take_turns() { if [ $(($1 % 2)) = 1 ]; then echo "$2 $3"; else echo "$3 $2"; fi; }

# u8feed_run TEXT MODE: one feed of the Japanese text into a fresh editor,
# with /utf8 from the text in UTF-8 (MODE utf8) or as it is (MODE plain); the
# editor's text must be the text in code page 932 either way.
u8feed_run() {
  local text=$1 mode=$2 input=$1 args=() ok
  if [ "$mode" = utf8 ]; then input=$text.utf8 args=(/utf8); fi
  start_stub --waiting --put-mode=-1
  python3 "$REAP" "$work/reap.txt" "$W" "$NVFEED" "${args[@]}" "/w=$hwnd" <"$input" || true
  read_reap
  ok=$(check_editor_text "$text")
  stop_stub
  record "u8feed-file-$(($(stat -c %s "$text") >> 20)) nvfeed-$mode $wall $cpu $rss - $ok"
}

# u8fetch_run DEST TEXT MODE: one fetch from the running editor, with /utf8
# (the output must be the text in UTF-8) or without (the text as it is).
u8fetch_run() {
  local dest=$1 text=$2 mode=$3 want=$2 args=() ok
  if [ "$mode" = utf8 ]; then want=$text.utf8 args=(/utf8); fi
  python3 "$REAP" "$work/reap.txt" "$W" "$NVFETCH" "${args[@]}" "/w=$hwnd" </dev/null \
    >"$work/out.txt" || true
  cmp -s "$work/out.txt" "$want" && ok=ok || ok=bad
  read_reap
  record "u8fetch-$dest-$(($(stat -c %s "$text") >> 20)) nvfetch-$mode $wall $cpu $rss - $ok"
}

if [ -n "$utf8" ]; then
  for mib in "${sizes[@]}"; do
    text=$data/japanese-$mib.txt
    if [ ! -f "$text.utf8" ] || [ "$(stat -c %s "$text")" != $((mib << 20)) ]; then
      python3 "$root/bench/make_japanese.py" "$text" $((mib << 20))
    fi
  done
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  started=$(date +%s)
  for mib in "${sizes[@]}"; do
    text=$data/japanese-$mib.txt
    for run in $(seq "$runs"); do
      for mode in $(take_turns "$run" utf8 plain); do u8feed_run "$text" "$mode"; done
    done
    start_stub --text-file="$(winpath "$text")" --selection=0,$((mib << 20))
    for run in $(seq "$runs"); do
      for mode in $(take_turns "$run" utf8 plain); do u8fetch_run file "$text" "$mode"; done
    done
    stop_stub
  done
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)
  python3 "$root/bench/table.py" "$results" \
    "$arch programs under code page 932; runs $runs per figure; $(nproc) cores; wine $("$W" --version 2>/dev/null); load average before $load_before, after $load_after; $(( $(date +%s) - started )) s"
  exit 0
fi

# --- texts -------------------------------------------------------------------
printf x >"$data/x.txt"
printf abc >"$data/abc.txt"
for mib in "${sizes[@]}"; do
  text=$data/text-$mib.txt
  if [ ! -f "$text" ] || [ "$(stat -c %s "$text")" != $((mib << 20)) ]; then
    python3 "$root/bench/make_text.py" "$text" $((mib << 20))
  fi
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)

# --- start-up: a 3-byte text -------------------------------------------------
if [ "$only" = all ]; then
start_stub --text=abc --selection=0,3
for _ in $(seq "$startup_runs"); do
  for program in nvfetch min_fetch noop; do
    if [ "$program" = noop ]; then
      python3 "$REAP" "$work/reap.txt" "$W" "$NOOP" </dev/null >/dev/null
      ok=-
    else
      python3 "$REAP" "$work/reap.txt" "$W" "$(fetch_exe "$program")" "/w=$hwnd" </dev/null >"$work/out.txt" || true
      cmp -s "$work/out.txt" "$data/abc.txt" && ok=ok || ok=bad
    fi
    read_reap
    record "startup $program $wall $cpu $rss - $ok"
  done
done
stop_stub

# --- idle ----------------------------------------------------------------------
for _ in $(seq "$runs"); do
  for source in unixpipe winpipe; do
    for program in nvfeed min_feed; do idle_run "$source" "$program"; done
  done
done
fi

# --- feed and fetch, size by size -----------------------------------------
for mib in "${sizes[@]}"; do
  text=$data/text-$mib.txt
  for run in $(seq "$runs"); do
    [ "$only" = fetch ] && break
    for source in winpipe unixpipe file; do
      for program in $(take_turns "$run" nvfeed min_feed); do feed_run "$source" "$text" "$program"; done
    done
  done
  [ "$only" = feed ] && continue
  start_stub --text-file="$(winpath "$text")" --selection=0,$((mib << 20)) \
    --mark-gets="$(winpath "$work/got")"
  for run in $(seq "$runs"); do
    for dest in pipe file; do
      for program in $(take_turns "$run" nvfetch min_fetch); do fetch_run "$dest" "$text" "$program"; done
    done
  done
  stop_stub
done

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
python3 "$root/bench/table.py" "$results" \
  "$arch programs; runs $runs per figure ($startup_runs for start-up); $(nproc) cores; wine $("$W" --version 2>/dev/null); load average before $load_before, after $load_after; $(( $(date +%s) - started )) s"
