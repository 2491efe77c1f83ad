# SPDX-License-Identifier: MIT
"""Python binding of the tamrix_renderer library, standard library only.

The library draws lit cushion tiles and dark outline frames into a 32-bit
pixel buffer; the host (this module's caller) does all layout. Install it
with ``pip install bindings/python`` (offline: it needs nothing but pip), or
drop this file next to your program, and::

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

Arguments are checked before the library is called: a wrong type raises
``TypeError`` and a wrong value ``ValueError``, each naming the parameter
(``tiles[3].color``, ``width``, ``pixels``). Integers may be anything with
``__index__`` (numpy integers too) but not ``bool`` or floats; ``pixels``
must be writable and C-contiguous. A call the library refuses raises
``ValueError`` with the reason, and nothing has been written to the buffer.
"""

import ctypes
import ctypes.util
import dataclasses
import numbers
import operator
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


def _int(name: str, value: Any) -> int:
    # Anything that is an integer by __index__ (int, numpy integers), but not
    # a bool, which is far more likely a mistake than a size.
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None


def _real(name: str, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(value)


def _fields(name: str, item: Any, names: Sequence[str]):
    if isinstance(item, (tuple, list)):
        if len(item) != len(names):
            raise ValueError(f"{name} has {len(item)} values, expected {len(names)} "
                             f"({', '.join(names)})")
        return item
    try:
        return [getattr(item, n) for n in names]
    except AttributeError:
        raise TypeError(f"{name} must be a tuple ({', '.join(names)}) or an object with "
                        f"those attributes, not {type(item).__name__}") from None


def _records(name: str, items: Optional[Iterable[Any]]):
    if items is None:
        return []
    if isinstance(items, (str, bytes)):
        raise TypeError(f"{name} must be an iterable of records, not {type(items).__name__}")
    try:
        items = list(items)
    except TypeError:
        raise TypeError(f"{name} must be an iterable of records, "
                        f"not {type(items).__name__}") from None
    if len(items) > _INT32_MAX:
        raise ValueError(f"{name}: more records than the library accepts in one call")
    return items


def _sequence(name: str, value: Any, what: str) -> int:
    # Any sized, indexable value (tuple, list, bytes, a numpy array), not text.
    if isinstance(value, str) or not hasattr(value, "__getitem__"):
        raise TypeError(f"{name} must be {what}, not {type(value).__name__}")
    try:
        return len(value)
    except TypeError:
        raise TypeError(f"{name} must be {what}, not {type(value).__name__}") from None


def _color(name: str, color: Any):
    if _sequence(name, color, "three integers") != 3:
        raise ValueError(f"{name} must have three bytes, not {len(color)}")
    out = []
    for k in range(3):
        byte = _int(f"{name}[{k}]", color[k])
        if not 0 <= byte <= 255:
            raise ValueError(f"{name}[{k}] is {byte}, outside 0..255")
        out.append(byte)
    return out


def _tile_array(tiles: Optional[Iterable[Any]]):
    tiles = _records("tiles", tiles)
    if not tiles:
        return None, 0
    arr = (TileRecord * len(tiles))()
    for i, (rec, item) in enumerate(zip(arr, tiles)):
        if isinstance(item, TileRecord):
            ctypes.pointer(rec)[0] = item
            continue
        values = _fields(f"tiles[{i}]", item, _TILE_FIELDS)
        for field, value in zip(_TILE_FIELDS[:8], values[:8]):
            setattr(rec, field, _real(f"tiles[{i}].{field}", value))
        rec.color[:] = _color(f"tiles[{i}].color", values[8])
    return arr, len(tiles)


def _outline_array(outlines: Optional[Iterable[Any]]):
    outlines = _records("outlines", outlines)
    if not outlines:
        return None, 0
    arr = (OutlineRecord * len(outlines))()
    for i, (rec, item) in enumerate(zip(arr, outlines)):
        if isinstance(item, OutlineRecord):
            ctypes.pointer(rec)[0] = item
            continue
        values = _fields(f"outlines[{i}]", item, _OUTLINE_FIELDS)
        for field, value in zip(_OUTLINE_FIELDS[:4], values[:4]):
            setattr(rec, field, _real(f"outlines[{i}].{field}", value))
        level = _int(f"outlines[{i}].level", values[4])
        if not -2**31 <= level <= _INT32_MAX:
            raise ValueError(f"outlines[{i}].level {level} does not fit 32 bits")
        rec.level = level
    return arr, len(outlines)


def _check_canvas(width: Any, height: Any):
    # The library's own checks, in its order, with the reason spelled out.
    width, height = _int("width", width), _int("height", height)
    if height <= 0 or height > _INT32_MAX:
        raise ValueError(f"height {height} must be from 1 to {_INT32_MAX}")
    if width <= 0 or width > _INT32_MAX:
        raise ValueError(f"width {width} must be from 1 to {_INT32_MAX}")
    return width, height


def _check_region(region: Any, width: int, height: int):
    if _sequence("region", region, "four integers (x, y, width, height)") != 4:
        raise ValueError(f"region must be four integers (x, y, width, height), "
                         f"not {len(region)}")
    x, y, w, h = (_int(f"region[{k}]", v) for k, v in enumerate(region))
    if w < 0 or h < 0:
        raise ValueError(f"region size {w}x{h} must not be negative")
    if x < 0 or y < 0 or x + w > width or y + h > height:
        raise ValueError(f"region {w}x{h} at ({x}, {y}) is not inside the "
                         f"{width}x{height} canvas")
    return x, y, w, h


def _buffer(pixels: Any, width: int, height: int):
    """A ctypes array over a writable buffer (bytearray and the like), sharing
    its memory, and its length. Keep the array alive for the whole call."""
    try:
        view = memoryview(pixels)
    except TypeError:
        raise TypeError(f"pixels must be a writable buffer (a bytearray, say), "
                        f"not {type(pixels).__name__}") from None
    if view.readonly:
        raise ValueError("pixels: the buffer is read-only")
    # Before the cast, which accepts only C-contiguous buffers.
    if not view.c_contiguous:
        raise ValueError("pixels: the buffer must be C-contiguous (no strides, row-major)")
    view = view.cast("B")
    need = width * height * 4
    if view.nbytes < need:
        raise ValueError(f"pixels: a {width}x{height} canvas needs {need} bytes, "
                         f"the buffer has {view.nbytes}")
    return (ctypes.c_uint8 * view.nbytes).from_buffer(view), view.nbytes


def _call(fn, tiles, outlines, width, height, ambient, show_outlines, pixels, region=None):
    width, height = _check_canvas(width, height)
    buf, length = _buffer(pixels, width, height)
    extra = () if region is None else _check_region(region, width, height)
    ambient = _real("ambient", ambient)
    if not isinstance(show_outlines, bool):
        show_outlines = _int("show_outlines", show_outlines) != 0
    tile_arr, tile_count = _tile_array(tiles)
    outline_arr, outline_count = _outline_array(outlines)
    ok = fn(tile_arr, tile_count, outline_arr, outline_count, width, height,
            ambient, 1 if show_outlines else 0, buf, length, *extra)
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
    width, height = _check_canvas(width, height)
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
    _call(load().tamrix_render_scene_region, tiles, outlines, width, height, ambient,
          show_outlines, pixels, region)
    return pixels


def render_overlay_region(pixels, tiles: Optional[Iterable[Any]],
                          outlines: Optional[Iterable[Any]], width: int, height: int,
                          region: Sequence[int], ambient: float = 0.2,
                          show_outlines: bool = True):
    """Like :func:`render_overlay`, but writes only inside ``region``.

    The same rules as :func:`render_scene_region`. Returns ``pixels``.
    """
    _call(load().tamrix_render_overlay_region, tiles, outlines, width, height, ambient,
          show_outlines, pixels, region)
    return pixels
