#!/usr/bin/python3
"""Reads the stand-in service's request log (one JSON object per line).

usage: request_log.py LOG count PATH_PREFIX [METHOD]
       request_log.py LOG header PATH_PREFIX NAME   value in the last matching request; status 1 when absent
       request_log.py LOG body PATH_PREFIX          body of the last matching request; status 1 when none
       request_log.py LOG lines [PATH_PREFIX]       the matching lines as they are
"""

import json
import sys


def requests(log, prefix, method=None):
    out = []
    try:
        with open(log) as f:
            for line in f:
                if not line.strip():
                    continue
                r = json.loads(line)
                if r["path"].startswith(prefix) and (method is None or r["method"] == method):
                    out.append((line.rstrip("\n"), r))
    except FileNotFoundError:
        pass
    return out


def main(argv):
    log, command = argv[0], argv[1]
    if command == "count":
        print(len(requests(log, argv[2], argv[3] if len(argv) > 3 else None)))
        return 0
    if command == "lines":
        for line, _ in requests(log, argv[2] if len(argv) > 2 else ""):
            print(line)
        return 0
    found = requests(log, argv[2])
    if not found:
        return 1
    last = found[-1][1]
    if command == "header":
        for name, value in last["headers"].items():
            if name.lower() == argv[3].lower():
                sys.stdout.write(value)
                return 0
        return 1
    if command == "body":
        if "body" not in last:
            return 1
        sys.stdout.write(last["body"])
        return 0
    sys.stderr.write("request_log.py: unknown command %s\n" % command)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
