# Start-up through the binary: the first run in a product layout, the version report,
# the verbose identity lines, flag errors and the exclusive modes. No service is needed.
source "$(dirname "$0")/lib.sh"
e2e_init

BANNER=$'\n-------------- Welcome to Orvex In-place Updates --------------\n\nNOTE: Orvex In-place updates will be decommissioned on the 7th August 2021. Please use the new Orvex Update Tool orvex-update-tool hereon. For more information, visit https://docs.orvex.com/update-tool\n\n'
VERSION_LINES=$'orvex-update version: 1.2.15\nRelease date: 2022-06-13 09:39:57 UTC\nOS\\Arch: linux\\amd64\n'

begin_test "version on a fresh product creates the tool home and config.yaml"
make_product "$E2E_WORK/p1" orvexmx-3.2.0
run_tool --version
assert_status 0
assert_eq "" "$TOOL_ERR" "nothing on stderr"
case "$(cat "$TOOL_OUT_FILE")" in
  "$BANNER$VERSION_LINES"Compiler:\ GNU\ *) e2e_pass "banner, notice and version report" ;;
  *) e2e_fail "unexpected output: $(cat "$TOOL_OUT_FILE")" ;;
esac
for d in "" /products /backup /updates; do assert_file_exists "$TEST_HOME/.orvex-updates$d"; done
CONFIG=$E2E_WORK/p1/updates/config.yaml
assert_eq 600 "$(stat -c %a "$CONFIG")" "config.yaml is private"
assert_contains "$(cat "$CONFIG")" "active.prod: $E2E_WORK/p1" "active product recorded"
assert_contains "$(cat "$CONFIG")" "orvex.updates: $TEST_HOME/.orvex-updates" "tool home recorded"
assert_contains "$(cat "$CONFIG")" $'repositories:\n  orvex:\n    enabled: true\n    name: Orvex Update Repository' "default repository"
UUID=$(sed -n 's/^uuid: //p' "$CONFIG")
[[ $UUID =~ ^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$ ]] && e2e_pass "v4 uuid" || e2e_fail "uuid $UUID"

begin_test "a moved product gets active.prod rewritten, the uuid kept"
mv "$E2E_WORK/p1" "$E2E_WORK/p1-moved"
make_product "$E2E_WORK/p1-moved" orvexmx-3.2.0
run_tool --version
assert_status 0
assert_contains "$(cat "$E2E_WORK/p1-moved/updates/config.yaml")" "active.prod: $E2E_WORK/p1-moved" "rewritten"
assert_eq "$UUID" "$(sed -n 's/^uuid: //p' "$E2E_WORK/p1-moved/updates/config.yaml")" "same installation"

begin_test "verbose identity lines come first on stderr"
run_tool -v --version
assert_status 0
mapfile -t LINES <"$TOOL_ERR_FILE"
assert_eq "orvex-update version: 1.2.15" "${LINES[0]}" "version line"
[[ ${LINES[1]} =~ ^Executed\ orvex-update\ on\ [A-Z][a-z]{2},\ [0-9]{2}\ [A-Z][a-z]{2}\ [0-9]{4}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ [A-Z]+$ ]] &&
  e2e_pass "RFC 1123 time" || e2e_fail "time line: ${LINES[1]}"
assert_eq "Active Products Directory :  $E2E_WORK/p1-moved" "${LINES[2]}" "active product line"

begin_test "layout failures"
mkdir -p "$E2E_WORK/p2/bin" && cp "$ORVEX_BIN" "$E2E_WORK/p2/bin/orvex-update"
PRODUCT_DIR=$E2E_WORK/p2 run_tool --version
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: cannot determine the updates directory.\n'
assert_eq "" "$TOOL_OUT" "no version line"
mkdir -p "$E2E_WORK/p2/updates"
PRODUCT_DIR=$E2E_WORK/p2 run_tool --version
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: unable to identify the product.\n'

begin_test "a config.yaml that is not YAML, or invalid"
make_product "$E2E_WORK/p3" orvexmx-3.2.0
printf 'repositories: [oops\n' >"$E2E_WORK/p3/updates/config.yaml"
run_tool --version
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to load in-place configuration from '$E2E_WORK/p3/updates/config.yaml'. reason: " "decoder error"
printf 'repositories:\n  a:\n    enabled: false\n' >"$E2E_WORK/p3/updates/config.yaml"
run_tool --version
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: no enabled repository found in \'updates/config.yaml\'. At leaset one repository should be enabled.\n'

begin_test "flag errors"
PRODUCT_DIR=$E2E_WORK/p1-moved
run_tool -t soon
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: cannot execute application reason: " "error line"
run_tool --no-such-flag
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: cannot execute application reason: " "unknown flag"
run_tool --version extra positional words
assert_status 0

begin_test "too many flags"
for pair in "--continue --revert" "--continue --version" "--continue --dry-run" "--revert --version" \
  "--revert --dry-run" "--version --dry-run"; do
  run_tool $pair
  assert_status 1
  assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: too many flags.\n'
  assert_eq "${BANNER}x" "$(cat "$TOOL_OUT_FILE"; printf x)" "$pair: banner only"
done

e2e_finish
