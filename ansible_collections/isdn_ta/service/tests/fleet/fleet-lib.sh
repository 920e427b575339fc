# shellcheck shell=bash
# A fleet on this machine for the integration tests (run.sh) and the fleet bench
# (bench/ansible_fleet_bench.sh), which source this file: PCs that are Ansible hosts, the
# first reached over SSH through an sshd of its own on 127.0.0.1, the others with the local
# connection, each with ta-sim TAs on pseudo-terminals mapped to its COM slots
# (ISDN_TA_COM<n>). Everything lives in one temporary folder, removed with every process
# started here when the shell exits.
#
#   fleet_init BIN_DIR        the folder of isdn-ta-cli, ta-sim and make-firmware
#   fleet_start_sshd
#   fleet_start_ta PC N [TA-SIM OPTION...]   COM<N> of PC, trace in $fleet/pc/PC/taN.log
#   fleet_stop_ta PC N
#   fleet_inventory [SITE:PC...]             $fleet/inventory.yml (first PC over SSH)
#   fleet_playbook NAME PLAYBOOK [ANSIBLE-PLAYBOOK OPTION...]   output in $fleet/out/NAME.log

fleet=
fleet_bin=
fleet_python=
fleet_sshd_pid=
fleet_sshd_port=
declare -A fleet_ta_pid=()
fleet_timeout=${FLEET_PLAYBOOK_TIMEOUT:-900}

fleet_cleanup() {
  local pid
  for pid in "${fleet_ta_pid[@]}" $fleet_sshd_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${fleet_ta_pid[@]}" $fleet_sshd_pid; do
    # ta-sim and sshd end at once on SIGTERM; bounded all the same.
    timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
  done
  [ -z "$fleet" ] || rm -rf "$fleet"
}

fleet_die() {
  echo "fleet: $*" >&2
  exit 1
}

fleet_init() {
  fleet_bin=$(cd "$1" && pwd) || fleet_die "no folder $1"
  local program
  for program in isdn-ta-cli ta-sim make-firmware; do
    [ -x "$fleet_bin/$program" ] || fleet_die "$fleet_bin/$program: not built"
  done
  # The python that runs Ansible (with its yaml) also runs the modules on every PC.
  fleet_python=$(sed -n '1s/^#! *//p' "$(command -v ansible-playbook)")
  fleet=$(mktemp -d "${TMPDIR:-/tmp}/isdn-ta-fleet.XXXXXX")
  trap fleet_cleanup EXIT
  trap 'exit 130' INT TERM HUP
  mkdir -p "$fleet"/{pc,out,home,tmp,async,cp,fw}
  : > "$fleet/ansible.cfg"
}

fleet_free_port() {
  "$fleet_python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# sshd as the current user, on a free port of 127.0.0.1, with a host key, a client key and
# an authorized_keys of its own. A port taken between the pick and sshd's bind is picked
# again.
fleet_start_sshd() {
  local ssh=$fleet/ssh user
  user=$(id -un)
  mkdir -p "$ssh"
  chmod 700 "$ssh"
  ssh-keygen -q -t ed25519 -N '' -C fleet-host -f "$ssh/host_key"
  ssh-keygen -q -t ed25519 -N '' -C fleet-client -f "$ssh/client_key"
  cp "$ssh/client_key.pub" "$ssh/authorized_keys"
  # sshd run by root insists on its privilege separation folder, which only its service
  # makes (at boot, as the package's own). Made here when missing and left there: an sshd
  # of another run on this machine may be using it, and without it each new connection is
  # reset ("Missing privilege separation directory").
  if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
    mkdir -m 0755 /run/sshd 2>/dev/null || [ -d /run/sshd ]  # another run may make it first
  fi
  cat > "$ssh/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
HostKey $ssh/host_key
PidFile none
AuthorizedKeysFile $ssh/authorized_keys
AllowUsers $user
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
# The folder is the test's own, under a world-writable TMPDIR.
StrictModes no
Subsystem sftp internal-sftp
CONFIG
  for _ in 1 2 3 4 5; do
    fleet_sshd_port=$(fleet_free_port)
    /usr/sbin/sshd -D -e -f "$ssh/sshd_config" -p "$fleet_sshd_port" 2> "$ssh/sshd.log" &
    fleet_sshd_pid=$!
    echo "[127.0.0.1]:$fleet_sshd_port $(cut -d' ' -f1,2 "$ssh/host_key.pub")" > "$ssh/known_hosts"
    cat > "$ssh/ssh_config" <<CONFIG
Host *
  User $user
  IdentityFile $ssh/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $ssh/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
CONFIG

    for _ in $(seq 50); do
      if ! kill -0 "$fleet_sshd_pid" 2>/dev/null; then
        break
      fi
      if grep -q "Server listening" "$ssh/sshd.log" &&
        timeout 10 ssh -F "$ssh/ssh_config" -p "$fleet_sshd_port" 127.0.0.1 true 2>> "$ssh/ssh.log"; then
        return 0
      fi
      sleep 0.2
    done
    kill "$fleet_sshd_pid" 2>/dev/null || true
    wait "$fleet_sshd_pid" 2>/dev/null || true
    fleet_sshd_pid=
    grep -q "Address already in use" "$ssh/sshd.log" || break
  done
  cat "$ssh/sshd.log" "$ssh/ssh.log" >&2 2>/dev/null || true
  fleet_die "sshd did not come up"
}

fleet_start_ta() {
  local pc=$1 n=$2
  shift 2
  local dir=$fleet/pc/$pc
  mkdir -p "$dir"
  "$fleet_bin/ta-sim" --link "$dir/ta$n" --state "$dir/ta$n.state" --log "$dir/ta$n.log" \
    --capture "$dir/ta$n.capture" "$@" > "$dir/ta$n.out" 2>&1 &
  fleet_ta_pid[$pc/$n]=$!
  for _ in $(seq 100); do
    grep -q "^ta-sim: ready" "$dir/ta$n.out" && return 0
    kill -0 "${fleet_ta_pid[$pc/$n]}" 2>/dev/null || break
    sleep 0.1
  done
  cat "$dir/ta$n.out" >&2
  fleet_die "ta-sim of $pc COM$n did not come up"
}

# Ends a TA's ta-sim (if it still runs: one told to hang up has ended by itself).
fleet_stop_ta() {
  local pid=${fleet_ta_pid[$1/$2]}
  kill "$pid" 2>/dev/null || true
  timeout 10 tail --pid="$pid" -f /dev/null || fleet_die "ta-sim of $1 COM$2 does not end"
  unset "fleet_ta_pid[$1/$2]"
}

fleet_ta_path() {
  echo "$fleet/pc/$1/ta$2"
}

# The inventory: each SITE:PC in a group site_<SITE> of ta_pcs, the first PC over SSH,
# the others local; each PC's COM slots mapped to its TAs started so far.
fleet_inventory() {
  local inventory=$fleet/inventory.yml first=1 entry site pc n
  {
    echo "ta_pcs:"
    echo "  vars:"
    echo "    ansible_python_interpreter: $fleet_python"
    echo "    ansible_remote_tmp: $fleet/tmp/remote"
    echo "    ansible_async_dir: $fleet/async"
    echo "    isdn_ta_cli: $fleet_bin/isdn-ta-cli"
    echo "    isdn_ta_poll: 1"
    echo "  children:"
    for entry in "$@"; do
      site=${entry%%:*}
      pc=${entry#*:}
      echo "    site_${site,,}:"
      echo "      vars:"
      echo "        site: \"${FLEET_SITE_LABEL[$site]:-$site}\""
      echo "      hosts:"
      echo "        $pc:"
      if [ -n "$first" ]; then
        echo "          ansible_connection: ssh"
        echo "          ansible_host: 127.0.0.1"
        echo "          ansible_port: $fleet_sshd_port"
        echo "          ansible_ssh_common_args: -F $fleet/ssh/ssh_config"
        # No master connection left behind when the run ends.
        echo "          ansible_ssh_args: -o ControlMaster=no -o ControlPersist=no"
        first=
      else
        echo "          ansible_connection: local"
      fi
      echo "          isdn_ta_remote_dir: $fleet/pc/$pc"
      echo "          isdn_ta_ports: [$(for n in $(fleet_ta_numbers "$pc"); do printf 'COM%s, ' "$n"; done | sed 's/, $//')]"
      echo "          isdn_ta_env:"
      for n in $(fleet_ta_numbers "$pc"); do
        echo "            ISDN_TA_COM$n: $(fleet_ta_path "$pc" "$n")"
      done
    done
  } > "$inventory"
}

fleet_ta_numbers() {
  local key
  for key in "${!fleet_ta_pid[@]}"; do
    [ "${key%/*}" = "$1" ] && echo "${key#*/}"
  done | sort -n
}

# ansible-playbook with this fleet's inventory and nothing of the user's own Ansible
# setup, bounded in time; its exit status is returned.
fleet_playbook() {
  local name=$1 playbook=$2
  shift 2
  local collections
  collections=$(cd "$fleet_collection/../../.." && pwd)
  (cd "$fleet" && env HOME="$fleet/home" ANSIBLE_CONFIG="$fleet/ansible.cfg" \
    ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=false \
    ANSIBLE_LOCAL_TEMP="$fleet/tmp/local" ANSIBLE_SSH_CONTROL_PATH_DIR="$fleet/cp" \
    ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_FORKS=8 \
    timeout -k 10 "$fleet_timeout" ansible-playbook -i "$fleet/inventory.yml" "$playbook" "$@") \
    > "$fleet/out/$name.log" 2>&1
}

fleet_collection=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
declare -A FLEET_SITE_LABEL=()
