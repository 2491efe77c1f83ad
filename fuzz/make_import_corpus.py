#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of the saved-scan reader's fuzz target into
fuzz/import_corpus/: what ncdu and gdu export of a tiny tree made here (a
hard link, a symbolic link, a FIFO, an empty directory, names with a quote,
a backslash, a newline and a byte that is not UTF-8), when they are
installed, and hand-made hostile scans.

The inputs are saved scans as they are (see fuzz_import.cpp). Regression
inputs found by fuzzing are kept in the corpus as they were saved, not
generated here.
"""
import os
import shutil
import subprocess
import tempfile

from seeds import write_seeds

ROOT = '{"name":"/r","asize":4096,"dsize":4096,"dev":2049}'


def scan(*entries, root=ROOT, head="[1,2,{}"):
    # Latin-1, so that "\xff" in a name is the byte 0xff.
    return (head + ",\n[" + ",\n".join((root,) + entries) + "]]\n").encode("latin-1")


def file(name, asize=100, dsize=4096, extra=""):
    return '{"name":"%s","asize":%d,"dsize":%d%s}' % (name, asize, dsize, extra)


def directory(name, *entries, extra=""):
    return "[" + ",".join(('{"name":"%s"%s}' % (name, extra),) + entries) + "]"


def deep(depth):
    return scan("[{\"name\":\"d\"}," * depth + file("leaf") + "]" * depth)


def one_hash(count):
    # Files whose devices and inodes a multiplicative hash of the two,
    # (ino * C1) ^ (dev * C2), takes to one value: a scan chosen so could
    # make a hashed set of them take time growing with the square.
    c1, c2, m = 0x9E3779B97F4A7C15, 0xC2B2AE3D27D4EB4F, 2**64
    inverse = pow(c2, -1, m)
    return scan(*(file("f%d" % ino, 1, 512, ',"dev":%d,"ino":%d,"hlnkc":true,"nlink":2'
                       % ((12345 ^ ino * c1 % m) * inverse % m, ino))
                  for ino in range(1, count + 1)))


HOSTILE = {
    "empty": b"",
    "white_space_only": b" \n\t\r ",
    "minimal": b'[1,0,{},[{"name":"/"}]]',
    "times_owners_and_kinds": scan(
        file("before-1970", 1, 512, ',"mtime":18446744073709551606,"mode":33188,"uid":7,"gid":8'),
        file("gdu-negative", 1, 512, ',"mtime":-10'),
        file("after-2106", 1, 512, ',"mtime":4294967297'),
        file("link", 7, 0, ',"mode":41471,"notreg":true'),
        file("linked-link", 7, 0, ',"notreg":true,"hlnkc":true,"ino":9,"nlink":2'),
        directory("d", file("linked-link-too", 7, 0, ',"notreg":true,"hlnkc":true,"ino":9'),
                  extra=',"mtime":99,"mode":16877'),
        head='[1,2,{"progname":"test","timestamp":1700000000}'),
    "every_field": scan(
        file("plain", 1, 4096, ',"uid":0,"gid":0,"mode":33188,"mtime":1700000000'),
        file("linked", 600, 8192, ',"ino":5,"hlnkc":true,"nlink":3'),
        directory("sub", file("linked-too", 600, 8192, ',"ino":5,"hlnkc":true,"nlink":3'),
                  extra=',"read_error":true'),
        file("other-device", 600, 8192, ',"ino":5,"hlnkc":true,"dev":7'),
        '{"name":"skipped","excluded":"pattern"}',
        '{"name":"old-excluded","excluded":true}',
        directory("proc", file("x"), extra=',"excluded":"kernfs"'),
        '{"name":"symlink","asize":5,"notreg":true}',
        directory("weird", extra=',"notreg":true'),
        file("error", extra=',"read_error":true'),
        '{"name":"unknown fields","future":[1,{"a":null},"s",-2.5e3,true,false]}'),
    "names_as_bytes": scan(
        '{"name":"raw\xff\xfe bytes"}', '{"name":"pair \\ud83d\\ude00"}',
        '{"name":"lone \\udcff byte"}', '{"name":"lone \\ud800 high"}',
        '{"name":"lone \\udc00 low"}', '{"name":"escapes \\"\\\\\\b\\f\\n\\r\\t\\u00e9"}',
        '{"name":"\\ud800\\ud800 two highs"}'),
    "same_names_in_one_directory": scan(file("a", 1), file("a", 2), directory("a"),
                                        file("b", 3), file("a", 4)),
    "sizes_that_saturate": scan(file("max", 18446744073709551615, 18446744073709551615),
                                file("more", 18446744073709551615, 1)),
    "largest_total": scan(file("max", 18446744073709551615, 18446744073709551615,
                               ',"ino":9,"hlnkc":true,"nlink":2'),
                          directory("sub", file("again", 18446744073709551615,
                                                18446744073709551615,
                                                ',"ino":9,"hlnkc":true,"nlink":2'))),
    "numbers_json_allows": scan('{"name":"a","t":[0,-0,0.5,-1.25e+10,1E5,2e-3,10]}'),
    "longest_name": scan(file("n" * 65535)),
    "flat_directory": scan(*(file("f%d" % i, i, i * 512) for i in range(2000))),
    "deep_directories": deep(4000),
    "deep_metadata": b"[1,0,{\"m\":" + b"[" * 64 + b"]" * 64 + b"},[" + ROOT.encode() + b"]]",
    "wide_white_space": b"[1,0,{}," + b" " * 60000 + b"[" + ROOT.encode() + b"]\n" * 1 + b"]",
    "devices_and_inodes_of_one_hash": one_hash(1000),
    "minor_version_unknown": scan(file("a"), head="[1,99,{\"progname\":\"future\"}"),
    # Refused, each for one reason.
    "refused_major_version": scan(file("a"), head="[2,0,{}"),
    "refused_root_a_file": b'[1,0,{},{"name":"/r"}]',
    "refused_no_name": scan('{"asize":1}'),
    "refused_empty_name": scan('{"name":""}'),
    "refused_name_too_long": scan(file("n" * 65536)),
    "refused_nul_in_name": scan('{"name":"a\\u0000b"}'),
    "refused_control_character": scan('{"name":"a\tb"}'),
    "refused_unknown_escape": scan('{"name":"a\\qb"}'),
    "refused_short_escape": scan('{"name":"a\\u12"}'),
    "refused_negative_size": scan('{"name":"a","asize":-1}'),
    "refused_size_too_large": scan('{"name":"a","dsize":18446744073709551616}'),
    "refused_fractional_size": scan('{"name":"a","asize":1.5}'),
    "refused_size_as_string": scan('{"name":"a","asize":"12"}'),
    "refused_nlink_too_large": scan('{"name":"a","nlink":4294967296}'),
    "refused_name_a_number": scan('{"name":5}'),
    "refused_field_twice": scan('{"name":"a","name":"b"}'),
    "refused_boolean_a_string": scan('{"name":"a","hlnkc":"yes"}'),
    "refused_metadata_too_deep": b"[1,0,{\"m\":" + b"[" * 65 + b"]" * 65 + b"},[" + ROOT.encode()
    + b"]]",
    "refused_entry_a_number": scan("5"),
    "refused_directory_without_info": scan("[]"),
    "refused_text_after_the_end": scan(file("a")) + b"x",
    "refused_truncated": scan(file("a"), directory("b", file("c")))[:-7],
    "refused_leading_zero": scan('{"name":"a","asize":0005}'),
    "refused_leading_zero_skipped": scan('{"name":"a","t":00.5}'),
    "refused_exponent_without_digits": scan('{"name":"a","t":1e}'),
    "refused_name_dot_dot": scan(directory("..", file("x"))),
    "refused_name_with_slash": scan(file("a\\/b")),
    "refused_total_past_64_bits": scan(directory("d", file("a", 9223372036854775807)),
                                       file("b", 9223372036854775807), file("c", 2)),
    "refused_truncated_in_a_string": b'[1,0,{},[{"name":"/r"},{"name":"ab',
}

# The tiny tree the peers export: what each of its entries is.
TREE = [
    ("a.txt", b"hello"),
    ("sub/b.bin", b"\0" * 5000),
    ("q\"uote\\back", b"y"),
    (b"odd \xff name", b"x"),
    ("new\nline", b""),
]


def make_tree(root):
    os.makedirs(os.path.join(root, "sub", "deeper"))
    os.makedirs(os.path.join(root, "empty"))
    for name, data in TREE:
        path = os.path.join(os.fsencode(root), os.fsencode(name))
        with open(path, "wb") as f:
            f.write(data)
    os.link(os.path.join(root, "sub", "b.bin"), os.path.join(root, "sub", "deeper", "b-link.bin"))
    os.symlink("a.txt", os.path.join(root, "link"))
    os.mkfifo(os.path.join(root, "pipe"))


def peer_exports():
    commands = {
        "ncdu_extended": ["ncdu", "-o-", "-e"],
        "ncdu": ["ncdu", "-o-"],
        "gdu": ["gdu", "-n", "-o-"],
    }
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "tree")
        make_tree(root)
        for name, command in commands.items():
            if shutil.which(command[0]) is None:
                print("make_import_corpus.py: no %s, no %s seed" % (command[0], name))
                continue
            out[name] = subprocess.run(command + [root], check=True, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL).stdout
    return out


def main():
    seeds = dict(HOSTILE)
    seeds.update(peer_exports())
    write_seeds("import_corpus", seeds)


if __name__ == "__main__":
    main()
