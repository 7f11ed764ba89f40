# The stand-in update service itself, driven with curl: tokens, bearer checks, update ranges,
# downloads, the report, faults and the request log.
source "$(dirname "$0")/lib.sh"
e2e_init

# Fixtures: one product with a distribution and three updates on "main"; two accounts, the
# second limited to the "beta" channel.
mkdir -p "$E2E_WORK/dist/conf" "$E2E_WORK/u1/conf" "$E2E_WORK/u2/lib" "$E2E_WORK/u3/conf"
printf 'a=1\n' >"$E2E_WORK/dist/conf/a.properties"
printf 'b\n' >"$E2E_WORK/dist/conf/b.txt"
printf 'a=2\n' >"$E2E_WORK/u1/conf/a.properties"
printf 'jar\n' >"$E2E_WORK/u2/lib/x.jar"
printf 'a=3\n' >"$E2E_WORK/u3/conf/a.properties"
CATALOG=$E2E_WORK/catalog
make_catalog "$CATALOG" \
  account user@example.com 's3cret' \
  account beta@example.com 'pw' rights=orvexmx:beta status-message="Not on this channel." \
  product orvexmx 3.2.0 "$E2E_WORK/dist" kernel-version=4.4.0 \
  channel beta \
  update main 0003 300 "$E2E_WORK/u3" \
  update main 0001 100 "$E2E_WORK/u1" \
  update main 0002 200 "$E2E_WORK/u2" removed=conf/b.txt
start_service "$CATALOG" || exit 1
API=$ORVEX_UPDATE_URL

json() { "$E2E_PYTHON" -c 'import json, sys; v = json.load(sys.stdin)
for k in sys.argv[1:]: v = v[int(k)] if isinstance(v, list) else v[k]
print(v if not isinstance(v, (list, dict)) else json.dumps(v))' "$@"; }
jwt_claim() { "$E2E_PYTHON" -c 'import base64, json, sys; p = sys.argv[1].split(".")[1]
print(json.loads(base64.urlsafe_b64decode(p + "=" * (-len(p) % 4)))[sys.argv[2]])' "$1" "$2"; }
token() { service_curl -H "Authorization: Basic $ORVEX_UPDATE_APPKEY" "$@" "$ORVEX_UPDATE_TOKEN_URL"; }
get() { service_curl -H "Authorization: Bearer $ACCESS" "$@"; }
status_of() { service_curl -o /dev/null -w '%{http_code}' "$@"; }

begin_test "password grant"
run_cmd token -d grant_type=password --data-urlencode username=User@Example.com --data-urlencode password=s3cret
ACCESS=$(json access_token <<<"$LAST_OUT")
REFRESH=$(json refresh_token <<<"$LAST_OUT")
assert_eq "user@example.com" "$(jwt_claim "$ACCESS" email)" "access token carries the account's email"
assert_eq "OX-100001" "$(jwt_claim "$ACCESS" oxid)" "access token carries the oxid"
assert_eq "grant_type=password&username=User%40Example.com&password=s3cret" "$(request_body /api/token)" \
  "form body in the request log"
assert_eq "Basic $ORVEX_UPDATE_APPKEY" "$(request_header /api/token authorization)" "client credentials logged"

begin_test "token refusals"
run_cmd token -d grant_type=password -d username=user@example.com -d password=wrong
assert_eq "invalid_grant" "$(json error <<<"$LAST_OUT")" "wrong password"
assert_eq 400 "$(status_of -H "Authorization: Basic $ORVEX_UPDATE_APPKEY" -d grant_type=password \
  -d username=user@example.com -d password=wrong "$ORVEX_UPDATE_TOKEN_URL")" "wrong password is 400"
assert_eq 401 "$(status_of -H "Authorization: Basic b3RoZXI6Y2xpZW50" -d grant_type=password \
  -d username=user@example.com -d password=s3cret "$ORVEX_UPDATE_TOKEN_URL")" "unknown client is 401"
run_cmd token -d grant_type=refresh_token -d refresh_token="$ACCESS"
assert_eq "invalid_grant" "$(json error <<<"$LAST_OUT")" "an access token is no refresh token"

begin_test "refresh grant"
run_cmd token -d grant_type=refresh_token --data-urlencode refresh_token="$REFRESH"
RENEWED=$(json access_token <<<"$LAST_OUT")
assert_eq "user@example.com" "$(jwt_claim "$RENEWED" email)" "renewed access token"
assert_not_contains "$RENEWED" "$ACCESS" "a new access token"

begin_test "bearer check"
assert_eq 401 "$(status_of "$API/channels/3.1.0/default")" "no bearer"
assert_eq 401 "$(status_of -H "Authorization: Bearer ${ACCESS}x" "$API/channels/3.1.0/default")" "forged bearer"
run_cmd get "$API/channels/3.1.0/default"
assert_eq '{"channel-name":"main"}' "$LAST_OUT" "default channel"

begin_test "account rights"
run_cmd get "$API/channels/3.1.0/user/orvexmx/3.2.0/main"
assert_eq '{"channels":["beta","main"],"prod-account":true,"prod-status-message":""}' "$LAST_OUT" "allowed"
BETA=$(token -d grant_type=password -d username=beta@example.com -d password=pw | json access_token)
run_cmd service_curl -H "Authorization: Bearer $BETA" "$API/channels/3.1.0/user/orvexmx/3.2.0/main"
assert_eq '{"channels":["beta"],"prod-account":false,"prod-status-message":"Not on this channel."}' "$LAST_OUT" \
  "refused with the account's message"
assert_eq 403 "$(status_of -H "Authorization: Bearer $BETA" "$API/updates/3.1.0/list/orvexmx/3.2.0/main/-1/0")" \
  "list refused on a channel the account may not use"

begin_test "update ranges"
# Updates at 100, 200, 300: released after start (-1: all) and not after end (0: no bound).
for range in "-1/0 0001,0002,0003" "100/0 0002,0003" "-1/200 0001,0002" "100/200 0002" "300/0 "; do
  set -- $range
  numbers=$(get "$API/updates/3.1.0/list/orvexmx/3.2.0/main/$1" |
    "$E2E_PYTHON" -c 'import json, sys; print(",".join(sorted(u["update-no"] for u in json.load(sys.stdin)["updates"])))')
  assert_eq "${2:-}" "$numbers" "list $1"
  count=$(get "$API/updates/3.1.0/check-updates/orvexmx/3.2.0/main/$1" | json total-updates)
  assert_eq "$(awk -F, '{print NF}' <<<"${2:-}")" "$count" "check-updates $1"
done
run_cmd get "$API/updates/3.1.0/list/orvexmx/3.2.0/main/-1/0"
LIST=$LAST_OUT
assert_eq "4.4.0" "$(json platform-version <<<"$LIST")" "platform version"
assert_eq "user@example.com" "$(jwt_claim "$(json jwt <<<"$LIST")" email)" "list token carries the email"
assert_eq 300 "$(json updates 0 timestamp <<<"$LIST")" "catalog order is kept"
assert_eq '["lib/x.jar"]' "$(json updates 2 added-files <<<"$LIST")" "added files"
assert_eq '["conf/b.txt"]' "$(json updates 2 removed-files <<<"$LIST")" "removed files"
assert_eq '["conf/a.properties"]' "$(json updates 0 modified-files <<<"$LIST")" "modified files"
assert_eq 404 "$(status_of -H "Authorization: Bearer $ACCESS" "$API/updates/3.1.0/list/orvexmx/3.2.0/nosuch/-1/0")" \
  "unknown channel"

begin_test "update archive download"
URL=$(json updates 1 download-url <<<"$LIST")
assert_eq "$SERVICE_ORIGIN/files/updates/orvexmx/3.2.0/main/ORVEX-TALVEK-UPDATE-4.4.0-0001.zip" "$URL" "archive URL"
assert_eq 401 "$(status_of "$URL")" "no bearer, no archive"
run_cmd service_curl -H "Authorization: Bearer $(json updates 1 jwt <<<"$LIST")" -o "$E2E_WORK/u1.zip" "$URL"
assert_status 0 "archive downloaded"
assert_eq "$(json updates 1 md5-sum <<<"$LIST")" "$(md5sum <"$E2E_WORK/u1.zip" | cut -d' ' -f1)" "archive MD5"
assert_contains "$(unzip -Z1 "$E2E_WORK/u1.zip")" "ORVEX-TALVEK-UPDATE-4.4.0-0001/talvek.home/conf/a.properties" \
  "archive layout"

begin_test "distribution download"
run_cmd get "$API/products/3.0.0/list/orvexmx/3.2.0"
PRODUCT=$LAST_OUT
DIST_URL=$(json download-url <<<"$PRODUCT")
DIST_JWT=$(json jwt <<<"$PRODUCT")
DIST_FILE=$CATALOG/files/products/orvexmx/3.2.0/orvexmx-3.2.0.zip
run_cmd service_curl -D - -o /dev/null -H "Authorization: Bearer $DIST_JWT" "$DIST_URL"
assert_contains "$LAST_OUT" "Content-Length: $(stat -c %s "$DIST_FILE")" "size probe sees Content-Length"
run_cmd service_curl -H "Authorization: Bearer $DIST_JWT" -o "$E2E_WORK/dist.zip" "$DIST_URL"
assert_same_file "$DIST_FILE" "$E2E_WORK/dist.zip" "distribution bytes"
assert_eq "$(json md5 <<<"$PRODUCT")" "$(md5sum <"$DIST_FILE" | cut -d' ' -f1)" "distribution MD5"
assert_eq 401 "$(status_of -H "Authorization: Bearer $(json updates 1 jwt <<<"$LIST")" "$DIST_URL")" \
  "another file's credential is refused"
assert_eq 404 "$(status_of -H "Authorization: Bearer $ACCESS" "$API/products/3.0.0/list/orvexmx/9.9.9")" \
  "unknown product"

begin_test "licence without credentials"
run_cmd service_curl "$ORVEX_UPDATE_LICENSE_URL"
assert_eq "Orvex end-to-end test licence." "$LAST_OUT" "licence text"
request_header /files/LICENSE.txt Authorization >/dev/null
assert_eq 1 "$?" "no Authorization header logged"

begin_test "report"
BODY='{"product-name":"orvexmx","product-version":"3.2.0","platform-name":"talvek","platform-version":"4.4.0","channel":"main","diff-mode":false,"timestamp-start":-1,"timestamp-end":300}'
run_cmd get -D "$E2E_WORK/report.headers" -o "$E2E_WORK/report.pdf" -H "Content-Type: application/json" \
  --data-binary "$BODY" "$API/qexadmin/3.0.0/email"
assert_contains "$(cat "$E2E_WORK/report.headers")" 'Content-Disposition: attachment; filename="orvexmx-3.2.0-300.pdf"' \
  "file name given"
assert_eq "%PDF-1.4" "$(head -c 8 "$E2E_WORK/report.pdf")" "a PDF"
assert_eq "%%EOF" "$(tail -n 1 "$E2E_WORK/report.pdf")" "a complete PDF"
assert_eq "$BODY" "$(request_body /api/qexadmin/3.0.0/email)" "report body logged"
assert_eq 400 "$(status_of -H "Authorization: Bearer $ACCESS" -H "Content-Type: application/json" \
  --data-binary '{"product-name":"orvexmx"}' "$API/qexadmin/3.0.0/email")" "incomplete report request"

begin_test "faults"
set_faults '- endpoint: check-updates
  status: 404
  message: No updates for you.
  count: 1'
run_cmd get "$API/updates/3.1.0/check-updates/orvexmx/3.2.0/main/-1/0"
assert_eq '{"error":{"code":404,"message":"No updates for you."}}' "$LAST_OUT" "error body"
assert_eq 3 "$(get "$API/updates/3.1.0/check-updates/orvexmx/3.2.0/main/-1/0" | json total-updates)" \
  "the fault is used up after its count"

set_faults '- endpoint: distribution
  truncate-after: 10'
run_cmd service_curl -H "Authorization: Bearer $DIST_JWT" -o "$E2E_WORK/cut.zip" "$DIST_URL"
assert_status 18 "curl reports the transfer cut short"
assert_eq 10 "$(stat -c %s "$E2E_WORK/cut.zip")" "ten bytes arrived"

set_faults '- endpoint: distribution
  content-length: "99999999999999"'
run_cmd service_curl -D - -o /dev/null -H "Authorization: Bearer $DIST_JWT" "$DIST_URL"
assert_contains "$LAST_OUT" "Content-Length: 99999999999999" "announced length overridden"

set_faults '- path: /api/channels/
  not-json: true'
run_cmd get "$API/channels/3.1.0/default"
assert_contains "$LAST_OUT" "<html>" "a body that is not JSON"

set_faults '- endpoint: tool-version
  redirect: https://127.0.0.1:1/elsewhere'
run_cmd get -D - -o /dev/null "$API/qexadmin/3.0.0/version/in-place/1.2.15"
assert_contains "$LAST_OUT" "Location: https://127.0.0.1:1/elsewhere" "redirect"

set_faults '- endpoint: token
  status: 202
  body: normal'
assert_eq 202 "$(status_of -H "Authorization: Basic $ORVEX_UPDATE_APPKEY" -d grant_type=password \
  -d username=user@example.com -d password=s3cret "$ORVEX_UPDATE_TOKEN_URL")" "status changed, normal reply"

set_faults '- endpoint: update-archive
  stall-after: 5'
run_cmd service_curl -m 2 -H "Authorization: Bearer $(json updates 1 jwt <<<"$LIST")" -o "$E2E_WORK/stalled.zip" "$URL"
assert_status 28 "a stalled body runs into the client's time limit"
assert_eq 5 "$(stat -c %s "$E2E_WORK/stalled.zip")" "five bytes arrived before the stall"
assert_eq "fault 1" "$(request_lines /files/updates/ | tail -n 1 | json fault)" "the fault is logged"
clear_faults

begin_test "shutdown"
set_faults '- endpoint: license
  stall-after: 1'
service_curl -o /dev/null "$ORVEX_UPDATE_LICENSE_URL" 2>/dev/null &
CURL_PID=$!
wait_for_request /files/LICENSE.txt 10
started=$(date +%s)
stop_service
assert_eq 1 "$(( $(date +%s) - started < 4 ))" "SIGTERM ends the service despite a stalled reply"
wait "$CURL_PID" 2>/dev/null

e2e_finish
