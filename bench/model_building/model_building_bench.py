"""Building a model term by term and constraint by constraint.

    p += c[i] * x[i]                              (objective terms, 10^4 and 10^5)
    p += p.Constraint(f"c{i}", x[i] <= c[i])      (single constraints, 10^3 and 10^4)

against the same loops in PuLP (`prob.objective += c[i] * x[i]` and
`prob += (x[i] <= c[i], f"c{i}")`). PuLP lives only in this folder's own environment:

    python -m venv bench/model_building/.venv
    bench/model_building/.venv/bin/pip install pulp numpy
    PYTHONPATH=build/dev/python_pkg bench/model_building/.venv/bin/python \
        bench/model_building/model_building_bench.py

`+=` types only the new term against a constant-time snapshot of the namespace, and each
constraint is typed once when it is built, so both loops grow linearly with the number of
items. The vectorised form `p += (c * x).sum()` over a placeholder `c` of 10^6 elements costs
what it costs over 10: it is a few symbolic nodes, and only evaluation touches the data.
"""

import gc
import random
import time

from brevanquist import _brevanquist as bq


def objective_terms(c):
    p = bq.Problem("p")
    x = p.ContinuousVar("x", shape=len(c), lower_bound=0, upper_bound=1)
    start = time.perf_counter()
    for i in range(len(c)):
        p += c[i] * x[i]
    return time.perf_counter() - start


def constraints(c):
    p = bq.Problem("p")
    x = p.ContinuousVar("x", shape=len(c), lower_bound=0, upper_bound=1)
    start = time.perf_counter()
    for i in range(len(c)):
        p += p.Constraint(f"c{i}", x[i] <= c[i])
    return time.perf_counter() - start


def pulp_objective_terms(c, pulp):
    prob = pulp.LpProblem("p", pulp.LpMinimize)
    x = [pulp.LpVariable(f"x{i}", 0, 1) for i in range(len(c))]
    prob += 0 * x[0]
    start = time.perf_counter()
    for i in range(len(c)):
        prob.objective += c[i] * x[i]
    return time.perf_counter() - start


def pulp_constraints(c, pulp):
    prob = pulp.LpProblem("p", pulp.LpMinimize)
    x = [pulp.LpVariable(f"x{i}", 0, 1) for i in range(len(c))]
    start = time.perf_counter()
    for i in range(len(c)):
        prob += (x[i] <= c[i], f"c{i}")
    return time.perf_counter() - start


def best_of(runs, function, *args):
    times = []
    for _ in range(runs):
        gc.collect()
        times.append(function(*args))
    return min(times)


def vectorised(n):
    p = bq.Problem("p")
    c = p.Float("c", shape=[n])
    x = p.ContinuousVar("x", shape=n, lower_bound=0, upper_bound=1)
    start = time.perf_counter()
    p += bq.sum(bq.Expression(c) * x)
    return time.perf_counter() - start


def main():
    try:
        import pulp
    except ImportError:
        pulp = None
    random.seed(0)
    loops = [
        ("p += c[i] * x[i]", objective_terms, pulp_objective_terms, (10**4, 10**5)),
        ("p += p.Constraint(...)", constraints, pulp_constraints, (10**3, 10**4)),
    ]
    for label, ours_fn, theirs_fn, sizes in loops:
        ours = {}
        for n in sizes:
            c = [random.random() for _ in range(n)]
            ours[n] = best_of(3, ours_fn, c)
            theirs = best_of(3, theirs_fn, c, pulp) if pulp else float("nan")
            print(
                f"{label:<24} n={n:>6}: brevanquist {ours[n] * 1e3:8.1f} ms   PuLP {theirs * 1e3:8.1f} ms"
                f"   ratio {ours[n] / theirs:5.2f}"
            )
        small, large = sizes
        print(f"{label:<24} growth x10 items: {ours[large] / ours[small]:.1f}x time")
    for n in (10, 10**6):
        print(f"p += sum(c * x) over {n:>7} elements: {best_of(3, vectorised, n) * 1e6:8.1f} us")


if __name__ == "__main__":
    main()
