"""`Problem._repr_latex_` of growing problems: k declared items of every kind (scalars, arrays
with bounds, dictionaries, named expressions, category labels) and k/2 constraint families,
for k = 10, 20, 40, 80, 160. The issue's figure: ten items and five constraint families under
100 ms, and the time linear in items and constraints (the per-item column stays flat).

    PYTHONPATH=build/dev/python_pkg .venv/bin/python bench/latex/bench_problem_latex.py
"""

import argparse
import math
import time

import brevanquist as bq


def best_of(repeat, run):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def problem_of(items):
    """`items` declared items (in groups of five kinds) and items // 2 constraint families."""
    p = bq.Problem("bench", description="a generated model")
    n = p.Natural("N")
    declared = [n]
    arrays = []
    for k in range(items - 1):
        kind = k % 5
        if kind == 0:
            arrays.append(p.ContinuousVar(f"x{k}", shape=(n,), lower_bound=0, upper_bound=n))
            declared.append(arrays[-1])
        elif kind == 1:
            declared.append(p.Float(f"c{k}", shape=(n, n), description=f"costs {k}"))
        elif kind == 2:
            declared.append(p.IntegerVar(f"y{k}", shape=(n, n), lower_bound=lambda i, j: i, upper_bound=10))
        elif kind == 3:
            declared.append(p.Float(f"d{k}", dict_keys=n, partial_dict=True))
        else:
            declared.append(p.BinaryVar(f"z{k}"))
    if not arrays:
        arrays.append(p.BinaryVar("x", shape=(n,)))
    for k in range(items // 2):
        x = arrays[k % len(arrays)]
        p += p.Constraint(f"f{k}", lambda i: x[i] <= n - k, domain=bq.range(n))
    p += bq.sum(n, lambda i: arrays[0][i])
    return p


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    print(f"{'items':>6} {'families':>9} {'ms':>9} {'ms per item':>12}")
    for items in (10, 20, 40, 80, 160):
        p = problem_of(items)
        p._repr_latex_()  # process-wide preparations happen once
        seconds = best_of(args.repeat, p._repr_latex_)
        print(f"{items:>6} {items // 2:>9} {seconds * 1e3:>9.1f} {seconds * 1e3 / items:>12.2f}")


if __name__ == "__main__":
    main()
