#!/usr/bin/python3
"""Builds the versions of the sample product from their sources.

usage: build.py OUT

Writes OUT/v1, OUT/v2, ...: v1 is the folder v1/ beside this script, and each later version
is the previous one's sources changed by its script vN.sh (run by bash in a copy of them,
with the helpers of patch-lib.sh). In every version, a folder whose name ends in .jar or .war
becomes an archive of that name. Archives are packed the same way every time (sorted
entries, fixed dates and permissions), so an archive whose sources did not change between
two versions has the same bytes in both.
"""

import os
import re
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ARCHIVE_SUFFIXES = (".jar", ".war")
FIXED_DATE = (2024, 1, 1, 0, 0, 0)


def pack(folder, target):
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            rel_root = os.path.relpath(root, folder)
            for name in dirs:
                info = zipfile.ZipInfo(os.path.normpath(os.path.join(rel_root, name)).replace(os.sep, "/") + "/",
                                       date_time=FIXED_DATE)
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            for name in sorted(files):
                rel = os.path.normpath(os.path.join(rel_root, name)).replace(os.sep, "/")
                info = zipfile.ZipInfo(rel, date_time=FIXED_DATE)
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(os.path.join(root, name), "rb") as f:
                    z.writestr(info, f.read())


def assemble(source, target):
    """target: a copy of source with the archive folders packed."""
    os.makedirs(target)
    for name in sorted(os.listdir(source)):
        src = os.path.join(source, name)
        dst = os.path.join(target, name)
        if os.path.isdir(src) and name.endswith(ARCHIVE_SUFFIXES):
            pack(src, dst)
        elif os.path.isdir(src):
            assemble(src, dst)
        else:
            shutil.copy2(src, dst)


def main(argv):
    if len(argv) != 1:
        sys.stderr.write("usage: build.py OUT\n")
        return 2
    out = os.path.abspath(argv[0])
    sources = os.path.join(out, ".sources")
    shutil.rmtree(sources, ignore_errors=True)
    os.makedirs(sources)

    scripts = sorted((int(m.group(1)), name) for name in os.listdir(HERE) for m in [re.match(r"^v(\d+)\.sh$", name)] if m)
    shutil.copytree(os.path.join(HERE, "v1"), os.path.join(sources, "v1"))
    versions = ["v1"]
    for number, script in scripts:
        previous, current = versions[-1], "v%d" % number
        shutil.copytree(os.path.join(sources, previous), os.path.join(sources, current))
        subprocess.run(
            ["bash", "-euo", "pipefail", "-c", '. "$1"; . "$2"', "build",
             os.path.join(HERE, "patch-lib.sh"), os.path.join(HERE, script)],
            cwd=os.path.join(sources, current), check=True)
        versions.append(current)

    for version in versions:
        target = os.path.join(out, version)
        shutil.rmtree(target, ignore_errors=True)
        assemble(os.path.join(sources, version), target)
    shutil.rmtree(sources)
    print(" ".join(os.path.join(out, v) for v in versions))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except subprocess.CalledProcessError as e:
        sys.stderr.write("build.py: a version script failed: %s\n" % e)
        sys.exit(1)
