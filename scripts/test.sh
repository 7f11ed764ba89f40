#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test through ctest; then runs the tests again
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and each fuzz
# target for a few seconds (build-fuzz/, scripts/fuzz.sh).
#
# ORVEX_SANITIZE_TESTS  which tests run in the sanitizer build: "all" (default), "some" (every
#                       unit test and the end-to-end suites named in SANITIZE_E2E below, for
#                       a shorter run), or "none"
# ORVEX_FUZZ_SECONDS    seconds per fuzz target (default 10; 0 skips the fuzz targets)
# Arguments are passed to the first ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")

# The end-to-end suites of "some": a whole run with its revert, continuation and
# self-update, the hostile inputs and the interruptions.
SANITIZE_E2E='^e2e\.test_(whole_run|faults_hostile|faults_interrupt)$'
case ${ORVEX_SANITIZE_TESTS:-all} in
  none) ;;
  all | some)
    cmake -S . -B build-asan -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-asan -j"$(nproc)"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    if [ "${ORVEX_SANITIZE_TESTS:-all}" = all ]; then
      (cd build-asan && ctest --output-on-failure -j"$(nproc)")
    else
      (cd build-asan && ctest --output-on-failure -j"$(nproc)" -E '^e2e\.' &&
        ctest --output-on-failure -j"$(nproc)" -R "$SANITIZE_E2E")
    fi
    ;;
  *)
    echo "ORVEX_SANITIZE_TESTS must be all, some or none" >&2
    exit 2
    ;;
esac

if [ "${ORVEX_FUZZ_SECONDS:-10}" -gt 0 ]; then
  bash scripts/fuzz.sh "${ORVEX_FUZZ_SECONDS:-10}"
fi
