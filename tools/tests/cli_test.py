# SPDX-License-Identifier: MIT
"""Command-line tests of tamrix-treemap: error paths, and whole runs on a
small tree made here, whose PNG is decoded again and checked.

Usage: cli_test.py PATH-TO-TAMRIX-TREEMAP
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL = None

# The renderer's fixed bytes 2E 1A 1A (background) and 0F 0F 1A (frames),
# which the tool stores as blue, green, red: read back as RGB.
BACKGROUND = (0x1A, 0x1A, 0x2E)
FRAME = (0x1A, 0x0F, 0x0F)


def run(*args, cwd=None):
    return subprocess.run([TOOL, *args], cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60)


def read_png(path):
    """Decodes an 8-bit RGB or RGBA PNG into (width, height, rows of pixels)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    width, height, depth, ctype, _, _, interlace = header
    assert depth == 8 and ctype in (2, 6) and interlace == 0, header
    bpp = 3 if ctype == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def make_tree(root):
    """Three files holding bytes, plus what must take no room or be skipped."""
    def write(rel, size):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"x" * size)
    write("big.dat", 6000)
    write("sub/mid.txt", 3000)
    write("sub/deeper/small.txt", 1000)
    write("sub/empty.txt", 0)
    os.makedirs(os.path.join(root, "hollow"))
    # Links are never followed: a loop, and a link to a file far larger
    # than the whole tree.
    os.symlink("..", os.path.join(root, "sub", "loop"))
    os.symlink(TOOL, os.path.join(root, "tool-link"))


class Errors(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        make_tree(os.path.join(self.dir, "tree"))
        with open(os.path.join(self.dir, "old.png"), "w") as f:
            f.write("previous picture")
        with open(os.path.join(self.dir, "notpng.png"), "w") as f:
            f.write("not a picture")

    def tearDown(self):
        self.tmp.cleanup()

    def test_refusals(self):
        cases = [  # arguments, exit status, words of the message
            (["missing"], 1, "cannot read 'missing'"),
            (["tree", "-o", "nodir/x.png"], 1, "cannot write 'nodir/x.png'"),
            (["tree", "-o", "tree"], 1, "cannot write 'tree'"),
            (["tree", "--size", "12x"], 2, "invalid size '12x'"),
            (["tree", "--size=x5"], 2, "invalid size"),
            (["tree", "-s", "0x10"], 2, "invalid size"),
            (["tree", "-s", "-5x5"], 2, "invalid size"),
            (["tree", "-s", "2147483648x1"], 2, "invalid size"),
            (["tree", "-s", "10*10"], 2, "invalid size"),
            (["tree", "-s", "10x10x3"], 2, "invalid size"),
            (["tree", "-s", "2147483647x2147483647"], 1, "more memory than can be had"),
            (["tree", "--ambient", "abc"], 2, "invalid ambient 'abc'"),
            (["tree", "--ambient="], 2, "invalid ambient"),
            (["tree", "-a", "0.5x"], 2, "invalid ambient"),
            (["tree", "-a", "nan"], 2, "invalid ambient"),
            (["tree", "--threads", "0"], 2, "invalid thread count '0'"),
            (["tree", "-j", "-2"], 2, "invalid thread count"),
            (["tree", "--threads=many"], 2, "invalid thread count"),
            (["tree", "--bogus"], 2, "unknown option '--bogus'"),
            (["tree", "--no-outlines=1"], 2, "takes no value"),
            (["tree", "-o"], 2, "needs a value"),
            (["tree", "other"], 2, "more than one PATH"),
            (["tree", "--overlay-on", "missing.png"], 1, "cannot read 'missing.png'"),
            (["tree", "--overlay-on", "notpng.png"], 1, "as PNG"),
        ]
        for args, status, words in cases:
            with self.subTest(args=args):
                before = sorted(os.listdir(self.dir))
                r = run(*args, "-o", "old.png", cwd=self.dir) if "-o" not in args else \
                    run(*args, cwd=self.dir)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stdout, "")
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("tamrix-treemap: "), lines[0])
                self.assertIn(words, lines[0])
                # Nothing written, nothing left behind, the old file intact.
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                with open(os.path.join(self.dir, "old.png")) as f:
                    self.assertEqual(f.read(), "previous picture")

    @unittest.skipIf(os.geteuid() == 0, "permissions do not bind root")
    def test_unreadable_entries(self):
        locked = os.path.join(self.dir, "tree", "sub", "locked")
        os.mkdir(locked)
        os.chmod(locked, 0)
        try:
            r = run("tree", "-o", "new.png", cwd=self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stderr, "tamrix-treemap: skipped 1 entry that could not be read\n")
            r = run(locked, "-o", "new2.png", cwd=self.dir)
            self.assertEqual(r.returncode, 1)
            self.assertIn("Permission denied", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(self.dir, "new2.png")))
        finally:
            os.chmod(locked, 0o700)

    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        for option in ("--output", "--size", "--ambient", "--no-outlines", "--overlay-on",
                       "--threads"):
            self.assertIn(option, r.stdout)
        r = run("-V")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertRegex(r.stdout, r"^tamrix-treemap \d+\.\d+\.\d+ \(renderer library 2\.0\.35\)\n$")


class Pictures(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.tree = os.path.join(self.dir, "tree")
        make_tree(self.tree)

    def tearDown(self):
        self.tmp.cleanup()

    def render(self, *args, out="out.png"):
        r = run(self.tree, "-o", out, *args, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        # Not a terminal: no progress, and nothing was unreadable.
        self.assertEqual(r.stderr, "")
        return r.stdout, read_png(os.path.join(self.dir, out))

    def test_framed_picture(self):
        stdout, (w, h, rows) = self.render("--size", "64x48")
        self.assertEqual((w, h), (64, 48))
        # Every regular file counts, the empty one too; the link to the tool
        # (far larger than the tree) is not followed.
        self.assertIn("wrote out.png (64x48, 4 files, 9.8 KiB)", stdout)
        # The root's two-pixel frame all round the picture.
        for x, y in [(0, 0), (1, 1), (63, 0), (62, 46), (0, 47), (30, 1), (1, 20)]:
            self.assertEqual(rows[y][x], FRAME, (x, y))
        # Tiles and frames fill everything inside it: no background shows.
        self.assertFalse(any(p == BACKGROUND for row in rows for p in row))
        # big.dat holds 60% of the bytes: the left part, a lit cushion brighter
        # towards the light (top left) than away from it.
        tl, br = rows[6][6], rows[40][25]
        self.assertNotIn(tl, (FRAME, BACKGROUND))
        self.assertGreater(sum(tl), sum(br))

    def test_thread_count_does_not_change_the_bytes(self):
        # Band edges fall differently for each count (47 rows: uneven bands,
        # and more threads than rows).
        for extra in ([], ["--no-outlines"]):
            pictures = set()
            for threads in ("1", "2", "3", "7", "64"):
                with self.subTest(threads=threads, extra=extra):
                    self.render("-s", "53x47", "-j", threads, *extra, out=f"t{threads}.png")
                    with open(os.path.join(self.dir, f"t{threads}.png"), "rb") as f:
                        pictures.add(f.read())
            self.assertEqual(len(pictures), 1)

    def test_plain_cushions_and_overlay(self):
        _, (w, h, rows) = self.render("--size", "40x30", "--no-outlines", "-a", "0.5")
        self.assertEqual((w, h), (40, 30))
        self.assertFalse(any(p in (FRAME, BACKGROUND) for row in rows for p in row))
        # Over that picture, an empty tree adds only the root's frame.
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        r = run(empty, "--overlay-on", "out.png", "-o", "over.png", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        _, _, over = read_png(os.path.join(self.dir, "over.png"))
        self.assertEqual(over[0][0], FRAME)
        self.assertEqual(over[1][39], FRAME)
        self.assertEqual([row[2:38] for row in over[2:28]], [row[2:38] for row in rows[2:28]])
        r = run(empty, "--overlay-on", "out.png", "-s", "41x30", "-o", "x.png", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("differs", r.stderr)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
