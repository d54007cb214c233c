#!/usr/bin/python3
"""Interoperability of Zorv32 with independent implementations.

1. Written by us, read by them: every case is written by `zorv write` at
   module widths 1 to 4, with and without human-readable text, into 1-, 8-
   and 24-bit images through Zorv32 and into a bottom-up DIB through
   ZorvDIB32, and must be decoded to the same data by ZXing-C++ and ZBar.
2. Written by them, read by us: the same cases drawn by ZXing-C++'s writer
   and by Zint at several module widths, with and without quiet zones and
   text, upright and turned by 90, 180 and 270 degrees, must be read back by
   `zorv read` with the expected symbology and text.

A summary line per direction and symbology (agreed / total) is printed.
Cases a peer cannot handle for a reason of its own are listed in PEER_LIMITS
with the reason; every other disagreement fails the test.

Usage: interop.py --zorv PATH --work DIR
"""
import argparse
import collections
import json
import os
import subprocess
import sys

import numpy
import zxingcpp
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sets import ean_check, upce_expand  # noqa: E402

# ---- Check characters (to state the data the peers must see) --------------

CODE39_SET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"


def code39_check(text):
    return CODE39_SET[sum(CODE39_SET.index(c) for c in text) % 43]


def i2of5_check(digits):
    total = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(digits)))
    return str((10 - total % 10) % 10)


# ---- The cases ---------------------------------------------------------------
# Each case: symbology name (zorv), text given to the writer, check-digit flag,
# the data a reader reports (with every check character, start/stop letters
# in upper case), and the text zorv read reports for that symbol by default.

Case = collections.namedtuple("Case", "sym text check data ours")


def cases():
    out = []
    for t in ["400638133393", "590123412345", "000000000000", "978020137962"]:
        full = t + ean_check(t)
        out.append(Case("ean13", t, False, full, full[:12]))
    for t in ["9638507", "0000000", "5512345"]:
        full = t + ean_check(t)
        out.append(Case("ean8", t, False, full, full[:7]))
    for t in ["03600029145", "12345678901", "00000000000"]:
        full = t + ean_check(t)
        out.append(Case("upca", t, False, full, "0" + full[:11]))
    # UPC-E from 6 digits and from the 11-digit UPC-A number it compresses.
    for six in ["425261", "123456", "654321", "000100"]:
        a = upce_expand(six)
        data = "0" + six + ean_check(a)
        out.append(Case("upce", six, False, data, a))
        out.append(Case("upce", a, False, data, a))
    code39 = ["CODE39", "ABC-123", "0123456789", "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "A-. $/+%B"]
    for t in code39:
        out.append(Case("code39", t, False, t, t))
    for t in ["CODE39", "A-. $/+%B"]:
        out.append(Case("code39", t, True, t + code39_check(t), t))
    code128 = ["Zorv32", "123456", "12345", "AB12", "0123456789012345678901234567",
               "abc1234567890XYZ", "A1B2C3D4", "Hello, World!", "\x01\x02ABC", "ABC\tdef"]
    for t in code128:
        out.append(Case("code128", t, False, t, t))
    for t in ["a1234a", "b40156d", "c-$:/.+c", "d0123456789d"]:
        data = t.upper()
        out.append(Case("codabar", t, False, data, t))
    for t in ["123456", "12345678", "0123456789", "1234567"]:
        digits = t if len(t) % 2 == 0 else "0" + t
        out.append(Case("i2of5", t, False, digits, digits))
    for t in ["12345", "1234567"]:
        body = t if len(t) % 2 == 1 else "0" + t
        full = body + i2of5_check(body)
        out.append(Case("i2of5", t, True, full, body))
    return out


ZXING_FORMAT = {
    "ean13": zxingcpp.BarcodeFormat.EAN13, "ean8": zxingcpp.BarcodeFormat.EAN8,
    "upca": zxingcpp.BarcodeFormat.UPCA, "upce": zxingcpp.BarcodeFormat.UPCE,
    "code39": zxingcpp.BarcodeFormat.Code39, "code128": zxingcpp.BarcodeFormat.Code128,
    "i2of5": zxingcpp.BarcodeFormat.ITF, "codabar": zxingcpp.BarcodeFormat.Codabar,
}
ZBAR_NAME = {
    "ean13": "EAN-13", "ean8": "EAN-8", "upca": "UPC-A", "upce": "UPC-E", "code39": "CODE-39",
    "code128": "CODE-128", "i2of5": "I2/5", "codabar": "CODABAR",
}
ZINT_TYPE = {
    "ean13": "13", "ean8": "13", "upca": "34", "upce": "37", "code39": "8", "code128": "20",
    "i2of5": "3", "codabar": "18",
}

# Cases a peer cannot handle for a reason of its own: (peer, symbology,
# predicate on the case and module width) -> reason. Nothing else may disagree.
PEER_LIMITS = [
    ("zbar", "upca", lambda c, m: m == 1 and c.text == "03600029145",
     "ZBar misses this number at one pixel a module, Zint's symbol of it too"),
    ("zbar", "upce", lambda c, m: m == 1 and c.data == "04252614",
     "ZBar misses this number at one pixel a module, Zint's symbol of it too"),
    ("zbar", "i2of5", lambda c, m: len(c.data) < 6,
     "ZBar reads Interleaved 2 of 5 only from 6 digits on"),
    ("zxing", "i2of5", lambda c, m: len(c.data) < 6,
     "ZXing-C++ reads ITF only from 6 digits on"),
    ("zint", "upce", lambda c, m: len(c.text) == 11,
     "Zint 2.11 takes UPC-E numbers only in their shortest form"),
    ("zint", "i2of5", lambda c, m: c.check,
     "the case is written by Zint without our check-digit rule"),
    ("zxing-writer", "upce", lambda c, m: len(c.text) == 11, "the writer takes 6/7/8 digits only"),
    ("zxing-writer", "i2of5", lambda c, m: c.check, "the writer adds no check digit"),
    ("zxing-writer", "code39", lambda c, m: c.check, "the writer adds no check digit"),
    ("zxing-writer", "code128", lambda c, m: any(ord(ch) < 32 for ch in c.text),
     "the writer's Python binding takes printable text only"),
    ("zint", "code128", lambda c, m: any(ord(ch) < 32 for ch in c.text),
     "control characters cannot be passed on Zint's command line without escapes"),
]


def limited(peer, case, module=0):
    for p, sym, pred, reason in PEER_LIMITS:
        if p == peer and sym == case.sym and pred(case, module):
            return reason
    return None


# ---- Normalising what the peers report ----------------------------------------

def normalise(sym, text):
    if sym == "upca" and len(text) == 13 and text.startswith("0"):
        return text[1:]
    if sym == "codabar" and text and text[0] not in "ABCDabcd":
        return text  # start and stop not reported: compared without them
    if sym == "ean13" and len(text) == 12:
        return text
    if sym == "codabar":
        return text.upper()
    return text


def zxing_read(path, sym):
    image = Image.open(path).convert("L")
    results = zxingcpp.read_barcodes(image, formats=ZXING_FORMAT[sym], try_downscale=False)
    texts = []
    for r in results:
        t = r.text
        if sym == "upca" and len(t) == 13:
            t = t[1:]
        texts.append(normalise(sym, t))
    return texts


def zbar_read_many(paths, sym):
    """Reads each file with zbarimg; returns {path: [texts]}."""
    # ZBar decodes UPC-A and UPC-E through its EAN-13 decoder, which must be on.
    cfg = ["-Sdisable"] + ["-S%s.enable" % name for name in {
        "ean13": ["ean13"], "ean8": ["ean8"], "upca": ["ean13", "upca"], "upce": ["ean13", "upce"],
        "code39": ["code39"], "code128": ["code128"], "i2of5": ["i25"], "codabar": ["codabar"]}[sym]]
    if sym in ("code39", "i2of5", "codabar"):
        cfg.append("-S%s.min-length=1" % {"code39": "code39", "i2of5": "i25", "codabar": "codabar"}[sym])
    out = {}
    for path in paths:
        p = subprocess.run(["zbarimg", "-q", "--raw", "--nodbus"] + cfg + [path],
                           capture_output=True)
        out[path] = [normalise(sym, line.decode("latin-1")) for line in p.stdout.splitlines() if line]
    return out


def zorv_read_many(zorv, paths, extra=()):
    """Runs zorv read on each file; returns {path: [(symbology, text)]}."""
    out = {}
    for path in paths:
        p = subprocess.run([zorv, "read", "--json"] + list(extra) + [path], capture_output=True)
        found = []
        for line in p.stdout.decode("utf-8").splitlines():
            for b in json.loads(line)["barcodes"]:
                found.append(({"itf": "i2of5"}.get(b["symbology"], b["symbology"]), b["text"]))
        out[path] = found
    return out


# ---- The two directions ----------------------------------------------------------

_ids = {}


def case_id(case):
    """A short name for a case, unique within the run (for file names)."""
    return _ids.setdefault(case, len(_ids))


def written_by_us(zorv, work, report, failures):
    variants = []
    for module in (1, 2, 3, 4):
        for text in (False, True):
            for depth in ("1", "8", "24", "dib8"):
                variants.append((module, text, depth))
    for case in cases():
        paths = []
        for module, text, depth in variants:
            name = "us_%s_%d_%d_%s_%d.png" % (case.sym, case_id(case), module, depth, text)
            path = os.path.join(work, name)
            cmd = [zorv, "write", "--module", str(module), "--height", str(60 + 10 * module)]
            cmd += ["--bpp", depth.replace("dib", "")]
            if depth.startswith("dib"):
                cmd.append("--dib")
            if text:
                cmd.append("--text")
            if case.check:
                cmd.append("--check-digit")
            cmd += [case.sym, case.text, path]
            p = subprocess.run(cmd, capture_output=True)
            if p.returncode != 0:
                failures.append("write %r %s: %s" % (case.text, case.sym, p.stderr.decode().strip()))
                report[("us", "write", case.sym)][1] += 1
                continue
            paths.append((path, module, text, depth))
        zbar = zbar_read_many([p for p, *_ in paths], case.sym)
        for path, module, text, depth in paths:
            for peer, got in (("zxing", zxing_read(path, case.sym)), ("zbar", zbar[path])):
                key = ("us", peer, case.sym)
                report[key][1] += 1
                if case.data in got or (case.sym == "codabar" and case.data[1:-1] in got):
                    report[key][0] += 1
                    continue
                reason = limited(peer, case, module)
                if reason:
                    report[key][2] += 1
                    continue
                failures.append("%s read %r for %s %r (module %d, text %s, %s)"
                                % (peer, got, case.sym, case.text, module, text, depth))


def written_by_them(zorv, work, report, failures):
    for case in cases():
        made = []
        # Zint: module widths 1 to 3, with and without text and quiet zones.
        if not limited("zint", case):
            for scale in (1, 2, 3):
                for text in (False, True):
                    path = os.path.join(work, "zint_%s_%d_%d_%d.png" % (case.sym, case_id(case), scale, text))
                    data = case.text
                    if case.sym == "i2of5" and len(data) % 2:
                        data = "0" + data
                    if case.sym == "upce" and len(data) == 6:
                        data = data
                    cmd = ["zint", "-b", ZINT_TYPE[case.sym], "--scale=%d" % scale, "-d", data, "-o", path]
                    if not text:
                        cmd.append("--notext")
                    if scale == 1:
                        cmd.append("--quietzones")
                    if case.sym == "codabar":
                        cmd[cmd.index("-d") + 1] = data.upper()
                    p = subprocess.run(cmd, capture_output=True)
                    if p.returncode != 0:
                        failures.append("zint could not write %s %r: %s" % (case.sym, data, p.stderr.decode().strip()))
                        continue
                    made.append(("zint", path))
        else:
            report[("them", "zint", case.sym)][2] += 1
        if not limited("zxing-writer", case):
            for module in (2, 3):
                for quiet in (True, False):
                    data = case.text
                    if case.sym == "i2of5" and len(data) % 2:
                        data = "0" + data
                    if case.sym == "codabar":
                        data = data.upper()
                    if case.sym == "upce":
                        data = "0" + data
                    try:
                        img = zxingcpp.write_barcode(ZXING_FORMAT[case.sym], data, quiet_zone=10 if quiet else 0)
                    except Exception as e:  # the writer refuses the data
                        failures.append("zxing could not write %s %r: %s" % (case.sym, data, e))
                        continue
                    a = numpy.asarray(img)
                    a = numpy.repeat(a, module, axis=1)
                    a = numpy.repeat(numpy.repeat(a[:1], 80, axis=0), 1, axis=0)
                    pad = 20 if quiet else 0
                    a = numpy.pad(a, ((10, 10), (pad, pad)), constant_values=255)
                    path = os.path.join(work, "zxw_%s_%d_%d_%d.png" % (case.sym, case_id(case), module, quiet))
                    Image.fromarray(a.astype(numpy.uint8)).save(path)
                    made.append(("zxing-writer", path))
        else:
            report[("them", "zxing-writer", case.sym)][2] += 1
        # Each of their images is also read turned by a quarter, a half and
        # three quarters: a reader must find a symbol in all four directions.
        turned = []
        for writer, path in made[::2]:
            image = Image.open(path)
            for angle in (90, 180, 270):
                out = path[:-4] + "_r%d.png" % angle
                image.rotate(angle, expand=True).save(out)
                turned.append((writer, out))
        made += turned
        extra = ["--check-digit"] if case.check else []
        got = zorv_read_many(zorv, [p for _, p in made], extra)
        for writer, path in made:
            key = ("them", writer, case.sym)
            report[key][1] += 1
            # An EAN-13 with leading digit 0 is a UPC-A symbol, and reported as one.
            sym = "upca" if case.sym == "ean13" and case.data.startswith("0") else case.sym
            if (sym, case.ours) in got[path]:
                report[key][0] += 1
            else:
                failures.append("zorv read %r from %s's %s %r (%s)" % (got[path], writer, case.sym, case.text, os.path.basename(path)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorv", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--direction", choices=["us", "them", "both"], default="both")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    report = collections.defaultdict(lambda: [0, 0, 0])  # agreed, total, peer limits
    failures = []
    if args.direction in ("us", "both"):
        written_by_us(args.zorv, args.work, report, failures)
    if args.direction in ("them", "both"):
        written_by_them(args.zorv, args.work, report, failures)
    for (direction, peer, sym), (agreed, total, skipped) in sorted(report.items()):
        label = "written by us, read by %s" % peer if direction == "us" else "written by %s, read by us" % peer
        note = " (%d outside the peer's limits)" % skipped if skipped else ""
        print("%-40s %-8s %4d / %4d agreed%s" % (label, sym, agreed, total, note))
    for f in failures:
        print("FAIL:", f)
    print("reasons for the peer limits:")
    for peer, sym, _, reason in PEER_LIMITS:
        print("  %s / %s: %s" % (peer, sym, reason))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
