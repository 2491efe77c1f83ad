#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""scripts/brightness.py, which measures how lit the tool's pictures are:
its figures on pictures made to have known ones, every PNG filter it
decodes, and a run that draws a directory through the tool.

    test_brightness_script.py TOOL
"""
import importlib.util
import json
import os
import struct
import subprocess
import sys
import zlib

import treemap_testing as tt

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "brightness.py")
_found = importlib.util.spec_from_file_location("brightness", SCRIPT)
brightness = importlib.util.module_from_spec(_found)
_found.loader.exec_module(brightness)


def png(path, width, height, pixel, filters=(0,)):
    """An 8-bit RGB PNG of pixel(x, y), row y filtered with filters[y % n]."""
    rows, prev = [], bytes(3 * width)
    for y in range(height):
        line = bytes(c for x in range(width) for c in pixel(x, y))
        kind = filters[y % len(filters)]
        out = bytearray(len(line))
        for i, v in enumerate(line):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if kind == 1:
                v -= a
            elif kind == 2:
                v -= b
            elif kind == 3:
                v -= (a + b) >> 1
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                v -= a if pa <= pb and pa <= pc else b if pb <= pc else c
            out[i] = v & 255
        rows.append(bytes([kind]) + bytes(out))
        prev = line

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                                  0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


class Figures(tt.Scratch):
    def test_blocks_counted_and_measured(self):
        # Four 64 x 64 blocks: frames alone (not counted), a ramp of
        # brightness 0..63 in its highest channel, a flat 200 with a third
        # of background (counted), flat 90 over only half of it (not).
        def pixel(x, y):
            block, x = x // 64, x % 64
            if block == 0:
                return tt.FRAME
            if block == 1:
                return (x, x // 2, 0)
            if block == 2:
                return tt.BACKGROUND if y < 21 else (20, 200, 30)
            return tt.BACKGROUND if x < 32 else (90, 90, 90)
        path = os.path.join(self.dir, "p.png")
        png(path, 256, 64, pixel)
        got = brightness.measure(*brightness.read_png(path))
        # Medians 32 and 200; spreads 60 - 3 (a ramp) and 0: their median
        # is the upper one of two.
        self.assertEqual(got, {"blocks": 2, "dark_percent": 50.0, "darkest_median": 32,
                               "median_spread": 57})

    def test_every_filter_decodes(self):
        def pixel(x, y):
            return ((x * 7 + y * 3) % 256, (x * y) % 256, (255 - x + y) % 256)
        path = os.path.join(self.dir, "f.png")
        png(path, 70, 10, pixel, filters=(0, 1, 2, 3, 4))
        width, height, rows = brightness.read_png(path)
        self.assertEqual((width, height), (70, 10))
        for y in (0, 3, 9):
            self.assertEqual(bytes(rows[y]), bytes(c for x in range(70) for c in pixel(x, y)))

    def test_a_directory_is_drawn_and_measured(self):
        for rel, size in (("a/big.bin", 300000), ("a/b/c.txt", 90000), ("d.png", 200000)):
            tt.write(self.path("tree", rel), size)
        out = subprocess.run([sys.executable, SCRIPT, "--tool", tt.TOOL, "--size", "256x192",
                              "--json", self.path("tree"), "--", "--apparent-size"],
                             capture_output=True, text=True, check=True)
        got = json.loads(out.stdout)
        self.assertEqual(got["input"], self.path("tree"))
        self.assertEqual(got["blocks"], 12)  # 4 x 3 whole blocks, each mostly cushions
        self.assertLess(got["dark_percent"], 50)
        self.assertGreater(got["median_spread"], 0)

if __name__ == "__main__":
    tt.main()
