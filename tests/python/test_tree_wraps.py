"""Compact trees that hold the negations and scalings written around their operands (unless
BQ_TREE_WRAPS=0, read once per process): each sum builds, prints, renders, saves and compiles
exactly as the same sum written as plain nodes (BQ_COMPACT_SUMS=0) and as the trees that keep
those wraps nodes above them (BQ_TREE_WRAPS=0), failing alike, its root is a compact tree (or one
wrap above one, or the levels written past a tree's copy bound), its compile reads the tree from
its records and its LaTeX is written from them where the table says."""

import json

import pytest

from child_process import expect_clean_exit

pytest.importorskip("_bq_testing")

SCRIPT = r"""
import hashlib, json
import brevanquist as bq
import _bq_testing
from instance_bytes import instance_bytes

K = 7

def loop(x, n, steps):
    e = 0
    for i in range(n):
        t = (0.25 * (i % 5) + 0.5) * x[i % K]
        e = steps[i % len(steps)](e, t, x, i)
    return e

MIXED = [lambda e, t, x, i: e + t, lambda e, t, x, i: t + e, lambda e, t, x, i: e - t,
         lambda e, t, x, i: -(e + x[i % K]), lambda e, t, x, i: e + t + 1.5,
         lambda e, t, x, i: SCALE * (e + t), lambda e, t, x, i: t - e]

def pairs(terms):
    while len(terms) > 1:
        terms = [terms[i] + terms[i + 1] if i + 1 < len(terms) else terms[i]
                 for i in range(0, len(terms), 2)]
    return terms[0]

def tree(x, k, first=0, last=None):
    terms = [(1.5 + i) * x[(first + i) % K] for i in range(k)]
    return pairs(terms + ([] if last is None else [last]))

def shared_wrapped(x):
    s = -tree(x, 16)
    return s + s

KEPT = []

def past_copy_bound(x, wrap=lambda s: s, k=4200):
    # A tree past the bound of what an addition copies, its ends taken by other sums: the levels
    # added to it stay nodes above it.
    s = wrap(tree(x, k))
    KEPT.append((s + x[0], x[0] + s))
    return s

def levels(base, steps, count=40):
    e = base
    for i in range(count):
        t = (0.25 * (i % 5) + 0.5) * x_of(base)[i % K]
        e = steps[i % len(steps)](e, t, x_of(base), i)
    return e

X = []
def x_of(_):
    return X[-1]

LEFT = [lambda e, t, x, i: e + t, lambda e, t, x, i: e - t,
        lambda e, t, x, i: -(e + x[i % K]), lambda e, t, x, i: 1.0 * (e + t)]
RIGHT = [lambda e, t, x, i: t + e, lambda e, t, x, i: t - e]

# Each sum, and whether its LaTeX is written from its records (by the loop's scale): a wrap
# stands on the left of an addition or at the root, a product or a quotient on either side, a
# negation under a subtraction of a whole tree (the two signs cancel); a negation on the right of
# an addition, a factor of -0.0 or a negative one gives up.
BY_SCALE = {1.0: True, -0.0: False, -2.0: False}
CASES = {
    "the mixed loop": (lambda x: loop(x, 120, MIXED), BY_SCALE),
    "the mixed loop past a tree's copy limit": (lambda x: loop(x, 5000, MIXED), BY_SCALE),
    "a negation on the left": (lambda x: -tree(x, 16) + tree(x, 16, 3), True),
    "a negation on the right": (lambda x: x[1] - -tree(x, 16), True),
    "a negation added on the right": (lambda x: tree(x, 8, 5) + -tree(x, 16), False),
    "wraps on both sides": (lambda x: 2.0 * tree(x, 16) + (-tree(x, 16, 2)) * 0.5, True),
    "a quotient": (lambda x: tree(x, 16) / 4.0 + x[2], True),
    "a quotient on the right": (lambda x: x[2] - tree(x, 16) / 4.0, True),
    "a quotient by 0": (lambda x: x[2] + tree(x, 16) / 0.0, True),
    "an integer scaling": (lambda x: 3 * tree(x, 16) - x[2], True),
    "a negative factor": (lambda x: -2.0 * tree(x, 16) + x[1], False),
    "wraps in a row": (lambda x: -(2.0 * (-tree(x, 16))) + x[0], True),
    "products on the left, one inside the other":
        (lambda x: x[3] + 3.0 * (2.0 * tree(x, 16) + x[1]) + 0.5 * tree(x, 16, 4), True),
    "a wrapped sum subtracted": (lambda x: tree(x, 8, 1) - (-tree(x, 16) + x[5]), True),
    "a constant after a wrap": (lambda x: (-tree(x, 16) + 2.5) + x[1], True),
    "a constant after a wrap and a constant":
        (lambda x: (-tree(x, 16, last=1.5) + 2.5) + x[1], False),
    "a negation around it all": (lambda x: -(2.0 * tree(x, 16) + x[0]), True),
    "a product around it all": (lambda x: 2.5 * (x[4] - tree(x, 16) * 3.0), True),
    "wraps among written additions": (lambda x: pairs([-(x[i % K] + 2.0 * x[(i + 1) % K])
                                                       for i in range(9)]), False),
    "one wrapped tree added to itself": (shared_wrapped, False),
    # Levels written past a tree's copy bound, nodes above the tree (the innermost one's operand
    # on the left at level 6, or subtracted at level 7 where the tree takes parentheses).
    "the mixed loop's levels over a tree past its copy bound":
        (lambda x: levels(past_copy_bound(x), MIXED, 60), BY_SCALE),
    "levels on the left over a tree": (lambda x: levels(past_copy_bound(x), LEFT), True),
    "levels on the right over a tree": (lambda x: levels(past_copy_bound(x), RIGHT), True),
    "levels over a tree subtracted": (lambda x: levels(past_copy_bound(x), RIGHT[::-1]), True),
    "levels over a negated tree":
        (lambda x: levels(past_copy_bound(x, lambda s: -s), LEFT, 8), True),
    # Sixteen levels make a chain whose first record wraps its base: that gives up.
    "a chain of levels over a negated tree":
        (lambda x: levels(past_copy_bound(x, lambda s: -s), LEFT), False),
    "levels over a negated tree subtracted":
        (lambda x: levels(past_copy_bound(x, lambda s: -s), RIGHT[::-1]), True),
    "levels over a negated tree added on the right":
        (lambda x: levels(past_copy_bound(x, lambda s: -s), RIGHT), True),
    "levels over a scaled tree subtracted":
        (lambda x: levels(past_copy_bound(x, lambda s: 2.5 * s), RIGHT[::-1]), True),
    "levels over a quotient of a tree subtracted":
        (lambda x: levels(past_copy_bound(x, lambda s: s / 4.0), RIGHT[::-1]), True),
    "levels over a tree that leads with a negation, on the left":
        (lambda x: levels(past_copy_bound(x, lambda s: -tree(x, 16, 2) + s), LEFT), True),
    "levels over a tree that ends with a constant":
        (lambda x: levels(past_copy_bound(x, lambda s: s + 2.5), LEFT), True),
    "a few levels over a tree": (lambda x: levels(past_copy_bound(x), LEFT, 3), True),
    "one of the levels over a tree, and a constant": (lambda x: levels(past_copy_bound(x), LEFT, 1) + 1.5, True),
    # Trees past their copy bound joined by the nodes above them.
    "trees past their copy bound subtracted":
        (lambda x: past_copy_bound(x) - past_copy_bound(x, k=4100), True),
    "a negated tree past its copy bound, added": (lambda x: -past_copy_bound(x)
                                                  + past_copy_bound(x, k=4100), True),
    "a negated tree past its copy bound, added on the right":
        (lambda x: past_copy_bound(x) + -past_copy_bound(x, k=4100), False),
    "scaled trees past their copy bound": (lambda x: 2.0 * past_copy_bound(x)
                                           - past_copy_bound(x, k=4100) / 4.0
                                           + past_copy_bound(x, k=4150) * 3, True),
    "wraps in a row around trees past their copy bound":
        (lambda x: -(2.0 * -(past_copy_bound(x) - past_copy_bound(x, k=4100)) / 0.5)
         + (-past_copy_bound(x, k=4150)) * 1.5, True),
    "a product around trees past their copy bound":
        (lambda x: 2.5 * (past_copy_bound(x) - past_copy_bound(x, k=4100)), True),
    "a negative factor on a tree past its copy bound":
        (lambda x: -2.0 * past_copy_bound(x) + past_copy_bound(x, k=4100), False),
    "a factor of -0.0 on a tree past its copy bound":
        (lambda x: past_copy_bound(x) + -0.0 * past_copy_bound(x, k=4100), False),
    "a factor of inf on a tree past its copy bound":
        (lambda x: past_copy_bound(x) * float("inf") + past_copy_bound(x, k=4100), False),
    "a quotient by inf of a tree past its copy bound":
        (lambda x: past_copy_bound(x) - past_copy_bound(x, k=4100) / float("inf"), False),
    "a tree that leads with a negation added past its copy bound":
        (lambda x: past_copy_bound(x) + past_copy_bound(x, lambda s: -tree(x, 16, 2) + s),
         True),
    "a tree that leads with a negation subtracted past its copy bound":
        (lambda x: past_copy_bound(x) - past_copy_bound(x, lambda s: -tree(x, 16, 2) + s),
         True),
    # Within one tree, the right operand that leads with a minus sign takes parentheses.
    "a sum that leads with a negation added":
        (lambda x: tree(x, 16) + (-tree(x, 16, 2) + tree(x, 16, 3)), True),
    "a product that leads with a negation added":
        (lambda x: tree(x, 16) + (-tree(x, 16, 2)) * 2.0, True),
    "a constant first in levels over a tree that ends with one":
        (lambda x: levels(past_copy_bound(x, lambda s: s + 2.5), [lambda e, t, x, i: e + 1.5,
                                                                   LEFT[0]]), False),
}

def digest(v):
    return hashlib.sha256(v if isinstance(v, bytes) else v.encode()).hexdigest()

out = {}
for name, (make, latex_expected) in CASES.items():
    for scale in ([1.0, -0.0, -2.0] if name.startswith("the mixed") else [1.0]):
        SCALE = scale
        p = bq.Problem("wraps")
        x = p.BinaryVar("x", shape=(K,))
        X.append(x)
        e = make(x)
        p += e
        p += p.Constraint("row", e <= 3)
        _bq_testing.reset_fast_roads_taken()
        latex = [e._repr_latex_(), p._repr_latex_()]
        latex_from_records = _bq_testing.fast_roads_taken().get("latex_chain_records", 0) > 0
        _bq_testing.reset_fast_roads_taken()
        try:
            instance = digest(instance_bytes(p, {}, detection=True))
        except ValueError as error:
            instance = "fails: " + digest(str(error))
        out[f"{name} by {scale}"] = {
            "nodes": _bq_testing.expr_sum_nodes(e)[:40], "repr": digest(repr(e)),
            # The levels' nodes (or a chain of them, whose base is not shown) above a tree.
            "holds a tree": any(kind in _bq_testing.expr_sum_nodes(e)
                                for kind in ("tree ", "chain ")),
            "latex": digest("".join(latex)), "saved": digest(p.to_protobuf()),
            "instance": instance,
            "from records": _bq_testing.fast_roads_taken().get("term_trees", 0),
            "latex from records": [latex_from_records, latex_expected if
                                   isinstance(latex_expected, bool) else latex_expected[scale]]}
print(json.dumps(out))
"""


def built(**env):  # a setting of None: unset in the child
    return json.loads(expect_clean_exit(SCRIPT, timeout=600, settings=env))


def test_trees_holding_wraps_build_as_plain_nodes_do():
    wrapped = built(BQ_TREE_WRAPS=None, BQ_COMPACT_SUMS=None)
    unwrapped = built(BQ_TREE_WRAPS="0", BQ_COMPACT_SUMS=None)
    plain = built(BQ_TREE_WRAPS="0", BQ_COMPACT_SUMS="0")
    for name, sums in plain.items():
        for what in ("repr", "latex", "saved", "instance"):
            assert wrapped[name][what] == sums[what], (name, what)
            assert unwrapped[name][what] == sums[what], (name, what)
        nodes = wrapped[name]["nodes"]
        if "levels" in name or "bound" in name:
            assert wrapped[name]["holds a tree"] and not nodes.startswith("tree "), (name, nodes)
        elif not name.startswith("one wrapped tree"):
            assert nodes.startswith(("tree ", "neg, tree ", "*, ., tree ")), (name, nodes)
            # Typed with its wraps and evaluated from its records, not as the nodes it stands for.
            assert wrapped[name]["from records"] > 0 or name.startswith("a quotient by 0"), name
        taken, expected = wrapped[name]["latex from records"]
        assert taken == expected, name
    assert plain["a quotient by 0 by 1.0"]["instance"].startswith("fails: ")
