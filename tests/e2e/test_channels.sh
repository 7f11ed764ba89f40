# Channel selection: a recorded channel stands, the newest update log's channel or the
# service's default takes its place, the prompt, and the account's rights on the channel.
source "$(dirname "$0")/lib.sh"
e2e_init

mkdir -p "$E2E_WORK/dist/conf"
printf 'a=1\n' >"$E2E_WORK/dist/conf/a.properties"
CATALOG=$E2E_WORK/catalog
make_catalog "$CATALOG" \
  account user@example.com 's3cret' \
  account beta@example.com 'pw' rights=quietmx:beta status-message="Not on this channel." \
  product quietmx 1.0.0 "$E2E_WORK/dist" \
  channel beta
start_service "$CATALOG" || exit 1
LOGIN=(-u user@example.com -p s3cret)
ACCOUNT=/api/channels/3.1.0/user/quietmx/1.0.0
DEFAULT=/api/channels/3.1.0/default
# A product's first run registers it, which says so on standard error first.
CONNECTING=$'Connecting to Orvex Update Server...\n'

# new_product NAME [LOG=CONTENT...]: a product whose updates/qex holds the given logs.
new_product() {
  local name=$1 item
  shift
  make_product "$E2E_WORK/$name" quietmx-1.0.0 || exit 1
  mkdir -p "$PRODUCT_DIR/updates/qex"
  for item in "$@"; do printf '%s\n' "${item#*=}" >"$PRODUCT_DIR/updates/qex/${item%%=*}"; done
}

recorded_channel() {
  "$E2E_PYTHON" -c 'import sys, yaml; print(yaml.safe_load(open(sys.argv[1]))["channel"])' \
    "$PRODUCT_DIR/updates/config.yaml"
}

begin_test "recorded channel stands"
new_product c1
run_tool "${LOGIN[@]}" -c beta
assert_status 0 "first run records beta"
assert_eq beta "$(recorded_channel)"
for flag in "-c beta" ""; do
  clear_request_log
  run_tool "${LOGIN[@]}" $flag
  assert_status 0 "again with '$flag'"
  assert_eq 0 "$(request_count /api/channels/)" "no channel request with '$flag'"
  assert_eq beta "$(recorded_channel)" "still beta with '$flag'"
done

begin_test "recorded channel cannot be changed"
run_tool "${LOGIN[@]}" -c main
assert_status 1
assert_eq "orvex-update: updates channel is been set to 'beta', and cannot be changed to 'main'." "$TOOL_ERR"

begin_test "channel from the newest update log"
new_product c2 "500_update=channel: main" "700_update=channel: beta"
run_tool "${LOGIN[@]}" -c main
assert_status 1 "another channel is refused"
assert_eq "$CONNECTING"$'orvex-update: updates cannot be obtained for the same pack via two channels.\nprevious update-channel: beta\nrequested update-channel: main' \
  "$TOOL_ERR"
assert_eq "" "$(recorded_channel)" "nothing recorded"
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 0 "without --channel"
assert_not_contains "$TOOL_OUT" "Channel for" "no prompt"
assert_eq 1 "$(request_count "$ACCOUNT/beta")" "beta validated"
assert_eq 0 "$(request_count "$DEFAULT")" "no default asked"
assert_eq beta "$(recorded_channel)" "beta recorded"

begin_test "update logs without a channel: the default stands for it"
new_product c3 "700_update=username: someone"
clear_request_log
run_tool "${LOGIN[@]}" -c beta
assert_status 1
assert_eq "$CONNECTING"$'orvex-update: updates cannot be obtained for the same pack via two channels.\nprevious update-channel: main\nrequested update-channel: beta' \
  "$TOOL_ERR"
assert_eq 1 "$(request_count "$DEFAULT")" "the default asked"

begin_test "an update log that does not read"
new_product c4 "700_update=channel: [unclosed"
run_tool "${LOGIN[@]}"
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to read the update log $PRODUCT_DIR/updates/qex/700_update reason: " \
  "the log's path and the reader's error"

begin_test "no logs, --channel beta"
new_product c5
clear_request_log
run_tool "${LOGIN[@]}" -c beta
assert_status 0
assert_eq 1 "$(request_count "$ACCOUNT/beta")" "beta validated"
assert_eq 0 "$(request_count "$DEFAULT")" "the default never asked"
assert_eq beta "$(recorded_channel)"

begin_test "no logs, no --channel: the prompt"
new_product c6
TOOL_INPUT=$'  beta  \n' run_tool "${LOGIN[@]}"
assert_status 0 "typed beta"
assert_contains "$TOOL_OUT" "Channel for 'user@example.com': " "the prompt"
assert_eq beta "$(recorded_channel)" "typed channel recorded"
new_product c7
clear_request_log
TOOL_INPUT=$'\n' run_tool "${LOGIN[@]}"
assert_status 0 "empty entry"
assert_contains "$TOOL_OUT" $'Channel for \'user@example.com\': Using the default channel main because the channel is not specified\n' \
  "the default announced"
assert_eq main "$(recorded_channel)" "default recorded"
assert_eq 1 "$(request_count "$ACCOUNT/main")" "default validated"
new_product c8
run_tool "${LOGIN[@]}"
assert_status 1 "input ends before a line"
assert_eq "$CONNECTING"$'orvex-update: \nunable to read your input reason: EOF' "$TOOL_ERR"
assert_eq "" "$(recorded_channel)" "nothing recorded"

begin_test "default channel refused by the service"
new_product c9
set_faults '- endpoint: default-channel
  status: 404
  message: "No default channel here."'
TOOL_INPUT=$'\n' run_tool "${LOGIN[@]}"
assert_status 1
assert_eq "${CONNECTING}orvex-update: No default channel here." "$TOOL_ERR"
set_faults '- endpoint: default-channel
  text: "{\"channel-name\":\"\"}"'
clear_request_log
TOOL_INPUT=$'\n' run_tool "${LOGIN[@]}"
assert_eq 1 "$(request_lines "$ACCOUNT" | grep -c "\"path\":\"$ACCOUNT\"")" \
  "an empty default asks for the account's rights without a channel"
clear_faults

begin_test "account refused on the channel"
new_product c10
run_tool -u beta@example.com -p pw -c main
assert_status 1
assert_eq "${CONNECTING}orvex-update: Not on this channel." "$TOOL_ERR" "exactly the service's text"
assert_eq "" "$(recorded_channel)" "channel stays empty"

begin_test "account request answered 404"
new_product c11
set_faults '- endpoint: account
  status: 404
  message: "not shown"'
run_tool "${LOGIN[@]}" -c beta
assert_status 1
assert_eq "${CONNECTING}orvex-update: there is a problem connecting to Orvex Update, please try again
if you continue to have this problem, please report to Orvex at $ORVEX_UPDATE_SUPPORT_URL" "$TOOL_ERR"
clear_faults

e2e_finish
