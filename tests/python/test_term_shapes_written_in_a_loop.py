"""A sum written in a Python loop reads each term by the steps of the term before it when the
two have one shape (the road `spine_term_shapes`), and writes the records of a square of a
scaled difference straight; kept as compact-sum records (`squared_difference_records`), the
squares are added from the records. Terms of one shape with other values, and terms of other
shapes between them, must compile to the bytes the general road gives, or to its error, both
ways the squares are built."""

import math
import random

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import compiled_or_error, kept_as  # noqa: F401 - both ways the squares are built

_bq_testing = pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

N = 48



def square(c, a, b):
    # The usual term: one difference node met twice.
    d = a - b
    return c * d * d


# name: the term of index i (x, y the variables, q a data array, w data coefficients), given a
# coefficient c. The first few are the usual shape at other values; the rest are other shapes.
VARIANTS = {
    "usual": lambda x, y, q, w, c, i: square(c, x[i], x[i + 1]),
    "descending ids": lambda x, y, q, w, c, i: square(c, x[i + 1], x[i]),
    "far apart": lambda x, y, q, w, c, i: square(c, x[i], x[(i * 7 + 3) % N]),
    "equal variables": lambda x, y, q, w, c, i: square(c, x[i], x[i]),
    "integer coefficient": lambda x, y, q, w, c, i: square(int(c * 2) or 3, x[i], x[i + 1]),
    "zero coefficient": lambda x, y, q, w, c, i: square(0.0, x[i], x[i + 1]),
    "integer zero": lambda x, y, q, w, c, i: square(0, x[i], x[i + 1]),
    "negative zero": lambda x, y, q, w, c, i: square(-0.0, x[i], x[i + 1]),
    "tiny coefficient": lambda x, y, q, w, c, i: square(1e-300, x[i], x[i + 1]),
    "coefficient below a record": lambda x, y, q, w, c, i: square(2.0 ** -60, x[i], x[i + 1]),
    "huge coefficient": lambda x, y, q, w, c, i: square(1e307, x[i], x[i + 1]),
    "huge on one pair": lambda x, y, q, w, c, i: square(1e307, x[0], x[1]),
    "overflowing cross term": lambda x, y, q, w, c, i: square(1e308, x[i], x[i + 1]),
    "data coefficient": lambda x, y, q, w, c, i: square(w[i], x[i], x[i + 1]),
    "another variable": lambda x, y, q, w, c, i: square(c, y[i], x[i + 1]),
    "a data element": lambda x, y, q, w, c, i: square(c, x[i], q[i]),
    "unit square": lambda x, y, q, w, c, i: (x[i] - x[i + 1]) * (x[i] - x[i + 1]),
    "unit square of equal variables": lambda x, y, q, w, c, i: (x[i] - x[i]) * (x[i] - x[i]),
    "a sum squared": lambda x, y, q, w, c, i: c * (x[i] + x[i + 1]) * (x[i] + x[i + 1]),
    "coefficient last": lambda x, y, q, w, c, i: (x[i] - x[i + 1]) * (x[i] - x[i + 1]) * c,
    "two differences": lambda x, y, q, w, c, i: c * (x[i] - x[i + 1]) * (x[i + 1] - x[i]),
    "a negated difference": lambda x, y, q, w, c, i: c * -(x[i] - x[i + 1]) * -(x[i] - x[i + 1]),
    "a product of variables": lambda x, y, q, w, c, i: c * x[i] * x[i + 1],
}
USUAL_VALUES = ["usual", "descending ids", "far apart", "integer coefficient", "data coefficient"]


def problem(variants):
    p = bq.Problem("shapes")
    size = p.Length("N")
    x = p.IntegerVar("x", shape=(size + 1,), lower_bound=-3, upper_bound=3)
    y = p.BinaryVar("y", shape=(size + 1,))
    q = p.Placeholder("q", ndim=1, dtype=float)
    w = p.Placeholder("w", ndim=1, dtype=float)
    e = 0
    for i, name in enumerate(variants):
        e = e + VARIANTS[name](x, y, q, w, [2.5, -1.0, 3.0, 0.5][i % 4], i)
    p += e
    return p, {"N": N, "q": [0.5 * k - 3 for k in range(N + 1)],
               "w": [math.ldexp(1.0, k % 9 - 4) for k in range(N + 1)]}


def compare(variants):
    fast, roads = compiled_or_error(*problem(variants), general=False)
    general, general_roads = compiled_or_error(*problem(variants), general=True)
    assert fast == general
    assert not any(general_roads.values())
    return fast, roads


@pytest.mark.parametrize("name", list(VARIANTS))
def test_a_term_of_one_variant_among_the_usual_ones(name, kept_as):
    # The variant alone, every other term, and once between runs of the usual shape (read by
    # its steps again after it).
    compare([name] * N)
    compare([name if i % 2 else "usual" for i in range(N)])
    _, roads = compare(["usual"] * (N // 2) + [name] + ["usual"] * (N // 2 - 1))
    if kept_as == "trees":
        assert roads["spine_term_shapes"] >= N - 4


@pytest.mark.parametrize("seed", range(6))
def test_terms_of_generated_variants(seed):
    rng = random.Random(seed)
    # Mostly terms of the usual shape at several values, some of any other variant.
    variants = [rng.choice(USUAL_VALUES) if rng.random() < 0.7 else rng.choice(list(VARIANTS))
                for _ in range(N)]
    compare(variants)


def test_the_usual_shape_is_read_by_its_steps(kept_as):
    raw, roads = compare(["usual"] * N)
    assert isinstance(raw, bytes)
    if kept_as == "records":
        # The one sum added from its records, no term read as a tree.
        assert roads["squared_difference_records"] == 1
        assert roads["spine_term_shapes"] == 0
    else:
        # Every term but the first is read by the shape of the one before it.
        assert roads["spine_term_shapes"] == N - 1


@pytest.mark.parametrize("name", ["huge on one pair", "overflowing cross term"])
def test_squares_that_overflow_are_refused_as_generally(name):
    # Summed term after term (one pair's square past the largest float), or in one term.
    result, _ = compare([name] * N)
    assert not isinstance(result, bytes)


# Sums ending in squares whose records past their ascending first ones start otherwise than
# with a pair: a constant, a variable out of order, a variable met again, or a pair.
PREFIXES = {
    "a constant": lambda x: x[0] + x[1] + 5,
    "a variable out of order": lambda x: x[0] + x[2] + x[1],
    "a variable met again": lambda x: x[0] + x[1] + 2 * x[1],
    "a pair": lambda x: x[0] + x[1] + 2.0 * x[1] * x[2],
    "nothing": lambda x: 0,
}


@pytest.mark.parametrize("name", list(PREFIXES))
def test_squares_after_linear_terms(name):
    p = bq.Problem("prefixed")
    size = p.Length("N")
    x = p.IntegerVar("x", shape=(size + 1,), lower_bound=-3, upper_bound=3)
    e = PREFIXES[name](x)
    for i in range(N):
        e = e + square([2.5, -1.0][i % 2], x[i], x[i + 1])
    p += e
    fast, _ = compiled_or_error(p, {"N": N}, general=False)
    general, _ = compiled_or_error(p, {"N": N}, general=True)
    assert fast == general
    assert isinstance(fast, bytes)
