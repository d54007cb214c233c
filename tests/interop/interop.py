#!/usr/bin/python3
"""Interoperability of Zorv32 with independent implementations.

1. Written by us, read by them: every case is written by `zorv write` at
   module widths 1 to 4, with and without human-readable text, into 1-, 8-
   and 24-bit images with top-down rows and into a bottom-up one (the tool
   hands both to ZorvDIB32), and must be decoded to the same data by
   ZXing-C++ and ZBar.
2. Written by them, read by us: the same cases drawn by ZXing-C++'s writer
   and by Zint at several module widths, with and without quiet zones and
   text, upright and turned by 90, 180 and 270 degrees, must be read back by
   `zorv read` (through ZorvDIB32) with the expected symbology and text; one
   upright image of each writer is also read through Zorv32 by raw_read, a
   host with its own top-down pixels at 1 bit (both bit orders) and 24 bits.
3. Code 128 value by value, both ways (see code128_values).

A summary line per direction and symbology (agreed / total) is printed.
Cases a peer cannot handle for a reason of its own are listed in PEER_LIMITS
with the reason; every other disagreement fails the test.

Usage: interop.py --zorv PATH --raw-read PATH --work DIR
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


def codabar_check(text):
    """Our Codabar check digit: 7 less the digits' number mod 7, 7 taken as 0."""
    r = 0
    for d in text:
        if d.isdigit():
            r = (10 * r + int(d)) % 7
    return str((7 - r) % 7)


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
    for t in ["a1234a", "b98765432109876543210c", "d-1$2:3/4.5+6d"]:
        data = (t[:-1] + codabar_check(t[1:-1]) + t[-1]).upper()
        out.append(Case("codabar", t, True, data, t))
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
    ("zxing-writer", "upce", lambda c, m: len(c.text) == 11, "the writer takes 6/7/8 digits only"),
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


SYMBOLOGY_NAME = {0: "ean13", 1: "ean8", 2: "upca", 3: "upce", 4: "code39", 6: "code128", 7: "i2of5",
                  8: "codabar"}


def raw_images(path):
    """The picture of `path` as raw_read files: 1 bit with bit 7 first and 0
    as bar, 1 bit with bit 0 first and 1 as bar, and 24 bits (blue first);
    each row padded by a few bytes of the caller's own."""
    image = Image.open(path)
    grey = numpy.asarray(image.convert("L"))
    h, w = grey.shape
    out = []
    bars = grey < 128
    for lsb, zero_is_bar in ((0, 1), (1, 0)):
        bits = bars if not zero_is_bar else ~bars
        packed = numpy.packbits(bits, axis=1, bitorder="little" if lsb else "big")
        out.append((1, zero_is_bar, lsb, packed))
    rgb = numpy.asarray(image.convert("RGB"))[:, :, ::-1].reshape(h, 3 * w)
    out.append((24, 0, 0, rgb))
    files = []
    for bpp, zero_is_bar, lsb, rows in out:
        padded = numpy.pad(rows, ((0, 0), (0, 3)), constant_values=0x5A)
        name = "%s_raw%d_%d.raw" % (path[:-4], bpp, lsb)
        with open(name, "wb") as f:
            f.write(b"ZRAW %d %d %d %d %d %d\n" % (w, h, bpp, padded.shape[1], zero_is_bar, lsb))
            f.write(padded.astype(numpy.uint8).tobytes())
        files.append(name)
    return files


def raw_read_many(raw_read, paths, check):
    """Reads each file through Zorv32 with raw_read; returns {path: [(symbology, text)]}."""
    p = subprocess.run([raw_read] + (["--check"] if check else []) + list(paths), capture_output=True)
    out = {path: [] for path in paths}
    for line in p.stdout.decode().splitlines():
        path, sym, text = line.split("\t")
        out[path].append((SYMBOLOGY_NAME.get(int(sym), sym), bytes.fromhex(text).decode("latin-1")))
    if p.returncode != 0:
        for path in paths:
            out[path].append(("error", p.stderr.decode().strip()))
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


def written_by_them(zorv, raw_read, work, report, failures):
    for case in cases():
        made = []
        # Zint: module widths 1 to 3, with and without text and quiet zones.
        if not limited("zint", case):
            for scale in (1, 2, 3):
                for text in (False, True):
                    path = os.path.join(work, "zint_%s_%d_%d_%d.png" % (case.sym, case_id(case), scale, text))
                    # A check character is computed here and written as data.
                    data = case.data if case.check else case.text
                    if case.sym == "i2of5" and len(data) % 2:
                        data = "0" + data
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
                    data = case.data if case.check else case.text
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
        # The first upright image of each writer, through Zorv32 as well.
        raw = []
        for writer in ("zint", "zxing-writer"):
            first = [path for w, path in made if w == writer][:1]
            raw += [(writer + " raw", r) for f in first for r in raw_images(f)]
        got.update(raw_read_many(raw_read, [p for _, p in raw], case.check))
        made += raw
        for writer, path in made:
            key = ("them", writer, case.sym)
            report[key][1] += 1
            # An EAN-13 with leading digit 0 is a UPC-A symbol, and reported as one.
            sym = "upca" if case.sym == "ean13" and case.data.startswith("0") else case.sym
            if (sym, case.ours) in got[path]:
                report[key][0] += 1
            else:
                failures.append("zorv read %r from %s's %s %r (%s)" % (got[path], writer, case.sym, case.text, os.path.basename(path)))


# ---- Code 128, value by value ---------------------------------------------------
# The cases above use about 60 of the 107 Code 128 values; these symbols use
# every one: the printable bytes and DEL in code set B, the hundred digit
# pairs in code set C, the control bytes in code set A (and the bytes 32 to 95
# there), the function codes of both sets, the code changes between all three
# and, in Zint's symbols, the shifts and byte 0. Our writer puts neither a
# shift nor byte 0 into its data, so two of its symbols carry them as check
# characters. Many values share a symbol to keep the run short.

def code128_b_check(text):
    """Check value of a symbol whose text is all in code set B."""
    return (104 + sum((ord(c) - 32) * (i + 1) for i, c in enumerate(text))) % 103


def with_b_check(stem, value):
    """stem and two letters after it that make the check character `value`."""
    letters = [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    for a in letters:
        for b in letters:
            if code128_b_check(stem + a + b) == value:
                return stem + a + b
    raise ValueError("no two letters give check value %d" % value)


C128_B1 = "".join(map(chr, range(32, 80)))         # space to O
C128_B2 = "".join(map(chr, range(80, 128)))        # P to DEL
C128_DIGITS = "".join("%02d" % v for v in range(100))
C128_A1 = "".join(map(chr, range(1, 48)))          # control bytes 1-31, space to /
C128_A2 = "\x1f" + "".join(map(chr, range(48, 96)))  # 0 to _ after a control byte


def code128_written_by_us():
    """(text given to zorv write, text ZXing-C++ reports, text ZBar reports).
    ZXing-C++ reports FNC1 as GS (0x1D) but leads with it dropped, drops FNC2
    and FNC3, and adds 128 to the byte after FNC4; ZBar does the same but drops
    FNC4, and FNC1 in code set A."""
    same = [C128_B1, C128_B2, C128_A1, C128_A2] + [C128_DIGITS[i:i + 50] for i in range(0, 200, 50)]
    out = [(t, t, t) for t in same]
    out += [
        # FNC1, FNC2, FNC3 and FNC4 in code set B, then in code set A.
        ("ab\x84cd\x85ef\x86gh\x87ij", "ab\x1dcdefgh\xe9j", "ab\x1dcdefghij"),
        ("\x01\x80\x02\x81\x03\x82\x04\x83\x05", "\x01\x1d\x02\x03\x04\x85", "\x01\x02\x03\x04\x05"),
        ("\x84abcd", "abcd", "abcd"),                          # a leading FNC1
        # C to A, A to B, B to C (by FNC1), and A to C.
        ("1234\x01ab\x883456", "1234\x01ab\x1d3456", "1234\x01ab\x1d3456"),
        ("\x01\x881234", "\x01\x1d1234", "\x01\x1d1234"),
        ("abcd\x01\x02efgh", "abcd\x01\x02efgh", "abcd\x01\x02efgh"),   # B to A to B
    ]
    for value in (64, 98):   # byte 0 in code set A, and SHIFT
        t = with_b_check("Check", value)
        out.append((t, t, t))
    return out


def zint_escaped(text):
    """text for Zint's --esc: bytes outside the printable range as \\xNN."""
    return "".join("\\\\" if c == "\\" else c if 32 <= ord(c) < 127 else "\\x%02X" % ord(c) for c in text)


def code128_written_by_zint():
    """(Zint's options, data, the text zorv read reports). The function codes
    read as bytes of the code set they are in (FNC1 128/132/136, FNC3 130/134,
    FNC4 131/135); the set is Zint's choice, here the one its 2.11 takes."""
    out = [([], t, t) for t in [C128_B1, C128_B2, C128_A1, C128_A2] + [C128_DIGITS[i:i + 50] for i in range(0, 200, 50)]]
    out += [
        ([], "ABCD\x00EFGH", "ABCD"),                 # a text ends at a zero byte
        ([], "abc\x01def", "abc\x01def"),             # SHIFT to A inside B
        ([], "\x01\x02a\x03\x04", "\x01\x02a\x03\x04"),  # SHIFT to B inside A
        (["--init"], "abcd", "\x86abcd"),             # FNC3 after the start
        (["--binary"], "a\xe9b\xc1c", "a\x87ib\x87Ac"),  # FNC4 in B
        (["--binary"], "\x01\x02\x81\x03", "\x01\x02\x83\x01\x03"),  # FNC4 in A
        (["-b", "16"], "[01]09501101530003[10]AB12[21]XYZ", "\x88010950110153000310AB12\x8821XYZ"),
    ]
    return out


def zbar_read_one(path, sym):
    """ZBar's text of the one symbol of a file (control bytes kept)."""
    p = subprocess.run(["zbarimg", "-q", "--raw", "--nodbus", "-Sdisable", "-S%s.enable" % sym, path],
                       capture_output=True)
    return p.stdout.decode("latin-1")[:-1]


def code128_values(zorv, work, report, failures):
    for n, (text, zxing_text, zbar_text) in enumerate(code128_written_by_us()):
        # ZBar misses some of these long symbols at one pixel a module.
        for module, depth in ((2, "1"), (2, "24"), (3, "dib8")):
            path = os.path.join(work, "c128v_us_%d_%d_%s.png" % (n, module, depth))
            cmd = [zorv, "write", "--module", str(module), "--height", "60", "--bpp", depth.replace("dib", "")]
            if depth.startswith("dib"):
                cmd.append("--dib")
            p = subprocess.run(cmd + ["code128", zint_escaped(text), path], capture_output=True)
            if p.returncode != 0:
                failures.append("write code128 %r: %s" % (text, p.stderr.decode().strip()))
                continue
            for peer, want, got in (("zxing", zxing_text, zxing_read(path, "code128")),
                                    ("zbar", zbar_text, [zbar_read_one(path, "code128")])):
                key = ("us", peer, "c128 all")
                report[key][1] += 1
                if want in got:
                    report[key][0] += 1
                else:
                    failures.append("%s read %r for code128 %r (module %d, %s), not %r"
                                    % (peer, got, text, module, depth, want))
    for n, (options, data, ours) in enumerate(code128_written_by_zint()):
        made = []
        for scale in (1, 2):
            path = os.path.join(work, "c128v_zint_%d_%d.png" % (n, scale))
            cmd = ["zint", "-b", "20"] + options + ["--esc", "--notext", "--scale=%d" % scale]
            if scale == 1:
                cmd.append("--quietzones")
            p = subprocess.run(cmd + ["-d", zint_escaped(data), "-o", path], capture_output=True)
            if p.returncode != 0:
                failures.append("zint could not write code128 %r: %s" % (data, p.stderr.decode().strip()))
                continue
            made.append(path)
        if made:
            turned = made[-1][:-4] + "_r180.png"
            Image.open(made[-1]).rotate(180).save(turned)
            made.append(turned)
        got = zorv_read_many(zorv, made)
        for path in made:
            key = ("them", "zint", "c128 all")
            report[key][1] += 1
            if ("code128", ours) in got[path]:
                report[key][0] += 1
            else:
                failures.append("zorv read %r from zint's code128 %r (%s), not %r"
                                % (got[path], data, os.path.basename(path), ours))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorv", required=True)
    parser.add_argument("--raw-read", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--direction", choices=["us", "them", "values", "both"], default="both")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    report = collections.defaultdict(lambda: [0, 0, 0])  # agreed, total, peer limits
    failures = []
    if args.direction in ("us", "both"):
        written_by_us(args.zorv, args.work, report, failures)
    if args.direction in ("them", "both"):
        written_by_them(args.zorv, args.raw_read, args.work, report, failures)
    if args.direction in ("values", "both"):
        code128_values(args.zorv, args.work, report, failures)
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
