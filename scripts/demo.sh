#!/usr/bin/env bash
# The tool's main job against the TA simulator: installs what is needed, builds, starts
# ta-sim on a pseudo-terminal mapped to COM1, and runs the program, which finds the
# simulated TA and fills the TA SETTING page.
#   scripts/demo.sh             with a display: the window, for you to use; without one:
#                               runs under Xvfb and saves screenshots to build/demo/
#   scripts/demo.sh --upgrade   also upgrades the simulated TA with a sample firmware file
#                               (unattended, under Xvfb when there is no display)
# The work tree stays as it was: pictures go under build/ and the simulator's folder is
# removed at the end. The pictures in docs/images/demo/ are documentation and are updated
# by hand from build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

upgrade=0
[ "${1:-}" = "--upgrade" ] && upgrade=1

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target isdn-ta-tool ta-sim samples

work=$(mktemp -d "${TMPDIR:-/tmp}/isdn-ta-demo.XXXXXX")
sim_pid=
tool_pid=
cleanup() {
  for pid in $tool_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  # The simulator's log outlives its folder, for a look at the dialogue afterwards.
  if [ -f "$work/ta-sim.log" ]; then mkdir -p build/demo; cp "$work/ta-sim.log" build/demo/; fi
  rm -rf "$work"
}
trap cleanup EXIT
link=$work/ttyTA
build/bin/ta-sim --link "$link" --state "$work/ta-state" --log "$work/ta-sim.log" > "$work/ta-sim.out" &
sim_pid=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "ta-sim did not start" >&2; exit 1; }
echo "TA simulator on $link (mapped to COM1); its log will be in build/demo/ta-sim.log"
export ISDN_TA_COM1=$link

if [ -n "${DISPLAY:-}" ] && [ $upgrade -eq 0 ]; then
  build/bin/isdn-ta-tool "$@"
  exit 0
fi

# Unattended: drive the program through its automation channel.
shots=$root/build/demo
mkdir -p "$shots"
runner=()
[ -z "${DISPLAY:-}" ] && runner=(xvfb-run -a -s "-screen 0 1024x768x24")
export ISDN_TA_AUTOMATION=1
coproc TOOL { "${runner[@]}" build/bin/isdn-ta-tool; }
tool_pid=$TOOL_PID
tool_in=${TOOL[1]}
tool_out=${TOOL[0]}

expect() {  # waits for a line of the program's output that contains $1 (limit $2 s)
  local line deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if IFS= read -r -t 1 line <&"$tool_out"; then
      echo "  | $line"
      case "$line" in *"$1"*) return 0 ;; esac
    fi
  done
  echo "timed out waiting for: $1" >&2
  return 1
}
send() { echo "$1" >&"$tool_in"; }

expect "ready" 30
expect "status Select COM PORT and FILE" 60
send "get Panel7"; expect "value Panel7" 5
send "page TabUpGrade 1"; expect "value TabUpGrade" 5
send "shot $shots/settings.png"; expect "done shot" 10
send "page TabUpGrade 0"; expect "value TabUpGrade" 5
send "shot $shots/upgrade-found.png"; expect "done shot" 10
if [ $upgrade -eq 1 ]; then
  send "type Edit1 $root/build/tests/samples/fw-small.s37"; expect "value Edit1" 5
  send "click UPGRADE"; expect "value UPGRADE" 5
  expect "status Upgrade over . Thank you !!" 120
  send "get Panel9"; expect "value Panel9" 5
  send "shot $shots/upgrade-done.png"; expect "done shot" 10
fi
send "quit"
wait "$tool_pid" 2>/dev/null || true
tool_pid=
echo "Screenshots in $shots"
