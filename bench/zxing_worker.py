#!/usr/bin/python3
"""Times ZXing-C++ for the benchmark, driven over stdin and stdout.

Commands, one a line:
  load PATH   loads a PNM page into memory as ZXing-C++ takes it (grey, or
              blue-green-red for colour); answers "ok" or "error MESSAGE"
  read        reads the loaded page once with the eight linear formats and
              no downscaled passes; answers "MILLISECONDS FOUND", the time of
              the call alone
"""
import sys
import time

import numpy as np
import zxingcpp
from PIL import Image

F = zxingcpp.BarcodeFormat
FORMATS = F.EAN13 | F.EAN8 | F.UPCA | F.UPCE | F.Code39 | F.Code128 | F.ITF | F.Codabar


def load(path):
    im = Image.open(path)
    if im.mode == "RGB":
        return np.ascontiguousarray(np.asarray(im)[:, :, ::-1])
    return np.ascontiguousarray(np.asarray(im.convert("L")))


def main():
    page = None
    for line in sys.stdin:
        cmd, _, arg = line.rstrip("\n").partition(" ")
        if cmd == "load":
            try:
                page = load(arg)
                print("ok", flush=True)
            except OSError as e:
                print("error", e, flush=True)
        elif cmd == "read" and page is not None:
            start = time.perf_counter()
            results = zxingcpp.read_barcodes(page, formats=FORMATS, try_downscale=False)
            ms = (time.perf_counter() - start) * 1000
            print("%.4f %d" % (ms, len(results)), flush=True)
        else:
            print("error unknown command", flush=True)


if __name__ == "__main__":
    main()
