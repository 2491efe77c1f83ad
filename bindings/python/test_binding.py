# SPDX-License-Identifier: MIT
"""Tests of the Python binding against the library's known pixel values.

Run by ctest with TAMRIX_RENDERER_LIBRARY pointing at the built library.
"""
import array
import ctypes
import dataclasses
import fractions
import math
import os
import pydoc
import random
import re
import subprocess
import sys
import textwrap
import unittest

import tamrix_renderer as tr

try:
    import numpy as np
except ImportError:
    np = None

INF, NAN = math.inf, math.nan
needs_numpy = unittest.skipIf(np is None, "numpy is not installed for this interpreter "
                              "(Debian: python3-numpy)")


def flat_tile(color, x0=0, y0=0, x1=1, y1=1):
    return (x0, y0, x1, y1, 0.0, 0.0, 0.0, 0.0, color)


def pixel(buf, width, x, y):
    i = (y * width + x) * 4
    return tuple(buf[i:i + 4])


class ShadingTest(unittest.TestCase):
    def test_flat_pixels(self):
        cases = [  # colour, ambient, pixel bytes
            ((200, 100, 50), 0.2, (231, 131, 81, 255)),
            ((0, 0, 0), 0.0, (31, 31, 31, 255)),
            ((255, 255, 255), 0.2, (255, 255, 255, 255)),
            ((128, 128, 128), 0.0, (154, 154, 154, 255)),
            ((128, 128, 128), 1.0, (178, 178, 178, 255)),
            # Slopes or ambient beyond the finite range.
            ((200, 100, 50), NAN, (0, 0, 0, 255)),
            ((200, 100, 50), INF, (0, 0, 0, 255)),
            ((200, 100, 50), -INF, (0, 0, 0, 255)),
        ]
        for color, ambient, want in cases:
            with self.subTest(color=color, ambient=ambient):
                out = tr.render_scene([flat_tile(color)], None, 1, 1, ambient=ambient)
                self.assertEqual(tuple(out), want)

    def test_infinite_slope_leaves_ambient_only(self):
        tile = (0, 0, 1, 1, 0.0, INF, 0.0, 0.0, (200, 100, 50))
        self.assertEqual(tuple(tr.render_scene([tile], [], 1, 1, ambient=0.5)),
                         (100, 50, 25, 255))

    def test_row_of_a_curved_tile(self):
        tile = tr.Tile(0, 0, 5, 1, quad_x=-0.1, lin_x=0.5, color=(128, 128, 128))
        out = tr.render_scene([tile], [], 5, 1, ambient=0.1)
        self.assertEqual([out[i * 4] for i in range(5)], [163, 194, 181, 130, 95])
        self.assertEqual(out[3::4], bytearray([255] * 5))

    def test_record_forms_agree(self):
        # Tuples, the module's dataclasses, a caller's own dataclass and raw
        # records must all reach the library as the same bytes.
        @dataclasses.dataclass
        class MyTile:
            x0: float
            y0: float
            x1: float
            y1: float
            quad_x: float
            lin_x: float
            quad_y: float
            lin_y: float
            color: tuple

        args = (1.2, 0.5, 7.0, 6.0, -0.05, 0.4, -0.07, 0.5, (10, 200, 90))
        rec = tr.TileRecord(*args[:8])
        rec.color[:] = args[8]
        forms = [tuple(args), list(args), tr.Tile(*args), MyTile(*args), rec]
        outline_forms = [(0, 0, 8, 8, 1), tr.Outline(0, 0, 8, 8, 1)]
        results = [bytes(tr.render_scene([t], [o], 8, 8, ambient=0.3))
                   for t in forms for o in outline_forms]
        self.assertTrue(all(r == results[0] for r in results))
        self.assertNotEqual(results[0], bytes(tr.render_scene([], [], 8, 8)))


class FrameTest(unittest.TestCase):
    def test_frame_sizes(self):
        cases = [  # columns, rows, level, frame pixels
            (1, 5, 0, 0), (2, 2, 0, 4), (3, 3, 0, 8), (4, 4, 0, 16),
            (4, 4, 2, 12), (5, 3, 1, 12), (6, 6, -1, 32), (6, 6, 5, 20),
        ]
        for w, h, level, want in cases:
            with self.subTest(w=w, h=h, level=level):
                out = tr.render_scene(None, [(0, 0, w, h, level)], 10, 10)
                frame = sum(1 for i in range(100) if out[i * 4:i * 4 + 4] == tr.OUTLINE_PIXEL)
                self.assertEqual(frame, want)
                background = sum(1 for i in range(100)
                                 if out[i * 4:i * 4 + 4] == tr.BACKGROUND_PIXEL)
                self.assertEqual(background, 100 - want)

    def test_switch_and_tile_cover_frames(self):
        outlines = [(0, 0, 4, 4, 0)]
        off = tr.render_scene([], outlines, 4, 4, show_outlines=False)
        self.assertEqual(off, bytearray(tr.BACKGROUND_PIXEL * 16))
        covered = tr.render_scene([flat_tile((0, 0, 0), 0, 0, 4, 4)], outlines, 4, 4)
        self.assertEqual(covered, tr.render_scene([flat_tile((0, 0, 0), 0, 0, 4, 4)], [], 4, 4))


class OverlayTest(unittest.TestCase):
    def test_draws_over_existing_bytes_only_where_asked(self):
        width, height = 3, 2
        for buf in (bytearray(b"\x55" * 40), array.array("B", b"\x55" * 40)):
            with self.subTest(buffer=type(buf).__name__):
                tr.render_overlay(buf, [], [], width, height)
                self.assertEqual(bytes(buf), b"\x55" * 40)
                tr.render_overlay(buf, [flat_tile((200, 100, 50), 1, 1, 2, 2)], [], width, height)
                self.assertEqual(pixel(buf, width, 1, 1), (231, 131, 81, 255))
                rest = bytes(buf[:16]) + bytes(buf[20:])
                self.assertEqual(rest, b"\x55" * 36)


class RegionTest(unittest.TestCase):
    W, H = 9, 7
    TILES = [(1.0, 1.0, 8.0, 6.0, -0.08, 0.7, -0.1, 0.6, (30, 180, 220)),
             (4, 0, 9, 3, 0.0, -0.3, 0.0, 0.2, (250, 20, 20))]
    OUTLINES = [(0, 0, 9, 7, 0), (3, 2, 9, 7, 2)]

    def inside(self, region, x, y):
        rx, ry, rw, rh = region
        return rx <= x < rx + rw and ry <= y < ry + rh

    def test_regions_write_the_plain_bytes_inside_and_nothing_outside(self):
        W, H = self.W, self.H
        scene = tr.render_scene(self.TILES, self.OUTLINES, W, H, ambient=0.25)
        old = bytes(range(256)) * 2
        overlay = tr.render_overlay(bytearray(old[:W * H * 4]), self.TILES, self.OUTLINES, W, H,
                                    ambient=0.25)
        regions = [(0, 0, W, H), (2, 1, 4, 5), (8, 6, 1, 1), (0, 3, W, 2), (3, 3, 0, 4)]
        for fn, want in ((tr.render_scene_region, scene), (tr.render_overlay_region, overlay)):
            for region in regions:
                with self.subTest(fn=fn.__name__, region=region):
                    buf = bytearray(old[:W * H * 4 + 8])
                    self.assertIs(fn(buf, self.TILES, self.OUTLINES, W, H, region, ambient=0.25),
                                  buf)
                    for y in range(H):
                        for x in range(W):
                            src = want if self.inside(region, x, y) else old
                            i = (y * W + x) * 4
                            self.assertEqual(buf[i:i + 4], src[i:i + 4], (x, y))
                    self.assertEqual(buf[W * H * 4:], old[W * H * 4:W * H * 4 + 8])

    def test_bands_add_up_to_the_scene(self):
        W, H = self.W, self.H
        buf = bytearray(W * H * 4)
        for y0, y1 in ((0, 2), (2, 5), (5, 7)):
            tr.render_scene_region(buf, self.TILES, self.OUTLINES, W, H, (0, y0, W, y1 - y0))
        self.assertEqual(buf, tr.render_scene(self.TILES, self.OUTLINES, W, H))

    def test_refused_regions(self):
        W, H = self.W, self.H
        cases = [  # region, words in the reason
            ((0, 0, -1, 2), "negative"),
            ((-1, 0, 2, 2), "not inside"),
            ((0, 0, W + 1, 1), "not inside"),
            ((5, 6, 1, 2), "not inside"),
            ((1, 2, 3), "four integers"),
        ]
        for region, reason in cases:
            for fn in (tr.render_scene_region, tr.render_overlay_region):
                with self.subTest(region=region, fn=fn.__name__):
                    buf = bytearray(b"\x77" * (W * H * 4))
                    with self.assertRaisesRegex(ValueError, reason):
                        fn(buf, self.TILES, self.OUTLINES, W, H, region)
                    self.assertEqual(buf, bytearray(b"\x77" * (W * H * 4)))
        # The canvas is judged before the region.
        with self.assertRaisesRegex(ValueError, "needs"):
            tr.render_scene_region(bytearray(8), [], [], W, H, (0, 0, -1, 0))


class RefusalTest(unittest.TestCase):
    def test_refused_calls_raise_and_write_nothing(self):
        cases = [  # width, height, buffer length, words in the reason
            (3, 2, 23, "needs 24 bytes"),
            (0, 2, 64, "width"),
            (3, 0, 64, "height"),
            (-1, 2, 64, "width"),
            (3, 2**31, 64, "height"),
        ]
        for width, height, length, reason in cases:
            with self.subTest(width=width, height=height, length=length):
                buf = bytearray(b"\x77" * length)
                with self.assertRaisesRegex(ValueError, reason):
                    tr.render_overlay(buf, [flat_tile((1, 2, 3))], [], width, height)
                self.assertEqual(buf, bytearray(b"\x77" * length))
        with self.assertRaisesRegex(ValueError, "height"):
            tr.render_scene([], [], 3, 0)
        with self.assertRaisesRegex(TypeError, "read-only"):
            tr.render_overlay(bytes(24), [], [], 3, 2)
        with self.assertRaisesRegex(ValueError, "color"):
            tr.render_scene([flat_tile((1, 2, 300))], [], 1, 1)
        # The exact size is enough.
        self.assertIsNotNone(tr.render_overlay(bytearray(24), [], [], 3, 2))

    def test_wrong_types_and_values_name_the_parameter(self):
        tile = flat_tile((1, 2, 3))
        cases = [  # error, words in the message, keyword arguments of render_overlay
            (TypeError, "tiles must be an iterable", dict(tiles=5)),
            (TypeError, r"tiles\[0\] must be a tuple", dict(tiles=tile)),  # one tile, no list
            (TypeError, r"tiles\[0\] must be a tuple", dict(tiles=[object()])),
            (ValueError, r"tiles\[0\] has 3 values", dict(tiles=[(0, 0, 1)])),
            (TypeError, r"tiles\[0\].color must be three", dict(tiles=[flat_tile("red")])),
            (TypeError, r"tiles\[0\].color must be three", dict(tiles=[flat_tile(7)])),
            (ValueError, r"tiles\[0\].color must have three", dict(tiles=[flat_tile((1, 2))])),
            (TypeError, r"tiles\[0\].color\[1\] must be an integer",
             dict(tiles=[flat_tile((1, 2.5, 3))])),
            (ValueError, r"tiles\[0\].color\[0\] is -1", dict(tiles=[flat_tile((-1, 2, 3))])),
            (TypeError, r"tiles\[0\].x1 must be a real number",
             dict(tiles=[(0, 0, "1", 1, 0, 0, 0, 0, (1, 2, 3))])),
            (TypeError, r"outlines\[0\].level must be an integer",
             dict(outlines=[(0, 0, 1, 1, 0.5)])),
            (ValueError, r"outlines\[0\].level is 2147483648, outside",
             dict(outlines=[(0, 0, 1, 1, 2**31)])),
            # Numbers past every range are values out of range, not overflows.
            (ValueError, r"tiles\[0\].x0 is too large for a 64-bit float",
             dict(tiles=[(10**400, 0, 1, 1, 0, 0, 0, 0, (1, 2, 3))])),
            (ValueError, r"tiles\[0\].lin_y is too large",
             dict(tiles=[(0, 0, 1, 1, 0, 0, 0, fractions.Fraction(-10**400), (1, 2, 3))])),
            (ValueError, r"tiles\[0\].color\[2\] is 1000+, outside 0..255",
             dict(tiles=[flat_tile((1, 2, 10**400))])),
            (ValueError, r"outlines\[0\].level is -1000+, outside",
             dict(outlines=[(0, 0, 1, 1, -10**400)])),
            (ValueError, "ambient is too large", dict(ambient=10**400)),
            (ValueError, "width 1000+ must be from 1", dict(width=10**400)),
            (TypeError, "width must be an integer, not bool", dict(width=True)),
            (TypeError, "width must be an integer, not float", dict(width=3.0)),
            (TypeError, "height must be an integer, not str", dict(height="2")),
            (TypeError, "ambient must be a real number, not str", dict(ambient="0.2")),
            (TypeError, "ambient must be a real number, not bool", dict(ambient=True)),
            (TypeError, "show_outlines must be an integer, not str", dict(show_outlines="no")),
            (TypeError, "pixels must be a writable buffer", dict(pixels=24)),
            (TypeError, "pixels must be a writable buffer; this bytes is read-only",
             dict(pixels=bytes(24))),
            (TypeError, "pixels must be C-contiguous", dict(pixels=memoryview(bytearray(48))[::2])),
        ]
        for error, words, changes in cases:
            with self.subTest(words):
                args = dict(pixels=bytearray(24), tiles=[tile], outlines=[], width=3, height=2,
                            ambient=0.2)
                args.update(changes)
                with self.assertRaisesRegex(error, words):
                    tr.render_overlay(**args)
        region_cases = [
            (TypeError, r"region\[0\] must be an integer, not float", (1.7, 0, 1, 1)),
            (TypeError, "region must be four integers", 4),
            (ValueError, "region must be four integers", (0, 0, 1)),
            (ValueError, "not inside", (10**400, 0, 1, 1)),
        ]
        for error, words, region in region_cases:
            with self.subTest(words):
                with self.assertRaisesRegex(error, words):
                    tr.render_scene_region(bytearray(24), [tile], [], 3, 2, region)

    def test_integers_by_index(self):
        # numpy's integers are not int, but have __index__; so does this.
        class Index:
            def __init__(self, v):
                self.v = v

            def __index__(self):
                return self.v

        tile = (0, 0, 1, 1, 0, 0, 0, 0, (Index(200), Index(100), Index(50)))
        out = tr.render_scene([tile], [(0, 0, 3, 2, Index(2))], Index(3), Index(2))
        self.assertEqual(out, tr.render_scene([flat_tile((200, 100, 50))], [(0, 0, 3, 2, 2)], 3, 2))
        buf = bytearray(24)
        tr.render_scene_region(buf, [tile], [], 3, 2, (Index(0), Index(0), Index(1), Index(1)))
        self.assertEqual(pixel(buf, 3, 0, 0), (231, 131, 81, 255))

    def test_version(self):
        self.assertEqual(tr.version(), "2.0.35")


def random_scene(seed, count, width, height):
    """Tiles and outlines with every field distinct, as tuples."""
    rng = random.Random(seed)
    tiles, outlines = [], []
    for _ in range(count):
        x0, y0 = rng.uniform(-2, width), rng.uniform(-2, height)
        x1, y1 = x0 + rng.uniform(0, width / 2), y0 + rng.uniform(0, height / 2)
        tiles.append((x0, y0, x1, y1, -rng.uniform(0, 0.1), rng.uniform(-1, 1),
                      -rng.uniform(0, 0.1), rng.uniform(-1, 1),
                      (rng.randrange(256), rng.randrange(256), rng.randrange(256))))
        outlines.append((x0 - 1, y0 - 1, x1 + 1, y1 + 1, rng.randrange(-1, 4)))
    return tiles, outlines


def tile_records(tiles):
    records = (tr.TileRecord * len(tiles))()
    for rec, t in zip(records, tiles):
        rec.x0, rec.y0, rec.x1, rec.y1, rec.quad_x, rec.lin_x, rec.quad_y, rec.lin_y = t[:8]
        rec.color[:] = t[8]
    return records


def outline_records(outlines):
    records = (tr.OutlineRecord * len(outlines))()
    for rec, o in zip(records, outlines):
        rec.x0, rec.y0, rec.x1, rec.y1, rec.level = o
    return records


class RecordFormsTest(unittest.TestCase):
    W, H = 40, 30
    TILES, OUTLINES = random_scene(5, 60, W, H)

    def render(self, tiles, outlines):
        return bytes(tr.render_scene(tiles, outlines, self.W, self.H, ambient=0.3))

    def test_lists_mixing_plain_and_other_numbers(self):
        # Records of plain ints and floats take a faster path than numpy
        # numbers, Fractions or TileRecords; mixed in one list, every record
        # must still land at its own place.
        want = self.render(self.TILES, self.OUTLINES)
        tiles = [list(t) if i % 3 == 0 else
                 tr.Tile(*map(fractions.Fraction, t[:8]), color=t[8]) if i % 3 == 1 else t
                 for i, t in enumerate(self.TILES)]
        tiles[7] = tile_records([self.TILES[7]])[0]
        outlines = [tr.Outline(*o) if i % 2 else o for i, o in enumerate(self.OUTLINES)]
        outlines[4] = outline_records([self.OUTLINES[4]])[0]
        self.assertTrue(self.render(tiles, outlines) == want)
        # The records overlap, so one out of its place would show.
        self.assertFalse(self.render(self.TILES[::-1], self.OUTLINES) == want)

    def test_records_in_the_library_layout(self):
        want = self.render(self.TILES, self.OUTLINES)
        tiles, outlines = tile_records(self.TILES), outline_records(self.OUTLINES)
        # One byte into a larger buffer: records off an 8-byte boundary.
        shifted = bytearray(1) + bytes(tiles)
        forms = {
            "ctypes arrays": (tiles, outlines),
            "bytes": (bytes(tiles), bytes(outlines)),
            "bytearray": (bytearray(tiles), bytearray(outlines)),
            "read-only memoryview": (memoryview(bytearray(tiles)).toreadonly(),
                                     memoryview(bytes(outlines))),
            "misaligned": (memoryview(shifted)[1:], outlines),
            "array of bytes": (array.array("B", bytes(tiles)), array.array("b", bytes(outlines))),
            "memoryview of a ctypes array": (memoryview(tiles), memoryview(outlines)),
        }
        for name, (t, o) in forms.items():
            with self.subTest(name):
                self.assertTrue(self.render(t, o) == want)
        self.assertTrue(self.render(tiles[:0], bytes()) == self.render([], []))

    def test_buffers_of_another_layout_are_refused(self):
        tiles = tile_records(self.TILES[:2])
        cases = [  # error, words, tiles
            # 144 bytes, the size of two tiles, of another structure.
            (TypeError, r"tiles: a buffer of format 'd' \(8-byte items\) is not in the "
                        r"library's 72-byte record layout", array.array("d", [0.0] * 18)),
            (TypeError, "is not in the library's 72-byte record layout",
             outline_records(self.OUTLINES[:9])),
            (TypeError, "must be C-contiguous", memoryview(bytes(tiles) * 2)[::2]),
            (ValueError, "whole 72-byte records, got 143 bytes", bytes(tiles)[1:]),
            (TypeError, "tiles must be records, not str", "tiles"),
        ]
        for error, words, value in cases:
            with self.subTest(words):
                buf = bytearray(b"\x77" * (self.W * self.H * 4))
                with self.assertRaisesRegex(error, words):
                    tr.render_overlay(buf, value, [], self.W, self.H)
                self.assertEqual(buf, bytearray(b"\x77" * (self.W * self.H * 4)))

    @needs_numpy
    def test_numpy_record_arrays(self):
        want = self.render(self.TILES, self.OUTLINES)
        tiles = np.zeros(len(self.TILES), dtype=tr.TILE_DTYPE)
        for name, k in zip(tr.TILE_DTYPE.names[:8], range(8)):
            tiles[name] = [t[k] for t in self.TILES]
        tiles["color"] = [t[8] for t in self.TILES]
        outlines = np.array(self.OUTLINES, dtype=tr.OUTLINE_DTYPE)
        self.assertTrue(tiles.tobytes() == bytes(tile_records(self.TILES)))
        read_only = tiles.copy()
        read_only.flags.writeable = False
        forms = {
            "record arrays": (tiles, outlines),
            "read-only": (read_only, outlines),
            "as bytes": (tiles.view(np.uint8), outlines.view(np.uint8)),
            "memoryview": (memoryview(tiles), memoryview(outlines)),
            "object arrays": (np.array(self.TILES + [None], dtype=object)[:-1], outlines),
            "misaligned": (np.frombuffer(bytearray(1) + tiles.tobytes(), tr.TILE_DTYPE, offset=1),
                           outlines),
        }
        for name, (t, o) in forms.items():
            with self.subTest(name):
                self.assertTrue(self.render(t, o) == want)

        other = np.dtype({"names": ["a"], "formats": ["<f8"], "itemsize": 72})
        cases = [  # error, words, tiles
            (TypeError, r"format 'd' \(8-byte items\)", np.zeros(9 * 2)),
            (TypeError, r"dtype .* is not in the library's record layout; use "
                        r"tamrix_renderer.TILE_DTYPE", np.zeros(2, dtype=other)),
            (TypeError, "C-contiguous", tiles[::2]),
            (TypeError, "dtype", outlines),
        ]
        for error, words, value in cases:
            with self.subTest(words):
                with self.assertRaisesRegex(error, words):
                    self.render(value, None)


class PixelBufferTest(unittest.TestCase):
    TILES = [(0.5, 0, 3, 2, -0.1, 0.3, -0.2, 0.4, (200, 100, 50))]
    OUTLINES = [(0, 0, 3, 2, 0)]

    def draw(self, pixels):
        return tr.render_overlay(pixels, self.TILES, self.OUTLINES, 3, 2)

    def test_buffers_of_bytes_or_whole_pixels(self):
        want = self.draw(bytearray(24))
        buffers = [array.array("B", bytes(24)), array.array("b", bytes(24)),
                   (ctypes.c_uint8 * 24)(), (ctypes.c_char * 24)(), (ctypes.c_uint32 * 6)(),
                   memoryview(bytearray(24)), memoryview(bytearray(24)).cast("B", (2, 12))]
        buffers += [array.array(code, [0] * 6) for code in "IL"
                    if array.array(code).itemsize == 4]
        if np is not None:
            buffers += [np.zeros((2, 3, 4), np.uint8), np.zeros((2, 3), np.uint32),
                        np.zeros(6, ">u4")]
        for buf in buffers:
            with self.subTest(type(buf).__name__, format=memoryview(buf).format):
                self.assertIs(self.draw(buf), buf)
                self.assertEqual(bytes(memoryview(buf).cast("B")), want)

    def test_other_buffers_are_refused(self):
        cases = [  # buffer, words in the message
            (array.array("d", [0.0] * 3), "format 'd' (8-byte items)"),
            (array.array("H", [0] * 12), "format 'H' (2-byte items)"),
            (array.array("i", [0] * 6), "format 'i' (4-byte items)"),
            ((ctypes.c_float * 6)(), "format '<f' (4-byte items)"),
            (bytes(24), "read-only"),
            (memoryview(bytearray(24)).toreadonly(), "read-only"),
            (memoryview(bytearray(48))[::2], "C-contiguous"),
        ]
        if np is not None:
            # Object pointers must never be written over: the interpreter
            # would crash on them.
            cases += [(np.zeros(8, dtype=object), "format 'O' (8-byte items)"),
                      (np.zeros(6, np.float32), "format 'f' (4-byte items)"),
                      (np.zeros(24, np.bool_), "format '?' (1-byte items)"),
                      (np.zeros(6, np.int32), "format 'i' (4-byte items)"),
                      (np.zeros(3, dtype=[("a", "<f8")]), "format 'T{")]
        for buf, words in cases:
            with self.subTest(words, type=type(buf).__name__):
                before = bytes(memoryview(buf).cast("B")) if memoryview(buf).c_contiguous else None
                with self.assertRaises(TypeError) as caught:
                    self.draw(buf)
                self.assertIn("pixels", str(caught.exception))
                self.assertIn(words, str(caught.exception))
                if before is not None:
                    self.assertEqual(bytes(memoryview(buf).cast("B")), before)


class MemoryTest(unittest.TestCase):
    def test_a_canvas_past_the_address_space(self):
        with self.assertRaisesRegex(MemoryError, r"cannot allocate a 2147483647x2147483647 "
                                                 r"canvas: 18446744056529682436 bytes"):
            tr.render_scene([], [], 2**31 - 1, 2**31 - 1)

    @unittest.skipUnless(sys.platform.startswith("linux"), "needs RLIMIT_AS")
    def test_a_canvas_larger_than_memory(self):
        # 40 GB, in a process limited to 1 GiB of address space, so that no
        # machine can allocate it.
        script = textwrap.dedent("""
            import resource, tamrix_renderer as tr
            hard = resource.getrlimit(resource.RLIMIT_AS)[1]
            soft = 2**30 if hard == resource.RLIM_INFINITY else min(2**30, hard)
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
            try:
                tr.render_scene([], [], 100000, 100000)
            except MemoryError as e:
                print(e)
            """)
        out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                             cwd=os.path.dirname(os.path.abspath(tr.__file__)), check=True)
        self.assertEqual(out.stdout, "cannot allocate a 100000x100000 canvas: "
                                     "40000000000 bytes (37.3 GiB)\n")


class SceneRng:
    """splitmix64, as the library's tests draw their trees."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) % 2**64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) % 2**64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) % 2**64
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n


EXTREME_WEIGHTS = [5e-324, 2.2250738585072014e-308, 1e-300, 1e-150, 1e-20, 0.5, 1, 7, 1e20,
                   1e150, 1e300]


def random_tree(seed, count, zero_percent=3, extreme=False):
    """The tree random_tree (tests/support/tamrix_test/trees.h) draws, draw
    for draw: breadth first, groups of 1 to 20 children (one in sixteen of
    50 to 1000), one child in eight a group, weights like file sizes."""
    rng = SceneRng(seed)
    tree = [(0.0, -1, (0, 0, 0), True)]
    open_groups, at = [0], 0
    while len(tree) < count:
        if at < len(open_groups):
            parent = open_groups[at]
            at += 1
        else:
            parent = tree[rng.below(len(tree) - 1) + 1][1]
        kids = 50 + rng.below(951) if rng.below(100) < 6 else 1 + rng.below(20)
        for _ in range(kids):
            if len(tree) >= count:
                break
            if rng.below(100) < 12:
                open_groups.append(len(tree))
                tree.append((0.0, parent, (0, 0, 0), True))
                continue
            if rng.below(100) < zero_percent:
                weight = 0.0
            elif extreme:
                weight = EXTREME_WEIGHTS[rng.below(len(EXTREME_WEIGHTS))]
            else:
                bits = rng.below(32)
                weight = 1.0 if bits == 0 else float(1 + (rng.next() >> (64 - bits)))
            color = (rng.next() >> 56, rng.next() >> 56, rng.next() >> 56)
            tree.append((weight, parent, color, False))
    return tree


def fnv1a(*parts):
    h = 0xCBF29CE484222325
    for part in parts:
        for b in bytes(part):
            h = ((h ^ b) * 0x100000001B3) % 2**64
    return h


def native_layout_cases():
    """The table of tests/layout/test_layout_digest.cpp."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                        "layout", "test_layout_digest.cpp")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    num = r"(-?[0-9.]+)"
    pattern = (r'\{"([^"]+)",\s*(\d+),\s*(\d+),\s*(BYTES|EXTREME|ZERO),\s*'
               + r",\s*".join([num] * 4) + r",\s*(\d),\s*(\d),\s*" + num + r",\s*" + num
               + r",\s*(\d+),\s*(\d+),\s*" + num + r",\s*(0x[0-9a-f]{16})u\}")
    return re.findall(pattern, text)


class LayoutTest(unittest.TestCase):
    def test_digests_of_the_native_records(self):
        cases = native_layout_cases()
        self.assertEqual(len(cases), 10)
        for (name, seed, count, weights, x0, y0, x1, y1, frames, order, height, falloff,
             least, header, slope, digest) in cases:
            with self.subTest(name):
                nodes = random_tree(int(seed), int(count), 100 if weights == "ZERO" else 3,
                                    weights == "EXTREME")
                got = tr.layout(nodes, 0, 0, rect=[float(v) for v in (x0, y0, x1, y1)],
                                frames=frames == "1",
                                order="as-given" if order == "1" else "largest-first",
                                ridge_height=float(height), ridge_falloff=float(falloff),
                                min_leaf_size=int(least), header_height=int(header),
                                inherited_slope_limit=float(slope))
                # With bands, the label boxes are digested too.
                boxes = [got.label_boxes] if header != "0" else []
                self.assertEqual(hex(fnv1a(got.tiles, got.tile_nodes, got.outlines,
                                           got.outline_nodes, got.rects, *boxes)), digest)
                if header == "0":
                    self.assertEqual(bytes(got.label_boxes), bytes(len(nodes) * 16))

    def test_bands_for_names_and_their_label_boxes(self):
        # A root whose inside (60 x 44) holds a 4-pixel band, a group of
        # two leaves and a wide leaf.
        nodes = [(0, -1, (0, 0, 0), True), (0, 0, (0, 0, 0), True), (3, 1, (200, 0, 0), False),
                 (1, 1, (0, 200, 0), False), (4, 0, (0, 0, 200), False)]
        plain = tr.layout(nodes, 64, 48)
        got = tr.layout(nodes, 64, 48, header_height=4)
        self.assertEqual(bytes(plain.label_boxes), bytes(5 * 16))
        boxes = [(b.x0, b.y0, b.x1, b.y1) for b in got.label_boxes]
        self.assertEqual(boxes[0], (2, 2, 62, 6))
        for i, (b, r) in enumerate(zip(got.label_boxes, got.rects)):
            if b.x1 > b.x0:  # inside its node
                self.assertTrue(r.x0 <= b.x0 and r.y0 <= b.y0 and b.x1 <= r.x1 and b.y1 <= r.y1, i)
        self.assertTrue(all(t.y0 >= 6 for t in got.tiles))
        self.assertNotEqual(bytes(plain.tiles), bytes(got.tiles))

    def test_record_offsets_are_the_headers(self):
        # The header asserts every field's offset; the ctypes copies must agree.
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include",
                            "tamrix_layout.h")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        structs = {"tamrix_layout_node": tr.NodeRecord, "tamrix_layout_rect": tr.LayoutRect,
                   "tamrix_layout_options": tr._LayoutOptions,
                   "tamrix_layout_result": tr._LayoutResult}
        names = {"is_group": "group"}
        sizes = dict(re.findall(r"sizeof\((tamrix_layout_\w+)\) == (\d+)", text))
        offsets = re.findall(r"offsetof\((tamrix_layout_\w+), (\w+)\) == (\d+)", text)
        self.assertEqual(set(sizes), set(structs))
        for struct_name, record in structs.items():
            with self.subTest(struct_name):
                self.assertEqual(ctypes.sizeof(record), int(sizes[struct_name]))
                fields = [(names.get(f, f), int(at)) for s, f, at in offsets if s == struct_name]
                self.assertEqual([f for f, _ in fields], [f[0] for f in record._fields_])
                for field, at in fields:
                    self.assertEqual(getattr(record, field).offset, at, field)

    def test_treemap_is_the_layout_drawn(self):
        nodes = random_tree(3, 2000)
        laid_out = tr.layout(nodes, 320, 240, frames=False, ridge_height=0.2)
        self.assertEqual(len(laid_out.outlines), 0)
        self.assertEqual(tr.treemap(nodes, 320, 240, 0.3, frames=False, ridge_height=0.2),
                         tr.render_scene(laid_out.tiles, laid_out.outlines, 320, 240, 0.3))
        for t, n in zip(laid_out.tiles, laid_out.tile_nodes):
            r = laid_out.rects[n]
            self.assertEqual((r.x0, r.y0, r.x1, r.y1), (t.x0, t.y0, t.x1, t.y1))

    def test_nodes_in_every_form_lay_out_alike(self):
        tuples = random_tree(9, 500)
        records = (tr.NodeRecord * len(tuples))()
        for r, (w, p, c, g) in zip(records, tuples):
            r.weight, r.parent, r.color[:], r.group = w, p, c, g
        forms = [tuples, [tr.Node(*n) for n in tuples], records, bytes(records)]
        if np is not None:
            forms.append(np.frombuffer(bytes(records), dtype=tr.NODE_DTYPE))
        want = tr.layout(tuples, 300, 200)
        self.assertGreater(len(want.tiles), 50)
        for form in forms:
            with self.subTest(type(form).__name__):
                got = tr.layout(form, 300, 200)
                self.assertEqual(bytes(got.tiles), bytes(want.tiles))
                self.assertEqual(bytes(got.rects), bytes(want.rects))

    def test_refusals_name_the_argument_or_the_node(self):
        root = (0, -1, (0, 0, 0), True)
        cases = [
            (lambda: tr.layout(42, 10, 10), TypeError, r"^nodes must be"),
            (lambda: tr.layout([root, (1, 0, (1, 2), False)], 10, 10), ValueError,
             r"nodes\[1\]\.color must have three"),
            (lambda: tr.layout([root, (1, 0.5, (1, 2, 3), False)], 10, 10), TypeError,
             r"nodes\[1\]\.parent must be an integer"),
            (lambda: tr.layout([root, (1, 0, (1, 2, 3), 1)], 10, 10), TypeError,
             r"nodes\[1\]\.group must be a bool"),
            (lambda: tr.layout([root, ("1", 0, (1, 2, 3), False)], 10, 10), TypeError,
             r"nodes\[1\]\.weight must be a real number"),
            (lambda: tr.layout([root], -1, 10), ValueError, r"^width is -1"),
            (lambda: tr.layout([root], 10, 10, order="random"), ValueError, r"^order"),
            (lambda: tr.layout([root], 10, 10, order=[]), TypeError,
             r"^order must be 'largest-first' or 'as-given', not list"),
            (lambda: tr.layout([root], 10, 10, frames=1), TypeError, r"^frames must be a bool"),
            (lambda: tr.layout([root], 10, 10, rect=(0, 0, math.nan, 1)), ValueError,
             r"rectangle is not finite"),
            (lambda: tr.layout([root], 10, 10, ridge_height=INF), ValueError, r"ridge height"),
            (lambda: tr.layout([root], 10, 10, header_height=-1), ValueError,
             r"^header_height is -1"),
            (lambda: tr.layout([root], 10, 10, header_height=2.5), TypeError,
             r"^header_height must be an integer"),
            (lambda: tr.treemap([root], 0, 10), ValueError, r"^width"),
            (lambda: tr.treemap([root], 0, 0), ValueError, r"^width 0"),
            (lambda: tr.treemap([root], 10, 0), ValueError, r"^height 0"),
            (lambda: tr.layout([root, (1, 0, (1, 2, 3), False)], 10, 10, ridge_height=1e307),
             ValueError, r"^nodes\[1\]: a tile's cushion would be infinite"),
            (lambda: tr.layout([root], 10, 10, inherited_slope_limit=-1), ValueError,
             r"slope limit"),
            (lambda: tr.layout([root], 10, 10, inherited_slope_limit="0.3"), TypeError,
             r"^inherited_slope_limit must be a real number"),
            (lambda: tr.treemap([root], 10, 10, colour=1), TypeError, r"colour"),
            # What only the library can tell, with the node at fault.
            (lambda: tr.layout([root, (NAN, 0, (1, 2, 3), False)], 10, 10), ValueError,
             r"^nodes\[1\]: a node's weight is NaN"),
            (lambda: tr.layout([root, (1, 1, (1, 2, 3), False)], 10, 10), ValueError,
             r"^nodes\[1\]: a node's parent is not an earlier group"),
            (lambda: tr.layout([root, (1.7e308, 0, (1, 2, 3), False),
                                (1.7e308, 0, (1, 2, 3), False)], 10, 10), ValueError,
             r"^nodes\[0\]: a group's weights add up"),
        ]
        for call, error, message in cases:
            with self.subTest(message):
                with self.assertRaisesRegex(error, message):
                    call()

    def test_arguments_are_checked_before_the_library_is_loaded(self):
        # With no layout library to be had, a wrong argument is still the
        # error: nothing of the library is loaded or called before the checks.
        script = textwrap.dedent("""
            import tamrix_renderer as tr
            root = (0, -1, (0, 0, 0), True)
            for call in (lambda: tr.layout(42, 10, 10),
                         lambda: tr.layout([root], 10, 10, rect="abcd"),
                         lambda: tr.layout([root], 10, 10, ridge_falloff="0.8"),
                         lambda: tr.layout([root], 10, 10, min_leaf_size=2**40)):
                try:
                    call()
                except Exception as e:
                    print(type(e).__name__)
            """)
        env = dict(os.environ, TAMRIX_LAYOUT_LIBRARY="/nonexistent/libtamrix_layout.so")
        out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                             env=env, cwd=os.path.dirname(os.path.abspath(tr.__file__)),
                             check=True)
        self.assertEqual(out.stdout.split(), ["TypeError", "TypeError", "TypeError", "ValueError"])

    def test_the_layout_loads_without_the_renderer(self):
        # The layout needs nothing of the renderer: where the renderer
        # cannot be loaded, the system loader still finds the layout.
        script = textwrap.dedent("""
            import tamrix_renderer as tr
            root = (0, -1, (0, 0, 0), True)
            print(len(tr.layout([root, (1, 0, (1, 2, 3), False)], 10, 10).tiles))
            """)
        beside = os.path.dirname(tr.load()._name)  # empty when found by the loader itself
        env = dict(os.environ, TAMRIX_RENDERER_LIBRARY="/nonexistent/libtamrix_renderer.so",
                   LD_LIBRARY_PATH=beside or os.environ.get("LD_LIBRARY_PATH", ""))
        env.pop("TAMRIX_LAYOUT_LIBRARY", None)
        out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                             env=env, cwd=os.path.dirname(os.path.abspath(tr.__file__)))
        self.assertEqual((out.stdout, out.stderr[-300:]), ("1\n", ""))


class DocumentationTest(unittest.TestCase):
    def test_the_module_example_frames_its_tile(self):
        example = re.search(r"::\n\n((?:    .*\n|\n)+)", tr.__doc__).group(1)
        names = {}
        exec(textwrap.dedent(example), names)
        pixels = names["pixels"]
        for x, y, want in ((0, 0, True), (1, 1, True), (63, 47, True), (62, 46, True),
                           (2, 2, False), (61, 45, False)):
            with self.subTest(x=x, y=y):
                self.assertEqual(pixel(pixels, 64, x, y) == tuple(tr.OUTLINE_PIXEL), want)

    def test_help_lists_only_the_public_names(self):
        text = pydoc.render_doc(tr, renderer=pydoc.plaintext)
        listed = set(re.findall(r"^    (\w+)(?:\(| = )", text, re.M))
        classes = {n for n in tr.__all__ if isinstance(getattr(tr, n), type)}
        self.assertEqual(listed - {"__all__"}, set(tr.__all__) - classes)
        self.assertLessEqual({"Tile", "Outline", "TileRecord", "OutlineRecord", "Node"}, classes)
        for name in classes:
            self.assertIn(f"    class {name}(", text)

    @unittest.skipIf(np is not None, "numpy is installed")
    def test_no_dtypes_without_numpy(self):
        self.assertNotIn("TILE_DTYPE", tr.__all__)
        self.assertFalse(hasattr(tr, "TILE_DTYPE"))

    @needs_numpy
    def test_dtypes_with_numpy(self):
        self.assertEqual((tr.TILE_DTYPE.itemsize, tr.OUTLINE_DTYPE.itemsize), (72, 40))
        self.assertEqual(tr.NODE_DTYPE.itemsize, 16)
        self.assertIn("TILE_DTYPE", dir(tr))
        self.assertIn("OUTLINE_DTYPE", tr.__all__)


if __name__ == "__main__":
    unittest.main()
