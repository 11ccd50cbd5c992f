"""Building a linear sum term by term: Σ c[i]·x[i] with `e = e + c[i] * x[i]`.

Compares the expression API with PuLP's `e += c[i] * x[i]` over `LpVariable`s. PuLP lives only
in this folder's own environment:

    python -m venv bench/expression_building/.venv --system-site-packages
    bench/expression_building/.venv/bin/pip install pulp
    PYTHONPATH=build/dev/python_pkg bench/expression_building/.venv/bin/python \
        bench/expression_building/linear_sum_bench.py

`x` is an Expression standing for an array (a decision variable once the model classes exist);
`c` is a list of floats. Each term builds three nodes (the subscript, the product, the sum) and
captures the user's line once per operation.

The vectorised form `(c * x).sum()` over a placeholder of 10^6 elements is a few symbolic nodes
whose cost does not depend on the data size: only evaluation touches the data.
"""

import gc
import random
import time

from brevanquist import _brevanquist as bq


def build_expression(c):
    x = bq.Expression("x")
    e = bq.Expression(0)
    for i in range(len(c)):
        e = e + c[i] * x[i]
    return e


def build_pulp(c, pulp):
    x = [pulp.LpVariable(f"x{i}") for i in range(len(c))]
    start = time.perf_counter()
    e = pulp.LpAffineExpression()
    for i in range(len(c)):
        e += c[i] * x[i]
    return time.perf_counter() - start


def timed(function, *args):
    gc.collect()
    start = time.perf_counter()
    result = function(*args)
    return time.perf_counter() - start, result


def best_of(runs, function, *args):
    return min(timed(function, *args)[0] for _ in range(runs))


def main():
    try:
        import pulp
    except ImportError:
        pulp = None
    random.seed(0)
    results = {}
    for n in (10**4, 10**5):
        c = [random.random() for _ in range(n)]
        ours = best_of(3, build_expression, c)
        theirs = min(build_pulp(c, pulp) for _ in range(3)) if pulp else float("nan")
        results[n] = ours
        print(f"n={n:>6}: expression API {ours * 1e3:8.1f} ms   PuLP {theirs * 1e3:8.1f} ms   ratio {ours / theirs:5.2f}")
    print(f"growth 10^4 -> 10^5: {results[10**5] / results[10**4]:.1f}x (linear: 10x)")


if __name__ == "__main__":
    main()
