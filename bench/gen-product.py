#!/usr/bin/python3
"""Generates a product of realistic size for the whole-run benchmark.

usage: gen-product.py OUT [--scale S] [--seed N]

Writes, under OUT:
  dist/           the pristine distribution (at scale 1 about 20,000 files and 300 MB: 2,000 text
                  configuration files, about 1,900 jars, 4 large binaries, 3 web archives of about
                  5 MB with 500 entries each, and small resources: web pages, scripts, properties)
  updates/NNNN/   the files update NNNN adds or modifies, at their product-relative paths
                  (30 updates, each touching about 100 files at scale 1: text modifications near
                  the top of configuration files, additions, removals, library version changes,
                  jar and binary replacements, changed web archive entries)
  updates/NNNN.removed   the paths update NNNN removes, comma-separated on one line
  user/           the 200 text files a user has edited in the installed product (edits near the
                  bottom, away from the vendor's), to copy over dist/ when installing
Counts scale with S (sizes of single files do not); the same seed gives the same bytes.
"""

import argparse
import io
import os
import random
import zipfile

UPDATES = 30
WORDS = ("server port host timeout pool size cache enabled path user role queue retry level "
         "thread limit buffer mode secure cipher realm token expiry interval endpoint").split()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Gen:
    def __init__(self, out, scale, seed):
        self.out = out
        self.s = scale
        self.r = random.Random(seed)

    def n(self, count, minimum=1):
        return max(minimum, int(round(count * self.s)))

    def rand(self, size):
        return self.r.randbytes(size)

    def text(self, kind, lines):
        r = self.r
        out = []
        if kind == "xml":
            out.append('<?xml version="1.0" encoding="UTF-8"?>')
            out.append("<config>")
            for i in range(lines - 3):
                w = r.choice(WORDS)
                out.append('  <%s id="%d" value="%s-%d"/>' % (w, i, r.choice(WORDS), r.randrange(100000)))
            out.append("</config>")
        else:
            for i in range(lines - 1):
                out.append("%s.%s.%d=%s-%d" % (r.choice(WORDS), r.choice(WORDS), i, r.choice(WORDS),
                                               r.randrange(100000)))
        return ("\n".join(out) + "\n").encode()

    # --- the distribution ---------------------------------------------------------------

    def build(self):
        r = self.r
        self.texts = {}    # configuration text files: path -> list of lines (bytes)
        self.others = []   # files free to be removed or replaced by an update
        self.jars = {}     # library name -> (version, path)
        self.bins = []
        self.wars = {}     # war path -> {entry: bytes}
        files = {}         # path -> bytes of every file not kept above

        for i in range(self.n(2000)):
            kind = "xml" if i % 2 else "properties"
            path = "conf/%s/%s-%d.%s" % (r.choice(("core", "security", "datasources", "axis2", "tomcat", "etc")),
                                         r.choice(WORDS), i, kind)
            self.texts[path] = self.text(kind, r.randrange(50, 90)).split(b"\n")[:-1]
        for i in range(self.n(1900)):
            name = "lib-%s-%d" % (r.choice(WORDS), i)
            version = "1.%d.0" % r.randrange(10)
            path = "repository/components/plugins/%s_%s.jar" % (name, version)
            files[path] = self.rand(int(r.lognormvariate(10.4, 0.9)) + 1000)
            self.jars[name] = (version, path)
        for i in range(self.n(4)):
            path = "lib/runtime/native-%d.bin" % i
            files[path] = self.rand(25 << 20)
            self.bins.append(path)
        for i in range(self.n(3)):
            entries = {}
            for j in range(500):
                if j % 2:
                    name = "WEB-INF/classes/org/orvex/app%d/C%d.class" % (i, j)
                    entries[name] = self.rand(r.randrange(12000, 16000))
                else:
                    name = "pages/p%d/%s-%d.%s" % (j % 20, r.choice(WORDS), j, r.choice(("jsp", "html", "xml")))
                    entries[name] = self.text("xml", r.randrange(40, 80))
            self.wars["repository/deployment/server/webapps/app%d.war" % i] = entries
        dirs = ["resources/%s/%s/d%d" % (r.choice(WORDS), r.choice(WORDS), k) for k in range(self.n(500))]
        remaining = self.n(20000) - len(self.texts) - len(self.jars) - len(self.bins) - len(self.wars)
        for i in range(remaining):
            ext = r.choice(("html", "js", "css", "txt", "png", "properties"))
            path = "%s/f%d.%s" % (r.choice(dirs), i, ext)
            if ext == "png":
                files[path] = self.rand(int(r.lognormvariate(8.2, 0.8)) + 100)
            else:
                files[path] = self.text("properties", r.randrange(20, 120))
            self.others.append(path)

        dist = os.path.join(self.out, "dist")
        for path, lines in self.texts.items():
            write(os.path.join(dist, path), b"\n".join(lines) + b"\n")
        for path, data in files.items():
            write(os.path.join(dist, path), data)
        for path, entries in self.wars.items():
            write(os.path.join(dist, path), self.war_bytes(entries))
        write(os.path.join(dist, "bin/start.sh"), b"#!/bin/sh\nexec java -jar server.jar \"$@\"\n")
        os.chmod(os.path.join(dist, "bin/start.sh"), 0o755)

        # The user's edits: the second-to-last line of 200 configuration files.
        self.user_edited = set(r.sample(sorted(self.texts), self.n(200)))
        for path in self.user_edited:
            lines = list(self.texts[path])
            lines[-2] = lines[-2] + b" user-edit"
            write(os.path.join(self.out, "user", path), b"\n".join(lines) + b"\n")

    def war_bytes(self, entries):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            for name in sorted(entries):
                z.writestr(name, entries[name])
        return buf.getvalue()

    # --- the updates --------------------------------------------------------------------

    def updates(self):
        r = self.r
        per = self.n(100, 10)
        editable = sorted(self.texts)
        for u in range(1, UPDATES + 1):
            tree = os.path.join(self.out, "updates", "%04d" % u)
            os.makedirs(tree, exist_ok=True)
            changed = {}
            removed = []
            # Text modifications near the top, one line per update, never the user's line.
            for path in r.sample(editable, per * 45 // 100):
                lines = self.texts[path]
                k = 2 + (u % 15)
                lines[k] = lines[k] + (" vendor-%d" % u).encode()
                changed[path] = b"\n".join(lines) + b"\n"
            # Additions: new configuration files and resources.
            for i in range(per * 10 // 100):
                path = "conf/added/u%d-%d.properties" % (u, i)
                lines = self.text("properties", 30).split(b"\n")[:-1]
                self.texts[path] = lines
                changed[path] = b"\n".join(lines) + b"\n"
            # Removals of small resources.
            for _ in range(per * 5 // 100):
                removed.append(self.others.pop(r.randrange(len(self.others))))
            # Library version changes: the old jar goes, the new one comes.
            for name in r.sample(sorted(self.jars), per * 10 // 100):
                version, old = self.jars[name]
                major, minor, _ = version.split(".")
                new_version = "%s.%d.0" % (major, int(minor) + 1)
                new = "repository/components/plugins/%s_%s.jar" % (name, new_version)
                removed.append(old)
                changed[new] = self.rand(int(r.lognormvariate(10.4, 0.9)) + 1000)
                self.jars[name] = (new_version, new)
            # Jars replaced in place.
            for name in r.sample(sorted(self.jars), per * 25 // 100):
                path = self.jars[name][1]
                if path not in changed:
                    changed[path] = self.rand(int(r.lognormvariate(10.4, 0.9)) + 1000)
            # Changed web archive entries (text and classes) in one war.
            war = sorted(self.wars)[u % len(self.wars)]
            entries = self.wars[war]
            for name in r.sample(sorted(entries), 5):
                if name.endswith(".class"):
                    entries[name] = self.rand(len(entries[name]))
                else:
                    lines = entries[name].split(b"\n")
                    lines[2] = lines[2] + (" vendor-%d" % u).encode()
                    entries[name] = b"\n".join(lines)
            changed[war] = self.war_bytes(entries)
            # A large binary now and then.
            if u % 10 == 0:
                path = self.bins[u // 10 % len(self.bins)]
                changed[path] = self.rand(25 << 20)
            for path, data in changed.items():
                write(os.path.join(tree, path), data)
            with open(tree + ".removed", "w") as f:
                f.write(",".join(removed) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    g = Gen(a.out, a.scale, a.seed)
    g.build()
    g.updates()


if __name__ == "__main__":
    main()
