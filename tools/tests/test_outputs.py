# SPDX-License-Identifier: MIT
"""Where tamrix-treemap writes: devices, pipes, links, modes, owners, hard
links, standard output, long names, two outputs that are one file, full
disks, file-size limits, and signals: each case one where a writer less
careful than coreutils destroys something or refuses what it should take.

Usage: test_outputs.py PATH-TO-TAMRIX-TREEMAP
"""
import os
import pty
import re
import resource
import signal
import stat
import subprocess
import threading
import time
import unittest

import treemap_testing as tt

PNG_MAGIC = b"\x89PNG\r\n\x1a\n"

# The tool's two ways of writing a regular file: an unnamed temporary file
# linked in at the end, and (where the file system has none) a short hidden
# name renamed over the target.
WAYS = [("unnamed", None), ("named", {"TAMRIX_TREEMAP_NO_TMPFILE": "1"})]


def env_with(extra):
    env = dict(os.environ)
    env.update(extra or {})
    return env


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_fifo(path, into):
    with open(path, "rb") as f:
        into.append(f.read())


class Output(tt.Scratch):
    def setUp(self):
        super().setUp()
        tt.make_tree(self.path("tree"))

    def picture(self, *args, cwd=None, **kwargs):
        r = tt.run("tree", "-s", "32x24", *args, cwd=cwd or self.dir, **kwargs)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    @unittest.skipUnless(tt.IS_ROOT, "making a device node needs root")
    def test_devices_are_written_to_never_replaced(self):
        # Copies of /dev/null and /dev/full, made here: no real device is used.
        os.mknod(self.path("null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.mknod(self.path("full"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        os.symlink("null", self.path("to-null"))
        for target in ("null", "to-null"):
            self.picture("-o", target)
        r = tt.run("tree", "-o", "full", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(tt.text(r)[1],
                         "tamrix-treemap: cannot write 'full': No space left on device\n")
        for name, minor in (("null", 3), ("full", 7)):
            st = os.lstat(self.path(name))
            self.assertTrue(stat.S_ISCHR(st.st_mode), name)
            self.assertEqual(st.st_rdev, os.makedev(1, minor))
        self.assertTrue(os.path.islink(self.path("to-null")))
        self.assertEqual(self.listing(), ["full", "null", "to-null", "tree"])

    def test_fifo_is_written_through(self):
        os.mkfifo(self.path("pipe"))
        got = []
        reader = threading.Thread(target=read_fifo, args=(self.path("pipe"), got))
        reader.start()
        self.picture("-o", "pipe")
        reader.join(30)
        self.assertTrue(got and got[0].startswith(PNG_MAGIC))
        self.assertEqual(tt.decode_png(got[0])[:2], (32, 24))
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("pipe")).st_mode))

    def test_links_are_followed_to_the_final_target(self):
        os.makedirs(self.path("real"))
        tt.write(self.path("real", "target.png"), data=b"old")
        os.chmod(self.path("real", "target.png"), 0o600)
        os.symlink("real/target.png", self.path("link.png"))
        os.symlink("link.png", self.path("link2.png"))  # a chain of links
        os.symlink("real/new.png", self.path("dangling.png"))
        for way, env in WAYS:
            for name in ("link.png", "link2.png", "dangling.png"):
                with self.subTest(way=way, name=name):
                    self.picture("-o", name, env=env_with(env))
                    self.assertTrue(os.path.islink(self.path(name)))
        self.assertTrue(read(self.path("real", "target.png")).startswith(PNG_MAGIC))
        self.assertTrue(read(self.path("real", "new.png")).startswith(PNG_MAGIC))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("real", "target.png")).st_mode), 0o600)
        # Nothing was written beside the links, or left behind.
        self.assertEqual(sorted(os.listdir(self.path("real"))), ["new.png", "target.png"])
        self.assertEqual(self.listing(), ["dangling.png", "link.png", "link2.png", "real", "tree"])

    def test_mode_owner_and_hard_links(self):
        for way, env in WAYS:
            with self.subTest(way=way):
                out, other = self.path(way + ".png"), self.path(way + "-other-name.png")
                tt.write(out, data=b"old")
                os.chmod(out, 0o640)
                os.link(out, other)
                if tt.IS_ROOT:
                    os.chown(out, tt.NOBODY, tt.NOBODY)
                r = self.picture("-o", way + ".png", env=env_with(env))
                self.assertEqual(tt.text(r)[1].splitlines()[0],
                                 "tamrix-treemap: '%s.png' had 1 other name (hard link), which "
                                 "keeps the previous contents" % way)
                st = os.stat(out)
                self.assertEqual(stat.S_IMODE(st.st_mode), 0o640)
                if tt.IS_ROOT:
                    self.assertEqual((st.st_uid, st.st_gid), (tt.NOBODY, tt.NOBODY))
                self.assertTrue(read(out).startswith(PNG_MAGIC))
                # Replaced atomically, so the other name keeps the old bytes.
                self.assertEqual(read(other), b"old")
                self.assertEqual(st.st_nlink, 1)
        # A saved scan is replaced alike, and says so too.
        tt.write(self.path("scan.json"), data=b"old")
        os.link(self.path("scan.json"), self.path("scan-other-name.json"))
        r = self.picture("--export=scan.json")
        self.assertEqual(tt.text(r)[1].splitlines()[0],
                         "tamrix-treemap: 'scan.json' had 1 other name (hard link), which keeps "
                         "the previous contents")
        self.assertEqual(read(self.path("scan-other-name.json")), b"old")
        # A new file gets the mode a plain create gives under the umask.
        old = os.umask(0o027)
        try:
            for way, env in WAYS:
                self.picture("-o", "fresh-" + way + ".png", env=env_with(env))
                self.assertEqual(stat.S_IMODE(os.stat(self.path("fresh-" + way + ".png")).st_mode),
                                 0o640)
        finally:
            os.umask(old)

    def test_standard_output(self):
        r = self.picture("-o", "-")
        self.assertTrue(r.stdout.startswith(PNG_MAGIC))
        self.assertEqual(tt.decode_png(r.stdout)[:2], (32, 24))
        # The summary moves to standard error; no file named '-' appears.
        self.assertIn("wrote the picture to standard output (32x24, 4 files", tt.text(r)[1])
        self.assertEqual(self.listing(), ["tree"])
        # /dev/stdout into a pipe, also for a user who may not write /dev.
        for user in ([tt.NOBODY] if tt.IS_ROOT else []) + [None]:
            with self.subTest(user=user):
                r = tt.run("tree", "-s", "32x24", "-o", "/dev/stdout", cwd=self.dir, user=user)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(tt.decode_png(r.stdout)[:2], (32, 24))
        # Into a file the shell opened.
        with open(self.path("shell.png"), "wb") as f:
            r = subprocess.run([tt.TOOL, "tree", "-s", "32x24", "-o", "/dev/stdout"], cwd=self.dir,
                               stdout=f, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tt.read_png(self.path("shell.png"))[:2], (32, 24))
        # Never onto a terminal.
        leader, follower = pty.openpty()
        try:
            r = subprocess.run([tt.TOOL, "tree", "-o", "-"], cwd=self.dir, stdout=follower,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
        finally:
            os.close(follower)
            os.close(leader)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"not writing a PNG picture to a terminal", r.stderr)

    def test_long_names(self):
        # Names of 248 to 255 bytes: the temporary name beside them must not
        # be longer than the longest name a directory takes.
        for way, env in WAYS:
            for n in (248, 254, 255):
                with self.subTest(way=way, length=n):
                    name = (way[0] * n)[:n]
                    self.picture("-o", name, env=env_with(env))  # new
                    self.picture("-o", name, env=env_with(env))  # replaced
                    self.assertTrue(read(self.path(name)).startswith(PNG_MAGIC))
                    os.unlink(self.path(name))
        r = tt.run("tree", "-o", "x" * 256, cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("File name too long", tt.text(r)[1])
        self.assertEqual(self.listing(), ["tree"])

    def test_output_is_never_drawn(self):
        # The scanned directory is where the picture goes, as with the
        # defaults; neither the old picture nor the new one is counted.
        os.mkdir(self.path("here"))
        for way, env in WAYS:
            with self.subTest(way=way):
                for name in os.listdir(self.path("here")):
                    os.unlink(self.path("here", name))
                for _ in range(2):
                    r = tt.run("-s", "32x24", cwd=self.path("here"), env=env_with(env))
                    self.assertIn("wrote treemap.png (32x24, 0 files, 0 bytes on disk)",
                                  tt.text(r)[1])
                r = tt.run("-s", "32x24", "--html=report.html", "-o", "treemap.png",
                           cwd=self.path("here"), env=env_with(env))
                self.assertIn("(32x24, 0 files, 0 bytes on disk)", tt.text(r)[1])
        self.assertEqual(sorted(os.listdir(self.path("here"))), ["report.html", "treemap.png"])

    def test_outputs_that_are_one_file_are_refused(self):
        # Two outputs that are one file would overwrite each other, and the
        # summary would name the file twice.
        tt.write(self.path("old"), data=b"old")
        os.link(self.path("old"), self.path("hard"))
        os.symlink("old", self.path("soft"))
        os.symlink("new", self.path("dangling"))
        cases = [  # -o, --html, how the message ends
            ("old", "old", "cannot both go to 'old'"),
            ("old", "./old", "cannot both go to one file: 'old' and './old' are the same file"),
            ("soft", "old", "cannot both go to one file: 'soft' and 'old' are the same file"),
            ("hard", "old", "cannot both go to one file: 'hard' and 'old' are the same file"),
            # One new file, reached through a link and through a directory.
            ("dangling", "tree/../new",
             "cannot both go to one file: 'dangling' and 'tree/../new' are the same file"),
            ("-", "/dev/stdout", "cannot both go to standard output"),
        ]
        for way, env in WAYS:
            for out, html, words in cases:
                with self.subTest(way=way, out=out, html=html):
                    before = self.listing()
                    r = tt.run("tree", "-s", "32x24", "-o", out, "--html=" + html, cwd=self.dir,
                               env=env_with(env))
                    self.assertEqual(r.returncode, 2)
                    self.assertEqual(tt.text(r), ("", "tamrix-treemap: the picture and the HTML "
                                                      "report " + words + "\nTry 'tamrix-treemap "
                                                      "--help' for more information.\n"))
                    self.assertEqual(self.listing(), before)
                    self.assertEqual(read(self.path("old")), b"old")
        # Standard output sent to the file the report would replace.
        with open(self.path("old"), "ab") as f:
            r = subprocess.run([tt.TOOL, "tree", "-o", "-", "--html=hard"], cwd=self.dir,
                               stdout=f, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"standard output and 'hard' are the same file", r.stderr)
        self.assertEqual(read(self.path("old")), b"old")
        # A device such as /dev/null takes both: nothing is lost there.
        self.picture("-o", "/dev/null", "--html=/dev/null")

    def test_a_failed_output_leaves_every_old_file(self):
        # The picture is written whole before the report fails, and may not
        # have replaced the old picture by then. A file-size limit is a
        # write error like a full disk, not an end by SIGXFSZ that would
        # leave a named temporary file behind.
        tt.write(self.path("old.png"), data=b"old picture")
        tt.write(self.path("old.html"), data=b"old report")
        cases = [  # what fails, the arguments, the limit on a file's size, the message
            ("full device", ["-o", "old.png", "--html=/dev/full"], None,
             "cannot write '/dev/full': No space left on device"),
            ("size limit", ["-o", "old.png", "--html=old.html"], 4096,
             "cannot write 'old.html': File too large"),
            ("size limit, one output", ["-o", "old.png"], 512,
             "cannot write 'old.png': File too large"),
        ]
        for way, env in WAYS:
            for what, args, limit, message in cases:
                with self.subTest(way=way, what=what):
                    if limit is None and not os.path.exists("/dev/full"):
                        self.skipTest("no /dev/full here")

                    def limit_size(limit=limit):
                        if limit is not None:
                            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                    r = tt.run("tree", "-s", "32x24", *args, cwd=self.dir, env=env_with(env),
                               preexec_fn=limit_size)
                    self.assertEqual((r.returncode, tt.text(r)[1]),
                                     (1, "tamrix-treemap: " + message + "\n"))
                    self.assertEqual(read(self.path("old.png")), b"old picture")
                    self.assertEqual(read(self.path("old.html")), b"old report")
                    self.assertEqual(self.listing(), ["old.html", "old.png", "tree"])

    def test_standard_output_that_fails_is_named_so(self):
        # Whatever goes to standard output, a failed write there is named
        # alike: "to standard output", never "'-'".
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        for args in (["-o", "-"], ["--html=-"], ["--export=-"], ["--top=1"],
                     ["--legend", "-o", "x.png"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                r = subprocess.run([tt.TOOL, "tree", "-q", "-s", "32x24", *args], cwd=self.dir,
                                   stdout=full, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
                self.assertEqual((r.returncode, r.stderr.decode()),
                                 (1, "tamrix-treemap: cannot write to standard output: No space "
                                     "left on device\n"))

    def test_a_failed_standard_output_leaves_every_named_output(self):
        # The listing and the key are complete and written before any file
        # takes its name, so a failure there leaves every old file.
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        tt.write(self.path("old.png"), data=b"old picture")
        tt.write(self.path("old.html"), data=b"old report")
        report = os.environ.get("TAMRIX_TREEMAP_REPORT") != "0"
        cases = [["-o", "old.png", "--top=5"], ["-o", "old.png", "--legend"],
                 ["-o", "new.png", "--top=5", "--legend"]]
        if report:
            cases += [["-o", "old.png", "--html=old.html", "--top=5"],
                      ["--html=old.html", "--export=new.json", "--legend"]]
        for way, env in WAYS:
            for args in cases:
                with self.subTest(way=way, args=args), open("/dev/full", "wb") as full:
                    r = subprocess.run([tt.TOOL, "tree", "-s", "32x24", *args], cwd=self.dir,
                                       stdout=full, stderr=subprocess.PIPE,
                                       stdin=subprocess.DEVNULL, env=env_with(env))
                    self.assertEqual((r.returncode, r.stderr.decode()),
                                     (1, "tamrix-treemap: cannot write to standard output: No "
                                         "space left on device\n"))
                    self.assertEqual(read(self.path("old.png")), b"old picture")
                    self.assertEqual(read(self.path("old.html")), b"old report")
                    self.assertEqual(self.listing(), ["old.html", "old.png", "tree"])

    @unittest.skipIf("thread" in os.environ.get("TAMRIX_TREEMAP_SANITIZE", ""),
                     "ThreadSanitizer defers signals to its own points")
    def test_a_reader_gone_leaves_every_named_output(self):
        # Standard output's reader gone: SIGPIPE, which comes before any
        # output takes its name, ends the run as it ends any tool, and takes
        # the temporary files with it; ignored, it is a write error.
        tt.write(self.path("old.png"), data=b"old picture")

        def ignore_pipe():
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        cases = [(None, -signal.SIGPIPE, ""),
                 (ignore_pipe, 1, "tamrix-treemap: cannot write to standard output: Broken "
                                  "pipe\n")]
        for way, env in WAYS:
            for setup, status, message in cases:
                with self.subTest(way=way, ignored=setup is not None):
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    try:
                        r = subprocess.run([tt.TOOL, "tree", "-s", "32x24", "-o", "old.png",
                                            "--export=new.json", "--top=5"], cwd=self.dir,
                                           stdout=write_end, stderr=subprocess.PIPE,
                                           stdin=subprocess.DEVNULL, env=env_with(env),
                                           preexec_fn=setup)
                    finally:
                        os.close(write_end)
                    self.assertEqual((r.returncode, r.stderr.decode()), (status, message))
                    self.assertEqual(read(self.path("old.png")), b"old picture")
                    self.assertEqual(self.listing(), ["old.png", "tree"])

    def test_standard_output_that_is_an_output_file_is_refused(self):
        # The listing sent to the file the picture replaces would be unlinked
        # with it, and lost.
        tt.write(self.path("x.png"), data=b"old picture")
        os.link(self.path("x.png"), self.path("hard.png"))
        os.symlink("x.png", self.path("soft.png"))
        cases = [  # the file standard output is opened on, arguments, the two outputs
            ("x.png", ["-o", "x.png", "--top=3"], "the picture and the listing",
             "'x.png' and standard output"),
            ("hard.png", ["-o", "soft.png", "--legend"], "the picture and the colour key",
             "'soft.png' and standard output"),
            ("x.png", ["--export=hard.png", "--top=3", "--legend"],
             "the saved scan and the listing", "'hard.png' and standard output"),
        ]
        for way, env in WAYS:
            for target, args, outputs, files in cases:
                with self.subTest(way=way, args=args), open(self.path(target), "ab") as out:
                    r = subprocess.run([tt.TOOL, "tree", "-s", "32x24", *args], cwd=self.dir,
                                       stdout=out, stderr=subprocess.PIPE,
                                       stdin=subprocess.DEVNULL, env=env_with(env))
                    self.assertEqual(r.returncode, 2)
                    self.assertIn(f"{outputs} cannot both go to one file: {files} are the same "
                                  "file", r.stderr.decode())
                    self.assertEqual(read(self.path("x.png")), b"old picture")
                    self.assertEqual(self.listing(), ["hard.png", "soft.png", "tree", "x.png"])
        # Standard output that is another file, or a device, is no output's.
        with open(self.path("list.txt"), "wb") as out:
            r = subprocess.run([tt.TOOL, "tree", "-s", "32x24", "-o", "x.png", "--top=1"],
                               cwd=self.dir, stdout=out, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"tree/", read(self.path("list.txt")))
        r = subprocess.run([tt.TOOL, "tree", "-s", "32x24", "-o", "/dev/null", "--top=1"],
                           cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_a_file_that_cannot_be_replaced_says_why(self):
        # The old file is replaced by a new one made beside it: when that
        # cannot be made, the message says so, not only "Permission denied"
        # of a file the user may write, or "No such file or directory" of one
        # that exists.
        locked = self.path("locked")
        os.mkdir(locked)
        tt.write(os.path.join(locked, "old.png"), data=b"old picture")
        os.chmod(os.path.join(locked, "old.png"), 0o666)
        os.chmod(locked, 0o555)
        tail = (" (the new contents are written there first, to replace the old file only once "
                "whole)\n")
        user = tt.NOBODY if tt.IS_ROOT else None
        cases = [  # output, user, message
            ("locked/old.png", user, "cannot write 'locked/old.png': cannot create a temporary "
             "file in 'locked': Permission denied" + tail),
            ("locked/new.png", user, "cannot write 'locked/new.png': Permission denied\n"),
        ]
        if os.path.isfile("/proc/version"):
            # The kernel says a new name there does not exist (to root) or
            # may not be made (to others).
            cases.append(("/proc/version", None, "cannot write '/proc/version': cannot create a "
                          "temporary file in '/proc': (its file system takes no new files|"
                          "Permission denied)" + re.escape(tail)))
        for way, env in WAYS:
            for output, who, message in cases:
                with self.subTest(way=way, output=output):
                    r = tt.run("tree", "-s", "32x24", "-o", output, cwd=self.dir, user=who,
                               env=env_with(env))
                    self.assertEqual(r.returncode, 1)
                    if output.startswith("/proc"):
                        self.assertRegex(tt.text(r)[1], "^tamrix-treemap: " + message + "$")
                    else:
                        self.assertEqual(tt.text(r)[1], "tamrix-treemap: " + message)
                    self.assertEqual(read(os.path.join(locked, "old.png")), b"old picture")
                    self.assertEqual(os.listdir(locked), ["old.png"])

    @unittest.skipUnless(tt.IS_ROOT, "mounting a small file system needs root")
    def test_full_disk_leaves_the_old_file(self):
        small = self.path("small")
        os.mkdir(small)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tamrix-test", small],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        try:
            tt.write(os.path.join(small, "old.png"), data=b"old picture")
            tt.write(os.path.join(small, "old.html"), data=b"old report")
            tt.write(self.path("old.png"), data=b"old picture")
            # The picture alone, and a report too large after a picture that
            # fits beside it.
            cases = [(["-o", "small/old.png"], "small/old.png"),
                     (["-o", "old.png", "--html=small/old.html"], "small/old.html")]
            for way, env in WAYS:
                for args, failing in cases:
                    with self.subTest(way=way, args=args):
                        r = tt.run("tree", "-s", "1500x1500", "-a", "0.31", *args, cwd=self.dir,
                                   env=env_with(env))
                        self.assertEqual(r.returncode, 1)
                        self.assertEqual(tt.text(r)[1], "tamrix-treemap: cannot write '%s': No "
                                                        "space left on device\n" % failing)
                        self.assertEqual(sorted(os.listdir(small)), ["old.html", "old.png"])
                        self.assertEqual(read(os.path.join(small, "old.png")), b"old picture")
                        self.assertEqual(read(os.path.join(small, "old.html")), b"old report")
                        self.assertEqual(read(self.path("old.png")), b"old picture")
        finally:
            subprocess.run(["umount", small], check=True)


@unittest.skipIf("thread" in os.environ.get("TAMRIX_TREEMAP_SANITIZE", ""),
                 "ThreadSanitizer defers signals to its own points, which changes how they end "
                 "the program")
class Signals(tt.Scratch):
    """The tool is stopped while it reads its overlay from a pipe, after it
    has made its temporary file."""

    def setUp(self):
        super().setUp()
        tt.make_tree(self.path("tree"))
        r = tt.run("tree", "-s", "32x24", "-o", "base.png", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.overlay = read(self.path("base.png"))
        os.unlink(self.path("base.png"))
        os.mkfifo(self.path("overlay.png"))

    def start(self, env=None, ignore=()):
        def child_setup():
            for sig in ignore:
                signal.signal(sig, signal.SIG_IGN)
        proc = subprocess.Popen([tt.TOOL, "tree", "--overlay-on", "overlay.png", "-o", "out.png"],
                                cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env_with(env), preexec_fn=child_setup)
        # Opening the pipe for writing succeeds once the tool has it open for
        # reading: then its output file is prepared.
        deadline = time.monotonic() + 30
        while True:
            try:
                fd = os.open(self.path("overlay.png"), os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                if proc.poll() is not None:
                    self.fail("the tool ended early: %r" % proc.communicate()[1])
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
        os.set_blocking(fd, True)
        return proc, fd

    def test_ignored_hangup_stays_ignored(self):
        for way, env in WAYS:
            with self.subTest(way=way):
                proc, fd = self.start(env, ignore=[signal.SIGHUP])
                proc.send_signal(signal.SIGHUP)
                time.sleep(0.1)
                os.write(fd, self.overlay)
                os.close(fd)
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(tt.read_png(self.path("out.png"))[:2], (32, 24))
                os.unlink(self.path("out.png"))

    def test_stopped_runs_leave_nothing(self):
        cases = [(signal.SIGINT, WAYS), (signal.SIGTERM, WAYS), (signal.SIGHUP, WAYS),
                 # Nothing can clean up after SIGKILL: only the unnamed file
                 # leaves nothing then.
                 (signal.SIGKILL, WAYS[:1])]
        for sig, ways in cases:
            for way, env in ways:
                with self.subTest(signal=sig.name, way=way):
                    proc, fd = self.start(env)
                    proc.send_signal(sig)
                    # The signal is pending before the read ends; ending the
                    # read lets a sanitizer that defers signals deliver it.
                    os.close(fd)
                    proc.communicate(timeout=60)
                    self.assertEqual(proc.returncode, -sig)
                    self.assertEqual(self.listing(), ["overlay.png", "tree"])


if __name__ == "__main__":
    tt.main()
