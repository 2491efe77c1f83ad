# SPDX-License-Identifier: MIT
"""What the command-line tests of tamrix-treemap share: running the tool,
decoding its pictures, making small trees, and running a suite from ctest.
"""
import atexit
import os
import shutil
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

IS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0
NOBODY = 65534


_RUNNABLE = {}


def runnable_by(user):
    """The tool and what its environment needs besides to run as `user`. The
    build tree may lie where only its owner can go (a clone under a 0700
    directory, or in /root), so the tool and the libraries it loads
    (TAMRIX_TREEMAP_LIBRARIES, set by the build, separated by ':') are copied
    once to a directory anyone may enter. Skips the test, saying why, when the
    user cannot run that copy either."""
    if user not in _RUNNABLE:
        place = tempfile.mkdtemp(prefix="tamrix-treemap-tool-")
        atexit.register(shutil.rmtree, place, True)
        os.chmod(place, 0o755)
        tool = shutil.copy(TOOL, os.path.join(place, os.path.basename(TOOL)))
        extra_env = {}
        libraries = os.environ.get("TAMRIX_TREEMAP_LIBRARIES")
        if libraries:
            for library in libraries.split(os.pathsep):
                shutil.copy(library, place)
            extra_env["LD_LIBRARY_PATH"] = place
        try:
            probe = subprocess.run([tool, "--version"], capture_output=True,
                                   env={**os.environ, **extra_env},
                                   stdin=subprocess.DEVNULL, user=user, group=user,
                                   extra_groups=[], cwd="/")
            reason = probe.stderr.decode(errors="replace").strip() if probe.returncode else None
        except OSError as e:
            reason = str(e)
        _RUNNABLE[user] = (tool, extra_env, reason)
    tool, extra_env, reason = _RUNNABLE[user]
    if reason is not None:
        raise unittest.SkipTest(f"user {user} cannot run a copy of the tool in "
                                f"{os.path.dirname(tool)}: {reason}")
    return tool, extra_env


def run(*args, cwd=None, input=None, user=None, env=None, timeout=120, **kwargs):
    """Runs the tool; as root, user=NOBODY runs it as an unprivileged user."""
    extra, tool = {}, TOOL
    if user is not None:
        extra = dict(user=user, group=user, extra_groups=[])
        tool, extra_env = runnable_by(user)
        env = {**(os.environ if env is None else env), **extra_env}
    return subprocess.run([tool, *args], cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL if input is None else None, input=input,
                          timeout=timeout, env=env, **extra, **kwargs)


def run_measured(*args, cwd=None, env=None):
    """Runs the tool; returns the finished run and the most memory it held at
    once (its peak resident set), in KiB."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([TOOL, *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(proc.args, proc.returncode, out.read(),
                                           err.read()), usage.ru_maxrss


def text(r):
    """stdout and stderr of a finished run as text."""
    return r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")


def decode_png(data):
    """Decodes an 8-bit RGB or RGBA PNG into (width, height, rows of pixels)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        crc = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0]
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    width, height, depth, ctype, _, _, interlace = header
    assert depth == 8 and ctype in (2, 6) and interlace == 0, header
    bpp = 3 if ctype == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    assert len(raw) == height * (stride + 1)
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


def read_png(path):
    with open(path, "rb") as f:
        return decode_png(f.read())


def write(path, size=0, data=None):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if data is not None else b"x" * size)


def make_tree(root):
    """Three files holding bytes, plus what must take no room or be skipped."""
    write(os.path.join(root, "big.dat"), 6000)
    write(os.path.join(root, "sub/mid.txt"), 3000)
    write(os.path.join(root, "sub/deeper/small.txt"), 1000)
    write(os.path.join(root, "sub/empty.txt"), 0)
    os.makedirs(os.path.join(root, "hollow"))
    # Links are never followed: a loop, and a link to a file far larger
    # than the whole tree.
    os.symlink("..", os.path.join(root, "sub", "loop"))
    os.symlink(TOOL, os.path.join(root, "tool-link"))


def disk_bytes(*paths):
    """What du counts for these files: their blocks, each inode once."""
    seen, total = set(), 0
    for p in paths:
        st = os.lstat(p)
        if (st.st_dev, st.st_ino) not in seen:
            seen.add((st.st_dev, st.st_ino))
            total += st.st_blocks * 512
    return total


def human(n):
    units = ["bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"]
    v, u = float(n), 0
    while v >= 1024 and u < 6:
        v, u = v / 1024, u + 1
    if u == 0:
        return f"{n} byte" if n == 1 else f"{n} bytes"
    return f"{v:.1f} {units[u]}"


class Scratch(unittest.TestCase):
    """A test with a scratch directory that an unprivileged user may enter."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tamrix-treemap-test-")
        os.chmod(self.tmp, 0o755)
        self.dir = self.tmp

    def tearDown(self):
        # rm copes with trees of any depth, which shutil.rmtree does not.
        subprocess.run(["chmod", "-R", "u+rwx", self.tmp], check=False,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", "--one-file-system", self.tmp], check=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def listing(self):
        """Every name in the scratch directory, hidden ones too."""
        return sorted(os.listdir(self.dir))


def main():
    global TOOL
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__")
