#!/usr/bin/python3
"""Publishes a product and its updates into a catalog of the stand-in update service.

Given the product's pristine distribution and the product as it looks after each later
release, it writes what the service serves: the distribution, one update archive per step
with the files the step adds or modifies, the step's added, modified and removed file lists
(found by comparing consecutive states byte for byte), MD5s, timestamps and update numbers,
an account and a channel. Run again without --distribution, it extends the product with
further steps, continuing from the state its published updates leave.

Files are streamed: nothing is read into memory whole, so large products publish in
constant memory. See README.md of the service for the catalog format and the options.
"""

import argparse
import base64
import hashlib
import os
import posixpath
import secrets
import shutil
import stat
import sys
import tempfile
import time
import zipfile

import yaml

CHUNK = 1 << 20
ZIP64_LIMIT = (1 << 31) - 1


class PublishError(Exception):
    pass


# --- product states ---------------------------------------------------------------------
#
# A state maps product-relative paths ("/"-separated) to entries that know their size, can be
# opened as a byte stream, and hash themselves once.


class Entry:
    def __init__(self):
        self._md5 = None

    def md5(self):
        if self._md5 is None:
            digest = hashlib.md5()
            with self.open() as f:
                for block in iter(lambda: f.read(CHUNK), b""):
                    digest.update(block)
            self._md5 = digest.hexdigest()
        return self._md5


class FileEntry(Entry):
    """A file of a tree on disk."""

    def __init__(self, path, st):
        super().__init__()
        self.path = path
        self.size = st.st_size
        self.mode = stat.S_IMODE(st.st_mode)
        self.mtime = st.st_mtime

    def open(self):
        return open(self.path, "rb")

    def add_to(self, z, arcname):
        z.write(self.path, arcname)


class ZipEntry(Entry):
    """A file inside a zip archive."""

    def __init__(self, archive, info):
        super().__init__()
        self.archive = archive
        self.info = info
        self.size = info.file_size

    def open(self):
        return self.archive.open(self.info)

    def add_to(self, z, arcname):
        info = zipfile.ZipInfo(arcname, date_time=self.info.date_time)
        info.external_attr = self.info.external_attr
        info.create_system = self.info.create_system
        info.compress_type = zipfile.ZIP_DEFLATED
        info.file_size = self.info.file_size
        with self.archive.open(self.info) as src, z.open(info, "w", force_zip64=self.size > ZIP64_LIMIT) as dst:
            shutil.copyfileobj(src, dst, CHUNK)


_open_zips = {}


def open_zip(path):
    path = os.path.abspath(path)
    if path not in _open_zips:
        try:
            _open_zips[path] = zipfile.ZipFile(path)
        except (OSError, zipfile.BadZipFile) as e:
            raise PublishError("cannot read the zip %s: %s" % (path, e))
    return _open_zips[path]


def close_zips():
    for z in _open_zips.values():
        z.close()
    _open_zips.clear()


def safe_relpath(name, where):
    """The product-relative path of an archive entry or a tree file; refuses any that would
    leave the product."""
    if name.startswith("/") or "\\" in name:
        raise PublishError("unsafe path %r in %s" % (name, where))
    parts = name.split("/")
    if any(p in ("", ".", "..") for p in parts):
        raise PublishError("unsafe path %r in %s" % (name, where))
    return name


def tree_state(root):
    if not os.path.isdir(root):
        raise PublishError("no such directory: %s" % root)
    state = {}
    for dirpath, dirs, files in os.walk(root):
        dirs.sort()
        for name in dirs:
            if os.path.islink(os.path.join(dirpath, name)):
                raise PublishError("a link to a directory is not published: %s" % os.path.join(dirpath, name))
        for name in sorted(files):
            full = os.path.join(dirpath, name)
            try:
                st = os.stat(full)
            except OSError as e:
                raise PublishError("cannot read %s: %s" % (full, e))
            if not stat.S_ISREG(st.st_mode):
                raise PublishError("not a regular file: %s" % full)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            state[safe_relpath(rel, root)] = FileEntry(full, st)
    return state


def zip_top_folder(archive):
    """The one folder that holds every entry of the archive, or None."""
    tops = set()
    for name in archive.namelist():
        head, sep, _ = name.partition("/")
        tops.add(head if sep else None)
    if len(tops) == 1:
        top = tops.pop()
        return top
    return None


def zip_state(path, prefix=None):
    """The files of a zip; with prefix, only those below that folder, relative to it.
    Without, a zip whose entries all lie in one folder is read relative to that folder."""
    archive = open_zip(path)
    if prefix is None:
        top = zip_top_folder(archive)
        prefix = top + "/" if top else ""
    state = {}
    for info in archive.infolist():
        if info.is_dir() or not info.filename.startswith(prefix):
            continue
        rel = safe_relpath(info.filename[len(prefix):], path)
        state[rel] = ZipEntry(archive, info)
    return state


def read_state(path):
    if os.path.isdir(path):
        return tree_state(path)
    if os.path.isfile(path) and zipfile.is_zipfile(path):
        return zip_state(path)
    raise PublishError("not a directory or a zip: %s" % path)


def changes(before, after):
    """(added, modified, removed) between two states, each sorted; a file counts as modified
    when its bytes differ."""
    added = sorted(p for p in after if p not in before)
    removed = sorted(p for p in before if p not in after)
    modified = sorted(
        p for p in after if p in before and (before[p].size != after[p].size or before[p].md5() != after[p].md5())
    )
    return added, modified, removed


# --- zip writing ------------------------------------------------------------------------


def add_dir(z, name):
    info = zipfile.ZipInfo(name.rstrip("/") + "/", date_time=time.localtime()[:6])
    info.external_attr = (0o40755 << 16) | 0x10
    z.writestr(info, b"")


def file_md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(CHUNK), b""):
            digest.update(block)
    return digest.hexdigest()


def write_archive(target, top, files):
    """A deflated zip at target holding the (path, entry) files under the folder top, with
    directory entries; written beside the target and moved in place when complete."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=".publish-", suffix=".zip", dir=os.path.dirname(target))
    os.close(fd)
    try:
        with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, allowZip64=True, strict_timestamps=False) as z:
            made = set()

            def dirs_of(path):
                parts = path.split("/")
                for n in range(1, len(parts) + 1):
                    d = "/".join(parts[:n])
                    if d not in made:
                        made.add(d)
                        add_dir(z, d)

            dirs_of(top)
            for rel, entry in files:
                arcname = "%s/%s" % (top, rel)
                dirs_of(posixpath.dirname(arcname))
                entry.add_to(z, arcname)
        os.chmod(tmp, 0o644)
        os.replace(tmp, target)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def copy_file(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=".publish-", dir=os.path.dirname(target))
    try:
        with os.fdopen(fd, "wb") as out, open(source, "rb") as src:
            shutil.copyfileobj(src, out, CHUNK)
        os.chmod(tmp, 0o644)
        os.replace(tmp, target)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def copy_entry(entry, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=".publish-", dir=os.path.dirname(target))
    try:
        with os.fdopen(fd, "wb") as out, entry.open() as src:
            shutil.copyfileobj(src, out, CHUNK)
        os.chmod(tmp, 0o644)
        os.replace(tmp, target)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


# --- the catalog files ------------------------------------------------------------------


def load_yaml(path, default):
    if not os.path.exists(path):
        return default
    try:
        with open(path) as f:
            data = yaml.safe_load(f)
    except (OSError, yaml.YAMLError) as e:
        raise PublishError("cannot read %s: %s" % (path, e))
    return default if data is None else data


def save_yaml(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        yaml.safe_dump(data, f, sort_keys=False, default_flow_style=False, allow_unicode=True)
    os.replace(tmp, path)


def as_list(data, key, path):
    """A catalog list, given bare or under key; the holder is kept so that it is written back
    the same way."""
    if isinstance(data, dict):
        if data.get(key) is None:
            data[key] = []
        data = data[key]
    if not isinstance(data, list):
        raise PublishError("%s does not hold a list" % path)
    return data


def catalog_path(catalog, rel):
    """A file named in the catalog, which must stay inside it."""
    full = os.path.normpath(os.path.join(catalog, rel))
    if os.path.isabs(rel) or not full.startswith(os.path.normpath(catalog) + os.sep):
        raise PublishError("catalog file %r leaves the catalog" % rel)
    return full


def platform_version(product, channel):
    channels = product.get("channels")
    settings = channels.get(channel) if isinstance(channels, dict) else None
    return str((settings or {}).get("platform-version") or product.get("kernel-version") or "")


def declare_channel(product, channel):
    channels = product.get("channels")
    if isinstance(channels, list):
        if channel not in channels:
            channels.append(channel)
    else:
        channels = channels if isinstance(channels, dict) else {}
        channels.setdefault(channel, None)
        product["channels"] = channels


def published_state(catalog, product, channel):
    """The product's files on the channel as its distribution and published updates leave
    them, each read from the zip that last supplied it."""
    dist = catalog_path(catalog, product["distribution"])
    archive = open_zip(dist)
    top = zip_top_folder(archive)
    if not top:
        raise PublishError("the distribution %s does not hold one top folder" % dist)
    state = zip_state(dist, top + "/")
    updates = [u for u in product.get("updates") or [] if u.get("channel") == channel]
    for u in sorted(updates, key=lambda u: int(u["timestamp"])):
        archive_path = catalog_path(catalog, u["archive"])
        name = os.path.basename(archive_path)
        base = "%s/talvek.home/" % (name[:-4] if name.endswith(".zip") else name)
        contents = zip_state(archive_path, base)
        for rel in u.get("removed-files") or []:
            state.pop(rel, None)
        for rel in (u.get("added-files") or []) + (u.get("modified-files") or []):
            if rel not in contents:
                raise PublishError("update %s lists %s, which its archive %s lacks" % (u["number"], rel, archive_path))
            state[rel] = contents[rel]
    return state


# --- publishing -------------------------------------------------------------------------


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="publish.py",
        description="Publishes a product's distribution and its updates into an update-service catalog.",
    )
    p.add_argument("--catalog", required=True, help="the catalog directory (created when missing)")
    p.add_argument("--name", required=True, help="product name")
    p.add_argument("--version", required=True, help="product version")
    p.add_argument(
        "--distribution",
        metavar="ZIP|TREE",
        help="the pristine distribution: a zip with the one top folder NAME-VERSION (published as it is) "
        "or a tree (zipped under that folder); leave out to extend a published product",
    )
    p.add_argument("--platform-version", default="4.4.0", help="the product's platform version (default 4.4.0)")
    p.add_argument("--platform-name", default="talvek", help="the product's platform name (default talvek)")
    p.add_argument("--channel", default="main", help="the channel of the updates (default main)")
    p.add_argument(
        "--account", nargs=2, action="append", default=[], metavar=("EMAIL", "PASSWORD"),
        help="an account with rights on every product (repeatable; an existing one gets the new password)",
    )
    p.add_argument("--license", metavar="FILE", help="the licence text; default: LICENSE.txt of the newest state")
    p.add_argument("--first-timestamp", type=int, help="timestamp of the first new update (default: now in ms)")
    p.add_argument("--timestamp-step", type=int, default=1000, help="between consecutive updates (default 1000)")
    p.add_argument("--first-number", type=int, help="number of the first new update (default: one above the channel's last)")
    p.add_argument("states", nargs="*", metavar="STATE", help="the product after each later release: a tree or a zip")
    args = p.parse_args(argv)
    if args.timestamp_step < 1:
        p.error("--timestamp-step must be positive")
    return args


def ensure_service(catalog, channel):
    path = os.path.join(catalog, "service.yaml")
    service = load_yaml(path, None)
    if service is None:
        secret = secrets.token_hex(16)
        service = {
            "appkey": base64.b64encode(("orvex-update:%s" % secret).encode()).decode(),
            "signing-key": secrets.token_hex(16),
            "default-channel": channel,
            "license": "files/LICENSE.txt",
            "tool-compatible": True,
        }
    if not isinstance(service, dict):
        raise PublishError("%s does not hold a mapping" % path)
    service.setdefault("license", "files/LICENSE.txt")
    return path, service


def publish(args):
    catalog = args.catalog
    os.makedirs(os.path.join(catalog, "files"), exist_ok=True)
    service_path, service = ensure_service(catalog, args.channel)
    accounts_path = os.path.join(catalog, "accounts.yaml")
    products_path = os.path.join(catalog, "products.yaml")
    accounts_data = load_yaml(accounts_path, [])
    accounts = as_list(accounts_data, "accounts", accounts_path)
    products_data = load_yaml(products_path, [])
    products = as_list(products_data, "products", products_path)

    name, version, channel = args.name, args.version, args.channel
    found = [p for p in products if p.get("name") == name and str(p.get("version", "")) == version]
    pattern = "%s-%s" % (name, version)

    distribution_tree = None
    if args.distribution is not None:
        if found:
            raise PublishError(
                "product %s %s is already in the catalog; leave out --distribution to extend it" % (name, version))
        rel = "files/products/%s/%s/%s.zip" % (name, version, pattern)
        target = catalog_path(catalog, rel)
        if os.path.isdir(args.distribution):
            distribution_tree = tree_state(args.distribution)
            write_archive(target, pattern, sorted(distribution_tree.items()))
        elif os.path.isfile(args.distribution) and zipfile.is_zipfile(args.distribution):
            top = zip_top_folder(open_zip(args.distribution))
            if top != pattern:
                raise PublishError("the distribution zip must hold one top folder named %s" % pattern)
            copy_file(args.distribution, target)
        else:
            raise PublishError("not a directory or a zip: %s" % args.distribution)
        product = {
            "name": name,
            "version": version,
            "kernel-version": args.platform_version,
            "platform-name": args.platform_name,
            "distribution": rel,
            "md5": file_md5(target),
            "channels": {},
            "updates": [],
        }
        products.append(product)
        print("product %s: %s (md5 %s)" % (pattern, rel, product["md5"]))
    else:
        if not found:
            raise PublishError("product %s %s is not in the catalog; give its --distribution" % (name, version))
        if not args.states:
            raise PublishError("nothing to publish: give the product's later states")
        product = found[0]
    declare_channel(product, channel)

    updates = product.setdefault("updates", []) or []
    product["updates"] = updates
    on_channel = [u for u in updates if u.get("channel") == channel]
    last_timestamp = max((int(u["timestamp"]) for u in updates), default=None)
    numbers = {str(u.get("number")) for u in on_channel}
    number = args.first_number
    if number is None:
        number = max((int(n) for n in numbers if n.isdigit()), default=0) + 1
    timestamp = args.first_timestamp
    if timestamp is None:
        timestamp = int(time.time() * 1000)
        if last_timestamp is not None:
            timestamp = max(timestamp, last_timestamp + args.timestamp_step)
    elif last_timestamp is not None and timestamp <= last_timestamp:
        raise PublishError("--first-timestamp %d is not after the last published update (%d)" % (timestamp, last_timestamp))

    pv = platform_version(product, channel)
    # A distribution given as a tree is compared as it is, sparing a decompression.
    before = distribution_tree if distribution_tree is not None else published_state(catalog, product, channel)
    newest = before
    for state_path in args.states:
        if number > 9999:
            raise PublishError("update numbers have four digits; %d is too large" % number)
        number_text = "%04d" % number
        if number_text in numbers:
            raise PublishError("update %s already exists on channel %s" % (number_text, channel))
        after = read_state(state_path)
        added, modified, removed = changes(before, after)
        file_name = "ORVEX-TALVEK-UPDATE-%s-%s.zip" % (pv, number_text)
        rel = "files/updates/%s/%s/%s/%s" % (name, version, channel, file_name)
        target = catalog_path(catalog, rel)
        write_archive(target, file_name[:-4] + "/talvek.home", [(p, after[p]) for p in sorted(added + modified)])
        updates.append({
            "channel": channel,
            "number": number_text,
            "timestamp": timestamp,
            "archive": rel,
            "md5": file_md5(target),
            "update-type": "regular",
            "lifecycle-state": "released",
            "is-partial": False,
            "added-files": added,
            "modified-files": modified,
            "removed-files": removed,
        })
        numbers.add(number_text)
        print("update %s (timestamp %d) from %s: %d added, %d modified, %d removed"
              % (number_text, timestamp, state_path, len(added), len(modified), len(removed)))
        before = newest = after
        number += 1
        timestamp += args.timestamp_step

    license_path = catalog_path(catalog, service["license"])
    if args.license:
        copy_file(args.license, license_path)
    elif "LICENSE.txt" in newest:
        copy_entry(newest["LICENSE.txt"], license_path)
    elif not os.path.exists(license_path):
        os.makedirs(os.path.dirname(license_path), exist_ok=True)
        with open(license_path, "w") as f:
            f.write("Licence of %s %s.\n" % (name, version))

    for email, password in args.account:
        same = [a for a in accounts if str(a.get("email", "")).lower() == email.lower()]
        if same:
            same[0]["password"] = password
        else:
            accounts.append({"email": email, "password": password, "rights": "*"})

    # The archives are in place before the records that name them, since a running service
    # reads the catalog afresh on every request.
    save_yaml(accounts_path, accounts_data if isinstance(accounts_data, dict) else accounts)
    save_yaml(products_path, products_data if isinstance(products_data, dict) else products)
    save_yaml(service_path, service)


def main(argv):
    args = parse_args(argv)
    try:
        publish(args)
    except PublishError as e:
        sys.stderr.write("publish: %s\n" % e)
        return 2
    except OSError as e:
        sys.stderr.write("publish: %s\n" % e)
        return 2
    finally:
        close_zips()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
