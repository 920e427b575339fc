#!/usr/bin/env bash
# Tests of the Ansible collection isdn_ta.service (ansible_collections/isdn_ta/service), on
# the Debian python that runs ansible-test. Installs what it needs with
# scripts/install-deps.sh; exits non-zero when a test fails.
#   scripts/ansible-tests.sh [all [BIN_DIR]]   all of the below
#   scripts/ansible-tests.sh sanity     ansible-test sanity (every test that runs without
#                                       a container: pslint has no PowerShell to check)
#   scripts/ansible-tests.sh units      ansible-test units (tests/unit of the collection)
#   scripts/ansible-tests.sh lint       ansible-lint, ansible-galaxy collection build, and
#                                       the collection's version against the project's
#   scripts/ansible-tests.sh integration [BIN_DIR]
#                                       the example playbooks with ansible-playbook against
#                                       ta-sim TAs on three hosts of this machine, one over
#                                       SSH (tests/fleet/run.sh); BIN_DIR holds the built
#                                       isdn-ta-cli, ta-sim and make-firmware (default
#                                       build/bin, as scripts/test.sh builds them)
#
# ansible-test gives each sanity test that needs Python packages a virtual environment of
# its own and installs its pinned requirements there from PyPI. Without PyPI, this script
# makes those environments beforehand, where ansible-test looks for them, on the Debian
# packages of the same tools (pylint, pycodestyle, yamllint, voluptuous, ...), so their
# versions are Debian 12's rather than ansible-test's pins. The unit tests run on that
# python with its pytest (--requirements-mode skip), four workers. What ansible-test keeps
# between runs goes to a temporary HOME; it and the collection's tests/output are removed
# at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh \
  ansible-core ansible-lint python3-venv \
  pylint pycodestyle yamllint python3-voluptuous shellcheck \
  python3-pytest python3-pytest-xdist python3-pytest-forked python3-pytest-mock \
  openssh-server openssh-client

which=${1:-all}
bin_dir=${2:-build/bin}
case $which in
  all | sanity | units | lint | integration) ;;
  *) echo "usage: $0 [all|sanity|units|lint|integration] [BIN_DIR]" >&2; exit 2 ;;
esac
collection=ansible_collections/isdn_ta/service

# The python ansible-test runs on: the one with the packages above.
python=$(sed -n '1s/^#! *//p' "$(command -v ansible-test)")
python_version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')

home=$(mktemp -d "${TMPDIR:-/tmp}/ansible-tests.XXXXXX")
trap 'rm -rf "$home" "$collection/tests/output"' EXIT

# Each sanity test's environment under ansible-test's own name for it (a hash of the pip
# commands it would run), made on the system's packages, with the marker that says it is
# complete.
make_sanity_venvs() {
  local venvs venv
  venvs=$(HOME=$home "$python" - "$python" "$python_version" <<'EOF'
import os
import sys

from ansible_test._internal.commands.sanity import hash_pip_commands
from ansible_test._internal.host_configs import NativePythonConfig
from ansible_test._internal.python_requirements import collect_requirements

python = NativePythonConfig(version=sys.argv[2], path=sys.argv[1])
for name in ('ansible-doc', 'import', 'import.plugin', 'pep8', 'pylint', 'runtime-metadata',
             'validate-modules', 'yamllint'):
    commands = collect_requirements(python=python, controller=True, virtualenv=False, command=None,
                                    ansible=False, cryptography=False, coverage=False,
                                    minimize=name.startswith('import.'), sanity=name)
    print(os.path.expanduser(os.path.join('~/.ansible/test/venv', 'sanity.' + name, python.version,
                                          hash_pip_commands(commands))))
EOF
  )
  for venv in $venvs; do
    "$python" -m venv --system-site-packages --without-pip "$venv"
    "$venv/bin/python" -c 'import yaml; print("true" if yaml.__with_libyaml__ else "false")' > "$venv/meta.yaml.json"
    echo '[]' > "$venv/meta.install.json"
    touch "$venv/marker.txt"
  done
}

ansible_test() {
  (cd "$collection" && HOME=$home nice -n 10 ansible-test "$@" \
    --python "$python_version" --python-interpreter "$python" --color no)
}

# galaxy.yml's version is the project's, with the patch number a collection needs.
check_version() {
  local project galaxy
  project=$(sed -n 's/^project(isdn-ta-tool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  galaxy=$(sed -n 's/^version: *//p' "$collection/galaxy.yml")
  [ "$project" = "${galaxy%.0}" ] || [ "$project" = "$galaxy" ] || {
    echo "$collection/galaxy.yml: version $galaxy, but the project is $project" >&2
    return 1
  }
}

lint() {
  check_version
  # The example playbooks name the collection's modules: its checkout is the collection
  # they find (ansible_collections/ at the top of the repository).
  (cd "$collection" && HOME=$home ANSIBLE_COLLECTIONS_PATH=$PWD/../../.. \
    nice -n 10 ansible-lint --offline --nocolor)
  (cd "$collection" && HOME=$home ansible-galaxy collection build --output-path "$home/build")
}

status=0
if [ "$which" = all ] || [ "$which" = sanity ]; then
  make_sanity_venvs
  ansible_test sanity || status=1
fi
if [ "$which" = all ] || [ "$which" = units ]; then
  ansible_test units --requirements-mode skip --num-workers 4 || status=1
fi
if [ "$which" = all ] || [ "$which" = lint ]; then
  lint || status=1
fi
if [ "$which" = all ] || [ "$which" = integration ]; then
  # Its own temporary folder (and HOME for Ansible), removed when it ends.
  nice -n 10 bash "$collection/tests/fleet/run.sh" "$bin_dir" || status=1
fi
exit $status
