"""Pairs summed level by level make a compact tree from 16 terms, and each level above appends the
right tree's records and steps to the left's, mapping its templates, additions and wraps there:
the sums are the ones the general road builds, node for node, whether the trees hold one
template and one addition or several, share their operands with other sums, or meet chains and
constants; and a tree of pairs compiles to the bytes of the left chain of the same terms."""

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes, sum_built

_bq_testing = pytest.importorskip("_bq_testing")

N = 5000  # the variables; sums of more terms repeat them


def pairs(terms, op=lambda a, b, level, i: a + b):
    """Neighbours summed until one sum is left, an odd one out carried up as it is; `op` adds
    the pair at `i` of the level (from 1)."""
    level = 0
    while len(terms) > 1:
        level += 1
        terms = [op(terms[i], terms[i + 1], level, i) if i + 1 < len(terms) else terms[i]
                 for i in range(0, len(terms), 2)]
    return terms[0]


def chain(terms):
    e = terms[0]
    for t in terms[1:]:
        e = e + t
    return e


def quarters(n):
    """Coefficients whose sums are exact in any order, 0 among them."""
    return [0.25 * (i % 9) - 0.75 for i in range(n)]


def scaled(x, n, coefficients=None):
    c = quarters(n) if coefficients is None else coefficients
    return [c[i] * x[i % N] for i in range(n)]


def two_places(x, n):
    """Terms written at two places (two templates in every tree from the first on)."""
    return [0.5 * x[i % N] if i % 3 else x[i % N] * 1.5 for i in range(n)]


def two_lines(x, n):
    """Terms of one form written on two lines: two templates of one shape."""
    terms = []
    for i in range(n):
        if i % 3:
            terms.append(0.5 * x[i % N])
        else:
            terms.append(1.5 * x[i % N])
    return terms


def negated_pairs(x, n):
    """Every fourth pair negated: wraps among the steps of the trees above."""
    terms = scaled(x, n)
    return pairs(terms, lambda a, b, level, i: -(a + b) if level == 1 and i % 8 == 0 else a + b)


def alternating_levels(x, n):
    """Differences at every other level: two additions in every tree from 32 terms on."""
    return pairs(scaled(x, n), lambda a, b, level, i: a - b if level % 2 else a + b)


def subtracted_here_and_there(x, n):
    """Every third pair of the first level subtracted: trees that meet their additions in other
    orders, whose ids the level above renumbers."""
    return pairs(scaled(x, n), lambda a, b, level, i: a - b if level == 1 and i % 6 == 0 else a + b)


def shared_operands(x, n):
    """One tree added to two others, on the left and on the right, and the three summed."""
    s = pairs(scaled(x, n))
    left = s + pairs(scaled(x, n + 3))
    right = pairs([2.0 * t for t in scaled(x, n)]) + s
    return (left + right) + s


def with_chain_and_constants(x, n):
    c = chain([0.5 * x[i] for i in range(20)]) + 1.5
    t = pairs(scaled(x, n))
    return (2.5 + (t + c)) + (c + pairs(scaled(x, n + 1)))


SIGNED = [-0.0, 0.0, 2, -3, 0.5, -1.25, 7]  # -0.0 and ints among floats


def every_way(x, n):
    """Terms written every way in runs of three: forms, an int or a float coefficient at one
    place, -0.0 and constants. A term is read as the one before it only when written alike."""
    ways = [lambda i: 0.5 * x[i % N], lambda i: x[i % N] * 1.5, lambda i: x[i % N],
            lambda i: (2 if i // 18 % 2 else 2.0) * x[i % N], lambda i: -0.0 * x[i % N],
            lambda i: 1.5 if i % 2 else 2]
    return [ways[i // 3 % len(ways)](i) for i in range(n)]


def kinds_at_one_place(x, n):
    """An int and a float coefficient written at one place, in turn now and then."""
    return [(2 if i % 5 == 0 else 2.0) * x[i % N] for i in range(n)]


def twice(make):
    """Two sums written at the same places, added: one operand when their values are the same
    too (0.0 and -0.0, 1 and 1.0 are not)."""
    first, second = [make(k) for k in range(2)]
    return first + second

# name: the sum of x, with which the roads must agree
CASES = {
    "pairs of 16": lambda x: pairs(scaled(x, 16)),
    "pairs of 37": lambda x: pairs(scaled(x, 37)),
    "pairs of 1000": lambda x: pairs(scaled(x, 1000)),
    "pairs of 4099": lambda x: pairs(scaled(x, 4099)),
    "pairs of 9000": lambda x: pairs(scaled(x, 9000)),
    "pairs of -0.0 and ints": lambda x: pairs(scaled(x, 333, [SIGNED[i % 7] for i in range(333)])),
    "pairs written at two places": lambda x: pairs(two_places(x, 515)),
    "pairs of one form written on two lines": lambda x: pairs(two_lines(x, 515)),
    "pairs of terms written every way": lambda x: pairs(every_way(x, 301)),
    "pairs of int and float coefficients at one place": lambda x: pairs(kinds_at_one_place(x, 77)),
    "pairs negated now and then": lambda x: negated_pairs(x, 300),
    "pairs subtracted at every other level": lambda x: alternating_levels(x, 700),
    "pairs subtracted here and there": lambda x: subtracted_here_and_there(x, 700),
    "a tree shared by three sums": lambda x: shared_operands(x, 129),
    "trees with a chain and constants": lambda x: with_chain_and_constants(x, 99),
    "two trees written alike": lambda x: twice(lambda k: pairs(scaled(x, 40))),
    "two trees but a position": lambda x: twice(lambda k: pairs(scaled(x, 40 + k))),
    "two trees but 0.0 and -0.0": lambda x: twice(
        lambda k: pairs(scaled(x, 40, [(0.0, -0.0)[k]] + quarters(39)))),
    "two trees but 1 and 1.0": lambda x: twice(
        lambda k: pairs(scaled(x, 40, [(1, 1.0)[k]] + quarters(39)))),
    "two small sums written alike": lambda x: twice(lambda k: x[0] + (2.0 * x[1] - x[2])),
    "two small sums but an index": lambda x: twice(lambda k: x[0] + x[1 + k]),
}


def built(make, general):
    return sum_built(make, general, N)


@pytest.mark.parametrize("name", list(CASES))
def test_pairs_build_as_the_general_road_does(name):
    fast, general = built(CASES[name], False), built(CASES[name], True)
    for what in general:
        assert fast[what] == general[what], what


@pytest.mark.parametrize("n", [16, 37, 1000, 4099])
@pytest.mark.parametrize("coefficients", ["quarters", "signed"])
def test_pairs_compile_as_the_left_chain_of_their_terms(n, coefficients):
    def objective(sum_of):
        p = bq.Problem("pairs")
        x = p.BinaryVar("x", shape=(N,))
        c = quarters(n) if coefficients == "quarters" else [SIGNED[i % 7] for i in range(n)]
        p += sum_of(scaled(x, n, c))
        return instance_bytes(p, {}, detection=True)

    assert objective(pairs) == objective(chain)


@pytest.mark.parametrize("terms_of", [every_way, kinds_at_one_place])
@pytest.mark.parametrize("n", [16, 41, 515])
def test_pairs_of_terms_written_apart_compile_as_their_left_chain(terms_of, n):
    def objective(sum_of):
        p = bq.Problem("pairs")
        x = p.BinaryVar("x", shape=(N,))
        p += sum_of(terms_of(x, n))
        return instance_bytes(p, {}, detection=True)

    assert objective(pairs) == objective(chain)
