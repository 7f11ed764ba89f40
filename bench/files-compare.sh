#!/usr/bin/env bash
# Times the tool's file operations against the system's own tools on the same
# data, in one run: MD5 of a 1 GiB file against md5sum, unpacking a generated
# distribution (about 20,000 files, 300 MB, mixed text and binary) against
# unzip, copying that tree against cp -a, packing a 50 MB tree against zip -r
# at its default level; then the peak memory of each operation on a small and
# a large file, which must not grow with the file's size.
#
#   bash bench/files-compare.sh            (uses build/bench-files_tool)
#   BUILD_DIR=build-x RUNS=5 bash bench/files-compare.sh
#
# Each comparison runs the two commands alternately RUNS times and keeps the
# fastest run of each; "cpu" is that run's user plus system time, which a busy
# machine disturbs less than the elapsed time. Everything is written under a
# temporary directory that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
TOOL=$(realpath -m "${FILES_TOOL:-$BUILD_DIR/bench-files_tool}")
RUNS=${RUNS:-3}

need_deps=0
for cmd in zip unzip md5sum cp; do command -v "$cmd" >/dev/null || need_deps=1; done
[ -x /usr/bin/time ] || need_deps=1
[ "$need_deps" = 0 ] || bash scripts/install-deps.sh
if [ ! -x "$TOOL" ]; then
  echo "missing $TOOL: build it with cmake --build $BUILD_DIR --target bench-files_tool" >&2
  exit 1
fi
PYTHON=$(command -v python3 || echo /usr/bin/python3)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvex-files-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# Writes a tree of nfiles files and about total_mb megabytes: mostly small
# files of log-normal sizes plus a few large ones, about a third binary
# (random, incompressible like jars and images) and the rest text.
cat >"$WORK/gen.py" <<'EOF'
import os, random, sys
root, nfiles, total_mb, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(seed)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(3000)]
lines, size = [], 0
while size < 4 << 20:
    line = ' '.join(rng.choice(words) for _ in range(rng.randint(3, 14))) + '\n'
    lines.append(line)
    size += len(line)
corpus = ''.join(lines).encode()
dirs = ['']
for i in range(max(1, nfiles // 25)):
    parent = rng.choice(dirs)
    if parent.count('/') >= 5:
        parent = ''
    dirs.append(f'{parent}d{i:04d}/')
for d in dirs:
    os.makedirs(os.path.join(root, d), exist_ok=True)
budget = total_mb << 20
nlarge = max(1, nfiles // 400)
weights = [rng.lognormvariate(0, 1.2) for _ in range(nfiles - nlarge)]
sizes = [int(w * (budget // 2) / sum(weights)) for w in weights]
large = [rng.uniform(0.3, 1.7) for _ in range(nlarge)]
sizes += [int(w * (budget // 2) / sum(large)) for w in large]
for i, n in enumerate(sizes):
    binary = rng.random() < 0.35
    ext = rng.choice(['.jar', '.so', '.png', '.bin']) if binary else rng.choice(['.xml', '.properties', '.txt', '.js', '.html', '.yaml'])
    path = os.path.join(root, rng.choice(dirs), f'f{i:05d}{ext}')
    if binary:
        data = os.urandom(n)
    else:
        off = rng.randrange(0, len(corpus) - 1)
        out = bytearray()
        while len(out) < n:
            out += corpus[off:off + n - len(out)]
            off = 0
        data = bytes(out)
    with open(path, 'wb') as f:
        f.write(data)
    if rng.random() < 0.05:
        os.chmod(path, 0o755)
EOF

# run_timed DIR CMD...: runs CMD in DIR; sets WALL (seconds), CPU (user+system) and RSS (KB).
run_timed() {
  local dir=$1
  shift
  local start end
  start=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -f "%U %S %M" -o "$WORK/time.out" "$@" >/dev/null)
  end=$(date +%s%N)
  WALL=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
  read -r user sys RSS <"$WORK/time.out"
  CPU=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}

# compare NAME PREPARE TOOL_DIR TOOL_CMD REF_DIR REF_CMD: PREPARE (a shell
# command) runs untimed before every run; the commands are single strings
# split on spaces. Keeps the fastest run of each and prints both with the ratio.
compare() {
  local name=$1 prepare=$2 tdir=$3 tcmd=$4 rdir=$5 rcmd=$6
  local best_t=999999 best_r=999999 cpu_t=0 cpu_r=0 rss_t=0 rss_r=0
  for ((i = 0; i < RUNS; i++)); do
    eval "$prepare"
    sync
    # shellcheck disable=SC2086
    run_timed "$tdir" $tcmd
    if awk -v a="$WALL" -v b="$best_t" 'BEGIN { exit !(a < b) }'; then best_t=$WALL cpu_t=$CPU; fi
    [ "$RSS" -gt "$rss_t" ] && rss_t=$RSS
    eval "$prepare"
    sync
    # shellcheck disable=SC2086
    run_timed "$rdir" $rcmd
    if awk -v a="$WALL" -v b="$best_r" 'BEGIN { exit !(a < b) }'; then best_r=$WALL cpu_r=$CPU; fi
    [ "$RSS" -gt "$rss_r" ] && rss_r=$RSS
  done
  local line
  line=$(awk -v n="$name" -v t="$best_t" -v r="$best_r" -v ct="$cpu_t" -v cr="$cpu_r" -v mt="$rss_t" -v mr="$rss_r" \
    'BEGIN { printf "%-30s tool %7.2f s (cpu %6.2f, %6d KB)   ref %7.2f s (cpu %6.2f, %6d KB)   ratio %.2f (cpu %.2f)",
             n, t, ct, mt, r, cr, mr, t / r, (cr > 0 ? ct / cr : 0) }')
  echo "$line"
}

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
  "$(free -g | awk '/Mem:/ { print $2 }') GB RAM, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "generating the distribution tree (20,000 files, 300 MB)..."
"$PYTHON" "$WORK/gen.py" "$WORK/dist" 20000 300 1
echo "  $(find "$WORK/dist" -type f | wc -l) files, $(du -sm "$WORK/dist" | cut -f1) MB on disk"
(cd "$WORK/dist" && zip -qr "$WORK/dist.zip" .)
echo "  distribution archive: $(du -m "$WORK/dist.zip" | cut -f1) MB"
echo "generating the 50 MB tree to pack..."
"$PYTHON" "$WORK/gen.py" "$WORK/small" 3000 50 2
head -c 1G /dev/urandom >"$WORK/big.bin"

echo
compare "md5 of 1 GiB" ":" "$WORK" "$TOOL md5 big.bin" "$WORK" "md5sum big.bin"
[ "$("$TOOL" md5 "$WORK/big.bin")" = "$(md5sum "$WORK/big.bin" | cut -d' ' -f1)" ] || { echo "MD5 differs" >&2; exit 1; }
compare "unpack distribution" "rm -rf '$WORK/out'" \
  "$WORK" "$TOOL unzip dist.zip out" "$WORK" "unzip -q dist.zip -d out"
"$TOOL" unzip "$WORK/dist.zip" "$WORK/out2"
diff -r "$WORK/dist" "$WORK/out2" >/dev/null || { echo "unpacked tree differs" >&2; exit 1; }
rm -rf "$WORK/out" "$WORK/out2"
compare "copy distribution tree" "rm -rf '$WORK/copy'" \
  "$WORK" "$TOOL copy dist copy" "$WORK" "cp -a dist copy"
rm -rf "$WORK/copy"
compare "pack 50 MB tree" "rm -f '$WORK/a.zip'" \
  "$WORK" "$TOOL zip small a.zip" "$WORK/small" "zip -qr $WORK/a.zip ."
"$TOOL" zip "$WORK/small" "$WORK/a.zip"
unzip -tq "$WORK/a.zip" >/dev/null || { echo "packed archive fails unzip -t" >&2; exit 1; }
rm -rf "$WORK/dist" "$WORK/dist.zip" "$WORK/small" "$WORK/a.zip"

# Peak memory against the size of the one file involved.
echo
echo "peak memory (KB) of the tool with a 1 MiB file and a 256 MiB file:"
mkdir -p "$WORK/m1" "$WORK/m256"
head -c 1M "$WORK/big.bin" >"$WORK/m1/data.bin"
head -c 256M "$WORK/big.bin" >"$WORK/m256/data.bin"
rm -f "$WORK/big.bin"
for size in 1 256; do
  for op in md5 zip unzip copy; do
    case $op in
      md5) run_timed "$WORK" "$TOOL" md5 "m$size/data.bin" ;;
      zip) run_timed "$WORK" "$TOOL" zip "m$size" "m$size.zip" ;;
      unzip) run_timed "$WORK" "$TOOL" unzip "m$size.zip" "u$size" ;;
      copy) run_timed "$WORK" "$TOOL" copy "m$size" "c$size" ;;
    esac
    eval "rss_${op}_${size}=$RSS"
  done
  rm -rf "$WORK/u$size" "$WORK/c$size"
done
for op in md5 zip unzip copy; do
  small=rss_${op}_1 large=rss_${op}_256
  printf "  %-6s %7d KB  %7d KB\n" "$op" "${!small}" "${!large}"
done
