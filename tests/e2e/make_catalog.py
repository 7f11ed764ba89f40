#!/usr/bin/python3
"""Writes or extends a catalog of the stand-in update service for end-to-end tests.

usage: make_catalog.py CATALOG ITEM...

Each item is a word, its fixed arguments, then optional KEY=VALUE settings:
  account EMAIL PASSWORD [rights=R] [oxid=..] [status-message=..]
      rights: "*" (default), or comma-separated NAME[/VERSION]:CHANNEL entries, CHANNEL "*"
      for every channel (e.g. rights=orvexmx:main,orvexmx/3.2.0:beta)
  product NAME VERSION TREE [kernel-version=V] [platform-name=N] [top=DIR] [other product keys]
      the distribution zip holds TREE's contents under one top folder TOP (default NAME-VERSION)
  use NAME VERSION
      makes an existing product the one that later items belong to
  channel NAME [check-message=..] [security-message=..] [platform-version=..] [other channel keys]
      declares a channel of the current product
  update CHANNEL NUMBER TIMESTAMP TREE|- [removed=P1,P2] [name=FILE.zip] [other update keys]
      an update of the current product: TREE holds the files it adds or modifies at their
      product-relative paths, "removed" the paths it removes. Whether a file counts as added
      or modified follows from the distribution and the channel's older updates.
  tool-package TREE
      the tool package files/tool/update.zip: TREE's files under the top folder "update"
  service KEY=VALUE...
      keys of service.yaml (e.g. default-channel=beta tool-compatible=false)

Values "true" and "false" become booleans; list keys take comma-separated values.
"""

import base64
import os
import re
import secrets
import sys
import zipfile

import yaml

ARITY = {"account": 2, "product": 3, "use": 2, "channel": 1, "update": 4, "tool-package": 1, "service": 0}
SETTING = re.compile(r"^[a-z][a-z0-9-]*=")
LIST_KEYS = {"added-files", "modified-files", "removed-files", "removed", "tool-compatible-versions"}
INT_KEYS = {"timestamp"}
APPKEY = base64.b64encode(b"orvex-update-e2e:e2e-client-secret").decode()


def fail(message):
    sys.stderr.write("make_catalog: %s\n" % message)
    sys.exit(2)


def settings(words):
    out = {}
    for word in words:
        key, text = word.split("=", 1)
        if key in LIST_KEYS:
            out[key] = [v for v in text.split(",") if v]
        elif key in INT_KEYS:
            out[key] = int(text)
        elif text in ("true", "false"):
            out[key] = text == "true"
        else:
            out[key] = text
    return out


def parse_items(words):
    items = []
    i = 0
    while i < len(words):
        kind = words[i]
        if kind not in ARITY:
            fail("unknown item %r" % kind)
        fixed = words[i + 1:i + 1 + ARITY[kind]]
        if len(fixed) != ARITY[kind]:
            fail("%s needs %d arguments" % (kind, ARITY[kind]))
        i += 1 + ARITY[kind]
        extra = []
        while i < len(words) and SETTING.match(words[i]):
            extra.append(words[i])
            i += 1
        items.append((kind, fixed, settings(extra)))
    return items


def load(path, default):
    if not os.path.exists(path):
        return default
    with open(path) as f:
        data = yaml.safe_load(f)
    return default if data is None else data


def save(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        yaml.safe_dump(data, f, sort_keys=False, default_flow_style=False, allow_unicode=True)
    os.replace(tmp, path)


def tree_files(tree):
    """Product-relative paths ("/"-separated) of the files under tree, sorted."""
    out = []
    for root, _, files in os.walk(tree):
        for name in files:
            out.append(os.path.relpath(os.path.join(root, name), tree).replace(os.sep, "/"))
    return sorted(out)


def add_dir(z, name):
    info = zipfile.ZipInfo(name.rstrip("/") + "/")
    info.external_attr = (0o40755 << 16) | 0x10
    z.writestr(info, b"")


def write_zip(target, tree, top):
    """A deflated zip of tree's contents (none when tree is None) under the folder top,
    with directory entries and the files' permission bits."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        parts = top.split("/")
        for n in range(1, len(parts) + 1):
            add_dir(z, "/".join(parts[:n]))
        if tree is None:
            return
        for root, dirs, files in os.walk(tree):
            dirs.sort()
            rel_root = os.path.relpath(root, tree)
            for name in dirs:
                add_dir(z, "%s/%s" % (top, os.path.normpath(os.path.join(rel_root, name)).replace(os.sep, "/")))
            for name in sorted(files):
                rel = os.path.normpath(os.path.join(rel_root, name)).replace(os.sep, "/")
                z.write(os.path.join(root, name), "%s/%s" % (top, rel))


def distribution_files(catalog, product):
    """Product-relative files of the product's distribution zip, its top folder stripped."""
    out = set()
    with zipfile.ZipFile(os.path.join(catalog, product["distribution"])) as z:
        for name in z.namelist():
            if not name.endswith("/") and "/" in name:
                out.add(name.split("/", 1)[1])
    return out


def state_before(catalog, product, channel, timestamp):
    """The product's files on the channel after every recorded update older than timestamp."""
    files = distribution_files(catalog, product)
    older = [u for u in product.get("updates") or [] if u["channel"] == channel and u["timestamp"] < timestamp]
    for u in sorted(older, key=lambda u: u["timestamp"]):
        files -= set(u.get("removed-files") or [])
        files |= set(u.get("added-files") or []) | set(u.get("modified-files") or [])
    return files


def platform_version(product, channel):
    c = (product.get("channels") or {}).get(channel) or {}
    return c.get("platform-version") or product.get("kernel-version", "")


def main(argv):
    if not argv:
        fail("usage: make_catalog.py CATALOG ITEM...")
    catalog = argv[0]
    items = parse_items(argv[1:])
    os.makedirs(os.path.join(catalog, "files"), exist_ok=True)
    service_path = os.path.join(catalog, "service.yaml")
    accounts_path = os.path.join(catalog, "accounts.yaml")
    products_path = os.path.join(catalog, "products.yaml")

    service = load(service_path, None)
    if service is None:
        with open(os.path.join(catalog, "files", "LICENSE.txt"), "w") as f:
            f.write("Orvex end-to-end test licence.\n")
        service = {
            "appkey": APPKEY,
            "signing-key": secrets.token_hex(16),
            "default-channel": "main",
            "license": "files/LICENSE.txt",
            "tool-compatible": True,
        }
    accounts = load(accounts_path, [])
    products = load(products_path, [])
    current = products[-1] if products else None
    pending = []

    for kind, fixed, opts in items:
        if kind == "account":
            entry = {"email": fixed[0], "password": fixed[1], "rights": "*"}
            rights = opts.pop("rights", "*")
            if rights != "*":
                entry["rights"] = []
                for part in rights.split(","):
                    target, _, channel = part.partition(":")
                    name, _, version = target.partition("/")
                    right = {"product": name}
                    if version:
                        right["version"] = version
                    if channel and channel != "*":
                        right["channels"] = [channel]
                    entry["rights"].append(right)
            entry.update(opts)
            accounts.append(entry)
        elif kind == "product":
            name, version, tree = fixed
            top = opts.pop("top", "%s-%s" % (name, version))
            rel = "files/products/%s/%s/%s-%s.zip" % (name, version, name, version)
            write_zip(os.path.join(catalog, rel), tree, top)
            current = {
                "name": name,
                "version": version,
                "kernel-version": opts.pop("kernel-version", "4.4.0"),
                "platform-name": opts.pop("platform-name", "talvek"),
                "distribution": rel,
            }
            current.update(opts)
            current["channels"] = {}
            current["updates"] = []
            products.append(current)
        elif kind == "use":
            found = [p for p in products if p["name"] == fixed[0] and str(p.get("version", "")) == fixed[1]]
            if not found:
                fail("no product %s %s" % tuple(fixed))
            current = found[0]
        elif kind == "channel":
            if current is None:
                fail("channel before any product")
            if not isinstance(current.get("channels"), dict):
                current["channels"] = {}
            current["channels"][fixed[0]] = opts or None
        elif kind == "update":
            if current is None:
                fail("update before any product")
            channel, number, timestamp, tree = fixed[0], fixed[1], int(fixed[2]), fixed[3]
            tree = None if tree == "-" else tree
            removed = opts.pop("removed", [])
            changed = tree_files(tree) if tree else []
            file_name = opts.pop("name", "ORVEX-TALVEK-UPDATE-%s-%s.zip" % (platform_version(current, channel), number))
            top = file_name[:-4] if file_name.endswith(".zip") else file_name
            rel = "files/updates/%s/%s/%s/%s" % (current["name"], current["version"], channel, file_name)
            write_zip(os.path.join(catalog, rel), tree, top + "/talvek.home")
            entry = {
                "channel": channel,
                "number": number,
                "timestamp": timestamp,
                "archive": rel,
                "added-files": [],
                "modified-files": [],
                "removed-files": removed,
            }
            entry.update(opts)
            current.setdefault("updates", []).append(entry)
            pending.append((current, entry, changed))
        elif kind == "tool-package":
            write_zip(os.path.join(catalog, "files/tool/update.zip"), fixed[0], "update")
            service["tool-package"] = "files/tool/update.zip"
        elif kind == "service":
            service.update(opts)

    # Added or modified is decided against the product as the older updates leave it, so
    # the new updates are classified oldest first, whatever order they were given in.
    for product, entry, changed in sorted(pending, key=lambda p: p[1]["timestamp"]):
        before = state_before(catalog, product, entry["channel"], entry["timestamp"])
        entry["added-files"] = [f for f in changed if f not in before]
        entry["modified-files"] = [f for f in changed if f in before]

    save(service_path, service)
    save(accounts_path, accounts)
    save(products_path, products)


if __name__ == "__main__":
    main(sys.argv[1:])
