"""The cost of each operation a model written in a Python loop makes, in microseconds.

    PYTHONPATH=build/dev/python_pkg python bench/expression_building/written_ops_bench.py

Each operation runs in a loop of `--size` iterations over `x = p.BinaryVar("x", shape=(n,))`
and `y` of shape (n, 2); `c` is a list of floats, `cn` the same values as an ndarray. The time
per iteration is the best of `--runs` loops less the cost of the bare loop (its range and the
list reads that every operation's line makes too are left in, as a model pays them).
"""

import argparse
import gc
import time

import numpy as np

import brevanquist as bq


def loops(n):
    p = bq.Problem("ops")
    x = p.BinaryVar("x", shape=(n + 1,))
    y = p.BinaryVar("y", shape=(n + 1, 2))
    c = [1.5 + (i % 7) for i in range(n + 1)]
    cn = np.array(c)
    xs = [x[i] for i in range(n + 1)]

    def bare():
        for i in range(n):
            pass

    def subscript():
        for i in range(n):
            x[i]

    def subscript2():
        for i in range(n):
            y[i, 1]

    def product():
        for i in range(n):
            c[i] * xs[i]

    def product_ndarray():
        for i in range(n):
            cn[i] * xs[i]

    def addition():
        for i in range(n):
            xs[i] + xs[i + 1]

    def term_sum():
        for i in range(n):
            c[i] * x[i] + x[i + 1]

    def comparison():
        for i in range(n):
            xs[i] <= 1

    def named_row():
        q = bq.Problem("rows")
        v = q.BinaryVar("x", shape=(n + 1,))
        for i in range(n):
            q += q.Constraint(f"r{i}", c[i] * v[i] + v[i + 1] <= 1)

    def row_parts():
        q = bq.Problem("rows")
        v = q.BinaryVar("x", shape=(n + 1,))
        rows = [c[i] * v[i] + v[i + 1] <= 1 for i in range(n)]
        start = time.perf_counter()
        for i in range(n):
            q += q.Constraint(f"r{i}", rows[i])
        return time.perf_counter() - start

    return {
        "bare loop": bare,
        "x[i]": subscript,
        "y[i, j]": subscript2,
        "c[i] * x[i]": product,
        "cn[i] * x[i]": product_ndarray,
        "x[i] + x[i + 1]": addition,
        "c[i] * x[i] + x[i + 1]": term_sum,
        "x[i] <= 1": comparison,
        "p += p.Constraint(f'r{i}', ... <= 1)": named_row,
        "Constraint + name + +=": row_parts,
    }


def timed(function):
    gc.collect()
    start = time.perf_counter()
    inner = function()
    total = time.perf_counter() - start
    return inner if inner is not None else total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="", help="run the operations whose name holds this")
    args = parser.parse_args()
    cases = loops(args.size)
    bare = min(timed(cases["bare loop"]) for _ in range(args.runs))
    for name, function in cases.items():
        if name == "bare loop" or args.only not in name:
            continue
        best = min(timed(function) for _ in range(args.runs))
        print(f"{name:40s} {1e6 * (best - bare) / args.size:6.2f} us")


if __name__ == "__main__":
    main()
