# Update listing: the update level from the update logs, the check-updates ranges asked for,
# the service's refusals, and the disk space estimate of the run driver.
source "$(dirname "$0")/lib.sh"
e2e_init

mkdir -p "$E2E_WORK/dist/conf" "$E2E_WORK/u1/conf"
printf 'a=1\n' >"$E2E_WORK/dist/conf/a.properties"
printf 'a=2\n' >"$E2E_WORK/u1/conf/a.properties"
CATALOG=$E2E_WORK/catalog
# orvexmx has updates at 100 and 200; quietmx has none.
make_catalog "$CATALOG" \
  account user@example.com 's3cret' \
  product quietmx 1.0.0 "$E2E_WORK/dist" \
  product orvexmx 3.2.0 "$E2E_WORK/dist" \
  update main 0001 100 "$E2E_WORK/u1" \
  update main 0002 200 "$E2E_WORK/u1"
start_service "$CATALOG" || exit 1
LOGIN=(-u user@example.com -p s3cret)
CHECK=/api/updates/3.1.0/check-updates

# out_contains PART MESSAGE: the exact standard output of the last run, trailing newlines
# included, holds PART.
out_contains() {
  local text
  text=$(cat "$TOOL_OUT_FILE"; printf x)
  assert_contains "${text%x}" "$1" "$2"
}

# new_product NAME PATTERN [LOG...]: a product under $E2E_WORK/NAME whose updates/qex holds the
# given update logs, each recording the channel main.
new_product() {
  local name=$1 pattern=$2 log
  shift 2
  make_product "$E2E_WORK/$name" "$pattern" || exit 1
  mkdir -p "$PRODUCT_DIR/updates/qex"
  for log in "$@"; do printf 'channel: main\n' >"$PRODUCT_DIR/updates/qex/$log"; done
}

begin_test "no update logs: from the pristine level without bound"
new_product p1 quietmx-1.0.0
clear_request_log
run_tool "${LOGIN[@]}" -c main
assert_status 0
assert_eq 1 "$(request_count "$CHECK/quietmx/1.0.0/main/-1/0")" "asks for -1/0"
assert_eq 1 "$(request_count "$CHECK/")" "the count ends the run"
out_contains $'Checking updates for \'quietmx-1.0.0\' via \'main\' channel...\n\n0 update(s) available for quietmx-1.0.0 on channel main.\n' \
  "the check line and the service's message"

begin_test "logs 500 and 700: from the newest"
new_product p2 orvexmx-3.2.0 500_update 700_update
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 0
assert_eq 1 "$(request_count "$CHECK/orvexmx/3.2.0/main/700/0")" "asks for 700/0"
assert_contains "$TOOL_OUT" "0 update(s) available for orvexmx-3.2.0 on channel main." "nothing after 700"

begin_test "--timestamp 600 without logs"
new_product p3 quietmx-1.0.0
clear_request_log
run_tool "${LOGIN[@]}" -c main -t 600 -v
assert_status 0
assert_eq 1 "$(request_count "$CHECK/quietmx/1.0.0/main/-1/600")" "asks for -1/600"
assert_contains "$TOOL_ERR" $'Checking updates for product quietmx-1.0.0 within -1 and 600 \n' "the within form"

begin_test "a stray entry counts as 0"
new_product p4 quietmx-1.0.0
run_tool "${LOGIN[@]}" -c main
printf 'not a log\n' >"$PRODUCT_DIR/updates/qex/notes.txt"
clear_request_log
run_tool "${LOGIN[@]}" -v
assert_status 0
assert_eq 1 "$(request_count "$CHECK/quietmx/1.0.0/main/0/0")" "asks for 0/0"
assert_contains "$TOOL_ERR" $'Checking updates for product quietmx-1.0.0 from 0\n' "the from form"

begin_test "403 and 404: the service's message and no updates"
for status in 403 404; do
  set_faults "- endpoint: check-updates
  status: $status
  message: \"Refused with $status.\""
  run_tool "${LOGIN[@]}"
  assert_status 0 "$status ends normally"
  out_contains $'via \'main\' channel...\n\n'"Refused with $status."$'\n' "$status message printed"
  assert_eq "" "$TOOL_ERR" "$status nothing on standard error"
done
set_faults "- endpoint: check-updates
  status: 404
  not-json: true"
run_tool "${LOGIN[@]}"
assert_status 1 "an unreadable error body"
assert_eq "orvex-update: there is a problem connecting to Orvex Update, please try again
if you continue to have this problem, please report to Orvex at $ORVEX_UPDATE_SUPPORT_URL" "$TOOL_ERR" \
  "connection-problem lines"
clear_faults

begin_test "messages: an empty one still ends its line, an empty security message prints nothing"
set_faults '- endpoint: check-updates
  text: "{\"message\":\"\",\"security-message\":\"Patch now.\",\"total-updates\":0}"'
run_tool "${LOGIN[@]}"
out_contains $'via \'main\' channel...\n\n\nPatch now.\n' "empty message, then the security notice"
set_faults '- endpoint: check-updates
  text: "{\"message\":\"Nothing new.\",\"security-message\":\"\",\"total-updates\":0}"'
run_tool "${LOGIN[@]}"
assert_eq "$(tail -c 13 "$TOOL_OUT_FILE")" "Nothing new." "the message line ends the output"
clear_faults

begin_test "pending conflicts"
new_product p6 quietmx-1.0.0
run_tool "${LOGIN[@]}" -c main
UUID=$("$E2E_PYTHON" -c 'import sys, yaml; print(yaml.safe_load(open(sys.argv[1]))["uuid"])' \
  "$PRODUCT_DIR/updates/config.yaml")
mkdir -p "$TEST_HOME/.orvex-updates/products/quietmx-1.0.0/$UUID"
printf '[]\n' >"$TEST_HOME/.orvex-updates/products/quietmx-1.0.0/$UUID/conflicts.yaml"
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 1
ERR_RAW=$(cat "$TOOL_ERR_FILE"; printf x)
assert_eq "orvex-update: unable to update product as conflicts are not resolved. To resolve conflicts run with '--continue' flag or revert to the previous state with '--revert' flag.

" "${ERR_RAW%x}" "the refusal, followed by an empty line"
assert_eq 1 "$(request_count /api/token)" "logged in first"
assert_eq 0 "$(request_count "$CHECK/")" "no update count"

begin_test "insufficient disk space"
new_product p5 orvexmx-3.2.0 150_update
set_faults '- endpoint: check-updates
  count: 2
  text: "{\"message\":\"Many updates.\",\"total-updates\":1000000000}"'
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 1
assert_eq 1 "$(request_count "$CHECK/orvexmx/3.2.0/main/150/0")" "the count from the product's level"
assert_eq 1 "$(request_count "$CHECK/orvexmx/3.2.0/main/-1/0")" "the total from the pristine level"
# required = total x 3 MiB + 3 x product size + 500 MiB, shown in single precision.
REQUIRED=$("$E2E_PYTHON" - "$PRODUCT_DIR" <<'PY'
import os, struct, sys
f32 = lambda x: struct.unpack('f', struct.pack('f', x))[0]
size = 0
for root, dirs, files in os.walk(sys.argv[1]):
    for n in dirs + files:
        st = os.lstat(os.path.join(root, n))
        if not os.path.isdir(os.path.join(root, n)) or os.path.islink(os.path.join(root, n)):
            size += st.st_size
required = 1000000000 * 3145728 + 3 * size + 524288000
print("%.1fGB" % f32(f32(required) / f32(1073741824.0)))
PY
)
assert_eq $'Connecting to Orvex Update Server...\norvex-update: \n\norvex-update: insufficient disk space, a minimum of '"$REQUIRED"' is required.' \
  "$TOOL_ERR" "the disk space message"
clear_faults

e2e_finish
