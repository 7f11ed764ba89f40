# Hostile input through the binary: update archives whose entries escape their folder or
# that are no zip at all, file lists and platform names that name other places, a report
# file name with directories, links in the product that lead outside it, Content-Length
# headers that lie, and config.yaml or conflicts.yaml edited into nonsense. Each is refused
# with its message (or made harmless), nothing is written outside its place, and the
# product's files stay as they were or come back with --revert.
source "$(dirname "$0")/lib.sh"
e2e_init

W=$E2E_WORK
OUTSIDE=$W/outside
mkdir -p "$OUTSIDE"
ARCHIVE=ORVEX-TALVEK-UPDATE-4.4.0-0001.zip
TOP=${ARCHIVE%.zip}

# --- fixtures ---------------------------------------------------------------------------
mkdir -p "$W/dist/conf" "$W/dist/lib" "$W/u1/conf"
for i in $(seq 1 40); do printf 'app line %d\n' "$i"; done >"$W/dist/conf/app.xml"
printf 'a=1\n' >"$W/dist/conf/other.properties"
head -c 4000 /dev/urandom >"$W/dist/lib/core.jar"
sed 's/^app line 2$/app line 2 vendor/' "$W/dist/conf/app.xml" >"$W/u1/conf/app.xml"
printf 'a=2\n' >"$W/u1/conf/other.properties"
CATALOG=$W/catalog
make_catalog "$CATALOG" account user@example.com s3cret \
  product orvexmx 3.2.0 "$W/dist" kernel-version=4.4.0 \
  update main 0001 100 "$W/u1" >/dev/null || exit 1
cp -a "$CATALOG" "$W/catalog-clean"
start_service "$CATALOG" || exit 1
GOOD_ARCHIVE=$CATALOG/files/updates/orvexmx/3.2.0/main/$ARCHIVE

make_product "$W/template" orvexmx-3.2.0 "$W/dist"
sed -i 's/^app line 38$/app line 38 user-edit/' "$W/template/conf/app.xml"

# fresh: a new tool home and product from the template; the catalog as made above.
fresh() {
  rm -rf "$TEST_HOME" "$W/p" "$CATALOG/products.yaml" "$CATALOG/service.yaml"
  cp "$W/catalog-clean/products.yaml" "$W/catalog-clean/service.yaml" "$CATALOG/"
  cp "$W/catalog-clean/files/updates/orvexmx/3.2.0/main/$ARCHIVE" "$GOOD_ARCHIVE"
  mkdir -p "$TEST_HOME"
  cp -a "$W/template" "$W/p"
  PRODUCT_DIR=$W/p
  BEFORE=$(tree_state "$W/p")
}

# edit_catalog PYTHON: runs the statement on the catalog's first update entry `u` (and the
# product `p`).
edit_catalog() {
  "$E2E_PYTHON" - "$CATALOG/products.yaml" "$1" <<'EOF'
import sys, yaml
path, stmt = sys.argv[1], sys.argv[2]
products = yaml.safe_load(open(path))
p = products[0]
u = p["updates"][0]
exec(stmt)
yaml.safe_dump(products, open(path, "w"))
EOF
}

# zip_with ENTRY...: replaces the update archive with one holding the good archive's
# entries plus these (each written with the text "escaped").
zip_with() {
  "$E2E_PYTHON" - "$W/catalog-clean/files/updates/orvexmx/3.2.0/main/$ARCHIVE" "$GOOD_ARCHIVE" "$@" <<'EOF'
import sys, zipfile
src, dst, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, "w") as b:
    for info in a.infolist():
        b.writestr(info, a.read(info))
    for name in extra:
        b.writestr(zipfile.ZipInfo(name), b"escaped\n")
EOF
}

first_run() { TOOL_INPUT=$'\n' run_tool -u user@example.com -p s3cret "$@"; }

nothing_outside() {
  assert_eq "" "$(ls -A "$OUTSIDE")" "nothing written outside"
  assert_eq "" "$(find "$W" -name 'orvex-escaped*' ! -path "$CATALOG/*" ! -path "$W/p/updates/summary/*" | head -3)" \
    "no escaped file anywhere"
}
untouched() { assert_eq "$BEFORE" "$(tree_state "$W/p")" "product untouched"; }

# --- update archives ----------------------------------------------------------------------
UP=$(printf '../%.0s' $(seq 1 30))
ARCHIVE_CASES=(
  "an entry with ../|$TOP/talvek.home/$UP${OUTSIDE#/}/orvex-escaped-dotdot.txt"
  "an entry with ../ at its start|$UP${OUTSIDE#/}/orvex-escaped-start.txt"
  "an absolute entry|$OUTSIDE/orvex-escaped-absolute.txt"
)
for row in "${ARCHIVE_CASES[@]}"; do
  IFS='|' read -r what entry <<<"$row"
  begin_test "update archive with $what"
  fresh
  zip_with "$entry"
  first_run
  assert_status 1
  assert_contains "$TOOL_ERR" "orvex-update: unable to unzip file '" "refused"
  assert_contains "$TOOL_ERR" ": illegal file path" "named as an illegal path"
  untouched
  nothing_outside
done

begin_test "update archive that is not a zip"
fresh
printf 'this is not a zip archive\n' >"$GOOD_ARCHIVE"
first_run
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to unzip file '" "refused"
untouched

# --- the service's names and lists --------------------------------------------------------
NAME_CASES=(
  "added file with ..|u['added-files'] = ['../../orvex-escaped-list.txt']|orvex-update: illegal path '../../orvex-escaped-list.txt' in the file list of update 0001 received from Orvex Update"
  "modified file with an absolute path (taken below the product)|u['modified-files'] = ['$OUTSIDE/orvex-escaped-abs.txt']|orvex-update: error when applying updates"
  "removed file leaving the product|u['removed-files'] = ['conf/../../outside-victim']|orvex-update: illegal path 'conf/../../outside-victim' in the file list of update 0001 received from Orvex Update"
  "platform name with a separator|p['platform-name'] = 'talvek/../../x'|orvex-update: illegal name 'talvek/../../x' received from Orvex Update"
  "platform version ..|p['kernel-version'] = '..'|orvex-update: illegal name '..' received from Orvex Update"
)
for row in "${NAME_CASES[@]}"; do
  IFS='|' read -r what stmt message <<<"$row"
  begin_test "service list: $what"
  fresh
  touch "$W/outside-victim"
  edit_catalog "$stmt"
  first_run
  assert_status 1
  assert_contains "$TOOL_ERR" "$message" "refused"
  untouched
  nothing_outside
  assert_file_exists "$W/outside-victim" "nothing removed outside"
done

begin_test "report file name with directories"
fresh
make_catalog "$CATALOG" service "report-content-disposition=attachment; filename=\"../../../orvex-escaped.pdf\"" >/dev/null
first_run
assert_status 0
assert_file_exists "$W/p/updates/summary/orvex-escaped.pdf" "saved under its last element"
assert_no_file "$W/p/orvex-escaped.pdf"
assert_no_file "$W/orvex-escaped.pdf"
nothing_outside

# --- lying Content-Length ---------------------------------------------------------------
# Each row: kind | Content-Length sent (the whole body follows, then the connection closes) |
# status | part of standard error. A length past 64 bits cannot be read: the body is taken
# to its end and checked by its MD5, which it passes.
UNABLE="orvex-update: unable to connect to Orvex Update"$'\n'"orvex-update: there is a problem connecting to Orvex Update, please try again"
LENGTH_CASES=(
  "distribution|-1|1|$UNABLE"
  "distribution|9000000000000000000|1|orvex-update: insufficient disk space."
  "distribution|99999999999999999999|0|"
  "update-archive|-1|1|$UNABLE"
  "update-archive|9000000000000000000|1|orvex-update: unable to download updates reason: "
  "update-archive|99999999999999999999|0|"
)
for row in "${LENGTH_CASES[@]}"; do
  IFS='|' read -r kind length status message <<<"${row//$'\n'/\\n}"
  message=${message//\\n/$'\n'}
  begin_test "$kind with Content-Length $length"
  fresh
  set_faults "- endpoint: $kind
  content-length: \"$length\""
  first_run
  clear_faults
  assert_status "$status"
  if [ "$status" -eq 0 ]; then
    assert_contains "$TOOL_OUT" "Successfully completed merging files." "completed"
  else
    assert_contains "$TOOL_ERR" "$message" "message"
    untouched
    case $kind in
      distribution) assert_eq "" "$(find "$TEST_HOME" -name orvexmx-3.2.0.zip)" "no partial download kept" ;;
      update-archive) assert_eq "" "$(find "$TEST_HOME" -name "$ARCHIVE")" "no partial download kept" ;;
    esac
  fi
done

# --- links in the product ---------------------------------------------------------------
begin_test "a file of the product linked to a file outside it"
fresh
cp "$W/p/conf/app.xml" "$W/linked-app.xml"
rm "$W/p/conf/app.xml" && ln -s "$W/linked-app.xml" "$W/p/conf/app.xml"
cp "$W/linked-app.xml" "$W/linked-app.before"
BEFORE=$(tree_state "$W/p")
first_run
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: refusing to change '$W/p/conf/app.xml' reason: it is a symbolic link" "refused"
assert_same_file "$W/linked-app.before" "$W/linked-app.xml" "the file outside unchanged"
run_tool --revert
assert_status 4
assert_eq "$BEFORE" "$(tree_state "$W/p")" "revert restores the product with its link"

begin_test "a directory of the product linked to a directory outside it"
fresh
mkdir -p "$W/linked-conf" && cp -a "$W/p/conf/." "$W/linked-conf/"
rm -rf "$W/p/conf" && ln -s "$W/linked-conf" "$W/p/conf"
cp -a "$W/linked-conf" "$W/linked-conf.before"
BEFORE=$(tree_state "$W/p")
first_run
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: refusing to change '$W/p/conf/" "refused"
diff -r "$W/linked-conf.before" "$W/linked-conf" >/dev/null && e2e_pass "the directory outside unchanged" ||
  e2e_fail "the directory outside changed" "$(diff -r "$W/linked-conf.before" "$W/linked-conf" | head -5)"
run_tool --revert
assert_status 4
assert_eq "$BEFORE" "$(tree_state "$W/p")" "revert restores the product with its link"

# --- local files edited into nonsense ---------------------------------------------------
begin_test "config.yaml edited into nonsense"
CONFIG_CASES=(
  $'{{{ not yaml'
  $'- a list\n- not a record\n'
  $'product: [1, 2]\nrepositories: 7\n'
  $'product:\n  last.backup.size: lots\n'
  $'\x00\x01\x02binary'
)
for text in "${CONFIG_CASES[@]}"; do
  fresh
  printf '%s' "$text" >"$W/p/updates/config.yaml"
  cp "$W/p/updates/config.yaml" "$W/config.before"
  first_run
  assert_status 1 "status 1 for $(printf '%q' "$text")"
  assert_contains "$TOOL_ERR" "orvex-update: " "a message"
  assert_same_file "$W/config.before" "$W/p/updates/config.yaml" "config.yaml left as the user wrote it"
  untouched
  assert_eq "" "$(ls -A "$TEST_HOME/.orvex-updates/products" 2>/dev/null)" "nothing registered"
done

begin_test "conflicts.yaml edited into nonsense"
fresh
sed -i 's/^app line 2$/app line 2 user-conflict/' "$W/p/conf/app.xml"
first_run
assert_status 3
UUID=$(sed -n 's/^uuid: //p' "$W/p/updates/config.yaml")
RECORD=$TEST_HOME/.orvex-updates/products/orvexmx-3.2.0/$UUID/conflicts.yaml
printf 'resolved\n' >"$W/p/conf/app.xml.final"
AFTER_CONFLICT=$(tree_state "$W/p")
for text in $'{{{ not yaml' '' $'patchFile: [1, 2]\n' $'lastAppliedTimestamp: soon\n'; do
  printf '%s' "$text" >"$RECORD"
  run_tool --continue
  assert_status 1 "status 1 for $(printf '%q' "$text")"
  assert_contains "$TOOL_ERR" "orvex-update: unable to load conflicts.yaml from '$RECORD'." "refused"
  assert_eq "$AFTER_CONFLICT" "$(tree_state "$W/p")" "product as the conflict left it"
done

e2e_finish
