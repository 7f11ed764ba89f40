# The catalog publisher (tools/update-service/publish.py): the catalog it writes from a
# distribution and later product trees, extending it, its refusals, its memory use on a
# large file, and a whole tool run against what it published.
source "$(dirname "$0")/lib.sh"
e2e_init

W=$E2E_WORK
PUBLISH=(/usr/bin/python3 "${ORVEX_SOURCE_DIR:-$E2E_LIB_DIR/../..}/tools/update-service/publish.py")
CATALOG=$W/catalog
TOP=ORVEX-TALVEK-UPDATE-4.4.0

# catalog_get EXPR: a value of products.yaml through a Python expression over `p` (the
# products) and `a` (the accounts); lists print comma-joined.
catalog_get() {
  "$E2E_PYTHON" - "$CATALOG" "$1" <<'EOF'
import sys, yaml
p = yaml.safe_load(open(sys.argv[1] + "/products.yaml"))
a = yaml.safe_load(open(sys.argv[1] + "/accounts.yaml"))
v = eval(sys.argv[2])
print(",".join(map(str, v)) if isinstance(v, list) else v)
EOF
}
md5_of() { md5sum "$1" | cut -d' ' -f1; }
# zip_names ZIP: the entry names, sorted, one a line.
zip_names() { "$E2E_PYTHON" -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$1"; }
# same_entry ZIP ENTRY FILE: the entry holds the file's bytes.
same_entry() {
  if unzip -p "$1" "$2" | cmp -s - "$3"; then e2e_pass "$2 holds $(basename "$3")"; else e2e_fail "$2 differs from $3"; fi
}

# --- fixtures ---------------------------------------------------------------------------
# Release 1 (the distribution), release 2 and release 3 of a small product.
mkdir -p "$W/r1"/{conf,lib,bin}
printf 'a=1\nb=2\nc=3\n' >"$W/r1/conf/app.properties"
printf 'same size\n' >"$W/r1/conf/same-size.txt"
printf 'unchanged\n' >"$W/r1/conf/unchanged.txt"
printf 'old\n' >"$W/r1/conf/old.txt"
printf '#!/bin/sh\necho run\n' >"$W/r1/bin/run.sh" && chmod 755 "$W/r1/bin/run.sh"
head -c 2000 /dev/urandom >"$W/r1/lib/x-1.0.jar"
printf 'licence one\n' >"$W/r1/LICENSE.txt"
cp -a "$W/r1" "$W/r2"
printf 'a=1\nb=3\nc=3\n' >"$W/r2/conf/app.properties"
printf 'same SIZE\n' >"$W/r2/conf/same-size.txt"   # the same length, other bytes
touch -d '2001-01-01' "$W/r2/conf/unchanged.txt"   # another time, the same bytes
rm "$W/r2/conf/old.txt" "$W/r2/lib/x-1.0.jar"
head -c 2100 /dev/urandom >"$W/r2/lib/x-1.1.jar"
mkdir -p "$W/r2/conf/new"
printf '<n/>\n' >"$W/r2/conf/new/n.xml"
printf 'licence two\n' >"$W/r2/LICENSE.txt"
cp -a "$W/r2" "$W/r3"
printf 'three\n' >"$W/r3/conf/three.txt"
rm "$W/r3/conf/new/n.xml"
# Release 3 as a zip with a top folder, as a vendor ships a product.
mkdir -p "$W/zips/prod-3"
cp -a "$W/r3/." "$W/zips/prod-3/"
(cd "$W/zips" && zip -qr "$W/r3.zip" prod-3)

# --- publishing -------------------------------------------------------------------------
begin_test "a distribution tree and one later tree"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name sample --version 2.0.0 --distribution "$W/r1" \
  --account user@example.com s3cret --first-timestamp 100 --timestamp-step 50 "$W/r2"
assert_status 0
assert_contains "$LAST_OUT" "update 0001 (timestamp 100) from $W/r2: 2 added, 3 modified, 2 removed" "summary line"
assert_eq "conf/new/n.xml,lib/x-1.1.jar" "$(catalog_get 'p[0]["updates"][0]["added-files"]')" "added files"
assert_eq "LICENSE.txt,conf/app.properties,conf/same-size.txt" "$(catalog_get 'p[0]["updates"][0]["modified-files"]')" \
  "modified files: byte comparison, times ignored"
assert_eq "conf/old.txt,lib/x-1.0.jar" "$(catalog_get 'p[0]["updates"][0]["removed-files"]')" "removed files"
assert_eq "0001 100 main" "$(catalog_get '" ".join(str(p[0]["updates"][0][k]) for k in ("number", "timestamp", "channel"))')" \
  "number, timestamp, channel"
ARCHIVE=$CATALOG/files/updates/sample/2.0.0/main/$TOP-0001.zip
assert_eq "files/updates/sample/2.0.0/main/$TOP-0001.zip" "$(catalog_get 'p[0]["updates"][0]["archive"]')" "archive path"
assert_eq "$(md5_of "$ARCHIVE")" "$(catalog_get 'p[0]["updates"][0]["md5"]')" "archive md5"
DIST=$CATALOG/files/products/sample/2.0.0/sample-2.0.0.zip
assert_eq "$(md5_of "$DIST")" "$(catalog_get 'p[0]["md5"]')" "distribution md5"
assert_eq "sample 2.0.0 4.4.0 talvek" \
  "$(catalog_get '" ".join(str(p[0][k]) for k in ("name", "version", "kernel-version", "platform-name"))')" "product"
assert_eq "user@example.com s3cret *" "$(catalog_get '" ".join(a[0][k] for k in ("email", "password", "rights"))')" "account"
assert_eq "main" "$(catalog_value "$CATALOG" default-channel)" "default channel"
assert_file_eq "$CATALOG/files/LICENSE.txt" $'licence two\n' "licence of the newest release"

begin_test "the update archive holds the added and modified files under talvek.home"
assert_eq "$TOP-0001/
$TOP-0001/talvek.home/
$TOP-0001/talvek.home/LICENSE.txt
$TOP-0001/talvek.home/conf/
$TOP-0001/talvek.home/conf/app.properties
$TOP-0001/talvek.home/conf/new/
$TOP-0001/talvek.home/conf/new/n.xml
$TOP-0001/talvek.home/conf/same-size.txt
$TOP-0001/talvek.home/lib/
$TOP-0001/talvek.home/lib/x-1.1.jar" "$(zip_names "$ARCHIVE")" "entries"
same_entry "$ARCHIVE" "$TOP-0001/talvek.home/lib/x-1.1.jar" "$W/r2/lib/x-1.1.jar"
same_entry "$ARCHIVE" "$TOP-0001/talvek.home/conf/same-size.txt" "$W/r2/conf/same-size.txt"

begin_test "the distribution zip holds the tree under sample-2.0.0"
assert_eq "sample-2.0.0/
sample-2.0.0/LICENSE.txt
sample-2.0.0/bin/
sample-2.0.0/bin/run.sh
sample-2.0.0/conf/
sample-2.0.0/conf/app.properties
sample-2.0.0/conf/old.txt
sample-2.0.0/conf/same-size.txt
sample-2.0.0/conf/unchanged.txt
sample-2.0.0/lib/
sample-2.0.0/lib/x-1.0.jar" "$(zip_names "$DIST")" "entries"
same_entry "$DIST" sample-2.0.0/lib/x-1.0.jar "$W/r1/lib/x-1.0.jar"
assert_contains "$(unzip -Z -l "$DIST" sample-2.0.0/bin/run.sh)" "-rwxr-xr-x" "permission bits kept"

begin_test "extending continues from the published state, numbers and timestamps"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name sample --version 2.0.0 "$W/r3.zip" --account USER@example.com new-pass
assert_status 0
assert_eq "0002" "$(catalog_get 'p[0]["updates"][1]["number"]')" "next number"
assert_eq "True" "$(catalog_get 'p[0]["updates"][1]["timestamp"] >= 150')" "later timestamp"
assert_eq "conf/three.txt" "$(catalog_get 'p[0]["updates"][1]["added-files"]')" "added against the published state"
assert_eq "" "$(catalog_get 'p[0]["updates"][1]["modified-files"]')" "nothing modified"
assert_eq "conf/new/n.xml" "$(catalog_get 'p[0]["updates"][1]["removed-files"]')" "removed"
assert_eq "1 new-pass" "$(catalog_get 'str(len(a)) + " " + a[0]["password"]')" "the same account, a new password"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name sample --version 2.0.0 --channel beta --first-number 7 \
  --first-timestamp 100000000000000 "$W/r3"
assert_status 0
assert_eq "0007 beta" "$(catalog_get 'p[0]["updates"][2]["number"] + " " + p[0]["updates"][2]["channel"]')" "another channel"
assert_eq "conf/three.txt,lib/x-1.1.jar" "$(catalog_get 'p[0]["updates"][2]["added-files"]')" \
  "a new channel starts from the distribution"
assert_eq "True" "$(catalog_get '"beta" in p[0]["channels"]')" "channel declared"

begin_test "a distribution zip is published as it is"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name prod --version 3 --distribution "$W/r3.zip"
assert_status 0
assert_same_file "$W/r3.zip" "$CATALOG/files/products/prod/3/prod-3.zip"

begin_test "refusals"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name sample --version 2.0.0 --distribution "$W/r1"
assert_status 2
assert_eq "publish: product sample 2.0.0 is already in the catalog; leave out --distribution to extend it" "$LAST_ERR"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name other --version 1.0 "$W/r2"
assert_status 2
assert_eq "publish: product other 1.0 is not in the catalog; give its --distribution" "$LAST_ERR"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name wrong --version 1.0 --distribution "$W/r3.zip"
assert_status 2
assert_eq "publish: the distribution zip must hold one top folder named wrong-1.0" "$LAST_ERR"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name sample --version 2.0.0 --first-timestamp 150 "$W/r1"
assert_status 2
assert_contains "$LAST_ERR" "publish: --first-timestamp 150 is not after the last published update" "old timestamp"
run_cmd "${PUBLISH[@]}" --catalog "$CATALOG" --name sample --version 2.0.0 --first-number 2 "$W/r1"
assert_status 2
assert_eq "publish: update 0002 already exists on channel main" "$LAST_ERR"
assert_eq "3" "$(catalog_get 'len(p[0]["updates"])')" "refused runs add nothing"

begin_test "large files are streamed"
# A 160 MiB file under a 128 MiB address space limit: published only if never held whole.
mkdir -p "$W/big1" "$W/big2"
truncate -s 160M "$W/big1/data.bin"
truncate -s 161M "$W/big2/data.bin"
run_cmd bash -c 'ulimit -v 131072 && exec "$@"' limited "${PUBLISH[@]}" --catalog "$W/big-catalog" --name big --version 1.0 \
  --distribution "$W/big1" "$W/big2"
assert_status 0
assert_contains "$LAST_OUT" "0 added, 1 modified, 0 removed" "published"
rm -rf "$W/big1" "$W/big2" "$W/big-catalog"

# --- the tool against the published catalog ---------------------------------------------
begin_test "the tool updates a product from the published catalog"
start_service "$CATALOG" || exit 1
make_product "$W/p" sample-2.0.0 "$W/r1"
printf 'a=1\nb=2\nc=3\nmine=1\n' >"$W/p/conf/app.properties"
run_tool -u user@example.com -p new-pass -c main
assert_status 0
assert_contains "$TOOL_OUT" "  Update count: 2" "both updates"
assert_file_eq "$W/p/conf/app.properties" $'a=1\nb=3\nc=3\nmine=1\n' "vendor and user changes merged"
for f in conf/same-size.txt conf/three.txt lib/x-1.1.jar bin/run.sh; do assert_same_file "$W/r3/$f" "$W/p/$f"; done
for f in conf/old.txt lib/x-1.0.jar conf/new/n.xml; do assert_no_file "$W/p/$f"; done
assert_file_eq "$W/p/LICENSE.txt" $'licence two\n' "licence from the service"

e2e_finish
