#!/usr/bin/env bash
# Screenshots of both pages of the window, for the docs and for checking the layout.
#
#   scripts/screenshot.sh                 docs/images/upgrade.png, settings.png
#   scripts/screenshot.sh 1 4             ... -1.png and ... -4.png for Language entries 1 and 4
#                                         (0 English, 1 Spanish, 2 Chinese-Taiwan,
#                                          3 Chinese-PRC, 4 NORSK, 5 DUTCH)
#   scripts/screenshot.sh 2 -- DEBUG      arguments after "--" go to the program
#   scripts/screenshot.sh --refused-file [0..5 ...]
#                                         docs/images/refused-file-<lang>.png: the box that
#                                         refuses a firmware file with a line too long, per
#                                         language (en es zh-TW zh-CN nb nl; all six by default)
#
# Builds the program if needed (build directory $BUILD_DIR, default "build"), runs it under
# a virtual X server (xvfb-run) and lets the program grab its own window: with
# ISDN_TA_SCREENSHOT=DIR it saves DIR/upgrade.png and DIR/settings.png once the window has
# been up for a moment, then ends. No AUTOOFF by default: the window shows the state after
# its own start-up scan (no TA attached: the port scan ends at once). The refused-file box
# is made through the automation channel (docs/automation.md): the language is chosen, a
# firmware file with a 250-character line is named, Upgrade is clicked and the box that
# opens is saved ("boxshot").
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
OUT_DIR="$ROOT/docs/images"
RUN_LIMIT_S=60

languages=()
program_args=()
refused_file=0
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; program_args=("$@"); break ;;
    --refused-file) refused_file=1 ;;
    [0-5]) languages+=("$1") ;;
    *) echo "usage: $0 [--refused-file] [LANGUAGE-INDEX 0..5 ...] [-- PROGRAM-ARGS...]" >&2; exit 2 ;;
  esac
  shift
done

for tool in xvfb-run xauth; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb xauth)" >&2; exit 1; }
done

# An up-to-date build costs nothing here; otherwise only the program is (re)built.
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target isdn-ta-tool >/dev/null
program="$BUILD_DIR/bin/isdn-ta-tool"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$OUT_DIR"

# One run of the program; $1 is the language index, or empty for the system's language.
shoot() {
  local index="$1" dir="$work/run${1:-default}" suffix="${1:+-$1}"
  mkdir -p "$dir"
  local env=(ISDN_TA_SCREENSHOT="$dir" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8)
  [ -n "$index" ] && env+=(ISDN_TA_LANGUAGE_INDEX="$index")
  if ! env "${env[@]}" timeout "$RUN_LIMIT_S" \
      xvfb-run -a -s "-screen 0 1024x768x24" "$program" "${program_args[@]}" >"$dir/log" 2>&1; then
    echo "the program did not end by itself within ${RUN_LIMIT_S}s or failed:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  local page
  for page in upgrade settings; do
    if [ ! -s "$dir/$page.png" ]; then
      echo "no $page.png was written" >&2
      cat "$dir/log" >&2
      exit 1
    fi
    cp "$dir/$page.png" "$OUT_DIR/$page$suffix.png"
    echo "$OUT_DIR/$page$suffix.png"
  done
}

# The refused-file box in language $1: the program driven line by line through its
# automation channel, each command sent once the answer to the one before has come.
language_codes=(en es zh-TW zh-CN nb nl)
shoot_refused_file() {
  local index="$1" dir="$work/refused$1" out="$OUT_DIR/refused-file-${language_codes[$1]}.png"
  mkdir -p "$dir"
  { printf 'S00600004844521B\r\n'; printf 'F%.0s' $(seq 250); printf '\r\n'; } >"$dir/firmware.abs"
  coproc TOOL {
    cd "$dir" && env ISDN_TA_AUTOMATION=1 QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 timeout "$RUN_LIMIT_S" \
      xvfb-run -a -s "-screen 0 1024x768x24" "$program" AUTOOFF 2>"$dir/log"
  }
  local line
  await() {  # reads the program's lines until one starts with $1
    while IFS= read -r -t "$RUN_LIMIT_S" line <&"${TOOL[0]}"; do
      printf '%s\n' "$line" >>"$dir/said"
      [[ "$line" == "$1"* ]] && return 0
    done
    echo "no \"$1\" from the program; it said:" >&2
    cat "$dir/said" "$dir/log" >&2
    exit 1
  }
  send() { printf '%s\n' "$1" >&"${TOOL[1]}"; }
  await ready
  # The start-up scan, skipped (AUTOOFF), ends by saying that no modem was found.
  await "box error"
  send "ok"; await "done ok"
  send "choose Language $index"; await "value Language"
  send "type Edit1 firmware.abs"; await "value Edit1"
  send "click UPGRADE"; await "box error"
  send "boxshot $out"; await "done boxshot"
  send "ok"; await "value UPGRADE"
  send "quit"
  wait "$TOOL_PID" || true
  echo "$out"
}

if [ "$refused_file" = 1 ]; then
  [ ${#languages[@]} -eq 0 ] && languages=(0 1 2 3 4 5)
  for index in "${languages[@]}"; do shoot_refused_file "$index"; done
elif [ ${#languages[@]} -eq 0 ]; then
  shoot ""
else
  for index in "${languages[@]}"; do shoot "$index"; done
fi
