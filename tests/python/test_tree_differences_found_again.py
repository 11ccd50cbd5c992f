"""Differences added to a compact tree at every step of a loop (`e = e + (x[i] - x[i + 1]) * c`):
each term of a difference finds the template that the search found for the term written at its
place the step before, while the tree's store holds no other template. What is built is what the
general road builds, searching for every term: the same nodes, texts, saved bytes and instance,
whatever the spellings and the order the sums are built in."""

import random

import pytest

from instance_bytes import sum_built

_bq_testing = pytest.importorskip("_bq_testing")

K = 7  # the variables repeat
N = 300


def difference(x, i, shift=1):
    return x[i % K] - x[(i + shift) % K]


def spelled(source, count):
    """`count` spellings of a term, each a lambda written at a place of its own."""
    names = {"K": K, "difference": difference}
    exec(compile("\n".join(source(k) for k in range(count)), "spellings", "exec"), names)
    return [names[f"s{k}"] for k in range(count)]


SCALED = [lambda x, i: difference(x, i) * (1.5 + i % 5)]
PLAIN = [lambda x, i: x[i % K] - x[(i + 1) % K]]
TWO_SPELLINGS = [lambda x, i: (x[i % K] - x[(i + 1) % K]) * 0.5,
                 lambda x, i: 2.0 * x[(i + 3) % K] + x[i % K]]
# The first term at a new place halfway, the second where the steps before wrote it.
NEW_FIRST_TERM = [lambda x, i: (x[i % K] - x[(i + 1) % K]) * 1.5 if i < N // 2 else
                  (x[(i + 2) % K] - x[(i + 1) % K]) * 1.5]
# More places than a search reads templates back.
SEVENTY = spelled(lambda k: f"s{k} = lambda x, i: x[i % K] * {k + 1}.0 - x[(i + {k}) % K]", 70)
# Terms of several shapes at the same places: elements, products and constants.
SHAPES = spelled(lambda k: f"s{k} = lambda x, i: " + [
    "x[i % K] - x[(i + 1) % K]",
    "2.0 * x[i % K] - x[(i + 1) % K] * 3.0",
    "(x[i % K] * x[(i + 2) % K] - 1.5) * 0.5",
    "-(x[i % K] + 2.5)",
][k % 4], 8)


def added(x, spellings, n=N, negated=False, order=None):
    """`e + d` at each step, `d` one of `spellings` (in turn, or as `order` picks them)."""
    e = 0
    for i in range(n):
        k = i % len(spellings) if order is None else order[i]
        e = (-e if negated else e) + spellings[k](x, i)
    return e


def two_trees_in_turn(x, spellings):
    """Two trees grown in one loop, a step each in turn: their stores are searched in turn."""
    a = b = 0
    for i in range(N):
        a = a + spellings[i % len(spellings)](x, i)
        b = b - spellings[(i + 1) % len(spellings)](x, i + 3)
    return a - b


def picked(x, spellings):
    """`(e + d, e - d, (e + d) * 1.0001)` built at each step and one kept: the others grow from
    the same tree and die."""
    e = 0
    for i in range(N):
        d = spellings[i % len(spellings)](x, i)
        e = (e + d, e - d, (e + d) * 1.0001)[i % 3]
    return e


def kept_halfway(x, spellings):
    """A tree another sum grew from halfway, the other kept: the tree goes on in a copy."""
    e = added(x, spellings, N // 2)
    kept = e + spellings[0](x, 0)
    for i in range(N // 2, N):
        e = e + spellings[i % len(spellings)](x, i)
    return e + 0 * kept


def past_the_search(x):
    """A tree whose differences' templates are pushed out of the templates a search reads back,
    by another tree's added in one addition, before the same differences are added again: the
    search makes their templates again, which the terms added next find."""
    other = added(x, SEVENTY, 70)
    e = added(x, PLAIN, 20)
    e = e + other
    for i in range(20):
        e = e + PLAIN[0](x, i)
    return e


def generated(seed):
    """A loop over spellings drawn at random from every kind above."""
    rng = random.Random(seed)
    pool = SCALED + PLAIN + TWO_SPELLINGS + SEVENTY[:10] + SHAPES
    spellings = rng.sample(pool, rng.randrange(1, 8))
    order = [rng.randrange(len(spellings)) for _ in range(N)]
    negated = rng.random() < 0.3
    return lambda x: added(x, spellings, negated=negated, order=order)


CASES = {
    "scaled differences": lambda x: added(x, SCALED),
    "differences": lambda x: added(x, PLAIN),
    "two spellings in turn": lambda x: added(x, TWO_SPELLINGS),
    "a first term at a new place halfway": lambda x: added(x, NEW_FIRST_TERM),
    "differences added to a negated tree": lambda x: added(x, SCALED, negated=True),
    "seventy spellings in turn": lambda x: added(x, SEVENTY),
    "terms of several shapes": lambda x: added(x, SHAPES),
    "two trees in turn": lambda x: two_trees_in_turn(x, TWO_SPELLINGS),
    "two trees of seventy spellings": lambda x: two_trees_in_turn(x, SEVENTY),
    "one of three spellings picked": lambda x: picked(x, SCALED),
    "kept halfway": lambda x: kept_halfway(x, TWO_SPELLINGS),
    "templates past the search": past_the_search,
    **{f"generated {seed}": generated(seed) for seed in range(6)},
}


def built(make, general):
    return sum_built(make, general, K)


@pytest.mark.parametrize("name", list(CASES))
def test_differences_added_to_a_tree_build_as_the_general_road_does(name):
    # Each order: what one road leaves behind must not change what the other builds.
    fast = built(CASES[name], False)
    general = built(CASES[name], True)
    again = built(CASES[name], False)
    for what in general:
        assert fast[what] == general[what], what
        assert again[what] == general[what], what
    assert "tree " in fast["nodes"]


def test_differences_built_in_any_order_build_as_the_general_road_does():
    names = list(CASES)
    general = {name: built(CASES[name], True) for name in names}
    for seed in range(3):
        random.Random(seed).shuffle(names)
        for name in names:
            fast = built(CASES[name], False)
            assert fast == general[name], name
