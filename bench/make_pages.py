#!/usr/bin/python3
"""Makes the benchmark's page images: A4 pages as a reader meets them.

Pages with symbols (each lists what a read must find):
  page-clean-DPI-Nbit   a printed page: lines of text and eight symbols, one
                        of each symbology, four of them turned by 90, 180 or
                        270 degrees; ink 0 on white
  page-scan-DPI-Nbit    the same page scanned: tilted by under a degree,
                        blurred, uneven tinted paper, grey ink, sensor noise
                        of about a dozen grey levels; the 1-bit one
                        thresholded from the grey scan
  page-photo-24bit      a photograph of a document on a desk: colour,
                        defocus, vignetting, noise, JPEG artefacts
at 200 and 300 dpi, 1, 8 and 24 bits. Pages with nothing to find (300 dpi):
  hostile-bnoise-Nbit   every pixel black or white at random (1, 8, 24 bits)
  hostile-gnoise-8bit   every pixel a random grey
  hostile-strokes-8bit  bands of random bar-like strokes
  hostile-text-8bit     a scanned page of printed text only
  hostile-wood-24bit    a wood-like texture
  hostile-fabric-24bit  a woven fabric-like texture

The symbols are drawn by Zint (as scripts/make-examples draws them). Files are
binary PNM (P4, P5, P6), listed in pages.txt, one line a page:
  name  kind(page|hostile)  file  dpi  symbology:text ...   (tab-separated)
with the texts as this library reports them. Everything comes from fixed
seeds; a rerun with the same script, the same examples script and the same
Zint is a no-op (pages.stamp holds their digest).
Usage: bench/make_pages.py OUTPUT_DIR
"""
import hashlib
import importlib.machinery
import importlib.util
import io
import multiprocessing
import os
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES_SCRIPT = os.path.join(ROOT, "scripts", "make-examples")


def load_examples():
    """scripts/make-examples as a module: its Zint symbols and fonts."""
    loader = importlib.machinery.SourceFileLoader("make_examples", EXAMPLES_SCRIPT)
    module_info = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(module_info)
    loader.exec_module(module)
    return module


ex = load_examples()
A4_MM = (210, 297)

WORDS = ("invoice delivery order item quantity price total amount account customer "
         "number date reference carton pallet weight net gross batch lot shelf "
         "warehouse dispatch received signature please return within days the of "
         "and for with per unit stock code supplier address street road").split()


def rng_for(name):
    """A generator seeded from the case name: the same page whatever the order."""
    return np.random.default_rng(zlib.crc32(name.encode()))


def a4(dpi):
    return tuple(round(v * dpi / 25.4) for v in A4_MM)


# ---- Content --------------------------------------------------------------------

def text_lines(draw, rng, dpi, x0, y0, x1, y1, size_pt=10):
    """Lines of words between y0 and y1, from x0 to at most x1."""
    fnt = ex.font("LiberationSans-Regular", round(size_pt * dpi / 72))
    step = round(size_pt * 1.5 * dpi / 72)
    y = y0
    while y + step <= y1:
        words = " ".join(rng.choice(WORDS) for _ in range(40))
        line = ""
        for w in words.split():
            if draw.textlength(line + " " + w, font=fnt) > x1 - x0:
                break
            line = (line + " " + w).strip()
        draw.text((x0, y), line.capitalize(), font=fnt, fill=0)
        y += step


# The eight symbols of a page, in bands of up to three, each turned by the
# given angle (counter-clockwise): (symbology, data, height mm, angle).
BANDS = [
    [("code128", "INV-2026-118734", 13, 0), ("ean13", "400638133393", 20, 0)],
    [("code39", "ZORV 4711", 12, 90), ("upca", "03600029145", 20, 0), ("ean8", "9638507", 16, 180)],
    [("upce", "425261", 16, 270), ("itf", "15400141288763", 14, 0), ("codabar", "A40156B", 12, 180)],
]


def symbol_page(dpi, rng, work):
    """The clean page (ink 0 on 255, grey) and the symbols on it."""
    ex.DPI = dpi   # Zint symbol heights are given in mm at the page's resolution
    w, h = a4(dpi)
    mm = lambda v: round(v * dpi / 25.4)
    page = Image.new("L", (w, h), 255)
    draw = ImageDraw.Draw(page)
    draw.text((mm(18), mm(12)), "Northfield Hardware Ltd.  Delivery note DN-2026-004711",
              font=ex.font("LiberationSans-Bold", round(16 * dpi / 72)), fill=0)
    module = 0.33 * dpi / 25.4   # pixels a module (0.33 mm)
    symbols, y = [], mm(24)
    for band in BANDS:
        text_lines(draw, rng, dpi, mm(18), y, w - mm(18), y + mm(22))
        y += mm(26)
        x, tallest = mm(14), 0
        for sym, data, height_mm, angle in band:
            s = ex.Symbol(sym, data, module, height_mm)
            im = s.image(work)
            if angle:
                im = im.rotate(angle, expand=True)
            ex.paste_ink(page, im, x, y)
            symbols.append(s)
            x += im.width + mm(6)
            tallest = max(tallest, im.height)
        assert x < w, "band too wide"
        y += tallest + mm(4)
    text_lines(draw, rng, dpi, mm(18), y, w - mm(18), h - mm(15))
    return page, symbols


# ---- Degradation ----------------------------------------------------------------

def smooth_field(rng, size, cells, low, high):
    """A slowly varying field between low and high over size (w, h)."""
    grid = Image.fromarray(rng.uniform(low, high, (cells[1], cells[0])).astype(np.float32), "F")
    return np.asarray(grid.resize(size, Image.Resampling.BICUBIC))


def scan(page, rng, tilt, blur, ink, paper, sigma, tint=None):
    """A scan of a clean grey page: tilt and blur, grey ink on uneven paper
    (tinted when tint gives the three channels' factors), Gaussian noise of
    sigma grey levels. Returns a uint8 array, (h, w) or (h, w, 3) RGB."""
    page = page.rotate(tilt, resample=Image.Resampling.BICUBIC, fillcolor=255)
    page = page.filter(ImageFilter.GaussianBlur(blur))
    v = np.asarray(page, dtype=np.float32) / 255
    light = smooth_field(rng, page.size, (5, 7), paper - 14, paper + 6)
    v = ink + (light - ink) * v
    if tint is not None:
        v = v[:, :, None] * np.asarray(tint, dtype=np.float32)
    v += rng.normal(0, sigma, v.shape).astype(np.float32)
    return np.clip(v, 0, 255).astype(np.uint8)


def threshold(grey, level=128):
    return np.where(grey < level, 0, 255).astype(np.uint8)


def jpeg(rgb, quality):
    """rgb after a JPEG compression at quality."""
    buf = io.BytesIO()
    Image.fromarray(rgb, "RGB").save(buf, "JPEG", quality=quality, subsampling=2)
    return np.asarray(Image.open(io.BytesIO(buf.getvalue())).convert("RGB"))


# ---- Writing ----------------------------------------------------------------------

def save(out, name, pixels, bits):
    """Writes pixels as PBM (bits 1, from grey: below 128 is black), PGM
    (bits 8, from grey) or PPM (bits 24, from grey or RGB); returns the file
    name."""
    if bits == 1:
        fname = name + ".pbm"
        Image.fromarray(pixels).point(lambda p: 255 if p >= 128 else 0).convert("1").save(
            os.path.join(out, fname))
    elif bits == 8:
        fname = name + ".pgm"
        Image.fromarray(pixels, "L").save(os.path.join(out, fname))
    else:
        fname = name + ".ppm"
        rgb = pixels if pixels.ndim == 3 else np.repeat(pixels[:, :, None], 3, axis=2)
        Image.fromarray(rgb, "RGB").save(os.path.join(out, fname))
    return fname


def line(name, kind, fname, dpi, symbols=()):
    fields = [name, kind, fname, str(dpi)] + ["%s:%s" % (s.sym, s.expected()) for s in symbols]
    return "\t".join(fields)


# ---- The jobs (one a page family, run in parallel) ------------------------------

def job_symbol_pages(out, dpi):
    """Clean and scanned pages at one resolution, each at 1, 8 and 24 bits."""
    rng = rng_for("page-%d" % dpi)
    with tempfile.TemporaryDirectory() as work:
        clean, symbols = symbol_page(dpi, rng, work)
    lines = []
    grey = np.asarray(clean)
    for bits in (1, 8, 24):
        name = "page-clean-%ddpi-%dbit" % (dpi, bits)
        lines.append(line(name, "page", save(out, name, grey, bits), dpi, symbols))
    blur = 0.6 if dpi == 200 else 0.9
    scan_grey = scan(clean, rng, tilt=0.45, blur=blur, ink=40, paper=232, sigma=12)
    scan_rgb = scan(clean, rng, tilt=-0.35, blur=blur, ink=40, paper=236, sigma=12,
                    tint=(1.0, 0.96, 0.86))
    for bits, pixels in ((1, threshold(scan_grey, 136)), (8, scan_grey), (24, scan_rgb)):
        name = "page-scan-%ddpi-%dbit" % (dpi, bits)
        lines.append(line(name, "page", save(out, name, pixels, bits), dpi, symbols))
    return lines


def wood(rng, w, h):
    """Streaky, grained wood colours, uint8 RGB."""
    streaks = smooth_field(rng, (w, h), (8, 160), 0, 1)
    rings = np.sin(streaks * 40 + np.linspace(0, 6, w, dtype=np.float32)[None, :]) * 0.5 + 0.5
    v = 90 + 90 * streaks + 40 * rings
    v = v + rng.normal(0, 6, (h, w)).astype(np.float32)
    rgb = v[:, :, None] * np.asarray((0.95, 0.66, 0.40), dtype=np.float32)
    return np.clip(rgb, 0, 255).astype(np.uint8)


def job_photo(out):
    """A document photographed on a desk, 24 bits, JPEG-compressed."""
    dpi = 300
    rng = rng_for("page-photo")
    w, h = a4(dpi)
    with tempfile.TemporaryDirectory() as work:
        doc, symbols = symbol_page(200, rng, work)   # the document as the camera sees it
    desk = wood(rng, w, h)
    mask = Image.new("L", doc.size, 255).rotate(2.0, expand=True, resample=Image.Resampling.BICUBIC)
    doc = doc.rotate(2.0, expand=True, resample=Image.Resampling.BICUBIC, fillcolor=0)
    x, y = (w - doc.width) // 2, (h - doc.height) // 2
    im = Image.fromarray(desk, "RGB")
    paper = Image.merge("RGB", [doc.point(lambda v, t=t: round(24 + v * (t - 24) / 255)) for t in (244, 238, 222)])
    im.paste(paper, (x, y), mask)
    im = im.filter(ImageFilter.GaussianBlur(1.0))
    rgb = np.asarray(im, dtype=np.float32)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    r2 = ((xx - w / 2) / w) ** 2 + ((yy - h / 2) / h) ** 2
    rgb = rgb * (1 - 0.9 * r2)[:, :, None] + rng.normal(0, 4, rgb.shape).astype(np.float32)
    rgb = jpeg(np.clip(rgb, 0, 255).astype(np.uint8), 75)
    name = "page-photo-24bit"
    return [line(name, "page", save(out, name, rgb, 24), dpi, symbols)]


def job_hostile(out, kind):
    """One page with nothing to find, 300 dpi."""
    dpi = 300
    w, h = a4(dpi)
    rng = rng_for("hostile-" + kind)
    if kind == "bnoise":
        pixels = np.where(rng.integers(0, 2, (h, w), dtype=np.uint8) == 1, 0, 255).astype(np.uint8)
        return [line("hostile-bnoise-%dbit" % b, "hostile", save(out, "hostile-bnoise-%dbit" % b, pixels, b), dpi)
                for b in (1, 8, 24)]
    if kind == "gnoise":
        pixels, bits = rng.integers(0, 256, (h, w), dtype=np.uint8), 8
    elif kind == "strokes":
        # Bands of vertical strokes 1 to 12 pixels wide with gaps of 1 to 12,
        # dark on light, with a little noise.
        v = np.full((h, w), 235, dtype=np.float32)
        y = 40
        while y < h - 60:
            band = int(rng.integers(120, 420))
            x = int(rng.integers(20, 400))
            end = int(rng.integers(w // 2, w - 20))
            while x < end:
                stroke = int(rng.integers(1, 13))
                v[y:min(h, y + band), x:x + stroke] = rng.uniform(20, 70)
                x += stroke + int(rng.integers(1, 13))
            y += band + int(rng.integers(30, 200))
        v += rng.normal(0, 6, v.shape).astype(np.float32)
        pixels, bits = np.clip(v, 0, 255).astype(np.uint8), 8
    elif kind == "text":
        page = Image.new("L", (w, h), 255)
        text_lines(ImageDraw.Draw(page), rng, dpi, 210, 180, w - 210, h - 180)
        pixels, bits = scan(page, rng, tilt=0.3, blur=0.9, ink=40, paper=232, sigma=12), 8
    elif kind == "wood":
        pixels, bits = wood(rng, w, h), 24
    elif kind == "fabric":
        # Threads: warp and weft of a 9-pixel period, each thread's shade
        # varying along it, over a slowly varying dye.
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        warp = np.sin(xx * (2 * np.pi / 9)) * (0.5 + 0.5 * np.sin(yy * (2 * np.pi / 18)))
        weft = np.sin(yy * (2 * np.pi / 9)) * (0.5 + 0.5 * np.sin(xx * (2 * np.pi / 18) + np.pi))
        dye = smooth_field(rng, (w, h), (6, 8), 0.6, 1.0)
        v = (140 + 45 * warp + 45 * weft) * dye + rng.normal(0, 5, (h, w)).astype(np.float32)
        rgb = v[:, :, None] * np.asarray((0.55, 0.62, 0.95), dtype=np.float32)
        pixels, bits = np.clip(rgb, 0, 255).astype(np.uint8), 24
    else:
        raise ValueError(kind)
    name = "hostile-%s-%dbit" % (kind, bits)
    return [line(name, "hostile", save(out, name, pixels, bits), dpi)]


JOBS = [(job_symbol_pages, 300), (job_symbol_pages, 200), (job_photo,),
        (job_hostile, "bnoise"), (job_hostile, "gnoise"), (job_hostile, "strokes"),
        (job_hostile, "text"), (job_hostile, "wood"), (job_hostile, "fabric")]


def run(job_and_args, out):
    job, *args = job_and_args
    return job(out, *args)


def stamp():
    """Digest of everything the pages depend on."""
    d = hashlib.sha256()
    for path in (os.path.abspath(__file__), EXAMPLES_SCRIPT):
        with open(path, "rb") as f:
            d.update(f.read())
    d.update(subprocess.run(["zint", "--version"], capture_output=True).stdout)
    return d.hexdigest()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    stamp_path, list_path = os.path.join(out, "pages.stamp"), os.path.join(out, "pages.txt")
    digest = stamp()
    if os.path.exists(list_path) and os.path.exists(stamp_path):
        with open(stamp_path) as f:
            if f.read().strip() == digest:
                return
    print("making the benchmark's pages in %s ..." % out, file=sys.stderr)
    with multiprocessing.Pool(4) as pool:
        results = pool.starmap(run, [(j, out) for j in JOBS])
    with open(list_path, "w") as f:
        f.write("# name\tkind\tfile\tdpi\tsymbology:text ... (made by bench/make_pages.py)\n")
        for lines in results:
            f.write("".join(l + "\n" for l in lines))
    with open(stamp_path, "w") as f:
        f.write(digest + "\n")


if __name__ == "__main__":
    main()
