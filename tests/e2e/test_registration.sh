# Product registration and the pristine distribution download: the details request, the
# download into the tool home, refusals, MD5 checks and an interrupted download.
source "$(dirname "$0")/lib.sh"
e2e_init

mkdir -p "$E2E_WORK/dist/conf" "$E2E_WORK/big/lib"
printf 'a=1\n' >"$E2E_WORK/dist/conf/a.properties"
# Incompressible, so the distribution is larger than one progress step.
head -c 400000 /dev/urandom >"$E2E_WORK/big/lib/blob.bin"
CATALOG=$E2E_WORK/catalog
make_catalog "$CATALOG" \
  account user@example.com 's3cret' \
  product orvexmx 3.2.0 "$E2E_WORK/big" \
  product legacymx 2.0.0 "$E2E_WORK/dist" qex-supported=false \
  product uppermx 1.0.0 "$E2E_WORK/dist" \
  product badmx 1.0.0 "$E2E_WORK/dist" md5=0123456789abcdef0123456789abcdef \
  product stallmx 1.0.0 "$E2E_WORK/big" \
  product gonemx 1.0.0 "$E2E_WORK/dist"
start_service "$CATALOG" || exit 1
# uppermx's MD5 as the service would give it in upper case.
UPPER_MD5=$(md5sum "$CATALOG/files/products/uppermx/1.0.0/uppermx-1.0.0.zip" | cut -d' ' -f1 | tr a-f A-F)
"$E2E_PYTHON" - "$CATALOG/products.yaml" "$UPPER_MD5" <<'PY'
import sys, yaml
products = yaml.safe_load(open(sys.argv[1]))
for p in products:
    if p["name"] == "uppermx":
        p["md5"] = sys.argv[2]
yaml.safe_dump(products, open(sys.argv[1], "w"), sort_keys=False)
PY
LOGIN=(-u user@example.com -p s3cret -c main)
PRODUCTS=$TEST_HOME/.orvex-updates/products

config_product() {
  "$E2E_PYTHON" -c 'import sys, yaml; p = yaml.safe_load(open(sys.argv[1]))["product"]
print(" ".join(str(p[k]) for k in ("pattern", "name", "version", "kernel-version", "last.backup", "last.backup.size", "default.md5")))' \
    "$PRODUCT_DIR/updates/config.yaml"
}

begin_test "orvexmx-3.2.0 registered and its distribution fetched"
make_product "$E2E_WORK/r1" orvexmx-3.2.0
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 0
assert_eq 1 "$(request_count /api/products/3.0.0/list/orvexmx/3.2.0)" "details of orvexmx 3.2.0"
DIST_PATH=/files/distributions/orvexmx/3.2.0/orvexmx-3.2.0.zip
assert_eq 2 "$(request_count "$DIST_PATH")" "a size probe and the download"
assert_contains "$(request_header "$DIST_PATH" authorization)" "Bearer ey" "the distribution's own credential"
assert_same_file "$CATALOG/files/products/orvexmx/3.2.0/orvexmx-3.2.0.zip" \
  "$PRODUCTS/orvexmx-3.2.0/orvexmx-3.2.0.zip" "the pristine distribution"
DIST_MD5=$(md5sum "$CATALOG/files/products/orvexmx/3.2.0/orvexmx-3.2.0.zip" | cut -d' ' -f1)
assert_eq "orvexmx-3.2.0 orvexmx 3.2.0 4.4.0  0 $DIST_MD5" "$(config_product)" "the product recorded"
assert_contains "$TOOL_OUT" $'\nAdding product to Orvex In-Place updates...\nDownloading orvexmx-3.2.0...\n\n\nSuccessfully downloaded orvexmx-3.2.0 to : '"$PRODUCTS/orvexmx-3.2.0"$'\nSuccessfully added \'orvexmx-3.2.0\' to Orvex updates.\n' \
  "the registration lines"
# Standard error is not a terminal: the live line leaves only its final text.
assert_eq $'Connecting to Orvex Update Server...\nDownloading product orvexmx-3.2.0...' "$TOOL_ERR" "standard error"

begin_test "pristine distribution already in the tool home"
make_product "$E2E_WORK/r2" orvexmx-3.2.0
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 0
assert_eq 1 "$(request_count /api/products/3.0.0/list/orvexmx/3.2.0)" "details asked again"
assert_eq 0 "$(request_count /files/)" "nothing downloaded"
assert_eq "orvexmx-3.2.0 orvexmx 3.2.0 4.4.0  0 $DIST_MD5" "$(config_product)" "the product recorded"

begin_test "a pattern without a version"
make_product "$E2E_WORK/r3" legacymx
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 1
assert_eq 1 "$(request_count /api/products/3.0.0/list/legacymx)" "details of the name alone"
assert_eq 0 "$(request_count /api/products/3.0.0/list/legacymx/)" "no version segment"
assert_eq $'Connecting to Orvex Update Server...\norvex-update: product \'legacymx\' is not supported by Orvex Update.' \
  "$TOOL_ERR" "refused under the pattern alone"

begin_test "qex-supported false"
make_product "$E2E_WORK/r4" legacymx-2.0.0
clear_request_log
run_tool "${LOGIN[@]}"
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: product 'legacymx-2.0.0' is not supported by Orvex Update." "refused"
assert_eq 0 "$(request_count /files/)" "nothing downloaded"
assert_eq "     0 " "$(config_product)" "config.yaml keeps an empty product"
assert_no_file "$PRODUCTS/legacymx-2.0.0/legacymx-2.0.0.zip"

begin_test "a service name other than the pattern"
make_product "$E2E_WORK/r5" uppermx-1.0.0.zip
run_tool "${LOGIN[@]}"
assert_status 1
assert_contains "$TOOL_ERR" "orvex-update: unable to calculate the MD5 of the specified file '$PRODUCTS/uppermx-1.0.0.zip/uppermx-1.0.0.zip.zip'" \
  "the MD5 check finds no <pattern>.zip"
assert_file_exists "$PRODUCTS/uppermx-1.0.0.zip/uppermx-1.0.0.zip" "the download under the service's name"

begin_test "an MD5 in upper case"
make_product "$E2E_WORK/r6" uppermx-1.0.0
run_tool "${LOGIN[@]}"
assert_status 0
assert_eq "uppermx-1.0.0 uppermx 1.0.0 4.4.0  0 $UPPER_MD5" "$(config_product)" "registered"

begin_test "an MD5 mismatch"
make_product "$E2E_WORK/r7" badmx-1.0.0
run_tool "${LOGIN[@]}"
assert_status 1
assert_contains "$TOOL_ERR" $'orvex-update: your product distribution \''"$PRODUCTS/badmx-1.0.0/badmx-1.0.0.zip"$'\' contains local modifications. MD5 check failed.\nPlease use the original product distribution.' \
  "the MD5 message"
assert_file_exists "$PRODUCTS/badmx-1.0.0/badmx-1.0.0.zip" "the file is left in place"
assert_eq "     0 " "$(config_product)" "nothing recorded"

begin_test "distribution not available"
make_product "$E2E_WORK/r8" gonemx-1.0.0
set_faults '- endpoint: distribution
  status: 404'
run_tool "${LOGIN[@]}"
assert_status 1
assert_eq $'Connecting to Orvex Update Server...\norvex-update: unable to download as the distribution is not available.' \
  "$TOOL_ERR"
clear_faults

begin_test "product details refused"
make_product "$E2E_WORK/r11" nosuchmx-1.0.0
run_tool "${LOGIN[@]}"
assert_status 1 "unknown product"
assert_eq $'Connecting to Orvex Update Server...\norvex-update: product \'nosuchmx-1.0.0\' is not available in Orvex Update' \
  "$TOOL_ERR" "the service's message"
set_faults '- endpoint: product
  status: 401'
run_tool "${LOGIN[@]}"
assert_status 1 "401"
assert_eq $'Connecting to Orvex Update Server...\norvex-update: We are sorry. Unable to authorize request.' "$TOOL_ERR"
clear_faults

begin_test "Ctrl+C during a stalled download"
make_product "$E2E_WORK/r10" stallmx-1.0.0
set_faults '- endpoint: distribution
  stall-after: 100000
  stall-for: 60'
PARTIAL=$PRODUCTS/stallmx-1.0.0/stallmx-1.0.0.zip
start_tool "${LOGIN[@]}"
for ((i = 0; i < 300; i++)); do
  [ "$(stat -c %s "$PARTIAL" 2>/dev/null || echo 0)" -ge 100000 ] && break
  sleep 0.1
done
assert_eq 100000 "$(stat -c %s "$PARTIAL" 2>/dev/null)" "the download stalls after 100000 bytes"
kill -INT "$TOOL_PID"
wait_tool
assert_status 1
assert_no_file "$PARTIAL" "the partial file is deleted"
ERR_RAW=$(cat "$TOOL_ERR_FILE"; printf x)
assert_eq $'Connecting to Orvex Update Server...\nInterrupt signal received. Deleting the temp files...\n\n' "${ERR_RAW%x}" \
  "the notice, then nothing more"
assert_eq "     0 " "$(config_product)" "nothing recorded"
clear_faults

e2e_finish
