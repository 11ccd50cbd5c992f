"""Small models compiled into OMMX instances and solved with SciPy's HiGHS: the optimum of each
compiled instance equals one computed independently, by enumeration or in closed form."""

import itertools
import math

import numpy as np
import pytest

import brevanquist as bq
from ommx_milp import solve

pytestmark = pytest.mark.skipif(
    not hasattr(getattr(bq, "Problem", None), "eval"), reason="problem evaluation is not in this build"
)

WEIGHTS = [4, 3, 6, 2, 5, 7, 1, 3]
VALUES = [10, 7, 12, 4, 9, 13, 2, 6]
CAPACITY = 15


def knapsack_problem():
    p = bq.Problem("knapsack", sense=bq.ProblemSense.MAXIMIZE)
    n = p.Length("n")
    w = p.Float("w", shape=(n,))
    v = p.Float("v", shape=(n,))
    cap = p.Float("cap")
    x = p.BinaryVar("x", shape=(n,))
    p += bq.sum(n, lambda i: v[i] * x[i])
    p += p.Constraint("weight", bq.sum(n, lambda i: w[i] * x[i]) <= cap)
    return p


def knapsack_data(weights=WEIGHTS, values=VALUES, capacity=CAPACITY):
    return {"n": len(weights), "w": weights, "v": values, "cap": capacity}


def best_knapsack(weights, values, capacity, forced=()):
    best = -math.inf
    for chosen in itertools.product([0, 1], repeat=len(weights)):
        if any(chosen[i] != 1 for i in forced):
            continue
        if sum(c * w for c, w in zip(chosen, weights)) <= capacity:
            best = max(best, sum(c * v for c, v in zip(chosen, values)))
    return best


def test_knapsack():
    instance = knapsack_problem().eval(knapsack_data(), constraint_detection=False)
    assert len(instance.decision_variables) == len(WEIGHTS)
    assert len(instance.constraints) == 1
    optimum, _ = solve(instance)
    assert optimum == pytest.approx(best_knapsack(WEIGHTS, VALUES, CAPACITY))


def test_knapsack_with_fixed_items():
    instance = knapsack_problem().eval(
        knapsack_data(), fixed_variables={"x": {(6,): 1, (0,): 1}}, constraint_detection=False
    )
    optimum, values = solve(instance)
    assert optimum == pytest.approx(best_knapsack(WEIGHTS, VALUES, CAPACITY, forced=(0, 6)))
    assert values[0] == pytest.approx(1) and values[6] == pytest.approx(1)


COSTS = [[9, 2, 7, 8], [6, 4, 3, 7], [5, 8, 1, 8], [7, 6, 9, 4]]


def assignment_problem():
    p = bq.Problem("assignment")
    n = p.Length("n")
    cost = p.Float("cost", shape=(n, n))
    x = p.BinaryVar("x", shape=(n, n))
    p += bq.sum(n, lambda i: bq.sum(n, lambda j: cost[i, j] * x[i, j]))
    p += p.Constraint("row", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
    p += p.Constraint("col", lambda j: bq.sum(n, lambda i: x[i, j]) == 1, domain=bq.range(n))
    return p


def test_assignment():
    instance = assignment_problem().eval({"n": 4, "cost": COSTS}, constraint_detection=False)
    assert len(instance.constraints) == 8
    optimum, _ = solve(instance)
    expected = min(sum(COSTS[i][perm[i]] for i in range(4)) for perm in itertools.permutations(range(4)))
    assert optimum == pytest.approx(expected)


def test_facility_location():
    open_cost = [12.0, 9.0, 15.0]
    serve = [[4.0, 7.0, 3.0], [6.0, 2.0, 8.0], [5.0, 6.0, 1.0], [9.0, 3.0, 4.0]]
    p = bq.Problem("facility")
    m = p.Length("m")
    k = p.Length("k")
    f = p.Float("f", shape=(k,))
    c = p.Float("c", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    x = p.ContinuousVar("x", shape=(m, k), lower_bound=0, upper_bound=1)
    p += bq.sum(k, lambda j: f[j] * y[j]) + bq.sum(m, lambda i: bq.sum(k, lambda j: c[i, j] * x[i, j]))
    p += p.Constraint("serve", lambda i: bq.sum(k, lambda j: x[i, j]) == 1, domain=bq.range(m))
    p += p.Constraint("open", x <= bq.genarray(lambda i, j: y[j], (m, k)))
    instance = p.eval({"m": 4, "k": 3, "f": open_cost, "c": serve}, constraint_detection=False)
    optimum, _ = solve(instance)
    expected = math.inf
    for opened in itertools.product([0, 1], repeat=3):
        if not any(opened):
            continue
        total = sum(fc for fc, o in zip(open_cost, opened) if o)
        total += sum(min(row[j] for j in range(3) if opened[j]) for row in serve)
        expected = min(expected, total)
    assert optimum == pytest.approx(expected)


def test_linear_program_with_equalities_and_lower_limits():
    p = bq.Problem("lp")
    n = p.Length("n")
    cost = p.Float("cost", shape=(n,))
    low = p.Float("low", shape=(n,))
    total = p.Float("total")
    x = p.ContinuousVar("x", shape=(n,), lower_bound=0, upper_bound=100)
    p += bq.sum(n, lambda i: cost[i] * x[i])
    p += p.Constraint("total", bq.sum(n, lambda i: x[i]) == total)
    p += p.Constraint("low", x >= low)
    instance = p.eval({"n": 3, "cost": [1.0, 2.0, 3.0], "low": [2.0, 3.0, 0.5], "total": 10.0},
                      constraint_detection=False)
    optimum, values = solve(instance)
    # Every lower limit is met; what is left goes to the cheapest variable.
    assert optimum == pytest.approx(1.0 * 6.5 + 2.0 * 3.0 + 3.0 * 0.5)
    assert [values[i] for i in range(3)] == pytest.approx([6.5, 3.0, 0.5])


def test_pruning_leaves_out_unused_variables():
    p = knapsack_problem()
    p.ContinuousVar("unused", shape=(3,), lower_bound=0, upper_bound=1)
    data = knapsack_data()
    full = p.eval(data, constraint_detection=False)
    pruned = p.eval(data, prune_unused_dec_vars=True, constraint_detection=False)
    assert len(full.decision_variables) == len(WEIGHTS) + 3
    assert len(pruned.decision_variables) == len(WEIGHTS)
    assert solve(pruned)[0] == pytest.approx(solve(full)[0])


@pytest.mark.parametrize(
    "convert",
    [
        lambda a: np.asarray(a, dtype=np.int64),
        lambda a: np.asarray(a, dtype=np.float64),
        lambda a: np.asarray(a, dtype=np.int32),
        lambda a: np.asarray(a, dtype=np.float32),
        lambda a: np.asarray(a, dtype=np.float64)[::-1][::-1],
        lambda a: np.repeat(np.asarray(a, dtype=np.float64), 2)[::2],
    ],
    ids=["int64", "float64", "int32", "float32", "reversed-twice", "strided"],
)
def test_numpy_data_compiles_like_lists(convert):
    p = knapsack_problem()
    from_lists = p.eval(knapsack_data(), constraint_detection=False)
    data = knapsack_data(convert(WEIGHTS), convert(VALUES), np.asarray(CAPACITY))
    from_arrays = p.eval(data, constraint_detection=False)
    assert from_arrays.to_bytes() == from_lists.to_bytes()


def test_numpy_transposed_matrix_compiles_like_lists():
    p = assignment_problem()
    from_lists = p.eval({"n": 4, "cost": COSTS}, constraint_detection=False)
    transposed = np.ascontiguousarray(np.asarray(COSTS, dtype=np.float64).T).T
    from_array = p.eval({"n": np.int64(4), "cost": transposed}, constraint_detection=False)
    assert from_array.to_bytes() == from_lists.to_bytes()
