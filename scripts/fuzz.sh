#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UBSan on) into
# build-fuzz/ and runs each for a given time, a few at once, at the lowest priority:
#   bash scripts/fuzz.sh [seconds per target (600)] [targets at once (6)] [target ...]
# Each target starts from its seeds and regression inputs; what it learns goes to
# build-fuzz/corpus/<target>, a faulting input to build-fuzz/findings/<target>/ (add it to
# fuzzing/regression/<target>/ once fixed). The report gives the executions per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
parallel=${2:-6}
shift 2 || shift $# || true
bash scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKESTROVA_FUZZ=ON -DKESTROVA_SANITIZE=ON \
  -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF -DKESTROVA_QT=OFF >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n '/^set(fuzz_targets/,/)/p' fuzzing/CMakeLists.txt |
    sed -e 's/set(fuzz_targets//' -e 's/)//' | xargs -n1)
fi
cmake --build build-fuzz --parallel 3 --target "${targets[@]/%/_fuzz}"

run_one() {
  local name=$1
  # Absolute paths: the targets work in a temporary folder of their own.
  local corpus=$PWD/build-fuzz/corpus/$name findings=$PWD/build-fuzz/findings/$name
  mkdir -p "$corpus" "$findings"
  local seeds=("$PWD"/fuzzing/corpus/"$name")
  [ -d fuzzing/regression/"$name" ] && seeds+=("$PWD"/fuzzing/regression/"$name")
  # A run that libFuzzer ends leaves the target's working folder behind: it goes to a
  # temporary folder of the run, removed at its end.
  local scratch=$PWD/build-fuzz/tmp/$name
  mkdir -p "$scratch"
  TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n 19 build-fuzz/fuzzing/"$name"_fuzz "$corpus" "${seeds[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$findings/" -close_fd_mask=1 -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    >build-fuzz/"$name".log 2>&1 || true
  rm -rf "$scratch"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

# Findings: crashes, leaks, timeouts and memory exhaustion. Slow units (over 10 s, kept by
# libFuzzer for information) are counted apart with the slowest time.
printf '%-20s %12s %8s %9s %s\n' target executions exec/s findings 'slow units (slowest s)'
for name in "${targets[@]}"; do
  log=build-fuzz/$name.log
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  slowest=$(grep -o 'stat::slowest_unit_time_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  found=$(find build-fuzz/findings/"$name" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find build-fuzz/findings/"$name" -type f -name 'slow-unit-*' | wc -l)
  printf '%-20s %12s %8s %9s %s\n' "$name" "$runs" "$rate" "$found" "$slow ($slowest)"
done
