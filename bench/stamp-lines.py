#!/usr/bin/python3
"""Copies standard input to standard output, each line prefixed with the seconds since this
reader started (the time its first byte arrived) and a tab. The whole-run benchmark pipes the
tool's verbose output through it to time the stages, since the log has no timestamps."""

import os
import sys
import time

start = time.monotonic()
out = sys.stdout.buffer
pending = b""
pending_t = None
while True:
    chunk = os.read(0, 65536)
    now = time.monotonic() - start
    if not chunk:
        break
    if pending_t is None:
        pending_t = now
    data = pending + chunk
    lines = data.split(b"\n")
    pending = lines.pop()
    for line in lines:
        out.write(b"%.3f\t%s\n" % (pending_t, line))
        pending_t = now
    if not pending:
        pending_t = None
if pending:
    out.write(b"%.3f\t%s\n" % (pending_t, pending))
out.write(b"%.3f\t(end)\n" % (time.monotonic() - start))
