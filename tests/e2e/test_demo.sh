# scripts/demo.sh on the binaries already built (SKIP_BUILD=1): the whole example runs and
# ends with status 0, and its key steps show.
source "$(dirname "$0")/lib.sh"
e2e_init

begin_test "the demo runs to its end"
# The demo's temporary directory goes inside the suite's, which the exit removes.
run_cmd env SKIP_BUILD=1 TMPDIR="$E2E_WORK" ORVEX_BIN="${ORVEX_BIN:?}" ORVEX_SERVICE="${ORVEX_SERVICE:?}" \
  timeout -k 5 900 bash "${ORVEX_SOURCE_DIR:-$E2E_LIB_DIR/../..}/scripts/demo.sh"
assert_status 0
for line in \
  "Successfully added 'orvex-sample-1.0.0' to Orvex updates." \
  "Successfully completed merging files." \
  "Conflicts are found in the above file(s)." \
  "orvex-update: successfully merged resolved conflicts." \
  "orvex-update: Successfully completed dry run with 0 conflicts." \
  "The demo finished successfully."; do
  assert_contains "$LAST_OUT" "$line" "shows: $line"
done
assert_not_contains "$LAST_OUT$LAST_ERR" "FAILED" "no failed step"
assert_eq "" "$(ls "$E2E_WORK" | grep '^orvex-demo\.')" "the demo cleaned up after itself"
assert_eq "" "$(pgrep -f -- "--catalog $E2E_WORK/orvex-demo")" "the demo stopped its service"

e2e_finish
