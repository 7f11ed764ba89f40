#!/usr/bin/env bash
# Times the three-way text merge (patch from the old to the updated text,
# applied to the user's text with the merge's exact matching) in this project's
# diff-match-patch module, the reference Python port (Debian's
# python3-diff-match-patch, /usr/bin/python3) and the JavaScript port (npm
# package diff-match-patch, installed into a temporary directory, run by node),
# all on the same input: a 200 KB XML with 20 scattered vendor edits and 5 user
# edits. Prints median and best wall and CPU times, the ratios, whether the
# three produced the same patch text and merged text, and peak memory.
#
# Each implementation runs twice: with the C library's default allocator
# settings, and with the allocator keeping freed memory (as a process merging
# file after file would): on virtual machines with costly page faults the
# default settings make all three pay for returning and re-faulting memory.
#
# Environment: BUILD_DIR (default build), DMP_TIMEOUT (diff time limit in
# seconds, default 60 so that no implementation reaches it and all do the same
# work; the merge itself uses 1), DMP_KB (input size, default 200), CPP_RUNS,
# PY_RUNS, JS_RUNS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
timeout=${DMP_TIMEOUT:-60}
kb=${DMP_KB:-200}
cpp_runs=${CPP_RUNS:-30}
py_runs=${PY_RUNS:-5}
js_runs=${JS_RUNS:-20}
bench="$build/bench-dmp_bench"

if [ ! -x "$bench" ]; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" --target bench-dmp_bench >/dev/null
fi
/usr/bin/python3 -c 'import diff_match_patch' 2>/dev/null || { echo "python3-diff-match-patch is missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-inputs "$work" "$kb"
npm install --prefix "$work/js" diff-match-patch@1.0.5 --no-audit --no-fund --silent >/dev/null

keep="glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=536870912"
declare -A result
run() {  # name allocator command...
  local name=$1 alloc=$2
  shift 2
  if [ "$alloc" = kept ]; then
    result[$name.$alloc]=$(GLIBC_TUNABLES=$keep "$@")
  else
    result[$name.$alloc]=$("$@")
  fi
}
for alloc in default kept; do
  run cpp $alloc "$bench" --runs "$work" "$timeout" "$cpp_runs"
  run py $alloc /usr/bin/python3 "$root/bench/dmp_ref.py" "$work" "$timeout" "$py_runs"
  run js $alloc node "$root/bench/dmp_ref.js" "$work/js" "$work" "$timeout" "$js_runs"
done

same() { cmp -s "$work/$1" "$work/$2" && echo yes || echo NO; }
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "input: $(wc -c <"$work/old.xml") bytes of XML, 20 vendor edits, 5 user edits; diff time limit ${timeout} s"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for alloc in default kept; do
  echo
  echo "allocator: $alloc"
  printf '%-26s %12s %12s %12s %12s %8s\n' implementation "wall median" "CPU median" "wall best" "CPU best" hunks
  for impl in cpp py js; do
    read -r wm cm wb cb hunks <<<"${result[$impl.$alloc]}"
    label=$([ $impl = cpp ] && echo "orvex dmp (C++)" || ([ $impl = py ] && echo "Python reference" || echo "JavaScript port"))
    printf '%-26s %9s ms %9s ms %9s ms %9s ms %8s\n' "$label" "$wm" "$cm" "$wb" "$cb" "$hunks"
  done
  read -r cwm ccm cwb ccb _ <<<"${result[cpp.$alloc]}"
  for impl in py js; do
    read -r wm cm wb cb _ <<<"${result[$impl.$alloc]}"
    awk -v n="$([ $impl = py ] && echo Python || echo JavaScript)" -v a="$wm" -v b="$cwm" -v c="$cm" -v d="$ccm" \
      -v e="$cb" -v f="$ccb" 'BEGIN { printf "%s / ours: wall median %.1fx, CPU median %.1fx, CPU best %.1fx\n", n, a / b, c / d, e / f }'
  done
done
echo
echo "same patch text: Python $(same patch.cpp.txt patch.py.txt), JavaScript $(same patch.cpp.txt patch.js.txt)"
echo "same merged text: Python $(same merged.cpp.xml merged.py.xml), JavaScript $(same merged.cpp.xml merged.js.xml)"
echo "(the JavaScript port splits every long hunk, the Python port and ours only those it meets first: hunk counts differ)"
echo "peak memory of one create + apply, ours: $(rss "$bench" --runs "$work" "$timeout" 1) KB; Python: $(rss /usr/bin/python3 "$root/bench/dmp_ref.py" "$work" "$timeout" 1) KB"
big="$work/big"
mkdir -p "$big"
"$bench" --write-inputs "$big" $((kb * 10))
echo "ours on a $((kb * 10)) KB input: $(rss "$bench" --runs "$big" "$timeout" 1) KB peak; time: $("$bench" --runs "$big" "$timeout" 3 | cut -d' ' -f1,2 | sed 's/ / ms wall, /') ms CPU"
