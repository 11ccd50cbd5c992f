"""Sums of hundreds of terms over data arrays and variable families: every coefficient lands on
the right variable, whatever axis the sum runs along, and fixed variables fold into constants."""

import numpy as np
import pytest
from ommx.v1 import Instance

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

OFF = {"constraint_detection": False}
N = 700  # more than two blocks of terms
SIDE = 30


def ids_by_subscripts(instance, name):
    return {tuple(v.subscripts): v.id for v in instance.decision_variables if v.name == name}


def linear(function):
    return function.linear_terms, function.constant_term


def line_problem(sum_over):
    p = bq.Problem("line")
    n = p.Length("n")
    c = p.Float("c", shape=(n,))
    w = p.Integer("w", shape=(n,))
    x = p.BinaryVar("x", shape=(n,))
    p += sum_over(n, lambda i: c[i] * x[i])
    p += p.Constraint("weight", sum_over(n, lambda i: x[i] * w[i]) <= 10)
    return p


def line_data():
    rng = np.random.default_rng(3)
    c = rng.random(N)
    c[17] = 0.0  # a zero coefficient leaves no term
    return {"n": N, "c": c, "w": rng.integers(-5, 6, N)}


@pytest.mark.parametrize(
    "sum_over",
    [lambda n, f: bq.sum(n, f), lambda n, f: bq.sum(bq.range(n), f)],
    ids=["length", "range"],
)
def test_coefficients_of_long_sums(sum_over):
    data = line_data()
    instance = line_problem(sum_over).eval(data, **OFF)
    ids = ids_by_subscripts(instance, "x")
    expected_objective = {ids[(i,)]: c for i, c in enumerate(data["c"]) if c != 0}
    assert linear(instance.objective) == (pytest.approx(expected_objective, abs=0), 0.0)
    (weight,) = instance.constraints
    expected_weight = {ids[(i,)]: float(w) for i, w in enumerate(data["w"]) if w != 0}
    assert linear(weight.function) == (expected_weight, -10.0)


def test_fixed_variables_fold_into_the_constant():
    data = line_data()
    instance = line_problem(lambda n, f: bq.sum(n, f)).eval(
        data, fixed_variables={"x": {(5,): 1, (400,): 0}}, **OFF
    )
    ids = ids_by_subscripts(instance, "x")
    terms, constant = linear(instance.objective)
    assert set(terms) == {ids[(i,)] for i in range(N) if i not in (5, 17, 400)}
    assert constant == pytest.approx(data["c"][5])


def test_sums_along_either_axis_and_from_an_offset():
    p = bq.Problem("grid")
    n = p.Length("n")
    cost = p.Float("cost", shape=(n, n))
    x = p.BinaryVar("x", shape=(n, n))
    p += p.Constraint("row", lambda i: bq.sum(n, lambda j: cost[i, j] * x[i, j]) <= 1, domain=bq.range(n))
    p += p.Constraint("col", lambda j: bq.sum(n, lambda i: cost[i, j] * x[i, j]) <= 1, domain=bq.range(n))
    p += p.Constraint("tail", bq.sum(bq.range(3, n), lambda k: x[k, k]) <= 1)
    cost_data = np.arange(1.0, SIDE * SIDE + 1).reshape(SIDE, SIDE)
    instance = p.eval({"n": SIDE, "cost": cost_data}, **OFF)
    ids = ids_by_subscripts(instance, "x")
    by_name = {}
    for constraint in instance.constraints:
        by_name.setdefault(constraint.name, []).append(constraint)
    for k, (row, col) in enumerate(zip(by_name["row"], by_name["col"])):
        assert row.function.linear_terms == {ids[(k, j)]: cost_data[k, j] for j in range(SIDE)}
        assert col.function.linear_terms == {ids[(i, k)]: cost_data[i, k] for i in range(SIDE)}
    (tail,) = by_name["tail"]
    assert tail.function.linear_terms == {ids[(k, k)]: 1.0 for k in range(3, SIDE)}
    assert isinstance(Instance.from_bytes(instance.to_bytes()), Instance)
