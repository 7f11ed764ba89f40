# Shared helpers of the end-to-end suites.
#
# A suite sources this file, calls e2e_init, builds its fixtures (make_catalog, make_product),
# starts the stand-in service (start_service), runs the tool (run_tool) or curl (run_cmd),
# checks with the assert_* functions and ends with e2e_finish, which prints "N passed, M failed"
# (N and M count assertions) and exits non-zero when any failed.
#
# Environment, set by CTest: ORVEX_BIN (the built tool), ORVEX_SERVICE (the built stand-in
# service), ORVEX_SOURCE_DIR (the source tree). E2E_KEEP=1 keeps the work directory of a
# failed suite for a look; otherwise the exit removes it.

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Debian's interpreter: it has the yaml module the catalog builder needs.
E2E_PYTHON=/usr/bin/python3
E2E_PASSED=0
E2E_FAILED=0
E2E_FINISHED=0
E2E_TEST=""
SERVICE_PID=""

# --- suite life -------------------------------------------------------------------------

# Makes the suite's work directory $E2E_WORK with the tool's home $TEST_HOME inside it, and
# arranges that the exit stops the service and removes the directory.
e2e_init() {
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvex-e2e.XXXXXX") || exit 1
  TEST_HOME=$E2E_WORK/home
  mkdir -p "$TEST_HOME"
  trap e2e_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

e2e_cleanup() {
  local status=$?
  if [ -n "${TOOL_PID:-}" ] && kill -0 "$TOOL_PID" 2>/dev/null; then
    kill -KILL "$TOOL_PID" 2>/dev/null
    wait "$TOOL_PID" 2>/dev/null
  fi
  stop_service
  if [ "$E2E_FINISHED" -ne 1 ]; then
    echo "the suite ended before e2e_finish (status $status)"
    echo "$E2E_PASSED passed, $E2E_FAILED failed"
    [ "$status" -ne 0 ] || status=1
  fi
  if [ -n "${E2E_KEEP:-}" ] && [ "$status" -ne 0 ]; then
    echo "work directory kept: $E2E_WORK"
  else
    rm -rf "$E2E_WORK"
  fi
  exit "$status"
}

# Names the checks that follow in the output.
begin_test() {
  E2E_TEST=$1
  echo "--- $1"
}

e2e_finish() {
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  E2E_FINISHED=1
  [ "$E2E_FAILED" -eq 0 ] && exit 0
  exit 1
}

# --- assertions -------------------------------------------------------------------------

e2e_pass() {
  E2E_PASSED=$((E2E_PASSED + 1))
  echo "ok   ${E2E_TEST:+$E2E_TEST: }$1"
}

# e2e_fail MESSAGE [DETAIL...]
e2e_fail() {
  E2E_FAILED=$((E2E_FAILED + 1))
  echo "FAIL ${E2E_TEST:+$E2E_TEST: }$1"
  shift
  local line
  for line in "$@"; do printf '     %s\n' "$line"; done
}

# assert_eq EXPECTED ACTUAL [MESSAGE]
assert_eq() {
  if [ "$1" == "$2" ]; then
    e2e_pass "${3:-equal}"
  else
    e2e_fail "${3:-equal}" "expected: $(printf '%q' "$1")" "actual:   $(printf '%q' "$2")"
  fi
}

# assert_contains TEXT PART [MESSAGE]
assert_contains() {
  if [[ "$1" == *"$2"* ]]; then
    e2e_pass "${3:-contains}"
  else
    e2e_fail "${3:-contains}" "missing:  $(printf '%q' "$2")" "in:       $(printf '%q' "$1")"
  fi
}

# assert_not_contains TEXT PART [MESSAGE]
assert_not_contains() {
  if [[ "$1" != *"$2"* ]]; then
    e2e_pass "${3:-does not contain}"
  else
    e2e_fail "${3:-does not contain}" "unwanted: $(printf '%q' "$2")" "in:       $(printf '%q' "$1")"
  fi
}

# assert_file_eq FILE EXPECTED_CONTENT [MESSAGE]: the file holds exactly these bytes (no
# newline is added to EXPECTED_CONTENT).
assert_file_eq() {
  local file=$1 expected=$2 msg=${3:-content of $1} actual
  if [ ! -f "$file" ]; then
    e2e_fail "$msg" "no file $file"
  elif cmp -s "$file" <(printf '%s' "$expected"); then
    e2e_pass "$msg"
  else
    actual=$(cat "$file"; printf x)  # the x keeps trailing newlines
    e2e_fail "$msg" "expected: $(printf '%q' "$expected")" "actual:   $(printf '%q' "${actual%x}")"
  fi
}

# assert_same_file FILE1 FILE2 [MESSAGE]
assert_same_file() {
  if cmp -s "$1" "$2"; then
    e2e_pass "${3:-$1 equals $2}"
  else
    e2e_fail "${3:-$1 equals $2}" "$(cmp "$1" "$2" 2>&1)"
  fi
}

# assert_file_exists PATH [MESSAGE]
assert_file_exists() {
  if [ -e "$1" ] || [ -L "$1" ]; then e2e_pass "${2:-$1 exists}"; else e2e_fail "${2:-$1 exists}" "no $1"; fi
}

# assert_no_file PATH [MESSAGE]
assert_no_file() {
  if [ ! -e "$1" ] && [ ! -L "$1" ]; then e2e_pass "${2:-no $1}"; else e2e_fail "${2:-no $1}" "$1 exists"; fi
}

# assert_status EXPECTED [MESSAGE]: the exit status of the last run_tool, wait_tool or run_cmd.
assert_status() {
  if [ "$1" == "$LAST_STATUS" ]; then
    e2e_pass "${2:-exit status $1}"
  else
    e2e_fail "${2:-exit status $1}" "expected status $1, got $LAST_STATUS" \
      "stdout: $(printf '%q' "$LAST_OUT")" "stderr: $(printf '%q' "$LAST_ERR")"
  fi
}

# --- commands ---------------------------------------------------------------------------

# run_cmd COMMAND [ARG...]: runs it with stdin from /dev/null; sets LAST_STATUS, LAST_OUT and
# LAST_ERR (the outputs without trailing newlines; the exact bytes stay in $E2E_WORK/cmd.out
# and $E2E_WORK/cmd.err).
run_cmd() {
  "$@" </dev/null >"$E2E_WORK/cmd.out" 2>"$E2E_WORK/cmd.err"
  LAST_STATUS=$?
  LAST_OUT=$(cat "$E2E_WORK/cmd.out")
  LAST_ERR=$(cat "$E2E_WORK/cmd.err")
}

# curl against the service, trusting its certificate.
service_curl() {
  curl -sS --cacert "${E2E_CERT:?make_cert or start_service first}" "$@"
}

# tree_state DIR [TEST...]: every path below DIR with its type, mode and link target, then
# the content hash of every file: a whole product in one comparable text. Left out are the
# tool's own config.yaml, the empty update log directory updates/qex that the channel
# selection makes, and whatever the extra find TESTs exclude (they apply to both lists).
tree_state() {
  local dir=$1
  shift
  (cd "$dir" && find . -mindepth 1 ! -path ./updates/config.yaml ! \( -path ./updates/qex -type d -empty \) "$@" \
    -printf '%p %y %m %l\n' | LC_ALL=C sort &&
    find . -type f ! -path ./updates/config.yaml "$@" -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# --- fixtures ---------------------------------------------------------------------------

# make_cert [DIR]: a self-signed certificate for 127.0.0.1 (subjectAltName IP:127.0.0.1) that
# clients verify when given it as their CA file; sets E2E_CERT and E2E_KEY.
make_cert() {
  local dir=${1:-$E2E_WORK/tls}
  mkdir -p "$dir" || return 1
  if ! openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
      -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>"$dir/openssl.err"; then
    cat "$dir/openssl.err" >&2
    return 1
  fi
  E2E_CERT=$dir/cert.pem
  E2E_KEY=$dir/key.pem
}

# make_catalog CATALOG ITEM...: writes or extends a service catalog; the items are described
# in make_catalog.py (accounts, products with a distribution made from a tree, updates made
# from trees, channels, the tool package, service settings). The service reads the catalog
# on every request, so it may be extended while the service runs.
make_catalog() {
  "$E2E_PYTHON" "$E2E_LIB_DIR/make_catalog.py" "$@"
}

# catalog_value CATALOG KEY: a top-level value of the catalog's service.yaml.
catalog_value() {
  "$E2E_PYTHON" -c 'import sys, yaml; print(yaml.safe_load(open(sys.argv[1]))[sys.argv[2]])' \
    "$1/service.yaml" "$2"
}

# make_product DIR PATTERN [TREE]: an installed product: TREE's contents (when given), bin/
# holding a copy of $ORVEX_BIN named orvex-update, and updates/product.txt naming PATTERN.
# Sets PRODUCT_DIR, which run_tool uses.
make_product() {
  local dir=$1 pattern=$2 tree=${3:-}
  mkdir -p "$dir/bin" "$dir/updates" || return 1
  if [ -n "$tree" ]; then cp -a "$tree/." "$dir/" || return 1; fi
  cp "${ORVEX_BIN:?ORVEX_BIN is not set}" "$dir/bin/orvex-update" || return 1
  printf '%s\n' "$pattern" >"$dir/updates/product.txt"
  PRODUCT_DIR=$dir
}

# --- the service ------------------------------------------------------------------------

# start_service CATALOG: runs $ORVEX_SERVICE on a free loopback port (making a certificate
# first when there is none), waits for its "port N" line and exports the tool's settings:
# ORVEX_UPDATE_URL, ORVEX_UPDATE_TOKEN_URL, ORVEX_UPDATE_LICENSE_URL, ORVEX_UPDATE_CA_FILE,
# ORVEX_UPDATE_APPKEY (from the catalog) and ORVEX_UPDATE_SUPPORT_URL (the fixed
# https://127.0.0.1/support, so that expected messages do not depend on the port). Also sets SERVICE_PORT,
# SERVICE_ORIGIN (https://127.0.0.1:PORT), SERVICE_CATALOG and SERVICE_LOG (the request log).
start_service() {
  local catalog=$1 port="" i
  stop_service
  if [ -z "${E2E_CERT:-}" ]; then make_cert || return 1; fi
  SERVICE_CATALOG=$catalog
  SERVICE_LOG=$E2E_WORK/service-requests.log
  "${ORVEX_SERVICE:?ORVEX_SERVICE is not set}" --cert "$E2E_CERT" --key "$E2E_KEY" --catalog "$catalog" \
    --log "$SERVICE_LOG" >"$E2E_WORK/service.out" 2>>"$E2E_WORK/service.err" &
  SERVICE_PID=$!
  for ((i = 0; i < 100; i++)); do
    port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$E2E_WORK/service.out")
    [ -n "$port" ] && break
    kill -0 "$SERVICE_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "the update service did not start:" >&2
    cat "$E2E_WORK/service.err" >&2
    stop_service
    return 1
  fi
  SERVICE_PORT=$port
  SERVICE_ORIGIN=https://127.0.0.1:$port
  export ORVEX_UPDATE_URL=$SERVICE_ORIGIN/api
  export ORVEX_UPDATE_TOKEN_URL=$ORVEX_UPDATE_URL/token
  export ORVEX_UPDATE_LICENSE_URL=$SERVICE_ORIGIN/files/LICENSE.txt
  export ORVEX_UPDATE_SUPPORT_URL=https://127.0.0.1/support
  export ORVEX_UPDATE_CA_FILE=$E2E_CERT
  ORVEX_UPDATE_APPKEY=$(catalog_value "$catalog" appkey) || return 1
  export ORVEX_UPDATE_APPKEY
}

# Stops the service with SIGTERM (SIGKILL if it has not ended after 5 s).
stop_service() {
  [ -n "$SERVICE_PID" ] || return 0
  local i
  kill -TERM "$SERVICE_PID" 2>/dev/null
  for ((i = 0; i < 50; i++)); do
    kill -0 "$SERVICE_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$SERVICE_PID" 2>/dev/null
  wait "$SERVICE_PID" 2>/dev/null
  SERVICE_PID=""
}

# set_faults YAML: replaces the running service's faults (faults.yaml of its catalog, read on
# every request; README.md of the service lists the keys). clear_faults removes them.
set_faults() {
  printf '%s\n' "$1" >"${SERVICE_CATALOG:?start_service first}/faults.yaml.tmp" &&
    mv -f "$SERVICE_CATALOG/faults.yaml.tmp" "$SERVICE_CATALOG/faults.yaml"
}

clear_faults() {
  rm -f "${SERVICE_CATALOG:?start_service first}/faults.yaml"
}

# The request log: request_count PATH_PREFIX [METHOD]; request_header PATH_PREFIX NAME (value
# in the last request on the path, any letter case of NAME; status 1 when absent);
# request_body PATH_PREFIX (body of the last POST on the path); request_lines [PATH_PREFIX]
# (the JSON lines); clear_request_log.
request_count() { "$E2E_PYTHON" "$E2E_LIB_DIR/request_log.py" "$SERVICE_LOG" count "$@"; }
request_header() { "$E2E_PYTHON" "$E2E_LIB_DIR/request_log.py" "$SERVICE_LOG" header "$@"; }
request_body() { "$E2E_PYTHON" "$E2E_LIB_DIR/request_log.py" "$SERVICE_LOG" body "$@"; }
request_lines() { "$E2E_PYTHON" "$E2E_LIB_DIR/request_log.py" "$SERVICE_LOG" lines "$@"; }
clear_request_log() { : >"$SERVICE_LOG"; }

# wait_for_request PATH_PREFIX [SECONDS]: waits (default 30 s) until the service has logged a
# request on the path; status 1 when none came.
wait_for_request() {
  local prefix=$1 tenths=$((${2:-30} * 10)) i
  for ((i = 0; i < tenths; i++)); do
    [ "$(request_count "$prefix")" -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}

# --- the tool ---------------------------------------------------------------------------

# run_tool [ARG...]: runs $PRODUCT_DIR/bin/orvex-update with HOME=$TEST_HOME from the work
# directory, stdin from $TOOL_INPUT (exact bytes; /dev/null when unset), at most $TOOL_TIMEOUT
# seconds (120). Sets TOOL_STATUS, TOOL_OUT, TOOL_ERR and the LAST_* of assert_status; the
# exact bytes stay in $TOOL_OUT_FILE and $TOOL_ERR_FILE.
run_tool() {
  local product=${PRODUCT_DIR:?make_product first}
  TOOL_OUT_FILE=$E2E_WORK/tool.out
  TOOL_ERR_FILE=$E2E_WORK/tool.err
  if [ -n "${TOOL_INPUT+set}" ]; then
    (cd "$E2E_WORK" && HOME=$TEST_HOME exec timeout -k 5 "${TOOL_TIMEOUT:-120}" "$product/bin/orvex-update" "$@") \
      < <(printf '%s' "$TOOL_INPUT") >"$TOOL_OUT_FILE" 2>"$TOOL_ERR_FILE"
  else
    (cd "$E2E_WORK" && HOME=$TEST_HOME exec timeout -k 5 "${TOOL_TIMEOUT:-120}" "$product/bin/orvex-update" "$@") \
      </dev/null >"$TOOL_OUT_FILE" 2>"$TOOL_ERR_FILE"
  fi
  tool_finished $?
}

# start_tool [ARG...]: like run_tool, but in the background with no time limit, so that a
# test can signal it (kill -INT "$TOOL_PID"); wait_tool collects it like run_tool. The tool
# runs from a subshell: bash would start a plain background command with SIGINT ignored.
start_tool() {
  local product=${PRODUCT_DIR:?make_product first}
  TOOL_OUT_FILE=$E2E_WORK/tool.out
  TOOL_ERR_FILE=$E2E_WORK/tool.err
  if [ -n "${TOOL_INPUT+set}" ]; then
    printf '%s' "$TOOL_INPUT" >"$E2E_WORK/tool.in"
  else
    : >"$E2E_WORK/tool.in"
  fi
  (cd "$E2E_WORK" && HOME=$TEST_HOME exec "$product/bin/orvex-update" "$@") \
    <"$E2E_WORK/tool.in" >"$TOOL_OUT_FILE" 2>"$TOOL_ERR_FILE" &
  TOOL_PID=$!
}

wait_tool() {
  wait "$TOOL_PID"
  tool_finished $?
  TOOL_PID=""
}

tool_finished() {
  TOOL_STATUS=$1
  TOOL_OUT=$(cat "$TOOL_OUT_FILE")
  TOOL_ERR=$(cat "$TOOL_ERR_FILE")
  LAST_STATUS=$TOOL_STATUS
  LAST_OUT=$TOOL_OUT
  LAST_ERR=$TOOL_ERR
}
