#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite: a normal build, one under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build under wine
# (scripts/windows.sh), and after the normal build the tests of the Ansible collection
# (scripts/ansible-tests.sh). Warnings are errors.
#   scripts/test.sh            all three
#   scripts/test.sh normal     only the normal build (build/)
#   scripts/test.sh asan       only the sanitizer build (build-asan/)
#   scripts/test.sh windows    only the Windows build (build-win/)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
which=${1:-all}

run_suite() {  # dir, extra cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -DISDN_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

if [ "$which" = all ] || [ "$which" = normal ]; then
  run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  # The Ansible collection: sanity, unit tests, lint, and its playbooks against ta-sim with
  # the programs just built.
  bash scripts/ansible-tests.sh all build/bin
fi
if [ "$which" = all ] || [ "$which" = asan ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DISDN_SANITIZE=ON -DISDN_BUILD_BENCH=OFF
  # Every parser's fuzz target for a short while (clang, build-fuzz/).
  scripts/fuzz.sh 15
fi
if [ "$which" = all ] || [ "$which" = windows ]; then
  bash scripts/windows.sh
fi
