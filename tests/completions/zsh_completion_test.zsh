#!/usr/bin/env zsh
# isdn-ta-cli's zsh completion, as zsh runs it: an interactive `zsh -f` on a
# pseudo-terminal (zpty) with compinit and the completion directory in $fpath; each check
# types a command line and Tab, reads the matches the completion offered, and clears the
# line. compadd is wrapped to print every match it adds (with its suffix), so the check
# sees what the menu would.
#   zsh -f zsh_completion_test.zsh COMPLETION_DIR          (run by ctest: completion_zsh)
emulate -L zsh
setopt err_return no_unset

zmodload zsh/zpty || { print "zsh/zpty is missing"; exit 1 }
completion_dir=${1:?usage: zsh_completion_test.zsh COMPLETION_DIR}
completion_dir=${completion_dir:A}
work=$(mktemp -d)
trap 'rm -rf $work' EXIT
cd $work
mkdir by-id dir
touch fw-301.s37 fw-302.s37 load4in1.s37 shop.txt
ln -s /dev/null by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
stable=$work/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0

# What the inner shell runs first.
cat > $work/setup.zsh <<EOF
PS1='' PS2='' RPS1=''
unset ${(j: :)${(k)parameters[(I)ISDN_TA_COM*]}} 2>/dev/null
export ISDN_TA_COM3=/tmp/ttyTA3 ISDN_TA_COM5=/dev/ttyUSB7
_isdn_ta_cli_stable_dir=$work/by-id
fpath=($completion_dir \$fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' insert-tab false
compadd() {
  # Calls that only ask (matches into an array, descriptions) pass on unchanged.
  if (( \${@[(I)-[OAD]*]} )); then builtin compadd "\$@"; return; fi
  local -a found suffix
  builtin compadd -O found "\$@"
  zparseopts -E S:=suffix 2>/dev/null
  local w
  for w in \$found; do print -r -- "MATCH:\$w\${suffix[2]:-}"; done
  builtin compadd "\$@"
}
# Tab completes, then marks the end of what the completion printed.
complete-and-mark() { zle complete-word; print -r -- "END-OF-MATCHES" }
zle -N complete-and-mark
bindkey '^I' complete-and-mark
bindkey '^U' kill-whole-line
# No list and no menu: nothing waits for a key between the checks.
unsetopt auto_list auto_menu list_beep beep
print -r -- "READY-\$((6 * 7))"
EOF

# compinit takes seconds on a busy machine: one shell serves every check.
zpty z zsh -f -i
zpty -w z "source $work/setup.zsh"
zpty -r -m z ready '*READY-42*'


failures=0
# check LINE EXPECTED...: the matches offered after LINE and Tab must be EXPECTED (any order).
check() {
  local input=$1; shift
  local out=''
  zpty -w -n z "$input"$'\t'
  zpty -r -m z out '*END-OF-MATCHES*' || true
  zpty -w -n z $'\C-u'
  local -a got want
  out=${out//$'\r'/}
  got=(${(ou)${(M)${(f)${out//MATCH:/$'\n'MATCH:}}:#MATCH:*}#MATCH:})
  want=(${(ou)@})
  if [[ "${(j:|:)got}" != "${(j:|:)want}" ]]; then
    (( failures += 1 ))
    print -r -- "FAILED: $input"
    print -r -- "  expected: $want"
    print -r -- "  got:      $got"
  fi
}

all_commands=(ports detect read write upgrade help)
ports=(COM{1..8} /tmp/ttyTA3 /dev/ttyUSB7 $stable)

# ---- commands and options
check 'isdn-ta-cli ' $all_commands
check 'isdn-ta-cli up' upgrade
check 'isdn-ta-cli --json ' $all_commands
check 'isdn-ta-cli --log x.log r' read
check 'isdn-ta-cli write --n' --no-verify --no-progress
check 'isdn-ta-cli upgrade --f' --file --force
check 'isdn-ta-cli upgrade --e' --expect-version
check 'isdn-ta-cli upgrade --k' --keep-settings
check 'isdn-ta-cli write --k'
check 'isdn-ta-cli read --n' --no-progress
check 'isdn-ta-cli read --d'
check 'isdn-ta-cli help ' $all_commands

# ---- setting names after --set, as NAME=
check 'isdn-ta-cli write COM1 --set ms' msn1= msn2= msn3= msn4=
check 'isdn-ta-cli write --set=c' country-type= codec= call-type=

# ---- files and --type
check 'isdn-ta-cli upgrade --file fw' fw-301.s37 fw-302.s37
check 'isdn-ta-cli upgrade -f lo' load4in1.s37
check 'isdn-ta-cli write --from sh' shop.txt
check 'isdn-ta-cli upgrade --type ' 1 2 3 4

# ---- ports
check 'isdn-ta-cli detect ' $ports
check 'isdn-ta-cli read com' COM{1..8}
check 'isdn-ta-cli upgrade --file fw-301.s37 /tmp/ttyT' /tmp/ttyTA3
# ports takes no PORT: only the options are left.
check 'isdn-ta-cli ports ' -h --help -j --json -q --quiet -v --verbose --no-progress --log --version

zpty -d z
if (( failures )); then
  print "$failures completion check(s) failed"
  exit 1
fi
print "all zsh completion checks passed"
