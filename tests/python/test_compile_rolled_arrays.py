"""Rolled arrays of variables and data in constraints, sums and objectives: each instance's
value at a random point, evaluated through ommx, is NumPy's `roll` of the same point, for
shifts past the axis's length, negative shifts, every axis, and arrays long enough to be read
in parts."""

import numpy as np
import pytest

import brevanquist as bq


def ids_of(instance, name, shape):
    """The variable ids of the array `name`, as an integer array of its shape."""
    ids = np.full(shape, -1, dtype=np.int64)
    for v in instance.raw.decision_variables:
        if v.name == name:
            ids[tuple(v.subscripts)] = v.id
    assert (ids >= 0).all()
    return ids


def constraint_values(solution, instance, name, shape):
    values = np.full(shape, np.nan)
    for c in instance.raw.constraints:
        if c.name == name:
            values[tuple(c.subscripts)] = solution.get_constraint_value(c.id)
    return values


@pytest.mark.parametrize("n", [1, 2, 7, 70001])
@pytest.mark.parametrize("shift", [0, 1, -3, 9, -70003])
def test_rolled_vectors_evaluate_as_numpy_rolls(n, shift):
    p = bq.Problem("rolled")
    N = p.Length("N")
    c = p.Float("c", shape=(N,))
    x = p.ContinuousVar("x", shape=(N,), lower_bound=-2, upper_bound=2)
    p += (c * bq.roll(x, shift)).sum()
    p += p.Constraint("step", x - bq.roll(x, shift) <= 0.5)
    p += p.Constraint("data", bq.roll(c, shift) * x + bq.roll(x, shift) >= c)
    rng = np.random.default_rng(abs(n * 10 + shift))
    data_c = rng.random(n) - 0.5
    data_c[0] = -0.0
    instance = p.eval({"N": n, "c": data_c}, constraint_detection=False)
    ids = ids_of(instance, "x", (n,))
    point = rng.random(n) * 4 - 2
    solution = instance.evaluate({int(i): float(v) for i, v in zip(ids, point)})
    rolled = np.roll(point, shift)
    assert solution.objective == pytest.approx(float(data_c @ rolled), abs=1e-9)
    np.testing.assert_allclose(constraint_values(solution, instance, "step", (n,)),
                               point - rolled - 0.5, atol=1e-12)
    # `a >= b` is held as `b - a <= 0`
    np.testing.assert_allclose(constraint_values(solution, instance, "data", (n,)),
                               data_c - (np.roll(data_c, shift) * point + rolled), atol=1e-12)


@pytest.mark.parametrize("shape", [(3, 4), (1, 5), (5, 1), (300, 250)])
@pytest.mark.parametrize("shift", [1, -2, 5])
@pytest.mark.parametrize("axis", [None, 0, 1])
def test_rolled_matrices_evaluate_as_numpy_rolls(shape, shift, axis):
    p = bq.Problem("rolled")
    A, B = p.Length("A"), p.Length("B")
    x = p.IntegerVar("x", shape=(A, B), lower_bound=-3, upper_bound=3)
    r = bq.roll(x, shift) if axis is None else bq.roll(x, shift, axis=axis)
    p += r.sum(axis=0).sum()
    p += p.Constraint("twice", 2 * x - r <= 1)
    p += p.Constraint("rows", r.sum(axis=1) == 1)
    instance = p.eval({"A": shape[0], "B": shape[1]}, constraint_detection=False)
    ids = ids_of(instance, "x", shape)
    rng = np.random.default_rng(shape[0] * 7 + shift)
    point = rng.integers(-3, 4, size=shape).astype(float)
    solution = instance.evaluate({int(i): float(v) for i, v in np.nditer([ids, point])})
    rolled = np.roll(point, shift, axis=1 if axis is None else axis)
    assert solution.objective == pytest.approx(point.sum())
    np.testing.assert_allclose(constraint_values(solution, instance, "twice", shape),
                               2 * point - rolled - 1)
    np.testing.assert_allclose(constraint_values(solution, instance, "rows", (shape[0],)),
                               rolled.sum(axis=1) - 1)
