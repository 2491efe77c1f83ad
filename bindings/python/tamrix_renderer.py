"""Python binding of the tamrix_renderer library, standard library only.

The library draws lit cushion tiles and dark outline frames into a 32-bit
pixel buffer; the host (this module's caller) does all layout. Drop this
file next to your program and::

    import tamrix_renderer as tr

    tiles = [(0, 0, 64, 48, -0.01, 0.64, -0.02, 0.94, (200, 100, 50))]
    outlines = [(0, 0, 64, 48, 0)]
    pixels = tr.render_scene(tiles, outlines, 64, 48, ambient=0.2)

``pixels`` is a ``bytearray`` of width * height * 4 bytes, row 0 first; each
pixel is three colour bytes in the order of the tile colours you passed,
then 0xFF. The background is the bytes 2E 1A 1A FF and frames are
0F 0F 1A FF, which read as blue, green, red, alpha in the usual
little-endian 0xAARRGGBB layout.

A tile is a tuple ``(x0, y0, x1, y1, quad_x, lin_x, quad_y, lin_y, color)``
or any object (a dataclass, say) with those attributes; ``color`` is three
integers 0..255. The cushion height over the tile is
``quad_x*x*x + lin_x*x + quad_y*y*y + lin_y*y`` in canvas coordinates. An
outline is ``(x0, y0, x1, y1, level)`` or an object with those attributes;
level 0 or 1 gives a two-pixel frame, 2 or more a one-pixel frame. Edges
are in canvas pixels, right and bottom edges exclusive.

Finding the library, first match wins:

1. the ``path`` given to :func:`load` (call it before anything else);
2. the environment variable ``TAMRIX_RENDERER_LIBRARY``, a file path;
3. the system loader: ``libtamrix_renderer.so.2`` and similar names, as
   found through ``LD_LIBRARY_PATH``, the loader cache and so on.

:func:`render_overlay` draws over a buffer you already have, and
:func:`render_scene_region` / :func:`render_overlay_region` redraw one
rectangle of it (for partial updates, or to split a frame over threads).

A call the library refuses raises ``ValueError`` with the reason, and
nothing has been written to the buffer.
"""

import ctypes
import ctypes.util
import dataclasses
import os
import sys
from typing import Any, Iterable, Optional, Sequence, Tuple

__all__ = [
    "Tile", "Outline", "TileRecord", "OutlineRecord", "load", "version",
    "render_scene", "render_overlay", "render_scene_region", "render_overlay_region",
    "BACKGROUND_PIXEL", "OUTLINE_PIXEL",
]

MAJOR_VERSION = 2
ENV_VAR = "TAMRIX_RENDERER_LIBRARY"
BACKGROUND_PIXEL = bytes((0x2E, 0x1A, 0x1A, 0xFF))
OUTLINE_PIXEL = bytes((0x0F, 0x0F, 0x1A, 0xFF))


class TileRecord(ctypes.Structure):
    """The library's 72-byte tile record."""
    _fields_ = [
        ("x0", ctypes.c_double), ("y0", ctypes.c_double),
        ("x1", ctypes.c_double), ("y1", ctypes.c_double),
        ("quad_x", ctypes.c_double), ("lin_x", ctypes.c_double),
        ("quad_y", ctypes.c_double), ("lin_y", ctypes.c_double),
        ("color", ctypes.c_uint8 * 3), ("_pad", ctypes.c_uint8 * 5),
    ]


class OutlineRecord(ctypes.Structure):
    """The library's 40-byte outline record."""
    _fields_ = [
        ("x0", ctypes.c_double), ("y0", ctypes.c_double),
        ("x1", ctypes.c_double), ("y1", ctypes.c_double),
        ("level", ctypes.c_int32), ("_pad", ctypes.c_uint8 * 4),
    ]


assert ctypes.sizeof(TileRecord) == 72 and ctypes.sizeof(OutlineRecord) == 40


@dataclasses.dataclass
class Tile:
    """A tile as Python code likes to hold it."""
    x0: float
    y0: float
    x1: float
    y1: float
    quad_x: float = 0.0
    lin_x: float = 0.0
    quad_y: float = 0.0
    lin_y: float = 0.0
    color: Tuple[int, int, int] = (128, 128, 128)


@dataclasses.dataclass
class Outline:
    """An outline as Python code likes to hold it."""
    x0: float
    y0: float
    x1: float
    y1: float
    level: int = 0


_TILE_FIELDS = ("x0", "y0", "x1", "y1", "quad_x", "lin_x", "quad_y", "lin_y", "color")
_OUTLINE_FIELDS = ("x0", "y0", "x1", "y1", "level")
_INT32_MAX = 2**31 - 1

_lib = None


def _candidates():
    if sys.platform == "win32":
        return ["tamrix_renderer.dll", "libtamrix_renderer.dll"]
    if sys.platform == "darwin":
        return [f"libtamrix_renderer.{MAJOR_VERSION}.dylib", "libtamrix_renderer.dylib"]
    return [f"libtamrix_renderer.so.{MAJOR_VERSION}", "libtamrix_renderer.so"]


def _declare(lib):
    args = [ctypes.POINTER(TileRecord), ctypes.c_int32,
            ctypes.POINTER(OutlineRecord), ctypes.c_int32,
            ctypes.c_int32, ctypes.c_int32, ctypes.c_double, ctypes.c_int32,
            ctypes.c_void_p, ctypes.c_uint64]
    for name in ("tamrix_render_scene", "tamrix_render_overlay"):
        f = getattr(lib, name)
        f.argtypes = args
        f.restype = ctypes.c_bool
    for name in ("tamrix_render_scene_region", "tamrix_render_overlay_region"):
        f = getattr(lib, name)
        f.argtypes = args + [ctypes.c_int32] * 4
        f.restype = ctypes.c_bool
    lib.tamrix_renderer_version.argtypes = []
    lib.tamrix_renderer_version.restype = ctypes.c_char_p
    return lib


def load(path: Optional[str] = None):
    """Loads the library (once) and returns the ctypes handle.

    With ``path``, exactly that file is loaded; otherwise the environment
    variable, then the system loader (see the module documentation). Raises
    OSError when nothing can be loaded.
    """
    global _lib
    if path is not None:
        _lib = _declare(ctypes.CDLL(os.fspath(path)))
        return _lib
    if _lib is not None:
        return _lib
    env = os.environ.get(ENV_VAR)
    if env:
        _lib = _declare(ctypes.CDLL(env))
        return _lib
    errors = []
    names = _candidates()
    found = ctypes.util.find_library("tamrix_renderer")
    if found:
        names.append(found)
    for name in names:
        try:
            _lib = _declare(ctypes.CDLL(name))
            return _lib
        except OSError as e:
            errors.append(str(e))
    raise OSError(f"cannot load tamrix_renderer (set {ENV_VAR} to its path): "
                  + "; ".join(errors))


def version() -> str:
    """The library's version string, such as "2.0.35"."""
    return load().tamrix_renderer_version().decode("ascii")


def _fields(item: Any, names: Sequence[str]):
    if isinstance(item, (tuple, list)):
        if len(item) != len(names):
            raise ValueError(f"expected {len(names)} values ({', '.join(names)}), "
                             f"got {len(item)}")
        return item
    return [getattr(item, n) for n in names]


def _tile_array(tiles: Optional[Iterable[Any]]):
    if tiles is None:
        return None, 0
    tiles = list(tiles)
    if len(tiles) > _INT32_MAX:
        raise ValueError("more tiles than the library accepts in one call")
    arr = (TileRecord * len(tiles))()
    for rec, item in zip(arr, tiles):
        if isinstance(item, TileRecord):
            ctypes.pointer(rec)[0] = item
            continue
        x0, y0, x1, y1, qx, lx, qy, ly, color = _fields(item, _TILE_FIELDS)
        rec.x0, rec.y0, rec.x1, rec.y1 = x0, y0, x1, y1
        rec.quad_x, rec.lin_x, rec.quad_y, rec.lin_y = qx, lx, qy, ly
        if len(color) != 3:
            raise ValueError(f"a colour has three bytes, got {len(color)}")
        for k in range(3):
            if not 0 <= color[k] <= 255:
                raise ValueError(f"colour byte {color[k]} is outside 0..255")
            rec.color[k] = color[k]
    return arr, len(tiles)


def _outline_array(outlines: Optional[Iterable[Any]]):
    if outlines is None:
        return None, 0
    outlines = list(outlines)
    if len(outlines) > _INT32_MAX:
        raise ValueError("more outlines than the library accepts in one call")
    arr = (OutlineRecord * len(outlines))()
    for rec, item in zip(arr, outlines):
        if isinstance(item, OutlineRecord):
            ctypes.pointer(rec)[0] = item
            continue
        x0, y0, x1, y1, level = _fields(item, _OUTLINE_FIELDS)
        rec.x0, rec.y0, rec.x1, rec.y1 = x0, y0, x1, y1
        if not -2**31 <= level <= _INT32_MAX:
            raise ValueError(f"outline level {level} does not fit 32 bits")
        rec.level = level
    return arr, len(outlines)


def _check_canvas(width: int, height: int, length: Optional[int] = None):
    # The library's own checks, in its order, with the reason spelled out.
    if not isinstance(width, int) or not isinstance(height, int):
        raise ValueError("width and height must be integers")
    if height <= 0 or height > _INT32_MAX:
        raise ValueError(f"height {height} must be from 1 to {_INT32_MAX}")
    if width <= 0 or width > _INT32_MAX:
        raise ValueError(f"width {width} must be from 1 to {_INT32_MAX}")
    need = width * height * 4
    if length is not None and length < need:
        raise ValueError(f"a {width}x{height} canvas needs {need} bytes, "
                         f"the buffer has {length}")


def _check_region(region, width: int, height: int):
    try:
        x, y, w, h = (int(v) for v in region)
    except (TypeError, ValueError):
        raise ValueError("a region is four integers: x, y, width, height") from None
    if w < 0 or h < 0:
        raise ValueError(f"region size {w}x{h} must not be negative")
    if x < 0 or y < 0 or x + w > width or y + h > height:
        raise ValueError(f"region {w}x{h} at ({x}, {y}) is not inside the "
                         f"{width}x{height} canvas")
    return x, y, w, h


def _buffer(pixels):
    """A ctypes array over a writable buffer (bytearray and the like), sharing
    its memory, and its length. Keep the array alive for the whole call."""
    view = memoryview(pixels)
    if view.readonly:
        raise ValueError("the pixel buffer is read-only")
    if not view.contiguous:
        raise ValueError("the pixel buffer must be contiguous")
    view = view.cast("B")
    if view.nbytes == 0:
        return None, 0
    return (ctypes.c_uint8 * view.nbytes).from_buffer(view), view.nbytes


def _call(fn, tiles, outlines, width, height, ambient, show_outlines, pixels, extra=()):
    _check_canvas(width, height, len(memoryview(pixels).cast("B")))
    tile_arr, tile_count = _tile_array(tiles)
    outline_arr, outline_count = _outline_array(outlines)
    buf, length = _buffer(pixels)
    ok = fn(tile_arr, tile_count, outline_arr, outline_count, width, height,
            float(ambient), 1 if show_outlines else 0, buf, length, *extra)
    del buf  # releases the buffer, so that the caller may resize it again
    if not ok:
        raise ValueError("the library refused the call")


def render_scene(tiles: Optional[Iterable[Any]], outlines: Optional[Iterable[Any]],
                 width: int, height: int, ambient: float = 0.2,
                 show_outlines: bool = True) -> bytearray:
    """Renders a whole scene into a new buffer and returns it.

    The canvas is cleared to the background, the outlines are framed (when
    ``show_outlines``), then the tiles are shaded over them; later records
    cover earlier ones. ``ambient`` is the ambient light term, used as given.
    """
    _check_canvas(width, height)
    pixels = bytearray(width * height * 4)
    _call(load().tamrix_render_scene, tiles, outlines, width, height, ambient,
          show_outlines, pixels)
    return pixels


def render_overlay(pixels, tiles: Optional[Iterable[Any]],
                   outlines: Optional[Iterable[Any]], width: int, height: int,
                   ambient: float = 0.2, show_outlines: bool = True):
    """Draws outlines and tiles over an existing buffer, in place.

    ``pixels`` is any writable contiguous buffer (a bytearray, a writable
    memoryview, an array) of at least width * height * 4 bytes; bytes past
    that are left alone. Returns ``pixels``.
    """
    _call(load().tamrix_render_overlay, tiles, outlines, width, height, ambient,
          show_outlines, pixels)
    return pixels


def render_scene_region(pixels, tiles: Optional[Iterable[Any]],
                        outlines: Optional[Iterable[Any]], width: int, height: int,
                        region: Sequence[int], ambient: float = 0.2,
                        show_outlines: bool = True):
    """Redraws one rectangle of a whole-scene picture, in place.

    ``region`` is ``(x, y, width, height)`` in whole pixels and must lie
    inside the canvas. Every pixel inside it gets exactly the bytes
    :func:`render_scene` would give it; no byte outside it is touched, so
    disjoint regions may be drawn from several threads at once. An empty
    region draws nothing. Returns ``pixels``.
    """
    _check_canvas(width, height, len(memoryview(pixels).cast("B")))
    _call(load().tamrix_render_scene_region, tiles, outlines, width, height, ambient,
          show_outlines, pixels, _check_region(region, width, height))
    return pixels


def render_overlay_region(pixels, tiles: Optional[Iterable[Any]],
                          outlines: Optional[Iterable[Any]], width: int, height: int,
                          region: Sequence[int], ambient: float = 0.2,
                          show_outlines: bool = True):
    """Like :func:`render_overlay`, but writes only inside ``region``.

    The same rules as :func:`render_scene_region`. Returns ``pixels``.
    """
    _check_canvas(width, height, len(memoryview(pixels).cast("B")))
    _call(load().tamrix_render_overlay_region, tiles, outlines, width, height, ambient,
          show_outlines, pixels, _check_region(region, width, height))
    return pixels
