"""A sum written in a Python loop whose terms are products of small sums (`e = e + c * d * d`,
d = x[i] - x[j]) joins each term's records read from its nodes to the sum (the road
`spine_term_records`). The records must compile to the bytes the general road gives, or to its
error: repeated and cancelling variables, a variable times itself, constants inside the sums,
-0.0, integer and float coefficients, coefficients too small for a record or a product that
overflows, and subscripts past the variable."""

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import compiled_or_error

_bq_testing = pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

N = 40

# name: (the term of index i, c its coefficient and j another index, whether the road must take
# it: a product with a factor of pairs, `d * d * c`, is left to the general road, as are terms
# whose records refuse)
TERMS = {
    "coefficient times a square": (lambda x, c, i, j: c * (x[i] - x[j]) * (x[i] - x[j]), True),
    "coefficient times a power": (lambda x, c, i, j: c * (x[i] - x[j]) ** 2, False),
    "coefficient last": (lambda x, c, i, j: (x[i] - x[j]) * (x[i] - x[j]) * c, False),
    "sum times difference": (lambda x, c, i, j: (x[i] + x[j]) * (x[i] - x[j]), True),
    "constants inside": (lambda x, c, i, j: (x[i] - 1) * (x[j] + 2), True),
    "integer coefficient": (lambda x, c, i, j: int(c) * (x[i] - x[j]) * (x[j] - x[i]), True),
    "negated factor": (lambda x, c, i, j: -(x[i] - x[j]) * (c * x[j] + 0.5), True),
    "negative zero": (lambda x, c, i, j: -0.0 * (x[i] - x[j]) * (x[i] - x[j]), True),
    "variable times itself": (lambda x, c, i, j: c * x[i] * x[i], False),
    "cancelling": (lambda x, c, i, j: c * (x[i] - x[i]) * (x[i] + x[j]), False),
    "repeated variable": (lambda x, c, i, j: c * (x[i] + x[j] - x[i]) * (x[i] - x[j]), False),
    "pair times a sum": (lambda x, c, i, j: (x[i] * x[j]) * (x[i] - x[j]), False),
    "tiny coefficients": (lambda x, c, i, j: 1e-300 * (x[i] - x[j]) * (1e-300 * x[i] + x[j]),
                          False),
    "overflow": (lambda x, c, i, j: 1e308 * (x[i] - x[j]) * (x[i] * 1e308 - x[j]), False),
    "past the variable": (lambda x, c, i, j: c * (x[i] - x[i + 2]) * (x[i] - x[j]), False),
    # Constant factors around a sum: a product on the right of another is one chain of factors
    # with it, multiplied from the left, `3 * (s * 1.1)` as `(3 * s) * 1.1`.
    "a product around a scaled sum": (lambda x, c, i, j: 3 * ((0.7 * x[i] + c * x[j]) * 1.1),
                                      False),
    "a sum scaled on the left twice": (lambda x, c, i, j: 3 * (1.1 * (0.7 * x[i] + c * x[j])),
                                       False),
    "factors on both sides of a sum": (lambda x, c, i, j: 1.1 * (0.7 * x[i] + c * x[j]) * 3,
                                       False),
    "integer factors on both sides": (lambda x, c, i, j: 3 * (x[i] - x[j]) * 7, False),
    "a scaled difference times a sum": (
        lambda x, c, i, j: c * (x[i] - x[j]) * 1.1 * (0.7 * x[i] + x[j]), True),
    "integer factors around a sum": (lambda x, c, i, j: 3 * (7 * (x[i] - x[j])), False),
    "a scaled sum in a scaled sum": (
        lambda x, c, i, j: ((0.7 * x[i] + c * x[j]) * 1.1 + 0.3 * x[j]) * 0.9, False),
    "a scaled square scaled again": (
        lambda x, c, i, j: 1.1 * (c * (x[i] - x[j]) * (x[i] - x[j])), False),
    "a power of a scaled sum": (lambda x, c, i, j: ((0.7 * x[i] + c * x[j]) * 1.1) ** 2, False),
    "a product of scaled sums": (
        lambda x, c, i, j: (1.1 * (x[i] + c * x[j])) * ((0.7 * x[j] - x[i]) * 0.3), False),
    # One node met twice in a term is read once and its records copied: a negation, a scaled
    # difference added to itself, and a sum too long to read whose nodes still count twice.
    "a negated difference twice": (lambda x, c, i, j: -(x[i] - x[j]) * -(x[i] - x[j]), True),
    "a scaled difference twice": (
        lambda x, c, i, j: (c * (x[i] - x[j]) + c * (x[i] - x[j])) * (x[i] + x[j]), True),
    "a long sum squared": (lambda x, c, i, j: long_sum(x, i) * long_sum(x, i), False),
    # A product met twice is read twice, its nodes counted twice likewise ("a scaled difference
    # twice" is taken).
    "a scaled long sum squared": (
        lambda x, c, i, j: (long_sum(x, i) * c) * (long_sum(x, i) * c), False),
    # Two factors of the same two variables are expanded without ordering their adds; where a
    # coefficient of the product would be refused, the expansion decides.
    "the same two variables scaled apart": (
        lambda x, c, i, j: (c * x[i] - 0.5 * x[j]) * (3 * x[j] + x[i]), True),
    "a cross term that overflows": (
        lambda x, c, i, j: (1e308 * x[i] + 1e308 * x[j]) * (x[i] + x[j]), False),
    # Records the term list refuses or cancels as they are summed: the pairs of one square
    # overflow after a few terms; a pair added and taken away again.
    "squares that overflow when summed": (
        lambda x, c, i, j: 1e307 * (x[0] - x[1]) * (x[0] - x[1]), True),
    "pairs that cancel when summed": (
        lambda x, c, i, j: (-1) ** i * (x[0] - x[j]) * (x[0] - x[j]), True),
    "a square term too small for a record": (
        lambda x, c, i, j: (x[i] + 1e-9 * x[j]) * (x[i] + 1e-9 * x[j]), False),
}
# Products of wider sums, with and without constants: factors of up to four records and their
# expansions are written in fixed arrays, wider ones in buffers, and both must give the same.
TERMS.update({
    f"{k} terms times {m}{' with constants' if constants else ''}": (
        lambda x, c, i, j, k=k, m=m, constants=constants: (
            (wide_sum(x, c, i, k) + (1.5 if constants else 0))
            * (wide_sum(x, -c, j, m) - (2 if constants else 0))),
        True)
    for k, m in [(2, 3), (3, 3), (4, 4), (4, 5), (5, 5), (6, 2), (2, 6), (6, 6)]
    for constants in (False, True)
})


def wide_sum(x, c, i, k):
    # k distinct elements from i on, each with its own coefficient.
    s = c * x[i]
    for t in range(1, k):
        s = s + (t + 0.25) * x[(i + 3 * t) % (N + 1)]
    return s


def long_sum(x, i):
    # 20 distinct elements: 39 nodes, read twice past the nodes a term may have.
    s = x[i]
    for k in range(1, 20):
        s = s + x[(i + k) % (N + 1)]
    return s


def problem(term, far):
    p = bq.Problem("products")
    size = p.Length("N")
    x = p.IntegerVar("x", shape=(size + 1,), lower_bound=-3, upper_bound=3)
    e = 0
    for i in range(N):
        j = (i * 7 + 1) % (N + 1) if far else i + 1
        e = e + term(x, [2.5, -1.0, 3.0, 0.5][i % 4], i, j)
    p += e
    return p, {"N": N}


@pytest.mark.parametrize("far", [False, True], ids=["neighbours", "far apart"])
@pytest.mark.parametrize("name", list(TERMS))
def test_products_written_in_a_loop_give_the_general_roads_bytes(name, far):
    term, taken = TERMS[name]
    fast, roads = compiled_or_error(*problem(term, far), general=False)
    general, general_roads = compiled_or_error(*problem(term, far), general=True)
    assert fast == general
    assert not any(general_roads.values())
    if taken:
        assert roads["spine_term_records"] > 0
