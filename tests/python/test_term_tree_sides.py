"""An addition gives up a side it cannot read into a compact tree (more terms than a tree takes
in from additions written as nodes, or an operand no term can be) before reading its terms: the
sums built so are those the general road builds by reading every side, node for node."""

import pytest

from instance_bytes import sum_built

_bq_testing = pytest.importorskip("_bq_testing")

K = 7  # the variables repeat


def zigzag(x, n, first=0):
    """A term on the left and on the right in turn: never a chain; a compact tree from 16 terms."""
    e = 0.5 * x[first % K]
    for i in range(first + 1, first + n):
        t = (0.25 * (i % 5) + 0.5) * x[i % K]
        e = e + t if i % 2 else t + e
    return e


def differences_zigzag(x, n, on_the_left=False):
    """`e - t` and `t + e` in turn (`t - e` and `e + t` on the left): a compact tree from 16
    terms, as the zigzag of additions."""
    e = 0.5 * x[0]
    for i in range(1, n):
        t = (0.25 * (i % 5) + 0.5) * x[i % K]
        if on_the_left:
            e = e + t if i % 2 else t - e
        else:
            e = e - t if i % 2 else t + e
    return e


def written(x, n):
    """Terms added on the right of `x0 + (x1 + x2)`: additions written as nodes up to 17 terms
    (a chain takes them from 18 on, over that base)."""
    e = 0.5 * x[0] + (x[1] + 2.0 * x[2])
    for i in range(3, n):
        e = e + (0.25 * (i % 5) + 0.5) * x[i % K]
    return e


KEPT = []  # sums kept alive for the rest of the session


def grown_elsewhere(s, x, kept=True):
    """`s` after another sum grew from its end in place: it grows in place no more while that
    sum lives (`kept`), and again once it is dropped, which leaves `s` its stores."""
    grown = s + x[1]
    if kept:
        KEPT.append(grown)
    return s


def pairs(terms):
    while len(terms) > 1:
        terms = [terms[i] + terms[i + 1] if i + 1 < len(terms) else terms[i]
                 for i in range(0, len(terms), 2)]
    return terms[0]


def mixed(x, n):
    """The seven steps of a loop in turn, wraps and constants among them."""
    e = 0
    for i in range(n):
        t = 1.5 * x[i % K]
        e = [lambda: e + t, lambda: t + e, lambda: e - t, lambda: -(e + x[i % K]),
             lambda: e + t + 1.5, lambda: 1.0 * (e + t), lambda: t - e][i % 7]()
    return e


def framed_then_dropped(x):
    """Nodes written above a tree while another sum grown from it lives, read once it died."""
    s = pairs([x[i % K] for i in range(4100)])
    grown = s + x[1]
    framed = -(x[0] + s * 1.5)
    del grown
    return 2.5 * x[3] - framed


def pair(x):
    return x[1] + 2.0 * x[2]


def picked(x, n):
    """Three spellings of every level built from the last and one kept: the first grows the
    tree the others read, which stay nodes above it until they are dropped."""
    e = 0
    for i in range(n):
        t = (0.25 * (i % 5) + 0.5) * x[i % K]
        e = (t - e, (e + t) * 1.0001, -(e + t))[i % 3]
    return e


def picked_on_the_left(x, n):
    """The spellings of `picked` mirrored: the side compacted is on the left of the next
    difference, the term read beside it on the right."""
    e = 0
    for i in range(n):
        t = (0.25 * (i % 5) + 0.5) * x[i % K]
        e = (e - t, (t + e) * 1.0001, -(t + e))[i % 3]
    return e


def wrapped_frame(x, wraps, kept=False, term_first=False, inner_wraps=0, left=None):
    """`left - F` (`2.5 * x3` unless given), F a tree and a term (the term first when
    `term_first`, the tree under `inner_wraps` negations) under `wraps` negations, written while
    another sum grown from the tree lived (a node above the tree), read once it died unless
    `kept`."""
    s = pairs([x[i % K] for i in range(20)])
    grown = s + x[1]
    inner = s
    for _ in range(inner_wraps):
        inner = -inner
    framed = 1.5 * x[2] + inner if term_first else inner + 1.5 * x[2]
    for _ in range(wraps):
        framed = -framed
    if kept:
        KEPT.append(grown)
    del grown
    return (2.5 * x[3] if left is None else left(x)) - framed


# name: (the sum, whether its root is a compact tree)
CASES = {
    # A written side of as many terms as a tree takes in is read; one more is not.
    "16 written terms and a pair": (lambda x: written(x, 16) + pair(x), True),
    "17 written terms and a pair": (lambda x: written(x, 17) + pair(x), False),
    "a pair and 16 written terms": (lambda x: pair(x) + written(x, 16), True),
    "a pair and 17 written terms": (lambda x: pair(x) + written(x, 17), False),
    "8 and 8 written terms": (lambda x: zigzag(x, 8) - zigzag(x, 8, first=3), True),
    "8 and 9 written terms": (lambda x: zigzag(x, 8) + zigzag(x, 9, first=3), True),
    "17 and a tree": (lambda x: written(x, 17) + pairs([x[i % K] for i in range(20)]), False),
    # A negation among written terms is read as a wrap step.
    "a negation among the terms": (lambda x: (-x[0] + x[3]) + zigzag(x, 14), True),
    # Operands no term can be, among few enough terms.
    "a product of three elements": (lambda x: (x[0] * x[1] * x[2] + x[3]) + zigzag(x, 14), False),
    "a tree styled as a whole": (
        lambda x: (x[0] + pairs([x[i % K] for i in range(20)]).with_latex("S")) + pair(x), False),
    # A term before a tree too long to copy, which another sum still alive grew from, stays a
    # node above it; one before a tree nothing else grew from, or whose growth was dropped,
    # grows it at its front, and the addition above reads the node and the tree as one side.
    "a compact tree below a node": (
        lambda x: (x[0] + grown_elsewhere(pairs([x[i % K] * 0.5 for i in range(4100)]), x))
        + pair(x), False),
    "a node above a tree, grown": (
        lambda x: zigzag(x, 3)
        + (x[0] + grown_elsewhere(pairs([x[i % K] for i in range(4100)]), x)), False),
    "a compact tree below a node, its growth dropped": (
        lambda x: (x[0] + grown_elsewhere(pairs([x[i % K] * 0.5 for i in range(4100)]), x,
                                          kept=False)) + pair(x), True),
    "a node above a tree, grown, its growth dropped": (
        lambda x: zigzag(x, 3)
        + (x[0] + grown_elsewhere(pairs([x[i % K] for i in range(4100)]), x, kept=False)), True),
    # The node above a tree whose growth is dropped only after the node was made: the next
    # addition reads them as one side, and grows the tree at both ends.
    "a tree framed by nodes, read once its growth is dropped": (framed_then_dropped, True),
    "a term before a long tree": (
        lambda x: (x[0] + pairs([x[i % K] * 0.5 for i in range(4100)])) + pair(x), True),
    "written terms before a long tree, grown": (
        lambda x: zigzag(x, 3) + (x[0] + pairs([x[i % K] for i in range(4100)])), True),
    # A term beside a tree another sum grew from at that end stays a node while that sum lives;
    # once it is dropped the tree grows in place.
    "a tree grown elsewhere and a term": (
        lambda x: grown_elsewhere(pairs([x[i % K] for i in range(20)]), x) + 2.0 * x[2], False),
    "a term and a tree grown elsewhere": (
        lambda x: x[2] * 2.0 - grown_elsewhere(pairs([x[i % K] for i in range(20)]), x), False),
    "a tree grown elsewhere, dropped, and a term": (
        lambda x: grown_elsewhere(pairs([x[i % K] for i in range(20)]), x, kept=False) + x[2],
        True),
    "a term and a tree grown elsewhere, dropped": (
        lambda x: x[2] - grown_elsewhere(pairs([x[i % K] for i in range(20)]), x, kept=False),
        True),
    # A node above a tree, under as many wraps as a side reads and one more, the tree shared
    # or owned again.
    "a term and a framed tree under 32 wraps": (lambda x: wrapped_frame(x, 32), True),
    "a term and a framed tree under 33 wraps": (lambda x: wrapped_frame(x, 33), False),
    "a term and a framed tree, still shared": (lambda x: wrapped_frame(x, 1, kept=True), False),
    "a term and a framed tree, its term first": (
        lambda x: wrapped_frame(x, 1, term_first=True), True),
    "a term and a framed tree, wraps around the tree": (
        lambda x: wrapped_frame(x, 30, inner_wraps=2), True),
    "a term and a framed tree, wraps around the tree past the budget": (
        lambda x: wrapped_frame(x, 30, inner_wraps=3), False),
    "a product of three elements and a framed tree": (
        lambda x: wrapped_frame(x, 1, left=lambda x: x[0] * x[1] * x[2]), False),
    # Three spellings a level, one kept: its root a negation at every third level.
    "three spellings a level, one kept": (lambda x: picked(x, 300), False),
    "three spellings a level, one kept, a tree last": (lambda x: picked(x, 301), True),
    "three spellings a level mirrored, one kept": (lambda x: picked_on_the_left(x, 300), False),
    "three spellings a level mirrored, a tree last": (
        lambda x: picked_on_the_left(x, 301), True),
    # The loops themselves, past the limit and far past it.
    "a zigzag of 15": (lambda x: zigzag(x, 15), False),
    "a zigzag of 300": (lambda x: zigzag(x, 300), True),
    "a zigzag of 5000": (lambda x: zigzag(x, 5000), True),
    "a zigzag of 16 grown by a tree": (
        lambda x: zigzag(x, 16) + pairs([x[i % K] for i in range(32)]), True),
    "mixed steps": (lambda x: mixed(x, 300), False),
    "a zigzag of 15 differences": (lambda x: differences_zigzag(x, 15), False),
    "a zigzag of 16 differences": (lambda x: differences_zigzag(x, 16), True),
    "a zigzag of 16 differences on the left": (lambda x: differences_zigzag(x, 16, True), True),
    "a zigzag of 5000 differences on the left": (
        lambda x: differences_zigzag(x, 5000, True), True),
}


def built(make, general):
    return sum_built(make, general, K)


@pytest.mark.parametrize("name", list(CASES))
def test_a_side_given_up_unread_builds_as_the_general_road_does(name):
    make, tree_at_root = CASES[name]
    fast, general = built(make, False), built(make, True)
    for what in general:
        assert fast[what] == general[what], what
    assert fast["nodes"].startswith("tree ") == tree_at_root
