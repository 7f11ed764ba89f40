# Interruptions: SIGINT and SIGTERM while a download stalls (the partial file is deleted,
# status 1, the product untouched), and SIGKILL at several points of a changing run, after
# which --revert restores the product byte for byte from the backup taken before the run.
source "$(dirname "$0")/lib.sh"
e2e_init

W=$E2E_WORK
ARCHIVE=ORVEX-TALVEK-UPDATE-4.4.0-0001.zip
DIST_FILE=$TEST_HOME/.orvex-updates/products/orvexmx-3.2.0/orvexmx-3.2.0.zip
CACHED_ARCHIVE=$TEST_HOME/.orvex-updates/updates/talvek/4.4.0/$ARCHIVE

# --- fixtures ---------------------------------------------------------------------------
# Enough text files changed by the update that the merge takes a noticeable time, and a
# distribution large enough that a download has something to cut.
FILES=300
mkdir -p "$W/dist/conf" "$W/dist/lib" "$W/u1/conf"
for ((f = 1; f <= FILES; f++)); do
  awk -v f="$f" 'BEGIN { for (i = 1; i <= 200; i++) printf "file %d line %d\n", f, i }' >"$W/dist/conf/c$f.xml"
  sed 's/^\(file [0-9]* line 3\)$/\1 vendor/' "$W/dist/conf/c$f.xml" >"$W/u1/conf/c$f.xml"
done
head -c 3000000 /dev/urandom >"$W/dist/lib/big.jar"
make_catalog "$W/catalog" account user@example.com s3cret \
  product orvexmx 3.2.0 "$W/dist" kernel-version=4.4.0 \
  update main 0001 100 "$W/u1" >/dev/null || exit 1
start_service "$W/catalog" || exit 1

make_product "$W/template" orvexmx-3.2.0 "$W/dist"
for ((f = 1; f <= FILES; f++)); do sed -i 's/^\(file [0-9]* line 190\)$/\1 user/' "$W/template/conf/c$f.xml"; done

fresh() {
  rm -rf "$TEST_HOME" "$W/p"
  mkdir -p "$TEST_HOME"
  cp -a "$W/template" "$W/p"
  PRODUCT_DIR=$W/p
  BEFORE=$(tree_state "$W/p")
  clear_request_log
}

# wait_until COMMAND...: polls (up to 60 s) until the command succeeds.
wait_until() {
  local i
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    kill -0 "$TOOL_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
out_has() { grep -qF "$1" "$TOOL_OUT_FILE"; }
nonempty() { [ -s "$1" ]; }

# --- signals during downloads -----------------------------------------------------------
# interrupt_download SIGNAL ENDPOINT BYTES FILE: a first run on a fresh product whose
# download from ENDPOINT stalls after BYTES, sent SIGNAL once FILE has content.
interrupt_download() {
  fresh
  set_faults "- endpoint: $2
  stall-after: $3"
  TOOL_INPUT=$'\n' start_tool -u user@example.com -p s3cret
  if wait_until nonempty "$4"; then e2e_pass "download under way"; else e2e_fail "download under way"; fi
  kill -"$1" "$TOOL_PID"
  wait_tool
  clear_faults
}

for sig in INT TERM; do
  begin_test "SIG$sig during the distribution download"
  interrupt_download "$sig" distribution 100000 "$DIST_FILE"
  assert_status 1
  assert_contains "$(cat "$TOOL_ERR_FILE"; printf x)" $'\nInterrupt signal received. Deleting the temp files...\n\nx' "notice"
  assert_no_file "$DIST_FILE" "partial distribution deleted"
  assert_eq "$BEFORE" "$(tree_state "$W/p")" "product untouched"
  assert_contains "$(cat "$W/p/updates/config.yaml")" '  pattern: ""' "product not registered"

  begin_test "SIG$sig during an update download"
  interrupt_download "$sig" update-archive 100 "$CACHED_ARCHIVE"
  assert_status 1
  assert_no_file "$CACHED_ARCHIVE" "partial archive deleted"
  assert_not_contains "$TOOL_OUT" "Merging files" "no merge"
  assert_eq "$BEFORE" "$(tree_state "$W/p")" "product untouched"
  # The next run downloads the archive afresh and completes.
  run_tool
  assert_status 0
  assert_contains "$TOOL_OUT" "Successfully completed merging files." "the next run completes"
done

# --- SIGKILL, then --revert -------------------------------------------------------------
# Each row: where | fault that holds the run there (or none) | what to wait for.
KILLS=(
  "while the backup is taken|none|out:Creating a backup of"
  "after the backup|update-archive delay|out:Successfully created the backup at"
  "while the updates are installed|none|out:Installing updates..."
  "while merging|none|out:Merging files..."
  "while the report is fetched|report delay|request:/api/qexadmin/3.0.0/email"
)
for row in "${KILLS[@]}"; do
  IFS='|' read -r where fault until <<<"$row"
  begin_test "SIGKILL $where, then --revert"
  fresh
  case $fault in
    none) clear_faults ;;
    *) set_faults "- endpoint: ${fault% *}
  delay: 60" ;;
  esac
  TOOL_INPUT=$'\n' start_tool -u user@example.com -p s3cret
  case $until in
    out:*) wait_until out_has "${until#out:}" ;;
    request:*) wait_until wait_for_request "${until#request:}" 1 ;;
  esac
  reached=$?
  kill -KILL "$TOOL_PID"
  wait_tool 2>/dev/null
  clear_faults
  if [ "$reached" -eq 0 ]; then e2e_pass "killed $where"; else e2e_fail "killed $where" "$TOOL_OUT"; fi
  echo "     files of the product the merge had changed when killed: $(grep -l ' vendor$' "$W/p/conf/"*.xml | wc -l)"
  assert_status 137
  run_tool --revert
  if [ "$where" = "while the backup is taken" ] && [ "$TOOL_STATUS" -eq 1 ]; then
    # Killed before the backup was recorded: nothing in the product had changed yet.
    assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: no backup has been taken\n'
  else
    assert_status 4
    assert_contains "$TOOL_ERR" "orvex-update: Successfully reverted to the previous state." "reverted"
  fi
  assert_eq "$BEFORE" "$(tree_state "$W/p")" "product byte for byte as before the run"
done

e2e_finish
