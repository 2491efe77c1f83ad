# SPDX-License-Identifier: MIT
"""How tamrix-treemap counts a tree: sizes as du counts them, hard links,
sparse files, sums past 2^64, other file systems, kernel file systems,
excludes, links followed, several PATHs, unreadable entries named and the
exit status, names and depths beyond PATH_MAX, a bounded number of open
directories, and the same picture whatever the number of threads.

Usage: test_scan_tool.py PATH-TO-TAMRIX-TREEMAP [--slow]
With --slow, only the large trees: 30,000 levels and 300,000 entries in one
directory, each with its time and peak memory printed.
"""
import os
import pty
import re
import resource
import subprocess
import sys
import time
import unittest

import treemap_testing as tt

SLOW = "--slow" in sys.argv
if SLOW:
    sys.argv.remove("--slow")


def summary(r):
    """(files, size text) of the summary line."""
    out, err = tt.text(r)
    m = re.search(r"\(\d+x\d+, (\d+) files?, (.*)\)\n", err)
    assert m, (out, err)
    return int(m.group(1)), m.group(2)


def legend(r):
    """{extension: (files, bytes)} of the --legend -b table."""
    rows = {}
    for line in tt.text(r)[0].splitlines()[1:]:
        _, ext, _, files, size, _ = line.split()
        rows[ext] = (int(files), int(size))
    return rows


def make_chain(top, depth, name="d"):
    """`depth` directories one inside the other below `top`, a file at the
    bottom; made through descriptors, as no path may reach that far."""
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(depth):
            os.mkdir(name, dir_fd=fd)
            child = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = child
        leaf = os.open("bottom.dat", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(leaf, b"x" * 5000)
        os.close(leaf)
    finally:
        os.close(fd)


def limit_files(n):
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (n, n))


@unittest.skipIf(SLOW, "the quick cases")
class Sizes(tt.Scratch):
    def run_tool(self, *args, **kwargs):
        r = tt.run(*args, "-s", "64x48", "-o", "out.png", cwd=self.dir, **kwargs)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def test_blocks_on_disk_and_apparent_size(self):
        # A 1 TiB sparse file beside 1 MiB of data: on disk, the data is
        # nearly everything.
        os.makedirs(self.path("t"))
        with open(self.path("t", "data.bin"), "wb") as f:
            f.write(os.urandom(1 << 20))
        with open(self.path("t", "sparse.img"), "wb") as f:
            f.truncate(1 << 40)
        files = [self.path("t", n) for n in ("data.bin", "sparse.img")]
        r = self.run_tool("t", "--legend", "-b")
        self.assertEqual(summary(r), (2, f"{tt.disk_bytes(*files)} bytes on disk"))
        rows = legend(r)
        self.assertEqual(rows["img"], (1, tt.disk_bytes(files[1])))
        self.assertGreaterEqual(rows["bin"][1], 1 << 20)
        r = self.run_tool("t", "--legend", "-b", "--apparent-size")
        self.assertEqual(summary(r), (2, f"{(1 << 40) + (1 << 20)} bytes in apparent size"))
        self.assertEqual(legend(r), {"bin": (1, 1 << 20), "img": (1, 1 << 40)})

    def test_hard_links_count_once(self):
        tt.write(self.path("t", "a", "one.dat"), 100000)
        os.link(self.path("t", "a", "one.dat"), self.path("t", "b.dat"))
        os.link(self.path("t", "a", "one.dat"), self.path("t", "c.dat"))
        for extra in ([], ["--apparent-size"]):
            with self.subTest(extra=extra):
                r = self.run_tool("t", "--legend", "-b", *extra)
                files, _ = summary(r)
                self.assertEqual(files, 3)
                size = 100000 if extra else tt.disk_bytes(self.path("t", "b.dat"))
                self.assertEqual(legend(r), {"dat": (3, size)})

    def test_sums_saturate(self):
        # Three sparse files of 2^63-1 bytes: a sum that once wrapped to a
        # small number and made the directory vanish. ext4 has no such
        # files, tmpfs has.
        os.makedirs(self.path("t", "d"))
        mounted = False
        try:
            for n in "abc":
                try:
                    with open(self.path("t", "d", n + ".img"), "wb") as f:
                        f.truncate((1 << 63) - 1)
                except OSError:
                    if mounted or not tt.IS_ROOT or subprocess.run(
                            ["mount", "-t", "tmpfs", "-o", "size=1m", "tamrix-test",
                             self.path("t", "d")], stderr=subprocess.DEVNULL).returncode != 0:
                        self.skipTest("no file system here has files of 2^63-1 bytes")
                    mounted = True
                    break
            self.check_saturating_sums()
        finally:
            if mounted:
                subprocess.run(["umount", self.path("t", "d")], check=True)

    def check_saturating_sums(self):
        for n in "abc":
            with open(self.path("t", "d", n + ".img"), "wb") as f:
                f.truncate((1 << 63) - 1)
        tt.write(self.path("t", "small.txt"), 10)
        r = self.run_tool("t", "--apparent-size", "--legend", "-b", "--no-outlines")
        self.assertEqual(summary(r), (4, f"{(1 << 64) - 1} bytes in apparent size"))
        self.assertEqual(legend(r)["img"], (3, (1 << 64) - 1))
        # The three still fill the picture rather than vanishing.
        _, _, rows = tt.read_png(self.path("out.png"))
        self.assertNotIn(tt.BACKGROUND, {p for row in rows for p in row})

    @unittest.skipUnless(tt.IS_ROOT, "mounting a file system needs root")
    def test_one_file_system(self):
        tt.write(self.path("t", "here.dat"), 4000)
        os.makedirs(self.path("t", "mnt"))
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tamrix-test",
                           self.path("t", "mnt")], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        try:
            tt.write(self.path("t", "mnt", "there.txt"), 9000)
            self.assertEqual(set(legend(self.run_tool("t", "--legend", "-b"))), {"dat", "txt"})
            for flag in ("-x", "--one-file-system"):
                self.assertEqual(set(legend(self.run_tool("t", "--legend", "-b", flag))), {"dat"})
        finally:
            subprocess.run(["umount", self.path("t", "mnt")], check=True)

    def test_excludes(self):
        tt.make_tree(self.path("t"))
        tt.write(self.path("t", "sub", "deeper", "keep.dat"), 10)
        cases = [  # patterns, extensions left with their file counts
            ([], {"dat": 2, "txt": 3}),
            (["*.txt"], {"dat": 2}),
            (["sub"], {"dat": 1}),
            (["deeper"], {"dat": 1, "txt": 2}),
            (["sub/deeper"], {"dat": 1, "txt": 2}),   # a path below PATH
            (["*/deeper/*.txt"], {"dat": 2, "txt": 2}),
            # Brackets fnmatch reads by the text they meet: matched on whole
            # paths, alone and beside one matched a byte at a time.
            (["*/deep[\\e]r/*.txt"], {"dat": 2, "txt": 2}),
            (["s[[.u.]]b/*/*.dat", "*/mid.txt"], {"dat": 1, "txt": 2}),
            (["big.*", "mid.txt"], {"dat": 1, "txt": 2}),  # repeated
            (["sub/"], {"dat": 1}),  # a directory...
            (["big.dat/"], {"dat": 2, "txt": 3}),  # ...and never a file
            (["sub/deeper/"], {"dat": 1, "txt": 2}),
            (["/deeper"], {"dat": 2, "txt": 3}),  # anchored at PATH
        ]
        for patterns, left in cases:
            with self.subTest(patterns=patterns):
                args = [a for p in patterns for a in ("--exclude", p)]
                rows = legend(self.run_tool("t", "--legend", "-b", "--apparent-size", *args))
                self.assertEqual({k: v[0] for k, v in rows.items()}, left)
                # The same patterns from a file, one a line, read as the same.
                tt.write(self.path("patterns"), data="\n\n".join(patterns).encode())
                rows = legend(self.run_tool("t", "--legend", "-b", "--apparent-size",
                                            "--exclude-from=patterns"))
                self.assertEqual({k: v[0] for k, v in rows.items()}, left)

    def locked_tree(self, locked):
        """The small tree with `locked` directories no one else may read;
        the user to run as for them to bind."""
        tt.make_tree(self.path("t"))
        for name in locked:
            os.mkdir(self.path("t", "sub", name))
            tt.write(self.path("t", "sub", name, "hidden.txt"), 50)
            os.chmod(self.path("t", "sub", name), 0)
        if os.geteuid() == 0 and not tt.IS_ROOT:
            self.skipTest("permissions do not bind root")
        return tt.NOBODY if tt.IS_ROOT else None

    def test_unreadable_entries_are_named_and_fail_the_run(self):
        user = self.locked_tree(["locked", "shut"])
        named = [f"tamrix-treemap: cannot read directory 't/sub/{n}': Permission denied"
                 for n in ("locked", "shut")]
        for extra, status in (([], 1), (["--ignore-errors"], 0), (["-q"], 1), (["-j1"], 1)):
            with self.subTest(extra=extra):
                r = tt.run("t", "-s", "32x24", "-o", "-", *extra, cwd=self.dir, user=user)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(tt.text(r)[1].splitlines()[:2], named)
                tt.decode_png(r.stdout)  # the picture of what could be read all the same
        # A PATH that cannot be read at all draws nothing; beside another,
        # the other is drawn.
        r = tt.run("t/sub/locked", "-o", "-", cwd=self.dir, user=user)
        self.assertEqual((r.returncode, r.stdout, tt.text(r)[1]), (1, b"", named[0] + "\n"))
        r = tt.run("t/sub/locked", "t/big.dat", "-s", "32x24", "-o", "-", cwd=self.dir, user=user)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(tt.text(r)[1].splitlines()[0], named[0])
        tt.decode_png(r.stdout)

    def test_on_a_terminal_twenty_are_named_and_the_rest_counted(self):
        user = self.locked_tree([f"locked{k:02}" for k in range(25)])
        tool, extra_env = tt.runnable_by(user) if user is not None else (tt.TOOL, {})
        leader, follower = pty.openpty()
        try:
            r = subprocess.run([tool, "t", "-s", "32x24", "-o", "/dev/null"], cwd=self.dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=follower, env={**os.environ, **extra_env}, timeout=60,
                               **(dict(user=user, group=user, extra_groups=[]) if user else {}))
            os.close(follower)
            follower = -1
            said = b""
            while True:
                try:
                    chunk = os.read(leader, 65536)
                except OSError:  # the terminal is closed once it is read
                    break
                if not chunk:
                    break
                said += chunk
        finally:
            os.close(leader)
            if follower >= 0:
                os.close(follower)
        self.assertEqual(r.returncode, 1)
        lines = [line for line in said.decode().replace("\r\n", "\n").split("\n")
                 if line.startswith("tamrix-treemap: ") and "wrote" not in line]
        self.assertEqual(lines[:20], [f"tamrix-treemap: cannot read directory 't/sub/locked{k:02}'"
                                      ": Permission denied" for k in range(20)])
        self.assertEqual(lines[20:], ["tamrix-treemap: and 5 more entries that could not be read"])

    def test_several_paths_are_drawn_side_by_side(self):
        tt.write(self.path("a", "x.dat"), 4000)
        tt.write(self.path("b", "y.txt"), 1000)
        tt.write(self.path("c.bin"), 10)
        os.link(self.path("a", "x.dat"), self.path("b", "x-again.dat"))
        r = self.run_tool("a", "b/", "c.bin", "--legend", "-b", "--apparent-size")
        self.assertEqual(legend(r), {"dat": (2, 4000), "txt": (1, 1000), "bin": (1, 10)})
        r = tt.run("a", "b", "--top=3", "-b", "--apparent-size", cwd=self.dir)
        self.assertEqual([line.split()[-1] for line in tt.text(r)[0].splitlines()],
                         ["./", "./a/", "./a/x.dat"])
        # The same PATH twice is counted once; a missing one is named, and
        # the others drawn.
        r = self.run_tool("a", "a", "--apparent-size")
        self.assertEqual(summary(r), (1, "3.9 KiB in apparent size"))
        self.assertIn("tamrix-treemap: 1 directory was reached a second time, as another PATH or "
                      "through another mount or a link, and counted once\n", tt.text(r)[1])
        r = tt.run("a", "missing", "-s", "64x48", "-o", "out.png", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(tt.text(r)[1].splitlines()[0],
                         "tamrix-treemap: cannot access 'missing': No such file or directory")
        self.assertEqual(summary(r)[0], 1)

    def test_links_followed_with_L(self):
        tt.make_tree(self.path("t"))  # holds a link to the tool and one back to t
        tool = os.path.getsize(tt.TOOL)
        plain = self.run_tool("t", "--apparent-size", "--legend", "-b")
        self.assertEqual(summary(plain)[0], 4)
        for flag in ("-L", "--dereference"):
            with self.subTest(flag=flag):
                r = self.run_tool("t", "--apparent-size", "--legend", "-b", flag)
                self.assertEqual(summary(r)[0], 5)  # the tool, once
                self.assertEqual(legend(r)["(none)"], (1, tool))
                self.assertIn("tamrix-treemap: 1 link leads back to a directory above it: "
                              "not followed again\n", tt.text(r)[1])

    @unittest.skipUnless(tt.IS_ROOT, "mounting a file system needs root")
    def test_kernel_file_systems_are_left_out(self):
        # A message queue file system (empty, and of a kernel type) below PATH.
        tt.write(self.path("t", "here.dat"), 4000)
        os.makedirs(self.path("t", "mq"))
        if subprocess.run(["mount", "-t", "mqueue", "tamrix-test", self.path("t", "mq")],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("cannot mount an mqueue file system here")
        try:
            def names(*args):
                r = tt.run(*args, "--export=-", cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                return re.findall(rb'"name":"([^"]*)"', r.stdout)[1:], tt.text(r)[1]
            found, said = names("t")
            self.assertEqual(found, [b"here.dat"])
            self.assertIn("left out 1 kernel file system such as /proc", said)
            self.assertEqual(names("t", "--include-kernfs")[0], [b"here.dat", b"mq"])
            self.assertEqual(names("t/mq")[0], [])  # asked for, it is scanned
        finally:
            subprocess.run(["umount", self.path("t", "mq")], check=True)

    def test_any_number_of_threads_draws_the_same(self):
        for d in range(40):
            for f in range(d % 7 + 1):
                tt.write(self.path("t", f"d{d % 5}", f"e{d}", f"f{f}.{'abc'[f % 3]}"),
                         100 * (d + 1) * (f + 1))
        outputs = set()
        for threads in ("1", "2", "7", "32"):
            r = tt.run("t", "-j", threads, "-s", "200x100", "-o", f"t{threads}.png",
                       "--export=-", "--apparent-size", cwd=self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.path(f"t{threads}.png"), "rb") as f:
                outputs.add((f.read(), re.sub(rb'"timestamp":\d+', b"", r.stdout)))
        self.assertEqual(len(outputs), 1)

    def test_beyond_path_max_and_open_file_limits(self):
        # Eighteen directories of 255-byte names (a path of 4,600 bytes), and
        # 2,000 levels scanned with at most 24 files open.
        os.mkdir(self.path("long"))
        make_chain(self.path("long"), 18, "n" * 255)
        os.mkdir(self.path("deep"))
        make_chain(self.path("deep"), 2000)
        for tree, files in (("long", 1), ("deep", 1)):
            with self.subTest(tree=tree):
                r = tt.run(tree, "-s", "64x48", "-o", "out.png", "--no-outlines", "--legend", "-b",
                           "--apparent-size", cwd=self.dir, preexec_fn=limit_files(24))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertRegex(tt.text(r)[1], r"^tamrix-treemap: wrote [^\n]*\n$")  # nothing skipped
                self.assertEqual(legend(r), {"dat": (files, 5000)})


@unittest.skipUnless(SLOW, "run with --slow")
class LargeTrees(tt.Scratch):
    def measure(self, *args):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        r = tt.run(*args, cwd=self.dir, timeout=600, preexec_fn=limit_files(64))
        seconds = time.monotonic() - start
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(tt.text(r)[1], r"^tamrix-treemap: wrote [^\n]*\n$")  # nothing skipped
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        print(f"\n  {' '.join(args)}: {seconds:.2f} s, peak {peak / 1024:.1f} MiB"
              f"{' (or less)' if peak == before.ru_maxrss else ''}", file=sys.stderr)
        return r, peak

    def test_thirty_thousand_levels(self):
        os.mkdir(self.path("deep"))
        make_chain(self.path("deep"), 30000)
        r, peak = self.measure("deep", "--apparent-size", "--legend", "-b", "--no-outlines", "-s",
                               "320x200", "-o", "deep.png")
        self.assertEqual(legend(r), {"dat": (1, 5000)})
        self.assertLess(peak, 200 * 1024)  # KiB: memory grows with entries only

    def test_patterns_naming_paths_keep_memory_flat_at_depth(self):
        # Forty thousand levels: a pattern with a '/' is matched without the
        # path of each directory, which would take gigabytes there.
        os.mkdir(self.path("deep"))
        make_chain(self.path("deep"), 40000)
        args = ("deep", "--apparent-size", "--legend", "-b", "--no-outlines", "-s", "320x200",
                "-o", "deep.png")
        r, plain = tt.run_measured(*args, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        # And 2,000 patterns at once, whose states take 250 bytes each.
        with open(self.path("patterns"), "w") as f:
            f.writelines(f"*/name{i}/*.log\n" for i in range(2000))
        for pattern, kept in (("*/x", {"dat": (1, 5000)}), ("*/d/d/bottom.dat", {}),
                              ("d/*/bottom.dat/", {"dat": (1, 5000)}),
                              ("-X patterns", {"dat": (1, 5000)})):
            with self.subTest(pattern=pattern):
                option = pattern.split() if pattern.startswith("-") else ["--exclude=" + pattern]
                r, peak = tt.run_measured(*args, *option, cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(legend(r), kept)
                print(f"\n  {' '.join(option)}: peak {peak / 1024:.1f} MiB, "
                      f"{plain / 1024:.1f} MiB without", file=sys.stderr)
                self.assertLess(peak, 2 * plain)

    def test_three_hundred_thousand_entries(self):
        os.mkdir(self.path("wide"))
        fd = os.open(self.path("wide"), os.O_RDONLY | os.O_DIRECTORY)
        try:
            # Sparse files of 1 to 1000 bytes: sizes to lay out, no disk used.
            for i in range(300000):
                f = os.open(f"f{i}.dat", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.ftruncate(f, 1 + i % 1000)
                os.close(f)
        finally:
            os.close(fd)
        r, peak = self.measure("wide", "--apparent-size", "--legend", "-b", "-o", "wide.png")
        self.assertEqual(legend(r)["dat"][0], 300000)
        self.assertLess(peak, 400 * 1024)


def limit_memory(n):
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (n, n))


@unittest.skipUnless(SLOW, "run with --slow")
@unittest.skipIf(os.environ.get("TAMRIX_TREEMAP_SANITIZE"),
                 "the sanitizers reserve more address space than any limit here")
class MemoryRunsOut(tt.Scratch):
    def test_every_limit_ends_in_a_picture_or_out_of_memory(self):
        # 40,000 files in 400 directories, scanned on eight threads and drawn
        # in bands: at each limit of the address space the memory runs out
        # somewhere else (a walk thread, the layout, an encoder band), and
        # wherever it does the run must end cleanly, with no file left.
        for d in range(400):
            os.makedirs(self.path("t", f"d{d % 20}", f"e{d}"))
            for f in range(100):
                g = os.open(self.path("t", f"d{d % 20}", f"e{d}", f"file-{f:03}.dat"),
                            os.O_WRONLY | os.O_CREAT, 0o644)
                os.ftruncate(g, 1 + (d * 100 + f) % 5000)
                os.close(g)
        os.mkdir(self.path("out"))
        outcomes = set()
        for mib in range(32, 640, 12):
            with self.subTest(limit=f"{mib} MiB"):
                r = tt.run("t", "-j", "8", "-s", "2400x1800", "--apparent-size", "-q",
                           "-o", "out/t.png", cwd=self.dir, preexec_fn=limit_memory(mib << 20))
                err = r.stderr.decode(errors="replace")
                self.assertIn(r.returncode, (0, 1), err)
                if r.returncode == 1:
                    self.assertRegex(err, r"^tamrix-treemap: (out of memory|[^\n]*cannot)")
                outcomes.add(r.returncode)
                left = [n for n in os.listdir(self.path("out")) if n != "t.png"]
                self.assertEqual(left, [], "no temporary file is left")
        self.assertEqual(outcomes, {0, 1}, "the limits reach from too little to enough")


if __name__ == "__main__":
    tt.main()
