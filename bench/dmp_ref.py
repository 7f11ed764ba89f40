#!/usr/bin/python3
"""Times the reference Python port on the merge benchmark's inputs.

Usage: dmp_ref.py DIR TIMEOUT RUNS
Reads DIR/old.xml, updated.xml, modified.xml; per run: patch from old to
updated (character diff, patch from old text and diff, patch text), parse it and
apply to modified with the merge's exact matching. Prints the median and the
minimum wall and CPU times of the runs in milliseconds and writes patch.py.txt and merged.py.xml to DIR.
"""
import statistics
import sys
import time

from diff_match_patch import diff_match_patch


def main():
    d, timeout, runs = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    read = lambda name: open("%s/%s" % (d, name), encoding="utf-8", newline="").read()
    old, updated, modified = read("old.xml"), read("updated.xml"), read("modified.xml")
    dmp = diff_match_patch()
    dmp.Diff_Timeout = timeout
    dmp.Match_Threshold = 0.0
    dmp.Match_Distance = 0
    dmp.Patch_DeleteThreshold = 0.0
    wall, cpu = [], []
    for _ in range(runs):
        started, started_cpu = time.perf_counter(), time.process_time()
        patch = dmp.patch_toText(dmp.patch_make(old, dmp.diff_main(old, updated, False)))
        merged, results = dmp.patch_apply(dmp.patch_fromText(patch), modified)
        wall.append((time.perf_counter() - started) * 1000)
        cpu.append((time.process_time() - started_cpu) * 1000)
    open("%s/patch.py.txt" % d, "w", encoding="utf-8", newline="").write(patch)
    open("%s/merged.py.xml" % d, "w", encoding="utf-8", newline="").write(merged)
    print("%.2f %.2f %.2f %.2f %d/%d" % (statistics.median(wall), statistics.median(cpu), min(wall), min(cpu),
                                         sum(results), len(results)))


main()
