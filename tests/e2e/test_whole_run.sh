# Whole runs through the binary against the stand-in service: a first run, a later run that
# rebuilds the earlier updates, a run with nothing new, a conflict and its continuation, a
# dry run, revert, self-update and the disk space refusal.
source "$(dirname "$0")/lib.sh"
e2e_init

W=$E2E_WORK
USER_ARGS=(-u user@example.com -p s3cret -c main)

# --- fixtures ---------------------------------------------------------------------------
lines() { local i; for ((i = 1; i <= $2; i++)); do printf '%s line %d\n' "$1" "$i"; done; }

mkdir -p "$W/dist"/{conf,bin,lib,webapps,repository/deployment} "$W/war"/{WEB-INF,META-INF}
lines app 40 >"$W/dist/conf/app.xml"
lines key 30 | sed 's/ line /=/' >"$W/dist/conf/server.properties"
printf '#!/bin/sh\necho start\n' >"$W/dist/bin/start.sh" && chmod 755 "$W/dist/bin/start.sh"
head -c 3000 /dev/urandom >"$W/dist/lib/x-1.0.jar"
head -c 2000 /dev/urandom >"$W/dist/lib/keep.jar"
printf 'obsolete\n' >"$W/dist/conf/old.txt"
printf '<d/>\n' >"$W/dist/repository/deployment/d.xml"
printf 'Old licence\n' >"$W/dist/LICENSE.txt"
lines web 20 >"$W/war/WEB-INF/web.xml"
lines page 20 >"$W/war/index.html"
printf 'tracker\n' >"$W/war/META-INF/war-tracker"
(cd "$W/war" && zip -qr "$W/dist/webapps/site.war" .)

# Update 1 changes the top of app.xml, adds a file and replaces a jar.
mkdir -p "$W/u1/conf" "$W/u1/lib"
sed 's/^app line 2$/app line 2 vendor-1/' "$W/dist/conf/app.xml" >"$W/u1/conf/app.xml"
printf 'new=1\n' >"$W/u1/conf/new.properties"
head -c 2500 /dev/urandom >"$W/u1/lib/keep.jar"
# Update 2 removes a file, moves a library to a new version, changes the web archive.
mkdir -p "$W/u2/lib" "$W/u2/webapps" "$W/war2"
cp -a "$W/war/." "$W/war2/"
sed -i 's/^web line 2$/web line 2 vendor-2/' "$W/war2/WEB-INF/web.xml"
(cd "$W/war2" && zip -qr "$W/u2/webapps/site.war" .)
head -c 3100 /dev/urandom >"$W/u2/lib/x-1.1.jar"
# Update 3 changes the top of server.properties.
mkdir -p "$W/u3/conf"
sed 's/^key=2$/key=2-vendor-3/' "$W/dist/conf/server.properties" >"$W/u3/conf/server.properties"

CATALOG=$W/catalog
make_catalog "$CATALOG" \
  account user@example.com s3cret \
  product orvexmx 3.2.0 "$W/dist" kernel-version=4.4.0 \
  update main 0001 100 "$W/u1" \
  update main 0002 200 "$W/u2" removed=conf/old.txt,lib/x-1.0.jar \
  update main 0003 300 "$W/u3" >/dev/null || exit 1
start_service "$CATALOG" || exit 1
service_curl "$ORVEX_UPDATE_LICENSE_URL" >"$W/license.txt"

# An installed product: the distribution with two user edits far from the vendor's.
install_product() {
  make_product "$1" orvexmx-3.2.0 "$W/dist"
  sed -i 's/^app line 38$/app line 38 user-edit/' "$1/conf/app.xml"
  sed -i 's/^key=29$/key=29-user/' "$1/conf/server.properties"
}

P1=$W/p1
install_product "$P1"

# --- first run --------------------------------------------------------------------------
begin_test "first run: registration, channel, backup, merge, reports"
run_tool "${USER_ARGS[@]}"
assert_status 0
assert_contains "$TOOL_OUT" "Successfully added 'orvexmx-3.2.0' to Orvex updates." "registered"
assert_contains "$TOOL_OUT" "Successfully created the backup at : $TEST_HOME/.orvex-updates/backup/orvexmx-3.2.0-" "backup"
assert_contains "$TOOL_OUT" "Successfully completed merging files." "merged"
assert_contains "$TOOL_OUT" "  Update count: 3" "summary"
assert_eq "$(lines app 40 | sed 's/^app line 2$/app line 2 vendor-1/; s/^app line 38$/app line 38 user-edit/')" \
  "$(cat "$P1/conf/app.xml")" "vendor and user edits both kept in app.xml"
assert_contains "$(cat "$P1/conf/server.properties")" $'key=2-vendor-3\n' "vendor change merged"
assert_contains "$(cat "$P1/conf/server.properties")" $'key=29-user\n' "user change kept"
assert_same_file "$W/u1/conf/new.properties" "$P1/conf/new.properties"
assert_same_file "$W/u1/lib/keep.jar" "$P1/lib/keep.jar"
assert_same_file "$W/u2/lib/x-1.1.jar" "$P1/lib/x-1.1.jar"
assert_no_file "$P1/lib/x-1.0.jar"
assert_no_file "$P1/conf/old.txt"
assert_same_file "$W/license.txt" "$P1/LICENSE.txt"
unzip -p "$P1/webapps/site.war" WEB-INF/web.xml | grep -q 'web line 2 vendor-2' && e2e_pass "war entry merged" ||
  e2e_fail "war entry not merged"
unzip -l "$P1/webapps/site.war" | grep -q 'META-INF/war-tracker' && e2e_fail "war-tracker packed" ||
  e2e_pass "war-tracker left out"
assert_file_exists "$P1/updates/qex/300_update"
assert_contains "$(cat "$P1/updates/qex/300_update")" $'installed-updates:\n  - "0001"' "update log lists the updates"
[ -n "$(ls "$P1/updates/summary"/*.pdf 2>/dev/null)" ] && e2e_pass "pdf summary saved" || e2e_fail "no pdf"
BACKUP1=$(sed -n 's/^  last.backup: //p' "$P1/updates/config.yaml")
assert_file_exists "$BACKUP1/conf/app.xml"
assert_contains "$(cat "$BACKUP1/conf/app.xml")" "user-edit" "backup taken before the merge"
UUID=$(sed -n 's/^uuid: //p' "$P1/updates/config.yaml")
assert_no_file "$TEST_HOME/.orvex-updates/products/orvexmx-3.2.0/$UUID"
assert_no_file "$TEST_HOME/.orvex-updates/updates/tmp"
assert_no_file "$P1/updates/backup-config-dir"

# --- a later run ------------------------------------------------------------------------
mkdir -p "$W/u4/conf" "$W/u5/conf"
sed 's/^app line 10$/app line 10 vendor-4/' "$W/u1/conf/app.xml" >"$W/u4/conf/app.xml"
printf 'five\n' >"$W/u5/conf/five.txt"
make_catalog "$CATALOG" use orvexmx 3.2.0 update main 0004 400 "$W/u4" update main 0005 500 "$W/u5" >/dev/null

begin_test "a later run refuses a changed pristine distribution"
ZIP="$TEST_HOME/.orvex-updates/products/orvexmx-3.2.0/orvexmx-3.2.0.zip"
cp "$ZIP" "$W/pristine.zip"
printf 'x' >>"$ZIP"
cp -a "$P1" "$W/before-tampered"
run_tool
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: your product distribution '$ZIP' contains local modifications. MD5 check failed." \
  "a changed distribution is refused"
diff -r -x config.yaml "$W/before-tampered" "$P1" >/dev/null && e2e_pass "product unchanged" || e2e_fail "product changed"
cp "$W/pristine.zip" "$ZIP"

begin_test "second run rebuilds the earlier updates quietly"
cp -a "$P1" "$W/before-second"
run_tool
assert_status 0
assert_contains "$TOOL_OUT" $'Downloading update(s) needed to merge files...\n' "rebuild announced"
assert_contains "$TOOL_OUT" "Successfully downloaded the update(s) needed to merge files." "rebuild done"
assert_contains "$TOOL_OUT" "  Update count: 2" "two new updates"
assert_contains "$(cat "$P1/conf/app.xml")" "app line 10 vendor-4" "new vendor change"
assert_contains "$(cat "$P1/conf/app.xml")" "app line 38 user-edit" "user edit still kept"
assert_file_eq "$P1/conf/five.txt" $'five\n'
assert_file_exists "$P1/updates/qex/500_update"

begin_test "a run with nothing new changes nothing and takes no backup"
BACKUPS=$(ls "$TEST_HOME/.orvex-updates/backup" | wc -l)
run_tool
assert_status 0
assert_eq "$BACKUPS" "$(ls "$TEST_HOME/.orvex-updates/backup" | wc -l)" "no backup"
assert_not_contains "$TOOL_OUT" "Merging files" "no merge"

# --- revert -----------------------------------------------------------------------------
begin_test "revert restores the product from the last backup"
cp "$P1/updates/config.yaml" "$W/config-before-revert"
run_tool --revert
assert_status 4
assert_contains "$TOOL_ERR" "orvex-update: Successfully reverted to the previous state." "reverted"
diff -r -x config.yaml "$W/before-second" "$P1" >/dev/null && e2e_pass "product byte for byte as before the second run" ||
  e2e_fail "product differs from the backup" "$(diff -r -x config.yaml "$W/before-second" "$P1" | head -5)"
assert_contains "$(cat "$P1/updates/config.yaml")" '  pattern: ""' "product registration cleared"

begin_test "revert refuses a modified backup, and a product without one"
BACKUP2=$(sed -n 's/^  last.backup: //p' "$W/config-before-revert")
cp "$W/config-before-revert" "$P1/updates/config.yaml"
printf 'extra' >"$BACKUP2/extra.txt"
run_tool --revert
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" "orvex-update: cannot revert because the backup directory $BACKUP2 has been modified."$'\n'
rm "$BACKUP2/extra.txt"
make_product "$W/p-new" orvexmx-3.2.0 "$W/dist"
run_tool --revert
assert_status 1
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: no backup has been taken\n'

# --- dry run ----------------------------------------------------------------------------
begin_test "dry run leaves the product byte-identical"
install_product "$W/p3"
run_tool "${USER_ARGS[@]}" --dry-run
assert_status 0
assert_contains "$TOOL_ERR" "orvex-update: Successfully completed dry run with 0 conflicts." "dry run message"
assert_contains "$TOOL_OUT" "Commencing dry-run at " "copy announced"
assert_contains "$TOOL_OUT" "REMOVED : conf/old.txt" "change set printed"
cp -a "$W/dist" "$W/p3-expected" && sed -i 's/^app line 38$/app line 38 user-edit/' "$W/p3-expected/conf/app.xml" &&
  sed -i 's/^key=29$/key=29-user/' "$W/p3-expected/conf/server.properties"
diff -r -x updates -x bin "$W/p3-expected" "$W/p3" >/dev/null && e2e_pass "unchanged" || e2e_fail "dry run changed the product"
assert_contains "$(cat "$W/p3/updates/config.yaml")" '  last.backup: ""' "no backup recorded"
assert_no_file "$W/p3/updates/qex/500_update"

# --- conflicts and --continue -----------------------------------------------------------
begin_test "a conflicting edit ends with status 3 and side files"
P4=$W/p4
install_product "$P4"
sed -i 's/^app line 2$/app line 2 user-conflict/' "$P4/conf/app.xml"
cp "$P4/conf/app.xml" "$W/p4-user-app.xml"
run_tool "${USER_ARGS[@]}" -t 300
assert_status 3
assert_contains "$(cat "$TOOL_ERR_FILE"; printf x)" $'\norvex-update: merging files failed.\n\nx' "status 3 message"
assert_contains "$TOOL_OUT" "$P4/conf/app.xml"$'\n\nConflicts are found in the above file(s).' "conflict listed"
assert_same_file "$W/p4-user-app.xml" "$P4/conf/app.xml"
assert_same_file "$W/dist/conf/app.xml" "$P4/conf/app.xml.old"
assert_same_file "$W/u1/conf/app.xml" "$P4/conf/app.xml.updated"
UUID4=$(sed -n 's/^uuid: //p' "$P4/updates/config.yaml")
RECORD=$TEST_HOME/.orvex-updates/products/orvexmx-3.2.0/$UUID4/conflicts.yaml
assert_contains "$(cat "$RECORD")" "finalFile: \"$P4/conf/app.xml.final\"" "record"

begin_test "a plain run is refused while conflicts are pending"
run_tool
assert_status 1
assert_contains "$TOOL_ERR" "unable to update product as conflicts are not resolved." "refused"

begin_test "--continue needs every .final file"
run_tool --continue
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: conflicts for file $P4/conf/app.xml is not resolved. " "not resolved"

begin_test "--continue keeps everything when the service fails"
printf 'resolved\n' >"$P4/conf/app.xml.final"
set_faults '- endpoint: list
  status: 500'
run_tool --continue
assert_status 1
assert_contains "$TOOL_ERR" "there is a problem connecting to Orvex Update, please try again" "service failure"
assert_file_exists "$RECORD"
assert_file_exists "$P4/conf/app.xml.final"
assert_file_exists "$P4/conf/app.xml.old"
assert_same_file "$W/p4-user-app.xml" "$P4/conf/app.xml"
clear_faults

begin_test "--continue installs the resolved texts"
run_tool --continue
assert_status 0
assert_contains "$TOOL_ERR" "orvex-update: successfully merged resolved conflicts." "continued"
assert_file_eq "$P4/conf/app.xml" $'resolved\n'
assert_no_file "$P4/conf/app.xml.old"
assert_no_file "$P4/conf/app.xml.updated"
assert_no_file "$P4/conf/app.xml.final"
assert_no_file "$RECORD"
assert_file_exists "$P4/updates/qex/300_update"

# --- disk space -------------------------------------------------------------------------
begin_test "not enough room for the update"
install_product "$W/p5"
# A sparse file makes the product look larger than any disk here.
truncate -s 4T "$W/p5/lib/huge.bin"
run_tool "${USER_ARGS[@]}"
assert_status 1
assert_contains "$TOOL_ERR" $'orvex-update: \n\norvex-update: insufficient disk space, a minimum of ' "refused"
assert_contains "$(cat "$W/p5/updates/config.yaml")" '  last.backup: ""' "no backup taken"
rm -f "$W/p5/lib/huge.bin"

# --- self-update ------------------------------------------------------------------------
begin_test "self-update: a signed package is swapped in"
openssl genpkey -algorithm ed25519 -out "$W/publisher.pem" 2>/dev/null
openssl pkey -in "$W/publisher.pem" -pubout -out "$W/publisher.pub" 2>/dev/null
mkdir -p "$W/pkg/update" "$W/pkg/signatures"
printf '#!/bin/sh\necho new tool\n' >"$W/pkg/update/orvex-update"
chmod 755 "$W/pkg/update/orvex-update"
sign() { openssl pkeyutl -sign -rawin -inkey "$W/publisher.pem" -in "$1" -out "$2"; }
sign "$W/pkg/update/orvex-update" "$W/pkg/signatures/orvex-update.sig"
publish_package() {
  mkdir -p "$CATALOG/files/tool"
  rm -f "$CATALOG/files/tool/update.zip"
  (cd "$W/pkg" && zip -qr "$CATALOG/files/tool/update.zip" update signatures)
}
publish_package
make_catalog "$CATALOG" service tool-compatible=false tool-package=files/tool/update.zip >/dev/null
export ORVEX_UPDATE_PUBLISHER_KEY=$W/publisher.pub
install_product "$W/p6"
run_tool "${USER_ARGS[@]}"
assert_status 2
assert_file_eq "$TOOL_ERR_FILE" $'orvex-update: In-place updates tool has been updated. Please re-run the tool with necessary parameters.\n\n'
assert_same_file "$W/pkg/update/orvex-update" "$W/p6/bin/orvex-update"
assert_same_file "$ORVEX_BIN" "$W/p6/tmp/orvex-update"

begin_test "self-update: unsigned or wrongly signed packages are refused"
install_product "$W/p7"
printf 'tampered' >>"$W/pkg/update/orvex-update"
publish_package
run_tool "${USER_ARGS[@]}"
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to download latest in-place client reason: " "bad signature refused"
assert_same_file "$ORVEX_BIN" "$W/p7/bin/orvex-update"
rm "$W/pkg/signatures/orvex-update.sig"
publish_package
run_tool
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to download latest in-place client reason: " "unsigned refused"
assert_same_file "$ORVEX_BIN" "$W/p7/bin/orvex-update"

begin_test "self-update: an http link is refused"
make_catalog "$CATALOG" service tool-download-link=http://127.0.0.1:$SERVICE_PORT/files/tool/update.zip >/dev/null
run_tool
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to download latest in-place client" "http refused"
assert_same_file "$ORVEX_BIN" "$W/p7/bin/orvex-update"
unset ORVEX_UPDATE_PUBLISHER_KEY

e2e_finish
