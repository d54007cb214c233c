#!/usr/bin/python3
"""The zorv tool through its real binary: writes and reads in every image
format and in PDF documents, exit statuses, JSON output, refused texts, the
colour retry on faded print, batch work in worker processes, folders and
streamed file lists, batch writing, annotation and drawing onto an image.

Usage: test_tool.py --zorv PATH --work DIR [--examples DIR] [--cascade-pictures PATH] [unittest args]
"""
import glob
import io
import json
import math
import random
import os
import select
import shutil
import struct
import subprocess
import sys
import unittest
import zlib

from PIL import Image, ImageFilter

ZORV = None
WORK = None
EXAMPLES = None
PICTURES = None  # zorv_cascade_pictures: digests of the stages' pictures


def run(*args, ok=(0,)):
    p = subprocess.run([ZORV] + [str(a) for a in args], capture_output=True)
    if ok is not None and p.returncode not in ok:
        raise AssertionError("zorv %s exited %d: %s" % (" ".join(map(str, args)), p.returncode,
                                                       p.stderr.decode(errors="replace")))
    return p


def path(name):
    return os.path.join(WORK, name)


def read_lines(*args, ok=(0,)):
    """zorv read: [(file, page, symbology, text, rect)] of the text output."""
    p = run("read", *args, ok=ok)
    rows = []
    for line in p.stdout.decode("ascii").splitlines():
        f = line.split("\t")
        rows.append((f[0], int(f[1]), f[2], f[3], tuple(int(v) for v in f[4].split(","))))
    return rows


def read_json(*args, ok=(0,)):
    p = run("read", "--json", *args, ok=ok)
    return [json.loads(line) for line in p.stdout.decode("utf-8").splitlines()]


def write(symbology, text, name, *options):
    run("write", *options, symbology, text, "-o", path(name))
    return path(name)


def pdf_bytes(pages, encrypted=False):
    """A PDF file of pages (width and height in points, content stream,
    {name: image XObject}), objects and cross-reference table laid out here.
    `encrypted`: a standard security handler whose user password is not empty."""
    objects = [None, None]  # catalog, page tree
    def add(body):
        objects.append(body)
        return len(objects)
    kids = []
    for width, height, content, images in pages:
        xobjects = b" ".join(b"/%s %d 0 R" % (name.encode(), add(obj)) for name, obj in images.items())
        stream = add(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
        kids.append(add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << %s >> >> "
                        b"/Contents %d 0 R >>" % (width, height, xobjects, stream)))
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    trailer = b"/Size %d /Root 1 0 R" % (len(objects) + 1 + encrypted)
    if encrypted:
        trailer += b" /Encrypt %d 0 R /ID [<%s> <%s>]" % (add(
            b"<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <%s> /U <%s> >>" % (b"5a" * 32, b"c3" * 32)),
            b"01" * 16, b"01" * 16)
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< %s >>\nstartxref\n%d\n%%%%EOF\n" % (trailer, xref)
    return bytes(out)


def jpeg_xobject(picture):
    buffer = io.BytesIO()
    picture.save(buffer, "JPEG", quality=90)
    data = buffer.getvalue()
    return (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 "
            b"/Filter /DCTDecode /Length %d >>\nstream\n%s\nendstream" % (picture.width, picture.height, len(data), data))


def bar_rectangles(modules, left, bottom, module, height):
    """Filled rectangles (in points) for the runs of dark modules."""
    ops, x = [b"0 g"], 0
    while x < len(modules):
        n = 0
        while x + n < len(modules) and modules[x + n]:
            n += 1
        if n:
            ops.append(b"%.3f %.3f %.3f %.3f re f" % (left + x * module, bottom, n * module, height))
        x += max(n, 1)
    return b"\n".join(ops)


# Symbology, text written, write options, text read back by default.
CASES = [
    ("ean13", "590123412345", (), "590123412345"),
    ("ean8", "9638507", (), "9638507"),
    ("upca", "03600029145", (), "003600029145"),
    ("upce", "425261", (), "04210000526"),
    ("code39", "ABC-123", ("--check-digit",), "ABC-123"),
    ("code128", "Zorv32 tool", ("--text",), "Zorv32 tool"),
    ("itf", "12345678", (), "12345678"),
    ("codabar", "a40156b", (), "a40156b"),
]


class RoundTrip(unittest.TestCase):
    def test_every_symbology_written_and_read(self):
        for sym, text, options, expected in CASES:
            with self.subTest(sym=sym):
                f = write(sym, text, "rt_%s.png" % sym, *options)
                extra = ["--check-digit"] if "--check-digit" in options else []
                rows = read_lines(*extra, f)
                self.assertEqual([(r[2], r[3]) for r in rows], [(sym, expected)])

    def test_output_formats_and_depths(self):
        # Extension, depth, the PIL mode the file must have.
        table = [("png", 1, "1"), ("png", 4, "L"), ("png", 8, "L"), ("png", 24, "RGB"), ("png", 32, "RGBA"),
                 ("bmp", 1, "1"), ("bmp", 8, "L"), ("bmp", 24, "RGB"), ("bmp", 32, "RGB"),
                 ("tif", 1, "1"), ("tif", 8, "L"), ("tif", 24, "RGB")]
        for ext, depth, mode in table:
            with self.subTest(ext=ext, depth=depth):
                f = write("code128", "DEPTH%d" % depth, "fmt_%d.%s" % (depth, ext), "--depth", depth, "--dpi", 200)
                with Image.open(f) as im:
                    self.assertEqual(im.mode, mode)
                    self.assertAlmostEqual(im.info["dpi"][0], 200, delta=0.1)
                self.assertEqual([(r[2], r[3]) for r in read_lines(f)], [("code128", "DEPTH%d" % depth)])

    def test_coloured_symbol_and_bars_only(self):
        f = write("code39", "COLOUR", "colour.png", "--bar-color", "#002080", "--space-color", "#FFFFE0")
        with Image.open(f) as im:
            colours = {c for _, c in im.convert("RGB").getcolors(1 << 16)}
        self.assertEqual(colours, {(0, 0x20, 0x80), (0xFF, 0xFF, 0xE0)})
        self.assertEqual(read_lines("--bar-color", "#002080", "--space-color", "#FFFFE0", f)[0][3], "COLOUR")
        # Bars only: the spaces keep the picture under them.
        for bars_only, values in ((False, {0, 200, 255}), (True, {0, 200})):
            with self.subTest(bars_only=bars_only):
                grey = path("bars_under.png")
                Image.new("L", (300, 120), 200).save(grey)
                out = path("bars_only_%d.png" % bars_only)
                run("write", "--onto", grey, "--at", "10,10", "--module", 2, *(["--bars-only"] if bars_only else []),
                    "code39", "BARS", "-o", out)
                with Image.open(out) as im:
                    self.assertEqual({v for _, v in im.getcolors()}, values)

    def test_module_width_and_alignment(self):
        # --module is exact in pixels; the symbol sits left, right or centred
        # in a wider rectangle.
        size = run("size", "--module", 3, "ean13", "590123412345").stdout.decode()
        self.assertIn("modules=113 module=3 width=339 height=100", size)
        for align, left in (("left", 10), ("right", 10 + 500 - 339), ("centre", 10 + (500 - 339) // 2)):
            with self.subTest(align=align):
                f = write("ean13", "590123412345", "align_%s.png" % align, "--module", 3, "--width", 500,
                          "--align", align, "--margin", 10, "--depth", 8)
                with Image.open(f) as im:
                    self.assertEqual(im.size, (520, 120))
                    row = [im.getpixel((x, 60)) for x in range(im.width)]
                first_bar = row.index(0)
                self.assertEqual(first_bar, left + 9 * 3)  # 9 modules of quiet zone
        # A bar width in thousandths of an inch at a resolution, placed by the library.
        f = write("code39", "MILS", "mils.png", "--bar-width", 10, "--dpi", 300, "--width", 600, "--align", "right")
        with Image.open(f) as im:
            row = [im.convert("L").getpixel((x, 60)) for x in range(im.width)]
        last_bar = len(row) - 1 - row[::-1].index(0)
        self.assertEqual(last_bar, 10 + 600 - 1 - 18 * 3)  # 18 modules after the stop's last bar, 3 px each

    def test_onto_an_existing_image(self):
        form = path("form.png")
        Image.new("L", (400, 300), 200).save(form, dpi=(150, 150))
        out = path("form_out.png")
        run("write", "--onto", form, "--at", "60,120", "--height", 80, "--module", 2, "code128", "FORM-7", "-o", out)
        with Image.open(out) as im:
            self.assertEqual(im.size, (400, 300))
            self.assertEqual(im.getpixel((5, 5)), 200)  # outside the symbol: unchanged
            self.assertAlmostEqual(im.info["dpi"][0], 150, delta=0.1)
        rows = read_lines(out)
        self.assertEqual([(r[2], r[3]) for r in rows], [("code128", "FORM-7")])
        left, top, width, height = rows[0][4]
        self.assertTrue(left >= 60 and top >= 120 and top + height <= 200, rows[0][4])
        # Does not fit: refused with a message, nothing written.
        p = run("write", "--onto", form, "--at", "300,0", "--module", 2, "code128", "FORM-7", "-o", path("nofit.png"),
                ok=(2,))
        self.assertIn("does not fit", p.stderr.decode())
        self.assertFalse(os.path.exists(path("nofit.png")))


class InputFormats(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.src = write("code128", "FORMAT-1", "src.png", "--module", 2)
        cls.other = write("ean8", "9638507", "src2.png", "--module", 2)

    def convert(self, name, mode, **save):
        with Image.open(self.src) as im:
            im.convert(mode).save(path(name), **save)
        return path(name)

    def test_formats(self):
        table = [
            ("in.jpg", "RGB", {"quality": 95, "dpi": (300, 300)}),
            ("in_grey.jpg", "L", {"quality": 95}),
            ("in.pbm", "1", {}), ("in.pgm", "L", {}), ("in.ppm", "RGB", {}),
            ("in1.bmp", "1", {}), ("in4.bmp", "P", {"bits": 4}), ("in8.bmp", "L", {}), ("in24.bmp", "RGB", {}),
            ("in_pal.png", "P", {}), ("in_la.png", "LA", {}), ("in_rgba.png", "RGBA", {}),
            ("in_lzw.tif", "L", {"compression": "tiff_lzw"}), ("in_raw.tif", "RGB", {}),
            ("in_g4.tif", "1", {"compression": "group4"}),
        ]
        for name, mode, save in table:
            with self.subTest(name=name):
                f = self.convert(name, mode, **save)
                self.assertEqual([(r[2], r[3]) for r in read_lines(f)], [("code128", "FORMAT-1")])

    def test_bmp_variants(self):
        # BMP layouts made here byte by byte: the 12-byte core header, run
        # lengths, bit fields, rows top-down.
        with Image.open(self.src) as im:
            grey = im.convert("L")
        w, h = grey.size
        px = list(grey.getdata())
        rows = [px[y * w:(y + 1) * w] for y in range(h)]
        def pad(b):
            return b + b"\0" * (-len(b) % 4)
        def bmp(header, table, pixels):
            off = 14 + len(header) + len(table)
            return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + header + table + pixels
        def info(bits, height, compression=0, colours=0):
            return struct.pack("<IiiHHIIiiII", 40, w, height, 1, bits, compression, 0, 11811, 11811, colours, 0)
        grey_table = b"".join(bytes((v, v, v, 0)) for v in range(256))
        bottom_up = rows[::-1]
        rle = b""
        for r in bottom_up:
            x = 0
            while x < w:
                n = 1
                while x + n < w and n < 255 and r[x + n] == r[x]:
                    n += 1
                rle += bytes((n, r[x]))
                x += n
            rle += b"\0\0"
        rle += b"\0\1"
        table = {
            "core8": bmp(struct.pack("<IHHHH", 12, w, h, 1, 8), b"".join(bytes((v, v, v)) for v in range(256)),
                         b"".join(pad(bytes(r)) for r in bottom_up)),
            "rle8": bmp(info(8, h, 1), grey_table, rle),
            "short_table": bmp(info(8, h, 0, 2), bytes((0, 0, 0, 0, 255, 255, 255, 0)),
                               b"".join(pad(bytes(1 if v > 127 else 0 for v in r)) for r in bottom_up)),
            "topdown24": bmp(info(24, -h), b"", b"".join(pad(bytes(c for v in r for c in (v, v, v))) for r in rows)),
            "fields565": bmp(info(16, h, 3), struct.pack("<III", 0xF800, 0x07E0, 0x001F),
                             b"".join(pad(b"".join(struct.pack("<H", (v >> 3) << 11 | (v >> 2) << 5 | v >> 3) for v in r))
                                      for r in bottom_up)),
            "fields32": bmp(info(32, h, 3), struct.pack("<III", 0xFF0000, 0xFF00, 0xFF),
                            b"".join(b"".join(bytes((v, v, v, 0)) for v in r) for r in bottom_up)),
        }
        for name, data in table.items():
            with self.subTest(name=name):
                f = path("variant_%s.bmp" % name)
                with open(f, "wb") as out:
                    out.write(data)
                self.assertEqual([(r[2], r[3]) for r in read_lines(f)], [("code128", "FORMAT-1")])
        # Cut short: refused with a reason, not read past its end.
        f = path("variant_cut.bmp")
        with open(f, "wb") as out:
            out.write(table["topdown24"][:-100])
        self.assertIn("ends early", run("read", f, ok=(2,)).stderr.decode())

    def test_sixteen_bit_grey_png(self):
        with Image.open(self.src) as im:
            grey = im.convert("L")
        wide = Image.new("I;16", grey.size)
        wide.putdata([v * 257 for v in grey.getdata()])
        wide.save(path("in16.png"))
        self.assertEqual([(r[2], r[3]) for r in read_lines(path("in16.png"))], [("code128", "FORMAT-1")])

    def test_multipage_tiff_reports_every_page(self):
        with Image.open(self.src) as a, Image.open(self.other) as b:
            pages = [a.convert("1"), Image.new("1", a.size, 1), b.convert("1").resize(a.size)]
        f = path("pages.tif")
        pages[0].save(f, save_all=True, append_images=pages[1:], compression="group4", dpi=(200, 200))
        rows = read_lines(f, ok=(0,))
        self.assertEqual([(r[1], r[2], r[3]) for r in rows], [(1, "code128", "FORMAT-1"), (3, "ean8", "9638507")])
        objs = read_json(f)
        self.assertEqual([(o["page"], o["pages"], o["result"], len(o["barcodes"])) for o in objs],
                         [(1, 3, 0, 1), (2, 3, 48, 0), (3, 3, 0, 1)])
        # Selected pages keep their numbers.
        self.assertEqual([(r[1], r[3]) for r in read_lines("--pages", "2-3", f)], [(3, "9638507")])
        self.assertEqual(read_lines("--pages", "2", f, ok=(1,)), [])

    def test_independent_writer(self):
        f = path("zint.png")
        subprocess.run(["zint", "-b", "8", "--scale=2", "-d", "ZINT-39", "-o", f], check=True, capture_output=True)
        self.assertIn(("code39", "ZINT-39"), [(r[2], r[3]) for r in read_lines(f)])


class StatusAndErrors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.good = write("ean13", "400638133393", "good.png")
        cls.blank = path("blank.png")
        Image.new("RGB", (200, 100), (255, 255, 255)).save(cls.blank)
        with open(cls.good, "rb") as src:
            data = src.read()
        cls.broken = path("broken.png")
        with open(cls.broken, "wb") as out:
            out.write(data[: len(data) // 2])
        cls.junk = path("junk.png")
        with open(cls.junk, "wb") as out:
            out.write(b"this is not an image at all")

    def test_exit_status(self):
        table = [
            ([self.good], 0),
            ([self.good, self.blank], 1),
            ([self.good, self.broken], 2),
            ([self.blank, self.junk], 2),
            ([path("missing.png")], 2),
        ]
        for files, status in table:
            with self.subTest(files=[os.path.basename(f) for f in files]):
                self.assertEqual(run("read", *files, ok=None).returncode, status)

    def test_bad_file_named_and_others_still_read(self):
        p = run("read", self.broken, self.good, self.junk, ok=(2,))
        err = p.stderr.decode()
        self.assertEqual(err.count(self.broken + ":"), 1, err)
        self.assertEqual(err.count(self.junk + ":"), 1, err)
        self.assertIn("not an image", err)
        self.assertIn(self.good + "\t1\tean13\t400638133393\t", p.stdout.decode())

    def test_usage_errors(self):
        table = [
            ("read",), ("read", "--bogus", self.good), ("read", "--symbologies", "qr", self.good),
            ("read", "--line-skip", "300", self.good), ("read", "--region", "1,2,3", self.good),
            ("write", "ean13", "590123412345"), ("write", "pdf417", "X", "-o", path("x.png")),
            ("write", "--depth", "16", "ean13", "590123412345", "-o", path("x.png")),
            ("size", "ean13"), ("frobnicate",),
        ]
        for args in table:
            with self.subTest(args=args):
                self.assertEqual(run(*args, ok=None).returncode, 2)

    def test_refused_text_explained(self):
        table = [
            ("ean13", "59012341234", "12 digits"),
            ("ean13", "5901234x2345", "'x' at position 8"),
            ("code39", "abc", "'a' at position 1"),
            ("itf", "12-34", "'-' at position 3"),
            ("upce", "12345000006", "cannot be written as UPC-E"),
            ("code128", "ABC\\x9F", "'\\x9F' at position 4"),
        ]
        for sym, text, words in table:
            with self.subTest(sym=sym, text=text):
                out = path("refused.png")
                p = run("write", sym, text, "-o", out, ok=(2,))
                self.assertIn(words, p.stderr.decode())
                self.assertFalse(os.path.exists(out))

    def test_version_and_help(self):
        self.assertEqual(run("--version").stdout.decode().strip(), "zorv 4.0.0.52")
        for command in ("read", "write", "size"):
            with self.subTest(command=command):
                self.assertIn("usage: zorv " + command, run(command, "--help").stdout.decode())


class Output(unittest.TestCase):
    def test_json_fields(self):
        f = write("code39", "JSON-1", "json.png")
        objs = read_json(f, path("nothing_here.png"), ok=(2,))
        self.assertEqual(len(objs), 2)
        first, missing = objs
        self.assertEqual((first["file"], first["page"], first["result"], first["attempt"], first["units"]),
                         (f, 1, 0, "default", "px"))
        barcode = first["barcodes"][0]
        self.assertEqual((barcode["symbology"], barcode["text"], len(barcode["rect"])), ("code39", "JSON-1", 4))
        self.assertEqual(barcode["rect"], list(read_lines(f)[0][4]))
        self.assertEqual((missing["result"], missing["barcodes"]), (None, []))
        self.assertIn("error", missing)

    def test_unprintable_bytes_escaped(self):
        # Control bytes, a function code and a backslash: escaped in the text
        # output, exact in JSON.
        f = write("code128", "\\x01\\x02AB\\\\C\\x80", "escape.png")
        p = run("read", f)
        self.assertTrue(all(32 <= b < 127 or b in (9, 10) for b in p.stdout), p.stdout)
        self.assertEqual(read_lines(f)[0][3], "\\x01\\x02AB\\\\C\\x80")
        self.assertEqual(read_json(f)[0]["barcodes"][0]["text"], "\x01\x02AB\\C\x80")

    def test_units(self):
        f = write("ean13", "590123412345", "units.png", "--dpi", 254)
        px = read_lines(f)[0][4]
        mm = read_lines("--units", "mm", f)[0][4]
        self.assertEqual(mm, tuple(v // 10 for v in px))  # 254 dpi: 10 pixels a millimetre
        region = read_lines("--units", "mm", "--region", "%d,0,0,0" % ((px[0] + px[2]) // 10 + 1), f, ok=(1,))
        self.assertEqual(region, [])
        nodpi = path("nodpi.pgm")
        with Image.open(f) as im:
            im.convert("L").save(nodpi)  # a PGM file has no field for a resolution
        p = run("read", "--units", "in100", nodpi, ok=None)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stdout, b"")
        self.assertIn("records no resolution; give --dpi", p.stderr.decode())
        self.assertEqual(read_lines("--units", "in100", "--dpi", 100, nodpi)[0][4], px)


class ReadSettings(unittest.TestCase):
    def test_settings_reach_the_reader(self):
        # Two symbols on one picture: Code 128 at the top, Code 39 below.
        sheet = path("sheet.png")
        Image.new("L", (500, 320), 255).save(sheet)
        run("write", "--onto", sheet, "--at", "20,20", "--module", 2, "code128", "TOP-1", "-o", sheet)
        run("write", "--onto", sheet, "--at", "20,180", "--module", 2, "code39", "LOW-2", "-o", sheet)
        table = [
            ((), ["TOP-1", "LOW-2"]),
            (("--first",), ["TOP-1"]),
            (("--max", 1), ["TOP-1"]),
            (("--symbologies", "code39"), ["LOW-2"]),
            (("--region", "0,160,500,160"), ["LOW-2"]),
            (("--directions", "ttb,btt"), []),
            (("--min-length", 6), []),
            (("--max-length", 4), []),
        ]
        for options, texts in table:
            with self.subTest(options=options):
                rows = read_lines(*options, sheet, ok=(0, 1))
                self.assertEqual(sorted(r[3] for r in rows), sorted(texts))


class FadedPrint(unittest.TestCase):
    def test_colour_retry(self):
        f = write("code128", "FADED-42", "faded.png", "--bar-color", "#A0A0A0", "--space-color", "#E0E0E0")
        obj = read_json(f)[0]
        self.assertEqual((obj["attempt"], obj["attempts"]), ("colour-retry", 2))
        self.assertEqual(obj["barcodes"][0]["text"], "FADED-42")
        self.assertEqual(run("read", "--no-colour-retry", f, ok=(1,)).stdout, b"")
        # Plain black on white needs no retry, and a blank picture gets none.
        self.assertEqual(read_json(write("code128", "PLAIN", "plain.png"))[0]["attempt"], "default")
        blank = path("blank_grey.png")
        Image.new("L", (200, 100), 230).save(blank)
        self.assertEqual(read_json(blank, ok=(1,))[0]["attempts"], 1)


def squeezed(name, symbology, text, factor=1.6):
    """A symbol written at two pixels a module, then squeezed across its bars
    to about 1.25 pixels a module: too fine for the plain read."""
    f = write(symbology, text, name, "--module", "2")
    with Image.open(f) as im:
        im = im.convert("L")
        im.resize((int(im.width / factor), im.height), Image.BILINEAR).save(f)
    return f


class Effort(unittest.TestCase):
    def test_effort_levels_and_attempts(self):
        hard = squeezed("squeezed.png", "code128", "EFFORT-7")
        self.assertEqual(run("read", "--effort", "fast", hard, ok=(1,)).stdout, b"")
        self.assertEqual(run("read", "--no-colour-retry", hard, ok=(1,)).stdout, b"")
        for effort in ("normal", "thorough"):
            with self.subTest(effort=effort):
                obj = read_json("--effort", effort, hard)[0]
                (barcode,) = obj["barcodes"]
                self.assertEqual(barcode["text"], "EFFORT-7")
                self.assertNotEqual(barcode["attempt"], "default")
                self.assertEqual(obj["attempt"], barcode["attempt"])
                self.assertGreater(obj["attempts"], 1)
                # The rectangle is the original picture's: inside it, round the symbol.
                left, top, width, height = barcode["rect"]
                with Image.open(hard) as im:
                    self.assertLessEqual(left + width, im.width)
                    self.assertLessEqual(top + height, im.height)
                    self.assertGreater(width, im.width // 2)
        rows = read_lines(hard)
        self.assertEqual(len(rows), 1)
        self.assertIn("\t" + obj["attempt"], run("read", hard).stdout.decode())

    def test_short_symbols_pass_the_guard(self):
        # Short symbols found by a stage are weak reads: the guard's checks
        # (a second family of lines, light beyond both ends, their own number
        # of bars) must let the real symbols through.
        for symbology, text, expected in [("ean8", "9638507", "9638507"), ("upce", "425261", "04210000526"),
                                          ("itf", "123456", "123456")]:
            with self.subTest(symbology=symbology):
                f = squeezed("guard_%s.png" % symbology, symbology, text)
                self.assertEqual(run("read", "--effort", "fast", f, ok=(1,)).stdout, b"")
                obj = read_json(f)[0]
                self.assertEqual([(b["symbology"], b["text"]) for b in obj["barcodes"]], [(symbology, expected)])
                self.assertNotEqual(obj["attempt"], "default")

    def test_plain_reads_unchanged_and_thorough_merges(self):
        plain = write("code128", "PLAIN-1", "effort_plain.png", "--module", "2")
        hard = squeezed("effort_hard.png", "code128", "HARD-2")
        page = path("effort_page.png")
        with Image.open(plain) as a, Image.open(hard) as b:
            both = Image.new("L", (max(a.width, b.width), a.height + b.height + 40), 255)
            both.paste(a.convert("L"), (0, 0))
            both.paste(b.convert("L"), (0, a.height + 40))
            both.save(page)
        fast = run("read", "--effort", "fast", page).stdout
        self.assertEqual(run("read", page).stdout, fast)  # the plain read serves: nothing else runs
        normal = read_json(page)[0]
        self.assertEqual((normal["attempt"], normal["attempts"]), ("default", 1))
        thorough = read_json("--effort", "thorough", page)[0]
        got = [(b["text"], b["attempt"] == "default") for b in thorough["barcodes"]]
        self.assertEqual(got, [("PLAIN-1", True), ("HARD-2", False)])  # each once, the plain read's first
        # --first takes the plain read's barcode and goes no further.
        self.assertEqual([r[3] for r in read_lines("--first", "--effort", "thorough", page)], ["PLAIN-1"])

    def test_texture_gives_no_reads(self):
        # A woven texture the plain read takes for EAN-8 symbols: the guard
        # drops such weak reads, and the cascade finds nothing in it.
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))
        import make_sets
        pictures = make_sets.make(path("texture"), (0, 0, 5), 36)  # a weave the plain read misreads
        fabric = [p for _, p, _ in pictures if "fabric" in p][0]
        self.assertTrue(read_lines("--effort", "fast", fabric))
        for effort in ("normal", "thorough"):
            with self.subTest(effort=effort):
                self.assertEqual(read_lines("--effort", effort, fabric, ok=(1,)), [])
        # A weave that, unrolled at thorough effort, reads as a Code 39
        # symbol with no light beyond its ends.
        pictures = make_sets.make(path("texture20"), (0, 0, 47), 20)
        weave = pictures[46][1]
        self.assertIn("fabric", weave)
        self.assertEqual(read_lines("--effort", "thorough", weave, ok=(1,)), [])

    def test_stages_only_where_bars_may_be(self):
        # A shaded page with grain: nothing in it looks like bars, so no stage
        # reads it at normal effort; with a hard symbol pasted into it, the
        # stages read round the symbol, and its rectangle is the page's.
        rng = random.Random(5)
        page = Image.new("L", (900, 600))
        page.putdata([min(255, max(0, 120 + x // 10 + rng.randint(-12, 12))) for y in range(600) for x in range(900)])
        bare = path("shaded.png")
        page.save(bare)
        self.assertEqual(read_json(bare, ok=(1,))[0]["attempts"], 1)
        self.assertGreater(read_json("--effort", "thorough", bare, ok=(1,))[0]["attempts"], 1)
        hard = squeezed("shaded_symbol.png", "code128", "WINDOW-3")
        with Image.open(hard) as im:
            page.paste(im.convert("L"), (520, 380))
            size = im.size
        marked = path("shaded_marked.png")
        page.save(marked)
        rects = {}
        for effort in ("normal", "thorough"):
            (barcode,) = read_json("--effort", effort, marked)[0]["barcodes"]
            self.assertEqual(barcode["text"], "WINDOW-3")
            rects[effort] = barcode["rect"]
            left, top, width, height = barcode["rect"]
            self.assertTrue(520 <= left and left + width <= 520 + size[0], barcode["rect"])
            self.assertTrue(380 <= top and top + height <= 380 + size[1], barcode["rect"])
        self.assertEqual(rects["normal"], rects["thorough"])

    def test_every_stage_on_pictures_smaller_than_its_boxes(self):
        # Stripes narrower or shorter than the stages' neighbourhoods (box
        # means reach 12 pixels, contrast blocks 16 and more): every stage
        # makes its picture and reads it, and finds nothing.
        # The plain read and eight stages: module-grid fits no pitch to
        # stripes of two pixels and more, and unrolled takes no picture
        # under 32 pixels wide or 16 tall.
        for width, height in ((9, 120), (120, 9), (13, 13), (30, 200)):
            with self.subTest(size=(width, height)):
                picture = Image.new("L", (width, height))
                picture.putdata([40 if (x // 2 + y // 3) % 2 else 220 for y in range(height) for x in range(width)])
                name = path("stripes_%dx%d.png" % (width, height))
                picture.save(name)
                (result,) = read_json("--effort", "thorough", name, ok=(1,))
                self.assertEqual(result["barcodes"], [])
                self.assertEqual(result["attempts"], 9)

    def test_two_level_pictures_on_the_module_grid(self):
        # Symbols at 1.3-1.6 pixels a module thresholded to 1 bit (and the
        # same two levels in 8 bits): every edge is rounded to a pixel, which
        # the plain read cannot take; the module grid puts the edges back.
        # Margins of 21 and 23 pixels put the symbols off a whole module of
        # the picture, so that the grid's phase must be found.
        cases = (("ean13", "590123412345", "590123412345", 1.4, 21, "1"),
                 ("code128", "GRID-128", "GRID-128", 1.3, 21, "1"),
                 ("itf", "12345678901234", "12345678901234", 1.6, 21, "1"),
                 ("upca", "03600029145", "003600029145", 1.4, 23, "L"))
        for symbology, text, read, factor, margin, mode in cases:
            with self.subTest(symbology=symbology, mode=mode):
                name = write(symbology, text, "grid_%s.png" % symbology, "--module", "2", "--margin", str(margin))
                with Image.open(name) as im:
                    im = im.convert("L").resize((round(im.width / factor), round(im.height / factor)), Image.LANCZOS)
                    im.point(lambda v: 255 if v >= 128 else 0).convert(mode).save(name)
                    size = im.size
                self.assertEqual(read_json("--effort", "fast", name, ok=(1,))[0]["barcodes"], [])
                (result,) = read_json(name)
                (barcode,) = result["barcodes"]
                self.assertEqual((barcode["text"], barcode["attempt"]), (read, "module-grid"))
                left, top, width, height = barcode["rect"]
                # The picture's own pixels, not the finer grid's.
                self.assertTrue(left >= 8 and top >= 8 and left + width <= size[0] - 8 and top + height <= size[1] - 8,
                                barcode["rect"])
        # Irregular 1-bit stripes of one to three pixels inside a margin: a
        # pitch fits, yet nothing is read.
        rng = random.Random(7)
        widths, x = [], 0
        while x < 260:
            widths.append(rng.randint(1, 3))
            x += widths[-1]
        columns = [i % 2 for i, w in enumerate(widths) for _ in range(w)]
        stripes = Image.new("1", (300, 120), 1)
        stripes.putdata([0 if 20 <= x < 280 and 20 <= y < 100 and columns[x - 20] == 0 else 1
                         for y in range(120) for x in range(300)])
        stripes.save(path("grid_stripes.png"))
        for effort in ("normal", "thorough"):
            with self.subTest(effort=effort):
                self.assertEqual(read_json("--effort", effort, path("grid_stripes.png"), ok=(1,))[0]["barcodes"], [])

    def test_curved_symbols_unrolled(self):
        # Symbols wrapped round a cylinder, seen from the front: the modules
        # crowd towards its edges. Unrolled, they read; the rectangle spans
        # the symbol in the picture, from one crowded end to the other.
        for symbology, text in (("ean13", "590123412345"), ("code39", "CAN-39")):
            with self.subTest(symbology=symbology):
                name = write(symbology, text, "curved_%s.png" % symbology, "--module", "3", "--margin", "30")
                with Image.open(name) as im:
                    flat = im.convert("L")
                w, h = flat.size
                half = 0.8 * math.pi / 2
                curved = Image.new("L", (w, h), 255)
                for x in range(w):
                    u = (x + 0.5 - w / 2) / (w / 2) * math.sin(half)
                    source = (math.asin(max(-1.0, min(1.0, u))) / half * 0.5 + 0.5) * w - 0.5
                    i = min(w - 2, max(0, int(source)))
                    f = min(1.0, max(0.0, source - i))
                    curved.paste(Image.blend(flat.crop((i, 0, i + 1, h)), flat.crop((i + 1, 0, i + 2, h)), f), (x, 0))
                curved = curved.resize((round(w * 0.6), round(h * 0.6)), Image.LANCZOS)
                curved.point(lambda v: 60 + v * 0.6).filter(ImageFilter.GaussianBlur(0.5)).save(name)
                self.assertEqual(read_json("--effort", "fast", name, ok=(1,))[0]["barcodes"], [])
                (barcode,) = read_json(name)[0]["barcodes"]
                self.assertEqual((barcode["text"], barcode["attempt"]), (text, "unrolled"))
                left, top, width, height = barcode["rect"]
                self.assertTrue(left < 40 and left + width > curved.width - 40 and left + width <= curved.width,
                                barcode["rect"])
                self.assertTrue(top >= 10 and top + height <= curved.height - 10, barcode["rect"])

    def test_finer_plain_reads_what_the_local_contrast_loses(self):
        # A grey EAN-13 at about a pixel a module: on the finer grid the local
        # contrast gives its narrow elements to their wide neighbours; read
        # with the picture's two colours instead, it comes out.
        name = write("ean13", "590123412345", "finer_plain.png", "--module", "2", "--margin", "20")
        with Image.open(name) as im:
            im.convert("L").resize((round(im.width / 1.95), round(im.height / 1.95)), Image.LANCZOS).save(name)
        self.assertEqual(read_json("--effort", "fast", name, ok=(1,))[0]["barcodes"], [])
        (barcode,) = read_json(name)[0]["barcodes"]
        self.assertEqual((barcode["text"], barcode["attempt"]), ("590123412345", "finer-plain"))

    def test_vector_loops_read_as_the_scalar_loops(self):
        # The stages' loops have AVX2 forms (grey, box sums and means,
        # sharpening, local contrast, the finer grid, the bar tiles, the
        # threshold's bits); ZORV_SCALAR runs the scalar loops. Pictures first
        # read by each stage come out the same both ways.
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))
        import make_sets
        drawn = {os.path.basename(p).rsplit(".", 1)[0]: p for _, p, _ in make_sets.make(path("lanes"), (15, 39, 0), 20)}
        fine = squeezed("scalar_squeezed.png", "code128", "SCALAR-1")
        shaded = write("code39", "GRADIENT", "scalar_shaded.png", "--module", "3")
        with Image.open(shaded) as im:
            im = im.convert("L")
            w = im.width
            im.putdata([int(v * (0.25 + 0.75 * (i % w) / w) * 0.6 + 60 * (i % w) / w) for i, v in enumerate(im.getdata())])
            im.filter(ImageFilter.GaussianBlur(1.5)).save(shaded)
        for name, stage in ((fine, "finer"), (shaded, "regional"), (drawn["photo_006_itf_perspective"], "sharpen"),
                            (drawn["degraded_014_itf_blur"], "deblur"), (drawn["photo_011_upce_cylinder"], "finer-sharpen"),
                            (drawn["photo_038_itf_motion"], "threshold")):
            for effort in ("normal", "thorough"):
                with self.subTest(stage=stage, effort=effort):
                    args = [ZORV, "read", "--json", "--effort", effort, name]
                    vector = subprocess.run(args, capture_output=True)
                    scalar = subprocess.run(args, capture_output=True, env=dict(os.environ, ZORV_SCALAR="1"))
                    self.assertEqual((vector.returncode, vector.stdout), (scalar.returncode, scalar.stdout))
                    self.assertEqual(json.loads(scalar.stdout)["attempt"], stage)

    def test_vector_loops_make_the_scalar_loops_pictures(self):
        # Byte for byte, on pictures of many widths and heights (the vector
        # loops' ends and the scalar loops after them).
        if not PICTURES:
            self.skipTest("no --cascade-pictures")
        vector = subprocess.run([PICTURES], capture_output=True, check=True).stdout
        scalar = subprocess.run([PICTURES], capture_output=True, check=True, env=dict(os.environ, ZORV_SCALAR="1")).stdout
        self.assertGreater(len(vector.splitlines()), 50)
        self.assertEqual(vector.decode().splitlines(), scalar.decode().splitlines())

    def test_bad_effort_refused(self):
        p = run("read", "--effort", "hard", "x.png", ok=(2,))
        self.assertIn(b"fast, normal or thorough", p.stderr)


class Batch(unittest.TestCase):
    def test_jobs_keep_input_order(self):
        files = []
        for i in range(12):
            if i % 4 == 3:
                f = path("batch_%02d.png" % i)
                Image.new("L", (120, 60), 255).save(f)
            else:
                f = write("code128", "BATCH-%02d" % i, "batch_%02d.png" % i)
            files.append(f)
        files.insert(5, path("batch_missing.png"))
        serial = run("read", *files, ok=(2,))
        parallel = run("read", "--jobs", 3, *files, ok=(2,))
        self.assertEqual(parallel.stdout, serial.stdout)
        self.assertEqual(parallel.stderr, serial.stderr)
        texts = [line.split("\t")[3] for line in parallel.stdout.decode().splitlines()]
        self.assertEqual(texts, ["BATCH-%02d" % i for i in range(12) if i % 4 != 3])


class Documents(unittest.TestCase):
    """PDF input: a scanned page (an embedded JPEG) and a vector label page."""

    @classmethod
    def setUpClass(cls):
        symbol = write("code39", "SCAN-42", "pdf_scan_symbol.png", "--module", 3)
        scan = Image.new("L", (1240, 1754), 235)  # an A4 page scanned at 150 dpi, paper not quite white
        with Image.open(symbol) as im:
            scan.paste(im.convert("L"), (200, 300))
        row = write("code128", "VECTOR-7", "pdf_row.png", "--module", 1, "--margin", 0, "--height", 4, "--depth", 8)
        with Image.open(row) as im:
            modules = [1 if im.getpixel((x, 2)) < 128 else 0 for x in range(im.width)]
        # Bars placed off the pixel grid, and a slanted logo whose edge only
        # anti-aliasing would soften.
        label = bar_rectangles([0] * 10 + modules + [0] * 10, 20.3, 50.2, 0.83, 60) + b"\n10 150 m 60 190 l 60 150 l f"
        cls.doc = path("doc.pdf")
        with open(cls.doc, "wb") as out:
            out.write(pdf_bytes([(595, 842, b"q 595 0 0 842 0 0 cm /Scan Do Q", {"Scan": jpeg_xobject(scan)}),
                                 (300, 200, label, {})]))

    def test_pages_read_and_numbered(self):
        both = [(1, "code39", "SCAN-42"), (2, "code128", "VECTOR-7")]
        table = [((), both), (("--colour",), both), (("--pages", "2"), both[1:]), (("--pages", "1,2-"), both),
                 (("--dpi", 200, "--pages", "1-1"), both[:1])]
        for options, expected in table:
            with self.subTest(options=options):
                self.assertEqual([(r[1], r[2], r[3]) for r in read_lines(*options, self.doc)], expected)
        objs = read_json("--pages", "2", self.doc)
        self.assertEqual([(o["page"], o["pages"]) for o in objs], [(2, 2)])
        p = run("read", "--pages", "3-", self.doc, ok=(1,))
        self.assertIn("no page of --pages", p.stderr.decode())
        self.assertEqual(run("read", "--pages", "2-1", self.doc, ok=(2,)).stdout, b"")

    def test_scan_encodings(self):
        # A scan as a Flate-packed 1-bit image (laid out here) and as CCITT G4
        # (Pillow's PDF writer), on a page of 4 x 2 inches.
        symbol = write("code128", "SCAN-KINDS", "pdf_kinds.png", "--module", 2)
        with Image.open(symbol) as im:
            page = Image.new("1", (800, 400), 1)
            page.paste(im.convert("1"), (50, 50))
        flate = zlib.compress(page.tobytes())
        image = (b"<< /Type /XObject /Subtype /Image /Width 800 /Height 400 /ColorSpace /DeviceGray "
                 b"/BitsPerComponent 1 /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (len(flate), flate))
        with open(path("scan_flate.pdf"), "wb") as out:
            out.write(pdf_bytes([(288, 144, b"q 288 0 0 144 0 0 cm /Scan Do Q", {"Scan": image})]))
        page.save(path("scan_ccitt.pdf"), resolution=200)
        for name in ("scan_flate.pdf", "scan_ccitt.pdf"):
            with self.subTest(name=name):
                self.assertEqual([(r[1], r[3]) for r in read_lines(path(name))], [(1, "SCAN-KINDS")])

    def test_pages_rendered_at_the_resolution_sharp_unless_asked(self):
        # One annotated copy a page, at --dpi; the slanted edge has only black
        # and white without --antialias.
        for dpi, antialias in ((300, False), (150, False), (300, True)):
            with self.subTest(dpi=dpi, antialias=antialias):
                folder = path("pdf_pages_%d_%d/" % (dpi, antialias))
                run("read", "--dpi", dpi, *(["--antialias"] if antialias else []), "--annotate", folder, self.doc)
                self.assertTrue(os.path.exists(folder + "doc-p1.png"))
                with Image.open(folder + "doc-p2.png") as im:
                    self.assertEqual(im.size, (round(300 * dpi / 72), round(200 * dpi / 72)))
                    k = dpi / 72
                    logo = im.convert("L").crop((int(10 * k), int(10 * k), int(60 * k), int(50 * k)))
                    levels = len(logo.getcolors(256))
                self.assertEqual(levels > 2, antialias, levels)

    def test_bad_documents_named_and_the_others_read(self):
        with open(self.doc, "rb") as f:
            good = f.read()
        table = [
            ("locked.pdf", pdf_bytes([(300, 200, b"", {})], encrypted=True), "encrypted"),
            ("cut.pdf", good[: len(good) // 2], "truncated"),
            ("damaged.pdf", b"%PDF-1.4\nnothing of a document here\n%%EOF\n", "damaged"),
            ("text.pdf", b"Dear reader, this is no PDF.\n", "not an image file"),
        ]
        files = []
        for name, data, _ in table:
            files.append(path(name))
            with open(files[-1], "wb") as out:
                out.write(data)
        p = run("read", *files, self.doc, ok=(2,))
        err = p.stderr.decode()
        for (name, _, words), f in zip(table, files):
            with self.subTest(name=name):
                self.assertIn("%s: %s" % (f, "the PDF file is " + words if words != "not an image file" else words),
                              err)
        self.assertEqual(len(p.stdout.decode().splitlines()), 2)

    def test_page_size_limit_and_blank_page(self):
        # A blank page, and a page of 200 x 200 inches: 60000 x 60000 pixels at 300 dpi.
        f = path("blank_and_huge.pdf")
        with open(f, "wb") as out:
            out.write(pdf_bytes([(300, 200, b"", {}), (14400, 14400, b"", {})]))
        p = run("read", f, ok=(2,))
        self.assertIn(f + " page 2: at 300 dpi the page would be 60000 x 60000 pixels", p.stderr.decode())
        self.assertIn(f + " page 1: no barcode found", p.stderr.decode())
        self.assertEqual(run("read", "--pages", 1, f, ok=(1,)).stdout, b"")
        self.assertEqual(run("read", "--dpi", 10, "--pages", 2, f, ok=(1,)).stdout, b"")
        objs = read_json(f, ok=(2,))
        self.assertEqual([(o["page"], o["result"]) for o in objs], [(1, 48), (2, None)])

    def test_one_picture_from_standard_input(self):
        png = write("ean8", "9638507", "stdin.png")
        tif = path("stdin.tif")
        with Image.open(png) as im:
            im.convert("1").save(tif, compression="group4")
        for name, expected in ((png, [("-", 1, "ean8")]), (tif, [("-", 1, "ean8")]),
                               (self.doc, [("-", 1, "code39"), ("-", 2, "code128")])):
            with self.subTest(name=os.path.basename(name)):
                with open(name, "rb") as f:
                    p = subprocess.run([ZORV, "read", "-"], stdin=f, capture_output=True, check=True)
                rows = [line.split("\t") for line in p.stdout.decode().splitlines()]
                self.assertEqual([(r[0], int(r[1]), r[2]) for r in rows], expected)
        self.assertEqual(subprocess.run([ZORV, "read", "-", "-"], stdin=subprocess.DEVNULL,
                                        capture_output=True).returncode, 2)


class FileLists(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = path("shelf")
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.makedirs(os.path.join(cls.folder, "inner", "deeper"))
        os.makedirs(os.path.join(cls.folder, "empty"))
        for name, text in (("b.png", "SHELF-B"), ("a.png", "SHELF-A"), ("inner/c.png", "SHELF-C"),
                           ("inner/deeper/d.png", "SHELF-D")):
            write("code128", text, os.path.join("shelf", name))
        with open(os.path.join(cls.folder, "readme.txt"), "w") as f:
            f.write("not a picture\n")

    def test_folders_in_name_order(self):
        top = ["shelf/a.png", "shelf/b.png"]
        deep = ["shelf/a.png", "shelf/b.png", "shelf/inner/c.png", "shelf/inner/deeper/d.png"]
        for options, files in (((), top), (("--recursive",), deep), (("--recursive", "--jobs", 3), deep)):
            with self.subTest(options=options):
                p = run("read", *options, "shelf", ok=(0,))
                self.assertEqual([line.split("\t")[0] for line in p.stdout.decode().splitlines()], files)
                err = p.stderr.decode()
                self.assertIn("shelf/readme.txt: skipped: not an image file", err)
                self.assertEqual("shelf/inner: a folder, skipped" in err, not options)
        # A named file that is no picture stays an error.
        self.assertEqual(run("read", "shelf/readme.txt", ok=(2,)).stdout, b"")

    def test_files_from_a_list(self):
        files = ["shelf/b.png", "shelf/missing.png", "shelf/inner/c.png", "shelf/a.png"]
        with open(path("list.txt"), "w") as f:
            f.write("\n".join(files) + "\n\n")
        with open(path("list.nul"), "wb") as f:
            f.write(b"\0".join(name.encode() for name in files) + b"\0")
        reference = run("read", "--json", *files, ok=(2,))
        self.assertIn(b"shelf/missing.png", reference.stderr)
        for options in (("--files-from", "list.txt"), ("--files-from", "list.nul", "--null"),
                        ("--files-from", "list.txt", "--jobs", 3)):
            with self.subTest(options=options):
                p = run("read", "--json", *options, ok=(2,))
                self.assertEqual(p.stdout, reference.stdout)
                self.assertEqual(p.stderr, reference.stderr)
        self.assertEqual(run("read", "--files-from", "no-such-list.txt", ok=(2,)).stdout, b"")

    def test_results_written_before_the_list_ends(self):
        for jobs in (1, 2):
            with self.subTest(jobs=jobs):
                p = subprocess.Popen([ZORV, "read", "--json", "--jobs", str(jobs), "--files-from", "-"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                try:
                    p.stdin.write(b"shelf/a.png\n")
                    p.stdin.flush()
                    ready, _, _ = select.select([p.stdout], [], [], 60)
                    self.assertTrue(ready, "no result while the list is still open")
                    self.assertEqual(json.loads(p.stdout.readline())["barcodes"][0]["text"], "SHELF-A")
                    p.stdin.write(b"shelf/b.png\n")
                    p.stdin.close()
                    rest = [json.loads(line)["barcodes"][0]["text"] for line in p.stdout.read().splitlines()]
                    self.assertEqual(rest, ["SHELF-B"])
                    self.assertEqual(p.wait(60), 0)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                    p.stdout.close()


class WriteBatch(unittest.TestCase):
    def test_batch_lines(self):
        lines = ("code128\tBATCH-1\twb_1.png\n"
                 "qr\tNOPE\twb_2.png\n"
                 "# a comment, and an empty line\n\n"
                 "ean13\t123\twb_3.png\n"
                 "code39\tTWO FIELDS\n"
                 "itf\t12345678\twb_4.tif\n")
        with open(path("batch.tsv"), "w") as f:
            f.write(lines)
        for source in ("batch.tsv", "-"):
            with self.subTest(source=source):
                for name in ("wb_1.png", "wb_4.tif"):
                    if os.path.exists(path(name)):
                        os.remove(path(name))
                p = subprocess.run([ZORV, "write", "--module", "3", "--batch", source], input=lines.encode(),
                                   capture_output=True)
                self.assertEqual(p.returncode, 2)
                err = p.stderr.decode()
                for number, words in ((2, "unknown symbology qr"), (5, "cannot write 123: ean13 takes"),
                                      (6, "expected SYMBOLOGY<tab>TEXT<tab>OUTPUT, found 2 fields")):
                    self.assertIn("line %d: %s" % (number, words), err)
                self.assertEqual(len(err.splitlines()), 3, err)
                self.assertEqual([(r[2], r[3]) for r in read_lines(path("wb_1.png"), path("wb_4.tif"))],
                                 [("code128", "BATCH-1"), ("itf", "12345678")])
                # The options of the command line apply to every line.
                size = dict(kv.split("=") for kv in run("size", "--module", 3, "code128", "BATCH-1").stdout.decode().split())
                with Image.open(path("wb_1.png")) as im:
                    self.assertEqual(im.width, int(size["width"]) + 20)
        self.assertEqual(run("write", "--batch", "batch.tsv", "code128", "X", ok=(2,)).returncode, 2)

    def test_text_taller_than_the_height_warns(self):
        # Module 2: the text band takes 20 rows; EAN guard bars reach 10 rows lower.
        table = [("code128", "X", 20, "no bars would be drawn"), ("code128", "X", 21, None),
                 ("ean13", "590123412345", 15, "only the guard bars"), ("ean13", "590123412345", 21, None)]
        for sym, text, height, words in table:
            with self.subTest(sym=sym, height=height):
                p = run("write", "--text", "--module", 2, "--height", height, sym, text, "-o", path("short.png"))
                err = p.stderr.decode()
                if words:
                    self.assertIn("warning: --height %d leaves no room for the bars" % height, err)
                    self.assertIn(words, err)
                else:
                    self.assertEqual(err, "")


class ManyMachines(unittest.TestCase):
    def test_shards_gathered_equal_one_run(self):
        # GNU parallel feeding shards of the list to zorv processes (two job
        # slots, as over SSH hosts), and the shards of a job array, give the
        # JSON lines of one run.
        files = []
        for i in range(7):
            if i == 4:
                files.append(path("mm_blank.png"))
                Image.new("L", (150, 80), 255).save(files[-1])
            else:
                files.append(write("code128", "MANY-%d" % i, "mm_%d.png" % i))
        files.insert(2, path("mm_missing.png"))
        listing = ("\n".join(files) + "\n").encode()
        single = run("read", "--json", *files, ok=(2,)).stdout
        self.assertEqual(len(single.splitlines()), len(files))
        p = subprocess.run(["parallel", "--jobs", "2", "--pipe", "-N", "3", "--keep-order",
                            ZORV, "read", "--json", "--files-from", "-"], input=listing, capture_output=True)
        self.assertEqual(p.stdout, single)
        with open(path("mm_list.txt"), "wb") as f:
            f.write(listing)
        shards = b""
        for k in range(1, 4):
            chunk = subprocess.run(["split", "-n", "l/%d/3" % k, path("mm_list.txt")], capture_output=True,
                                   check=True).stdout
            shards += subprocess.run([ZORV, "read", "--json", "--files-from", "-"], input=chunk,
                                     capture_output=True).stdout
        self.assertEqual(shards, single)


class Annotation(unittest.TestCase):
    def test_boxes_drawn(self):
        f = write("ean13", "590123412345", "annot_src.png", "--margin", 40, "--depth", 8)
        out = path("annot.png")
        rows = read_lines("--annotate", out, f)
        left, top, width, height = rows[0][4]
        with Image.open(out) as im, Image.open(f) as src:
            self.assertEqual(im.size, src.size)
            rgb = im.convert("RGB")
            coloured = lambda p: max(p) - min(p) > 100
            self.assertTrue(coloured(rgb.getpixel((left + width // 2, top - 1))))        # box edge
            self.assertTrue(coloured(rgb.getpixel((left + width // 2, top + height))))
            self.assertFalse(coloured(rgb.getpixel((left + width // 2, top + height // 2))))  # inside: the symbol
        # Several files: one copy each, named after the input.
        g = write("code39", "TWO-2", "annot_two.png")
        run("read", "--annotate", path("many.png"), f, g)
        self.assertTrue(os.path.exists(path("many-annot_src.png")))
        self.assertTrue(os.path.exists(path("many-annot_two.png")))
        # A folder (made when missing): one copy a picture, pages numbered.
        pages = path("annot_pages.tif")
        with Image.open(f) as im:
            im.convert("1").save(pages, save_all=True, append_images=[im.convert("1")], compression="group4")
        run("read", "--annotate", path("annotated/copies/"), f, pages)
        for name in ("annot_src.png", "annot_pages-p1.png", "annot_pages-p2.png"):
            self.assertTrue(os.path.exists(path("annotated/copies/" + name)), name)


class Examples(unittest.TestCase):
    def test_examples_read(self):
        files = sorted(glob.glob(os.path.join(EXAMPLES or "", "*"))) if EXAMPLES else []
        files = [f for f in files if os.path.isfile(f) and not f.endswith((".md", ".txt"))]
        if not files:
            self.skipTest("no example images")
        objs = read_json(*files)
        self.assertEqual(sorted({o["file"] for o in objs}), files)
        for o in objs:
            with self.subTest(file=o["file"], page=o["page"]):
                self.assertEqual(o["result"], 0)
                self.assertTrue(o["barcodes"])


def main():
    global ZORV, WORK, EXAMPLES, PICTURES
    args = sys.argv[1:]
    rest = [sys.argv[0]]
    while args:
        a = args.pop(0)
        if a == "--zorv":
            ZORV = os.path.abspath(args.pop(0))
        elif a == "--work":
            WORK = os.path.abspath(args.pop(0))
        elif a == "--examples":
            EXAMPLES = os.path.abspath(args.pop(0))
        elif a == "--cascade-pictures":
            PICTURES = os.path.abspath(args.pop(0))
        else:
            rest.append(a)
    if not ZORV or not WORK:
        sys.exit(__doc__)
    os.makedirs(WORK, exist_ok=True)
    os.chdir(WORK)
    unittest.main(argv=rest, verbosity=2)


if __name__ == "__main__":
    main()
