"""A written sum kept compact hashes as the tree it stands for, without writing the tree out:
the hash made from its records is the hash of that tree built node by node, so that two
expressions equal as trees hash alike, however each was kept (a chain, a list, a tree of pairs,
wrapped) and whatever loop built it."""

import pytest

import brevanquist as bq

_bq_testing = pytest.importorskip("_bq_testing")

N = 300  # long enough to be kept compact, past the 64 elements a list's hash samples


def coefficient(i):
    return 0.5 + i % 3


def chain(x, n=N, c=coefficient, at=lambda i: i % 17):
    e = 0
    for i in range(n):
        e = e + c(i) * x[at(i)]
    return e


def right_chain(x, n=N):
    e = 0
    for i in range(n):
        e = coefficient(i) * x[i % 17] + e
    return e


def listed(x, n=N, c=coefficient):
    return bq.sum([c(i) * x[i % 17] for i in range(n)])


def pairs(x, n=N):
    level = [coefficient(i) * x[i % 17] for i in range(n)]
    while len(level) > 1:
        level = [level[i] + level[i + 1] if i + 1 < len(level) else level[i]
                 for i in range(0, len(level), 2)]
    return level[0]


def negated(x, n=N):
    e = 0
    for i in range(n):
        e = -(e + x[i % 17])
    return e + x[0]  # the root an addition: the sum kept compact beneath its wraps


def scaled(x, n=N):
    e = 0
    for i in range(n):
        e = (e + coefficient(i) * x[i % 17]) * 1.5
    return e + x[0]  # the root an addition: the sum kept compact beneath its wraps


def halved(x, n=N):
    e = 0
    for i in range(n):
        e = (e - x[i % 17]) / 2.0
    return e + x[0]  # the root an addition: the sum kept compact beneath its wraps


def with_constants(x, n=N):
    e = 0
    for i in range(n):
        e = e + x[i % 17] + 1.5
    return e


def products(x, n=N):
    e = 0
    for i in range(n):
        e = e + coefficient(i) * x[i % 17] * x[(i + 1) % 17]
    return e


def tree_of_wrapped(x, n=N):
    level = [(-x[i % 17] if i % 2 else x[i % 17] * 2.0) for i in range(n)]
    while len(level) > 1:
        level = [level[i] - level[i + 1] if i + 1 < len(level) else level[i]
                 for i in range(0, len(level), 2)]
    return level[0]


SPELLINGS = {"chain": chain, "right_chain": right_chain, "list": listed, "pairs": pairs,
             "negated": negated, "scaled": scaled, "halved": halved,
             "with_constants": with_constants, "products": products,
             "tree_of_wrapped": tree_of_wrapped}


@pytest.fixture
def x():
    p = bq.Problem("hashes")
    return p.ContinuousVar("x", shape=(20,), lower_bound=-1, upper_bound=1)


@pytest.mark.parametrize("spelling", sorted(SPELLINGS))
def test_a_compact_sum_hashes_as_its_tree_written_out(spelling, x):
    e = SPELLINGS[spelling](x)
    assert _bq_testing.expr_compact_terms(e) is not None, "not kept compact: nothing tested"
    assert _bq_testing.expr_hash(e) == _bq_testing.expr_written_hash(e)
    # The general road writes the tree out to hash it.
    _bq_testing.set_general_road_only(True)
    try:
        general = _bq_testing.expr_hash(e)
    finally:
        _bq_testing.set_general_road_only(False)
    assert _bq_testing.expr_hash(e) == general


def pair_cases():
    zero = lambda i: 0.0 if i % 5 == 0 else coefficient(i)  # noqa: E731
    negative_zero = lambda i: -0.0 if i % 5 == 0 else coefficient(i)  # noqa: E731
    # (name, first, second, equal as trees)
    return [
        ("the same loop twice", chain, chain, True),
        ("each spelling twice", lambda x: [f(x) for f in SPELLINGS.values()],
         lambda x: [f(x) for f in SPELLINGS.values()], True),
        ("0.0 and -0.0 coefficients", lambda x: chain(x, c=zero),
         lambda x: chain(x, c=negative_zero), True),
        ("0.0 and -0.0 in a list", lambda x: listed(x, c=zero),
         lambda x: listed(x, c=negative_zero), True),
        ("one variable repeated", lambda x: chain(x, at=lambda i: 3),
         lambda x: chain(x, at=lambda i: 3), True),
        ("integer and float coefficients", lambda x: chain(x, c=lambda i: 1 + i % 3),
         lambda x: chain(x, c=lambda i: 1.0 + i % 3), False),
        ("another coefficient at the end",
         chain, lambda x: chain(x, c=lambda i: 9.0 if i == N - 1 else coefficient(i)), False),
        ("another variable in the middle",
         chain, lambda x: chain(x, at=lambda i: 18 if i == N // 2 else i % 17), False),
        ("a term more", chain, lambda x: chain(x, n=N + 1), False),
        ("a chain and a list of its terms", chain, listed, False),
        ("a chain and its terms added on the left", chain, right_chain, False),
        ("a chain and a tree of pairs", chain, pairs, False),
    ]


@pytest.mark.parametrize("case", pair_cases(), ids=lambda case: case[0])
def test_sums_equal_as_trees_hash_alike(case, x):
    _, first, second, equal = case
    a, b = first(x), second(x)
    for a, b in zip(a, b) if isinstance(a, list) else [(a, b)]:
        assert _bq_testing.expr_trees_equal(a, b) == equal
        if equal:
            assert _bq_testing.expr_hash(a) == _bq_testing.expr_hash(b)
        else:
            # Not required of a hash, but these differ in a term or in their shape.
            assert _bq_testing.expr_hash(a) != _bq_testing.expr_hash(b)
