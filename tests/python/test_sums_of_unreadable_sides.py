"""Sums written in a Python loop whose one side no compact tree can take (a long sum of products
of sums, `e = e + c * d * d`, counted unreadable at its top; a term of no term's form) are told
so before their sides are read, and sides of differences whose terms are written at other places
are read term by term. What is built is what the general road builds, reading every side: the
same nodes, spans, texts, saved bytes and instance, whatever the spellings and their order."""

import random

import pytest

from instance_bytes import sum_built, kept_as  # noqa: F401 - both ways the squares are built

_bq_testing = pytest.importorskip("_bq_testing")

K = 7  # the variables repeat
N = 60


def square(x, i, c=1.5):
    d = x[i % K] - x[(i + 1) % K]
    return c * d * d


# Terms a step may add, each written at a place of its own.
TERMS = {
    "square": square,
    "scaled difference": lambda x, i: (x[i % K] - x[(i + 2) % K]) * (0.5 + i % 3),
    "difference": lambda x, i: x[i % K] - x[(i + 3) % K],
    "element": lambda x, i: x[i % K],
    "scaled element": lambda x, i: 2.0 * x[i % K],
    "power": lambda x, i: x[i % K] ** 2,
    "sum of three": lambda x, i: x[i % K] + x[(i + 1) % K] - x[(i + 2) % K],
}


def added(x, names, on_right=True, order=None, n=N):
    """`e + t` (or `t + e`) at each step, `t` one of the terms named (in turn, or by `order`)."""
    e = 0
    for i in range(n):
        term = TERMS[names[i % len(names) if order is None else order[i]]](x, i)
        e = e + term if on_right else term + e
    return e


def squares_then_tree(x):
    """A long sum of squares, then a tree of differences added to it, then squares again."""
    e = added(x, ["square"])
    tree = added(x, ["difference"], n=30)
    e = e + tree
    for i in range(20):
        e = square(x, i) + e
    return e


def generated(seed):
    rng = random.Random(seed)
    names = rng.sample(list(TERMS), rng.randrange(1, 5))
    order = [rng.randrange(len(names)) for _ in range(N)]
    on_right = rng.random() < 0.7
    return lambda x: added(x, names, on_right=on_right, order=order)


CASES = {
    "squares": lambda x: added(x, ["square"]),
    "squares on the left": lambda x: added(x, ["square"], on_right=False),
    "squares and differences in turn": lambda x: added(x, ["square", "scaled difference"]),
    "differences and squares in turn": lambda x: added(x, ["scaled difference", "square"]),
    "powers": lambda x: added(x, ["power"]),
    "squares and elements": lambda x: added(x, ["square", "element", "scaled element"]),
    "sums of three": lambda x: added(x, ["sum of three"]),
    "squares, then a tree": squares_then_tree,
    **{f"generated {seed}": generated(seed) for seed in range(8)},
}


@pytest.mark.parametrize("name", list(CASES))
def test_sums_of_unreadable_sides_build_as_the_general_road_does(name):
    general = sum_built(CASES[name], True, K)
    fast = sum_built(CASES[name], False, K)
    again = sum_built(CASES[name], False, K)
    for what in general:
        assert fast[what] == general[what], what
        assert again[what] == general[what], what


def test_sums_of_unreadable_sides_built_in_any_order_build_as_the_general_road_does():
    names = list(CASES)
    general = {name: sum_built(CASES[name], True, K) for name in names}
    random.Random(1).shuffle(names)
    for name in names:
        assert sum_built(CASES[name], False, K) == general[name], name
