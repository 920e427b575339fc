#!/usr/bin/env bash
# isdn-ta-cli's bash completion, sourced and called as bash calls it: COMP_WORDS split the
# way bash splits them (at blanks, and at "=" and ":"), COMP_CWORD, then COMPREPLY.
#   bash_completion_test.sh COMPLETION_SCRIPT          (run by ctest: completion_bash)
set -u

script=${1:?usage: bash_completion_test.sh COMPLETION_SCRIPT}
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p by-id dir
touch fw-301.s37 fw-302.s37 load4in1.s37 shop.txt
ln -s /dev/null by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
unset "${!ISDN_TA_COM@}"
export ISDN_TA_COM3=/tmp/ttyTA3 ISDN_TA_COM5=/dev/ttyUSB7

# shellcheck source=/dev/null
source "$script"
_isdn_ta_cli_stable_dir=$work/by-id
stable=$work/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0

failures=0
# check "WORD WORD ... CURRENT" EXPECTED...: the words as bash hands them over (the last
# one is the word being completed, "" for a new one); COMPREPLY must be EXPECTED, in any
# order.
check() {
    local -a words
    eval "words=($1)"
    shift
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE="${words[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _isdn_ta_cli
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort)
    want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    if [[ $got != "$want" ]]; then
        failures=$((failures + 1))
        printf 'FAILED: %s\n  expected: %s\n  got:      %s\n' "${words[*]}" "$(echo $want)" "$(echo $got)"
    fi
}

all_commands=(ports detect read write upgrade help)
global=(-j --json -q --quiet -v --verbose --no-progress --log -h --help --version)
ports=(COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 /tmp/ttyTA3 /dev/ttyUSB7 "$stable")

# ---- commands and options
check 'isdn-ta-cli ""' "${all_commands[@]}"
check 'isdn-ta-cli up' upgrade
check 'isdn-ta-cli --json ""' "${all_commands[@]}"             # a global option first
check 'isdn-ta-cli --log dialogue.log r' read                   # its value is no command
check 'isdn-ta-cli -' "${global[@]}"
check 'isdn-ta-cli write -' "${global[@]}" --set --from --no-verify --dry-run
check 'isdn-ta-cli upgrade --' --json --quiet --verbose --no-progress --log --help --version \
    --file --type --dry-run --force --expect-version --keep-settings
check 'isdn-ta-cli upgrade --f' --file --force
check 'isdn-ta-cli upgrade --k' --keep-settings
check 'isdn-ta-cli write --k'                                   # an upgrade's option only
check 'isdn-ta-cli read --n' --no-progress                      # write's options are not read's
check 'isdn-ta-cli ports -' "${global[@]}"
check 'isdn-ta-cli help ""' "${all_commands[@]}"
check 'isdn-ta-cli help write ""'

# ---- setting names after --set, as NAME=
check 'isdn-ta-cli write COM1 --set ""' country-type= spid1= spid2= dial-standby= codec= call-type= \
    msn1= sad1= msn2= sad2= msn3= sad3= msn4= sad4=
check 'isdn-ta-cli write --set ms' msn1= msn2= msn3= msn4=
check 'isdn-ta-cli write --set c' country-type= codec= call-type=
check 'isdn-ta-cli write --set codec = ""'                      # the value is the user's
check 'isdn-ta-cli write --set codec = G'
check 'isdn-ta-cli write --set msn1 = 555 ""' "${ports[@]}"     # after a whole --set: ports

# ---- files and --type
check 'isdn-ta-cli upgrade --file fw' fw-301.s37 fw-302.s37
check 'isdn-ta-cli upgrade -f fw-30' fw-301.s37 fw-302.s37
check 'isdn-ta-cli upgrade --i'                              # no INIT file: the upgrade sends none
check 'isdn-ta-cli write --from sh' shop.txt
check 'isdn-ta-cli --log d' dir
check 'isdn-ta-cli upgrade --file = fw-3' fw-301.s37 fw-302.s37    # --file=fw-3
check 'isdn-ta-cli upgrade --type ""' 1 2 3 4
check 'isdn-ta-cli upgrade --type = ""' 1 2 3 4
check 'isdn-ta-cli upgrade --expect-version ""'

# ---- ports: COM1..COM8, the port map's variables, the stable names, device paths
check 'isdn-ta-cli detect ""' "${ports[@]}"
check 'isdn-ta-cli read com' COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8
check 'isdn-ta-cli upgrade --file fw-301.s37 COM' COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8
check 'isdn-ta-cli upgrade --file fw-301.s37 COM1 /tmp/ttyT' /tmp/ttyTA3
check "isdn-ta-cli detect $work/by-id/usb" "$stable"
check "isdn-ta-cli detect ./fw-30" ./fw-301.s37 ./fw-302.s37          # any path
check 'isdn-ta-cli ports ""'                                    # takes no port
check 'isdn-ta-cli read -- -' 
unset ISDN_TA_COM3 ISDN_TA_COM5
check 'isdn-ta-cli detect ""' COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 "$stable"

# A stable name with ":" in it reaches bash as three words; the reply is what follows the
# last ":".
ln -s /dev/null "by-id/pci-0000:00:14.0-usb-0:1:1.0-port0"
check "isdn-ta-cli detect $work/by-id/pci-0000 : 00 : 14.0-usb-0 : 1 : 1." 1.0-port0

if ((failures)); then
    echo "$failures completion check(s) failed"
    exit 1
fi
echo "all bash completion checks passed"
