#!/usr/bin/python3
"""Reference outputs for the diff-match-patch tests.

Generates, from a seed, triples (old, updated, user-modified) of realistic
configuration files with scattered random edits, and writes for each the patch
text and the patch application results that the reference Python module
(Debian's python3-diff-match-patch) gives. The C++ test reads this stream and
compares its own results byte for byte.

Usage: oracle.py SEED COUNT
Output: records of "name length\\n" + bytes + "\\n"; each case starts with a
"case" record "<index> <encoding> <settings>", the stream ends with "end".
"""
import random
import sys
import urllib.parse

try:
    from diff_match_patch import diff_match_patch
except ImportError as e:  # the test must fail, not skip
    sys.stderr.write("reference module diff_match_patch missing: %s\n" % e)
    sys.exit(3)

SAFE = "!~*'();/?:@&=+$,# "

# Settings by name; the C++ test knows the same names.
SETTINGS = {
    # exact matching as the merge uses it, with a time limit nobody reaches
    "merge": dict(Diff_Timeout=100.0, Match_Threshold=0.0, Match_Distance=0, Patch_DeleteThreshold=0.0),
    # the published defaults, with a time limit nobody reaches
    "default": dict(Diff_Timeout=100.0),
    # exact matching without any time limit (no half-match speed-up)
    "merge-nolimit": dict(Diff_Timeout=0.0, Match_Threshold=0.0, Match_Distance=0, Patch_DeleteThreshold=0.0),
}

WORDS = ["server", "port", "host", "timeout", "enabled", "path", "user", "level", "cache", "size",
         "name", "value", "data", "log", "mode", "retry", "limit", "pool", "url", "key"]
TEXTS = ["Grüße", "naïve café", "日本語のテキスト", "Ελληνικά", "emoji 😀 ok", "𝔘𝔫𝔦𝔠𝔬𝔡𝔢", "a\tb", "x%20y",
         "100%", "a+b=c", "path/to?q=1&r=2#frag", "quote'\"", "<tag>", "semi;colon", "é", "€", "ĳ", "\u00a0nbsp",
         "Ünïcödé", "🙂🙃"]


def word(rng):
    return rng.choice(WORDS)


def value(rng):
    r = rng.random()
    if r < 0.3:
        return str(rng.randint(0, 99999))
    if r < 0.5:
        return rng.choice(TEXTS)
    if r < 0.7:
        return "/opt/%s/%s.%s" % (word(rng), word(rng), rng.choice(["conf", "xml", "log"]))
    return "%s-%s" % (word(rng), word(rng))


def xml_doc(rng, n):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<configuration>"]
    depth = 1
    for _ in range(n):
        ind = "    " * depth
        r = rng.random()
        if r < 0.15 and depth < 5:
            lines.append('%s<%s id="%s">' % (ind, word(rng), value(rng)))
            depth += 1
        elif r < 0.25 and depth > 1:
            depth -= 1
            lines.append("%s</%s>" % ("    " * depth, word(rng)))
        elif r < 0.35:
            lines.append("%s<!-- %s -->" % (ind, value(rng)))
        else:
            w = word(rng)
            lines.append('%s<%s name="%s">%s</%s>' % (ind, w, word(rng), value(rng), w))
    while depth > 1:
        depth -= 1
        lines.append("    " * depth + "</section>")
    lines.append("</configuration>")
    return lines


def properties(rng, n):
    lines = ["# %s" % value(rng)]
    for _ in range(n):
        r = rng.random()
        if r < 0.1:
            lines.append("")
        elif r < 0.2:
            lines.append("# " + value(rng))
        else:
            lines.append("%s.%s=%s" % (word(rng), word(rng), value(rng)))
    return lines


def json_doc(rng, n):
    lines = ["{"]
    for i in range(n):
        comma = "," if i + 1 < n else ""
        lines.append('  "%s_%d": "%s"%s' % (word(rng), i, value(rng).replace('"', "'"), comma))
    lines.append("}")
    return lines


def shell(rng, n):
    lines = ["#!/bin/sh", "set -e"]
    for _ in range(n):
        r = rng.random()
        if r < 0.3:
            lines.append('export %s_%s="%s"' % (word(rng).upper(), word(rng).upper(), value(rng)))
        elif r < 0.5:
            lines.append('if [ -f "%s" ]; then' % value(rng))
            lines.append('  echo "%s"' % value(rng))
            lines.append("fi")
        elif r < 0.6:
            lines.append("")
        else:
            lines.append('%s --%s=%s "$@"' % (word(rng), word(rng), value(rng)))
    return lines


def repetitive(rng, n):
    # Many identical lines: context must grow to be unique, matches are ambiguous.
    unit = ["<entry>", "  <value>%s</value>" % value(rng), "</entry>"]
    return unit * max(1, n // 3) + ["<tail>%s</tail>" % value(rng)]


KINDS = [xml_doc, properties, json_doc, shell, repetitive]


def edit_lines(rng, lines, count, near=None):
    """Applies count random edits to a copy of lines; near, if given, biases the
    positions towards those line numbers."""
    lines = list(lines)
    for _ in range(count):
        if not lines:
            lines.append(value(rng))
            continue
        if near and rng.random() < 0.5:
            i = min(len(lines) - 1, max(0, rng.choice(near) + rng.randint(-1, 1)))
        else:
            i = rng.randrange(len(lines))
        r = rng.random()
        line = lines[i]
        if r < 0.2:
            lines.insert(i, "    <%s>%s</%s>" % (word(rng), value(rng), word(rng)))
        elif r < 0.3:
            del lines[i]
        elif r < 0.55 and line:
            # change a few characters inside the line
            a = rng.randrange(len(line))
            b = min(len(line), a + rng.randint(0, 6))
            lines[i] = line[:a] + rng.choice(["", value(rng), word(rng), rng.choice(TEXTS)]) + line[b:]
        elif r < 0.7:
            lines[i] = line + " " + value(rng)
        elif r < 0.8 and len(lines) > 3:
            # move a line elsewhere
            moved = lines.pop(i)
            lines.insert(rng.randrange(len(lines)), moved)
        elif r < 0.85:
            lines[i] = "  " + line.strip()
        elif r < 0.9:
            # a block of lines goes (long deletions are split and matched by their ends)
            del lines[i:i + rng.randint(2, 12)]
        elif r < 0.95:
            # a block of new lines
            lines[i:i] = [value(rng) for _ in range(rng.randint(2, 10))]
        else:
            lines[i] = value(rng)
    return lines


def make_case(rng, index):
    kind = rng.choice(KINDS)
    n = rng.randint(5, 120)
    old = kind(rng, n)
    vendor_edits = rng.randint(0, 8)
    updated = edit_lines(rng, old, vendor_edits)
    touched = [i for i in range(min(len(old), len(updated))) if old[i] != updated[i]] or None
    r = rng.random()
    if r < 0.2:
        modified = list(old)
    else:
        modified = edit_lines(rng, old, rng.randint(1, 5), near=touched if r < 0.5 else None)
    eol = "\r\n" if rng.random() < 0.25 else "\n"
    final_eol = rng.random() < 0.8

    def join(ls):
        return eol.join(ls) + (eol if final_eol else "")

    encoding = "bytes" if rng.random() < 0.12 else "utf8"
    texts = [join(old), join(updated), join(modified)]
    if encoding == "bytes":
        # Latin-1 bytes are no valid UTF-8: map every non-Latin-1 character to one.
        texts = ["".join(c if ord(c) < 256 else chr(0xA0 + ord(c) % 96) for c in t) for t in texts]
        texts = [t + "\xe9\xff" if not any(ord(c) > 127 for c in t) else t for t in texts]
    settings = rng.choice(["merge", "merge", "default", "default", "merge-nolimit"])
    return encoding, settings, texts


def patch_text(patches, encoding):
    if encoding == "utf8":
        return dmp_for(None).patch_toText(patches).encode("utf-8")
    # Byte text: every symbol is one byte, escaped on its own.
    out = []
    for p in patches:
        head = str(p).split("\n", 1)[0]
        out.append(head + "\n")
        for op, data in p.diffs:
            out.append({-1: "-", 1: "+", 0: " "}[op] + urllib.parse.quote(data.encode("latin-1"), SAFE) + "\n")
    return "".join(out).encode("ascii")


def dmp_for(name):
    d = diff_match_patch()
    for k, v in SETTINGS.get(name, {}).items():
        setattr(d, k, v)
    return d


def record(out, name, data):
    if isinstance(data, str):
        data = data.encode("ascii")
    out.write(b"%s %d\n" % (name.encode("ascii"), len(data)))
    out.write(data)
    out.write(b"\n")


def main():
    seed = int(sys.argv[1])
    count = int(sys.argv[2])
    rng = random.Random(seed)
    out = sys.stdout.buffer
    for index in range(count):
        encoding, settings, (old, updated, modified) = make_case(rng, index)
        codec = "utf-8" if encoding == "utf8" else "latin-1"
        d = dmp_for(settings)
        diffs = d.diff_main(old, updated, False)
        patches = d.patch_make(old, diffs)
        text = patch_text(patches, encoding)
        if encoding == "utf8":
            patches = d.patch_fromText(text.decode("utf-8"))
        merged, results = d.patch_apply(patches, modified)
        # The two-text form: line-assisted diff with the semantic clean-ups.
        text2 = patch_text(d.patch_make(old, updated), encoding)
        record(out, "case", "%d %s %s" % (index, encoding, settings))
        record(out, "old", old.encode(codec))
        record(out, "updated", updated.encode(codec))
        record(out, "modified", modified.encode(codec))
        record(out, "patch", text)
        record(out, "merged", merged.encode(codec))
        record(out, "results", "".join("1" if r else "0" for r in results))
        record(out, "patch2", text2)
    record(out, "end", "")


if __name__ == "__main__":
    main()
