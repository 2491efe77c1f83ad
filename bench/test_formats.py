# SPDX-License-Identifier: MIT
"""The benchmarks honour Google Benchmark's own output flags: the console
table with the targets after it by default, JSON and CSV whole on standard
output (the targets on standard error), and --benchmark_out's file in the
format asked for. A run this short measures nothing; only the output is
checked.

    test_formats.py RENDER_BENCH LAYOUT_BENCH
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

# Each benchmark, a filter that runs a little of it, and a line of its table
# of targets.
BENCHES = [
    (sys.argv[1], "^Fill/", "background fill 3840x2160"),
    (sys.argv[2], "^Layout/10000/", "Medians, 3840x2160, one core:"),
]
QUICK = ["--benchmark_min_time=0.01", "--benchmark_repetitions=2"]


def run(program, *args):
    env = dict(os.environ)
    env.pop("BENCHMARK_FORMAT", None)
    env.pop("TAMRIX_BENCH_BASELINE", None)
    p = subprocess.run([program, *QUICK, *args], capture_output=True, text=True, env=env,
                       check=True)
    return p.stdout, p.stderr


def names(benchmarks):
    return {b["name"] for b in benchmarks}


failures = []


def expect(what, ok):
    if not ok:
        failures.append(what)


for program, filter_, table in BENCHES:
    name = os.path.basename(program)
    only = "--benchmark_filter=" + filter_

    out, _ = run(program, only)
    expect(f"{name}: the console table ends with the targets", table in out)

    out, err = run(program, only, "--benchmark_format=json")
    try:
        doc = json.loads(out)
        expect(f"{name} json: runs reported", len(doc["benchmarks"]) > 0)
    except ValueError as e:
        failures.append(f"{name} json: standard output is not JSON ({e}): {out[:200]!r}")
    expect(f"{name} json: the targets on standard error", table in err)

    out, err = run(program, only, "--benchmark_format=csv")
    rows = list(csv.reader(io.StringIO(out)))
    expect(f"{name} csv: a header and runs", len(rows) > 1 and rows[0][0] == "name")
    expect(f"{name} csv: nothing but the table on standard output", table not in out)

    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "out.json")
        out, _ = run(program, only, "--benchmark_out=" + path, "--benchmark_out_format=json")
        with open(path) as f:
            expect(f"{name} --benchmark_out: the file holds the runs",
                   len(json.load(f)["benchmarks"]) > 0)
        expect(f"{name} --benchmark_out: the console keeps its targets", table in out)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
