#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the hand-made seed inputs of the layout's fuzz target into
fuzz/layout_corpus/.

The layout is the one described at the top of fuzz_layout.cpp. Regression
inputs found by fuzzing are kept in the corpus as they were saved (crash-*
files renamed to say what they caught), not generated here.
"""
import math
import struct

from seeds import write_seeds

NAN = math.nan
INF = math.inf
DBL_MAX = 1.7976931348623157e308

# Bits of byte 0: the pointers passed as null.
NODES, OPTIONS, RESULT, TILES, TILE_NODES, OUTLINES, OUTLINE_NODES, RECTS = (1 << b for b in range(8))
INT_FIELDS = ("size", "frames", "order", "min_leaf_size")
DOUBLE_FIELDS = ("x0", "y0", "x1", "y1", "ridge_height", "ridge_falloff")


def header(width=64, height=64, nulls=0, tiles=0, outlines=0, count=0, **fields):
    """Options are their defaults for width x height unless given: a field
    given is passed raw."""
    modes, ints, doubles = [], [], []
    for name in INT_FIELDS:
        modes.append(3 if name in fields else 0)
        ints.append(fields.get(name, 0))
    for name in DOUBLE_FIELDS:
        modes.append(3 if name in fields else 0)
        doubles.append(fields.get(name, 0.0))
    band, slope = fields.get("header_height"), fields.get("inherited_slope_limit")
    return (struct.pack("<Bbbb10BBB", nulls, tiles, outlines, count, *modes, width, height)
            + struct.pack("<4i", *ints) + struct.pack("<6d", *doubles)
            + struct.pack("<BB2xid", 0 if band is None else 3, 0 if slope is None else 3,
                          band or 0, slope or 0.0))


class Tree:
    """Nodes as the target decodes them: a parent is named by its place among
    the groups listed before the node, counted back from the latest."""

    def __init__(self):
        self.groups = []
        self.count = 0
        self.data = b""

    def add(self, group, weight, parent=None, raw_parent=None):
        flags = 1 if group else 0
        if isinstance(weight, int) and 0 <= weight < 65536:
            extra, operand = b"", weight
        else:
            flags |= 7 << 2
            extra, operand = struct.pack("<d", weight), 0
        if raw_parent is not None:  # the node raw_parent + 1 before this one
            flags |= 3 << 5
            back = raw_parent
        elif parent is None or parent < 0:
            back = 0
        else:
            back = len(self.groups) - 1 - self.groups.index(parent)
        self.data += struct.pack("<BBH", flags, back, operand) + extra
        if group:
            self.groups.append(self.count)
        self.count += 1
        return self.count - 1

    def group(self, parent=None):
        return self.add(True, 0, parent)

    def leaf(self, parent, weight, **kw):
        return self.add(False, weight, parent, **kw)


def small():
    # A root, a group of three leaves, a leaf of the root: every record kind.
    t = Tree()
    root = t.group()
    g = t.group(root)
    for w in (3, 2, 1):
        t.leaf(g, w)
    t.leaf(root, 4)
    return t


def flat(n, weight=lambda i: i % 7 + 1):
    t = Tree()
    root = t.group()
    for i in range(n):
        t.leaf(root, weight(i))
    return t


def chain(depth):
    t = Tree()
    g = t.group()
    for _ in range(depth):
        t.leaf(g, 1)
        g = t.group(g)
    t.leaf(g, 5)
    return t


def mixed(seed, n):
    # A directory-like tree from a fixed linear congruential sequence.
    t = Tree()
    x = seed
    open_groups = [t.group()]
    while t.count < n:
        x = (x * 1103515245 + 12345) % 2**31
        parent = open_groups[x % len(open_groups)]
        if x % 9 == 0:
            open_groups.append(t.group(parent))
        else:
            t.leaf(parent, (x >> 8) % 60000 + (x % 5 == 0))
    return t


def weights(*ws):
    t = Tree()
    root = t.group()
    for w in ws:
        t.leaf(root, w)
    return t


def refuse(**kw):
    return header(**kw) + small().data


SEEDS = {
    "empty": b"",
    "small_tree": header() + small().data,
    "small_tree_bands": header(header_height=3) + small().data,
    "directory_like_tree_bands": header(64, 48, header_height=4) + mixed(7, 300).data,
    "directory_like_tree_bands_no_frames": header(64, 48, frames=0, header_height=2)
    + mixed(9, 300).data,
    "first_version_options_size_bands_ignored": header(size=64, header_height=-5)
    + small().data,
    "refused_header_height_negative": refuse(header_height=-1),
    "directory_like_tree_slopes_bounded": header(64, 48, header_height=4,
                                                 inherited_slope_limit=0.3) + mixed(7, 300).data,
    "deep_chain_slopes_bounded": header(64, 64, frames=0, inherited_slope_limit=0.05)
    + chain(40).data,
    "refused_slope_limit_negative": refuse(inherited_slope_limit=-0.25),
    "refused_slope_limit_nan": refuse(inherited_slope_limit=NAN),
    "refused_cushion_ridge_too_high": refuse(ridge_height=1e307),
    "refused_cushion_falloff_on_a_deep_chain": header(64, 64, frames=0, ridge_falloff=1e30)
    + chain(12).data,
    "second_version_options_size_slope_ignored": header(size=72, header_height=2,
                                                        inherited_slope_limit=NAN)
    + small().data,
    "small_tree_no_frames_as_given": header(frames=0, order=1, x0=-3.5, y0=2.25, x1=40.5,
                                           y1=30.75) + small().data,
    "directory_like_tree": header(64, 48) + mixed(7, 300).data,
    "directory_like_tree_wide_rectangle": header(x0=-1000.5, y0=0, x1=100000.25, y1=37,
                                                ridge_height=0.5, ridge_falloff=0.6)
    + mixed(11, 200).data,
    "flat_group_of_200": header(64, 64, frames=0) + flat(200).data,
    "deep_chain": header(64, 64) + chain(60).data,
    "every_leaf_zero": header(20, 20) + flat(12, lambda i: 0).data,
    "extreme_weights": header(48, 48)
    + weights(5e-324, 2.2250738585072014e-308, 1e-300, 1, 1e150, 1e300, 7).data,
    "subnormal_weights_only": header(32, 32) + weights(5e-324, 5e-324, 1e-320).data,
    "huge_weights": header(32, 32) + weights(DBL_MAX / 4, DBL_MAX / 4, DBL_MAX / 3, 1).data,
    "widest_rectangle": header(x0=-2147483648.0, y0=-2147483648.0, x1=2147483647.0,
                               y1=2147483647.0) + small().data,
    "leaf_alone_on_widest_rectangle": header(x0=-2147483648.0, x1=2147483647.0, y1=3)
    + struct.pack("<BBH", 0, 0, 9),
    "least_leaf_size": header(64, 64, min_leaf_size=9) + mixed(3, 120).data,
    "huge_ridges": header(16, 16, ridge_height=1e308, ridge_falloff=1e10) + chain(5).data,
    "tiles_truncated": header(tiles=2, outlines=0) + small().data,
    "outlines_truncated": header(outlines=2) + small().data,
    "capacities_zero_arrays_null": header(nulls=TILES | OUTLINES, tiles=1, outlines=1)
    + small().data,
    "node_arrays_not_wanted": header(nulls=TILE_NODES | OUTLINE_NODES | RECTS) + small().data,
    "node_count_cut": header(count=3) + small().data,
    "no_nodes_null_array": header(nulls=NODES, count=0) + b"",
    # Refusals, one of each code.
    "refused_null_options": refuse(nulls=OPTIONS),
    "refused_null_result": refuse(nulls=RESULT),
    "refused_null_nodes": refuse(nulls=NODES),
    "refused_null_tiles": refuse(nulls=TILES),
    "refused_null_outlines": refuse(nulls=OUTLINES),
    "refused_negative_count": refuse(count=-1),
    "refused_negative_capacity": refuse(tiles=-3),
    "refused_options_size_63": refuse(size=63),
    "refused_options_size_0": refuse(size=0),
    "refused_options_size_huge": refuse(size=0x7FFFFFFF),
    "refused_ridge_nan": refuse(ridge_height=NAN),
    "refused_falloff_infinite": refuse(ridge_falloff=-INF),
    "refused_order_2": refuse(order=2),
    "refused_rect_nan": refuse(x1=NAN),
    "refused_rect_inverted": refuse(y0=10.5, y1=10.25),
    "refused_rect_past_int32": refuse(x1=2147483647.5),
    "refused_parent_later": header() + small().data[:8] + struct.pack("<BBH", 3 << 5, 0x80 | 5, 1),
    "refused_parent_a_leaf": header() + small().data + struct.pack("<BBH", 3 << 5, 0, 1),
    "refused_second_root": header() + small().data + struct.pack("<BBH", 3 << 5, 0x80, 1),
    "refused_weight_nan": header() + weights(1, NAN, 2).data,
    "refused_weight_negative": header() + weights(1, 2, -5e-324).data,
    "refused_weight_infinite": header() + weights(INF).data,
    "refused_weight_before_parent": header() + weights(3, -1).data
    + struct.pack("<BBH", 3 << 5, 0x80 | 3, 1),
    "refused_overflow": header() + weights(DBL_MAX, DBL_MAX / 2).data,
}


def main():
    write_seeds("layout_corpus", SEEDS)


if __name__ == "__main__":
    main()
