# SPDX-License-Identifier: MIT
"""The terminal browser of tamrix-treemap (-i), driven in tmux at a fixed
size on a server of the test's own: the first screen, the picture's cells,
walking, sorting, deleting exactly what was chosen and nothing through a
link or across a mount, read-only browsing, and the terminal given back on
quit, on a signal and after a resize.

Usage: test_browser.py PATH-TO-TAMRIX-TREEMAP
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import time
import unittest

import treemap_testing as tt

PIXEL = "\u2580"  # the upper half block each picture cell is
ENTRY = re.compile(r"^[ !]\s*(\S+)\s+([\d.]+)%\s+(?:\[[# ]{10}\]\s+)?(?:(\d+)\s+)?(.+?)\s*$")


class Screen:
    """One run of the browser in a tmux server of its own."""

    count = 0

    def __init__(self, test, args, cwd, env=None, width=120, height=40, wrap=None):
        Screen.count += 1
        self.socket = f"tamrix-browser-{os.getpid()}-{Screen.count}"
        self.status_file = os.path.join(test.tmp, f"status-{Screen.count}")
        self.pid_file = os.path.join(test.tmp, f"pid-{Screen.count}")
        variables = {"TERM": "tmux-256color", "LANG": "C.UTF-8", "COLORTERM": "truecolor",
                     "NO_COLOR": ""}
        variables.update(env or {})
        setting = " ".join(f"{k}={shlex.quote(v)}" for k, v in variables.items() if v is not None)
        unset = " ".join(f"-u {k}" for k, v in variables.items() if v is None)
        command = " ".join(shlex.quote(a) for a in [tt.TOOL, *args])
        # The shell notes the tool's pid and status, then stays, so that the
        # terminal it left behind can be looked at.
        script = (f"echo $$ > {shlex.quote(self.pid_file)}; exec env {unset} {setting} {command}")
        if wrap:
            script = wrap(script)
        outer = (f"sh -c {shlex.quote(script)}; echo $? > {shlex.quote(self.status_file)}; "
                 f"exec sleep 600")
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-c", cwd, outer)
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()
        test.addCleanup(self.close)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, check=True, timeout=30).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        # The server leaves its socket behind when killed.
        if self.socket_path.endswith(self.socket) and os.path.exists(self.socket_path):
            os.unlink(self.socket_path)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def capture(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []))

    def wait_for(self, pattern, escapes=False, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture(escapes)
            if re.search(pattern, screen, re.M):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"no {pattern!r} on the screen:\n{screen}")
            time.sleep(0.05)

    def ready(self):
        """The first screen, once drawn."""
        return self.wait_for(r"^ (Disk usage|Total)")

    def entries(self):
        """(size, share, files, name) of each listed entry, top to bottom."""
        out = []
        for line in self.capture().split("\n")[2:-2]:
            m = ENTRY.match(line.split(PIXEL)[0])
            if m:
                out.append((m.group(1), float(m.group(2)), m.group(3), m.group(4)))
        return out

    def names(self):
        return [e[3] for e in self.entries()]

    def selected(self):
        """The name on the line shown in reverse video."""
        for line in self.capture(True).split("\n")[2:-2]:
            # tmux may reset the colours the line before left first.
            if re.match(r"(\x1b\[[0-9;]*m)*?\x1b\[7m", line):
                m = ENTRY.match(re.sub(r"\x1b\[[0-9;]*m", "", line).split(PIXEL)[0])
                if m:
                    return m.group(4)
        return None

    def status(self, timeout=15):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.status_file) or not open(self.status_file).read().strip():
            if time.monotonic() > deadline:
                raise AssertionError("the browser did not end:\n" + self.capture())
            time.sleep(0.05)
        return int(open(self.status_file).read())

    def pid(self):
        deadline = time.monotonic() + 10
        while not os.path.exists(self.pid_file) or not open(self.pid_file).read().strip():
            if time.monotonic() > deadline:
                raise AssertionError("no pid")
            time.sleep(0.05)
        return int(open(self.pid_file).read())

    def terminal_state(self):
        """(alternate screen on, cursor shown, keypad mode on) of the pane."""
        flags = self.tmux("display-message", "-p",
                          "#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}").split()
        return tuple(f == "1" for f in flags)


def eventually(check, timeout=15):
    """Runs `check` until it passes: the browser redraws a moment after a
    key or a resize, and on a loaded machine the moment may be long."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return check()
        except AssertionError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def every_file(root):
    """Every path below `root`, as (path, kind), links not followed."""
    out = set()
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            p = os.path.join(dirpath, n)
            out.add((os.path.relpath(p, root), "link" if os.path.islink(p)
                     else "dir" if os.path.isdir(p) else "file"))
    return out


@unittest.skipUnless(os.environ.get("TAMRIX_TREEMAP_BROWSER", "1") == "1",
                     "the tool was built without ncurses, so without -i (Debian: libncurses-dev)")
@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed (Debian: tmux)")
class Browser(tt.Scratch):
    def setUp(self):
        super().setUp()
        # Sizes in whole KiB on disk: files of 8, 40, 120 and 300 blocks of
        # 1024 bytes written with data, so that disk use orders as length.
        tt.write(self.path("t", "big.bin"), 300 << 10)
        tt.write(self.path("t", "docs", "a.txt"), 120 << 10)
        tt.write(self.path("t", "docs", "b.txt"), 40 << 10)
        tt.write(self.path("t", "docs", "deep", "c.txt"), 8 << 10)
        tt.write(self.path("t", "mid.png"), 200 << 10)
        tt.write(self.path("t", "zeta.dat"), 20 << 10)

    def browse(self, *args, **kwargs):
        s = Screen(self, ["-i", *args], self.dir, **kwargs)
        s.ready()
        return s

    def test_first_screen_lists_the_largest_first_beside_the_picture(self):
        s = self.browse("t")
        screen = s.capture()
        self.assertIn("--- " + self.path("t") + " ", screen)
        self.assertEqual(s.names(), ["big.bin", "mid.png", "docs/", "zeta.dat"])
        shares = [e[1] for e in s.entries()]
        self.assertEqual(shares, sorted(shares, reverse=True))
        self.assertAlmostEqual(sum(shares), 100, delta=0.3)
        self.assertEqual(s.entries()[2][2], "3", "a directory shows its file count")
        self.assertEqual(s.selected(), "big.bin")
        # The picture: half-block cells in 24-bit foreground and background
        # colours, right of the list, within the screen, the selected entry
        # outlined in white. It is sent after the text: wait for all of it.
        def drawn():
            coloured = s.capture(True)
            self.assertRegex(coloured, "\x1b\\[38;2;\\d+;\\d+;\\d+m")
            self.assertRegex(coloured, "\x1b\\[48;2;\\d+;\\d+;\\d+m")
            self.assertIn("38;2;255;255;255", coloured)
            rows = [line for line in s.capture().split("\n") if PIXEL in line]
            self.assertEqual(len(rows), 40 - 3)
            for line in rows:
                self.assertLessEqual(len(line), 120)
                self.assertGreater(line.index(PIXEL), 60, "the picture is beside the list")

        eventually(drawn)

    def test_256_colours_without_a_truecolor_terminal(self):
        s = self.browse("t", env={"COLORTERM": None})
        coloured = s.wait_for("\x1b\\[48;5;", escapes=True)
        self.assertRegex(coloured, "\x1b\\[38;5;\\d+m")
        self.assertNotRegex(coloured, "\x1b\\[[34]8;2;")

    def test_no_color_shows_the_list_alone_without_colour(self):
        s = self.browse("t", env={"NO_COLOR": "1"})
        coloured = s.capture(True)
        self.assertEqual(s.names(), ["big.bin", "mid.png", "docs/", "zeta.dat"])
        self.assertNotIn(PIXEL, coloured)
        # No colour of any kind: plain attributes (reverse video) and the
        # resets to the default colours that tmux writes after them.
        for sgr in re.findall(r"\x1b\[([0-9;]*)m", coloured):
            for code in filter(None, sgr.split(";")):
                colour = 30 <= int(code) <= 48 or 90 <= int(code) <= 107
                self.assertFalse(colour and int(code) not in (39,),
                                 f"colour code {sgr!r} on the screen")

    def test_enter_and_left_walk_in_and_out(self):
        s = self.browse("t")
        for walk, expect_dir, expect_names, expect_selected in [
            (["Down", "Down", "Enter"], "t/docs", ["a.txt", "b.txt", "deep/"], "a.txt"),
            (["End", "l"], "t/docs/deep", ["c.txt"], "c.txt"),
            (["Left"], "t/docs", None, "deep/"),
            (["h"], "t", None, "docs/"),
            (["Right"], "t/docs", None, "a.txt"),
            (["BSpace"], "t", None, "docs/"),
            (["<", "Up", "k"], "t", ["big.bin", "mid.png", "docs/", "zeta.dat"], "big.bin"),
        ]:
            with self.subTest(keys=walk):
                s.keys(*walk)
                s.wait_for("^--- " + re.escape(self.path(expect_dir)) + " -")

                def walked():
                    if expect_names:
                        self.assertEqual(s.names(), expect_names)
                    self.assertEqual(s.selected(), expect_selected)

                eventually(walked)

    def test_each_sort_key_orders_as_it_says(self):
        tt.write(self.path("t", "many", "1.x"), 1024)
        tt.write(self.path("t", "many", "2.x"), 1024)
        tt.write(self.path("t", "many", "3.x"), 1024)
        tt.write(self.path("t", "many", "4.x"), 1024)
        for age, name in enumerate(["zeta.dat", "mid.png", "docs", "big.bin", "many"]):
            os.utime(self.path("t", name), (1_700_000_000 - 1000 * age,) * 2)
        s = self.browse("t")
        for key, order in [
            ("n", ["big.bin", "docs/", "many/", "mid.png", "zeta.dat"]),
            ("n", ["zeta.dat", "mid.png", "many/", "docs/", "big.bin"]),
            ("s", ["big.bin", "mid.png", "docs/", "zeta.dat", "many/"]),
            ("s", ["many/", "zeta.dat", "docs/", "mid.png", "big.bin"]),
            # By files: directories by their count, files one each, names
            # breaking ties (reversed with the rest).
            ("C", ["many/", "docs/", "big.bin", "mid.png", "zeta.dat"]),
            ("C", ["zeta.dat", "mid.png", "big.bin", "docs/", "many/"]),
            # Directories first, in the order in force.
            ("t", ["docs/", "many/", "zeta.dat", "mid.png", "big.bin"]),
            ("s", ["docs/", "many/", "big.bin", "mid.png", "zeta.dat"]),
            ("t", ["big.bin", "mid.png", "docs/", "zeta.dat", "many/"]),
            # By modification time, newest first.
            ("M", ["zeta.dat", "mid.png", "docs/", "big.bin", "many/"]),
            ("M", ["many/", "big.bin", "docs/", "mid.png", "zeta.dat"]),
        ]:
            with self.subTest(key=key, order=order):
                s.keys(key)
                eventually(lambda: self.assertEqual(s.names(), order))

    def test_apparent_size_and_counts_toggle(self):
        tt.write(self.path("t", "sparse.img"))
        with open(self.path("t", "sparse.img"), "r+b") as f:
            f.truncate(50 << 20)
        s = self.browse("t")
        self.assertEqual(s.names()[-1], "sparse.img", "a hole takes no disk")
        s.keys("a")
        s.wait_for("showing apparent sizes")
        self.assertEqual(s.names()[0], "sparse.img")
        s.keys("c")
        eventually(lambda: self.assertTrue(all(e[2] is None for e in s.entries()), s.capture()))
        # p hides the picture and gives the list the whole width; again shows it.
        s.keys("p")
        eventually(lambda: self.assertNotIn(PIXEL, s.capture()))
        s.keys("p")
        eventually(lambda: self.assertIn(PIXEL, s.capture()))

    def test_moving_by_lines_and_pages(self):
        # 60 files of one size: listed by name, 37 to a screen of 40 lines.
        for k in range(60):
            tt.write(self.path("u", f"f{k:02}"), 4096)
        s = Screen(self, ["-i", "u"], self.dir)
        s.ready()
        for keys, selected, first in [
            (["Down", "j"], "f02", "f00"),
            (["k"], "f01", "f00"),
            (["NPage"], "f38", "f02"),
            (["End"], "f59", "f23"),
            (["PPage"], "f22", "f22"),
            (["Home"], "f00", "f00"),
            (["Up"], "f00", "f00"),
        ]:
            with self.subTest(keys=keys):
                s.keys(*keys)

                def moved():
                    self.assertEqual(s.selected(), selected)
                    self.assertEqual(s.names()[0], first)
                    self.assertEqual(len(s.names()), 37)
                    # Lines the list wrote again keep their picture cells.
                    screen = s.capture().split("\n")
                    self.assertEqual(sum(line.count(PIXEL) for line in screen), 37 * 47)

                eventually(moved)

    def test_details_and_help(self):
        s = self.browse("t")
        s.keys("i")
        screen = s.wait_for("Press any key")
        self.assertIn(self.path("t", "big.bin"), screen)
        mtime = time.strftime("%Y-%m-%d %H:%M", time.localtime(os.stat(self.path("t", "big.bin")).st_mtime))
        self.assertIn("Modified:      " + mtime, screen)
        self.assertIn(f"({300 << 10} bytes)", screen)
        s.keys("x", "?")
        screen = s.wait_for("Keys(.|\n)*Press any key")
        for key in ("sort by name", "delete", "the picture shown or hidden", "save the scan"):
            self.assertIn(key, screen)

    def test_delete_yes_removes_exactly_the_selected_entry(self):
        before = every_file(self.path("t"))
        s = self.browse("t")
        s.keys("Down")  # mid.png
        s.keys("d")
        screen = s.wait_for("Delete the file")
        self.assertIn(self.path("t", "mid.png"), screen)
        s.keys("y")
        s.wait_for("deleted 'mid.png'")
        self.assertEqual(every_file(self.path("t")), before - {("mid.png", "file")})
        self.assertEqual(s.names(), ["big.bin", "docs/", "zeta.dat"])
        # The sizes above are smaller by its own.
        self.assertEqual(s.entries()[0][1], round(100 * 300 / (300 + 168 + 20), 1))
        self.assertIn("Disk usage: 488.0 KiB", s.capture())
        # The selection stays in place, on the next entry; a whole directory
        # goes with its files.
        self.assertEqual(s.selected(), "docs/")
        s.keys("d")
        s.wait_for("Delete the directory")
        s.keys("y")
        s.wait_for("deleted 'docs'")
        self.assertEqual(every_file(self.path("t")), {("big.bin", "file"), ("zeta.dat", "file")})
        self.assertEqual(s.names(), ["big.bin", "zeta.dat"])
        s.keys("q")
        self.assertEqual(s.status(), 0)

    def test_delete_then_any_other_key_removes_nothing(self):
        before = every_file(self.path("t"))
        s = self.browse("t")
        for key in ["n", "Escape", "Enter", "d", "q"]:
            with self.subTest(key=key):
                s.keys("d")
                s.wait_for("Delete the file")
                s.keys(key)
                s.wait_for("nothing deleted")
                self.assertEqual(every_file(self.path("t")), before)
        s.keys("q")
        self.assertEqual(s.status(), 0)

    def test_read_only_and_saved_scans_delete_nothing(self):
        r = tt.run("t", "--export", "t.json", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        before = every_file(self.path("t"))
        for args, message in [(["-r", "t"], "read-only: nothing is deleted"),
                              (["--read-only", "t"], "read-only: nothing is deleted"),
                              (["-f", "t.json"], "a saved scan is read-only")]:
            with self.subTest(args=args):
                s = self.browse(*args)
                self.assertEqual(s.names()[0], "big.bin")
                s.keys("d")
                s.wait_for(message)
                s.keys("y", "Down", "d", "y")
                time.sleep(0.3)
                self.assertEqual(every_file(self.path("t")), before)
                s.keys("q")
                self.assertEqual(s.status(), 0)

    def test_delete_never_follows_a_symbolic_link(self):
        tt.write(self.path("outside", "precious.txt"), 4096)
        os.symlink(self.path("outside"), self.path("t", "docs", "to-outside"))
        os.symlink(self.path("outside"), self.path("t", "zz-link"))
        outside = every_file(self.path("outside"))
        # Deleting a directory that holds a link to one outside removes the
        # link with it, and nothing it leads to.
        s = self.browse("t")
        s.keys("n", "Down", "d")
        s.wait_for("Delete the directory")
        s.keys("y")
        s.wait_for("deleted 'docs'")
        self.assertFalse(os.path.lexists(self.path("t", "docs")))
        self.assertEqual(every_file(self.path("outside")), outside)
        s.keys("q")
        s.status()
        # With -L the link is listed as the directory it leads to; deleting
        # it removes the link alone.
        s = self.browse("-L", "t")
        s.keys("n", "End")
        s.wait_for("zz-link/")
        s.keys("d")
        s.wait_for("Delete the directory")
        s.keys("y")
        s.wait_for("deleted 'zz-link'")
        self.assertFalse(os.path.lexists(self.path("t", "zz-link")))
        self.assertEqual(every_file(self.path("outside")), outside)
        s.keys("q")
        self.assertEqual(s.status(), 0)

    def test_delete_never_crosses_a_mount_point(self):
        # A file system mounted inside the tree, in a mount namespace of the
        # test's own (unshare -rm works without root where user namespaces
        # are allowed).
        probe = subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs none /mnt"],
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("cannot mount in a namespace here: " + probe.stderr.decode().strip())
        os.makedirs(self.path("t", "docs", "mnt"))
        after = self.path("after")
        mnt = shlex.quote(self.path("t", "docs", "mnt"))

        def in_namespace(script):
            inner = (f"mount -t tmpfs none {mnt} && head -c 65536 /dev/zero > {mnt}/kept.bin"
                     f" && ( {script} ); s=$?; ls {mnt} > {shlex.quote(after)}; exit $s")
            return "exec unshare -rm sh -c " + shlex.quote(inner)

        s = Screen(self, ["-i", "t"], self.dir, wrap=in_namespace)
        s.ready()
        s.keys("n", "Down", "d")
        s.wait_for("Delete the directory")
        s.keys("y")
        screen = s.wait_for("Not deleted(.|\n)*Press any key")
        self.assertIn("another file system", screen)
        s.keys("x", "q")
        self.assertEqual(s.status(), 0)
        with open(after) as f:
            self.assertEqual(f.read().split(), ["kept.bin"])
        # What was on the scanned file system went; the mount point and the
        # directories above it stay.
        self.assertEqual(every_file(self.path("t", "docs")), {("mnt", "dir")})

    def test_q_exits_0_with_the_terminal_given_back(self):
        s = self.browse("t")
        self.assertEqual(s.terminal_state(), (True, False, True))
        s.keys("q")
        self.assertEqual(s.status(), 0)
        self.assertEqual(s.terminal_state(), (False, True, False))

    def test_a_signal_gives_the_terminal_back(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                s = self.browse("t")
                os.kill(s.pid(), sig)
                self.assertEqual(s.status(), 128 + sig)
                self.assertEqual(s.terminal_state(), (False, True, False))

    def test_suspend_gives_the_terminal_back_and_resumes(self):
        # Ctrl-Z from a shell with job control, as a user types it.
        if not shutil.which("bash"):
            self.skipTest("no bash")
        s = Screen(self, [], self.dir,
                   wrap=lambda script: "PS1='ready> ' exec bash --norc --noprofile -i")
        s.wait_for(r"^ready>\s*$")
        s.keys("-l", f"COLORTERM=truecolor {shlex.quote(tt.TOOL)} -i t")
        s.keys("Enter")
        s.ready()
        self.assertTrue(s.terminal_state()[0])
        s.keys("C-z")
        s.wait_for("Stopped")
        self.assertEqual(s.terminal_state(), (False, True, False))
        s.keys("-l", "fg")
        s.keys("Enter")
        s.wait_for("big.bin")
        eventually(lambda: self.assertEqual(s.terminal_state(), (True, False, True)))
        s.wait_for("^ Disk usage")
        s.keys("q")
        s.wait_for(r"^ready>\s*$")
        self.assertEqual(s.terminal_state(), (False, True, False))

    def test_a_lost_terminal_ends_the_browser(self):
        # With SIGHUP ignored (as under nohup), the terminal going away is
        # told by its input alone: the browser must end, not spin or hang.
        s = Screen(self, ["-i", "t"], self.dir, wrap=lambda script: "trap '' HUP; " + script)
        s.ready()
        pid = s.pid()
        s.close()

        def ended():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except FileNotFoundError:
                return
            self.assertEqual(state, "Z", "still running")

        eventually(ended)

    def test_a_resize_redraws_within_the_new_size(self):
        s = self.browse("t")
        for width, height, beside in [(80, 24, False), (150, 30, True), (40, 10, None)]:
            with self.subTest(size=f"{width}x{height}"):
                s.tmux("resize-window", "-x", str(width), "-y", str(height))

                def redrawn():
                    lines = s.capture().rstrip("\n").split("\n")
                    self.assertLessEqual(len(lines), height)
                    self.assertTrue(all(len(line) <= width for line in lines))
                    self.assertRegex(lines[-1], "^ Disk usage")
                    self.assertEqual(s.names()[:1], ["big.bin"])
                    rows = [line for line in lines if PIXEL in line]
                    if beside is None:
                        self.assertEqual(rows, [], "no room for a picture")
                        return
                    self.assertGreater(len(rows), height // 3)
                    if beside:
                        self.assertGreater(rows[0].index(PIXEL), width // 2)
                        self.assertEqual(len(rows), height - 3)
                    else:
                        self.assertEqual(rows[0].index(PIXEL), 0, "below the list")
                        self.assertEqual(len(rows[-1]), width, "across the whole width")

                eventually(redrawn)

    def test_save_the_scan(self):
        s = self.browse("t")
        s.keys("E")
        s.wait_for("Save the scan to:")
        s.keys("-l", "saved.json")
        s.keys("Enter")
        s.wait_for("saved the scan to 'saved.json'")
        r = tt.run("-f", "saved.json", "--top", "1", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("t/", r.stdout.decode())
        # With -e, as --export -e saves it: times, modes and owners too.
        s.keys("q")
        s = self.browse("-e", "t")
        s.keys("E")
        s.wait_for("Save the scan to:")
        s.keys("-l", "extended.json")
        s.keys("Enter")
        s.wait_for("saved the scan to 'extended.json'")
        with open(self.path("extended.json")) as f:
            self.assertIn('"mtime":', f.read())

    def test_rescan_shows_what_changed(self):
        s = self.browse("t")
        tt.write(self.path("t", "new-giant.bin"), 1 << 20)
        os.remove(self.path("t", "big.bin"))
        s.keys("r")
        s.wait_for("scanned again")
        self.assertEqual(s.names(), ["new-giant.bin", "mid.png", "docs/", "zeta.dat"])

    def test_refused_when_standard_output_is_not_a_terminal(self):
        r = tt.run("-i", "t", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("standard output is not one", r.stderr.decode())
        for other in (["-o", "x.png"], ["--html", "x.html"], ["--top", "3"]):
            r = tt.run("-i", *other, "t", cwd=self.dir)
            self.assertEqual(r.returncode, 2, other)
            self.assertIn("does not go with", r.stderr.decode())
        r = tt.run("--read-only", "t", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--read-only goes with -i", r.stderr.decode())


if __name__ == "__main__":
    tt.main()
