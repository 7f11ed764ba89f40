# Logging in through the binary: flags, prompts on standard input, the renewal of stored
# tokens and its fallback, and the token endpoint's failures. Only the login part of each run
# is checked; the stages after it are other suites' business.
source "$(dirname "$0")/lib.sh"
e2e_init

BANNER=$'\n-------------- Welcome to Orvex In-place Updates --------------\n\nNOTE: Orvex In-place updates will be decommissioned on the 7th August 2021. Please use the new Orvex Update Tool orvex-update-tool hereon. For more information, visit https://docs.orvex.com/update-tool\n\n'
INTRO=$'If you already have a Orvex Subscription, please enter your credentials to continue.\n'
INVALID=$'orvex-update: Invalid credentials\nPlease enter valid Orvex credentials\nIf you already have a Orvex account and authentication is still failing, please report to Orvex at https://127.0.0.1/support.\n'
PROBLEM=$'orvex-update: there is a problem connecting to Orvex Update, please try again\nif you continue to have this problem, please report to Orvex at https://127.0.0.1/support\n'

CATALOG=$E2E_WORK/catalog
make_catalog "$CATALOG" account user@example.com 's3cr&t pass' account other@example.com 'pw2'
start_service "$CATALOG" || exit 1

# config_value KEY: username, or refreshtoken/accesstoken of the enabled repository.
config_value() {
  "$E2E_PYTHON" -c 'import sys, yaml
c = yaml.safe_load(open(sys.argv[1]))
if sys.argv[2] == "username":
    print(c.get("username") or "")
else:
    repo = [r for r in c["repositories"].values() if r.get("enabled")][0]
    print(repo.get(sys.argv[2]) or "")' "$PRODUCT_DIR/updates/config.yaml" "$1"
}

# set_config_value KEY VALUE: as config_value, but writes.
set_config_value() {
  "$E2E_PYTHON" -c 'import sys, yaml
p = sys.argv[1]
c = yaml.safe_load(open(p))
if sys.argv[2] == "username":
    c["username"] = sys.argv[3]
else:
    [r for r in c["repositories"].values() if r.get("enabled")][0][sys.argv[2]] = sys.argv[3]
yaml.safe_dump(c, open(p, "w"), default_flow_style=False)' "$PRODUCT_DIR/updates/config.yaml" "$1" "$2"
}

# starts_with TEXT PREFIX MESSAGE
starts_with() {
  if [[ "$1" == "$2"* ]]; then e2e_pass "$3"; else e2e_fail "$3" "expected prefix: $(printf '%q' "$2")" "actual: $(printf '%q' "$1")"; fi
}

fresh_product() {
  rm -rf "$E2E_WORK/p"
  make_product "$E2E_WORK/p" orvexmx-3.2.0
  run_tool --version >/dev/null  # the first run writes config.yaml
  clear_request_log
}

begin_test "flags log in and store both tokens"
fresh_product
run_tool -u user@example.com -p 's3cr&t pass' -v
starts_with "$(cat "$TOOL_OUT_FILE")" "$BANNER"$'Authenticating...\nDone!\n' "login lines"
assert_eq "grant_type=password&password=s3cr%26t+pass&username=user%40example.com" "$(request_body /api/token)" \
  "form sorted by name, percent-encoded"
assert_eq "Basic $ORVEX_UPDATE_APPKEY" "$(request_header /api/token authorization)" "client credentials"
assert_eq "application/x-www-form-urlencoded" "$(request_header /api/token content-type)" "form content type"
assert_eq "user@example.com" "$(config_value username)" "user name stored"
ACCESS=$(config_value accesstoken)
REFRESH=$(config_value refreshtoken)
[ -n "$ACCESS" ] && [ -n "$REFRESH" ] && e2e_pass "both tokens stored" || e2e_fail "tokens: '$ACCESS' '$REFRESH'"
assert_not_contains "$TOOL_ERR" "s3cr" "no password in the verbose log"
assert_not_contains "$TOOL_ERR" "$ACCESS" "no access token in the verbose log"
assert_not_contains "$TOOL_ERR" "$REFRESH" "no refresh token in the verbose log"
assert_not_contains "$TOOL_ERR" "$ORVEX_UPDATE_APPKEY" "no appkey in the verbose log"
assert_contains "$TOOL_ERR" $'Invoking Orvex Update Token API\nResponse status code is 200.\n' "token exchange logged"

begin_test "the next run renews the stored tokens without asking"
clear_request_log
run_tool
starts_with "$(cat "$TOOL_OUT_FILE")" "$BANNER" "banner"
assert_not_contains "$TOOL_OUT" "Password for" "no prompt"
assert_eq "grant_type=refresh_token&refresh_token=$REFRESH" "$(request_body /api/token)" "refresh grant"
assert_eq 1 "$(request_count /api/token)" "one token request"
NEW_ACCESS=$(config_value accesstoken)
[ -n "$NEW_ACCESS" ] && [ "$NEW_ACCESS" != "$ACCESS" ] && e2e_pass "access token replaced" || e2e_fail "access token kept"

begin_test "a refused renewal falls back to the stored user name"
set_config_value refreshtoken "not-a-token"
clear_request_log
TOOL_INPUT=$'s3cr&t pass\n' run_tool
starts_with "$(cat "$TOOL_OUT_FILE")" "$BANNER"$'orvex-update: your session has timed out\n'"$INTRO"$'Password for \'user@example.com\': \nAuthenticating...\nDone!\n' \
  "timed out, then the password prompt only"
assert_not_contains "$TOOL_OUT" "Email: " "no e-mail prompt"
assert_eq 2 "$(request_count /api/token)" "refresh, then password grant"
[ "$(config_value refreshtoken)" != "not-a-token" ] && e2e_pass "new refresh token" || e2e_fail "refresh token kept"

begin_test "a stored user name without a refresh token is cleared"
set_config_value refreshtoken ""
clear_request_log
run_tool
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: you haven\'t initialized in-place updates with your Orvex credentials\n'
assert_eq "" "$(config_value username)" "user name cleared in config.yaml"
assert_eq 0 "$(request_count /api/token)" "no token request"

begin_test "a wrong password with flags ends after one attempt"
fresh_product
run_tool -u user@example.com -p wrong
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" "$INVALID"
assert_file_eq "$TOOL_OUT_FILE" "$BANNER"$'Authenticating...\n'
assert_eq 1 "$(request_count /api/token)" "one attempt"
assert_eq "" "$(config_value refreshtoken)" "no token stored"

begin_test "prompts: an empty and two wrong passwords end after the third entry"
clear_request_log
TOOL_INPUT=$' user@example.com \n\nwrong\nwrong again\ns3cr&t pass\n' run_tool
assert_status 1
assert_file_eq "$TOOL_OUT_FILE" "$BANNER$INTRO"$'Email: Password for \'user@example.com\': \nYour password cannot be empty\nPassword for \'user@example.com\': \nAuthenticating...\nInvalid credentials\nPassword for \'user@example.com\': \nAuthenticating...\n'
assert_file_eq "$TOOL_ERR_FILE" "$INVALID"
assert_eq 2 "$(request_count /api/token)" "two grants"

begin_test "prompts: the e-mail and a password typed in"
clear_request_log
TOOL_INPUT=$'other@example.com\npw2\n' run_tool
starts_with "$(cat "$TOOL_OUT_FILE")" "$BANNER$INTRO"$'Email: Password for \'other@example.com\': \nAuthenticating...\nDone!\n' "prompted login"
assert_eq "other@example.com" "$(config_value username)" "user name stored"

begin_test "flag and input mistakes end before any request"
fresh_product
for args in "-p pw|orvex-update: Username or password cannot be empty" \
  "-u not-an-address|orvex-update: Please enter a valid email address. reason: Invalid email format" \
  "-u not-an-address -p pw|orvex-update: Please enter a valid email address. reason: Invalid email format"; do
  # shellcheck disable=SC2086
  run_tool ${args%%|*}
  assert_status 1 "status for ${args%%|*}"
  assert_file_eq "$TOOL_ERR_FILE" "${args#*|}"$'\n' "message for ${args%%|*}"
  assert_file_eq "$TOOL_OUT_FILE" "$BANNER" "nothing but the banner for ${args%%|*}"
done
TOOL_INPUT=$'user@example.com' run_tool
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: \nunable to read your input reason: EOF\n'
run_tool
assert_status 1 "no input at all"
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: \nunable to read your input reason: EOF\n'
assert_eq 0 "$(request_count /api/token)" "no token request"

begin_test "token endpoint failures are connection problems"
set_faults $'- endpoint: token\n  status: 401\n  body: normal'
run_tool -u user@example.com -p wrong
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: unable to connect to Orvex Update\n'"$PROBLEM" "401"
set_faults $'- endpoint: token\n  status: 500'
run_tool -u user@example.com -p 's3cr&t pass'
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" "$PROBLEM" "500 with a body that is no token error"
set_faults $'- endpoint: token\n  text: "{\\"error\\":\\"temporarily_unavailable\\",\\"error_description\\":\\"later\\"}"\n  status: 400'
run_tool -v -u user@example.com -p 's3cr&t pass'
assert_status 1
assert_contains "$TOOL_ERR" $'orvex-update: unable to connect to Orvex Update\ntemporarily_unavailable: later\n'"${PROBLEM%$'\n'}" \
  "400 other than invalid_grant"
set_faults $'- endpoint: token\n  status: 202\n  body: normal'
run_tool -u user@example.com -p 's3cr&t pass'
starts_with "$(cat "$TOOL_OUT_FILE")" "$BANNER"$'Authenticating...\nDone!\n' "202 is accepted like 200"
clear_faults

e2e_finish
