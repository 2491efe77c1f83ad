# SPDX-License-Identifier: MIT
"""Runs the README's example programs as the README says to and compares
what they print with the output the README shows.

Each example is the code block after the paragraph that names its file
(`host.c`, `tree.c`, `tree.py`, `example.py`), its command is the next sh
block and its output the plain block after that. The commands run as
written, with the README's build tree (`build/release`), include path and
virtual environment replaced by this build's.

usage: test_readme.py README C_COMPILER INCLUDE_DIR LIBRARY_DIR PYTHON_BINDING_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

README, CC, INCLUDE, LIBDIR, BINDING = sys.argv[1:6]
EXAMPLES = ("host.c", "tree.c", "tree.py", "example.py")

# (language, text) of every fenced block, and the prose before each.
BLOCK = re.compile(r"^( *)```(\w*)\n(.*?)^\1```$", re.M | re.S)


def blocks(text):
    found, prose_from = [], 0
    for m in BLOCK.finditer(text):
        indent = len(m.group(1))
        body = "".join(line[indent:] + "\n" for line in m.group(3).splitlines())
        found.append((m.group(2), body, text[prose_from:m.start()]))
        prose_from = m.end()
    return found


def example(all_blocks, name):
    """The code, command and output of the example in file `name`."""
    for i, (lang, code, prose) in enumerate(all_blocks):
        if lang in ("c", "python") and f"`{name}`" in prose:
            rest = all_blocks[i + 1:]
            command = next(k for k, (lang, _, _) in enumerate(rest) if lang == "sh")
            output = next(k for k, (lang, _, _) in enumerate(rest) if k > command and lang == "")
            return code, rest[command][1], rest[output][1]
    raise AssertionError(f"the README has no example named {name}")


def localised(command):
    """The README's command for this build tree."""
    command = command.replace('"$PWD/build/release"', LIBDIR).replace("build/release", LIBDIR)
    command = command.replace("-I include", "-I " + INCLUDE)
    command = re.sub(r"^cc ", CC + " ", command, flags=re.M)
    return command.replace("venv/bin/python", sys.executable)


class ReadmeExamples(unittest.TestCase):
    def test_each_example_prints_what_the_readme_shows(self):
        with open(README, encoding="utf-8") as f:
            all_blocks = blocks(f.read())
        env = dict(os.environ, PYTHONPATH=BINDING)
        for var in ("TAMRIX_RENDERER_LIBRARY", "TAMRIX_LAYOUT_LIBRARY"):
            env.pop(var, None)
        for name in EXAMPLES:
            with self.subTest(example=name), tempfile.TemporaryDirectory() as work:
                code, command, output = example(all_blocks, name)
                with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                    f.write(code)
                run = subprocess.run(["sh", "-e", "-c", localised(command)], cwd=work, env=env,
                                     capture_output=True, text=True, timeout=120)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout, output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
