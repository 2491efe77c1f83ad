#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How bright the cushions of a picture are, block by block.

    scripts/brightness.py [--tool PATH] [--size WxH] [--json] DIR_OR_PNG... [-- TOOL_OPTION...]

For each directory, draws tamrix-treemap's PNG of it (at 1920x1080 unless
--size says otherwise, with no labels or key where the tool draws those by
default, and the options after -- given to the tool) into a scratch file;
a PNG file is read as it is. The picture is
cut into blocks of 64 x 64 pixels (whole blocks only); a block counts when
more than half its pixels are tile pixels (neither frame nor background).
Of those it prints the share whose median brightness (the highest of the
three channels) is under 100, the darkest median, and the median of the
blocks' spreads (95th minus 5th percentile of brightness inside a block):
a dim picture has many dark blocks, a flat one a small spread.

Pure Python (zlib for the PNG), a few seconds a picture; --json prints the
figures as one JSON object per input instead of a line of text.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

BLOCK = 64
DARK = 100
# The renderer's fixed colours, as RGB: frames and the background.
NOT_TILE = {(26, 15, 15), (26, 26, 46)}


def read_png(path):
    """Width, height and rows of RGB bytes of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, width = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError(f"{path}: only 8-bit RGB or RGBA")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        at += 12 + length
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        unfilter(kind, line, prev, channels)
        rows.append(line if channels == 3 else rgb_of(line))
        prev = line
    return width, height, rows


def unfilter(kind, line, prev, bpp):
    n = len(line)
    if kind == 1:
        for i in range(bpp, n):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif kind == 2:
        for i in range(n):
            line[i] = (line[i] + prev[i]) & 255
    elif kind == 3:
        for i in range(n):
            left = line[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
    elif kind == 4:
        for i in range(n):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255


def rgb_of(rgba):
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3], out[1::3], out[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
    return out


def percentile(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(p * len(sorted_values)))]


def measure(width, height, rows):
    """The figures of one picture, as a dict."""
    medians, spreads = [], []
    for by in range(height // BLOCK):
        for bx in range(width // BLOCK):
            values = []
            for y in range(by * BLOCK, (by + 1) * BLOCK):
                row = rows[y]
                for x in range(bx * BLOCK, (bx + 1) * BLOCK):
                    pixel = (row[3 * x], row[3 * x + 1], row[3 * x + 2])
                    if pixel not in NOT_TILE:
                        values.append(max(pixel))
            if 2 * len(values) <= BLOCK * BLOCK:
                continue
            values.sort()
            medians.append(percentile(values, 0.5))
            spreads.append(percentile(values, 0.95) - percentile(values, 0.05))
    if not medians:
        return {"blocks": 0}
    spreads.sort()
    return {
        "blocks": len(medians),
        "dark_percent": round(100 * sum(m < DARK for m in medians) / len(medians), 1),
        "darkest_median": min(medians),
        "median_spread": percentile(spreads, 0.5),
    }


def draw(tool, directory, size, extra, out):
    args = [tool, "-q", f"--size={size}", "-o", out] + extra + [directory]
    help_text = subprocess.run([tool, "--help"], capture_output=True, text=True).stdout
    # Labels and the key cover cushions: left out where the tool has them.
    for option in ("--labels=none", "--legend=none"):
        if option.split("=")[0] in help_text and option not in extra:
            if option == "--legend=none" and "'none'" not in help_text:
                continue
            args.insert(1, option)
    subprocess.run(args, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", default=os.path.join("build", "default", "tools",
                                                       "tamrix-treemap"))
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--json", action="store_true")
    parser.add_argument("inputs", nargs="+")
    argv, extra = sys.argv[1:], []
    if "--" in argv:  # what follows goes to the tool
        cut = argv.index("--")
        argv, extra = argv[:cut], argv[cut + 1:]
    args = parser.parse_args(argv)
    with tempfile.TemporaryDirectory() as scratch:
        for item in args.inputs:
            path = item
            if os.path.isdir(item):
                path = os.path.join(scratch, "picture.png")
                draw(args.tool, item, args.size, extra, path)
            figures = measure(*read_png(path))
            if args.json:
                print(json.dumps(dict(figures, input=item)))
            elif figures["blocks"] == 0:
                print(f"{item}: no block is mostly tiles")
            else:
                print(f"{item}: {figures['blocks']} blocks, {figures['dark_percent']} % with a "
                      f"median under {DARK}, darkest median {figures['darkest_median']}, "
                      f"median spread {figures['median_spread']}")


if __name__ == "__main__":
    main()
