"""Rows whose sides are linear trees the record difference does not take (differences, scaled
terms, constants on either side) have their function written into the family's terms node by
node (`linear_sides`), unless the written side plan reads them as records that convert as their
trees do (`written_side_records`: differences, negations and constants of element reads). Each row must give the general road's bytes, and a row the algebra refuses
(a coefficient that overflows or underflows, a constant that is no coefficient) its error."""

import math

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import compiled_or_error

_bq_testing = pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

N = 30

# Row i's constraint over x (shape (N + 2, 3)), z (shape (N + 2,)) and the float data c; a row
# written in a loop, each under its own name, as the rows of a lot sizing are.
TAKEN = {
    "a balance": lambda x, z, c, i: x[i, 0] + x[i, 1] - x[i + 1, 2] == 1.5 * i,
    "a link to a scaled variable": lambda x, z, c, i: x[i, 0] <= 2.5 * z[i],
    "a link the other way round": lambda x, z, c, i: z[i] * 2.5 >= x[i, 1],
    "a difference against zero": lambda x, z, c, i: x[i, 0] - 5 * z[i] <= 0,
    "constants on both sides": lambda x, z, c, i: 2 * x[i, 0] + 3 <= z[i] - 1.25,
    "constants summing to zero": lambda x, z, c, i: x[i, 0] - z[i] + 0.5 <= 0.5,
    "float constants added in order": lambda x, z, c, i: x[i, 0] + 0.1 + 0.2 <= z[i] - 0.3,
    "a constant in front": lambda x, z, c, i: 1.5 + x[i, 0] - z[i] >= -i,
    "negations": lambda x, z, c, i: -x[i, 0] - (-z[i]) <= -(x[i, 1] - 2.0),
    "a quotient by a constant": lambda x, z, c, i: (x[i, 0] - z[i]) / 4.0 <= x[i, 1] / 3,
    "constants scaled twice": lambda x, z, c, i: 2.0 * (3.5 * x[i, 0]) - x[i, 1] * 1.1 * 0.7 == 0,
    "a scaled difference": lambda x, z, c, i: 0.5 * (x[i, 0] - x[i, 1] + 3) <= z[i],
    "data as coefficients": lambda x, z, c, i: c[i] * x[i, 0] - c[i + 1] * z[i] <= c[i + 2],
    "every sense": lambda x, z, c, i: (x[i, 0] - z[i] <= 1, x[i, 1] - z[i] >= -1,
                                       x[i, 2] - z[i + 1] == 0.5),
    "integer numbers past 2^53": lambda x, z, c, i: (2**53 + i) * x[i, 0] - z[i] <= 2**60 + i,
    # Numbers the algebra drops: -0.0 and 0 times a variable, a constant below 2^-52.
    "-0.0 and 0.0 coefficients": lambda x, z, c, i: (
        (0.0 if i % 2 else -0.0) * x[i, 0] + x[i, 1] - z[i] <= 0),
    "a coefficient of 0": lambda x, z, c, i: x[i, 0] - (i % 2) * z[i] <= 1,
    "a constant below 2^-52": lambda x, z, c, i: x[i, 0] - z[i] <= 1e-17 * (i % 3),
    "a side of zero": lambda x, z, c, i: 0 * x[i, 0] <= z[i] - x[i, 1],
    # Indices typed apart by their values (0 and 1 beside 2 and more) in the same places.
    "indices of every typing": lambda x, z, c, i: (
        x[i % 4, i % 3] - 2 * x[i, 2 - i % 3] <= 3 * z[i % 2] + 1),
    # Terms met in no order of their ids (sorted), and in two runs each in order (merged).
    "terms in no order": lambda x, z, c, i: z[i] + x[i, 2] - x[i, 1] <= x[i, 0],
    "a long sum against a scaled variable": lambda x, z, c, i: (
        sum((k % 3 + 0.5) * x[k, i % 3] for k in range(N)) <= 4.0 * z[i]),
    # The same cell in every row, beside the rows' own.
    "a shared cell": lambda x, z, c, i: x[0, 0] + x[i + 1, 1] - z[i] <= 2 * x[0, 1],
}

# Rows of TAKEN whose sides the written side plan reads as records, their difference then taken
# by the record difference.
AS_RECORDS = {
    "a balance", "a difference against zero", "constants on both sides",
    "constants summing to zero", "float constants added in order", "a constant in front",
    "negations", "data as coefficients", "every sense", "integer numbers past 2^53",
    "-0.0 and 0.0 coefficients", "a coefficient of 0", "a constant below 2^-52",
    "indices of every typing", "terms in no order", "a scaled difference",
    # A side that is one scaled variable is its lone record, whatever the other side is.
    "a link to a scaled variable", "a link the other way round", "a side of zero",
    "a long sum against a scaled variable", "a shared cell",
}

# Rows the algebra merges or builds otherwise: left to the general conversion.
LEFT = {
    "a variable on both sides": lambda x, z, c, i: x[i, 0] - z[i] <= x[i, 0] + 1,
    "a variable twice in a side": lambda x, z, c, i: x[i, 0] - 0.5 * x[i, 0] <= z[i],
    "a product of two variables": lambda x, z, c, i: x[i, 0] - z[i] * x[i, 1] <= 1,
    "a square": lambda x, z, c, i: x[i, 0] - z[i] ** 2 <= 1,
    "a power of a constant": lambda x, z, c, i: x[i, 0] - z[i] <= 2 ** (i % 3),
}

# Rows the algebra refuses at row 7: the same error on both roads.
FAILING = {
    "a coefficient that overflows": lambda x, z, c, i: (
        (1e300 if i == 7 else 1.0) * (1e10 * x[i, 0]) - z[i] <= 1),
    "a quotient by a number below 2^-52": lambda x, z, c, i: (
        (x[i, 0] - z[i]) / (1e-20 if i == 7 else 2.0) <= 1),
    "a quotient that overflows": lambda x, z, c, i: (
        1e300 * x[i, 0] / (1e-15 if i == 7 else 2.0) - z[i] <= 1),
    "an infinite constant": lambda x, z, c, i: x[i, 0] - z[i] <= (math.inf if i == 7 else 1.0),
    "constants that overflow": lambda x, z, c, i: (
        x[i, 0] + 1.5e308 - z[i] <= (-1.5e308 if i == 7 else 1.0)),
    "a quotient by zero": lambda x, z, c, i: (x[i, 0] - z[i]) / (0.0 if i == 7 else 2.0) <= 1,
}


def build(row, n=N):
    p = bq.Problem("rows")
    m = p.Length("m")
    x = p.ContinuousVar("x", shape=(m + 2, 3), lower_bound=-3, upper_bound=3)
    z = p.ContinuousVar("z", shape=(m + 2,), lower_bound=-5, upper_bound=5)
    c = p.Float("c", shape=(m + 3,))
    for i in range(n):
        rows = row(x, z, c, i)
        for k, each in enumerate(rows if isinstance(rows, tuple) else (rows,)):
            p += p.Constraint(f"row{i}_{k}", each)
    return p, {"m": n, "c": [(-1.0) ** k * (k % 5 + 0.25) for k in range(n + 3)]}


def compiled(general, row):
    problem, data = build(row)
    return compiled_or_error(problem, data, general)


@pytest.mark.parametrize("case", list(TAKEN) + list(LEFT))
def test_linear_rows_give_the_general_roads_bytes(case):
    row = TAKEN.get(case) or LEFT[case]
    fast, taken = compiled(False, row)
    general, _ = compiled(True, row)
    assert isinstance(fast, bytes)
    assert fast == general
    if case in TAKEN:
        assert taken["written_side_records" if case in AS_RECORDS else "linear_sides"] > 0


@pytest.mark.parametrize("case", list(FAILING))
def test_a_row_the_algebra_refuses_fails_as_on_the_general_road(case):
    fast, _ = compiled(False, FAILING[case])
    general, _ = compiled(True, FAILING[case])
    assert isinstance(fast, tuple)
    assert fast == general
