"""The knapsack objective written the two Python ways, step by step, against PuLP building the
same objective (10^n binary variables, `lpSum` of the products, added to an `LpProblem`):

    list: p += bq.sum([float(c[i]) * x[i] for i in range(n)])
    loop: e = 0; for i in range(n): e = e + float(c[i]) * x[i]; p += e

Each row is one way at one size, measured in a process of its own (best of `--repeat` runs in
that process; the peak resident memory of its first run, above the memory before building):
building the terms in Python, `p +=`, compiling (`Problem.eval` up to the instance bytes) and
their total, PuLP's build and its ratio to the total. Run with this folder's virtual
environment and a release build:

    PYTHONPATH=build/dev/python_pkg bench/compile/.venv/bin/python bench/compile/python_ways.py
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import time

from bench_compile import status_mb

WAYS = ("list", "loop")


def coefficients(n):
    import numpy as np

    return np.random.default_rng(n).integers(1, 100, n).astype(float)


def run_brevanquist(way, n, repeat):
    import ommx.v1

    import brevanquist as bq

    c = coefficients(n)
    ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    best = None
    before = status_mb("VmRSS")
    peak = None
    digest = None
    for _ in range(repeat):
        p = bq.Problem("knapsack", sense=bq.ProblemSense.MAXIMIZE)
        size = p.Length("n")
        x = p.BinaryVar("x", shape=(size,))
        start = time.perf_counter()
        if way == "list":
            e = bq.sum([float(c[i]) * x[i] for i in range(n)])
        else:
            e = 0
            for i in range(n):
                e = e + float(c[i]) * x[i]
        built = time.perf_counter()
        p += e
        added = time.perf_counter()
        raw = p.eval({"n": n}, constraint_detection=False)
        done = time.perf_counter()
        steps = (built - start, added - built, done - added)
        if best is None or sum(steps) < sum(best):
            best = steps
        if peak is None:
            peak = status_mb("VmHWM") - before
            digest = hashlib.sha256(raw).hexdigest()
        del p, e, x, raw
    return {"build": best[0], "add": best[1], "compile": best[2], "peak": peak, "digest": digest}


def run_pulp(n, repeat):
    import pulp

    c = coefficients(n)
    best = None
    before = status_mb("VmRSS")
    peak = None
    for _ in range(repeat):
        start = time.perf_counter()
        m = pulp.LpProblem("knapsack", pulp.LpMaximize)
        x = [pulp.LpVariable(f"x{i}", cat="Binary") for i in range(n)]
        m += pulp.lpSum(c[i] * x[i] for i in range(n))
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        if peak is None:
            peak = status_mb("VmHWM") - before
        del m, x
    return {"build": best, "peak": peak}


def measured(kind, n, repeat):
    run = subprocess.run([sys.executable, __file__, "--one", kind, str(n), str(repeat)], check=True,
                         capture_output=True, text=True, env=os.environ)
    return json.loads(run.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--one", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    if args.one:
        kind, n, repeat = args.one[0], int(args.one[1]), int(args.one[2])
        result = run_pulp(n, repeat) if kind == "pulp" else run_brevanquist(kind, n, repeat)
        print(json.dumps(result))
        return
    print(f"load average at the start: {os.getloadavg()[0]:.1f}")
    print(f"{'way':<6}{'terms':>9} {'build':>8} {'p +=':>8} {'compile':>8} {'total':>8} "
          f"{'peak MB':>8} {'pulp':>8} {'pulp MB':>8} {'pulp/tot':>9}")
    for n in (int(s) for s in args.sizes.split(",")):
        pulp = measured("pulp", n, args.repeat)
        digests = set()
        for way in WAYS:
            r = measured(way, n, args.repeat)
            digests.add(r["digest"])
            total = r["build"] + r["add"] + r["compile"]
            print(f"{way:<6}{n:>9} {r['build']:>8.3f} {r['add']:>8.3f} {r['compile']:>8.3f} "
                  f"{total:>8.3f} {r['peak']:>8.0f} {pulp['build']:>8.3f} {pulp['peak']:>8.0f} "
                  f"{pulp['build'] / total:>9.1f}", flush=True)
        if len(digests) != 1:
            raise SystemExit(f"{n} terms: the two ways compile to other bytes")
    print(f"load average at the end: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
