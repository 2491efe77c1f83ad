# SPDX-License-Identifier: MIT
"""Command-line tests of tamrix-treemap: options, messages, the colour key,
and whole runs on a small tree whose PNG is decoded again and checked.

Usage: test_cli.py PATH-TO-TAMRIX-TREEMAP
"""
import os
import re
import shutil
import struct
import subprocess
import time
import unittest
import zlib

import treemap_testing as tt
from treemap_testing import BACKGROUND, FRAME


def png_with_header(width, height, rows=0):
    """A small PNG file whose header claims width x height RGB pixels, with
    data for `rows` rows of them (none by default), cut short."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    z, row = zlib.compressobj(9), bytes(3 * width + 1)
    data = b"".join(z.compress(row) for _ in range(rows)) + z.flush()
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


TRY_HELP = "Try 'tamrix-treemap --help' for more information."


class Messages(tt.Scratch):
    def setUp(self):
        super().setUp()
        tt.make_tree(self.path("tree"))
        tt.write(self.path("old.png"), data=b"previous picture")
        tt.write(self.path("notpng.png"), data=b"not a picture")
        tt.write(self.path("huge.png"), data=png_with_header(1000000, 1000000))
        # 120 KiB that would decode to 2000 rows of 20000 pixels, 160 MB of
        # canvas, before failing.
        tt.write(self.path("big.png"), data=png_with_header(20000, 20000, rows=2000))

    def test_refusals(self):
        cases = [  # arguments, exit status, the message's first line
            (["missing"], 1, "cannot access 'missing': No such file or directory"),
            (["tree", "-o", "nodir/x.png"], 1, "cannot write 'nodir/x.png': No such file or directory"),
            (["tree", "-o", "tree"], 1, "cannot write 'tree': Is a directory"),
            (["tree", "-o", "tree/"], 1, "cannot write 'tree/': Is a directory"),
            (["tree", "--size", "12x"], 2, "invalid size '12x'"),
            (["tree", "--size=x5"], 2, "invalid size"),
            (["tree", "-s", "0x10"], 2, "invalid size"),
            (["tree", "-s", "-5x5"], 2, "invalid size"),
            (["tree", "-s", "2147483648x1"], 2,
             "invalid size '2147483648x1': at most 1073741824 pixels in all"),
            (["tree", "-s", "99999999999999999999x0"], 2,
             "invalid size '99999999999999999999x0': expected WIDTHxHEIGHT, each a whole number "
             "from 1 up"),
            (["tree", "-s", "10*10"], 2, "invalid size"),
            (["tree", "-s", "10x10x3"], 2, "invalid size"),
            (["tree", "-s", "40000x30000"], 2,
             "invalid size '40000x30000': at most 1073741824 pixels in all, such as 32768x32768"),
            (["tree", "--ambient", "abc"], 2, "invalid ambient 'abc'"),
            (["tree", "--ambient="], 2, "invalid ambient"),
            (["tree", "-a", "0.5x"], 2, "invalid ambient"),
            (["tree", "-a", "nan"], 2, "invalid ambient 'nan': expected a finite number"),
            (["tree", "-a", "1e400"], 2, "invalid ambient '1e400': expected a finite number"),
            (["tree", "--threads", "0"], 2, "invalid thread count '0'"),
            (["tree", "-j", "-2"], 2, "invalid thread count"),
            (["tree", "--threads=many"], 2, "invalid thread count"),
            # What getopt_long refuses, in its own words.
            (["tree", "--bogus"], 2, "unrecognized option '--bogus'"),
            (["tree", "--outpt=x"], 2, "unrecognized option '--outpt=x'"),
            (["tree", "-Z"], 2, "invalid option -- 'Z'"),
            (["tree", "-xZ"], 2, "invalid option -- 'Z'"),
            (["tree", "--no-outlines=1"], 2, "option '--no-outlines' doesn't allow an argument"),
            (["tree", "-o"], 2, "option requires an argument -- 'o'"),
            (["tree", "-o", "x.png", "--output"], 2, "option '--output' requires an argument"),
            (["tree", "--o=x.png"], 2, "option '--o=x.png' is ambiguous; possibilities:"),
            (["tree", "--exclude="], 2, "the exclude pattern is empty"),
            (["tree", "--legend=side"], 2, "invalid legend 'side'"),
            (["tree", "--compression=max"], 2, "invalid compression 'max'"),
            (["tree", "-o", "-", "--html=-"], 2, "the picture and the HTML report cannot both go"),
            (["tree", "-o", "-", "--legend"], 2,
             "--legend prints on standard output, which the picture takes"),
            (["tree", "-o", "-", "--top=3", "--legend"], 2,
             "--legend prints on standard output, which the picture takes"),
            (["tree", "-e", "-o", "x.png"], 2,
             "-e saves more of each entry in the saved scan: give --export=FILE too"),
            (["tree", "-o", "/dev/stdout", "--html=/dev/fd/1"], 2,
             "the picture and the HTML report cannot both go"),
            (["tree", "--html=/proc/self/fd/1", "--legend"], 2,
             "--legend prints on standard output, which the HTML report takes"),
            (["--import=s.json", "tree"], 2,
             "--import draws a saved scan: no PATH goes with it, such as 'tree'"),
            (["--import=s.json", "-x"], 2, "-x applies to a scan of the disk, not to --import"),
            (["--import=s.json", "--exclude=a"], 2, "--exclude applies to a scan of the disk"),
            (["--import=missing.json"], 1, "cannot read 'missing.json': No such file or directory"),
            (["--import=notpng.png"], 1, "notpng.png:1:1: expected '[' at the start of a saved"),
            (["--import="], 2, "the import file name is empty"),
            (["tree", "--export="], 2, "the export file name is empty"),
            (["tree", "--export=-", "--legend"], 2,
             "--legend prints on standard output, which the saved scan takes"),
            (["tree", "--export=old.png"], 2, "the picture and the saved scan cannot both go to"),
            (["tree/big.dat", "--export=s.json"], 1,
             "cannot save the scan of 'tree/big.dat': a saved scan is of a directory"),
            (["tree", "--exclude=/"], 2, "invalid exclude pattern '/': it matches no entry"),
            (["tree", "--exclude-from=missing.txt"], 1,
             "cannot read 'missing.txt': No such file or directory"),
            (["tree", "--zoom="], 2, "the directory to zoom into is empty"),
            (["tree", "tree/sub", "--zoom=tree/sub"], 2,
             "--zoom goes with a single PATH, not with several"),
            (["--import=s.json", "--zoom=tree/sub"], 2,
             "--zoom goes with a single PATH, not with --import"),
            (["tree", "--zoom=missing"], 1, "cannot zoom into 'missing': No such file or directory"),
            (["tree", "--zoom=."], 2, "--zoom: '.' is not inside 'tree'"),
            (["tree", "--zoom=tree/big.dat"], 2, "--zoom: 'tree/big.dat' is not a directory"),
            (["tree", "--exclude=deeper", "--zoom=tree/sub/deeper"], 1,
             "--zoom: 'tree/sub/deeper' is not in the scan"),
            (["tree", "--html-max-entries=-1"], 2, "invalid entry limit '-1'"),
            (["tree", "--html-max-entries=many"], 2, "invalid entry limit 'many'"),
            (["tree", "--overlay-on", "missing.png"], 1, "cannot read 'missing.png'"),
            (["tree", "--overlay-on", "notpng.png"], 1, "cannot read 'notpng.png' as PNG"),
            (["tree", "--overlay-on", "huge.png"], 1,
             "'huge.png' is 1000000x1000000 pixels, more than the 1073741824 pixels "
             "tamrix-treemap draws"),
            (["tree", "--overlay-on", "big.png", "-s", "100x100"], 2,
             "--size 100x100 differs from the 20000x20000 of 'big.png'"),
        ]
        peak = 0
        for args, status, words in cases:
            with self.subTest(args=args):
                before = self.listing()
                r, rss = tt.run_measured(*args, *([] if "-o" in args else ["-o", "old.png"]),
                                         cwd=self.dir)
                peak = max(peak, rss)
                out, err = tt.text(r)
                self.assertEqual(r.returncode, status, err)
                self.assertEqual(out, "")
                lines = err.splitlines()
                # Usage errors point at --help; the others are one line.
                self.assertEqual(lines[1:], [TRY_HELP] if status == 2 else [], err)
                self.assertTrue(lines[0].startswith("tamrix-treemap: " + words), lines[0])
                # Nothing written, nothing left behind, the old file intact.
                self.assertEqual(self.listing(), before)
                with open(self.path("old.png"), "rb") as f:
                    self.assertEqual(f.read(), b"previous picture")
        # The huge header was refused before a gigabyte was allocated, the
        # size of the big one before it was decoded: no run above took more
        # than a few megabytes.
        self.assertLess(peak, 64 * 1024)

    def test_help_and_version(self):
        r = tt.run("--help")
        out, err = tt.text(r)
        self.assertEqual((r.returncode, err), (0, ""))
        for option in ("--output", "--size", "--ambient", "--no-outlines", "--overlay-on",
                       "--threads", "--html", "--legend", "--compression", "--apparent-size",
                       "--one-file-system", "--exclude"):
            self.assertIn(option, out)
        self.assertLessEqual(max(len(line) for line in out.splitlines()), 80)
        # Options act in the order given, as getopt_long returns them: a
        # bundled or mistyped rest after -h is never reached.
        for args in (["-h=3"], ["-hV"], ["--he"], ["--help", "--bogus"], ["-xh"]):
            with self.subTest(args=args):
                r = tt.run(*args)
                self.assertEqual((r.returncode, r.stderr, r.stdout.decode()), (0, b"", out))
        r = tt.run("--bogus", "--help")
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        for args in (["-V"], ["--vers"], ["-Vh"]):
            with self.subTest(args=args):
                r = tt.run(*args)
                out, err = tt.text(r)
                self.assertEqual((r.returncode, err), (0, ""))
                self.assertRegex(out,
                                 r"^tamrix-treemap \d+\.\d+\.\d+ \(renderer library 2\.0\.35\)\n$")

    def test_manual_page(self):
        # The page renders without a warning and has every option of the
        # usage text, both of whose names where it has two.
        page = os.environ.get("TAMRIX_TREEMAP_MANUAL")
        if not page or not shutil.which("man"):
            self.skipTest("no manual page given or no man (Debian: man-db)")
        r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], capture_output=True,
                           env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_FORMATTING": "",
                                "LC_ALL": "C.UTF-8"})
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        text = r.stdout.decode().replace("\u2010", "-")
        self.assertIn("tamrix_renderer " + tt.text(tt.run("--version"))[0].split()[1], text)
        options = re.findall(r"^ +(-\w, )?(--[a-z-]+)", tt.text(tt.run("--help"))[0], re.M)
        self.assertGreater(len(options), 15)
        for short, name in options:
            with self.subTest(option=name):
                self.assertRegex(text, r"\n {7}" + re.escape(short + name) + r"\b")

    def test_bash_completion(self):
        script = "/usr/share/bash-completion/bash_completion"
        completion = os.environ.get("TAMRIX_TREEMAP_COMPLETION")
        if not completion or not os.path.exists(script):
            self.skipTest("no completion given or bash-completion is not installed (Debian: "
                          "bash-completion)")
        cases = [  # the words as bash splits the line, what is offered
            (["--s"], ["--si", "--size=", "--sort="]),
            # Options the help's prose names too, offered once, with '='
            # where they take a value.
            (["--exp"], ["--export="]),
            (["--h"], ["--help", "--html-max-entries=", "--html="]),
            (["--le"], ["--legend"]),
            (["--compression", "=", ""], ["best", "default", "fast"]),
            (["--compression", "f"], ["fast"]),
            (["--legend", "=", "p"], ["picture"]),
            (["--sort", "=", ""], ["files", "mtime", "name", "size"]),
            (["--colour", "a"], ["age"]),
            (["--weight", "=", ""], ["apparent", "disk", "files"]),
            (["--labels", "=", ""], ["all", "dirs", "none"]),
            (["--legend", "=", "n"], ["none"]),
            (["--fo"], ["--font-size="]),
            (["--co"], ["--colour=", "--compare=", "--compression="]),
        ]
        for words, offered in cases:
            with self.subTest(words=words):
                line = " ".join(["tamrix-treemap"] + words).replace(" = ", "=")
                r = subprocess.run(["bash", "-c", f"""
                    source {script}; source "$1"; PATH="$2:$PATH"; shift 2
                    COMP_WORDS=(tamrix-treemap "$@"); COMP_CWORD=$#
                    COMP_LINE='{line}'; COMP_POINT=${{#COMP_LINE}}
                    $(complete -p tamrix-treemap | sed 's/.*-F \\([^ ]*\\) .*/\\1/') \
                        tamrix-treemap "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
                    printf '%s\\n' "${{COMPREPLY[@]}}" """, "bash",
                                    completion, os.path.dirname(tt.TOOL), *words],
                                   capture_output=True, stdin=subprocess.DEVNULL)
                self.assertEqual(sorted(r.stdout.decode().split()), offered, r.stderr)

    def test_empty_trees_say_so(self):
        os.makedirs(self.path("nothing/at/all"))
        for name in ("a", "b.txt", "c.txt"):
            tt.write(self.path("zeros", name))
        tt.write(self.path("one", "only.txt"))
        cases = [  # tree, what standard error says, whether tiles are drawn
            ("nothing", "tamrix-treemap: 'nothing' holds no files: the picture has nothing to "
                        "show\n", False),
            ("zeros", "tamrix-treemap: every file holds no bytes on disk: files are drawn with "
                      "equal weight\n", True),
            ("one", "tamrix-treemap: the only file holds no bytes on disk: files are drawn with "
                    "equal weight\n", True),
        ]
        for tree, message, tiles in cases:
            with self.subTest(tree=tree):
                r = tt.run(tree, "-s", "40x30", "-o", "e.png", cwd=self.dir)
                out, err = tt.text(r)
                self.assertEqual(r.returncode, 0, err)
                files = len(os.listdir(self.path(tree))) if tree != "nothing" else 0
                self.assertEqual(err, message + "tamrix-treemap: wrote e.png (40x30, %d %s, 0 "
                                 "bytes on disk)\n" % (files, "file" if files == 1 else "files"))
                self.assertEqual(out, "")
                _, _, rows = tt.read_png(self.path("e.png"))
                inner = {p for row in rows[3:27] for p in row[3:37]}
                self.assertEqual(inner != {BACKGROUND}, tiles, inner)


class Binary(tt.Scratch):
    @unittest.skipIf(os.environ.get("TAMRIX_TREEMAP_SANITIZE"),
                     "a sanitizer's metadata keeps every function of a linked file alive")
    def test_holds_nothing_only_the_tests_call(self):
        # Helpers that only the tests and the benchmark call, and functions
        # whose last caller went, have no place in the tool: the link drops
        # what the tool never reaches.
        nm = shutil.which("nm")
        self.assertIsNotNone(nm, "nm (binutils) is needed to look into the tool")
        helpers = ("treemap::read_png(", "treemap::excluded_by(", "treemap::filtered_rows(",
                   "treemap::OutputFile::commit(")
        found, seen_encoder = set(), False
        # Line by line: the names of the whole tool would make this process,
        # which later tests' runs start as copies of, megabytes larger.
        with subprocess.Popen([nm, "-C", tt.TOOL], stdout=subprocess.PIPE, text=True,
                              errors="replace") as proc:
            for line in proc.stdout:
                seen_encoder = seen_encoder or "treemap::encode_png(" in line
                found.update(h for h in helpers if h in line)
        self.assertEqual(proc.returncode, 0)
        self.assertTrue(seen_encoder, "the symbols are there to be read")
        self.assertEqual(found, set())


class Streams(tt.Scratch):
    """Standard output carries data alone; messages go to standard error, and
    -q leaves only warnings and errors there."""

    def setUp(self):
        super().setUp()
        tt.make_tree(self.path("tree"))
        os.mkdir(self.path("empty"))

    def test_data_and_messages(self):
        cases = [  # arguments, how standard output starts, the summary's words
            (["-o", "p.png"], b"", "wrote p.png (32x24, 4 files"),
            (["-o", "-"], b"\x89PNG\r\n", "wrote the picture to standard output (32x24"),
            # The report draws in the page: no picture size.
            (["--html=-"], b"<!DOCTYPE html>", "wrote the report to standard output (4 files"),
            (["-o", "p.png", "--html=r.html", "--legend"], b"kind  ",
             "wrote p.png and r.html (32x24"),
        ]
        for args, starts, words in cases:
            for quiet in ([], ["-q"], ["--quiet"]):
                with self.subTest(args=args, quiet=quiet):
                    r = tt.run("tree", "-s", "32x24", *args, *quiet, cwd=self.dir)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertTrue(r.stdout.startswith(starts), r.stdout[:40])
                    if starts == b"":
                        self.assertEqual(r.stdout, b"")
                    err = tt.text(r)[1]
                    if quiet:
                        self.assertEqual(err, "")
                    else:
                        self.assertEqual(err.count("\n"), 1, err)
                        self.assertTrue(err.startswith("tamrix-treemap: " + words), err)

    def test_quiet_keeps_errors(self):
        r = tt.run("empty", "-q", "-s", "32x24", "-o", "e.png", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))  # the note too
        r = tt.run("missing", "-q", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"tamrix-treemap: cannot access 'missing': No such file or "
                                   b"directory\n")


class Listing(tt.Scratch):
    def setUp(self):
        super().setUp()
        tt.make_tree(self.path("tree"))

    def test_largest_entries_in_each_unit(self):
        cases = [  # unit options, the lines of --top=5
            ([], ["9.8K  100.0%  4  tree/",
                  "5.9K   60.0%     tree/big.dat",
                  "4.0K   40.0%  3  tree/sub/",  # 3.9 KiB, rounded up as du does
                  "3.0K   30.0%     tree/sub/mid.txt",
                  "1000   10.0%  1  tree/sub/deeper/"]),  # before its file of the same size
            (["--si"], [" 10k  100.0%  4  tree/",
                        "6.0k   60.0%     tree/big.dat",
                        "4.0k   40.0%  3  tree/sub/",
                        "3.0k   30.0%     tree/sub/mid.txt",
                        "1.0k   10.0%  1  tree/sub/deeper/"]),
            (["-b"], ["10000  100.0%  4  tree/",
                      " 6000   60.0%     tree/big.dat",
                      " 4000   40.0%  3  tree/sub/",
                      " 3000   30.0%     tree/sub/mid.txt",
                      " 1000   10.0%  1  tree/sub/deeper/"]),
        ]
        for units, lines in cases:
            with self.subTest(units=units):
                before = self.listing()
                r = tt.run("tree", "--top=5", "--apparent-size", *units, cwd=self.dir)
                out, err = tt.text(r)
                self.assertEqual((r.returncode, err), (0, ""))
                self.assertEqual(out.splitlines(), lines)
                self.assertEqual(self.listing(), before)  # a listing alone writes no picture

    def test_every_entry_quoted_and_with_a_picture(self):
        tt.write(os.path.join(self.dir.encode(), b"tree", b"we\nird\xff dir", b"f.txt"), 500)
        r = tt.run("tree", "--top", "100", "-b", "--apparent-size", "-s", "32x24", "-o", "p.png",
                   cwd=self.dir)
        out, err = tt.text(r)
        self.assertEqual(r.returncode, 0, err)
        # -b counts the summary in bytes too.
        self.assertEqual(err, "tamrix-treemap: wrote p.png (32x24, 5 files, 10500 bytes in "
                              "apparent size)\n")
        self.assertTrue(os.path.exists(self.path("p.png")))
        lines = out.splitlines()
        # Every entry, the empty ones last; the links are not entries.
        self.assertEqual(len(lines), 10)
        self.assertEqual(lines[6], "  500    4.8%  1  'tree/we'$'\\n''ird'$'\\377'' dir'/")
        self.assertEqual(lines[7], "  500    4.8%     'tree/we'$'\\n''ird'$'\\377'' dir/f.txt'")
        self.assertEqual(lines[8:], ["    0    0.0%  0  tree/hollow/",
                                     "    0    0.0%     tree/sub/empty.txt"])
        # A count past 2^32, as past any scan, lists every entry, and as
        # many threads run as there is work for; both were refused as
        # though they were not whole numbers.
        r = tt.run("tree", "--top=99999999999999999999", "-j", "99999999999999999999", "-b",
                   "--apparent-size", cwd=self.dir)
        self.assertEqual((r.returncode, tt.text(r)[0].splitlines()), (0, lines))

    def test_refusals(self):
        for args, message in [
            (["--top=0"], "invalid count '0': expected a whole number from 1 up"),
            (["--top=x"], "invalid count 'x'"),
            (["--top=3", "-o", "-"], "--top prints on standard output, which the picture takes"),
            (["--top=3", "--legend=picture"], "--legend=picture draws on the picture, which --top "
                                              "alone does not write"),
        ]:
            with self.subTest(args=args):
                r = tt.run("tree", *args, cwd=self.dir)
                out, err = tt.text(r)
                self.assertEqual((r.returncode, out), (2, ""))
                self.assertTrue(err.startswith("tamrix-treemap: " + message), err)


class ListingOrders(tt.Scratch):
    """--max-depth, --sort, --reverse and --time, held to du and sort."""

    def setUp(self):
        super().setUp()
        tt.make_tree(self.path("tree"))
        # Names whose order as paths is not the order of a walk: "a.txt"
        # and "a-b" come before "a/" in bytes, and "B" before "a".
        for name, size in (("a/in.dat", 700), ("a/deep/deeper/x", 50), ("a.txt", 20),
                           ("a-b", 90), ("B", 400), ("a/b/c/d/e/f", 10)):
            tt.write(self.path("tree", name), size)

    def paths(self, *args):
        r = tt.run("tree", "--top=1000", "-b", "--apparent-size", *args, cwd=self.dir,
                   env=dict(os.environ, TZ="UTC"))
        out, err = tt.text(r)
        self.assertEqual((r.returncode, err), (0, ""))
        return [line.split()[-1] for line in out.splitlines()], out.splitlines()

    def test_max_depth_lists_what_du_lists(self):
        for depth in (0, 1, 2, 4, 100):
            with self.subTest(depth=depth):
                du = subprocess.run(["du", "-a", "-b", "-d", str(depth), "tree"], cwd=self.dir,
                                    capture_output=True, check=True, text=True).stdout
                theirs = {}
                for line in du.splitlines():
                    size, path = line.split("\t")
                    if not os.path.islink(self.path(path)):  # links take no room here
                        theirs[path] = int(size)
                ours, lines = self.paths("-d", str(depth))
                self.assertEqual(sorted(p.rstrip("/") for p in ours), sorted(theirs))
                # Files as du sizes them; directories without their own blocks.
                for line in lines:
                    size, path = line.split()[0], line.split()[-1]
                    if not path.endswith("/"):
                        self.assertEqual(int(size), theirs[path], path)

    def test_sort_orders_as_sort_does(self):
        by_size, _ = self.paths()
        for key, reverse in (("name", False), ("name", True), ("size", True)):
            with self.subTest(key=key, reverse=reverse):
                ours, lines = self.paths("--sort=" + key, *(["-r"] if reverse else []))
                self.assertEqual(sorted(ours), sorted(by_size))
                # sort(1) in the C locale, on the sizes or the paths as shown.
                column = "-k2" if key == "name" else "-k1,1n"
                expected = subprocess.run(
                    ["sort", "-s", column] + (["-r"] if reverse else []), capture_output=True,
                    check=True, text=True, input="".join(
                        f"{line.split()[0]} {line.split()[-1]}\n" for line in lines),
                    env=dict(os.environ, LC_ALL="C")).stdout
                if key == "name":
                    self.assertEqual(ours, [line.split()[1] for line in expected.splitlines()])
                else:  # entries of one size stay in the order of the scan, reversed
                    self.assertEqual([int(line.split()[0]) for line in lines],
                                     [int(line.split()[0]) for line in expected.splitlines()])
        self.assertEqual(self.paths("--sort=size")[0], by_size)  # the default

    def test_sort_by_files_and_by_time(self):
        _, lines = self.paths("--sort=files")
        counts = [int(line.split()[2]) for line in lines if line.endswith("/")]
        self.assertEqual(counts, sorted(counts, reverse=True))
        self.assertEqual(lines[0].split()[-1], "tree/")
        # Known times, shown in local time as du --time shows them.
        year = 86400 * 365
        stamps = {"B": 30 * year, "a.txt": 40 * year, "a-b": 10 * year}
        for name in os.listdir(self.path("tree")):
            t = stamps.get(name, 5 * year)
            os.utime(self.path("tree", name), (t, t), follow_symlinks=False)
        os.utime(self.path("tree"), (50 * year,) * 2)
        ours, lines = self.paths("--sort=mtime", "-d", "1")
        self.assertEqual(ours[:4], ["tree/", "tree/a.txt", "tree/B", "tree/a-b"])
        self.assertEqual(" ".join(lines[0].split()[3:5]),
                         time.strftime("%Y-%m-%d %H:%M", time.gmtime(50 * year)))
        oldest_first, _ = self.paths("--sort=mtime", "-r", "-d", "1")
        self.assertEqual(oldest_first[-4:], ["tree/a-b", "tree/B", "tree/a.txt", "tree/"])
        self.assertEqual(sorted(oldest_first), sorted(ours))
        du = subprocess.run(["du", "--time", "-a", "-b", "tree/B"], cwd=self.dir, text=True,
                            capture_output=True, check=True, env=dict(os.environ, TZ="UTC"))
        line = next(l for l in lines if l.endswith("tree/B"))
        self.assertEqual(du.stdout.split("\t")[1], " ".join(line.split()[2:4]))
        # --time alone adds the column to the order of sizes.
        _, timed = self.paths("--time")
        self.assertEqual([l.split()[-1] for l in timed], self.paths()[0])
        self.assertEqual(timed[0].split()[3], lines[0].split()[3])

    def test_weight_orders_the_listing(self):
        # Tiles by file count: the listing follows them, as --sort=files.
        by_files, _ = self.paths("--weight=files")
        self.assertEqual(by_files, self.paths("--sort=files")[0])
        self.assertNotEqual(by_files, self.paths()[0])
        self.assertEqual(self.paths("--weight=files", "--sort=name")[0],
                         self.paths("--sort=name")[0])

    def test_with_zoom_from_the_directory_drawn(self):
        ours, lines = self.paths("--zoom=tree/a", "--top=3")
        self.assertEqual(ours, ["tree/a/", "tree/a/in.dat", "tree/a/deep/"])
        self.assertEqual(lines[0].split()[1], "100.0%")
        self.assertEqual(self.paths("--zoom=tree/a", "-d", "0")[0], ["tree/a/"])

    def test_refusals(self):
        for args, message in [
            (["--top=3", "--sort=age"], "invalid sort key 'age': expected size, name, files or "
                                        "mtime"),
            (["--top=3", "-d", "x"], "invalid depth 'x': expected a whole number from 0 up"),
            (["--sort=name"], "--sort orders the listing: give --top=N too"),
            (["-d", "2"], "--max-depth orders the listing: give --top=N too"),
            (["-r"], "--reverse orders the listing: give --top=N too"),
        ]:
            with self.subTest(args=args):
                r = tt.run("tree", *args, cwd=self.dir)
                out, err = tt.text(r)
                self.assertEqual((r.returncode, out), (2, ""))
                self.assertTrue(err.startswith("tamrix-treemap: " + message), err)

    @unittest.skipIf(os.environ.get("TAMRIX_TREEMAP_SANITIZE"),
                     "the sanitizers keep freed memory in quarantine")
    def test_a_long_listing_is_written_as_it_is_formed(self):
        # 6,000 directories one in another: the listing of them all is
        # 54 MB of paths, which the tool once held twice over.
        depth = 6000
        with open(self.path("deep.json"), "w") as f:
            f.write('[1,0,{},[{"name":"/r"}' + ',[{"name":"dd"}' * depth +
                    ',{"name":"f","asize":1}' + "]" * depth + "]]")
        # Into a file read a piece at a time. A child's peak counts the
        # memory of this process, which it starts as a copy of: measured
        # against a run that does nothing.
        def peak(*args):
            with open(self.path("listing.txt"), "wb") as out:
                proc = subprocess.Popen([tt.TOOL, *args], cwd=self.dir, stdout=out)
                _, status, usage = os.wait4(proc.pid, 0)
            self.assertEqual(os.waitstatus_to_exitcode(status), 0)
            return usage.ru_maxrss
        idle = peak("--version")
        listing = peak("--import=deep.json", "--top=100000", "--apparent-size")
        lines = 0
        with open(self.path("listing.txt"), "rb") as f:
            while chunk := f.read(1 << 20):
                lines += chunk.count(b"\n")
        self.assertEqual(lines, depth + 2)
        self.assertGreater(os.path.getsize(self.path("listing.txt")), 50 << 20)
        self.assertLess(listing - idle, 24 * 1024)  # KiB: it peaked at 117 MB, now at 7 MB


def halves(png):
    """The mean colour of the left and the right half of a picture."""
    width, height, rows = tt.decode_png(png)[:3]
    means = []
    for x0, x1 in ((0, width // 2), (width // 2, width)):
        sums, n = [0, 0, 0], 0
        for row in rows:
            for x in range(x0, x1):
                for c in range(3):
                    sums[c] += row[x][c]
                n += 1
        means.append([v / n for v in sums])
    return means


class Compare(tt.Scratch):
    """--compare of a scan on the disk with one saved before, --colour and
    --weight."""

    def setUp(self):
        super().setUp()
        t = self.path("t")
        for name, size in (("keep/same.txt", 3000), ("grow.dat", 4000), ("shrink.dat", 40000),
                           ("gone.txt", 5000), ("old-name/f.c", 2000), ("turn", 1000),
                           ("h1", 9000)):
            tt.write(os.path.join(t, name), size)
        os.link(os.path.join(t, "h1"), os.path.join(t, "h2"))
        self.run_ok("t", "--export=before.json", "-q")
        tt.write(os.path.join(t, "grow.dat"), 64000)
        tt.write(os.path.join(t, "shrink.dat"), 2000)
        os.unlink(os.path.join(t, "gone.txt"))
        os.rename(os.path.join(t, "old-name"), os.path.join(t, "new-name"))
        os.unlink(os.path.join(t, "turn"))
        tt.write(os.path.join(t, "turn", "x"), 1000)
        tt.write(os.path.join(t, "fresh.txt"), 7000)
        os.unlink(os.path.join(t, "h1"))  # h2 now holds the bytes

    def run_ok(self, *args, input=None):
        r = tt.run(*args, cwd=self.dir, input=input)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def test_lists_what_changed_most(self):
        out = tt.text(self.run_ok("t", "--compare=before.json", "--top=20", "-b",
                                  "--apparent-size"))[0]
        self.assertEqual(out.splitlines(), [
            " 4000  64000  +60000  t/grow.dat",
            "40000   2000  -38000  t/shrink.dat",
            "64000  88000  +24000  t/",
            "    0   9000   +9000  t/h2",  # the bytes of h1 count here now
            " 9000      -    gone  t/h1",
            "    -   7000     new  t/fresh.txt",
            " 5000      -    gone  t/gone.txt",
            "    -   2000     new  t/new-name/",  # a renamed directory is new and gone
            "    -   2000     new  t/new-name/f.c",
            " 2000      -    gone  t/old-name/",
            " 2000      -    gone  t/old-name/f.c",
            "    -   1000     new  t/turn/",  # a file turned directory too
            "    -   1000     new  t/turn/x",
            " 1000      -    gone  t/turn",
        ])
        # From --zoom's directory: what changed in it, what went from it.
        out = tt.text(self.run_ok("t", "--zoom=t/turn", "--compare=before.json", "--top=9", "-b",
                                  "--apparent-size"))[0]
        self.assertEqual(out.splitlines(), ["-  1000  new  t/turn/", "-  1000  new  t/turn/x"])
        out = tt.text(self.run_ok("t", "--zoom=t/keep", "--compare=before.json", "--top=9"))[0]
        self.assertEqual(out, "")  # nothing changed in it
        # From standard input, with --import as the new state, -d and --sort.
        saved = self.run_ok("t", "--export=-", "-q").stdout
        with open(self.path("before.json"), "rb") as f:
            before = f.read()
        with open(self.path("now.json"), "wb") as f:
            f.write(saved)
        r = self.run_ok("--import=now.json", "--compare=-", "--top=3", "-d", "1", "--sort=name",
                        "-b", "--apparent-size", input=before)
        root = os.path.join(self.dir, "t")  # a saved scan's root is absolute
        self.assertEqual([l.split()[-1] for l in tt.text(r)[0].splitlines()],
                         [root + "/", root + "/fresh.txt", root + "/gone.txt"])
        # A scan compared with itself lists nothing.
        r = self.run_ok("--import=now.json", "--compare=now.json", "--top=5")
        self.assertEqual(r.stdout, b"")
        # Nor does a scan of the disk compared with its own export, which
        # holds the links the scan itself does not keep.
        os.symlink("keep", os.path.join(self.dir, "t", "link"))
        self.run_ok("t", "--export=linked.json", "-q")
        self.assertIn(b'"notreg":true', open(self.path("linked.json"), "rb").read())
        r = self.run_ok("t", "--compare=linked.json", "--top=5")
        self.assertEqual(r.stdout, b"")

    def test_colours_tiles_by_change_and_by_age(self):
        # Two files of one size side by side (--weight=files): one grown,
        # one shrunk; then one new and one ten years old.
        pair = self.path("pair")
        tt.write(os.path.join(pair, "a"), 1000)
        tt.write(os.path.join(pair, "b"), 8000)
        self.run_ok("pair", "--export=pair.json", "-q")
        tt.write(os.path.join(pair, "a"), 8000)
        tt.write(os.path.join(pair, "b"), 1000)
        png = self.run_ok("pair", "--compare=pair.json", "--weight=files", "-s", "200x100",
                          "-o", "-", "-q").stdout
        grown, shrunk = halves(png)
        self.assertGreater(grown[0], 2 * grown[2])  # red
        self.assertGreater(shrunk[2], 2 * shrunk[0])  # blue
        old = time.time() - 11 * 365 * 86400
        os.utime(os.path.join(pair, "b"), (old, old))
        png = self.run_ok("pair", "--colour=age", "--weight=files", "-s", "200x100", "-o", "-",
                          "-q").stdout
        new, aged = halves(png)
        self.assertGreater(new[0], 2 * new[2])
        self.assertGreater(aged[2], 2 * aged[0])
        # A saved scan's ages are those at the time it was made: one said
        # to be made 11 years from now finds 'a' 11 years old, 'b' 22.
        saved = self.run_ok("pair", "--export=-", "-e", "-q").stdout
        later = re.sub(rb'"timestamp":\d+',
                       b'"timestamp":%d' % int(time.time() + 11 * 365 * 86400), saved)
        key = tt.text(self.run_ok("--import=-", "--colour=age", "--legend", "-o", "/dev/null",
                                  "-q", input=later))[0]
        self.assertRegex(key, r"10 years or more +2 ")
        self.assertRegex(key, r"less than a day old +0 ")

    def test_keys_say_what_colours_and_areas_mean(self):
        out = tt.text(self.run_ok("t", "--compare=before.json", "--legend", "-o", "p.png", "-q",
                                  "--apparent-size", "-b", "--weight=files"))[0].splitlines()
        self.assertEqual(out[0].split(), ["colour", "meaning", "files", "size", "share"])
        rows = {l[9:31].strip(): l.split()[-3:] for l in out[1:-1]}
        self.assertEqual(rows["new"], ["3", "10000", "42.9%"])  # of 7 files, by count
        self.assertEqual(rows["grown to 4x or more"], ["2", "73000", "28.6%"])
        self.assertEqual(rows["gone (no tile)"], ["4", "17000", "-"])
        self.assertEqual(out[-1], "tile areas and shares: number of files")

    def test_the_strip_of_the_key_shows_the_bands_drawn(self):
        # (A small picture: the runs after this one start as copies of this
        # process, whose memory the decoded pixels would take.)
        png = self.run_ok("t", "--compare=before.json", "--legend=picture", "-s", "600x150",
                          "-o", "-", "-q").stdout
        width, height, rows = tt.decode_png(png)[:3]
        self.assertEqual((width, height), (600, 150))
        # Below the tiles, a swatch of each band drawn: magenta (new), red
        # (grown), grey (unchanged), dark blue (shrunk), each a cushion.
        strip = [tuple(px[:3]) for row in rows[-24:] for px in row]
        self.assertGreater(strip.count(BACKGROUND), len(strip) // 2)  # the strip, not tiles
        hues = {"red": lambda r, g, b: r > 150 and g < 80 and b < 80,
                "magenta": lambda r, g, b: r > 150 and b > 150 and g < 100,
                "blue": lambda r, g, b: b > 120 and r < 80 and g < 100}
        for hue, test in hues.items():
            self.assertTrue(any(test(*px) for px in strip), hue)

    def test_refusals(self):
        for args, status, message in [
            (["t", "--colour=change"], 2, "--colour=change colours what changed since another "
                                          "scan: give --compare=FILE too"),
            (["t", "--colour=hue"], 2, "invalid colouring 'hue': expected kind, age or change"),
            (["t", "--weight=inodes"], 2, "invalid weight 'inodes'"),
            (["--import=-", "--compare=-"], 2, "--compare and --import cannot both read"),
            (["t", "--compare=missing.json"], 1, "cannot read 'missing.json'"),
        ]:
            with self.subTest(args=args):
                r = tt.run(*args, "-o", "x.png", cwd=self.dir)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertTrue(tt.text(r)[1].startswith("tamrix-treemap: " + message),
                                r.stderr)
                self.assertFalse(os.path.exists(self.path("x.png")))


class Pictures(tt.Scratch):
    def setUp(self):
        super().setUp()
        self.tree = self.path("tree")
        tt.make_tree(self.tree)

    def render(self, *args, out="out.png"):
        r = tt.run(self.tree, "-o", out, *args, cwd=self.dir)
        stdout, err = tt.text(r)
        self.assertEqual(r.returncode, 0, err)
        # Not a terminal: no progress, nothing was unreadable, and standard
        # error has the summary alone.
        self.assertRegex(err, r"^tamrix-treemap: wrote [^\n]*\n$")
        self.render_summary = err
        return stdout, tt.read_png(self.path(out))

    def test_framed_picture(self):
        stdout, (w, h, rows) = self.render("--size", "64x48", "--apparent-size")
        self.assertEqual((w, h), (64, 48))
        # Every regular file counts, the empty one too; the link to the tool
        # (far larger than the tree) is not followed.
        self.assertEqual(stdout, "")
        self.assertEqual(self.render_summary, "tamrix-treemap: wrote out.png (64x48, 4 files, "
                                              "9.8 KiB in apparent size)\n")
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

    def test_option_forms(self):
        # Every way getopt_long reads the same options gives the same
        # picture: bundled short options, a short option's value attached,
        # abbreviated long names, '=' or a separate word, options after PATH,
        # and '--' before a PATH that looks like an option.
        os.rename(self.tree, self.path("-tree"))
        forms = [
            ["-x", "-j", "2", "-s", "40x30", "-a", "0.4", "--no-outlines", "--", "-tree"],
            ["-xj2", "-s40x30", "-a0.4", "--no-out", "./-tree"],
            ["--one-file", "--thr=2", "--siz", "40x30", "--amb=0.4", "--no-outlines", "./-tree"],
            ["./-tree", "--size=40x30", "--no-outlines", "-xa", "0.4", "--threads", "2"],
        ]
        pictures = set()
        for i, args in enumerate(forms):
            with self.subTest(args=args):
                r = tt.run("-o", f"f{i}.png", *args, cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(self.path(f"f{i}.png"), "rb") as f:
                    pictures.add(f.read())
        self.assertEqual(len(pictures), 1)
        self.assertEqual(tt.decode_png(pictures.pop())[:2], (40, 30))

    def test_thread_count_and_compression(self):
        # Band edges fall differently for each count (47 rows: uneven bands,
        # and more threads than rows). The compression changes the bytes of
        # the file, never the pixels.
        for extra in ([], ["--no-outlines"]):
            files, pixels = set(), []
            for threads in ("1", "2", "3", "7", "64"):
                with self.subTest(threads=threads, extra=extra):
                    self.render("-s", "53x47", "-j", threads, *extra, out=f"t{threads}.png")
                    with open(self.path(f"t{threads}.png"), "rb") as f:
                        files.add(f.read())
            self.assertEqual(len(files), 1)
            for level in ("fast", "default", "best"):
                _, (_, _, rows) = self.render("-s", "53x47", "--compression=" + level, *extra,
                                              out=level + ".png")
                pixels.append(rows)
            self.assertEqual(pixels[0], pixels[1])
            self.assertEqual(pixels[1], pixels[2])
            self.assertEqual(pixels[0], tt.read_png(self.path("t1.png"))[2])

    def test_plain_cushions_and_overlay(self):
        _, (w, h, rows) = self.render("--size", "40x30", "--no-outlines", "-a", "0.5")
        self.assertEqual((w, h), (40, 30))
        self.assertFalse(any(p in (FRAME, BACKGROUND) for row in rows for p in row))
        # Over that picture, an empty tree adds only the root's frame.
        os.mkdir(self.path("empty"))
        r = tt.run("empty", "--overlay-on", "out.png", "-o", "over.png", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        _, _, over = tt.read_png(self.path("over.png"))
        self.assertEqual(over[0][0], FRAME)
        self.assertEqual(over[1][39], FRAME)
        self.assertEqual([row[2:38] for row in over[2:28]], [row[2:38] for row in rows[2:28]])
        r = tt.run("empty", "--overlay-on", "out.png", "-s", "41x30", "-o", "x.png", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("differs", tt.text(r)[1])

    def test_zoom(self):
        # A directory of the scan drawn alone: where its colours are the
        # whole scan's anyway (txt ranks first in both), the picture is the
        # one a scan of that directory draws, however the directory is named.
        tt.write(self.path("tree", "sub", "more.txt"), 5000)
        size = ["-s", "40x30", "--apparent-size"]
        _, alone = self.render(*size, out="alone.png")
        r = tt.run(self.path("tree", "sub"), "-o", "sub.png", *size, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("tree/sub", "tree/sub/", "./tree//sub", self.path("tree", "sub"),
                     "tree/sub/loop/sub"):
            with self.subTest(zoom=name):
                _, zoomed = self.render(*size, "--zoom=" + name, out="zoom.png")
                self.assertEqual(zoomed, tt.read_png(self.path("sub.png")))
        self.assertEqual(self.render_summary, f"tamrix-treemap: wrote zoom.png (40x30, {self.tree}/sub: "
                                              "4 files, 8.8 KiB in apparent size)\n")
        _, whole = self.render(*size, "--zoom=tree", out="whole.png")
        self.assertEqual(whole, alone)
        # Where they differ, the zoom keeps the whole scan's: with more.txt
        # gone, dat takes the first colour and txt the second (red).
        os.remove(self.path("tree", "sub", "more.txt"))
        _, (_, _, rows) = self.render(*size, "--zoom=tree/sub", out="zoom.png")
        r, g, b = rows[15][10]
        self.assertGreater(r, b)

    def test_report_needs_its_module(self):
        if os.environ.get("TAMRIX_TREEMAP_REPORT") != "0":
            self.skipTest("this build has the report's WebAssembly module")
        r = tt.run(self.tree, "--html=r.html", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("has no --html (it was built without the WebAssembly toolchain", tt.text(r)[1])
        self.assertFalse(os.path.exists(self.path("r.html")))

    def test_legend_table(self):
        tt.write(self.path("tree", "sub", "more.TXT"), 10)
        # Sizes in the listing's units, or in bytes with -b.
        for units, sizes in [([], ("5.9K", "4.0K")), (["-b"], ("6000", "4010"))]:
            stdout, _ = self.render("-s", "64x48", "--legend", "--apparent-size", *units)
            self.assertEqual(stdout.splitlines(), [
                "kind       extension  colour   files  size  share",
                "data       dat        #48bed6      1  %4s  59.9%%" % sizes[0],
                "documents  txt        #e6b43c      4  %4s  40.1%%" % sizes[1],
            ])

    def test_names_reach_no_terminal_raw(self):
        # Extensions and paths holding ESC, BEL, a newline and bytes that are
        # not UTF-8: every line of the key is one extension, and every name
        # in a message is quoted as coreutils quote it.
        names = [b"a.\x1b]0;PWNED\x07", b"b.x\ny", b"c.\xff\xfe", b"d.txt"]
        for i, name in enumerate(names):
            tt.write(os.path.join(self.dir.encode(), b"hostile", name), 1000 * (i + 1))
        r = tt.run("hostile", "--legend", "-b", "--apparent-size", "-s", "40x30", "-o", "h.png",
                   cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            b"kind       extension                 colour   files  size  share",
            b"(other)    ''$'\\377\\376'             #868b92      1  3000  30.0%",
            b"(other)    'x'$'\\n''y'               #868b92      1  2000  20.0%",
            b"(other)    ''$'\\033'']0;pwned'$'\\a'  #c8ccd2      1  1000  10.0%",
            b"documents  txt                       #e6b43c      1  4000  40.0%",
        ])
        os.makedirs(os.path.join(self.dir.encode(), b"e\x1b[31m\nmpty\xff"))
        r = tt.run(b"e\x1b[31m\nmpty\xff", "-s", "40x30", "-o", "e.png", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.splitlines()[0],
                         b"tamrix-treemap: 'e'$'\\033''[31m'$'\\n''mpty'$'\\377' holds "
                         b"no files: the picture has nothing to show")
        for args, message in [
            ([b"no\x07such"], b"cannot access 'no'$'\\a''such': No such file or directory"),
            (["hostile", "-o", "x\ny/z.png"], b"cannot write 'x'$'\\n''y/z.png': No such file"),
            (["hostile", "-s", "1x\x1b"], b"invalid size '1x'$'\\033': expected WIDTHxHEIGHT"),
        ]:
            with self.subTest(args=args):
                r = tt.run(*args, cwd=self.dir)
                self.assertNotEqual(r.returncode, 0)
                self.assertTrue(r.stderr.startswith(b"tamrix-treemap: " + message), r.stderr)

    def test_legend_value_only_after_equals(self):
        # As getopt reads an optional value: the next word is a PATH, here
        # a directory named "picture", never the value.
        os.mkdir(self.path("picture"))
        tt.write(self.path("picture", "p.txt"), 100)
        cases = [  # arguments, PATH drawn (by the files it holds), key on stdout
            (["tree", "--legend=text"], 4, True),
            (["--leg=text", "tree"], 4, True),
            (["--legend", "picture"], 1, True),
            (["picture", "--legend"], 1, True),
        ]
        for args, files, key in cases:
            with self.subTest(args=args):
                r = tt.run(*args, "-s", "40x30", "-o", "k.png", cwd=self.dir)
                out, err = tt.text(r)
                self.assertEqual(r.returncode, 0, err)
                self.assertIn(f"(40x30, {files} file", err)
                self.assertEqual(out.startswith("kind"), key, out)
        r = tt.run("tree", "--legend", "text", "-s", "40x30", "-o", "k.png", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot access 'text'", tt.text(r)[1])
        self.assertIn("a value goes after '='", tt.text(tt.run("--help"))[0])

    def test_legend_picture(self):
        if os.environ.get("TAMRIX_TREEMAP_LEGEND_PICTURE") == "0":
            r = tt.run(self.tree, "-o", "x.png", "--legend=picture", cwd=self.dir)
            self.assertEqual(r.returncode, 1)
            self.assertIn("built without FreeType", tt.text(r)[1])
            self.skipTest("built without FreeType: --legend=picture is refused")
        _, (w, h, rows) = self.render("-s", "400x300", "--legend=picture")
        _, (_, _, plain) = self.render("-s", "400x300", "--legend=none", out="plain.png")
        # A picture has the key by default; a picture too small for it has
        # none, and says nothing of it.
        _, (_, _, default) = self.render("-s", "400x300", out="default.png")
        self.assertEqual(default, rows)
        _, (_, _, tiny) = self.render("-s", "60x30", out="tiny.png")
        _, (_, _, tiny_plain) = self.render("-s", "60x30", "--legend=none", out="tiny-plain.png")
        self.assertEqual(tiny, tiny_plain)
        # The strip along the bottom: the background, the two swatches in the
        # two colours of the key, and light text; the treemap above it.
        strip = [p for row in rows[-20:] for p in row]
        self.assertIn(BACKGROUND, strip)
        self.assertTrue(any(p[2] > p[0] + 80 for p in strip))  # the cyan of .dat (data)
        self.assertTrue(any(p[0] > p[2] + 80 for p in strip))  # the amber of .txt (documents)
        self.assertTrue(any(min(p) > 180 for p in strip))      # the text
        self.assertNotEqual(rows[:250], plain[:250])  # the treemap is shorter
        self.assertEqual(rows[0][0], FRAME)
        r = tt.run(self.tree, "-s", "60x30", "--legend=picture", "-o", "x.png", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("too small for --legend=picture", tt.text(r)[1])


class Memory(tt.Scratch):
    """A picture's memory goes with its pixels, whatever its shape: a row of
    2^24 pixels once took three times what 4096x4096 did, in buffers of
    whole rows for the encoder."""

    def peak_rss(self, *args):
        r, rss = tt.run_measured("tree", "-o", "out.png", *args, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        return rss

    def test_wide_and_tall_pictures_take_what_a_square_takes(self):
        tt.make_tree(self.path("tree"))
        square = self.peak_rss("-s", "4096x4096")
        for shape in ("16777216x1", "1x16777216", "2097152x8"):
            with self.subTest(shape=shape):
                self.assertLess(self.peak_rss("-s", shape), 1.5 * square)


if __name__ == "__main__":
    tt.main()
