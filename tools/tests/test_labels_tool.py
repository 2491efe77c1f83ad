# SPDX-License-Identifier: MIT
"""Names on tamrix-treemap's pictures, read back by a machine: tesseract
over the default picture of nine directories named by common words reads
their names and those of their largest files; --labels=dirs reads the
directories' alone, --labels=none none of them. Also the options' values.

Usage: test_labels_tool.py PATH-TO-TAMRIX-TREEMAP
"""
import os
import shutil
import subprocess
import unittest

import treemap_testing as tt

# Each directory with its largest file and a second one; every file is
# named by a word and sized so that each directory's frame is about
# 640x360 of 1920x1080, the largest file half of it.
WORDS = {
    "garden": ("apple.png", "basket.tar"),
    "kitchen": ("butter.txt", "copper.c"),
    "library": ("poetry.json", "atlas.mp3"),
    "market": ("cotton.tar", "silver.pdf"),
    "orchard": ("cherry.c", "walnut.log"),
    "harbor": ("anchor.mp3", "lantern.so"),
    "station": ("ticket.pdf", "engine.png"),
    "theater": ("curtain.log", "ballet.txt"),
    "village": ("chapel.so", "meadow.json"),
}
EXTENSIONS = [".png", ".txt", ".json", ".tar", ".c", ".mp3", ".pdf", ".log", ".so"]


def make_words_tree(root):
    for k, (directory, (largest, second)) in enumerate(WORDS.items()):
        size = 600000 + 90000 * k
        files = [(largest, size // 2), (second, size // 4)]
        files += [(f"part{j}{EXTENSIONS[(k + j) % 9]}", size // 24) for j in range(6)]
        for name, n in files:
            path = os.path.join(root, directory, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.truncate(n)


def read_text(png, scratch, scale=3):
    """What tesseract reads in the picture, given small text as a reader
    tool is: the lightness alone (in which dark and light ink stand out of
    any hue), made larger (text of 12 px three times), read as sparse text
    anywhere."""
    big = os.path.join(scratch, "ocr.png")
    subprocess.run(["convert", png, "-colorspace", "HSL", "-channel", "L", "-separate",
                    "-resize", f"{100 * scale}%", big], check=True)
    # One thread: tesseract's own threads only slow it on a loaded machine.
    r = subprocess.run(["tesseract", big, "-", "--psm", "11"], capture_output=True, check=True,
                       env={**os.environ, "OMP_THREAD_LIMIT": "1"})
    return r.stdout.decode(errors="replace")


@unittest.skipUnless(os.environ.get("TAMRIX_TREEMAP_LEGEND_PICTURE") != "0",
                     "built without FreeType: no names are drawn")
class ReadBack(tt.Scratch):
    def setUp(self):
        super().setUp()
        make_words_tree(self.path("tree"))
        for program in ("tesseract", "convert"):
            if shutil.which(program) is None:
                self.fail(f"{program} is missing: install tesseract-ocr and imagemagick")

    def words_read(self, *args, scale=3):
        r = tt.run("tree", "--apparent-size", "-o", "p.png", *args, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        text = read_text(self.path("p.png"), self.dir, scale)
        dirs = [d for d in WORDS if d in text]
        files = [f for f, _ in WORDS.values() if f in text]
        return dirs, files, text

    def test_names_are_read_back(self):
        dirs, files, text = self.words_read()
        self.assertGreaterEqual(len(dirs), 8, text)
        self.assertGreaterEqual(len(files), 6, text)
        # The root's band names it with its size.
        self.assertIn("tree 8.3M", text)

    def test_directories_alone_and_none(self):
        dirs, files, text = self.words_read("--labels=dirs")
        self.assertGreaterEqual(len(dirs), 8, text)
        self.assertEqual(files, [], text)
        dirs, files, text = self.words_read("--labels=none", "--legend=none")
        self.assertEqual((dirs, files), ([], []), text)

    def test_a_larger_font_reads_too(self):
        dirs, files, text = self.words_read("--font-size=18", scale=2)
        self.assertGreaterEqual(len(dirs), 8, text)
        self.assertGreaterEqual(len(files), 6, text)


class Values(tt.Scratch):
    def test_refused_values(self):
        tt.make_tree(self.path("tree"))
        cases = [
            (["--labels=some"], "invalid labels 'some': expected all, dirs or none"),
            (["--labels="], "invalid labels '': expected all, dirs or none"),
            (["--font-size=5"], "invalid font size '5': expected a whole number of pixels "
                                "from 6 to 200"),
            (["--font-size=12px"], "invalid font size '12px'"),
            (["--legend=nowhere"], "invalid legend 'nowhere': expected text, picture or none"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = tt.run("tree", *args, "-o", "x.png", cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertIn("tamrix-treemap: " + message, tt.text(r)[1])
                self.assertFalse(os.path.exists(self.path("x.png")))

    def test_the_last_legend_given_holds(self):
        # --legend=none leaves the key out everywhere; a --legend after it
        # prints the table again, the picture still without its strip.
        tt.make_tree(self.path("tree"))
        for args, table in [(["--legend", "--legend=none"], False),
                            (["--legend=none", "--legend"], True)]:
            with self.subTest(args=args):
                r = tt.run("tree", "-s", "400x300", *args, "-o", "x.png", cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.startswith(b"kind "), table, r.stdout)
                plain = tt.run("tree", "-s", "400x300", "--legend=none", "-o", "-", cwd=self.dir)
                with open(self.path("x.png"), "rb") as f:
                    self.assertEqual(f.read(), plain.stdout)

    def test_no_labels_and_no_key_keep_the_plain_picture(self):
        # Without names or key, the picture is the treemap alone: the same
        # bytes whatever font size was asked for.
        tt.make_tree(self.path("tree"))
        pictures = []
        for args in (["--labels=none", "--legend=none"],
                     ["--labels=none", "--legend=none", "--font-size=40"]):
            r = tt.run("tree", "-s", "800x600", *args, "-o", "-", cwd=self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            pictures.append(r.stdout)
        self.assertEqual(pictures[0], pictures[1])
        r = tt.run("tree", "-s", "800x600", "-o", "-", cwd=self.dir)
        self.assertNotEqual(r.stdout, pictures[0])


if __name__ == "__main__":
    tt.main()
