"""Comparisons of numbers in compiled models: an integer meets a float by value, as two floats
do, so data holding -0.0 (common after rounding) is equal to 0 and neither below nor above it,
and writing 0 or 0.0 never changes which instances a filter keeps."""

import operator

import numpy as np
import pytest

import brevanquist as bq

DATA = np.array([-0.5, -0.0, 0.0, 1.0])
OPERATORS = [operator.lt, operator.le, operator.gt, operator.ge, operator.eq, operator.ne]


def kept(build_condition):
    """The subscripts a filtered family keeps over `DATA`, with the integer data 0, -3, 0, 2."""
    p = bq.Problem("r")
    n = p.Length("n")
    a = p.Float("a", shape=(n,))
    b = p.Integer("b", shape=(n,))
    z = p.BinaryVar("z", shape=(n,))
    condition = build_condition(a, b)
    p += p.Constraint("c", lambda i: z[i] <= 0, domain=bq.filter(lambda i: condition(i), n))
    instance = p.eval({"n": len(DATA), "a": DATA, "b": [0, -3, 0, 2]}, constraint_detection=False)
    return [c.subscripts[0] for c in instance.constraints]


def expected(holds):
    return [i for i, v in enumerate(DATA) if holds(float(v))]


@pytest.mark.parametrize("compare", OPERATORS, ids=lambda o: o.__name__)
@pytest.mark.parametrize("zero", [0, 0.0], ids=["integer", "float"])
def test_data_against_a_zero_literal(compare, zero):
    got = kept(lambda a, b: lambda i: compare(a[i], zero))
    assert got == expected(lambda v: compare(v, 0.0))


@pytest.mark.parametrize("name, condition, holds", [
    ("against integer data", lambda a, b: lambda i: a[i] < b[i],
     lambda k: DATA[k] < [0, -3, 0, 2][k]),
    ("against integer data, at least", lambda a, b: lambda i: a[i] >= b[i],
     lambda k: DATA[k] >= [0, -3, 0, 2][k]),
    ("against the max of integer data", lambda a, b: lambda i: a[i] >= bq.max(b) - 2,
     lambda k: DATA[k] >= 0),
    ("a min of floats against 0", lambda a, b: lambda i: bq.min(bq.map(lambda j: a[j + 1], 2)) >= 0,
     lambda k: True),
    ("a max of floats against 0", lambda a, b: lambda i: bq.max(bq.map(lambda j: a[j], 2)) < 0,
     lambda k: False),
    ("two literals", lambda a, b: lambda i: bq.Expression(-0.0) < 0, lambda k: False),
    ("two literals, at least", lambda a, b: lambda i: bq.Expression(-0.0) >= 0, lambda k: True),
], ids=lambda c: c if isinstance(c, str) else "")
def test_mixed_comparisons_on_every_road(name, condition, holds):
    assert kept(condition) == [k for k in range(len(DATA)) if holds(k)], name
