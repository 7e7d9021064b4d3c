#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer, ASan and UBSan
# and runs them side by side for the given seconds each (default 60), from
# the seeds the tests write and tests/fuzz/regressions. Corpora grow in
# <build-dir>/corpus/<target>;
# a crash, a leak or a broken property ends with a non-zero status, the
# input in <build-dir>/findings/ and the target's output on stderr.
#   scripts/fuzz.sh [seconds] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$root/build-fuzz}
targets=(core_load handle_load run)
# clang and its libFuzzer runtime.
bash "$root/scripts/setup.sh" clang libclang-rt-dev
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_SANITIZE=address,undefined -DVORN_BUILD_BENCH=OFF -DVORN_BUILD_EXAMPLES=OFF
cmake --build "$build" -j"$(nproc)" --target vorn_fuzz_seeds "${targets[@]/#/vorn_fuzz_}"
# Writes the seeds and runs them and the regression inputs once.
(cd "$build" && ctest --output-on-failure --timeout 300 -R '^fuzz\.')
mkdir -p "$build/findings"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/vorn_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$build/tests/fuzz/seeds" "$root/tests/fuzz/regressions" \
    >"$build/fuzz-$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: $(grep -E '^Done [0-9]+ runs' "$build/fuzz-${targets[$i]}.log")"
  else
    status=1
    echo "fuzz ${targets[$i]}: finding" >&2
    tail -n 60 "$build/fuzz-${targets[$i]}.log" >&2
  fi
done
exit $status
