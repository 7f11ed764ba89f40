#!/usr/bin/env bash
# The main job of orvex-update, for real, on the built-in example (examples/sample-product).
#
# Installs what is needed and builds the tool, publishes the sample product and its releases
# into a catalog of the stand-in update service, serves it on 127.0.0.1, installs the product
# in a temporary directory, edits it the way a user would, and runs the tool there: a first
# update that keeps the user's edits, a vendor change that collides with an edit and its
# resolution with --continue, a dry run, and a last update. Everything happens under one
# temporary directory, which is removed at the end; the service is stopped on any exit.
#
# Environment:
#   SKIP_BUILD=1   use the binaries already built instead of installing and building:
#                  ORVEX_BIN (default build/orvex-update) and ORVEX_SERVICE (default
#                  build/update-service)
#   DEMO_KEEP=1    keep the temporary directory for a look
#
# Ends with status 0 when every step behaved as shown; any other outcome fails loudly.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
PYTHON=/usr/bin/python3  # Debian's interpreter, with the yaml module the publisher needs
EXAMPLE=$ROOT/examples/sample-product
PUBLISH=$ROOT/tools/update-service/publish.py

NAME=orvex-sample
VERSION=1.0.0
PATTERN=$NAME-$VERSION
EMAIL=demo@example.com
PASSWORD=demo-password
CHANNEL=main

W=""
SERVICE_PID=""
TOOL_RUNS=0

# --- output -----------------------------------------------------------------------------

section() {
  if [ -t 1 ]; then printf '\n\033[1m==== %s\033[0m\n\n' "$*"; else printf '\n==== %s\n\n' "$*"; fi
}
say() { printf '%s\n' "$@"; }
# Shows a file or command output indented, so that it stands apart from the narration.
indent() { sed 's/^/    | /'; }
show_cmd() { printf '  $ %s\n' "$*"; }
# show_diff OLD NEW: a unified diff, paths relative to the demo directory, without the
# files' times; no difference is no failure.
show_diff() {
  (cd "$W" && diff -u "$@" || true) | sed -E -e '/^diff /d' -e 's/^((---|\+\+\+) [^\t]*)\t.*/\1/' | indent
}

die() {
  printf '\ndemo: FAILED: %s\n' "$*" >&2
  exit 1
}

cleanup() {
  local status=$?
  if [ -n "$SERVICE_PID" ]; then
    kill -TERM "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
    SERVICE_PID=""
  fi
  if [ -n "$W" ]; then
    if [ -n "${DEMO_KEEP:-}" ]; then
      printf '\nThe demo directory is kept: %s\n' "$W"
    else
      rm -rf "$W"
    fi
  fi
  if [ "$status" -ne 0 ]; then
    printf 'demo: ended with status %d\n' "$status" >&2
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# expect_line FILE LINE: FILE holds LINE exactly, or the demo fails.
expect_line() {
  grep -qxF -- "$2" "$1" || die "$1 does not hold the line: $2"
}
# expect_no_line FILE LINE
expect_no_line() {
  ! grep -qxF -- "$2" "$1" || die "$1 still holds the line: $2"
}
# expect_output TEXT: the last tool run printed TEXT.
expect_output() {
  grep -qF -- "$1" "$TOOL_LOG" || die "orvex-update did not print: $1"
}

# --- the tool ---------------------------------------------------------------------------

# run_tool STATUS [ARG...]: runs the product's bin/orvex-update with the demo's home and the
# service's settings, shows what it printed and fails the demo unless it ended with STATUS.
run_tool() {
  local expected=$1 status=0
  shift
  TOOL_RUNS=$((TOOL_RUNS + 1))
  TOOL_LOG=$W/tool-run-$TOOL_RUNS.log
  show_cmd "bin/orvex-update $*"
  (cd "$PRODUCT" && HOME=$W/home exec timeout -k 5 600 "$PRODUCT/bin/orvex-update" "$@") \
    </dev/null >"$TOOL_LOG" 2>&1 || status=$?
  # The greeting and the decommission notice open every run; shown once.
  if [ "$TOOL_RUNS" -eq 1 ]; then
    cat "$TOOL_LOG"
  else
    grep -v -e '^-------------- Welcome to Orvex In-place Updates' -e '^NOTE: Orvex In-place updates will be decommissioned' \
      "$TOOL_LOG" || true
  fi | cat -s | indent
  say "  (exit status $status)"
  [ "$status" -eq "$expected" ] || die "orvex-update $* ended with status $status, expected $expected"
}

publish() {
  show_cmd "publish.py --catalog catalog --name $NAME --version $VERSION ${*//$W\//}"
  "$PYTHON" "$PUBLISH" --catalog "$W/catalog" --name "$NAME" --version "$VERSION" --channel "$CHANNEL" "$@" |
    sed "s|$W/||g" | indent
}

# The changes of a release, as its version script describes them.
describe_release() {
  grep '^#' "$EXAMPLE/v$1.sh" | sed 's/^# \{0,1\}//' | indent
}

# --- 1. set up --------------------------------------------------------------------------

if [ -z "${SKIP_BUILD:-}" ]; then
  section "Setting up: dependencies and the build"
  show_cmd "scripts/install-deps.sh"
  bash "$ROOT/scripts/install-deps.sh" 2>&1 | indent
  show_cmd "scripts/build.sh orvex-update update-service"
  bash "$ROOT/scripts/build.sh" orvex-update update-service 2>&1 | indent
fi
ORVEX_BIN=${ORVEX_BIN:-$ROOT/build/orvex-update}
ORVEX_SERVICE=${ORVEX_SERVICE:-$ROOT/build/update-service}
[ -x "$ORVEX_BIN" ] || die "no built tool at $ORVEX_BIN (run without SKIP_BUILD, or set ORVEX_BIN)"
[ -x "$ORVEX_SERVICE" ] || die "no built update service at $ORVEX_SERVICE (run without SKIP_BUILD, or set ORVEX_SERVICE)"
for cmd in openssl unzip diff timeout; do
  command -v "$cmd" >/dev/null || die "$cmd is missing (scripts/install-deps.sh installs it)"
done
"$PYTHON" -c 'import yaml' 2>/dev/null || die "$PYTHON lacks the yaml module (scripts/install-deps.sh installs it)"

W=$(mktemp -d "${TMPDIR:-/tmp}/orvex-demo.XXXXXX")
mkdir -p "$W/home"

# --- 2. the example and the service -----------------------------------------------------

section "The sample product and its releases"
say "examples/sample-product holds release 1 of a small server product as source files, and a"
say "script per later release that changes it. Jars and the web archive are packed from folders."
"$PYTHON" "$EXAMPLE/build.py" "$W/releases" >/dev/null
R=$W/releases
say "" "Release 1, the pristine distribution:"
(cd "$R/v1" && find . -type f | sed 's|^\./||' | sort) | indent
for n in 2 3 4 5; do
  say "" "Release $n:"
  describe_release "$n"
done

section "Publishing releases 1 to 3 into a catalog of the stand-in update service"
say "The publisher compares consecutive releases byte for byte and writes one update archive per"
say "step with the files it adds or modifies, and the lists of added, modified and removed files."
publish --distribution "$R/v1" --account "$EMAIL" "$PASSWORD" "$R/v2" "$R/v3"

section "Starting the update service on 127.0.0.1"
mkdir -p "$W/tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout "$W/tls/key.pem" -out "$W/tls/cert.pem" 2>"$W/tls/openssl.err" ||
  { cat "$W/tls/openssl.err" >&2; die "openssl could not make a certificate"; }
"$ORVEX_SERVICE" --cert "$W/tls/cert.pem" --key "$W/tls/key.pem" --catalog "$W/catalog" --port 0 \
  --log "$W/service-requests.log" >"$W/service.out" 2>"$W/service.err" &
SERVICE_PID=$!
PORT=""
for ((i = 0; i < 300; i++)); do
  PORT=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$W/service.out")
  [ -n "$PORT" ] && break
  kill -0 "$SERVICE_PID" 2>/dev/null || break
  sleep 0.1
done
[ -n "$PORT" ] || { cat "$W/service.err" >&2; die "the update service did not start"; }
ORIGIN=https://127.0.0.1:$PORT
export ORVEX_UPDATE_URL=$ORIGIN/api
export ORVEX_UPDATE_TOKEN_URL=$ORIGIN/api/token
export ORVEX_UPDATE_LICENSE_URL=$ORIGIN/files/LICENSE.txt
export ORVEX_UPDATE_SUPPORT_URL=$ORIGIN/support
export ORVEX_UPDATE_CA_FILE=$W/tls/cert.pem
ORVEX_UPDATE_APPKEY=$(sed -n 's/^appkey: //p' "$W/catalog/service.yaml")
export ORVEX_UPDATE_APPKEY
[ -n "$ORVEX_UPDATE_APPKEY" ] || die "the catalog has no appkey"
say "Listening at $ORIGIN. The tool is pointed at it with:"
env | grep '^ORVEX_UPDATE_' | sort | sed "s|$W/||" | indent
say "and runs with HOME set to a fresh directory, so its tool home is <that>/.orvex-updates."

# --- 3. install and edit ----------------------------------------------------------------

section "Installing release 1 and editing it as a user would"
PRODUCT=$W/$PATTERN
cp -a "$R/v1" "$PRODUCT"
mkdir -p "$PRODUCT/bin" "$PRODUCT/updates"
cp "$ORVEX_BIN" "$PRODUCT/bin/orvex-update"
printf '%s\n' "$PATTERN" >"$PRODUCT/updates/product.txt"
say "The product lives in $PRODUCT:"
say "its bin/orvex-update is a copy of the tool, and updates/product.txt names the distribution it"
say "was installed from ($PATTERN)."
say ""
say "The user's edits: another HTTP port, a bigger database pool, a site option in the start"
say "script, and a settings file of their own."
sed -i 's|^  <Bind listener="http" host="0.0.0.0" port="8080"/>$|  <Bind listener="http" host="0.0.0.0" port="9090"/>|' \
  "$PRODUCT/conf/server.xml"
sed -i 's/^db\.pool\.size=10$/db.pool.size=40/' "$PRODUCT/conf/app.properties"
sed -i 's|^CLASSPATH=.*$|&\nJAVA_OPTS="$JAVA_OPTS -Dsample.site=lab"|' "$PRODUCT/bin/sample-server.sh"
printf '# Settings of this site.\nsite.name=lab\n' >"$PRODUCT/conf/local.properties"
mkdir -p "$W/user-edits"
cp "$PRODUCT/conf/server.xml" "$PRODUCT/conf/app.properties" "$PRODUCT/bin/sample-server.sh" "$W/user-edits/"
show_diff -r -N -x orvex-update -x updates "releases/v1" "$PATTERN"

# --- 4. the first update ----------------------------------------------------------------

section "The first update: login, registration, channel, backup, merge, reports"
say "The tool logs in, registers the product (fetching its pristine distribution), takes the"
say "channel, backs the product up, rebuilds the vendor's releases and merges the difference."
run_tool 0 -u "$EMAIL" -p "$PASSWORD" -c "$CHANNEL"
expect_output "Successfully added '$PATTERN' to Orvex updates."
expect_output "Successfully created the backup at : $W/home/.orvex-updates/backup/$PATTERN-"
expect_output "Successfully completed merging files."
expect_output "  Update count: 2"

section "What the update did"
say "conf/server.xml: the vendor's new timeouts arrived (user's file before -> after the update):"
show_diff "user-edits/server.xml" "$PATTERN/conf/server.xml"
say "and the user's port stays (release 3 as shipped -> the merged file):"
show_diff "releases/v3/conf/server.xml" "$PATTERN/conf/server.xml"
expect_line "$PRODUCT/conf/server.xml" '            connectionTimeout="30000"'
expect_line "$PRODUCT/conf/server.xml" '  <Bind listener="http" host="0.0.0.0" port="9090"/>'

say "" "conf/app.properties and bin/sample-server.sh, merged the same way (before -> after):"
show_diff "user-edits/app.properties" "$PATTERN/conf/app.properties"
show_diff "user-edits/sample-server.sh" "$PATTERN/bin/sample-server.sh"
expect_line "$PRODUCT/conf/app.properties" 'app.theme=auto'
expect_line "$PRODUCT/conf/app.properties" 'db.pool.size=40'
expect_line "$PRODUCT/bin/sample-server.sh" 'JAVA_OPTS="-Xms256m -Xmx1g"'
expect_line "$PRODUCT/bin/sample-server.sh" 'JAVA_OPTS="$JAVA_OPTS -Dsample.site=lab"'
[ -x "$PRODUCT/bin/sample-server.sh" ] || die "bin/sample-server.sh lost its execute permission"

say "" "Files added, replaced and removed: lib/x-1.0.jar became lib/x-1.1.jar, the core library was"
say "replaced, conf/cache.xml is new, conf/legacy.properties is gone, conf/local.properties is the user's:"
(cd "$PRODUCT" && ls lib conf) | indent
[ -f "$PRODUCT/lib/x-1.1.jar" ] && [ ! -e "$PRODUCT/lib/x-1.0.jar" ] || die "lib/x-1.0.jar was not replaced by lib/x-1.1.jar"
cmp -s "$R/v3/lib/core-2.3.jar" "$PRODUCT/lib/core-2.3.jar" || die "lib/core-2.3.jar was not replaced"
[ ! -e "$PRODUCT/conf/legacy.properties" ] || die "conf/legacy.properties was not removed"
expect_line "$PRODUCT/conf/local.properties" 'site.name=lab'

say "" "webapps/console.war was merged entry by entry (its unpacked copy stays beside it):"
show_cmd "unzip -p webapps/console.war WEB-INF/web.xml | grep session-timeout"
unzip -p "$PRODUCT/webapps/console.war" WEB-INF/web.xml | grep session-timeout | indent
unzip -p "$PRODUCT/webapps/console.war" WEB-INF/web.xml | grep -qF '<session-timeout>60</session-timeout>' ||
  die "the web archive's web.xml was not updated"

say "" "The reports and the state the tool keeps:"
LOG1=$(cd "$PRODUCT/updates/qex" && ls | tail -1)
say "  updates/qex/$LOG1, the update log (the product's update level):"
indent <"$PRODUCT/updates/qex/$LOG1"
say "  updates/summary: $(cd "$PRODUCT/updates/summary" && ls)"
BACKUP=$(sed -n 's/^  last\.backup: //p' "$PRODUCT/updates/config.yaml")
say "  the backup of the product before the update: ${BACKUP#"$W/"}"
[ -f "$BACKUP/conf/app.properties" ] || die "no backup at $BACKUP"
say "  updates/config.yaml records the account, channel, tokens and the product (tokens not shown):"
grep -v -e 'token:' "$PRODUCT/updates/config.yaml" | sed "s|$W/||g" | indent

# --- 5. a conflict ----------------------------------------------------------------------

section "A vendor change that collides with a user edit"
say "Release 4 changes the database pool size, the very line the user changed."
publish "$R/v4"
cp "$PRODUCT/conf/app.properties" "$W/user-edits/app.properties.before-conflict"
say ""
say "A plain run needs no flags now: the tokens and the channel are stored."
run_tool 3
expect_output "Conflicts are found in the above file(s)."
cmp -s "$W/user-edits/app.properties.before-conflict" "$PRODUCT/conf/app.properties" ||
  die "the conflicting file was changed"
[ -f "$PRODUCT/conf/metrics.xml" ] || die "the non-conflicting part of release 4 was not applied"

say "" "The user's file is left as it was; beside it lie the vendor's two versions:"
(cd "$PRODUCT" && ls conf/app.properties*) | indent
say "" "The vendor's change (.old -> .updated):"
show_diff "$PATTERN/conf/app.properties.old" "$PATTERN/conf/app.properties.updated"
say "" "The user's version of the lines:"
grep -n '^db\.pool\.size=\|^# Connections' "$PRODUCT/conf/app.properties" | indent

section "Resolving the conflict and finishing with --continue"
say "The user keeps the pool size of 40 and takes everything else from the vendor, writing the"
say "resolved text to conf/app.properties.final:"
sed 's/^db\.pool\.size=25$/db.pool.size=40/' "$PRODUCT/conf/app.properties.updated" >"$PRODUCT/conf/app.properties.final"
show_diff "$PATTERN/conf/app.properties.updated" "$PATTERN/conf/app.properties.final"
run_tool 0 --continue
expect_output "successfully merged resolved conflicts."
expect_line "$PRODUCT/conf/app.properties" '# Connections in the pool; 25 suits most installations.'
expect_line "$PRODUCT/conf/app.properties" 'db.pool.size=40'
for f in old updated final; do
  [ ! -e "$PRODUCT/conf/app.properties.$f" ] || die "conf/app.properties.$f was left behind"
done
say "" "conf/app.properties now holds the resolution, and the side files are gone:"
grep -n '^db\.pool\.size=\|^# Connections' "$PRODUCT/conf/app.properties" | indent
(cd "$PRODUCT" && ls conf) | indent

# --- 6. a dry run, then the real thing --------------------------------------------------

section "A dry run of the next release"
say "Release 5 is published; --dry-run merges it into a copy and leaves the product alone."
publish "$R/v5"
cp -a "$PRODUCT" "$W/before-dry-run"
run_tool 0 --dry-run
expect_output "Successfully completed dry run with 0 conflicts."
expect_output "UPDATED : conf/logging.properties"
diff -r -x updates "$W/before-dry-run" "$PRODUCT" >/dev/null || die "the dry run changed the product"
say "" "The product is byte for byte as before the dry run."

section "Applying release 5"
run_tool 0
expect_output "Successfully completed merging files."
expect_line "$PRODUCT/conf/logging.properties" 'file.compress=true'
expect_line "$PRODUCT/conf/server.xml" '  <Bind listener="http" host="0.0.0.0" port="9090"/>'
[ -f "$PRODUCT/lib/metrics-1.0.jar" ] || die "lib/metrics-1.0.jar was not added"
say "" "The update logs, one per run that merged updates:"
(cd "$PRODUCT/updates/qex" && ls) | indent

section "Done"
say "The product went from release 1 to release 5 with the user's edits kept, one conflict"
say "resolved by hand, and a dry run on the way. Stopping the service and cleaning up."
say "The demo finished successfully."
