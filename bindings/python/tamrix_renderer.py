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

Drawing a tree
--------------

:func:`layout` lays a tree out with the companion library tamrix_layout
(a squarified treemap, nested by group, with the cushions of every level)
and returns the records for the render functions; :func:`treemap` does
that and draws them, in one call::

    nodes = [tr.Node(0, -1, group=True),            # weight, parent: the root
             tr.Node(300, 0, (220, 140, 40)),
             tr.Node(0, 0, group=True),              # node 2, a directory
             tr.Node(100, 2, (40, 140, 220)), tr.Node(50, 2, (40, 200, 90))]
    pixels = tr.treemap(nodes, 640, 400)

A node is a tuple ``(weight, parent, color, group)`` or an object with
those attributes (:class:`Node`), listed after its parent; node 0 is the
root, with parent -1. A leaf's weight sizes its tile; a group weighs what
its children do. Nodes already in the library's 16-byte layout (a ctypes
array of :class:`NodeRecord`, a numpy array of ``NODE_DTYPE``, bytes) go
to the library as they are. The layout library is found as the renderer
is: the ``path`` given to :func:`load_layout`, the environment variable
``TAMRIX_LAYOUT_LIBRARY``, the directory the renderer was loaded from, then
the system loader. A node the library refuses (a NaN weight, a parent that
is not an earlier group) raises ``ValueError`` naming it, as in
``nodes[3]: a node's weight is NaN, infinite or negative``.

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
_NUMPY_NAMES = ("TILE_DTYPE", "OUTLINE_DTYPE", "NODE_DTYPE")

__all__ = [
    "Tile", "Outline", "TileRecord", "OutlineRecord", "load", "version",
    "render_scene", "render_overlay", "render_scene_region", "render_overlay_region",
    "BACKGROUND_PIXEL", "OUTLINE_PIXEL",
    "Node", "NodeRecord", "LayoutRect", "Layout", "load_layout", "layout", "treemap",
] + (list(_NUMPY_NAMES) if _HAS_NUMPY else [])

MAJOR_VERSION = 2
ENV_VAR = "TAMRIX_RENDERER_LIBRARY"
LAYOUT_ENV_VAR = "TAMRIX_LAYOUT_LIBRARY"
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


def _candidates(library: str = "tamrix_renderer"):
    if sys.platform == "win32":
        return [f"{library}.dll", f"lib{library}.dll"]
    if sys.platform == "darwin":
        return [f"lib{library}.{MAJOR_VERSION}.dylib", f"lib{library}.dylib"]
    return [f"lib{library}.so.{MAJOR_VERSION}", f"lib{library}.so"]


def _open(library: str, env_var: str, declare, path, first=lambda: []):
    # ``path`` exactly; else the file ``env_var`` names; else the first of
    # first() and the library's usual names that loads.
    if path is not None:
        return declare(ctypes.CDLL(os.fspath(path)))
    env = os.environ.get(env_var)
    if env:
        return declare(ctypes.CDLL(env))
    names = first() + _candidates(library)
    found = ctypes.util.find_library(library)
    if found:
        names.append(found)
    errors = []
    for name in names:
        try:
            return declare(ctypes.CDLL(name))
        except OSError as e:
            errors.append(str(e))
    raise OSError(f"cannot load {library} (set {env_var} to its path): " + "; ".join(errors))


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
    if path is None and _lib is not None:
        return _lib
    _lib = _open("tamrix_renderer", ENV_VAR, _declare, path)
    return _lib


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
    tile, node = kind is _TILES, kind is _NODES
    at = 0
    for i, item in enumerate(items):
        try:
            v = item if type(item) in (tuple, list) else getter(item)
            if node:
                w, parent, (c0, c1, c2), group = v
                if (type(w) in _PLAIN and type(parent) is int and type(c0) is int
                        and type(c1) is int and type(c2) is int and type(group) is bool):
                    pack(out, at, w, parent, c0, c1, c2, group)
                    at += 16
                    continue
            elif tile:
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


# ------------------------------------------------------------------ layout

class NodeRecord(ctypes.Structure):
    """The layout library's 16-byte node record."""
    _fields_ = [
        ("weight", ctypes.c_double), ("parent", ctypes.c_int32),
        ("color", ctypes.c_uint8 * 3), ("group", ctypes.c_uint8),
    ]


class LayoutRect(ctypes.Structure):
    """A node's rectangle in whole pixels, [x0, x1) x [y0, y1)."""
    _fields_ = [("x0", ctypes.c_int32), ("y0", ctypes.c_int32),
                ("x1", ctypes.c_int32), ("y1", ctypes.c_int32)]


class _LayoutOptions(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_uint32), ("frames", ctypes.c_int32),
        ("x0", ctypes.c_double), ("y0", ctypes.c_double),
        ("x1", ctypes.c_double), ("y1", ctypes.c_double),
        ("ridge_height", ctypes.c_double), ("ridge_falloff", ctypes.c_double),
        ("order", ctypes.c_int32), ("min_leaf_size", ctypes.c_int32),
        ("header_height", ctypes.c_int32), ("inherited_slope_limit", ctypes.c_double),
    ]


class _LayoutResult(ctypes.Structure):
    _fields_ = [("tile_count", ctypes.c_int32), ("outline_count", ctypes.c_int32),
                ("error_node", ctypes.c_int32)]


assert ctypes.sizeof(NodeRecord) == 16 and ctypes.sizeof(_LayoutOptions) == 80


@dataclasses.dataclass
class Node:
    """A node as Python code likes to hold it."""
    weight: float
    parent: int
    color: Tuple[int, int, int] = (128, 128, 128)
    group: bool = False


@dataclasses.dataclass
class Layout:
    """What :func:`layout` returns: ctypes arrays, ready for the render
    functions (``tiles``, ``outlines``), the node of each record, every
    node's rectangle (all zero for a node that is not drawn) and the box its
    label may take (``label_boxes``: a group's band, a leaf's tile where a
    line fits; all zero where none does, and everywhere without
    ``header_height``)."""
    tiles: Any
    outlines: Any
    tile_nodes: Any
    outline_nodes: Any
    rects: Any
    label_boxes: Any = None


_NODE_FIELDS = ("weight", "parent", "color", "group")
_ORDERS = {"largest-first": 0, "as-given": 1}
# Statuses that name a node: a bad parent or weight, a sum past the largest
# double, a tile whose cushion would not be finite; and running out of
# memory.
_NODE_ERRORS = (-6, -7, -9, -10)
_LAYOUT_NO_MEMORY = -8


def _node_values(where: str, item: Any):
    if isinstance(item, NodeRecord):
        return (item.weight, item.parent, *item.color, item.group)
    values = _fields_of(where, item, _NODE_FIELDS)
    weight = _real(f"{where}.weight", values[0])
    parent = _int_in(f"{where}.parent", values[1], _INT32_MIN, _INT32_MAX)
    name = f"{where}.color"
    if _sequence(name, values[2], "three integers") != 3:
        raise ValueError(f"{name} must have three bytes, not {len(values[2])}")
    color = [_int_in(f"{name}[{k}]", values[2][k], 0, 255) for k in range(3)]
    if not isinstance(values[3], bool):
        raise TypeError(f"{where}.group must be a bool, not {type(values[3]).__name__}")
    return (weight, parent, *color, values[3])


_NODES = _RecordKind("nodes", NodeRecord, _NODE_FIELDS, _node_values, "<di3B?",
                     (["<f8", "<i4", ("u1", (3,)), "u1"], [0, 8, 12, 15]))

_layout_lib = None


def _declare_layout(lib):
    lib.tamrix_layout.argtypes = [
        ctypes.POINTER(NodeRecord), ctypes.c_int32, ctypes.POINTER(_LayoutOptions),
        ctypes.POINTER(TileRecord), ctypes.POINTER(ctypes.c_int32), ctypes.c_int32,
        ctypes.POINTER(OutlineRecord), ctypes.POINTER(ctypes.c_int32), ctypes.c_int32,
        ctypes.POINTER(LayoutRect), ctypes.POINTER(_LayoutResult)]
    lib.tamrix_layout.restype = ctypes.c_int32
    lib.tamrix_layout_options_init.argtypes = [ctypes.POINTER(_LayoutOptions), ctypes.c_int32,
                                               ctypes.c_int32]
    lib.tamrix_layout_options_init.restype = None
    lib.tamrix_layout_label_boxes.argtypes = [
        ctypes.POINTER(NodeRecord), ctypes.c_int32, ctypes.POINTER(_LayoutOptions),
        ctypes.POINTER(LayoutRect), ctypes.POINTER(LayoutRect)]
    lib.tamrix_layout_label_boxes.restype = ctypes.c_int32
    lib.tamrix_layout_status_string.argtypes = [ctypes.c_int32]
    lib.tamrix_layout_status_string.restype = ctypes.c_char_p
    return lib


def load_layout(path: Optional[str] = None):
    """Loads the layout library (once) and returns the ctypes handle.

    With ``path``, exactly that file; otherwise the environment variable
    ``TAMRIX_LAYOUT_LIBRARY``, the directory the renderer was loaded from,
    then the system loader. Raises OSError when nothing can be loaded.
    """
    global _layout_lib
    if path is None and _layout_lib is not None:
        return _layout_lib

    def beside_renderer():
        try:
            where = os.path.dirname(getattr(load(), "_name", "") or "")
        except OSError:  # no renderer to stand beside: the rest of the search
            return []
        return [os.path.join(where, n) for n in _candidates("tamrix_layout")] if where else []

    _layout_lib = _open("tamrix_layout", LAYOUT_ENV_VAR, _declare_layout, path, beside_renderer)
    return _layout_lib


def layout(nodes: Any, width: int, height: int, *, rect: Optional[Sequence[float]] = None,
           frames: bool = True, ridge_height: Optional[float] = None,
           ridge_falloff: Optional[float] = None, order: str = "largest-first",
           min_leaf_size: int = 1, header_height: int = 0,
           inherited_slope_limit: float = 0.0) -> Layout:
    """Lays a tree out over (0, 0, width, height), or ``rect`` (x0, y0, x1, y1).

    ``frames`` frames every group, its children inside; ``ridge_height``
    and ``ridge_falloff`` shape the cushions (default: the library's, 0.12
    and 0.85); ``order`` is "largest-first" (equal weights in the order
    given) or "as-given"; leaves smaller than ``min_leaf_size`` pixels on a
    side are not drawn; ``header_height`` keeps a band of that many pixels
    at the top of each group large enough (four bands wide and high) for
    its name; ``inherited_slope_limit`` above 0 bounds the slope a tile's
    groups add to it, so that deep tiles keep facing the light. Returns a
    :class:`Layout`.
    """
    # Every check comes before the library is loaded or called.
    width = _int_in("width", width, 0, _INT32_MAX)
    height = _int_in("height", height, 0, _INT32_MAX)
    if not isinstance(frames, bool):
        raise TypeError(f"frames must be a bool, not {type(frames).__name__}")
    if not isinstance(order, str):
        raise TypeError(f"order must be 'largest-first' or 'as-given', not "
                        f"{type(order).__name__}")
    if order not in _ORDERS:
        raise ValueError(f"order must be 'largest-first' or 'as-given', not {order!r}")
    if rect is None:
        rect = (0.0, 0.0, float(width), float(height))
    else:
        if _sequence("rect", rect, "four numbers (x0, y0, x1, y1)") != 4:
            raise ValueError(f"rect must be four numbers (x0, y0, x1, y1), not {len(rect)}")
        rect = tuple(_real(f"rect[{k}]", v) for k, v in enumerate(rect))
    if ridge_height is not None:
        ridge_height = _real("ridge_height", ridge_height)
    if ridge_falloff is not None:
        ridge_falloff = _real("ridge_falloff", ridge_falloff)
    min_leaf_size = _int_in("min_leaf_size", min_leaf_size, _INT32_MIN, _INT32_MAX)
    header_height = _int_in("header_height", header_height, 0, _INT32_MAX)
    inherited_slope_limit = _real("inherited_slope_limit", inherited_slope_limit)
    records, count = _records(_NODES, nodes)

    lib = load_layout()
    opt = _LayoutOptions()
    lib.tamrix_layout_options_init(ctypes.byref(opt), 0, 0)
    opt.x0, opt.y0, opt.x1, opt.y1 = rect
    opt.frames = 1 if frames else 0
    if ridge_height is not None:
        opt.ridge_height = ridge_height
    if ridge_falloff is not None:
        opt.ridge_falloff = ridge_falloff
    opt.order = _ORDERS[order]
    opt.min_leaf_size = min_leaf_size
    opt.header_height = header_height
    opt.inherited_slope_limit = inherited_slope_limit

    # One record a leaf and one a group at most: the arrays that always do.
    groups = 0
    if count:
        raw = ctypes.string_at(ctypes.cast(records, ctypes.c_void_p).value, count * 16)
        groups = count - raw[15::16].count(0)
    leaves = count - groups
    tiles = _allocate(f"{leaves} tiles", leaves * 72, TileRecord * leaves)
    tile_nodes = (ctypes.c_int32 * leaves)()
    outlines = _allocate(f"{groups} outlines", groups * 40, OutlineRecord * groups)
    outline_nodes = (ctypes.c_int32 * groups)()
    rects = _allocate(f"{count} node rectangles", count * 16, LayoutRect * count)
    result = _LayoutResult()
    status = lib.tamrix_layout(records, count, ctypes.byref(opt), tiles, tile_nodes, leaves,
                               outlines, outline_nodes, groups, rects, ctypes.byref(result))
    if status != 0:
        text = lib.tamrix_layout_status_string(status).decode("ascii")
        if status in _NODE_ERRORS:
            raise ValueError(f"nodes[{result.error_node}]: {text}")
        if status == _LAYOUT_NO_MEMORY:
            raise MemoryError(f"the layout of {count} nodes: {text}")
        raise ValueError(text)
    boxes = _allocate(f"{count} label boxes", count * 16, LayoutRect * count)
    status = lib.tamrix_layout_label_boxes(records, count, ctypes.byref(opt), rects, boxes)
    if status != 0:  # what the layout has just accepted
        raise ValueError(lib.tamrix_layout_status_string(status).decode("ascii"))
    t, o = result.tile_count, result.outline_count
    return Layout((TileRecord * t).from_buffer(tiles), (OutlineRecord * o).from_buffer(outlines),
                  (ctypes.c_int32 * t).from_buffer(tile_nodes),
                  (ctypes.c_int32 * o).from_buffer(outline_nodes), rects, boxes)


def treemap(nodes: Any, width: int, height: int, ambient: float = 0.2, *,
            show_outlines: bool = True, **options) -> bytearray:
    """A tree's picture in one call: :func:`layout` over the whole canvas
    (``options`` are its keywords), then :func:`render_scene`."""
    # The width first, as layout() takes them (the renderer checks the
    # height first).
    width, height = _int("width", width), _int("height", height)
    for name, value in (("width", width), ("height", height)):
        if value <= 0 or value > _INT32_MAX:
            raise ValueError(f"{name} {value} must be from 1 to {_INT32_MAX}")
    ambient = _real("ambient", ambient)
    laid_out = layout(nodes, width, height, **options)
    return render_scene(laid_out.tiles, laid_out.outlines, width, height, ambient, show_outlines)


if _HAS_NUMPY:
    class _Module(types.ModuleType):
        # TILE_DTYPE, OUTLINE_DTYPE and NODE_DTYPE import numpy the first time one is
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

        @property
        def NODE_DTYPE(self):
            import numpy
            return _NODES.numpy_dtype(numpy)

        def __dir__(self):
            return sorted(set(super().__dir__()) | set(_NUMPY_NAMES))

    # A copy loaded by importlib without an entry in sys.modules has no
    # module object to find here, and goes without the two names.
    _this = sys.modules.get(__name__)
    if _this is not None and _this.__dict__ is globals():
        _this.__class__ = _Module
