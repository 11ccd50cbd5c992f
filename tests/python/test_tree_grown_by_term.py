"""A compact tree and one plain term beside it, at an end the tree owns, grow into one tree
without being read as two sides: the sums are those the general road builds from the sides read,
node for node, the term's template the one its search finds (the newest template it is written
as, past those of other shapes, places and wraps)."""

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

K = 7  # the variables repeat

KEPT = []  # sums kept alive for the rest of the session


def pairs(terms):
    while len(terms) > 1:
        terms = [terms[i] + terms[i + 1] if i + 1 < len(terms) else terms[i]
                 for i in range(0, len(terms), 2)]
    return terms[0]


def tree(x, n=20, scale=None):
    return pairs([x[i % K] if scale is None else scale * x[i % K] for i in range(n)])


def alternating_shapes(x, n):
    """`e + t` and `t - e` in turn, `t` an element and a product by a float or an int in turn:
    the newest template is of another shape than the term at most levels."""
    e = tree(x, 16)
    for i in range(n):
        t = (x[i % K], 2.0 * x[i % K], 3 * x[i % K])[i % 3]
        e = e + t if i % 2 else t - e
    return e


def many_places(x, places, rounds):
    """Terms added at `places` lines in turn, `rounds` times: past the templates a search reads,
    a place met again finds none of its own."""
    lines = [f"    e = e + {1.0 + k} * x[{k % K}]" for k in range(places)]
    source = "def grow(e, x):\n" + "\n".join(lines) + "\n    return e\n"
    scope = {}
    exec(compile(source, "<places>", "exec"), scope)
    e = tree(x, 16)
    for _ in range(rounds):
        e = scope["grow"](e, x)
    return e


def grown_then_dropped(x, on_the_left):
    """A tree another sum grew from at its end, that sum dropped: the tree owns its ends again."""
    s = tree(x)
    grown = s + x[1] if on_the_left else x[1] - s
    del grown
    return s - 2.0 * x[2] if on_the_left else 2.0 * x[2] + s


def one_term_in_two_trees(x):
    """A term added to a tree of terms written where it was, then to a tree of terms written
    elsewhere: written as the first tree's template's term, it is no term of the second's."""
    terms = [2.0 * x[i % K] for i in range(21)]
    t = terms.pop()
    first = pairs(terms) + t
    KEPT.append(first)
    return tree(x, scale=2.0) - t


def still_shared(x):
    s = tree(x)
    KEPT.append(s + x[1])
    return s + 2.0 * x[2]


# name: (the sum, whether its root is a compact tree)
CASES = {
    "a tree and a term": (lambda x: tree(x) + 2.0 * x[3], True),
    "a term and a tree": (lambda x: 2.0 * x[3] - tree(x), True),
    "a tree of products and an element": (lambda x: tree(x, scale=1.5) + x[3], True),
    "an element and a tree of products": (lambda x: x[3] - tree(x, scale=1.5), True),
    "a tree of float products and an int product": (lambda x: tree(x, scale=1.5) + 3 * x[2], True),
    "a product with its factor on the right": (lambda x: tree(x, scale=1.5) - x[2] * 1.5, True),
    "a negated tree and a term": (lambda x: -tree(x) + x[2] * 3.0, True),
    "a term and a scaled tree": (lambda x: x[2] - 2.5 * tree(x), True),
    "a term and a tree under two wraps": (lambda x: x[2] + -(tree(x) * 0.5), True),
    "shapes in turn": (lambda x: alternating_shapes(x, 60), True),
    "a few places": (lambda x: many_places(x, 3, 10), True),
    "more places than a search reads": (lambda x: many_places(x, 70, 2), True),
    "a tree grown at its end, dropped, and a term": (
        lambda x: grown_then_dropped(x, True), True),
    "a term and a tree grown at its front, dropped": (
        lambda x: grown_then_dropped(x, False), True),
    "a tree still shared and a term": (still_shared, False),
    "one term in two trees": (one_term_in_two_trees, True),
    # Factors no term takes as they are: the term is read as the general road reads it, or not
    # at all.
    "an infinite factor": (lambda x: float("inf") * x[2] - tree(x), None),
    "a huge int factor": (lambda x: tree(x) + 2**70 * x[2], None),
    "a bool factor": (lambda x: tree(x) + True * x[2], None),
}


def built(make, general):
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("grown")
        x = p.BinaryVar("x", shape=(K,))
        e = make(x)
        out = {"nodes": _bq_testing.expr_sum_nodes(e), "repr": repr(e), "latex": e._repr_latex_()}
        try:
            p += e
            p += p.Constraint("row", e <= 3)
            out["saved"] = p.to_protobuf()
            out["instance"] = instance_bytes(p, {}, detection=True)
        except ValueError as error:  # an infinite coefficient is refused alike on either road
            out["error"] = str(error)
        return out
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("name", list(CASES))
def test_a_tree_grown_by_a_term_builds_as_the_general_road_does(name):
    make, tree_at_root = CASES[name]
    fast, general = built(make, False), built(make, True)
    assert fast.keys() == general.keys()
    for what in general:
        assert fast[what] == general[what], what
    if tree_at_root is not None:
        assert fast["nodes"].startswith("tree ") == tree_at_root
