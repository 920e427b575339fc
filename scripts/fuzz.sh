#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (ASan + UBSan, in build-fuzz/) and
# runs each for SECONDS (default 10) on a copy of its seed corpus, one after the other.
# Fails on any crash, leak, sanitizer report or time-out of a single input.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 15, scripts/fuzz.sh 60 readback
# Extra libFuzzer options can be given in FUZZ_OPTIONS (e.g. FUZZ_OPTIONS=-runs=10000000).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(script_line script_row receive console readback firmware_lines command_line srecord sim_dialogue)
fi

dir=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISDN_FUZZ=ON -DISDN_WERROR=ON \
  -DBUILD_TESTING=OFF -DISDN_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# The firmware target writes every input to a temporary file: in memory it runs ~8x faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

failed=()
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/$t
  [ -d "$seeds" ] || { echo "fuzz.sh: no target $t (no $seeds)" >&2; exit 2; }
  # New inputs the run finds go to a scratch corpus, never into the repository's seeds.
  work=$dir/corpus/$t
  mkdir -p "$work" "$dir/artifacts/$t"
  echo "== $t: ${seconds}s"
  # shellcheck disable=SC2086
  if ! "$dir/fuzz/fuzz_$t" "$work" "$seeds" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t/" ${FUZZ_OPTIONS:-} 2>"$dir/$t.log"; then
    tail -n 60 "$dir/$t.log" >&2
    failed+=("$t")
  fi
  grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)" "$dir/$t.log" || true
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz.sh: FAILED: ${failed[*]} (inputs in $dir/artifacts/)" >&2
  exit 1
fi
echo "fuzz.sh: all ${#targets[@]} targets ran clean"
