# A full disk: the tool home or the product on a small file system (tmpfs with a size
# limit). Every write failure ends the run with its message, config.yaml stays whole, and
# a merge cut short by it is undone by --revert. Where this machine does not allow mounting,
# the suite says so and passes without checks.
source "$(dirname "$0")/lib.sh"
e2e_init

W=$E2E_WORK
MOUNTS=()
unmount_all() {
  local m
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
}
trap 'st=$?; unmount_all; (exit $st); e2e_cleanup' EXIT

# small_fs DIR KBYTES: a tmpfs of that size at DIR; status 1 where mounting is refused.
small_fs() {
  mkdir -p "$1" && mount -t tmpfs -o "size=${2}k,mode=0755" tmpfs "$1" 2>/dev/null || return 1
  MOUNTS+=("$1")
}

if ! small_fs "$W/probe" 64; then
  echo "skipped: this machine does not allow mounting a tmpfs ($(id -un))"
  e2e_finish
fi

# fill DIR LEAVE_KBYTES: fills the file system of DIR up to LEAVE_KBYTES free.
fill() {
  local avail
  avail=$(df -k --output=avail "$1" | tail -1)
  [ "$avail" -gt "$2" ] || return 0
  fallocate -l "$(((avail - $2) * 1024))" "$1/.filler" 2>/dev/null ||
    head -c "$(((avail - $2) * 1024))" /dev/zero >"$1/.filler" 2>/dev/null
  return 0
}

# product_state DIR: the product as tree_state sees it, less the filler file of fill.
product_state() { tree_state "$1" ! -name .filler; }

# --- fixtures ---------------------------------------------------------------------------
mkdir -p "$W/dist/conf" "$W/dist/lib" "$W/u1/conf" "$W/u1/lib"
for i in $(seq 1 40); do printf 'app line %d\n' "$i"; done >"$W/dist/conf/app.xml"
head -c 600000 /dev/urandom >"$W/dist/lib/core.jar"
sed 's/^app line 2$/app line 2 vendor/' "$W/dist/conf/app.xml" >"$W/u1/conf/app.xml"
head -c 3000000 /dev/urandom >"$W/u1/lib/added.jar"
make_catalog "$W/catalog" account user@example.com s3cret \
  product orvexmx 3.2.0 "$W/dist" kernel-version=4.4.0 \
  update main 0001 100 "$W/u1" >/dev/null || exit 1
start_service "$W/catalog" || exit 1
make_product "$W/template" orvexmx-3.2.0 "$W/dist"
sed -i 's/^app line 38$/app line 38 user-edit/' "$W/template/conf/app.xml"

# A registered product with its tool home, made by a run that stops at the update count.
set_faults '- endpoint: check-updates
  status: 404'
make_product "$W/registered" orvexmx-3.2.0 "$W/dist"
sed -i 's/^app line 38$/app line 38 user-edit/' "$W/registered/conf/app.xml"
PRODUCT_DIR=$W/registered
HOME_TEMPLATE=$W/home-template
mkdir -p "$HOME_TEMPLATE"
TEST_HOME=$HOME_TEMPLATE TOOL_INPUT=$'\n' run_tool -u user@example.com -p s3cret
clear_faults
[ "$TOOL_STATUS" -eq 0 ] || { echo "registration failed: $TOOL_ERR"; exit 1; }

# registered_copy PRODUCT HOME: a copy of the registered product and its tool home, with
# config.yaml naming the new places.
registered_copy() {
  cp -a "$W/registered/." "$1/" && cp -a "$HOME_TEMPLATE/." "$2/" &&
    sed -i "s|$W/registered|$1|; s|$HOME_TEMPLATE|$2|" "$1/updates/config.yaml"
  PRODUCT_DIR=$1
  TEST_HOME=$2
}
# The size in KiB a volume needs for the registered product (the tool's binary is large).
PRODUCT_KB=$(du -sk "$W/registered" | cut -f1)

# --- tool home full ---------------------------------------------------------------------
begin_test "the distribution download fills the tool home"
# With a Content-Length past 64 bits the size is unknown, so the free-space check cannot
# refuse the download first (the body follows whole).
set_faults '- endpoint: distribution
  content-length: "99999999999999999999"'
small_fs "$W/home1" 300 || exit 1
TEST_HOME=$W/home1
cp -a "$W/template" "$W/p1" && PRODUCT_DIR=$W/p1
cp "$W/p1/updates/config.yaml" "$W/p1-config" 2>/dev/null
BEFORE=$(product_state "$W/p1")
TOOL_INPUT=$'\n' run_tool -u user@example.com -p s3cret
clear_faults
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to write to file '$W/home1/.orvex-updates/products/orvexmx-3.2.0/orvexmx-3.2.0.zip' reason: " "the write failure is named"
assert_contains "$TOOL_ERR" "No space left on device" "its cause"
assert_eq "" "$(find "$W/home1" -name '*.zip')" "partial distribution deleted"
assert_eq "$BEFORE" "$(product_state "$W/p1")" "product untouched"
assert_contains "$(cat "$W/p1/updates/config.yaml")" "active.prod: $W/p1" "config.yaml whole"

begin_test "the distribution is refused when its announced size does not fit"
cp -a "$W/template" "$W/p2" && PRODUCT_DIR=$W/p2
rm -rf "${W:?}/home1/"* "$W/home1/".[!.]* 2>/dev/null
BEFORE=$(product_state "$W/p2")
TOOL_INPUT=$'\n' run_tool -u user@example.com -p s3cret
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: insufficient disk space." "refused"
assert_eq "$BEFORE" "$(product_state "$W/p2")" "product untouched"

begin_test "a tool home too small for the run is refused before the backup"
# The estimate counts 500 MiB of head room, so a small tool home never reaches the backup.
small_fs "$W/home3" 4000 || exit 1
mkdir -p "$W/p3"
registered_copy "$W/p3" "$W/home3"
BEFORE=$(product_state "$W/p3")
run_tool
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: insufficient disk space, a minimum of " "refused"
assert_eq "$BEFORE" "$(product_state "$W/p3")" "product untouched"
assert_eq "" "$(ls "$W/home3/.orvex-updates/backup")" "no backup"

# --- product full -----------------------------------------------------------------------
begin_test "config.yaml cannot be rewritten on a full product volume"
small_fs "$W/pvol4" $((PRODUCT_KB + 1000)) || exit 1
mkdir -p "$W/home4"
registered_copy "$W/pvol4" "$W/home4"
cp "$W/pvol4/updates/config.yaml" "$W/p4-config"
fill "$W/pvol4" 0
BEFORE=$(product_state "$W/pvol4")
# A fresh login rewrites config.yaml with the new tokens.
run_tool -u user@example.com -p s3cret
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to write to file '$W/pvol4/updates/config.yaml'" "write failure"
assert_same_file "$W/p4-config" "$W/pvol4/updates/config.yaml" "config.yaml intact"
assert_eq "$BEFORE" "$(product_state "$W/pvol4")" "product untouched"

begin_test "the merge runs out of room in the product, and --revert restores it"
# The product is a directory on the volume (the revert replaces the product directory,
# which a mount point itself cannot be).
small_fs "$W/pvol5" $((2 * PRODUCT_KB + 3000)) || exit 1
mkdir -p "$W/home5" "$W/pvol5/p"
registered_copy "$W/pvol5/p" "$W/home5"
# Room for config.yaml and the update's small files, not for the 3 MB library it adds.
fill "$W/pvol5" 400
BEFORE=$(product_state "$W/pvol5/p")
run_tool
assert_status 1
assert_contains "$TOOL_ERR" "No space left on device" "the write failure is named"
assert_contains "$(cat "$W/pvol5/p/updates/config.yaml")" "last.backup: $W/home5/.orvex-updates/backup/" "backup recorded"
# Freeing room lets the revert stage its copy beside the product.
rm -f "$W/pvol5/.filler"
run_tool --revert
assert_status 4
assert_eq "$BEFORE" "$(product_state "$W/pvol5/p")" "product byte for byte as before the run"

e2e_finish
