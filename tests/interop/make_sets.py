#!/usr/bin/python3
"""Deterministic test pictures for robust reading (fixed seeds).

Symbols of the eight symbologies are drawn by Zint and by ZXing-C++'s writer
(never by this project) and turned into three sets:

  degraded  prints: downscaled by 1.2-1.9, blurred up to about a module,
            noisy, low in contrast, faded, JPEG quality 30-80, tilted up to
            20 degrees; saved as 1-, 8- and 24-bit files;
  photo     photo-likes: perspective and cylinder warps, grey and tinted
            paper, light gradients and a glare spot, defocus and motion
            blur, sensor noise, JPEG; modules of 1.2-3 pixels;
  none      pictures without a barcode: text, stripes, grids, wood- and
            fabric-like textures, gradients.

make(work, counts) writes the pictures and returns a list of
(kind, path, truth) with truth the (class, text) of the symbol drawn, or
None; class and text as canonical() gives them.

Usage: make_sets.py DIR [DEGRADED PHOTO NONE]
"""
import math
import os
import random
import subprocess
import sys

import numpy
import zxingcpp
from PIL import Image, ImageDraw, ImageFilter

HI = 6  # pixels a module in the clean master drawing

SYMBOLOGIES = ["ean13", "ean8", "upca", "upce", "code39", "code128", "itf", "codabar"]
ZINT_TYPE = {"ean13": "13", "ean8": "13", "upca": "34", "upce": "37", "code39": "8", "code128": "20",
             "itf": "3", "codabar": "18"}
ZXING_FORMAT = {
    "ean13": zxingcpp.BarcodeFormat.EAN13, "ean8": zxingcpp.BarcodeFormat.EAN8,
    "upca": zxingcpp.BarcodeFormat.UPCA, "upce": zxingcpp.BarcodeFormat.UPCE,
    "code39": zxingcpp.BarcodeFormat.Code39, "code128": zxingcpp.BarcodeFormat.Code128,
    "itf": zxingcpp.BarcodeFormat.ITF, "codabar": zxingcpp.BarcodeFormat.Codabar,
}


# ---- Data and the canonical form every reader's report is compared in -------

def ean_check(digits):
    total = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(digits)))
    return str((10 - total % 10) % 10)


def upce_expand(six):
    """The UPC-A number (11 digits, no check) of a number-system-0 UPC-E."""
    d = six
    if d[5] in "012":
        body = d[0:2] + d[5] + "0000" + d[2:5]
    elif d[5] == "3":
        body = d[0:3] + "00000" + d[3:5]
    elif d[5] == "4":
        body = d[0:4] + "00000" + d[4]
    else:
        body = d[0:5] + "0000" + d[5]
    return "0" + body


def canonical(sym, text, ours=False):
    """(class, text) in one form for every reader: EAN-13 and UPC-A as the
    first twelve digits of the 13-digit number, EAN-8 as seven digits, UPC-E
    as the UPC-A number it stands for without its check, Codabar in upper
    case without start and stop; None for a symbology outside the eight.
    `ours`: the text as zorv reports it (EAN and UPC without their check
    digit, UPC-A with a leading 0, UPC-E expanded)."""
    sym = {"i2of5": "itf", "i2/5": "itf", "ean-13": "ean13", "ean-8": "ean8", "upc-a": "upca", "upc-e": "upce",
           "code-39": "code39", "code-128": "code128"}.get(sym.lower(), sym.lower())
    if sym == "ean13":
        return ("ean", text[:12])
    if sym == "upca":
        return ("ean", text if ours else ("0" + text)[:12] if len(text) == 12 else text[:12])
    if sym == "ean8":
        return ("ean8", text[:7])
    if sym == "upce":
        if ours:
            return ("upce", text)
        return ("upce", upce_expand(text[1:7]) if len(text) == 8 else text)
    if sym == "codabar":
        t = text.upper()
        if len(t) >= 2 and t[0] in "ABCD" and t[-1] in "ABCD":
            t = t[1:-1]
        return ("codabar", t)
    if sym in ("code39", "code128", "itf"):
        return (sym, text)
    return None


def random_data(sym, rng):
    digits = lambda n: "".join(rng.choice("0123456789") for _ in range(n))
    if sym == "ean13":
        body = rng.choice("123456789") + digits(11)
        return body, body + ean_check(body), ("ean", body)
    if sym == "ean8":
        body = digits(7)
        return body, body + ean_check(body), ("ean8", body)
    if sym == "upca":
        body = digits(11)
        return body, body + ean_check(body), ("ean", "0" + body)
    if sym == "upce":
        while True:  # only numbers in their one compressed form
            six = digits(5) + rng.choice("0123456789")
            last = int(six[5])
            if last <= 2 or (last == 3 and six[2] >= "3") or (last == 4 and six[3] != "0") or \
                    (last >= 5 and six[4] != "0"):
                break
        a = upce_expand(six)
        return six, "0" + six + ean_check(a), ("upce", a)
    if sym == "code39":
        t = "".join(rng.choice("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.") for _ in range(rng.randint(5, 10)))
        return t, t, ("code39", t)
    if sym == "code128":
        alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_ "
        t = "".join(rng.choice(alphabet) for _ in range(rng.randint(5, 14))).strip() or "x1y2"
        return t, t, ("code128", t)
    if sym == "itf":
        t = digits(rng.choice([6, 8, 10, 12, 14]))
        return t, t, ("itf", t)
    t = digits(rng.randint(5, 10))
    start, stop = rng.choice("ABCD"), rng.choice("ABCD")
    return start + t + stop, start + t + stop, ("codabar", t)


# ---- The clean master drawing: dark 0, light 255, HI pixels a module --------

def draw_master(sym, writer_text, zxing_text, writer, rng, tmp):
    if writer == "zint":
        out = os.path.join(tmp, "master.png")
        cmd = ["zint", "-b", ZINT_TYPE[sym], "--scale=%d" % (HI // 2), "-d", writer_text, "-o", out]
        if rng.random() < 0.5:
            cmd.append("--notext")
        if sym in ("code39", "code128", "itf", "codabar"):
            cmd.append("--quietzones")
        subprocess.run(cmd, check=True, capture_output=True)
        a = numpy.asarray(Image.open(out).convert("L"), dtype=numpy.uint8)
        pad = 10 * HI
        return numpy.pad(a, ((2 * HI, 2 * HI), (pad, pad)), constant_values=255)
    img = zxingcpp.write_barcode(ZXING_FORMAT[sym], zxing_text, quiet_zone=0)
    row = numpy.asarray(img, dtype=numpy.uint8)[:1]
    row = numpy.repeat(row, HI, axis=1)
    height = int(row.shape[1] * rng.uniform(0.18, 0.4))
    a = numpy.repeat(row, height, axis=0)
    pad = 10 * HI
    return numpy.pad(a, ((2 * HI, 2 * HI), (pad, pad)), constant_values=255)


def symbol(rng, tmp, sym):
    text, zxing_text, truth = random_data(sym, rng)
    writer = "zint" if rng.random() < 0.5 else "zxing"
    # Zint adds EAN and UPC check digits itself; ZXing-C++'s writer takes them given.
    return draw_master(sym, text, zxing_text, writer, rng, tmp), truth, writer


# ---- Image operations (float arrays, 0..255, H x W or H x W x 3) ------------

def resize(a, w, h, resample=Image.LANCZOS):
    if a.ndim == 2:
        return numpy.asarray(Image.fromarray(numpy.clip(a, 0, 255).astype(numpy.float32), "F").resize(
            (w, h), resample), dtype=numpy.float32)
    return numpy.stack([resize(a[..., i], w, h, resample) for i in range(a.shape[2])], axis=2)


def scale(a, f):
    return resize(a, max(1, int(round(a.shape[1] * f))), max(1, int(round(a.shape[0] * f))))


def blur(a, sigma):
    if sigma <= 0.05:
        return a
    if a.ndim == 3:
        return numpy.stack([blur(a[..., i], sigma) for i in range(3)], axis=2)
    r = int(math.ceil(3 * sigma))
    k = numpy.exp(-0.5 * (numpy.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    p = numpy.pad(a, ((r, r), (r, r)), mode="edge")
    rows = sum(k[i] * p[:, i:i + a.shape[1]] for i in range(2 * r + 1))
    return sum(k[i] * rows[i:i + a.shape[0], :] for i in range(2 * r + 1))


def motion_blur(a, length, angle):
    n = max(2, int(round(length)))
    dx, dy = math.cos(angle), math.sin(angle)
    acc = numpy.zeros_like(a)
    for i in range(n):
        t = i - (n - 1) / 2
        sx, sy = int(round(t * dx)), int(round(t * dy))
        acc += numpy.roll(numpy.roll(a, sy, axis=0), sx, axis=1)
    return acc / n


def sample(a, xs, ys, fill):
    """Bilinear samples of a at (xs, ys); fill outside."""
    h, w = a.shape[:2]
    x0 = numpy.floor(xs).astype(int)
    y0 = numpy.floor(ys).astype(int)
    fx, fy = xs - x0, ys - y0
    inside = (x0 >= 0) & (y0 >= 0) & (x0 < w - 1) & (y0 < h - 1)
    x0c, y0c = numpy.clip(x0, 0, w - 2), numpy.clip(y0, 0, h - 2)
    if a.ndim == 3:
        fx, fy, inside = fx[..., None], fy[..., None], inside[..., None]
    v = (a[y0c, x0c] * (1 - fx) * (1 - fy) + a[y0c, x0c + 1] * fx * (1 - fy) +
         a[y0c + 1, x0c] * (1 - fx) * fy + a[y0c + 1, x0c + 1] * fx * fy)
    return numpy.where(inside, v, fill)


def rotate(a, degrees, fill):
    h, w = a.shape[:2]
    t = math.radians(degrees)
    c, s = math.cos(t), math.sin(t)
    W, H = int(abs(w * c) + abs(h * s)) + 2, int(abs(w * s) + abs(h * c)) + 2
    yy, xx = numpy.mgrid[0:H, 0:W].astype(numpy.float32)
    xx -= W / 2
    yy -= H / 2
    return sample(a, c * xx + s * yy + w / 2, -s * xx + c * yy + h / 2, fill)


def homography(src, dst):
    """The 3x3 matrix taking dst points to src points."""
    rows = []
    for (x, y), (u, v) in zip(dst, src):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y, -u])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y, -v])
    _, _, vt = numpy.linalg.svd(numpy.array(rows, dtype=float))
    return vt[-1].reshape(3, 3)


def perspective(a, shape, corners, fill):
    h, w = a.shape[:2]
    m = homography([(0, 0), (w, 0), (w, h), (0, h)], corners)
    H, W = shape
    yy, xx = numpy.mgrid[0:H, 0:W].astype(numpy.float64)
    d = m[2, 0] * xx + m[2, 1] * yy + m[2, 2]
    return sample(a, (m[0, 0] * xx + m[0, 1] * yy + m[0, 2]) / d, (m[1, 0] * xx + m[1, 1] * yy + m[1, 2]) / d, fill)


def cylinder(a, bend, fill):
    """The picture wrapped round a cylinder seen from the front: columns
    crowd towards the edges; bend 0..1 is the part of the half turn used."""
    h, w = a.shape[:2]
    half = bend * math.pi / 2
    W = w
    xx = numpy.arange(W, dtype=numpy.float64)
    u = (xx - W / 2) / (W / 2) * math.sin(half)  # -sin..sin
    src = (numpy.arcsin(numpy.clip(u, -1, 1)) / half * 0.5 + 0.5) * w
    # The middle of the symbol a little higher than its sides (seen from above).
    yy = numpy.arange(h, dtype=numpy.float64)
    droop = (1 - numpy.cos(numpy.arcsin(numpy.clip(u, -1, 1)))) * h * 0.04
    xs = numpy.broadcast_to(src[None, :], (h, W))
    ys = yy[:, None] - droop[None, :]
    return sample(a, xs, ys, fill)


def to_colour(ink, dark, light):
    """A 0 (dark) / 255 (light) drawing in the two colours, H x W x 3."""
    t = (ink / 255.0)[..., None]
    return numpy.array(dark, dtype=numpy.float32) * (1 - t) + numpy.array(light, dtype=numpy.float32) * t


def jpeg(a, quality, path):
    img = Image.fromarray(numpy.clip(a, 0, 255).round().astype(numpy.uint8))
    img.save(path, "JPEG", quality=quality)


def save(a, path, depth):
    a = numpy.clip(a, 0, 255).round().astype(numpy.uint8)
    if depth == 24:
        img = Image.fromarray(a if a.ndim == 3 else numpy.stack([a] * 3, axis=2))
    else:
        img = Image.fromarray(a if a.ndim == 2 else (a @ numpy.array([0.299, 0.587, 0.114])).astype(numpy.uint8))
        if depth == 1:
            img = img.point(lambda v: 255 if v >= 128 else 0).convert("1")
    img.save(path)


# ---- (a) degraded prints ----------------------------------------------------

DEGRADED = ["downscale", "blur", "noise", "contrast", "faded", "jpeg", "tilt", "mixed"]


def degraded(rng, nrng, tmp, sym, kind, path_stem):
    master, truth, writer = symbol(rng, tmp, sym)
    ink = master.astype(numpy.float32)
    module = 2.0 if kind == "downscale" else rng.uniform(2.0, 4.0)
    a = scale(ink, module / HI)  # a print at `module` pixels
    dark, light = 0.0, 255.0
    depth = rng.choice([1, 8, 24]) if kind in ("downscale", "tilt") else rng.choice([8, 24])
    quality = None
    if kind == "downscale":
        a = scale(a, 1 / rng.uniform(1.2, 1.9))
    elif kind == "blur":
        a = blur(a, rng.uniform(0.4, 1.0) * module)
    elif kind == "noise":
        a = blur(a, 0.4) + nrng.normal(0, rng.uniform(20, 45), a.shape)
    elif kind == "contrast":
        dark, light = rng.uniform(70, 110), rng.uniform(150, 190)
    elif kind == "faded":
        dark, light = rng.uniform(120, 170), rng.uniform(215, 250)
        a = blur(a, 0.3 * module)
    elif kind == "jpeg":
        quality = rng.randint(30, 80)
        a = blur(a, 0.3)
    elif kind == "tilt":
        a = rotate(a, rng.uniform(-20, 20), 255.0)
    else:  # mixed: a little of several
        a = scale(a, 1 / rng.uniform(1.0, 1.4))
        a = blur(a, rng.uniform(0.2, 0.6) * module / 1.4)
        dark, light = rng.uniform(20, 80), rng.uniform(180, 240)
        a = rotate(a, rng.uniform(-8, 8), 255.0)
        quality = rng.randint(50, 80)
    a = dark + (light - dark) * a / 255.0
    # Page margin round the symbol.
    m = int(rng.uniform(20, 60))
    a = numpy.pad(a, ((m, m), (m, m)), constant_values=light)
    if kind in ("noise", "mixed", "faded", "contrast"):
        a = a + nrng.normal(0, 4, a.shape)
    if quality is not None:
        path = path_stem + ".jpg"
        jpeg(a, quality, path)
    else:
        path = path_stem + ".png"
        save(a, path, depth)
    return path, truth


# ---- (b) photo-likes ------------------------------------------------------------

PHOTO = ["perspective", "cylinder", "glare", "defocus", "motion", "plain"]


def random_text_block(rng, size, dark, light):
    img = Image.new("L", size, 255)
    d = ImageDraw.Draw(img)
    y = 2
    while y < size[1] - 10:
        words = " ".join("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 8)))
                         for _ in range(8))
        d.text((2, y), words, fill=0)
        y += 12
    return numpy.asarray(img, dtype=numpy.float32)


def photo(rng, nrng, tmp, sym, kind, path_stem):
    master, truth, writer = symbol(rng, tmp, sym)
    ink = master.astype(numpy.float32)
    # The label: the symbol with some text above it on paper.
    h, w = ink.shape
    text = random_text_block(rng, (w, max(24, h // 3)), 0, 255)
    text = resize(text, w, text.shape[0] * 3, Image.NEAREST) if rng.random() < 0.5 else text
    label = numpy.concatenate([numpy.full((HI * 4, w), 255.0), text, ink, numpy.full((HI * 4, w), 255.0)], axis=0)
    grey = rng.uniform(130, 215)
    tint = [rng.uniform(0.9, 1.1) for _ in range(3)] if rng.random() < 0.6 else [1, 1, 1]
    paper = [min(255, grey * t) for t in tint]
    inkc = [rng.uniform(10, 60)] * 3
    label = to_colour(label, inkc, paper)
    # Target module size in the photo.
    module = rng.uniform(1.2, 3.0)
    f = module / HI
    # The scene: the label on a background at the photo's scale.
    lh, lw = int(label.shape[0] * f), int(label.shape[1] * f)
    W, H = int(lw * rng.uniform(1.3, 1.7)) + 40, int(lh * rng.uniform(1.4, 2.0)) + 40
    bg = numpy.array([rng.uniform(40, 200) for _ in range(3)], dtype=numpy.float32)
    scene_bg = bg[None, None, :] * (0.85 + 0.3 * nrng.random((H, W, 1)).astype(numpy.float32))
    scene_bg = blur(scene_bg, 3.0)
    x0, y0 = rng.uniform(10, W - lw - 10), rng.uniform(10, H - lh - 10)
    if kind == "perspective":
        j = 0.12
        corners = [(x0 + rng.uniform(-j, j) * lw, y0 + rng.uniform(-j, j) * lh),
                   (x0 + lw + rng.uniform(-j, j) * lw, y0 + rng.uniform(-j, j) * lh),
                   (x0 + lw + rng.uniform(-j, j) * lw, y0 + lh + rng.uniform(-j, j) * lh),
                   (x0 + rng.uniform(-j, j) * lw, y0 + lh + rng.uniform(-j, j) * lh)]
        src = resize(label, lw * 2, lh * 2)  # warp from twice the scale, so it stays smooth
        warped = perspective(src, (H, W), corners, numpy.nan)
    else:
        src = label
        if kind == "cylinder":
            src = cylinder(src, rng.uniform(0.5, 0.85), numpy.nan)
        src = resize(numpy.nan_to_num(src, nan=float(grey)), lw, lh)
        angle = rng.uniform(-12, 12)
        src = rotate(src, angle, numpy.nan)
        warped = numpy.full((H, W, 3), numpy.nan, dtype=numpy.float32)
        sh, sw = src.shape[:2]
        oy, ox = int(max(0, min(H - sh, y0 - (sh - lh) / 2))), int(max(0, min(W - sw, x0 - (sw - lw) / 2)))
        sh, sw = min(sh, H - oy), min(sw, W - ox)
        warped[oy:oy + sh, ox:ox + sw] = src[:sh, :sw]
    a = numpy.where(numpy.isnan(warped), scene_bg, warped)
    # Light: a gradient across the picture, and sometimes a glare spot.
    yy, xx = numpy.mgrid[0:H, 0:W].astype(numpy.float32)
    g = rng.uniform(0.55, 1.0)
    t = math.radians(rng.uniform(0, 360))
    ramp = ((xx - W / 2) * math.cos(t) + (yy - H / 2) * math.sin(t)) / max(W, H)
    a = a * (1 + (1 - g) * ramp[..., None] * 2 - (1 - g) * 0.5)
    if kind == "glare" or rng.random() < 0.15:
        gx, gy = x0 + rng.uniform(0, lw), y0 + rng.uniform(0, lh)
        r = rng.uniform(0.05, 0.15) * lw
        spot = numpy.exp(-((xx - gx) ** 2 + (yy - gy) ** 2) / (2 * r * r))
        a = a + rng.uniform(60, 120) * spot[..., None]
    # Optics and sensor.
    if kind == "defocus":
        a = blur(a, rng.uniform(0.5, 0.9) * module)
    elif kind == "motion":
        a = motion_blur(a, rng.uniform(1.0, 2.0) * module, math.radians(rng.uniform(-30, 30)))
        a = blur(a, 0.4)
    else:
        a = blur(a, rng.uniform(0.3, 0.6))
    a = a + nrng.normal(0, rng.uniform(2, 8), a.shape)
    path = path_stem + ".jpg"
    jpeg(a, rng.randint(60, 92), path)
    return path, truth


# ---- (c) pictures without a barcode -------------------------------------------------

NONE = ["text", "stripes", "grid", "wood", "fabric", "gradient", "page"]


def no_barcode(rng, nrng, kind, path_stem):
    W, H = rng.randint(320, 720), rng.randint(240, 560)
    yy, xx = numpy.mgrid[0:H, 0:W].astype(numpy.float32)
    if kind == "text":
        a = random_text_block(rng, (W, H), 0, 255)
        k = rng.choice([1, 2, 3])
        a = resize(a, W * k, H * k, Image.BICUBIC)[:H, :W] if k > 1 else a
        a = blur(a, rng.uniform(0.0, 0.8))
    elif kind == "stripes":
        # Bars of random widths, like a symbol but following no code.
        widths = [rng.choice([1, 1, 2, 2, 3, 4]) * rng.choice([2, 3, 4]) for _ in range(400)]
        row = numpy.zeros(W, dtype=numpy.float32)
        x, dark = 0, True
        for wd in widths:
            row[x:x + wd] = 30 if dark else 225
            x += wd
            dark = not dark
            if x >= W:
                break
        row[x:] = 225
        a = numpy.repeat(row[None, :], H, axis=0)
        if rng.random() < 0.5:
            a = a.T.copy()
            a = resize(a, W, H)
        a = rotate(a, rng.uniform(-15, 15), 225.0)[:H, :W]
        a = blur(a, rng.uniform(0.3, 1.2))
    elif kind == "grid":
        p = rng.randint(6, 24)
        lw = rng.randint(1, 3)
        a = numpy.where(((xx % p) < lw) | ((yy % p) < lw), 40.0, 220.0)
        a = blur(a, rng.uniform(0.3, 1.0))
    elif kind == "wood":
        cx, cy = rng.uniform(-W, 2 * W), rng.uniform(-H, 2 * H)
        rr = numpy.hypot(xx - cx, (yy - cy) * rng.uniform(0.1, 0.4))
        wob = blur(nrng.normal(0, 1, (H, W)).astype(numpy.float32), 8) * 40
        a = 120 + 60 * numpy.sin((rr + wob) / rng.uniform(3, 9))
        a = blur(a, 0.8)
    elif kind == "fabric":
        p = rng.randint(3, 8)
        weave = numpy.sin(xx * math.pi / p) * numpy.sin(yy * math.pi / p)
        a = 130 + 70 * numpy.sign(weave) * numpy.abs(weave) ** 0.5
        a = blur(a + nrng.normal(0, 15, (H, W)), 0.7)
    elif kind == "gradient":
        t = math.radians(rng.uniform(0, 360))
        a = 128 + 120 * ((xx - W / 2) * math.cos(t) + (yy - H / 2) * math.sin(t)) / max(W, H)
        a = a + nrng.normal(0, 6, (H, W))
    else:  # page: text lines and rules, as a form
        a = random_text_block(rng, (W, H), 0, 255)
        for y in range(20, H, rng.randint(25, 60)):
            a[y:y + rng.randint(1, 3), 10:W - 10] = 0
        a = blur(a, 0.5)
    colour = rng.random() < 0.5
    if colour:
        tint = numpy.array([rng.uniform(0.7, 1.1) for _ in range(3)], dtype=numpy.float32)
        a = a[..., None] * tint[None, None, :]
    a = a + nrng.normal(0, 3, a.shape)
    if rng.random() < 0.5:
        path = path_stem + ".jpg"
        jpeg(a, rng.randint(40, 90), path)
    else:
        path = path_stem + ".png"
        save(a, path, 24 if colour else 8)
    return path, None


def make(work, counts=(192, 120, 48), seed=20):
    """Writes the three sets into work; returns [(kind, path, truth)]."""
    os.makedirs(work, exist_ok=True)
    out = []
    makers = [("degraded", DEGRADED, degraded), ("photo", PHOTO, photo)]
    for (kind, variants, maker), n in zip(makers, counts[:2]):
        rng = random.Random("%s-%d" % (kind, seed))
        nrng = numpy.random.default_rng(seed + len(kind))
        for i in range(n):
            sym = SYMBOLOGIES[i % len(SYMBOLOGIES)]
            variant = variants[(i // len(SYMBOLOGIES)) % len(variants)]
            stem = os.path.join(work, "%s_%03d_%s_%s" % (kind, i, sym, variant))
            path, truth = maker(rng, nrng, work, sym, variant, stem)
            out.append((kind, path, truth))
    rng = random.Random("none-%d" % seed)
    nrng = numpy.random.default_rng(seed + 99)
    for i in range(counts[2]):
        variant = NONE[i % len(NONE)]
        path, truth = no_barcode(rng, nrng, variant, os.path.join(work, "none_%03d_%s" % (i, variant)))
        out.append(("none", path, truth))
    master = os.path.join(work, "master.png")
    if os.path.exists(master):
        os.remove(master)
    return out


if __name__ == "__main__":
    counts = tuple(int(v) for v in sys.argv[2:5]) if len(sys.argv) >= 5 else (192, 120, 48)
    for kind, path, truth in make(sys.argv[1], counts):
        print(kind, path, truth)
