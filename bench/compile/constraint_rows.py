"""What one named row costs apart from building its expression: `p.Constraint(name, row)` (the
object made and dropped) and `p += p.Constraint(name, row)`, per row, for the conflict rows of
bench_written.py's model.colouring (`x[u, c] + x[v, c] <= 1` named `conf_{u}_{v}_{c}`).

    PYTHONPATH=$PWD/build/dev/python_pkg /work/main/.venv/bin/python \
        bench/compile/constraint_rows.py --rows 20000 --callgrind

Each mode runs the loop that writes the rows, as the model does; a mode's figure is what it adds
to the loop that only builds each row's name and expression ("walk"). `read` adds a read of
`p.constraints` after the rows are added: the names' order, where a container settles it late,
is paid there. Without `--callgrind` each mode is timed (the least of `--repeat` runs, in one
process); with it each mode runs in a child under valgrind's callgrind, whose instruction counts
do not drift with the machine's load as times do (perf's counters are missing on some machines).
`--pkg FOLDER`, given more than once, measures each build's package in turn.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

MODES = ("walk", "make", "add", "read")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_written import COLOURS, colouring_data  # noqa: E402  the benchmark's own graph


def colouring_edges(rows):
    """bench_written.py's graph for about `rows` conflict rows."""
    return colouring_data(rows)[1]


def run_mode(mode, rows):
    """Seconds the mode's loop took."""
    import brevanquist as bq

    p = bq.Problem("colouring")
    x = p.BinaryVar("x", shape=(p.Length("V"), p.Length("C")))
    edges = colouring_edges(rows)
    count = len(edges) * COLOURS
    start = time.perf_counter()
    if mode == "walk":
        for u, v in edges:
            for c in range(COLOURS):
                f"conf_{u}_{v}_{c}", x[u, c] + x[v, c] <= 1
    elif mode == "make":
        for u, v in edges:
            for c in range(COLOURS):
                p.Constraint(f"conf_{u}_{v}_{c}", x[u, c] + x[v, c] <= 1)
    else:
        for u, v in edges:
            for c in range(COLOURS):
                p += p.Constraint(f"conf_{u}_{v}_{c}", x[u, c] + x[v, c] <= 1)
        if mode == "read":
            len(p.constraints)
    return time.perf_counter() - start, count


def child_env(pkg):
    # One hash seed for every child: the modes' figures are differences of whole runs, and the
    # dictionaries and sets of a run with another seed take hundreds of instructions a row more
    # or less.
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", PYTHONHASHSEED="0")
    if pkg:
        env["PYTHONPATH"] = os.path.abspath(pkg)
    return env


def instructions(mode, rows, pkg):
    """Instructions of a child running `mode` under callgrind, and its rows."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        done = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable,
             __file__, "--child", mode, "--rows", str(rows)],
            env=child_env(pkg), capture_output=True, text=True, check=True)
    collected = re.search(r"Collected : (\d+)", done.stderr)
    count = re.search(r"^rows (\d+)$", done.stdout, re.M)
    return int(collected.group(1)), int(count.group(1))


def seconds(mode, rows, pkg, repeat):
    done = subprocess.run(
        [sys.executable, __file__, "--child-timed", mode, "--rows", str(rows), "--repeat",
         str(repeat)], env=child_env(pkg), capture_output=True, text=True, check=True)
    took, count = done.stdout.split()
    return float(took), int(count)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=20000)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--pkg", action="append", default=[])
    parser.add_argument("--child", choices=MODES)
    parser.add_argument("--child-timed", choices=MODES)
    args = parser.parse_args()
    if args.child:
        print("rows", run_mode(args.child, args.rows)[1])
        return
    if args.child_timed:
        runs = [run_mode(args.child_timed, args.rows) for _ in range(args.repeat)]
        print(min(took for took, _ in runs), runs[0][1])
        return
    unit = "instructions" if args.callgrind else "ns"
    for pkg in args.pkg or [None]:
        figures = {}
        for mode in MODES:
            if args.callgrind:
                figures[mode] = instructions(mode, args.rows, pkg)
            else:
                took, count = seconds(mode, args.rows, pkg, args.repeat)
                figures[mode] = (took * 1e9, count)
        rows = figures["walk"][1]
        walk = figures["walk"][0]
        made = (figures["make"][0] - walk) / rows
        added = (figures["add"][0] - figures["make"][0]) / rows
        read = (figures["read"][0] - figures["add"][0]) / rows
        print(f"{pkg or os.environ.get('PYTHONPATH', '')}: {rows} rows, {unit} a row: "
              f"p.Constraint {made:.0f}, p += on top {added:.0f}, first read of the names "
              f"{read:.0f}")


if __name__ == "__main__":
    main()
