# The fault matrix: every kind of request the tool makes, answered by the service with a
# busy status, a server error, "not found" with and without an error body, a body cut short
# and a body that is not JSON. Each case runs a first run (login, self-update check,
# registration with the distribution download, channel, listing, update download, licence,
# merge, report) on a fresh product and tool home, and checks the status, the end of
# standard error, and that the product's files are byte for byte as before when the run
# ends before the merge (updates/config.yaml aside: login and registration rewrite it).
#
# Stalls are not in this table: the tool's shortest time limit is two minutes, too long for
# a suite, and the product has no switch to shorten it. The unit tests stall each kind of
# exchange with the request layer's test override instead (test_utils_stalls.cpp).
source "$(dirname "$0")/lib.sh"
e2e_init

W=$E2E_WORK
SUPPORT="if you continue to have this problem, please report to Orvex at https://127.0.0.1/support"
BUSY="orvex-update: servers are busy at the moment. Please try again later."$'\n'"$SUPPORT"
CONN="orvex-update: there is a problem connecting to Orvex Update, please try again"$'\n'"$SUPPORT"
UNABLE="orvex-update: unable to connect to Orvex Update"$'\n'"$CONN"
ARCHIVE=ORVEX-TALVEK-UPDATE-4.4.0-0001.zip

# --- fixtures ---------------------------------------------------------------------------
mkdir -p "$W/dist/conf" "$W/dist/lib" "$W/u1/conf"
for i in $(seq 1 40); do printf 'app line %d\n' "$i"; done >"$W/dist/conf/app.xml"
head -c 4000 /dev/urandom >"$W/dist/lib/core.jar"
printf 'Old licence\n' >"$W/dist/LICENSE.txt"
sed 's/^app line 2$/app line 2 vendor/' "$W/dist/conf/app.xml" >"$W/u1/conf/app.xml"
make_catalog "$W/catalog" account user@example.com s3cret \
  product orvexmx 3.2.0 "$W/dist" kernel-version=4.4.0 \
  update main 0001 100 "$W/u1" >/dev/null || exit 1
start_service "$W/catalog" || exit 1

make_product "$W/template" orvexmx-3.2.0 "$W/dist"
sed -i 's/^app line 38$/app line 38 user-edit/' "$W/template/conf/app.xml"

# product_state DIR: the product as tree_state sees it, less the scratch copy
# updates/backup-config-dir that the pipeline makes before the merge (and removes after it,
# or empties on the next run).
product_state() { tree_state "$1" ! -path './updates/backup-config-dir*'; }

# assert_err_ends TEXT: standard error of the last run ends with TEXT and a newline.
assert_err_ends() {
  local err
  err=$(cat "$TOOL_ERR_FILE"; printf x)
  err=${err%x}
  if [[ "$err" == *"$1"$'\n' ]]; then
    e2e_pass "message"
  else
    e2e_fail "message" "expected the end: $(printf '%q' "$1")" "stderr: $(printf '%q' "$err")"
  fi
}

# --- the matrix -------------------------------------------------------------------------
# Each row: request kind (the service's endpoint name) | fault keys, ";" between keys |
# expected status | expected end of standard error ("" for none checked) | where the run ends:
# "before" the merge (product untouched), "after" it (the merge is complete), "done" (the run
# completes regardless).
DIST_GONE="orvex-update: unable to download as the distribution is not available."
NO_ARCHIVE="orvex-update: update is not avaialable in Orvex Update: $ARCHIVE"
CASES=(
  "token|status: 429|1|$CONN|before"
  "token|status: 500|1|$CONN|before"
  "token|status: 404|1|$CONN|before"
  "token|status: 404;body: none|1|$CONN|before"
  "token|truncate-after: 5|1|$UNABLE|before"
  "token|not-json: true|1|$CONN|before"

  "tool-version|status: 429|1|$BUSY|before"
  "tool-version|status: 500|1|$CONN|before"
  "tool-version|status: 404|1|$CONN|before"
  "tool-version|status: 404;body: none|1|$CONN|before"
  "tool-version|truncate-after: 5|1|$UNABLE|before"
  "tool-version|not-json: true|1|$CONN|before"

  "product|status: 429|1|$BUSY|before"
  "product|status: 500|1|$CONN|before"
  "product|status: 404|1|orvex-update: injected fault|before"
  "product|status: 404;body: none|1|$CONN|before"
  "product|truncate-after: 5|1|$UNABLE|before"
  "product|not-json: true|1|$CONN|before"

  "distribution|status: 429|1|$BUSY|before"
  "distribution|status: 500|1|$CONN|before"
  "distribution|status: 404|1|$DIST_GONE|before"
  "distribution|status: 404;body: none|1|$DIST_GONE|before"
  "distribution|truncate-after: 5|1|$UNABLE|before"
  "distribution|not-json: true|1|contains local modifications. MD5 check failed.
Please use the original product distribution.|before"

  "default-channel|status: 429|1|$BUSY|before"
  "default-channel|status: 500|1|$CONN|before"
  "default-channel|status: 404|1|orvex-update: injected fault|before"
  "default-channel|status: 404;body: none|1|$CONN|before"
  "default-channel|truncate-after: 5|1|$UNABLE|before"
  "default-channel|not-json: true|1|$CONN|before"

  "account|status: 429|1|$BUSY|before"
  "account|status: 500|1|$CONN|before"
  "account|status: 404|1|$CONN|before"
  "account|status: 404;body: none|1|$CONN|before"
  "account|truncate-after: 5|1|$UNABLE|before"
  "account|not-json: true|1|$CONN|before"

  "check-updates|status: 429|1|$BUSY|before"
  "check-updates|status: 500|1|$CONN|before"
  "check-updates|status: 404|0||before"
  "check-updates|status: 404;body: none|1|$CONN|before"
  "check-updates|truncate-after: 5|1|$UNABLE|before"
  "check-updates|not-json: true|1|$CONN|before"

  "list|status: 429|1|$BUSY|before"
  "list|status: 500|1|$CONN|before"
  "list|status: 404|1|$CONN|before"
  "list|status: 404;body: none|1|$CONN|before"
  "list|truncate-after: 5|1|$UNABLE|before"
  "list|not-json: true|1|$CONN|before"

  "update-archive|status: 429|1|$BUSY|before"
  "update-archive|status: 500|1|$CONN|before"
  "update-archive|status: 404|1|$NO_ARCHIVE|before"
  "update-archive|status: 404;body: none|1|$NO_ARCHIVE|before"
  "update-archive|truncate-after: 5|1|orvex-update: unable to download updates reason: |before"
  "update-archive|not-json: true|1||before"

  "license|status: 429|1|$BUSY|before"
  "license|status: 500|1|$CONN|before"
  # The licence text's status is not examined: what the request layer passes on (a 404's
  # body too) becomes the product's LICENSE.txt.
  "license|status: 404|0||done"
  "license|status: 404;body: none|0||done"
  "license|not-json: true|0||done"
  "license|truncate-after: 5|1|orvex-update: unable to read the content of LICENSE.txt from the endpoint $SERVICE_ORIGIN/files/LICENSE.txt reason: |before"

  "report|status: 429|1|$BUSY|after"
  "report|status: 500|1|$CONN|after"
  "report|status: 404|1|$CONN|after"
  "report|status: 404;body: none|1|$CONN|after"
  "report|truncate-after: 5|1|$UNABLE|after"
  "report|not-json: true|0||done"
)

for row in "${CASES[@]}"; do
  IFS='|' read -r kind fault status expected where <<<"${row//$'\n'/\\n}"
  expected=${expected//\\n/$'\n'}
  begin_test "$kind: ${fault//;/, }"
  rm -rf "$TEST_HOME" "$W/p"
  mkdir -p "$TEST_HOME"
  cp -a "$W/template" "$W/p"
  PRODUCT_DIR=$W/p
  before=$(product_state "$W/p")
  set_faults "- endpoint: $kind
  ${fault//;/$'\n'  }"
  clear_request_log
  TOOL_INPUT=$'\n' run_tool -u user@example.com -p s3cret
  clear_faults
  assert_status "$status"
  if [ "$(request_lines | grep -c '"fault":"fault 1"')" -gt 0 ]; then e2e_pass "fault applied"; else e2e_fail "fault applied"; fi
  if [ -n "$expected" ]; then
    case $expected in
      *"reason: ") assert_contains "$TOOL_ERR" "$expected" ;;
      "contains"*) assert_contains "$TOOL_ERR" "$expected" ;;
      *) assert_err_ends "$expected" ;;
    esac
  fi
  assert_not_contains "$TOOL_ERR" "Successfully completed merging files" "no success claimed"
  case $where in
    before)
      assert_eq "$before" "$(product_state "$W/p")" "product untouched"
      assert_not_contains "$TOOL_OUT" "Merging files" "ended before the merge"
      ;;
    after | done)
      assert_contains "$TOOL_OUT" "Successfully completed merging files." "merged"
      assert_contains "$(cat "$W/p/conf/app.xml")" $'app line 2 vendor\n' "vendor change"
      assert_contains "$(cat "$W/p/conf/app.xml")" $'app line 38 user-edit\n' "user edit kept"
      ;;
  esac
  # The configuration is always whole: it still reads as YAML with the product's path.
  assert_contains "$(cat "$W/p/updates/config.yaml" 2>/dev/null)" "active.prod: " "config.yaml intact"
  # No partial download is left behind (a whole but wrong file is found by its MD5 check).
  case "$kind|$fault" in
    *"|not-json: true") ;;
    distribution*) assert_eq "" "$(find "$TEST_HOME" -name orvexmx-3.2.0.zip)" "no partial download" ;;
    update-archive*) assert_eq "" "$(find "$TEST_HOME" -name "$ARCHIVE")" "no partial download" ;;
  esac
done

# A merge whose report failed has still raised the product's update level: the next run
# finds nothing new instead of merging the same updates again.
begin_test "after a failed report the next run has nothing to do"
set_faults '- endpoint: report
  status: 500'
rm -rf "$TEST_HOME" "$W/p" && mkdir -p "$TEST_HOME" && cp -a "$W/template" "$W/p"
TOOL_INPUT=$'\n' run_tool -u user@example.com -p s3cret
assert_status 1
clear_faults
cp "$W/p/conf/app.xml" "$W/merged-app.xml"
run_tool
assert_status 0
assert_not_contains "$TOOL_OUT" "Merging files" "no second merge"
assert_same_file "$W/merged-app.xml" "$W/p/conf/app.xml"
assert_no_file "$W/p/conf/app.xml.old"

# The licence text is fetched twice: for the updated distribution before the merge, and for
# the product after it. A service failure at the second leaves the merge recorded too.
begin_test "after a failed licence fetch past the merge the next run has nothing to do"
rm -rf "$TEST_HOME" "$W/p" && mkdir -p "$TEST_HOME" && cp -a "$W/template" "$W/p"
# The first fetch is held for two seconds; meanwhile the fault for the second is set.
set_faults '- endpoint: license
  count: 1
  delay: 2'
clear_request_log
TOOL_INPUT=$'\n' start_tool -u user@example.com -p s3cret
wait_for_request /files/LICENSE.txt 60
set_faults '- endpoint: license
  status: 500'
wait_tool
clear_faults
assert_status 1
assert_err_ends "$CONN"
assert_eq 2 "$(request_count /files/LICENSE.txt)" "two licence fetches"
assert_contains "$TOOL_OUT" "Successfully completed merging files." "merged"
run_tool
assert_status 0
assert_not_contains "$TOOL_OUT" "Merging files" "no second merge"
assert_no_file "$W/p/conf/app.xml.old"

e2e_finish
