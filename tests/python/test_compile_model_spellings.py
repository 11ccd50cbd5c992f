"""One model written the ways users bring from other libraries (sums of a lambda, NumPy-style
array arithmetic, a Python list of terms, a chain built in a loop) compiles to the same instance
bytes; a chain nested past every traversal's limit is a RecursionError, never a panic."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

OFF = {"constraint_detection": False}
WAYS = ("lambda", "array", "list", "loop")
N = 700  # more than two blocks of terms
SIDE = 27


def python_sum(way, terms):
    if way == "list":
        return bq.sum(list(terms))
    total = 0
    for term in terms:
        total = total + term
    return total


def knapsack(way, data):
    p = bq.Problem("knapsack", sense=bq.ProblemSense.MAXIMIZE)
    n = p.Length("n")
    v = p.Float("v", shape=(n,))
    w = p.Float("w", shape=(n,))
    x = p.BinaryVar("x", shape=(n,))
    if way == "lambda":
        p += bq.sum(n, lambda i: v[i] * x[i]) + 3
        p += p.Constraint("weight", bq.sum(n, lambda i: x[i] * w[i]) <= 10)
        p += p.Constraint("pairs", bq.sum(n, lambda i: 2 * (v[i] * x[i])) >= 1)
    elif way == "array":
        p += (v * x).sum() + 3
        p += p.Constraint("weight", (x * w).sum() <= 10)
        p += p.Constraint("pairs", (2 * (v * x)).sum() >= 1)
    else:
        p += python_sum(way, (float(data["v"][i]) * x[i] for i in range(N))) + 3
        p += p.Constraint("weight", python_sum(way, (x[i] * float(data["w"][i]) for i in range(N))) <= 10)
        p += p.Constraint("pairs", python_sum(way, (2 * (float(data["v"][i]) * x[i]) for i in range(N))) >= 1)
    return p


def grid(way, data):
    p = bq.Problem("grid")
    n = p.Length("n")
    cost = p.Float("cost", shape=(n, n))
    x = p.BinaryVar("x", shape=(n, n))
    if way == "lambda":
        p += bq.sum(n, lambda i: bq.sum(n, lambda j: cost[i, j] * x[i, j]))
        p += p.Constraint("row", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
        p += p.Constraint("col", lambda j: bq.sum(n, lambda i: cost[i, j] * x[i, j]) <= 5, domain=bq.range(n))
    elif way == "array":
        p += (cost * x).sum()
        p += p.Constraint("row", x.sum(axis=1) == 1)
        p += p.Constraint("col", (cost * x).sum(axis=0) <= 5)
    else:
        c = data["cost"]
        p += python_sum(way, (float(c[i, j]) * x[i, j] for i in range(SIDE) for j in range(SIDE)))
        p += p.Constraint("row", lambda i: python_sum(way, (x[i, j] for j in range(SIDE))) == 1, domain=bq.range(n))
        p += p.Constraint("col", lambda j: python_sum(way, (cost[i, j] * x[i, j] for i in range(SIDE))) <= 5,
                          domain=bq.range(n))
    return p


def knapsack_data():
    rng = np.random.default_rng(5)
    v = rng.random(N)
    v[301] = 0.0  # a zero coefficient in the middle of a block leaves no term
    return {"n": N, "v": v, "w": rng.integers(-5, 6, N).astype(float)}


def grid_data():
    return {"n": SIDE, "cost": np.random.default_rng(6).random((SIDE, SIDE))}


def compiled(make, data, **options):
    return make(data).eval(data, **OFF, **options).to_bytes()


@pytest.mark.parametrize("model, make_data", [(knapsack, knapsack_data), (grid, grid_data)],
                         ids=["knapsack", "grid"])
def test_every_way_compiles_to_the_same_bytes(model, make_data):
    data = make_data()
    reference = compiled(lambda d: model("lambda", d), data)
    for way in WAYS[1:]:
        assert compiled(lambda d: model(way, d), data) == reference, way


def test_fixed_variables_the_same_every_way():
    # A family with fixed values gives no records: its elements are read one by one.
    data = knapsack_data()
    fixed = {"fixed_variables": {"x": {(5,): 1, (400,): 0}}}
    reference = compiled(lambda d: knapsack("lambda", d), data, **fixed)
    for way in WAYS[1:]:
        assert compiled(lambda d: knapsack(way, d), data, **fixed) == reference, way


def test_a_chain_past_every_limit_is_a_recursion_error():
    # In a process of its own: the chain takes a second or two and some hundred megabytes.
    script = textwrap.dedent("""
        import brevanquist as bq
        p = bq.Problem("p")
        e = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
        for _ in range(1_600_000):
            e = -e
        try:
            bq.is_same(e, e)
        except Exception as error:
            print(type(error).__name__)
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "RecursionError"
