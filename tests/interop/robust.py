#!/usr/bin/python3
"""Robust reading against the peers, on the pictures of make_sets.py:
degraded prints, photo-likes and pictures without a barcode, each read by
`zorv read`, by ZXing-C++ and by ZBar (every one of the eight symbologies on).

A table per set gives, for us, each peer and the two peers together, the
symbols found and the false reads (anything reported that is not the symbol
drawn). Fails when we find fewer photo-likes than the better peer, fewer
degraded prints than the two peers together, or read anything at all on a
picture without a barcode.

Usage: robust.py --zorv PATH --work DIR [--counts D,P,N] [--jobs N] [--seed N]
                 [--zorv-args "ARGS"] [--variants]
"""
import argparse
import collections
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

import zxingcpp
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sets  # noqa: E402

ZXING_FORMATS = zxingcpp.BarcodeFormat.NONE
for _f in make_sets.ZXING_FORMAT.values():
    ZXING_FORMATS = ZXING_FORMATS | _f
ZBAR_CONFIG = ["-Sdisable"] + ["-S%s.enable" % s for s in
                               ("ean13", "ean8", "upca", "upce", "code39", "code128", "i25", "codabar")]


def read_zorv(zorv, paths, jobs, extra):
    out = {p: set() for p in paths}
    cmd = [zorv, "read", "--json", "--quiet", "--jobs", str(jobs)] + extra + paths
    p = subprocess.run(cmd, capture_output=True)
    if p.returncode not in (0, 1):
        raise SystemExit("zorv read failed (%d): %s" % (p.returncode, p.stderr.decode(errors="replace")))
    for line in p.stdout.decode("utf-8").splitlines():
        r = json.loads(line)
        for b in r["barcodes"]:
            key = make_sets.canonical(b["symbology"], b["text"], ours=True)
            if key:
                out[r["file"]].add(key)
    return out


def read_zxing(path):
    found = set()
    for r in zxingcpp.read_barcodes(Image.open(path), formats=ZXING_FORMATS):
        key = make_sets.canonical(str(r.format).split(".")[-1], r.text)
        if key:
            found.add(key)
    return found


def zxing_worker(paths):
    """Prints what ZXing-C++ reads in each file, a JSON line each, as it goes."""
    for path in paths:
        print(json.dumps([path, sorted(read_zxing(path))]), flush=True)


def read_zxing_many(paths, jobs):
    """ZXing-C++ in worker processes: the binding aborts on a few pictures (an
    assertion inside the library); such a picture counts as read as nothing,
    and the worker starts again after it."""
    out, crashed = {}, []

    def run(chunk):
        while chunk:
            p = subprocess.run([sys.executable, os.path.abspath(__file__), "--zxing-worker"] + chunk,
                               capture_output=True)
            done = 0
            for line in p.stdout.decode("utf-8").splitlines():
                path, found = json.loads(line)
                out[path] = set(tuple(f) for f in found)
                done += 1
            if p.returncode != 0 and done < len(chunk):
                out[chunk[done]] = set()
                crashed.append(chunk[done])
                done += 1
            chunk = chunk[done:]

    chunks = [paths[i::jobs] for i in range(jobs)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(run, chunks))
    return out, crashed


def read_zbar(path):
    p = subprocess.run(["zbarimg", "-q", "--nodbus"] + ZBAR_CONFIG + [path], capture_output=True)
    found = set()
    for line in p.stdout.decode("latin-1").splitlines():
        sym, _, text = line.partition(":")
        key = make_sets.canonical(sym, text)
        if key:
            found.add(key)
    return found


def score(pictures, reads):
    """(found, false) over the pictures for one reader's reads."""
    found = false = 0
    for _, path, truth in pictures:
        got = reads[path]
        found += truth in got
        false += len(got - {truth})
    return found, false


def table(title, pictures, readers):
    n = sum(1 for p in pictures if p[2] is not None)
    lines = ["%s: %d pictures%s" % (title, len(pictures), ", %d symbols" % n if n else "")]
    for name, reads in readers:
        found, false = score(pictures, reads)
        share = " (%5.1f %%)" % (100.0 * found / n) if n else ""
        lines.append("  %-12s found %4d%s  false %3d" % (name, found, share, false))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorv")
    parser.add_argument("--work")
    parser.add_argument("--counts", default="192,120,48")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seed", type=int, default=20, help="another seed draws other pictures")
    parser.add_argument("--zorv-args", default="")
    parser.add_argument("--variants", action="store_true", help="a table for each variant of each set too")
    parser.add_argument("--zxing-worker", nargs=argparse.REMAINDER)
    args, rest = parser.parse_known_args()
    if args.zxing_worker is not None:
        zxing_worker(args.zxing_worker)
        return 0
    if rest or args.zorv is None or args.work is None:
        parser.error("--zorv and --work are needed")
    counts = tuple(int(v) for v in args.counts.split(","))
    pictures = make_sets.make(args.work, counts, args.seed)
    paths = [p for _, p, _ in pictures]

    ours = read_zorv(args.zorv, paths, args.jobs, shlex.split(args.zorv_args))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        zbar = dict(zip(paths, pool.map(read_zbar, paths)))
    zxing, crashed = read_zxing_many(paths, args.jobs)
    for path in crashed:
        print("ZXing-C++ aborted on %s (counted as nothing read)" % os.path.basename(path))
    union = {p: zxing[p] | zbar[p] for p in paths}
    readers = [("zorv", ours), ("zxing-cpp", zxing), ("zbar", zbar), ("peers", union)]

    failures = []
    by_kind = collections.defaultdict(list)
    for picture in pictures:
        by_kind[picture[0]].append(picture)
    for kind in ("degraded", "photo", "none"):
        group = by_kind[kind]
        print("\n".join(table(kind, group, readers)))
        if args.variants:
            variants = collections.defaultdict(list)
            for picture in group:
                variants[os.path.basename(picture[1]).split(".")[0].split("_")[-1]].append(picture)
            for name in sorted(variants):
                row = ["%-12s" % ("  " + name)]
                for reader, reads in readers:
                    found, false = score(variants[name], reads)
                    row.append("%s %3d/%-3d f%-2d" % (reader, found, len(variants[name]), false))
                print("  ".join(row))
        found, false = score(group, ours)
        best = max(score(group, zxing)[0], score(group, zbar)[0])
        if kind == "photo" and found < best:
            failures.append("photo-likes: found %d, the better peer %d" % (found, best))
        if kind == "degraded" and found < score(group, union)[0]:
            failures.append("degraded prints: found %d, the peers together %d" % (found, score(group, union)[0]))
        if kind == "none" and false:
            failures.append("pictures without a barcode: %d reads" % false)
    truths = {p: t for _, p, t in pictures}
    for path in paths:
        wrong = ours[path] - {truths[path]}
        if wrong:
            print("false read by zorv: %s %s" % (os.path.basename(path), sorted(wrong)))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
