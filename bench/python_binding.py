# SPDX-License-Identifier: MIT
"""What the Python binding costs on top of the library call.

Draws 100,000 tiles of 3 x 3 on 1000 x 1000 (the native benchmark's scene,
in reading order) with render_overlay, the records given in each form the
binding takes, and the same records through the bare ctypes call. The
forms alternate call by call, so that the machine's drift hits all alike;
it prints the median of each and its ratio to the bare call.

usage: TAMRIX_RENDERER_LIBRARY=build/default/libtamrix_renderer.so \\
         python3 bench/python_binding.py [--rounds N] [--tiles N] [--baseline OLD.py]

--baseline times the tuple and TileRecord forms of another copy of the
module (an older tamrix_renderer.py) in the same run.
"""
import argparse
import ctypes
import importlib.util
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bindings",
                                "python"))
import tamrix_renderer as tr  # noqa: E402

try:
    import numpy as np
except ImportError:
    np = None

WIDTH = HEIGHT = 1000


def scene(count):
    # Tiles of 3 x 3 at random places, each a ridge of height 0.5, sorted
    # into reading order.
    rng = random.Random(3)
    tiles = []
    for _ in range(count):
        x, y = float(rng.randrange(997)), float(rng.randrange(997))
        q = -4 * 0.5 / 3
        tiles.append((x, y, x + 3, y + 3, q, -q * (2 * x + 3), q, -q * (2 * y + 3),
                      (rng.randrange(256), rng.randrange(256), rng.randrange(256))))
    tiles.sort(key=lambda t: (t[1], t[0]))
    return tiles


def load_module(path):
    found = importlib.util.spec_from_file_location("tamrix_renderer_baseline", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--tiles", type=int, default=100000)
    parser.add_argument("--baseline", help="another tamrix_renderer.py to time beside this one")
    args = parser.parse_args()

    tuples = scene(args.tiles)
    records = (tr.TileRecord * len(tuples))()
    for rec, t in zip(records, tuples):
        rec.x0, rec.y0, rec.x1, rec.y1, rec.quad_x, rec.lin_x, rec.quad_y, rec.lin_y = t[:8]
        rec.color[:] = t[8]
    pixels = bytearray(WIDTH * HEIGHT * 4)
    buf = (ctypes.c_uint8 * len(pixels)).from_buffer(pixels)
    lib = tr.load()

    def bare():
        lib.tamrix_render_overlay(records, len(records), None, 0, WIDTH, HEIGHT, 0.2, 0, buf,
                                  len(pixels))

    def binding(module, tiles):
        return lambda: module.render_overlay(pixels, tiles, None, WIDTH, HEIGHT)

    forms = [("library call alone", bare),
             ("TileRecord array", binding(tr, records)),
             ("bytes", binding(tr, bytes(records)))]
    if np is not None:
        array = np.frombuffer(bytearray(records), dtype=tr.TILE_DTYPE)
        forms.append(("numpy TILE_DTYPE array", binding(tr, array)))
    forms += [("list of tuples", binding(tr, tuples)),
              ("list of Tile", binding(tr, [tr.Tile(*t) for t in tuples]))]
    if args.baseline:
        old = load_module(args.baseline)
        forms += [("baseline: TileRecord array", binding(old, records)),
                  ("baseline: list of tuples", binding(old, tuples))]

    # Every form must draw the same picture.
    want = None
    for name, run in forms:
        pixels[:] = bytes(len(pixels))
        run()
        if want is None:
            want = bytes(pixels)
        elif pixels != want:
            sys.exit(f"{name} drew another picture than the library call")

    times = {name: [] for name, _ in forms}
    for _ in range(args.rounds):
        for name, run in forms:
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    base = statistics.median(times[forms[0][0]])
    print(f"{args.tiles} tiles of 3x3 on {WIDTH}x{HEIGHT}, render_overlay, "
          f"medians of {args.rounds} alternating rounds")
    for name, _ in forms:
        median = statistics.median(times[name])
        print(f"  {name:28} {median * 1e3:9.2f} ms  {median / base:6.2f}x")
    del buf


if __name__ == "__main__":
    main()
