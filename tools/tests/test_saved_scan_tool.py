# SPDX-License-Identifier: MIT
"""Saved scans of tamrix-treemap against the real ncdu and gdu: what they
export is drawn as the tool's own scan is, what the tool exports they read
with the same totals and names, and hostile files are refused in little
memory.

Usage: test_saved_scan_tool.py PATH-TO-TAMRIX-TREEMAP [--slow]
With --slow, only the gigabyte of white space.
"""
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import unittest

import treemap_testing as tt

SLOW = "--slow" in sys.argv
if SLOW:
    sys.argv.remove("--slow")

# gdu 5.22 counts every directory of a saved scan it reads as 4096 bytes,
# in both measures, whatever the file says (its own exports included).
GDU_DIRECTORY_BYTES = 4096


def peer(name):
    path = shutil.which(name)
    if path is None:
        raise unittest.SkipTest(f"{name} is not installed (apt-get install {name})")
    return path


def make_peer_tree(root, odd_names):
    """Files of several sizes in nested directories, one empty, a file with
    two names, a link; with odd_names, names with quotes, a tab, a newline
    and bytes that are not UTF-8."""
    tt.write(os.path.join(root, "big.dat"), 70000)
    tt.write(os.path.join(root, "src", "main.c"), 3000)
    tt.write(os.path.join(root, "src", "lib", "util.c"), 1200)
    tt.write(os.path.join(root, "src", "lib", "empty.h"), 0)
    tt.write(os.path.join(root, "docs", "guide.txt"), 9000)
    os.makedirs(os.path.join(root, "hollow"))
    os.link(os.path.join(root, "big.dat"), os.path.join(root, "docs", "big-again.dat"))
    os.symlink("big.dat", os.path.join(root, "link.dat"))
    if odd_names:
        broot = os.fsencode(root)
        for name in (b'quo"te \\ sp', b"tab\there", b"new\nline", b"bad\xff\xfe.bin",
                     "caf\u00e9.txt".encode()):
            tt.write(os.fsdecode(os.path.join(broot, b"src", name)), 500)


def entries(node, dev=None):
    """(path, info) of every entry of an ncdu-format directory array, its
    root first."""
    info = node[0] if isinstance(node, list) else node
    dev = info.get("dev", dev)
    yield info, dev
    if isinstance(node, list):
        for child in node[1:]:
            yield from entries(child, dev)


def json_arrays(node):
    """Every directory (array) of a saved scan's tree, the root first."""
    if isinstance(node, list):
        yield node
        for child in node[1:]:
            yield from json_arrays(child)


def totals(scan):
    """(apparent, blocks, names) of the files of a saved scan, each inode
    once, as its readers count them."""
    seen, apparent, blocks, names = set(), 0, 0, set()
    for info, dev in entries(scan[3]):
        names.add(info["name"])
        if info.get("notreg") or info.get("excluded"):
            continue
        if info.get("hlnkc"):
            if (dev, info["ino"]) in seen:
                continue
            seen.add((dev, info["ino"]))
        apparent += info.get("asize", 0)
        blocks += info.get("dsize", 0)
    return apparent, blocks, names


def load(data):
    """A saved scan as Python values, names that are not UTF-8 as the
    surrogate escapes os.fsdecode gives."""
    return json.loads(data.decode("utf-8", "surrogateescape"))


def summary_bytes(r):
    m = re.search(r", (\d+) bytes? (on disk|in apparent size)\)\n", tt.text(r)[1])
    assert m, tt.text(r)
    return int(m.group(1))


@unittest.skipIf(SLOW, "the quick cases")
class Peers(tt.Scratch):
    def tool(self, *args, input=None):
        r = tt.run(*args, cwd=self.dir, input=input)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def picture(self, *args, input=None):
        """The PNG bytes the tool draws, and its summary's byte count."""
        r = self.tool(*args, "-s", "320x200", "-b", "-o", "-", input=input)
        return r.stdout, summary_bytes(r)

    def test_their_exports_draw_as_a_scan_does(self):
        ncdu, gdu = peer("ncdu"), peer("gdu")
        exporters = [
            ("ncdu", [ncdu, "-0", "-o-", "-e"], True),
            # gdu writes names that are not UTF-8 as U+FFFD, and the inode
            # of a file with two names on one of them alone.
            ("gdu", [gdu, "-n", "-p", "-o-"], False),
        ]
        for name, command, odd_names in exporters:
            with self.subTest(exporter=name):
                tree = self.path(name)
                make_peer_tree(tree, odd_names)
                if not odd_names:
                    os.unlink(os.path.join(tree, "docs", "big-again.dat"))
                saved = subprocess.run(command + [tree], capture_output=True, check=True).stdout
                for extra in ([], ["--apparent-size"]):
                    # By the path the exporter was given, which names the
                    # root on the picture as in the saved scan.
                    direct = self.picture(tree, *extra)
                    self.assertEqual(self.picture("--import=-", *extra, input=saved), direct)

    def test_they_read_our_export_with_our_totals(self):
        ncdu, gdu = peer("ncdu"), peer("gdu")
        make_peer_tree(self.path("t"), True)
        ours = self.tool("t", "--export=-", "-b").stdout
        scan = load(ours)
        apparent, blocks, names = totals(scan)
        self.assertEqual(blocks, summary_bytes(self.tool("t", "-b", "-o", "/dev/null")))
        self.assertEqual(apparent, summary_bytes(self.tool("t", "-b", "--apparent-size",
                                                           "-o", "/dev/null")))
        self.assertIn(os.fsdecode(b"bad\xff\xfe.bin"), names)
        self.assertIn("new\nline", names)
        with open(self.path("ours.json"), "wb") as f:
            f.write(ours)

        # ncdu reads it, and writes it again with every name and size.
        again = subprocess.run([ncdu, "-0", "-f", "ours.json", "-o-"], cwd=self.dir,
                               capture_output=True)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stderr, b"")
        self.assertEqual(totals(load(again.stdout)), (apparent, blocks, names))
        # ...which draws as the tool's own export does, names that are not
        # UTF-8 and all.
        self.assertEqual(self.picture("--import=-", input=again.stdout),
                         self.picture("--import=ours.json"))

        # gdu reads it without complaint, with the same totals but for the
        # 4096 bytes it counts for each directory and the links' own sizes,
        # which it counts too.
        directories = sum(1 for _ in json_arrays(scan[3]))
        links = [info for info, _ in entries(scan[3]) if info.get("notreg")]
        self.assertEqual([info["name"] for info in links], ["link.dat"])
        link_blocks = sum(info.get("dsize", 0) for info in links)
        link_apparent = sum(info.get("asize", 0) for info in links)
        for flag, expected in (([], blocks + link_blocks), (["-a"], apparent + link_apparent)):
            r = subprocess.run([gdu, "-f", "ours.json", "-n", "-p", "--no-prefix", "-s", *flag],
                               cwd=self.dir, capture_output=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(int(r.stdout.split()[0]),
                             expected + GDU_DIRECTORY_BYTES * directories, r.stdout)

    def test_every_kind_of_entry_and_extended_fields_as_ncdu_writes_them(self):
        ncdu, gdu = peer("ncdu"), peer("gdu")
        t = self.path("t")
        tt.write(os.path.join(t, "file.txt"), 5000)
        tt.write(os.path.join(t, "sub", "inner.bin"), 300)
        os.symlink("file.txt", os.path.join(t, "short-link"))
        os.symlink("x" * 200, os.path.join(t, "sub", "long-link"))  # a block of its own
        os.mkfifo(os.path.join(t, "pipe"))
        with socket.socket(socket.AF_UNIX) as s:
            s.bind(os.path.join(t, "sock"))
        if os.geteuid() == 0:
            os.mknod(os.path.join(t, "null"), 0o620 | stat.S_IFCHR, os.makedev(1, 3))
        os.chmod(os.path.join(t, "file.txt"), 0o600)
        # Known times, before 1970 and past 2106 among them; directories last.
        times = {"file.txt": 1000000000, "sub/inner.bin": -86400 * 365,
                 "short-link": 1600000000, "sub/long-link": (1 << 32) + 5, "pipe": 7,
                 "sub": 1500000000, ".": 1400000000}
        for name, mtime in times.items():
            os.utime(os.path.join(t, name), (mtime, mtime), follow_symlinks=False)

        def by_name(saved):
            return {info["name"]: info for info, _ in entries(load(saved)[3])}

        ours = self.tool("t", "--export=-", "-e").stdout
        theirs = subprocess.run([ncdu, "-0", "-e", "-o-", "t"], cwd=self.dir,
                                capture_output=True, check=True).stdout
        ours_by_name, theirs_by_name = by_name(ours), by_name(theirs)
        root = os.path.abspath(t)
        self.assertEqual(set(ours_by_name), set(theirs_by_name))
        kinds = ["short-link", "long-link", "pipe", "sock"] + (["null"] if os.geteuid() == 0 else [])
        for name, info in ours_by_name.items():
            with self.subTest(name=name):
                mine = dict(info)
                other = dict(theirs_by_name[name])
                if name in ("sub", root):  # the tool does not count directories' own blocks
                    for key in ("asize", "dsize"):
                        mine.pop(key, None), other.pop(key, None)
                self.assertEqual(mine, other)
                self.assertEqual(bool(info.get("notreg")), name in kinds)
        self.assertEqual(ours_by_name["sub"]["mtime"], 1500000000)
        self.assertEqual(ours_by_name["inner.bin"]["mtime"], (1 << 64) - 86400 * 365)
        self.assertEqual(ours_by_name["long-link"]["mtime"], (1 << 32) + 5)
        self.assertEqual(ours_by_name["file.txt"]["mode"], stat.S_IFREG | 0o600)
        with open(self.path("ours.json"), "wb") as f:
            f.write(ours)

        # Read back by the tool, it is written again the same and drawn as
        # the scan is; by ncdu, the same fields; by gdu, the same totals.
        body = lambda saved: saved[saved.index(b"},\n"):]
        again = self.tool("--import=ours.json", "--export=-", "-e").stdout
        self.assertEqual(body(again), body(ours))
        self.assertEqual(self.tool("--import=ours.json", "-o", "-", "-s", "64x48").stdout,
                         self.tool("t", "-o", "-", "-s", "64x48").stdout)
        by_ncdu = subprocess.run([ncdu, "-0", "-e", "-f", "ours.json", "-o-"], cwd=self.dir,
                                 capture_output=True, check=True).stdout
        self.assertEqual(by_name(by_ncdu), ours_by_name)
        by_gdu = subprocess.run([gdu, "-f", "ours.json", "-n", "-p", "--no-prefix", "-s", "-a"],
                                cwd=self.dir, capture_output=True, check=True)
        self.assertEqual(by_gdu.stderr, b"")
        self.assertEqual(int(by_gdu.stdout.split()[0]),
                         sum(i.get("asize", 0) for n, i in ours_by_name.items()
                             if n not in ("sub", root)) + 2 * GDU_DIRECTORY_BYTES)
        # Without -e, the kinds and sizes only, as ncdu writes them then.
        plain = by_name(self.tool("t", "--export=-").stdout)
        self.assertFalse(any(k in i for i in plain.values() for k in ("mtime", "mode", "uid")))
        self.assertEqual(plain["long-link"], {"name": "long-link", "asize": 200, "dsize": 4096,
                                              "notreg": True})

    def test_hostile_files_are_refused_and_write_nothing(self):
        make_peer_tree(self.path("t"), False)
        saved = self.tool("t", "--export=-").stdout
        tt.write(self.path("old.png"), data=b"previous picture")
        cases = [  # input, the message after "tamrix-treemap: standard input:"
            (saved[:len(saved) // 2], r"\d+:\d+: unexpected end of input"),
            (saved.replace(b'"dsize":', b'"dsize":-', 1), r"\d+:\d+: the field 'dsize' is neg"),
            (b"[1,0,{}," + b"[{\"name\":\"d\"}," * 100000, r"\d+:\d+: unexpected end of input"),
            (b"\x00" * 1000, r"1:1: expected '\[' at the start of a saved scan"),
            # Shares of a total that does not fit would all be wrong.
            (b'[1,0,{},[{"name":"/r"},{"name":"a","asize":18446744073709551615},'
             b'{"name":"b","asize":18446744073709551615}]]',
             r"1:66: the files' apparent sizes add up to more than 2\^64 - 1 bytes"),
            (saved.replace(b'"name":"', b'"name":"../', 2), r"\d+:\d+: an entry's name holds "),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                r = tt.run("--import=-", "-o", "old.png", "--top=3", cwd=self.dir, input=data)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertRegex(tt.text(r)[1], "^tamrix-treemap: standard input:" + message)
                with open(self.path("old.png"), "rb") as f:
                    self.assertEqual(f.read(), b"previous picture")


@unittest.skipUnless(SLOW, "run with --slow")
class Spaces(tt.Scratch):
    def test_a_gigabyte_of_white_space_costs_no_memory(self):
        with open(self.path("spaced.json"), "wb") as f:
            f.write(b'[1,0,{},[{"name":"/r"},')
            chunk = b" \n\t\r" * (1 << 18)
            for _ in range(1024):
                f.write(chunk)
            f.write(b'{"name":"a","dsize":512}]]')
        r, peak = tt.run_measured("--import=spaced.json", "-s", "64x48", "-o", "out.png",
                                  cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertLess(peak, 64 * 1024)  # KiB
        print(f"\n  a GiB of white space: peak {peak / 1024:.1f} MiB", file=sys.stderr)


if __name__ == "__main__":
    tt.main()
