"""Rows written in a Python loop whose sides subtract, negate and add numbers (`s[t - 1] + m[t] -
s[t] == d`, `-x[i] + 2 * z[i]`): a side with a difference or a negation is read as records that
convert as its tree does. Each shape is compiled with random coefficients (-0.0, numbers below
the conversion's zero bound, integers past 2^53 and at the ends of 64 bits among them) against
the general road, byte for byte, and a failing coefficient fails with the general road's error."""

import random

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import compiled_or_error

pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

N = 40
COEFFICIENTS = [1.5, -2.0, 0.0, -0.0, 3, -7, 1, -1, 0.1, -0.3, 1e-17, -1e-300, 1e300,
                2**53 + 1, 2**62, -(2**63), 2**63 - 1]

# Each shape: row i's constraint over x (shape (N + 2, 3)), z (shape (N + 2,)), the data c
# (shape (N + 3,)) and k(), which draws the next coefficient. The flag says whether its sides are
# read as records. A row's element reads are of distinct elements (one met twice is one node,
# which the plan leaves to the general evaluation); numbers read from c add to one constant.
SHAPES = {
    "a difference": (True, lambda x, z, c, k, i: x[i, 0] - x[i + 1, 1] == k()),
    "a balance": (True, lambda x, z, c, k, i: (
        (x[i - 1, 0] if i > 0 else 0) + x[i, 1] - x[i, 0] == k())),
    "products on either side of a difference": (True, lambda x, z, c, k, i: (
        k() * x[i, 0] - x[i + 1, 1] * k() <= k())),
    "a number first": (True, lambda x, z, c, k, i: k() - x[i, 0] + x[i, 1] * k() <= z[i]),
    "numbers added after a difference": (True, lambda x, z, c, k, i: (
        x[i, 0] - x[i, 1] + k() + c[i] >= z[i])),
    "a difference of numbers": (True, lambda x, z, c, k, i: (
        x[i, 0] - x[i, 1] + (c[i] - c[i + 1]) <= z[i])),
    "a negation": (True, lambda x, z, c, k, i: -x[i, 0] + k() * z[i] >= k()),
    "a lone negation": (True, lambda x, z, c, k, i: -x[i, 2] <= k()),
    "a negated scaled variable": (True, lambda x, z, c, k, i: -(k() * x[i, 0]) <= z[i]),
    # A side that is one scaled variable or one number folded from a product (`make[t] <= cap *
    # on[t]`) is read as its lone record.
    "a variable against a scaled one": (True, lambda x, z, c, k, i: x[i, 0] <= k() * z[i]),
    "a scaled variable against a number": (True, lambda x, z, c, k, i: (
        x[i, 1] * k() >= k() * c[i])),
    "a negated product and a negated number": (True, lambda x, z, c, k, i: (
        -(k() * x[i, 0]) + x[i, 1] + -c[i] <= 1)),
    "a negated difference": (True, lambda x, z, c, k, i: -(x[i, 0] - k() * x[i, 1]) == z[i]),
    "a difference of a sum": (True, lambda x, z, c, k, i: (
        x[i, 0] - (x[i, 1] + k() * x[i + 1, 2] + c[i]) <= k())),
    "a difference of a difference": (True, lambda x, z, c, k, i: (
        x[i, 0] - (x[i, 1] - k() * x[i, 2]) <= k())),
    "differences on both sides": (True, lambda x, z, c, k, i: (
        x[i, 0] - x[i, 1] <= z[i] - k() * x[i, 2])),
    "products of two variables": (True, lambda x, z, c, k, i: (
        x[i, 0] * z[i] - k() * x[i, 1] * x[i, 2] - x[i + 1, 1] * z[i + 1] <= k())),
    "a negated product of two variables": (True, lambda x, z, c, k, i: (
        -(x[i, 0] * x[i, 1]) + k() <= x[i, 2])),
    # Products of a number and a difference or a sum, and of two linear factors, as the records
    # of the function their conversion makes (each coefficient product checked).
    "a scaled difference": (True, lambda x, z, c, k, i: k() * (x[i, 0] - x[i, 1]) <= 1),
    "a difference scaled on the right": (True, lambda x, z, c, k, i: (
        (x[i, 0] - x[i, 1] + c[i]) * k() >= z[i])),
    "a scaled sum added after a term": (True, lambda x, z, c, k, i: (
        z[i] + k() * (x[i, 0] + x[i, 1]) <= c[i])),
    "a product of two differences": (True, lambda x, z, c, k, i: (
        (x[i, 0] - x[i, 1]) * (x[i, 2] - z[i] + c[i]) <= k())),
    "a scaled variable times a difference": (True, lambda x, z, c, k, i: (
        k() * x[i, 0] * (x[i, 1] - z[i]) <= 1)),
    # The constant of a subtrahend is merged before it is added to the one before it.
    "a number cancelled": (True, lambda x, z, c, k, i: (
        c[i] + x[i, 0] - (x[i, 1] + c[i + 1]) == k())),
    "a difference added after other terms": (True, lambda x, z, c, k, i: (
        c[i] + (x[i, 0] - c[i + 1]) + c[i + 2] <= 1)),
    # A tree that stays first may hold a constant twice: it is merged first either way.
    "a tree with a number twice first": (True, lambda x, z, c, k, i: (
        c[i] + x[i, 0] - c[i + 1] + c[i + 2] - z[i] <= 1)),
    # A subtrahend, or a tree added after other terms, in which a variable, a pair or the
    # constant has two records merges them before it is added: such sides take their functions.
    "a subtrahend with two numbers": (False, lambda x, z, c, k, i: (
        c[i + 2] + x[i, 0] - (x[i, 1] + c[i] + c[i + 1]) <= 1)),
    "a tree with a number twice added after a term": (False, lambda x, z, c, k, i: (
        c[i + 2] + z[i] + (c[i] + x[i, 0] - c[i + 1]) <= 1)),
    "a product of a factor with a number twice": (False, lambda x, z, c, k, i: (
        k() * (x[i, 0] + c[i] + c[i + 1]) <= 1)),
    # One element twice is one node, left to the general evaluation.
    "a variable cancelled": (False, lambda x, z, c, k, i: (
        x[i, 0] + k() * x[i, 1] - x[i, 0] == k())),
}


def build(shape, seed, special=None, data=None):
    """N rows of the shape; the coefficients and the data from the seed, `special` (row, value)
    put in as the first coefficient of that row."""
    draw = random.Random(seed)
    p = bq.Problem("rows")
    m = p.Length("m")
    x = p.IntegerVar("x", shape=(m + 2, 3), lower_bound=-3, upper_bound=3)
    z = p.IntegerVar("z", shape=(m + 2,), lower_bound=-5, upper_bound=5)
    c = p.Float("c", shape=(m + 3,))
    for i in range(N):
        first = [special[1]] if special is not None and special[0] == i else []

        def k():
            return first.pop() if first else draw.choice(COEFFICIENTS)

        p += p.Constraint(f"row{i}", SHAPES[shape][1](x, z, c, k, i))
    # Data of every sort of float, whose sums round in one order and not in another.
    values = data or [float(draw.choice(COEFFICIENTS)) if draw.random() < 0.3
                      else draw.uniform(-5, 5) for _ in range(N + 3)]
    return p, {"m": N, "c": values}


@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize("shape", list(SHAPES))
def test_rows_of_differences_give_the_general_roads_bytes(shape, seed):
    problem, data = build(shape, seed)
    fast, taken = compiled_or_error(problem, data, False)
    general, _ = compiled_or_error(problem, data, True)
    assert fast == general
    if SHAPES[shape][0] and isinstance(fast, bytes):
        assert taken["written_side_records"] > 0


# A number that is no coefficient, or a sum of coefficients past the floats, fails the row as
# the general road fails it; so does a fold of numbers with no number (inf - inf).
@pytest.mark.parametrize("value", [float("inf"), float("-inf"), 1.7e308])
@pytest.mark.parametrize("shape", ["a difference", "products on either side of a difference",
                                   "a negated difference", "a variable cancelled",
                                   "a variable against a scaled one",
                                   "numbers added after a difference", "a scaled difference",
                                   "a product of two differences", "a negated scaled variable",
                                   "a negated product and a negated number",
                                   "a negated product of two variables"])
def test_a_row_of_no_coefficient_fails_as_on_the_general_road(shape, value):
    problem, data = build(shape, 5, special=(17, value))
    fast, _ = compiled_or_error(problem, data, False)
    general, _ = compiled_or_error(problem, data, True)
    assert fast == general


def test_a_fold_of_infinities_fails_as_on_the_general_road():
    data = [float(i) for i in range(N + 3)]
    data[9] = data[10] = float("inf")
    problem, data = build("a difference of numbers", 5, data=data)
    fast, _ = compiled_or_error(problem, data, False)
    general, _ = compiled_or_error(problem, data, True)
    assert isinstance(fast, tuple)
    assert fast == general
