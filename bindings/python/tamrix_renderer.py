# SPDX-License-Identifier: MIT
"""Python binding of the tamrix_renderer library, standard library only.

The library draws lit cushion tiles and dark outline frames into a 32-bit
pixel buffer; the host (this module's caller) does all layout. Install it
with ``pip install bindings/python`` (offline: it needs nothing but pip), or
drop this file next to your program, and::

    import tamrix_renderer as tr

    outlines = [(0, 0, 64, 48, 0)]      # a two-pixel frame around the canvas
    tiles = [(2, 2, 62, 46, -0.01, 0.64, -0.02, 0.96, (200, 100, 50))]  # inside it
    pixels = tr.render_scene(tiles, outlines, 64, 48, ambient=0.2)

``pixels`` is a ``bytearray`` of width * height * 4 bytes, row 0 first; each
pixel is three colour bytes in the order of the tile colours you passed,
then 0xFF. The background is the bytes 2E 1A 1A FF and frames are
0F 0F 1A FF, which read as blue, green, red, alpha in the usual
little-endian 0xAARRGGBB layout.

Records
-------

A tile is a tuple ``(x0, y0, x1, y1, quad_x, lin_x, quad_y, lin_y, color)``
or any object (a dataclass, say) with those attributes; ``color`` is three
integers 0..255. The cushion height over the tile is
``quad_x*x*x + lin_x*x + quad_y*y*y + lin_y*y`` in canvas coordinates. An
outline is ``(x0, y0, x1, y1, level)`` or an object with those attributes;
level 0 or 1 gives a two-pixel frame, 2 or more a one-pixel frame. Edges
are in canvas pixels, right and bottom edges exclusive. Outlines are drawn
first and tiles over them, so keep each tile inside its frame.

Records already in the library's layout (72 bytes a tile, 40 an outline)
go to the library as they are, after one check of their format and length:

- a ctypes array of :class:`TileRecord` or :class:`OutlineRecord`;
- a numpy array of dtype ``TILE_DTYPE`` or ``OUTLINE_DTYPE`` (these two
  names exist when numpy is installed; numpy is imported only when you ask
  for them);
- any other C-contiguous buffer of such records, or of plain bytes
  (``bytes``, ``bytearray``, ``mmap``) holding whole records.

Writable buffers, numpy arrays and ``bytes`` are read in place; other
read-only buffers, and records not on an 8-byte boundary, are copied once.
A buffer of any other structure (a float64 array, a numpy array of another
dtype) is refused. Given this way, 100,000 tiles cost what the library call
alone costs (measured: 1.00 times); as tuples, checking and packing them
takes some 20 times as long as drawing them.

Pixels
------

``pixels`` (for the functions that draw into your buffer) is any writable,
C-contiguous buffer of at least width * height * 4 bytes: a ``bytearray``,
``array.array('B')``, a writable ``memoryview``, a ctypes array, a numpy
array. Its items must be single bytes (format ``B``, ``b`` or ``c``) or
whole 32-bit pixels (format ``I`` or ``L`` of 4 bytes, such as
``numpy.uint32`` or ``array.array('I')``), whose value then reads as
0xAARRGGBB on a little-endian machine. Bytes past width * height * 4 are
left alone.

Finding the library, first match wins:

1. the ``path`` given to :func:`load` (call it before anything else);
2. the environment variable ``TAMRIX_RENDERER_LIBRARY``, a file path;
3. the system loader: ``libtamrix_renderer.so.2`` and similar names, as
   found through ``LD_LIBRARY_PATH``, the loader cache and so on.

:func:`render_overlay` draws over a buffer you already have, and
:func:`render_scene_region` / :func:`render_overlay_region` redraw one
rectangle of it (for partial updates, or to split a frame over threads).

Errors
------

Every argument is checked before the library is called, and each error
names the argument (``tiles[3].color``, ``width``, ``pixels``):

- ``TypeError`` for an argument of the wrong kind: a string for a number, a
  ``bool`` or a float for an integer, a read-only, strided or float buffer
  for ``pixels``, records of another layout;
- ``ValueError`` for a value out of range: a size below 1 or past
  2**31 - 1, a colour byte of 256, a number too large for a double, a
  buffer too short for the canvas, a region outside it;
- ``MemoryError``, with the size, when the new canvas of
  :func:`render_scene` cannot be allocated.

Integers may be anything with ``__index__`` (numpy integers too). A call
that raises has written nothing to the buffer.
"""

import ctypes
import ctypes.util
import dataclasses
import importlib.util
import numbers
import operator
import os
import struct
import sys
import types
from typing import Any, Iterable, Optional, Sequence, Tuple

# The numpy dtypes are offered only where numpy is installed (importing it
# is left until they are first used).
_HAS_NUMPY = importlib.util.find_spec("numpy") is not None
_NUMPY_NAMES = ("TILE_DTYPE", "OUTLINE_DTYPE")

__all__ = [
    "Tile", "Outline", "TileRecord", "OutlineRecord", "load", "version",
    "render_scene", "render_overlay", "render_scene_region", "render_overlay_region",
    "BACKGROUND_PIXEL", "OUTLINE_PIXEL",
] + (list(_NUMPY_NAMES) if _HAS_NUMPY else [])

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
_INT32_MIN, _INT32_MAX = -2**31, 2**31 - 1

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


# Argument checks, shared by every function: each names the argument.

def _int(name: str, value: Any) -> int:
    # Anything that is an integer by __index__ (int, numpy integers), but not
    # a bool, which is far more likely a mistake than a size.
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None


def _int_in(name: str, value: Any, lo: int, hi: int) -> int:
    value = _int(name, value)
    if not lo <= value <= hi:
        raise ValueError(f"{name} is {value}, outside {lo}..{hi}")
    return value


def _real(name: str, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    try:
        return float(value)
    except OverflowError:
        raise ValueError(f"{name} is too large for a 64-bit float") from None


def _sequence(name: str, value: Any, what: str) -> int:
    # Any sized, indexable value (tuple, list, bytes, a numpy array), not text.
    if isinstance(value, str) or not hasattr(value, "__getitem__"):
        raise TypeError(f"{name} must be {what}, not {type(value).__name__}")
    try:
        return len(value)
    except TypeError:
        raise TypeError(f"{name} must be {what}, not {type(value).__name__}") from None


def _item_code(view: memoryview) -> str:
    # The struct code of a buffer's items, without its byte-order mark.
    fmt = view.format
    return fmt[1:] if fmt[:1] in ("@", "=", "<", ">", "!") else fmt


_BYTE_CODES = ("B", "b", "c")


def _layout_key(fmt: str) -> str:
    # A buffer format with the marks of native or little-endian order taken
    # out, which name the same layout here (the records are little-endian).
    # Alignment is checked on the address itself.
    return fmt.translate(_SAME_ORDER) if sys.byteorder == "little" else fmt


_SAME_ORDER = str.maketrans("", "", "@=<")


def _describe_format(view: memoryview) -> str:
    fmt = view.format if len(view.format) <= 40 else view.format[:37] + "..."
    return f"format {fmt!r} ({view.itemsize}-byte items)"


# Records: one description per kind, and one function that turns whatever a
# caller passes into a pointer the library can read.

class _RecordKind:
    """How one kind of record is checked and laid out."""

    def __init__(self, what, record, fields, values, layout, dtype_spec):
        self.what = what                # the argument's name: "tiles"
        self.record = record            # the ctypes record
        self.size = ctypes.sizeof(record)
        self.getter = operator.attrgetter(*fields)
        self.values = values            # (where, item) -> checked values, in layout order
        self.layout = struct.Struct(layout)
        self.dtype_spec = {"names": list(fields), "formats": dtype_spec[0],
                           "offsets": dtype_spec[1], "itemsize": self.size}
        self.dtype = None               # the numpy dtype, made on first use
        self.dtype_name = what[:-1].upper() + "_DTYPE"
        # The buffer layouts of a ctypes array of the record, and of a numpy
        # array of its dtype once numpy is loaded.
        self.layouts = {_layout_key(memoryview((record * 1)()).format)}

    def numpy_dtype(self, np):
        if self.dtype is None:
            self.dtype = np.dtype(self.dtype_spec, align=True)
            self.layouts.add(_layout_key(memoryview(np.zeros(1, self.dtype)).format))
        return self.dtype


def _fields_of(where: str, item: Any, names: Sequence[str]):
    if isinstance(item, (tuple, list)):
        if len(item) != len(names):
            raise ValueError(f"{where} has {len(item)} values, expected {len(names)} "
                             f"({', '.join(names)})")
        return item
    try:
        return [getattr(item, n) for n in names]
    except AttributeError:
        raise TypeError(f"{where} must be a tuple ({', '.join(names)}) or an object with "
                        f"those attributes, not {type(item).__name__}") from None


def _tile_values(where: str, item: Any):
    if isinstance(item, TileRecord):
        return (item.x0, item.y0, item.x1, item.y1, item.quad_x, item.lin_x, item.quad_y,
                item.lin_y, *item.color)
    values = _fields_of(where, item, _TILE_FIELDS)
    reals = [_real(f"{where}.{f}", v) for f, v in zip(_TILE_FIELDS[:8], values[:8])]
    name = f"{where}.color"
    if _sequence(name, values[8], "three integers") != 3:
        raise ValueError(f"{name} must have three bytes, not {len(values[8])}")
    return (*reals, *(_int_in(f"{name}[{k}]", values[8][k], 0, 255) for k in range(3)))


def _outline_values(where: str, item: Any):
    if isinstance(item, OutlineRecord):
        return (item.x0, item.y0, item.x1, item.y1, item.level)
    values = _fields_of(where, item, _OUTLINE_FIELDS)
    reals = [_real(f"{where}.{f}", v) for f, v in zip(_OUTLINE_FIELDS[:4], values[:4])]
    return (*reals, _int_in(f"{where}.level", values[4], _INT32_MIN, _INT32_MAX))


_TILES = _RecordKind("tiles", TileRecord, _TILE_FIELDS, _tile_values, "<8d3B5x",
                     (["<f8"] * 8 + [("u1", (3,))], [0, 8, 16, 24, 32, 40, 48, 56, 64]))
_OUTLINES = _RecordKind("outlines", OutlineRecord, _OUTLINE_FIELDS, _outline_values, "<4di4x",
                        (["<f8"] * 4 + ["<i4"], [0, 8, 16, 24, 32]))
_PLAIN = frozenset((int, float))


def _pack(kind: _RecordKind, items: list, out) -> None:
    # The common case, tuples or objects of plain ints and floats, is packed
    # by struct, which checks the ranges; anything else, and every error,
    # goes through the full checks, which say what is wrong.
    pack = kind.layout.pack_into
    getter = kind.getter
    tile = kind is _TILES
    at = 0
    for i, item in enumerate(items):
        try:
            v = item if type(item) in (tuple, list) else getter(item)
            if tile:
                x0, y0, x1, y1, qx, lx, qy, ly, (c0, c1, c2) = v
                if (type(x0) in _PLAIN and type(y0) in _PLAIN and type(x1) in _PLAIN
                        and type(y1) in _PLAIN and type(qx) in _PLAIN and type(lx) in _PLAIN
                        and type(qy) in _PLAIN and type(ly) in _PLAIN and type(c0) is int
                        and type(c1) is int and type(c2) is int):
                    pack(out, at, x0, y0, x1, y1, qx, lx, qy, ly, c0, c1, c2)
                    at += 72
                    continue
            else:
                x0, y0, x1, y1, level = v
                if (type(x0) in _PLAIN and type(y0) in _PLAIN and type(x1) in _PLAIN
                        and type(y1) in _PLAIN and type(level) is int):
                    pack(out, at, x0, y0, x1, y1, level)
                    at += 40
                    continue
        except Exception:  # the full checks below raise the right error
            pass
        pack(out, at, *kind.values(f"{kind.what}[{i}]", item))
        at += kind.size


def _records(kind: _RecordKind, items: Any):
    """The records as the library's pointer argument and their count.

    Keep the first value alive for the whole call: it owns or holds the
    memory the pointer points to.
    """
    if items is None:
        return None, 0
    what = kind.what
    if isinstance(items, ctypes.Array) and items._type_ is kind.record:
        return items, _count(kind, len(items))
    np = sys.modules.get("numpy")
    if np is not None and isinstance(items, np.ndarray) and items.dtype.names is not None:
        if items.dtype != kind.numpy_dtype(np):
            raise TypeError(f"{what}: a numpy array of dtype {items.dtype} is not in the "
                            f"library's record layout; use tamrix_renderer.{kind.dtype_name}")
        # In place, even when read-only: the library only reads records. (The
        # address itself is checked, since a dtype equal to ours but made
        # without align=True lets numpy call any address aligned.)
        if items.flags.c_contiguous and items.ctypes.data % 8 == 0:
            count = _count(kind, items.size)
            pointer = ctypes.POINTER(kind.record)
            return (items.ctypes.data_as(pointer) if count else None), count
    if isinstance(items, str):
        raise TypeError(f"{what} must be records, not str")
    try:
        view = memoryview(items)
    except TypeError:
        view = None
    if view is not None and view.format != "O":
        return _record_buffer(kind, items, view)
    # A sequence of records (a numpy object array among them).
    try:
        items = list(items)
    except TypeError:
        raise TypeError(f"{what} must be an iterable of records or a buffer of them, "
                        f"not {type(items).__name__}") from None
    count = _count(kind, len(items))
    if not count:
        return None, 0
    out = _allocate(f"{count} {what}", count * kind.size, kind.record * count)
    _pack(kind, items, out)
    return out, count


def _record_buffer(kind: _RecordKind, items: Any, view: memoryview):
    what, size = kind.what, kind.size
    np = sys.modules.get("numpy")
    if np is not None:
        kind.numpy_dtype(np)  # so that the layout of its arrays is known
    if _layout_key(view.format) in kind.layouts and view.itemsize == size:
        pass
    elif _item_code(view) in _BYTE_CODES and view.itemsize == 1:
        if view.nbytes % size:
            raise ValueError(f"{what} as bytes must be whole {size}-byte records, "
                             f"got {view.nbytes} bytes")
    else:
        raise TypeError(f"{what}: a buffer of {_describe_format(view)} is not in the "
                        f"library's {size}-byte record layout")
    if not view.c_contiguous:
        raise TypeError(f"{what}: the buffer must be C-contiguous")
    count = _count(kind, view.nbytes // size)
    if not count:
        return None, 0
    array = kind.record * count
    flat = view.cast("B") if view.ndim != 1 or view.itemsize != 1 else view
    if type(items) is bytes:
        # bytes hold their data in place, and the library only reads it.
        pointer = ctypes.cast(ctypes.c_char_p(items), ctypes.POINTER(kind.record))
        if ctypes.cast(pointer, ctypes.c_void_p).value % 8 == 0:
            return pointer, count
    elif not view.readonly:
        records = array.from_buffer(flat)
        if ctypes.addressof(records) % 8 == 0:
            return records, count
        del records
    # Read-only, or not on a double's boundary: one copy, which ctypes aligns.
    return array.from_buffer_copy(flat), count


def _count(kind: _RecordKind, count: int) -> int:
    if count > _INT32_MAX:
        raise ValueError(f"{kind.what}: {count} records, more than the library accepts "
                         f"in one call ({_INT32_MAX})")
    return count


def _allocate(what: str, nbytes: int, make):
    try:
        return make()
    except (MemoryError, OverflowError):  # OverflowError: past the address space
        raise MemoryError(f"cannot allocate {what}: {nbytes} bytes "
                          f"({nbytes / 2**30:.1f} GiB)") from None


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


def _pixels(pixels: Any, width: int, height: int):
    """A ctypes array over the caller's buffer, sharing its memory, and its
    length. Keep the array alive for the whole call."""
    try:
        view = memoryview(pixels)
    except TypeError:
        raise TypeError(f"pixels must be a writable buffer (a bytearray, say), "
                        f"not {type(pixels).__name__}") from None
    code = _item_code(view)
    if not (code in _BYTE_CODES and view.itemsize == 1
            or code in ("I", "L") and view.itemsize == 4):
        raise TypeError(f"pixels must hold bytes (format B, b or c) or 32-bit pixels "
                        f"(format I or L of 4 bytes), not {_describe_format(view)}")
    if view.readonly:
        raise TypeError(f"pixels must be a writable buffer; this {type(pixels).__name__} "
                        f"is read-only")
    # Before the cast, which accepts only C-contiguous buffers.
    if not view.c_contiguous:
        raise TypeError("pixels must be C-contiguous (no strides, row-major)")
    need = width * height * 4
    if view.nbytes < need:
        raise ValueError(f"pixels: a {width}x{height} canvas needs {need} bytes, "
                         f"the buffer has {view.nbytes}")
    return (ctypes.c_uint8 * view.nbytes).from_buffer(view.cast("B")), view.nbytes


def _call(name, pixels, tiles, outlines, width, height, ambient, show_outlines, region=None):
    # Every check comes before anything is allocated or written.
    width, height = _check_canvas(width, height)
    buf, length = (None, 0) if pixels is None else _pixels(pixels, width, height)
    extra = () if region is None else _check_region(region, width, height)
    ambient = _real("ambient", ambient)
    if not isinstance(show_outlines, bool):
        show_outlines = _int("show_outlines", show_outlines) != 0
    tile_ptr, tile_count = _records(_TILES, tiles)
    outline_ptr, outline_count = _records(_OUTLINES, outlines)
    fn = getattr(load(), name)
    if pixels is None:
        length = width * height * 4
        pixels = _allocate(f"a {width}x{height} canvas", length, lambda: bytearray(length))
        buf = (ctypes.c_uint8 * length).from_buffer(pixels)
    ok = fn(tile_ptr, tile_count, outline_ptr, outline_count, width, height,
            ambient, 1 if show_outlines else 0, buf, length, *extra)
    del buf  # releases the buffer, so that the caller may resize it again
    if not ok:
        raise ValueError("the library refused the call")
    return pixels


def render_scene(tiles: Optional[Iterable[Any]], outlines: Optional[Iterable[Any]],
                 width: int, height: int, ambient: float = 0.2,
                 show_outlines: bool = True) -> bytearray:
    """Renders a whole scene into a new buffer and returns it.

    The canvas is cleared to the background, the outlines are framed (when
    ``show_outlines``), then the tiles are shaded over them; later records
    cover earlier ones. ``ambient`` is the ambient light term, used as given.
    Raises MemoryError when the canvas cannot be allocated.
    """
    return _call("tamrix_render_scene", None, tiles, outlines, width, height, ambient,
                 show_outlines)


def render_overlay(pixels, tiles: Optional[Iterable[Any]],
                   outlines: Optional[Iterable[Any]], width: int, height: int,
                   ambient: float = 0.2, show_outlines: bool = True):
    """Draws outlines and tiles over an existing buffer, in place.

    ``pixels`` is a writable contiguous buffer of bytes or 32-bit pixels (a
    bytearray, a writable memoryview, an array, a numpy array) of at least
    width * height * 4 bytes; bytes past that are left alone. Returns
    ``pixels``.
    """
    return _call("tamrix_render_overlay", pixels, tiles, outlines, width, height, ambient,
                 show_outlines)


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
    return _call("tamrix_render_scene_region", pixels, tiles, outlines, width, height,
                 ambient, show_outlines, region)


def render_overlay_region(pixels, tiles: Optional[Iterable[Any]],
                          outlines: Optional[Iterable[Any]], width: int, height: int,
                          region: Sequence[int], ambient: float = 0.2,
                          show_outlines: bool = True):
    """Like :func:`render_overlay`, but writes only inside ``region``.

    The same rules as :func:`render_scene_region`. Returns ``pixels``.
    """
    return _call("tamrix_render_overlay_region", pixels, tiles, outlines, width, height,
                 ambient, show_outlines, region)


if _HAS_NUMPY:
    class _Module(types.ModuleType):
        # TILE_DTYPE and OUTLINE_DTYPE import numpy the first time one is
        # asked for, not when this module is imported. (Properties of the
        # module's class rather than a module __getattr__, which pydoc would
        # list.)

        @property
        def TILE_DTYPE(self):
            import numpy
            return _TILES.numpy_dtype(numpy)

        @property
        def OUTLINE_DTYPE(self):
            import numpy
            return _OUTLINES.numpy_dtype(numpy)

        def __dir__(self):
            return sorted(set(super().__dir__()) | set(_NUMPY_NAMES))

    # A copy loaded by importlib without an entry in sys.modules has no
    # module object to find here, and goes without the two names.
    _this = sys.modules.get(__name__)
    if _this is not None and _this.__dict__ is globals():
        _this.__class__ = _Module
