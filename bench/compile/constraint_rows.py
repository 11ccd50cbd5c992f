"""What one named row costs apart from building its expression: `p.Constraint(name, row)` (the
object made and dropped) and `p += p.Constraint(name, row)`, per row, for the rows bench_written.py's
models write one by one (`--model`): model.colouring's conflicts (`x[u, c] + x[v, c] <= 1` named
`conf_{u}_{v}_{c}`), model.pmedian's links (`x[i, j] <= y[j]` named `open{i}_{j}`) or
model.lotsizing's balance and set-up rows of each product and period.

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
from bench_written import (  # noqa: E402  the benchmark's own data
    COLOURS, LOT_PRODUCTS, at2, colouring_data, lotsizing_data, lotsizing_problem, pmedian_data)

MODELS = ("colouring", "pmedian", "lotsizing")


def colouring_edges(rows):
    """bench_written.py's graph for about `rows` conflict rows."""
    return colouring_data(rows)[1]


def colouring_rows(mode, rows):
    """Seconds the mode's loop over the conflict rows took, and its rows."""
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


def pmedian_rows(mode, rows):
    """The same over model.pmedian's links of about `rows` rows (a square of them)."""
    import brevanquist as bq

    side = pmedian_data(4 * rows, "float")[0]
    p = bq.Problem("pmedian")
    N = p.Length("N")
    x = p.ContinuousVar("x", shape=(N, N), lower_bound=0, upper_bound=1)
    y = p.BinaryVar("y", shape=(N,))
    start = time.perf_counter()
    if mode == "walk":
        for i in range(side):
            for j in range(side):
                f"open{i}_{j}", x[i, j] <= y[j]
    elif mode == "make":
        for i in range(side):
            for j in range(side):
                p.Constraint(f"open{i}_{j}", x[i, j] <= y[j])
    else:
        for i in range(side):
            for j in range(side):
                p += p.Constraint(f"open{i}_{j}", x[i, j] <= y[j])
        if mode == "read":
            len(p.constraints)
    return time.perf_counter() - start, side * side


def lotsizing_rows(mode, rows):
    """The same over model.lotsizing's balance and set-up rows, about `rows` of them."""
    periods, demand, _, _, cap = lotsizing_data(9 * rows // 2, "float")
    p, make, stock, on = lotsizing_problem(cap)
    start = time.perf_counter()
    for q in range(LOT_PRODUCTS):
        for t in range(periods):
            before = stock[q, t - 1] if t > 0 else 0
            balance = before + make[q, t] - stock[q, t] == at2(demand, q, t)
            setup = make[q, t] <= cap * on[q, t]
            if mode == "walk":
                f"balance{q}_{t}", f"setup{q}_{t}"
            elif mode == "make":
                p.Constraint(f"balance{q}_{t}", balance)
                p.Constraint(f"setup{q}_{t}", setup)
            else:
                p += p.Constraint(f"balance{q}_{t}", balance)
                p += p.Constraint(f"setup{q}_{t}", setup)
    if mode == "read":
        len(p.constraints)
    return time.perf_counter() - start, 2 * LOT_PRODUCTS * periods


def run_mode(model, mode, rows):
    """Seconds the mode's loop took, and its rows."""
    return globals()[f"{model}_rows"](mode, rows)


def child_env(pkg):
    # One hash seed for every child: the modes' figures are differences of whole runs, and the
    # dictionaries and sets of a run with another seed take hundreds of instructions a row more
    # or less.
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", PYTHONHASHSEED="0")
    if pkg:
        env["PYTHONPATH"] = os.path.abspath(pkg)
    return env


# The functions of `p.Constraint` and `p +=` (the C++ entries, past the binding's argument
# checks): callgrind counts what runs inside one of them alone, which another thread (one that
# drops a problem's rows, say) leaves alone.
ENTRIES = {
    "p.Constraint": "bq::python::(anonymous namespace)::problem_constraint(*",
    "p +=": "bq::python::(anonymous namespace)::problem_iadd(*",
}


def instructions(model, mode, rows, pkg, inside=None):
    """Instructions of a child running `mode` under callgrind (those inside the function
    `inside` names alone, when given), and its rows."""
    toggle = [f"--toggle-collect={ENTRIES[inside]}"] if inside else []
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        done = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *toggle,
             sys.executable, __file__, "--model", model, "--child", mode, "--rows", str(rows)],
            env=child_env(pkg), capture_output=True, text=True, check=True)
    collected = re.search(r"Collected : (\d+)", done.stderr)
    count = re.search(r"^rows (\d+)$", done.stdout, re.M)
    return int(collected.group(1)), int(count.group(1))


def seconds(model, mode, rows, pkg, repeat):
    done = subprocess.run(
        [sys.executable, __file__, "--model", model, "--child-timed", mode, "--rows", str(rows),
         "--repeat", str(repeat)], env=child_env(pkg), capture_output=True, text=True, check=True)
    took, count = done.stdout.split()
    return float(took), int(count)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--model", choices=MODELS, action="append", default=[],
                        help="the rows measured, colouring's by default; more than one in turn")
    parser.add_argument("--rows", type=int, default=20000)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--pkg", action="append", default=[])
    parser.add_argument("--child", choices=MODES)
    parser.add_argument("--child-timed", choices=MODES)
    args = parser.parse_args()
    models = args.model or ["colouring"]
    if args.child:
        print("rows", run_mode(models[0], args.child, args.rows)[1])
        return
    if args.child_timed:
        runs = [run_mode(models[0], args.child_timed, args.rows) for _ in range(args.repeat)]
        print(min(took for took, _ in runs), runs[0][1])
        return
    unit = "instructions" if args.callgrind else "ns"
    for model, pkg in ((model, pkg) for model in models for pkg in args.pkg or [None]):
        figures = {}
        for mode in MODES:
            if args.callgrind:
                figures[mode] = instructions(model, mode, args.rows, pkg)
            else:
                took, count = seconds(model, mode, args.rows, pkg, args.repeat)
                figures[mode] = (took * 1e9, count)
        rows = figures["walk"][1]
        walk = figures["walk"][0]
        made = (figures["make"][0] - walk) / rows
        added = (figures["add"][0] - figures["make"][0]) / rows
        read = (figures["read"][0] - figures["add"][0]) / rows
        print(f"{model} {pkg or os.environ.get('PYTHONPATH', '')}: {rows} rows, {unit} a row: "
              f"p.Constraint {made:.0f}, p += on top {added:.0f}, first read of the names "
              f"{read:.0f}")
        if args.callgrind:
            # Differences of whole runs move from run to run (`p +=`'s by hundreds a row): the
            # counts inside the two entries do not.
            inside = {entry: instructions(model, "add", args.rows, pkg, entry)[0] / rows
                      for entry in ENTRIES}
            print("    inside the entries, instructions a row: " +
                  ", ".join(f"{entry} {count:.0f}" for entry, count in inside.items()))


if __name__ == "__main__":
    main()
