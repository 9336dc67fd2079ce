#!/bin/sh
# Every command line the documents show works as shown. The command lines are
# taken from README.md and docs/*.md (code blocks and `code` spans) and from
# the release zip's readme.txt and readme-en.txt (read as code page 932): each
# line that calls nvfeed or nvfetch with "/w=". Each one must be a case below,
# and each case found is run under Wine against a stand-in editor window and
# checked for what it moved. A command shown that no case knows fails the
# test: a new example needs a case here.
#
#   run_examples.sh <tools folder> <norvale_stub.exe> <source root> <release zip>
#
# Redirections and "dir /b | nvfeed" run in Wine's cmd.exe with the tools on
# its PATH. Wine has no sort.exe, so the round trip through sort runs as a
# shell pipeline of the two tools with the system's sort between them.
set -u

if [ $# -ne 4 ]; then
  echo "usage: $0 <tools folder> <norvale_stub.exe> <source root> <release zip>" >&2
  exit 2
fi
abs() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
BIN=$(abs "$1")
STUB=$(abs "$2")
SRC=$(abs "$3")
ZIP=$(abs "$4")
LIMIT="timeout ${EXAMPLE_TIMEOUT:-60}"

. "$SRC/tests/e2e/shell_rig.sh"

FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

# --- The command lines the documents show, one a line, the handle as H ----
commands() {
  # Markdown: the lines of code blocks, and `code` spans elsewhere.
  for doc in "$SRC/README.md" "$SRC"/docs/*.md; do
    awk '/^```/ { block = !block; next }
         block { print; next }
         { line = $0
           while (match(line, /`[^`]+`/)) {
             print substr(line, RSTART + 1, RLENGTH - 2)
             line = substr(line, RSTART + RLENGTH)
           } }' "$doc"
  done
  # The zip's readmes, in the code page they are written in.
  for readme in readme.txt readme-en.txt; do
    unzip -p "$ZIP" "$readme" | iconv -f CP932 -t UTF-8 | tr -d '\r'
  done
}
# A code block left open would hide the commands after it, or take prose for
# commands.
for doc in "$SRC/README.md" "$SRC"/docs/*.md; do
  [ $(($(grep -c '^```' "$doc") % 2)) -eq 0 ] || fail "$doc leaves a code block open"
done
commands | grep -E 'nv(feed|fetch)(\.exe)? +((/nt|/utf8) +)*/[wW]=' |
  sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//; s#/[wW]=[^[:space:]]*#/w=H#g; s/[[:space:]]+/ /g' |
  sort -u >"$WORK/shown"
echo "command lines shown in the documents:"
sed 's/^/  /' "$WORK/shown"
[ -s "$WORK/shown" ] || fail "no command line found in the documents"

# --- Running them ----------------------------------------------------------
RUN=$WORK/run       # the folder each command runs in
mkdir -p "$RUN"
TOOLS_PATH=$(winpath "$BIN" | tr / '\\')

# cmd_run COMMAND: runs COMMAND in Wine's cmd.exe in $RUN, the tools on PATH,
# with H in "/w=H" standing for the editor's handle.
cmd_run() {
  set -- "$(printf '%s' "$1" | sed "s#/w=H#/w=$HWND#g")"
  (cd "$RUN" && WINEPATH=$TOOLS_PATH $LIMIT "$TOOL_WINE" cmd /c "$1" </dev/null \
     >"$WORK/cmd.out" 2>"$WORK/cmd.err")
}

# editor TEXT_FILE: a fresh waiting stand-in editor holding the text of the
# file, taking every put as its whole text and saving it to $WORK/put.
# The handle is read once its whole line is there. "/w=" takes at most eight
# digits, and a long-lived Wine server hands out longer handles (a reuse
# count in their high word): such a window is closed and another one made.
editor() {
  for _ in $(seq 1 10); do
    stop_stub
    rm -f "$WORK/put"
    start_stub "$TOOL_WINE" "$STUB" --text-file="$(winpath "$1")" --waiting --put-mode=-1 \
      --save-puts="$(winpath "$WORK/put")"
    for _ in $(seq 1 50); do [ "$(wc -l <"$WORK/stub.out")" -ge 1 ] && break; sleep 0.1; done
    HWND=$(head -n 1 "$WORK/stub.out" | tr -dc '0-9')
    [ ${#HWND} -le 8 ] && return 0
    echo "the editor's handle $HWND has more than eight digits; making another window"
  done
  fail "every editor window had a handle of more than eight digits: restart the Wine server"
}

# expect_put FILE WHAT: the editor was handed exactly the bytes of FILE. Wine's
# cmd.exe ends before the last command of its pipeline, so the put is waited
# for.
expect_put() {
  for _ in $(seq 1 300); do [ -f "$WORK/put" ] && break; sleep 0.1; done
  if [ -f "$WORK/put" ] && cmp -s "$1" "$WORK/put"; then
    echo "ok: $2"
  else
    fail "$2 (editor $HWND): the editor was handed $(cat "$WORK/put" 2>/dev/null | wc -c) bytes," \
         "$(wc -c <"$1") expected; cmd.exe said: $(head -c 200 "$WORK/cmd.out" "$WORK/cmd.err")"
  fi
}

# expect_file FILE EXPECTED WHAT
expect_file() {
  if cmp -s "$1" "$2"; then echo "ok: $3"; else fail "$3: $(cat "$1" 2>/dev/null | wc -c) bytes, $(wc -c <"$2") expected"; fi
}

SAMPLE=$SRC/samples/fetch-sample-cp932.txt
FEED=$SRC/samples/feed-sample-cp932.txt
printf 'cherry\r\napple\r\nbanana\r\n' >"$WORK/lines"
printf 'apple\r\nbanana\r\ncherry\r\n' >"$WORK/sorted"

while IFS= read -r shown; do
  rm -f "$RUN"/*
  case $shown in
    'nvfetch /w=H > text.txt')
      editor "$SAMPLE"
      cmd_run "$shown"
      expect_file "$RUN/text.txt" "$SAMPLE" "$shown: the editor's text, byte for byte"
      ;;
    'nvfetch /w=H > text.txt 2> error.txt')
      editor "$SAMPLE"
      cmd_run "$shown"
      expect_file "$RUN/text.txt" "$SAMPLE" "$shown: the editor's text, byte for byte"
      : >"$WORK/empty"
      expect_file "$RUN/error.txt" "$WORK/empty" "$shown: nothing on standard error"
      # A wrong handle, here where no console is: the report tells, on
      # standard error, with exit status 1, and the text's file stays empty.
      cmd_run "nvfetch /w=1 > text.txt 2> error.txt & if errorlevel 1 echo failed"
      if [ "$(tr -d '\r\n' <"$WORK/cmd.out")" = failed ] && [ ! -s "$RUN/text.txt" ] &&
         head -n 1 "$RUN/error.txt" | grep -q '^Input/output error in nvfetch.exe at ReportError'; then
        echo "ok: $shown: a wrong handle without a console is a report in error.txt, errorlevel 1"
      else
        fail "$shown: a wrong handle without a console: $(head -c 80 "$RUN/error.txt")"
      fi
      ;;
    'nvfeed /w=H < text.txt' | 'nvfeed /nt /w=H < text.txt')
      editor "$SAMPLE"
      cp "$FEED" "$RUN/text.txt"
      cmd_run "$shown"
      expect_put "$FEED" "$shown: the file, byte for byte"
      ;;
    'dir /b | nvfeed /w=H')
      editor "$SAMPLE"
      : >"$RUN/one.txt"; : >"$RUN/two.txt"
      cmd_run "dir /b"
      cp "$WORK/cmd.out" "$WORK/listing"
      cmd_run "$shown"
      expect_put "$WORK/listing" "$shown: the folder's listing"
      ;;
    'nvfetch /w=H | sort | nvfeed /w=H')
      editor "$WORK/lines"
      $LIMIT "$TOOL_WINE" "$BIN/nvfetch.exe" "/w=$HWND" </dev/null | LC_ALL=C sort |
        $LIMIT "$TOOL_WINE" "$BIN/nvfeed.exe" "/w=$HWND" >"$WORK/feed.out" 2>&1
      expect_put "$WORK/sorted" "$shown: the editor's lines, sorted, back in the editor"
      [ -s "$WORK/feed.out" ] && fail "$shown: nvfeed said $(head -c 80 "$WORK/feed.out")"
      ;;
    'nvfetch /utf8 /w=H | python upper.py | nvfeed /utf8 /w=H' | \
    'nvfetch /utf8 /w=H | ForEach-Object { $_.ToUpper() } | nvfeed /utf8 /w=H')
      # The README's upper.py, run by this machine's Python between the two
      # tools as a shell pipeline. There is no PowerShell here: for its line,
      # the tools at the pipeline's ends are as shown, with a filter that does
      # what its ForEach-Object does. The editor's code page is Wine's 1252.
      awk '/^```python/ { block = 1; next } /^```/ { block = 0 } block' "$SRC/README.md" >"$WORK/upper.py"
      printf 'caf\351 au lait\r\n' >"$WORK/latin"
      printf 'CAF\311 AU LAIT\r\n' >"$WORK/upper"
      editor "$WORK/latin"
      $LIMIT "$TOOL_WINE" "$BIN/nvfetch.exe" /utf8 "/w=$HWND" </dev/null | python3 "$WORK/upper.py" |
        $LIMIT "$TOOL_WINE" "$BIN/nvfeed.exe" /utf8 "/w=$HWND" >"$WORK/feed.out" 2>&1
      expect_put "$WORK/upper" "$shown: the editor's text in capitals, as characters"
      [ -s "$WORK/feed.out" ] && fail "$shown: nvfeed said $(head -c 80 "$WORK/feed.out")"
      ;;
    *)
      fail "the documents show a command no case here runs: $shown"
      ;;
  esac
done <"$WORK/shown"

exit $FAILED
