#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the hand-made seed inputs of the fuzz target into fuzz/corpus/.

The layout is the one described at the top of fuzz_render.cpp. Regression
inputs found by fuzzing are kept in the corpus as they were saved (crash-*
files renamed to say what they caught), not generated here.
"""
import math
import struct

from seeds import write_seeds

NAN = math.nan
INF = math.inf

OVERLAY, REGION = 2, 16
EXACT, SHORT, SLACK, HUGE_LEN = 0, 4, 8, 12


def header(width, height, flags=0, tiles=0, outlines=0, region=(0, 0, 0, 0), slack=0,
           show=1, ambient=0.2, copies=0, shift=None):
    # shift (dx, dy), each -3..4, only matters with copies.
    step = 0 if shift is None else (shift[0] + 3) | (shift[1] + 3) << 3
    return struct.pack("<bbBbbbbbbBBBid", width, height, flags, tiles, outlines, *region,
                       slack, copies, step, show, ambient)


def tile(x0, y0, x1, y1, qx=0.0, lx=0.0, qy=0.0, ly=0.0, color=(200, 100, 50), pad=b"\0" * 5):
    return struct.pack("<8d3B", x0, y0, x1, y1, qx, lx, qy, ly, *color) + pad


def outline(x0, y0, x1, y1, level=0, pad=b"\0" * 4):
    return struct.pack("<4di", x0, y0, x1, y1, level) + pad


def cushion(x0, y0, x1, y1, h=0.5, color=(90, 160, 220)):
    # A dome over the rectangle, the way a host would parameterise it.
    qx, qy = -4 * h / (x1 - x0), -4 * h / (y1 - y0)
    return tile(x0, y0, x1, y1, qx, -qx * (x0 + x1), qy, -qy * (y0 + y1), color)


def nested():
    tiles, outlines = [], []
    boxes = [(0, 0, 40, 40)]
    for depth in range(3):
        nxt = []
        for (x0, y0, x1, y1) in boxes:
            outlines.append(outline(x0, y0, x1, y1, depth))
            mx = x0 + (x1 - x0) * 0.6180339887
            nxt += [(x0 + 1, y0 + 1, mx, y1 - 1), (mx, y0 + 1, x1 - 1, y1 - 1)]
        boxes = nxt
    for i, (x0, y0, x1, y1) in enumerate(boxes):
        tiles.append(cushion(x0, y0, x1, y1, color=(40 * i % 256, 255 - 30 * i, 128)))
    return tiles, outlines


SEEDS = {
    "empty": b"",
    "tiny_canvas_worked_value": header(1, 1, tiles=1) + tile(0, 0, 1, 1),
    "tiny_canvas_row_of_five": header(5, 1, tiles=1, ambient=0.1)
    + tile(0, 0, 5, 1, -0.1, 0.5, color=(128, 128, 128)),
    "refused_short_buffer": header(3, 2, SHORT, tiles=1) + tile(0, 0, 3, 2),
    "refused_null_pixels": header(3, 2, 1, tiles=1) + tile(0, 0, 3, 2),
    "refused_negative_size": header(-3, 0, tiles=1) + tile(0, 0, 3, 2),
    "nan_edges": header(7, 5, tiles=2, outlines=2)
    + tile(NAN, NAN, NAN, NAN, -0.1, 0.4, -0.1, 0.3)
    + tile(NAN, 1, 3, NAN)
    + outline(NAN, NAN, NAN, NAN, 0)
    + outline(2, NAN, NAN, 4, 5),
    "infinite_and_int32_edges": header(9, 9, tiles=4, outlines=3, show=-1)
    + tile(-INF, -INF, INF, INF, lx=INF)
    + tile(INF, 0, 5, 5)
    + tile(2, 2, -INF, 4)
    + tile(-2147483649.0, -4e9, 2147483648.0, 9.5)
    + outline(-INF, -INF, INF, INF, -2147483648)
    + outline(2147483647.0, 0, -2147483649.0, 3, 2147483647)
    + outline(-5, -5, 3, 3, 1),
    "huge_coefficients": header(12, 6, tiles=4, ambient=0.5)
    + tile(0, 0, 3, 6, 1e308, -1e308, 1e308, 1e308)
    + tile(3, 0, 6, 6, 1e200, 0, -1e200, 0)
    + tile(6, 0, 9, 6, lx=INF, color=(200, 100, 50))
    + tile(9, 0, 12, 6, qx=NAN, ly=-INF),
    "tiny_coefficients_and_odd_ambient": header(8, 4, tiles=2, ambient=-0.75)
    + tile(0, 0, 8, 2, 5e-324, -5e-324, 2.2250738585072014e-308, -1e-310)
    + tile(0, 2, 8, 4, -0.0, -0.0, -0.0, -0.0, color=(255, 255, 255)),
    "nan_ambient": header(4, 4, tiles=1, ambient=NAN) + tile(0, 0, 4, 4, -0.2, 0.8),
    "infinite_ambient_overlay": header(4, 4, OVERLAY, tiles=1, ambient=INF)
    + tile(1, 1, 4, 4),
    "negative_counts": header(6, 6, tiles=-5, outlines=-1) + tile(0, 0, 6, 6)
    + outline(0, 0, 6, 6),
    "outlines_switched_off": header(10, 10, outlines=2, show=0)
    + outline(0, 0, 10, 10, 0) + outline(1.5, 1.5, 4.5, 4.5, 2),
    "outline_size_table": header(30, 10, outlines=8)
    + b"".join(outline(x, 0, x + w, h, lvl) for x, w, h, lvl in
               [(0, 1, 5, 0), (2, 2, 2, 0), (5, 3, 3, 0), (9, 4, 4, 0), (14, 4, 4, 2),
                (19, 5, 3, 1), (24, 6, 6, -1), (0, 6, 10, 5)]),
    "fractional_spans": header(10, 3, tiles=2, outlines=1)
    + tile(1.2, 0, 5.7, 1) + tile(1.5, 1, 2.5, 2) + outline(1.5, 0.5, 4.5, 3.0, 0),
    "slack_after_canvas": header(3, 2, SLACK, tiles=1, slack=15) + tile(-1, -1, 9, 9),
    "huge_length_overlay": header(40, 40, OVERLAY | HUGE_LEN, tiles=1, outlines=1)
    + tile(-10, -10, 80, 80, -0.01, 0.4, -0.01, 0.4) + outline(-10, 30, 80, 80, 0),
    "nested_scene": header(40, 40, tiles=8, outlines=7, show=7)
    + b"".join(nested()[0]) + b"".join(nested()[1]),
    "region_band": header(40, 40, REGION, tiles=8, outlines=7, region=(0, 13, 40, 7))
    + b"".join(nested()[0]) + b"".join(nested()[1]),
    "region_corner_overlay": header(9, 9, REGION | OVERLAY, tiles=1, outlines=1,
                                    region=(7, 7, 2, 2))
    + tile(0, 0, 9, 9, -0.1, 0.9, -0.1, 0.9) + outline(0, 0, 9, 9, 0),
    "region_inner_window": header(9, 9, REGION, tiles=2, outlines=1, region=(2, 3, 4, 3))
    + tile(0, 0, 9, 9, -0.1, 0.9, -0.1, 0.9) + tile(1.5, 1.5, 7.5, 7.5)
    + outline(-1, -1, 10, 10, 0),
    "region_outside_canvas": header(9, 9, REGION, tiles=1, region=(5, 5, 5, 1))
    + tile(0, 0, 9, 9),
    "region_empty": header(9, 9, REGION, tiles=1, region=(3, 3, 0, 4)) + tile(0, 0, 9, 9),
    # Streams of small tiles, each covering part of the one before, through
    # the vector kernels' chunks and run tables.
    "stream_overlapping_copies": header(40, 40, tiles=3, copies=47, shift=(1, 0))
    + cushion(0, 0, 3, 3) + cushion(0.5, 10, 2.5, 16, color=(7, 77, 177))
    + cushion(-2, 20, 9, 26, color=(250, 5, 90)),
    "stream_one_pixel_copies": header(40, 40, REGION, tiles=2, region=(3, 0, 30, 40),
                                      copies=47, shift=(1, 1))
    + tile(0, 0, 1, 1, -0.2, 0.5) + tile(-6, -6, -5, -5, color=(1, 2, 3)),
    "stream_wide_and_narrow": header(40, 40, tiles=3, copies=20, shift=(-1, 2))
    + cushion(0, 0, 33, 2) + cushion(30, 0, 39, 3, color=(9, 9, 9))
    + cushion(4, 0, 36, 1, color=(99, 0, 199)),
    "garbage_padding": header(2, 2, tiles=1, outlines=1)
    + tile(0, 0, 2, 2, pad=b"\xff" * 5) + outline(0, 0, 2, 2, 0, pad=b"\xa5" * 4),
}


def main():
    write_seeds("corpus", SEEDS)


if __name__ == "__main__":
    main()
