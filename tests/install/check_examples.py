#!/usr/bin/python3
"""Reads every image of examples/ with the zorv tool and compares what it
finds with the list that scripts/make-examples wrote beside this script:
each symbol of each file found once with its symbology and text, and nothing
else found. Prints the differences and exits non-zero when there are any."""
import argparse
import collections
import json
import os
import subprocess
import sys


def expected_reads(path):
    want = collections.defaultdict(collections.Counter)
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, sym, text = line.rstrip("\n").split("\t")
            want[name][(sym, text)] += 1
    return want


def reads(zorv, path):
    """(symbology, text) of every barcode the tool reports for one file, on
    all its pages."""
    p = subprocess.run([zorv, "read", "--json", path], capture_output=True, text=True)
    found = collections.Counter()
    for line in p.stdout.splitlines():
        for barcode in json.loads(line).get("barcodes", []):
            found[(barcode["symbology"], barcode["text"])] += 1
    return p.returncode, found, p.stderr.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zorv", required=True)
    ap.add_argument("--examples", required=True)
    ap.add_argument("--expected", default=os.path.join(os.path.dirname(__file__), "examples.expected"))
    args = ap.parse_args()

    failures = []
    for name, want in sorted(expected_reads(args.expected).items()):
        code, found, err = reads(args.zorv, os.path.join(args.examples, name))
        missed, extra = want - found, found - want
        print("%-18s %d of %d read%s" % (name, sum((want & found).values()), sum(want.values()),
                                         ", %d more" % sum(extra.values()) if extra else ""))
        if code != 0:
            failures.append("%s: zorv exited with %d: %s" % (name, code, err))
        failures += ["%s: not read: %s %r" % (name, s, t) for (s, t) in missed.elements()]
        failures += ["%s: read but not there: %s %r" % (name, s, t) for (s, t) in extra.elements()]
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
