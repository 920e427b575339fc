#!/usr/bin/env bash
# Eight TAs upgraded over four hosts through Ansible (the collection isdn_ta.service, forks
# 8), against one TA upgraded by isdn-ta-cli alone, in the same run: wall time of each and
# their ratio (goal: at most 1.10, the rollout of a fleet costing little more than one
# upgrade). The hosts are this machine: one over SSH to an sshd of the bench's own on
# 127.0.0.1, three with the local connection, each with two ta-sim TAs on COM1 and COM2
# (the fleet of the collection's integration tests, tests/fleet/fleet-lib.sh). The firmware
# is a 4000-line file, so the transfer's pacing (16 s) and the dialogue's fixed waits
# dominate. Every port must succeed and every TA must have received the file as it is;
# else the bench says so and exits 1. Takes about three minutes.
#   bench/ansible_fleet_bench.sh [BIN_DIR]    BIN_DIR: isdn-ta-cli, ta-sim, make-firmware
#                                              (default build/bin)
# Pin it away from busy cores to time it: taskset -c 8-14 bench/ansible_fleet_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in
  -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  -*) echo "usage: $0 [BIN_DIR]" >&2; exit 2 ;;
esac
bin=${1:-$root/build/bin}
# shellcheck source-path=SCRIPTDIR/..
# shellcheck source=ansible_collections/isdn_ta/service/tests/fleet/fleet-lib.sh
. "$root/ansible_collections/isdn_ta/service/tests/fleet/fleet-lib.sh"
fleet_init "$bin"
firmware=$fleet/fw/fw-4000.s37
"$fleet_bin/make-firmware" --lines 4000 --version "ISDN TA KPX7710 V3.02" --out "$firmware" > /dev/null

fleet_start_sshd
pcs=(pc-bench1 pc-bench2 pc-bench3 pc-bench4)
for pc in "${pcs[@]}"; do
  fleet_start_ta "$pc" 1
  fleet_start_ta "$pc" 2
done
fleet_start_ta pc-alone 1
fleet_inventory Bench1:pc-bench1 Bench2:pc-bench2 Bench3:pc-bench3 Bench4:pc-bench4
cat > "$fleet/bench.yml" <<PLAYBOOK
---
- name: Upgrade every TA of the bench
  hosts: ta_pcs
  gather_facts: false
  tasks:
    - name: Upgrade
      isdn_ta.service.isdn_ta_firmware:
        ports: "{{ isdn_ta_ports }}"
        src: $firmware
        expect_version: V3.02
        cli: "{{ isdn_ta_cli }}"
      environment: "{{ isdn_ta_env }}"
PLAYBOOK

now() { date +%s.%N; }
status=0

start=$(now)
if "$fleet_bin/isdn-ta-cli" upgrade --json --quiet --file="$firmware" --expect-version=V3.02 -- \
  "$(fleet_ta_path pc-alone 1)" > "$fleet/out/alone.json" 2> "$fleet/out/alone.err"; then
  alone_note=
else
  alone_note="failed: isdn-ta-cli exited $?"
  status=1
fi
alone=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

start=$(now)
if fleet_playbook bench "$fleet/bench.yml"; then
  fleet_note=
else
  fleet_note="failed: ansible-playbook exited $? ($(grep -c '^fatal' "$fleet/out/bench.log") hosts failed)"
  status=1
fi
fleet_wall=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

# Each TA must have every line of the file as it is (sent with CR alone, the file's lines
# ending in CR LF).
for ta in pc-alone/1 "${pcs[@]/%//1}" "${pcs[@]/%//2}"; do
  if ! cmp -s <(tr -d '\n' < "$firmware") "$fleet/pc/${ta%/*}/ta${ta#*/}.capture"; then
    echo "ansible_fleet_bench: ${ta%/*} COM${ta#*/} did not receive the file as it is" >&2
    status=1
  fi
done
[ $status -eq 0 ] || { cat "$fleet/out/alone.err" "$fleet/out/bench.log" >&2; }

ratio=$(awk -v a="$fleet_wall" -v b="$alone" 'BEGIN { printf "%.3f", a / b }')
printf '%-44s %4s %6s %9s %8s  %s\n' "run" "TAs" "hosts" "wall (s)" "ratio" "note"
printf '%-44s %4d %6d %9.1f %8s  %s\n' "isdn-ta-cli upgrade, one TA" 1 1 "$alone" "1.000" "$alone_note"
printf '%-44s %4d %6d %9.1f %8s  %s\n' "ansible-playbook (forks 8, 1 SSH + 3 local)" 8 4 "$fleet_wall" \
  "$ratio" "${fleet_note:-goal <= 1.10}"
printf 'firmware: 4000 lines (%s bytes); cores: %s\n' "$(stat -c %s "$firmware")" "$(nproc)"
exit $status
