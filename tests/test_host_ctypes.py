# SPDX-License-Identifier: MIT
"""Loads the built shared library by path, as a foreign host would, and
draws through it using nothing but ctypes.

usage: test_host_ctypes.py LIBRARY_PATH EXPECTED_VERSION
"""
import ctypes
import sys
import unittest

LIBRARY, VERSION = sys.argv[1], sys.argv[2]


class Tile(ctypes.Structure):
    _fields_ = [
        ("x0", ctypes.c_double), ("y0", ctypes.c_double),
        ("x1", ctypes.c_double), ("y1", ctypes.c_double),
        ("quad_x", ctypes.c_double), ("lin_x", ctypes.c_double),
        ("quad_y", ctypes.c_double), ("lin_y", ctypes.c_double),
        ("color", ctypes.c_uint8 * 3), ("pad0", ctypes.c_uint8),
        ("pad1", ctypes.c_uint8 * 4),
    ]


class Outline(ctypes.Structure):
    _fields_ = [
        ("x0", ctypes.c_double), ("y0", ctypes.c_double),
        ("x1", ctypes.c_double), ("y1", ctypes.c_double),
        ("level", ctypes.c_int32), ("pad0", ctypes.c_uint8 * 4),
    ]


lib = ctypes.CDLL(LIBRARY)
RENDER_ARGS = [ctypes.POINTER(Tile), ctypes.c_int32, ctypes.POINTER(Outline), ctypes.c_int32,
               ctypes.c_int32, ctypes.c_int32, ctypes.c_double, ctypes.c_int32,
               ctypes.POINTER(ctypes.c_uint8), ctypes.c_uint64]
for name in ("tamrix_render_scene", "tamrix_render_overlay"):
    fn = getattr(lib, name)
    fn.argtypes = RENDER_ARGS
    fn.restype = ctypes.c_bool
lib.tamrix_renderer_version.argtypes = []
lib.tamrix_renderer_version.restype = ctypes.c_char_p


def tiles(*items):
    arr = (Tile * len(items))()
    for t, (x0, y0, x1, y1, color) in zip(arr, items):
        t.x0, t.y0, t.x1, t.y1 = x0, y0, x1, y1
        t.color[:] = color
    return arr


def outlines(*items):
    arr = (Outline * len(items))()
    for o, (x0, y0, x1, y1, level) in zip(arr, items):
        o.x0, o.y0, o.x1, o.y1, o.level = x0, y0, x1, y1, level
    return arr


def pixel(buf, width, x, y):
    i = (y * width + x) * 4
    return tuple(buf[i:i + 4])


class Host(unittest.TestCase):
    def test_record_sizes(self):
        self.assertEqual(ctypes.sizeof(Tile), 72)
        self.assertEqual(ctypes.sizeof(Outline), 40)

    def test_version(self):
        self.assertEqual(lib.tamrix_renderer_version().decode(), VERSION)

    def test_scene(self):
        w, h = 6, 4
        buf = (ctypes.c_uint8 * (w * h * 4 + 8))(*([0x11] * (w * h * 4 + 8)))
        t = tiles((0, 0, 1, 1, (200, 100, 50)))
        o = outlines((0, 0, 6, 4, 2))
        self.assertTrue(lib.tamrix_render_scene(t, 1, o, 1, w, h, 0.2, 1, buf, w * h * 4))
        self.assertEqual(pixel(buf, w, 0, 0), (231, 131, 81, 255))   # the flat tile
        self.assertEqual(pixel(buf, w, 5, 0), (0x0F, 0x0F, 0x1A, 0xFF))  # the frame
        self.assertEqual(pixel(buf, w, 2, 2), (0x2E, 0x1A, 0x1A, 0xFF))  # background
        self.assertEqual(list(buf[w * h * 4:]), [0x11] * 8)            # past the canvas

    def test_overlay(self):
        w, h = 3, 2
        buf = (ctypes.c_uint8 * (w * h * 4))(*([0x42] * (w * h * 4)))
        t = tiles((1, 0, 2, 1, (128, 128, 128)))
        self.assertTrue(lib.tamrix_render_overlay(t, 1, None, 0, w, h, 1.0, 0, buf, len(buf)))
        self.assertEqual(pixel(buf, w, 1, 0), (178, 178, 178, 255))
        self.assertEqual(pixel(buf, w, 0, 0), (0x42,) * 4)

    def test_refused(self):
        buf = (ctypes.c_uint8 * 23)(*([7] * 23))
        result = lib.tamrix_render_scene(None, 0, None, 0, 3, 2, 0.2, 1, buf, 23)
        self.assertIs(result, False)
        self.assertEqual(list(buf), [7] * 23)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
