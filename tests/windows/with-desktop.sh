#!/bin/sh
# Runs a command while wine's desktop process is up, started here and held by nobody's pipe.
#   with-desktop.sh WINDOWS_BUILD COMMAND [ARGUMENTS...]
# WINDOWS_BUILD is the Windows build directory (its wine-run and one of its window programs
# start the desktop); WINEPREFIX and DISPLAY are those of the caller. Exits with COMMAND's
# status.
#
# Why: wine starts its desktop process (explorer.exe /desktop) for the first program that
# needs a window and hands it that program's standard error. The desktop then lives until
# no program has used it for a second or two. Under ctest, whose tests follow each other
# without such a gap, the test that happened to start it cannot end: its output pipe stays
# open in the desktop process until the last test is done. At 15 jobs that made the first
# window test last as long as the whole step (25 s); on two cores the step is longer than a
# test's timeout, and that test timed out after printing that it passed.
# Here the desktop is started first by a program whose output goes nowhere, and a wine
# program that waits (cmd's pause, on a pipe nobody writes to) keeps it in use until the
# command has ended. Then the desktop closes as it would after any program.
set -eu
build=$1
shift
wine_run=$build/wine-run
starter=$build/bin/controls_test.exe  # a window program: its QApplication needs the desktop
for needed in "$wine_run" "$starter"; do
  [ -e "$needed" ] || { echo "with-desktop.sh: $needed is missing" >&2; exit 2; }
done

[ -n "${DISPLAY:-}" ] || { echo "with-desktop.sh: no X display (DISPLAY is not set)" >&2; exit 2; }

# A desktop takes the display its starter had, for good. One of this prefix still closing
# (started by a program that had no display: wineboot's, the build's) would be held instead
# and give every window test no driver at all, so that one is let go first: a desktop that
# nobody uses closes within a few seconds.
prefix=${WINEPREFIX:-$build/wine}
# Whether a wine program of this prefix runs whose command line (its Windows one, once wine
# has set it up) holds the given words.
runs_in_prefix() {
  for process in /proc/[0-9]*; do
    case $(tr '\0' ' ' 2>/dev/null <"$process/cmdline") in
      *"$1"*)
        tr '\0' '\n' 2>/dev/null <"$process/environ" | grep -qxF "WINEPREFIX=$prefix" && return 0 ;;
    esac
  done
  return 1
}
desktop_of_prefix_runs() { runs_in_prefix 'explorer.exe /desktop'; }
waited=0
while desktop_of_prefix_runs; do
  if [ $waited -ge 300 ]; then
    echo "with-desktop.sh: wine's desktop process of $prefix is still up after 60 s" >&2
    exit 1
  fi
  sleep 0.2
  waited=$((waited + 1))
done

fifo=$(mktemp -u "${TMPDIR:-/tmp}/wine-desktop.XXXXXX")
mkfifo "$fifo"
# The writer keeps the pause waiting; when it goes, the pause reads the end and cmd exits.
sleep 2147483647 >"$fifo" &
writer=$!
"$wine_run" cmd.exe /c pause <"$fifo" >/dev/null 2>&1 &
holder=$!
release() {
  kill "$writer" 2>/dev/null || true
  # cmd ends at once on the end of its input; a wine that does not let it go is stopped.
  tries=0
  while kill -0 "$holder" 2>/dev/null && [ $tries -lt 50 ]; do
    sleep 0.2
    tries=$((tries + 1))
  done
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  rm -f "$fifo"
}
trap release EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The holder must be using the desktop before the starter is done, or the desktop closes
# behind it: it is once wine has set it up and it shows its Windows name.
waited=0
until runs_in_prefix 'cmd.exe /c pause'; do
  if [ $waited -ge 300 ] || ! kill -0 "$holder" 2>/dev/null; then
    echo "with-desktop.sh: the program that keeps wine's desktop in use did not start" >&2
    exit 1
  fi
  sleep 0.2
  waited=$((waited + 1))
done

# The starter waits for the desktop to be ready before it lists its tests and ends. Wine
# says there when the desktop it got cannot draw on the display; the window tests would
# then run without windows, so that ends here.
said=$(mktemp "${TMPDIR:-/tmp}/wine-desktop-start.XXXXXX")
if ! "$wine_run" "$starter" --gtest_list_tests </dev/null >/dev/null 2>"$said"; then
  echo "with-desktop.sh: $starter did not run under wine:" >&2
  cat "$said" >&2
  rm -f "$said"
  exit 1
fi
if grep -q nodrv_CreateWindow "$said"; then
  echo "with-desktop.sh: wine's desktop has no driver for the display $DISPLAY:" >&2
  cat "$said" >&2
  rm -f "$said"
  exit 1
fi
rm -f "$said"
# A desktop nobody holds closes within a couple of seconds: it must still be there.
sleep 3
desktop_of_prefix_runs || { echo "with-desktop.sh: wine's desktop did not stay up" >&2; exit 1; }

status=0
"$@" || status=$?
exit $status
