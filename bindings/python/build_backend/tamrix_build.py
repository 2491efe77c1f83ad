# SPDX-License-Identifier: MIT
"""A build backend (PEP 517) for the binding, standard library only.

It builds a pure-Python wheel holding tamrix_renderer.py, the licence and
the metadata, with the version read from the C library's public header, the
one place it is written. Nothing is downloaded and nothing is written into
the source tree.
"""
import base64
import hashlib
import os
import re
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(os.path.dirname(HERE))
NAME = "tamrix_renderer"
MODULE = "tamrix_renderer.py"
SUMMARY = "Python binding (ctypes) of the tamrix_renderer C library"


def _version():
    header = os.path.join(ROOT, "include", "tamrix_renderer.h")
    try:
        with open(header, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise RuntimeError(f"cannot read the library's version from {header}: {e}") from None
    m = re.search(r'^#define TAMRIX_RENDERER_VERSION_STRING "([0-9.]+)"$', text, re.M)
    if not m:
        raise RuntimeError(f"no TAMRIX_RENDERER_VERSION_STRING in {header}")
    return m.group(1)


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: tamrix-renderer\nVersion: {version}\n"
            f"Summary: {SUMMARY}\nLicense: MIT\nRequires-Python: >=3.8\n")


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _files(version):
    info = f"{NAME}-{version}.dist-info"
    return [
        (MODULE, _read(os.path.join(HERE, MODULE))),
        (f"{info}/METADATA", _metadata(version).encode()),
        (f"{info}/WHEEL", b"Wheel-Version: 1.0\nGenerator: tamrix_build\n"
                          b"Root-Is-Purelib: true\nTag: py3-none-any\n"),
        (f"{info}/LICENSE", _read(os.path.join(ROOT, "LICENSE"))),
    ], info


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    files, info = _files(version)
    record = []
    for path, data in files:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
        record.append(f"{path},sha256={digest.decode()},{len(data)}")
    record.append(f"{info}/RECORD,,")
    files.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode()))
    name = f"{NAME}-{version}-py3-none-any.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in files:
            z.writestr(zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0)), data)
    return name
