"""Terms added in any grouping (pairs summed level by level, halves, a tree grown by terms) are
kept compact, and nothing tells them from the trees they stand for: the same texts, protobuf
bytes, read-back models, instances and hints as a process that builds the trees
(BQ_COMPACT_SUMS=0), and the same instances on the fast road as on the general road."""

import textwrap

import pytest

import brevanquist as bq
from child_process import ADDRESS_SANITIZER
from compact_and_tree_digests import DIGEST, expect_compact_as_trees
from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

TREES = textwrap.dedent('''
    import hashlib
    import random
    import numpy as np
    import brevanquist as bq

    K = 23  # variables repeat: their coefficients are folds of many terms

    def coefficient(i):
        return 0.1 * (i % 11) + 0.3

    def pairs(level):
        # Each level the sums of its pairs, an odd last one carried up alone.
        while len(level) > 1:
            level = [level[i] + level[i + 1] if i + 1 < len(level) else level[i]
                     for i in range(0, len(level), 2)]
        return level[0]

    def halves(terms, low=0, high=None, split=2, subtract=False):
        high = len(terms) if high is None else high
        if high - low == 1:
            return terms[low]
        middle = low + max(1, (high - low) // split)
        a = halves(terms, low, middle, split, subtract)
        b = halves(terms, middle, high, split, subtract)
        return a - b if subtract and (high - low) % 3 == 0 else a + b

    def grown(tree, terms, on_the_right=False):
        for t in terms:
            tree = t + tree if on_the_right else tree + t
        return tree

    def twice(x, n):
        s = pairs([coefficient(i) * x[i % K] for i in range(n)])
        return (s + s) + (s - x[1] + s)

    def built_twice(x, n):
        def one():
            return pairs([coefficient(i) * x[i % K] for i in range(n)])
        return one() + one()

    def subtree_in_two_trees(x, y, n):
        # Grown in place as the left of one sum, then read as the right of another from the
        # buffer the first one grew.
        s = pairs([coefficient(i) * x[i % K] for i in range(n)])
        a = s + pairs([y[i % K] for i in range(n)])
        b = pairs([2.5 * y[(i + 3) % K] for i in range(n)]) + s
        return a + b

    def grown_after_added(x, y, n):
        # Copied into another tree first, then grown in place itself.
        s = pairs([coefficient(i) * x[i % K] for i in range(n)])
        t = pairs([y[i % K] for i in range(n)]) + s
        return t - (s + pairs([x[(i + 5) % K] for i in range(n)]))

    def added_to_its_growth(x, y, n):
        # A tree added to one grown from it: the right operand is a prefix of the left one's own
        # records, read while they grow.
        s = pairs([coefficient(i) * x[i % K] for i in range(n)])
        t = s + pairs([y[i % K] * 1.5 for i in range(n)])
        return t + s

    def pairs_shared_at_every_level(x, y, n):
        # Each level's first sums grown in place by the next level's pair, then read again on
        # either side of sums of their own (at the front of one that grew at its end, copied
        # into a fresh one), all of them added last: no growth may change another's terms.
        level = [coefficient(i) * x[i % K] for i in range(n)]
        others = []
        while len(level) > 1:
            if len(level) > 2:
                others.append((level[1] - level[0], level[2] + level[0]))
            level = [level[i] + level[i + 1] if i + 1 < len(level) else level[i]
                     for i in range(0, len(level), 2)]
            if len(level) > 2:
                others.append((level[0] + level[1], level[1] - level[0]))
        e = level[0]
        for a, b in others:
            e = (e - a) + b
        return e

    def zigzag(x, n, term=lambda x, i: coefficient(i) * x[i % K], first=0):
        # A term on the left and on the right in turn: the tree grows at both ends.
        e = term(x, first)
        for i in range(first + 1, first + n):
            e = e + term(x, i) if i % 2 else term(x, i) + e
        return e

    def sum_in_turn(x, n, sides):
        e = coefficient(0) * x[0]
        for i in range(1, n):
            t = coefficient(i) * x[i % K]
            e = t + e if sides[i % len(sides)] == "l" else e + t
        return e

    def zigzag_shared(x, y, n):
        # Grown at both ends from `s`, then `s` grown again at each end (copies), and added.
        s = zigzag(x, n)
        e = 1.5 * y[0] + s
        f = s + 2.0 * y[1]
        g = 0.5 * y[2] + s
        return (e - f) + (g + zigzag(y, n, first=3))

    def four_steps(x, y, n, seed, term=lambda x, y, i: coefficient(i) * x[i % K]):
        # `e + t`, `t + e`, `e - t` and `t - e` at random: the tree grows at both ends, adding
        # and subtracting (a run on one side is a chain's, given up when the other side comes).
        rng = random.Random(seed)
        e = term(x, y, 0)
        for i in range(1, n):
            t = term(x, y, i)
            e = (e + t, t + e, e - t, t - e)[rng.randrange(4)]
        return e

    def differences_in_turn(x, n, subtract_on_the_left):
        # `e - t` and `t + e` in turn, or `t - e` and `e + t`.
        e = coefficient(0) * x[0]
        for i in range(1, n):
            t = coefficient(i) * x[i % K]
            if subtract_on_the_left:
                e = e + t if i % 2 else t - e
            else:
                e = e - t if i % 2 else t + e
        return e

    def four_steps_shared(x, y, n):
        # Grown from `s` at each end by both operators (copies), subtracted from one another.
        s = four_steps(x, y, n, 3)
        e = 1.5 * y[0] - s
        f = s - 2.0 * y[1]
        g = 0.5 * y[2] + s
        return (e - f) - (g - four_steps(y, x, n, 4))

    def wrapped_in_turn(x, n, steps, first=0):
        # Each level the step of its turn around the one below and a term, from a number: the
        # levels below the first compact tree are written nodes under wraps.
        e = first
        for i in range(n):
            e = steps[i % len(steps)](e, coefficient(i) * x[i % K])
        return e

    def picked(x, n, pick, first=0):
        # Three spellings of the next level built from the last, the one `pick` says kept: the
        # others, dropped at once, grew the same tree (the first in place, the others over it).
        e = first
        for i in range(n):
            t = coefficient(i) * x[i % K]
            e = (t - e, (e + t) * 1.0001, -(e + t))[pick(i)]
        return e

    def kept_and_grown(x, y, n):
        # A sum grown from the last at its front kept alive for a few levels, while the last is
        # grown at its end: its store shared when the next level reads it.
        e, kept = 0, []
        for i in range(n):
            t = coefficient(i) * x[i % K]
            kept = kept[-2:] + [t - e]
            e = e + t if i % 5 else -(e + t)
        return e - kept[0] + 2.5 * kept[-1]

    def term_of_any_form(x, y, i):
        return [lambda: coefficient(i) * x[i % K], lambda: x[i % K] * y[i % 5], lambda: 2.5,
                lambda: -0.0 * y[i % K], lambda: x[i % K] * 3][i % 5]()

    def numpy_coefficients(x, n):
        c = np.linspace(-1.5, 2.5, n)
        k = np.arange(n) % 5 - 2
        return pairs([c[i] * x[i % K] if i % 2 else k[i] * x[i % K] for i in range(n)])

    # name: the sum of n terms (x binary, y continuous)
    SPELLINGS = {
        "pairs of float terms": lambda x, y, n: pairs([coefficient(i) * x[i % K] for i in range(n)]),
        "pairs of integer terms": lambda x, y, n: pairs([(i % 7 - 3) * x[i % K] for i in range(n)]),
        "pairs of unit terms": lambda x, y, n: pairs([x[i % K] for i in range(n)]),
        "pairs of products": lambda x, y, n: pairs(
            [coefficient(i) * x[i % K] * y[(3 * i) % K] if i % 3 else x[i % K] * y[i % K] * 2
             for i in range(n)]),
        "pairs with -0.0": lambda x, y, n: pairs(
            [(-0.0 if i % 4 == 0 else -coefficient(i)) * x[i % K] for i in range(n)]),
        "pairs with constants": lambda x, y, n: pairs(
            [1.5 if i % 5 == 0 else (-2 if i % 7 == 0 else coefficient(i) * y[i % K])
             for i in range(n)]),
        "NumPy coefficients": lambda x, y, n: numpy_coefficients(x, n),
        # Pairs of parameters are numbers added (folded), the others terms.
        "pairs with parameters": lambda x, y, n: pairs(
            [W[i % K] if i % 4 < 2 else W[i % K] * x[i % K] for i in range(n)]),
        "halves with differences": lambda x, y, n: halves(
            [coefficient(i) * y[i % K] for i in range(n)], subtract=True),
        "unbalanced halves": lambda x, y, n: halves(
            [coefficient(i) * x[i % K] for i in range(n)], split=3),
        "negated halves": lambda x, y, n: -halves([coefficient(i) * x[i % K] for i in range(n)])
        + halves([x[i % K] * 0.5 for i in range(n)]),
        "pairs shared at every level": pairs_shared_at_every_level,
        "a tree grown by terms": lambda x, y, n: grown(
            pairs([coefficient(i) * x[i % K] for i in range(n)]), [y[i % K] for i in range(n)]),
        "a tree grown on the right": lambda x, y, n: grown(
            pairs([coefficient(i) * x[i % K] for i in range(n)]), [2.5 * y[i % K] for i in range(40)],
            on_the_right=True),
        # Halves of every level alike: additions of two equal operands, among them ones whose
        # coefficients are equal numbers of other signs (0.0 and -0.0).
        "a pattern repeating in pairs": lambda x, y, n: pairs(
            [coefficient(i % 4) * x[i % 4] for i in range(n)]),
        "signed zeros in pairs": lambda x, y, n: pairs(
            [(0.0 if (i // 4) % 2 else -0.0) * x[i % 4] + y[i % 4] for i in range(n)]),
        "terms on the left and on the right in turn": lambda x, y, n: zigzag(x, n),
        "in turn, terms of every form": lambda x, y, n: zigzag(
            x, n, lambda x, i: term_of_any_form(x, y, i)),
        "in turn, twice on each side": lambda x, y, n: sum_in_turn(x, n, "llrr"),
        "a tree grown in turn, shared": zigzag_shared,
        "subtracted on the right and added on the left in turn": lambda x, y, n:
            differences_in_turn(x, n, False),
        "subtracted on the left and added on the right in turn": lambda x, y, n:
            differences_in_turn(x, n, True),
        "the four steps at random": lambda x, y, n: four_steps(x, y, n, 1),
        "the four steps at random, terms of every form": lambda x, y, n: four_steps(
            x, y, n, 2, lambda x, y, i: term_of_any_form(x, y, i)),
        "the four steps at random, shared": four_steps_shared,
        "the four steps at random, subtracted from itself": lambda x, y, n: (
            lambda e: (e - 2.5 * y[1]) - (e + e))(four_steps(x, y, n, 5)),
        "a tree grown in turn, added to itself": lambda x, y, n: (
            lambda e: (e + e) - 2.5 * y[1])(zigzag(x, n)),
        "a tree grown by many terms on the left": lambda x, y, n: grown(
            pairs([coefficient(i) * x[i % K] for i in range(40)]), [2.5 * y[i % K] for i in range(n)],
            on_the_right=True),
        "a tree added before one grown on the left": lambda x, y, n: pairs(
            [y[i % K] for i in range(n)]) - grown(pairs([x[i % K] for i in range(n)]),
                                                   [1.5 * y[i % K] for i in range(30)],
                                                   on_the_right=True),
        # The left operand copied before the right one's window, from the store it shares.
        "a tree added before one grown from it on the left": lambda x, y, n: (
            lambda s: s + (1.5 * y[0] + s))(zigzag(x, n)),
        # Negations and scalings around sums nested on the right, and on the left in turn.
        "negated sums nested on the right": lambda x, y, n: wrapped_in_turn(
            x, n, [lambda e, t: -(t + e)]),
        "a difference on the right and a negated sum on the left in turn": lambda x, y, n:
            wrapped_in_turn(x, n, [lambda e, t: -(e + t), lambda e, t: t - e]),
        "a difference on the right and a scaled sum on the left in turn": lambda x, y, n:
            wrapped_in_turn(x, n, [lambda e, t: (e + t) * 1.0001, lambda e, t: t - e]),
        "scalings and negations of every spelling in turn": lambda x, y, n: wrapped_in_turn(
            x, n, [lambda e, t: 0.5 * (t - e), lambda e, t: -(-(e + t)), lambda e, t: (t + e) / 0.5,
                   lambda e, t: t - -e, lambda e, t: -1 * -(e - t)], first=y[0]),
        "three spellings built, one kept in turn": lambda x, y, n: picked(x, n, lambda i: i % 3),
        "three spellings built, a wrapped one always kept": lambda x, y, n: picked(
            x, n, lambda i: 1),
        "three spellings built, one kept at random": lambda x, y, n: (
            lambda rng: picked(x, n, lambda i: rng.randrange(3), first=y[0]))(random.Random(6)),
        "a tree grown at its front kept while grown at its end": kept_and_grown,
        "a tree added to itself": lambda x, y, n: twice(x, n),
        "a subtree in two trees": subtree_in_two_trees,
        "a tree grown after it was added": grown_after_added,
        "a tree added to one grown from it": added_to_its_growth,
        "one tree built twice": lambda x, y, n: built_twice(x, n),
        "a chain of trees": lambda x, y, n: sum(
            pairs([coefficient(i + k) * x[(i + k) % K] for i in range(32)]) for k in range(max(2, n // 32))),
        "trees in a sum": lambda x, y, n: 0.7 * x[1] + (
            pairs([coefficient(i) * x[i % K] for i in range(n)]) - 3 * y[2]) + bq.sum(
            [coefficient(i) * y[i % K] for i in range(20)]),
    }

    # The values of the parameters W.
    DATA = {"w": [0.25 * (i % 9) - 1.1 for i in range(K)]}

    def problem(name, n):
        global W
        p = bq.Problem("trees")
        x = p.BinaryVar("x", shape=(K,))
        y = p.ContinuousVar("y", shape=(K,), lower_bound=-3, upper_bound=3)
        W = p.Float("w", shape=(K,))
        e = SPELLINGS[name](x, y, n)
        p += e
        p += p.Constraint("at most", e <= 1)
        p += p.Constraint("at least", e >= 1)
        p += p.Constraint("exactly", e == 1)
        return p, e
''')

SCRIPT = TREES + DIGEST + textwrap.dedent('''
    seen = {}
    for name in SPELLINGS:
        for n in (16, 40, 333, 9000):
            p, e = problem(name, n)
            seen[f"{name} {n}"] = {
                "repr": digest(lambda: repr(e)),
                "latex": digest(lambda: e._repr_latex_()),
                "problem": digest(lambda: repr(p)),
                "written": digest(lambda: p.to_protobuf()),
                "read back": digest(lambda: repr(bq.from_protobuf(p.to_protobuf()))),
                "instance": digest(
                    lambda: p.eval(DATA, constraint_detection=False).to_bytes()),
                "with detection": digest(lambda: p.eval(DATA).to_bytes()),
            }
    json.dump(seen, sys.stdout)
''')


def test_compact_trees_show_save_and_compile_as_their_trees(tmp_path):
    expect_compact_as_trees(tmp_path, SCRIPT)


namespace = {}
exec(TREES, namespace)


# The general road's compile of these spellings of 9,000 terms nests deeper than the address
# sanitizer's large stack holds with its frames (a RecursionError past 1,817 to 2,028 levels for
# the ones turning at every level, past 7,546 and 8,325 for the sums wrapped at every level); the
# optimised build compiles them on both roads, and the sanitized one at the smaller sizes.
DEEPER_THAN_THE_SANITIZED_STACK = {
    "subtracted on the right and added on the left in turn",
    "subtracted on the left and added on the right in turn",
    "the four steps at random",
    "the four steps at random, terms of every form",
    "the four steps at random, shared",
    "the four steps at random, subtracted from itself",
    "negated sums nested on the right",
    "a difference on the right and a negated sum on the left in turn",
    "a difference on the right and a scaled sum on the left in turn",
    "scalings and negations of every spelling in turn",
    "three spellings built, one kept in turn",
    "three spellings built, one kept at random",
}


def general_road_cases():
    skip = pytest.mark.skipif(
        ADDRESS_SANITIZER,
        reason="deeper than the address sanitizer's large stack holds with its frames")
    return [pytest.param(name, n, id=f"{name}-{n}",
                         marks=skip if n == 9000 and name in DEEPER_THAN_THE_SANITIZED_STACK else ())
            for n in (16, 333, 9000) for name in namespace["SPELLINGS"]]


@pytest.mark.parametrize("name, n", general_road_cases())
def test_compact_trees_compile_as_on_the_general_road(name, n):
    def compiled(general, detection):
        _bq_testing.reset_fast_roads_taken()
        _bq_testing.set_general_road_only(general)
        try:
            p, _ = namespace["problem"](name, n)
            raw = instance_bytes(p, namespace["DATA"], detection=detection)
        finally:
            _bq_testing.set_general_road_only(False)
        return raw, _bq_testing.fast_roads_taken().get("term_trees", 0)

    for detection in (False, True):
        general, taken_generally = compiled(True, detection)
        fast, taken = compiled(False, detection)
        assert taken_generally == 0
        assert fast == general, f"detection={detection}"
    # (At 16, two numbers of a pair add up in Python: fewer terms than a compact sum holds.)
    if n > 16 and (name.startswith("pairs") or name in ("unbalanced halves", "NumPy coefficients")):
        assert taken > 0, "the tree was not read from its records"



# Wrapped at every level, from a number: a compact tree from the 16th term on, under no more
# than the last level's own wraps (a node per level would cost every reader a walk of them).
WRAPPED_AT_EVERY_LEVEL = ["negated sums nested on the right",
                          "a difference on the right and a negated sum on the left in turn",
                          "a difference on the right and a scaled sum on the left in turn",
                          "scalings and negations of every spelling in turn"]


@pytest.mark.parametrize("n", [40, 2000])
@pytest.mark.parametrize("name", WRAPPED_AT_EVERY_LEVEL)
def test_sums_wrapped_at_every_level_are_compact_trees(name, n):
    _, e = namespace["problem"](name, n)
    nodes = _bq_testing.expr_sum_nodes(e).split(", ")
    assert [node.split()[0] for node in nodes if node.startswith("tree")] == ["tree"], nodes
    assert len(nodes) <= 4, nodes


@pytest.mark.parametrize("n", [40, 2000, 6000])
@pytest.mark.parametrize("name", ["three spellings built, one kept in turn",
                                  "three spellings built, one kept at random"])
def test_spellings_built_and_dropped_leave_the_kept_one_a_compact_tree(name, n):
    # The two spellings dropped at every level grew the tree the kept one grows from: past the
    # 4,096 records an addition may copy, the kept one is still one tree under the few nodes of
    # the last levels (a node per level would cost every reader a walk of them), however long
    # the run of levels whose first spelling, the one grown in place, was dropped.
    _, e = namespace["problem"](name, n)
    nodes = _bq_testing.expr_sum_nodes(e).split(", ")
    assert [node.split()[0] for node in nodes if node.startswith("tree")] == ["tree"], nodes
    assert len(nodes) <= 12, nodes
