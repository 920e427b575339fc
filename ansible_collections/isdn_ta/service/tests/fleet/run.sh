#!/usr/bin/env bash
# Integration tests of isdn_ta.service: the example playbooks (../../examples) run with
# ansible-playbook against three PCs on this machine (pc-bern over SSH to an sshd of the
# test's own, pc-basel and pc-chur local), each with two ta-sim TAs on COM1 and COM2. The
# TAs' traces are the witness of what each was sent.
#   run.sh BIN_DIR      BIN_DIR: the folder of isdn-ta-cli, ta-sim and make-firmware
# Exits non-zero at the first case that fails, with the playbook's output.
# The fleet_* variables are fleet-lib.sh's, which ansible-test's shellcheck does not follow.
# shellcheck disable=SC2154,SC2034
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BIN_DIR" >&2; exit 2; }
# shellcheck source=fleet-lib.sh
. "$here/fleet-lib.sh"
fleet_init "$1"
examples=$fleet_collection/examples
firmware=$fleet/fw/fw-v301.s37
new_version="ISDN TA KPX7710 V3.01"
pcs=(pc-bern pc-basel pc-chur)

# A site name that HTML must escape, to see the report does.
FLEET_SITE_LABEL[Bern]='Bern & Thun <Nord>'
declare -A site=([pc-bern]='Bern & Thun <Nord>' [pc-basel]=Basel [pc-chur]=Chur)
declare -A version=(
  [pc-bern/1]="ISDN TA KPX7710 V2.27" [pc-bern/2]="ISDN TA KPX7710 V2.10"
  [pc-basel/1]="ISDN TA KPX7710 V2.27" [pc-basel/2]="ISDN TA KPX7710 V2.20"
  [pc-chur/1]="ISDN TA KPX7710 V2.27" [pc-chur/2]="ISDN TA KPX7710 V2.15"
)

fleet_start_sshd
# The canary's TA: it hangs up 40 lines into the transfer.
fleet_start_ta pc-bern 1 --firmware-version "${version[pc-bern/1]}" --hangup-after-lines 40
fleet_start_ta pc-bern 2 --firmware-version "${version[pc-bern/2]}"
fleet_start_ta pc-basel 1 --firmware-version "${version[pc-basel/1]}"
fleet_start_ta pc-basel 2 --firmware-version "${version[pc-basel/2]}"
fleet_start_ta pc-chur 1 --firmware-version "${version[pc-chur/1]}"
# Its new firmware comes up with the factory settings: keep_settings must give them back.
fleet_start_ta pc-chur 2 --firmware-version "${version[pc-chur/2]}" --defaults-after-upgrade
fleet_inventory Bern:pc-bern Basel:pc-basel Chur:pc-chur
"$fleet_bin/make-firmware" --lines 200 --version "$new_version" --out "$firmware" > /dev/null
tas=(pc-bern/1 pc-bern/2 pc-basel/1 pc-basel/2 pc-chur/1 pc-chur/2)
rollout_vars=(-e "isdn_ta_firmware_file=$firmware" -e isdn_ta_expect_version=V3.01 -e "fleet_dir=$fleet/report")

case_name=
last_log=
fail() {
  echo "FAIL - $case_name: $*" >&2
  [ -z "$last_log" ] || { echo "--- $last_log" >&2; cat "$fleet/out/$last_log.log" >&2; }
  exit 1
}
begin() {
  case_name=$1
  last_log=
}
pass() {
  echo "ok - $case_name"
}

# The trace lines of each TA so far: what it is sent from here on is counted after them.
declare -A mark=()
set_mark() {
  local ta
  for ta in "${tas[@]}"; do
    mark[$ta]=$(wc -l < "$fleet/pc/${ta%/*}/ta${ta#*/}.log")
  done
}
since_mark() {  # TA, extended regex: the lines of its trace since the mark that match
  tail -n "+$((mark[$1] + 1))" "$fleet/pc/${1%/*}/ta${1#*/}.log" | grep -cE -e "$2" || true
}
# Every command that changes or stores a setting (docs/ta-dialogue.md), as the trace shows
# what it received.
set_commands='rx "AT(P=|SPID[01]=|STBY=|CODEC=|&Z[IO][01]=|&N[01]|&W)'
firmware_commands='rx "ATUPG|-- transfer began'

playbook() {  # NAME PLAYBOOK OPTION...: its exit status
  last_log=$1
  fleet_playbook "$@"
}
ok_playbook() {
  playbook "$@" || fail "ansible-playbook $2 ended with status $?"
}
recap_changed() {  # LOG PC: the PC's changed= of the play recap, or "none"
  sed -n "s/^$2 *: .*changed=\([0-9]*\) .*/\1/p" "$fleet/out/$1.log" | tail -n 1 | grep . || echo none
}
task_status() {  # LOG TASK PC: what the task did on the PC (ok, changed, fatal, skipping), one per run
  awk -v task="TASK [$2]" -v pc="[$3]" '
    index($0, "TASK [") == 1 { inside = index($0, task) == 1 }
    inside && index($0, pc) { sub(/:.*/, ""); print }' "$fleet/out/$1.log"
}
read_all() {  # the settings of every TA as isdn-ta-cli reads them (all at once), in $fleet/read.json
  local ta paths=()
  for ta in "${tas[@]}"; do
    paths+=("$(fleet_ta_path "${ta%/*}" "${ta#*/}")")
  done
  "$fleet_bin/isdn-ta-cli" read --json --quiet -- "${paths[@]}" > "$fleet/read.json" 2> "$fleet/out/read.err" ||
    fail "isdn-ta-cli read of the TAs failed: $(cat "$fleet/read.json")"
}
settings_match() {  # TA...: each has the settings of its host_vars, as read_all read them
  local ta args=()
  for ta in "$@"; do
    args+=("${ta%/*}" "COM${ta#*/}" "$(fleet_ta_path "${ta%/*}" "${ta#*/}")")
  done
  "$fleet_python" "$here/fleet_check.py" settings "$examples/host_vars" "$fleet/read.json" "${args[@]}" ||
    fail "not every TA has the settings of its host_vars"
}

begin "facts: every TA's model and version"
ok_playbook facts "$examples/facts.yml"
for ta in "${tas[@]}"; do
  pc=${ta%/*}
  grep -qF "\"msg\": \"${site[$pc]} $pc COM${ta#*/}: KPX7710, ${version[$ta]}\"" "$fleet/out/facts.log" ||
    fail "no fact of $ta with ${version[$ta]}"
done
pass

begin "check mode: what would change, and nothing sent"
set_mark
ok_playbook settings-check "$examples/settings.yml" --check --diff
for pc in "${pcs[@]}"; do
  [ "$(recap_changed settings-check "$pc")" -ge 1 ] || fail "$pc: check mode shows no change to come"
done
ok_playbook rollout-check "$examples/rollout.yml" --check "${rollout_vars[@]}"
for pc in "${pcs[@]}"; do
  [ "$(task_status rollout-check "Upgrade the TAs that do not have the file's version" "$pc")" = changed ] ||
    fail "$pc: the dry run shows no TA to upgrade"
done
for ta in "${tas[@]}"; do
  [ "$(since_mark "$ta" "$set_commands")" -eq 0 ] || fail "$ta was sent a set command in check mode"
  [ "$(since_mark "$ta" "$firmware_commands")" -eq 0 ] || fail "$ta was sent firmware in check mode"
done
[ ! -e "$fleet/report/results" ] || fail "check mode kept results of a rollout"
pass

begin "settings applied, and a second run changes nothing"
set_mark
ok_playbook settings "$examples/settings.yml"
for ta in "${tas[@]}"; do
  [ "$(since_mark "$ta" 'rx "AT&W0&W1')" -eq 1 ] || fail "$ta was not written and stored once"
done
read_all
settings_match "${tas[@]}"
set_mark
ok_playbook settings-again "$examples/settings.yml"
for pc in "${pcs[@]}"; do
  [ "$(recap_changed settings-again "$pc")" = 0 ] || fail "$pc changed on the second run"
done
for ta in "${tas[@]}"; do
  [ "$(since_mark "$ta" "$set_commands")" -eq 0 ] || fail "$ta was sent a set command on the second run"
done
pass

begin "drift on one TA is set back on that TA alone"
"$fleet_bin/isdn-ta-cli" write --quiet --set=dial-standby=9 -- "$(fleet_ta_path pc-basel 2)" > /dev/null 2>&1 ||
  fail "isdn-ta-cli write of the drift failed"
set_mark
ok_playbook settings-drift "$examples/settings.yml"
[ "$(recap_changed settings-drift pc-basel)" = 1 ] || fail "pc-basel: not one change"
[ "$(recap_changed settings-drift pc-bern)" = 0 ] || fail "pc-bern changed"
[ "$(recap_changed settings-drift pc-chur)" = 0 ] || fail "pc-chur changed"
for ta in "${tas[@]}"; do
  sent=$(since_mark "$ta" "$set_commands")
  if [ "$ta" = pc-basel/2 ]; then
    [ "$sent" -gt 0 ] || fail "$ta was not set back"
  else
    [ "$sent" -eq 0 ] || fail "$ta was sent set commands, though it had not drifted"
  fi
done
read_all
settings_match "${tas[@]}"
pass

begin "canary: a line lost in the first batch stops the rollout there"
set_mark
if playbook canary "$examples/rollout.yml" "${rollout_vars[@]}"; then
  fail "the rollout went on although the canary's TA hung up"
fi
grep -qE "isdn-ta-cli failed on COM1: " "$fleet/out/canary.log" || fail "the failure does not name COM1 and its reason"
[ "$(since_mark pc-bern/1 '-- transfer began')" -eq 1 ] || fail "the canary's TA had no transfer"
kill -0 "${fleet_ta_pid[pc-bern/1]}" 2>/dev/null && fail "the canary's TA did not hang up"
for ta in pc-basel/1 pc-basel/2 pc-chur/1 pc-chur/2; do
  [ "$(since_mark "$ta" "$firmware_commands")" -eq 0 ] || fail "$ta, after the canary, was sent firmware"
done
for pc in pc-basel pc-chur; do
  [ ! -e "$fleet/report/results/$pc.json" ] || fail "$pc ran in the stopped rollout"
done
"$fleet_python" -c '
import json, sys
ports = dict((p["port"], p) for p in json.load(open(sys.argv[1]))["ports"])
assert ports["COM1"]["result"] == "failed", ports["COM1"]
assert ports["COM2"]["result"] == "succeeded", ports["COM2"]
' "$fleet/report/results/pc-bern.json" || fail "the canary's record is not COM1 failed, COM2 succeeded"
pass

# The TA is back, at its old firmware, with the settings it had stored.
fleet_stop_ta pc-bern 1
fleet_start_ta pc-bern 1 --firmware-version "${version[pc-bern/1]}"

begin "rollout through all batches, expect_version checked; keep_settings gives defaults back"
set_mark
ok_playbook rollout "$examples/rollout.yml" "${rollout_vars[@]}"
for ta in "${tas[@]}"; do
  log=$fleet/pc/${ta%/*}/ta${ta#*/}.log
  if [ "$ta" = pc-bern/2 ]; then
    # Upgraded by the canary: at the file's version, so skipped.
    [ "$(since_mark "$ta" "$firmware_commands")" -eq 0 ] || fail "$ta had the version and was sent firmware"
    continue
  fi
  [ "$(since_mark "$ta" '-- transfer ended: 200 records, 0 errors')" -eq 1 ] || fail "$ta had not one whole transfer"
  # The transfer sends each line with CR alone, as the file's lines end in CR LF.
  cmp -s <(tr -d '\n' < "$firmware") "$fleet/pc/${ta%/*}/ta${ta#*/}.capture" ||
    fail "$ta did not receive the file's lines as they are"
  sets=$(since_mark "$ta" "$set_commands")
  if [ "$ta" = pc-chur/2 ]; then
    [ "$sets" -gt 0 ] || fail "$ta came up with defaults and was not given its settings back"
  else
    [ "$sets" -eq 0 ] || fail "$ta kept its settings but was sent set commands ($log)"
  fi
done
read_all
settings_match "${tas[@]}"
"$fleet_python" -c '
import json, sys
port = [p for p in json.load(open(sys.argv[1]))["ports"] if p["port"] == "COM2"][0]
assert port["result"] == "succeeded" and port["settings_kept"] is False and port["settings_restored"], port
' "$fleet/report/results/pc-chur.json" || fail "the record of pc-chur COM2 does not say its settings were restored"
pass

begin "fleet report: a row per TA with its version and settings digest"
ok_playbook report "$examples/report.yml" -e "fleet_dir=$fleet/report"
read_all
{
  echo "["
  sep=
  for ta in "${tas[@]}"; do
    pc=${ta%/*}
    case $ta in
      pc-bern/2) last="skipped: had $new_version" ;;
      pc-chur/2) last="upgraded to $new_version, settings restored" ;;
      *) last="upgraded to $new_version, settings kept" ;;
    esac
    printf '%s{"site": "%s", "host": "%s", "port": "COM%s", "device": "%s", "last_result": "%s"}\n' \
      "$sep" "${site[$pc]}" "$pc" "${ta#*/}" "$(fleet_ta_path "$pc" "${ta#*/}")" "$last"
    sep=,
  done
  echo "]"
} > "$fleet/expected-report.json"
"$fleet_python" "$here/fleet_check.py" report "$fleet/report" "$fleet/read.json" "$fleet/expected-report.json" ||
  fail "the report is not the fleet's"
pass

begin "a second rollout changes nothing"
set_mark
ok_playbook rollout-again "$examples/rollout.yml" "${rollout_vars[@]}"
for pc in "${pcs[@]}"; do
  [ "$(recap_changed rollout-again "$pc")" = 0 ] || fail "$pc changed on the second rollout"
done
for ta in "${tas[@]}"; do
  [ "$(since_mark "$ta" "$firmware_commands|$set_commands")" -eq 0 ] || fail "$ta was sent something that changes it"
done
pass
