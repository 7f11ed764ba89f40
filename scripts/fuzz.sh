#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGET names such as patch-text or unzip (default:
# every fuzz/fuzz_*.cpp). Each run starts from the seeds in fuzz/corpus/<target>/ (kept in
# the repository: small hand-made inputs and every input that once found a fault) and
# writes what it discovers to a scratch corpus, never into the repository. An input that
# crashes a target is kept in build-fuzz/artifacts/<target>/ and the script fails; add it
# to fuzz/corpus/<target>/ as a regression seed once the fault is fixed.
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (build jobs, default nproc),
# FUZZ_NO_BUILD=1 to use the build as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
SECONDS_PER_TARGET=${1:-60}
shift || true
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}

if [ "$#" -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=()
  for f in fuzz/fuzz_*.cpp; do
    n=$(basename "$f" .cpp)
    n=${n#fuzz_}
    TARGETS+=("${n//_/-}")
  done
fi

if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DORVEX_FUZZ=ON -DORVEX_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  build_targets=()
  for t in "${TARGETS[@]}"; do build_targets+=(--target "fuzz-$t"); done
  cmake --build "$BUILD" -j"${FUZZ_JOBS:-$(nproc)}" "${build_targets[@]}"
fi

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/orvex-fuzz.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
printf '%-14s %8s %10s %8s  %s\n' target seconds runs corpus outcome
for t in "${TARGETS[@]}"; do
  bin=$BUILD/fuzz-$t
  seeds=$SRC/fuzz/corpus/$t
  work=$SCRATCH/$t
  artifacts=$BUILD/artifacts/$t
  mkdir -p "$work" "$artifacts" "$seeds"
  log=$SCRATCH/$t.log
  status=0
  "$bin" -max_total_time="$SECONDS_PER_TARGET" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  size=$(find "$work" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    outcome=ok
  else
    outcome="FAILED (status $status): $(ls -t "$artifacts" | head -1)"
    failed+=("$t")
    mkdir -p "$BUILD/logs" && cp "$log" "$BUILD/logs/$t.log"
    grep -a -E "ERROR|runtime error|fuzz property|SUMMARY|^    #[0-9]" "$log" | head -30 | sed 's/^/    /'
  fi
  printf '%-14s %8s %10s %8s  %s\n' "$t" "$SECONDS_PER_TARGET" "${runs:-?}" "$size" "$outcome"
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $BUILD/artifacts/, logs in $BUILD/logs/)"
  exit 1
fi
