"""A written side that an addition copies into a compact tree is held afterwards as a window of
that tree (its nodes let go while they were just read): whatever the user does with the sides of
a tree of pairs afterwards (keeps a level and sums it again, adds it to chains, constants or terms,
reuses one side in two sums), the sums and the sides themselves are the ones the general road
builds and holds, node for node, span for span, byte for byte."""

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

N = 300
SIGNED = [-0.0, 0.0, 2, -3, 0.5, -1.25, 7]  # -0.0 and ints among floats


def level_of_pairs(terms):
    """One level: neighbours summed, an odd one out carried up as it is."""
    return [terms[i] + terms[i + 1] if i + 1 < len(terms) else terms[i]
            for i in range(0, len(terms), 2)]


def levels(terms):
    """Every level of a tree of pairs, the terms first, kept."""
    kept = [terms]
    while len(kept[-1]) > 1:
        kept.append(level_of_pairs(kept[-1]))
    return kept


def signed_terms(x, n):
    return [SIGNED[i % 7] * x[i % N] for i in range(n)]


def mixed_terms(x, n):
    """Terms at two places, int and float coefficients."""
    return [(2 if i % 5 == 0 else 0.5) * x[i % N] if i % 3 else x[i % N] * 1.5 for i in range(n)]


# Each case gives the sums built from the sides afterwards, which must be the general road's in
# every way, and the sides themselves with the sums that keep them as operands of nodes, whose
# nodes only may differ (a window where the general road keeps the side's nodes).

def kept_level_summed_again(x):
    """Level 3 (sums of 8) kept, the tree built from it, then its sums added again in pairs."""
    kept = levels(signed_terms(x, 64))
    again = levels(kept[3])[-1][0]
    return [again, kept[-1][0]], kept[3]


def kept_sides_with_terms_and_constants(x):
    """Sides of 8 and of fewer (odd sizes) added to a term, a constant and a chain."""
    kept = levels(mixed_terms(x, 45))
    c = x[0]
    for i in range(1, 20):
        c = c + 0.5 * x[i]
    sides = [kept[3][0] + 2.5 * x[7], 1.5 + kept[3][1], kept[3][2] + c, c + kept[2][5],
             kept[3][-1] - kept[2][0], kept[2][0] + kept[3][1], *kept[3], *kept[2]]
    return [kept[-1][0], kept[3][0] + kept[3][2], kept[3][1] + (kept[2][1] + kept[3][0])], sides


def shared_side(x):
    """One side of 8 in two trees, on the left and on the right, then the two summed."""
    kept = levels(mixed_terms(x, 32))
    s = kept[3][0]
    left = s + kept[3][1]
    right = kept[3][2] + s
    return [left + right, left, right], [s]


def sides_under_negations(x):
    """Sides of 8 with negations inside added before a tree and after one (the tree grown in
    place at its front, at its back), and one with a negation at its top (no window: its root
    is a negation); then the sides summed again."""
    t = signed_terms(x, 64)
    a = -((t[0] + t[1]) + (t[2] + t[3]))
    b = (-(t[4] + t[5]) + (t[6] + t[7])) - ((t[8] + t[9]) + (t[10] + t[11]))
    c = levels(t[12:28])[-1][0]
    d = ((t[28] + t[29]) + -(t[30] + t[31])) + ((t[32] + t[33]) + (t[34] + t[35]))
    front = b + c
    g = levels(t[36:52])[-1][0]
    back = g + d
    both = b + d
    return [a + front + back, c, g, front, back, both], [a, b, d]


def a_tree_of_many_levels(x):
    kept = levels(signed_terms(x, 1000))
    return [kept[-1][0], *kept[4][:3]], [*kept[3][:5]]


def a_side_outliving_its_tree(x):
    """The left side of a tree of 16 kept alone, the tree and the other side dropped, then a
    tree of other templates added after it, and one before it."""
    kept = levels(mixed_terms(x, 16))
    left = kept[3][0]
    del kept
    grown = left + levels(signed_terms(x, 16))[-1][0]
    again = levels(signed_terms(x, 16))[-1][0] + left
    return [grown, again], [left]


def a_side_added_to_its_twin(x):
    """A side of 4 copied into a tree, then added to the same terms summed again as nodes (and
    the twin to it): operands written alike on the general road."""
    t = signed_terms(x, 32)
    s = (t[0] + t[1]) + (t[2] + t[3])
    tree = s + levels(t[4:32])[-1][0]
    twin = (t[0] + t[1]) + (t[2] + t[3])
    return [s + twin, twin + s, tree + (s + twin)], [s, twin]


CASES = {
    "a kept level summed again": kept_level_summed_again,
    "kept sides with terms and constants": kept_sides_with_terms_and_constants,
    "a side shared by two trees": shared_side,
    "sides under negations": sides_under_negations,
    "a tree of many levels": a_tree_of_many_levels,
    "a side outliving its tree": a_side_outliving_its_tree,
    "a side added to its twin": a_side_added_to_its_twin,
}

# A side held as a window, added to its twin written as nodes, is held as the window beside the
# twin's nodes where the general road holds nodes on both sides; what the user sees is the same.
NODES_MAY_DIFFER = {"a side added to its twin"}


def built(make, general):
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("sides")
        x = p.BinaryVar("x", shape=(N,))
        sums, sides = make(x)
        for k, e in enumerate(sums + sides):
            p += p.Constraint(f"row{k}", e <= 3)
        p += sums[0]
        everything = sums + sides
        return {"repr": [repr(e) for e in everything],
                "latex": [e._repr_latex_() for e in everything],
                "spans": [_bq_testing.expr_debug(e) for e in everything],
                "nodes": [_bq_testing.expr_sum_nodes(e) for e in sums],
                "saved": p.to_protobuf(), "instance": instance_bytes(p, {}, detection=True)}
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("name", list(CASES))
def test_sides_held_as_windows_build_and_compile_as_the_general_road(name):
    fast, general = built(CASES[name], False), built(CASES[name], True)
    for what in general:
        if what == "nodes" and name in NODES_MAY_DIFFER:
            continue
        assert fast[what] == general[what], what


@pytest.mark.parametrize("general", [False, True])
def test_the_sides_of_a_tree_are_held_as_windows_of_it_off_the_general_road(general):
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("sides")
        x = p.BinaryVar("x", shape=(N,))
        kept = levels([0.5 * x[i] for i in range(16)])
    finally:
        _bq_testing.set_general_road_only(False)
    # The sides of 8 that made the tree of 16 (8 terms, one template, one addition), not the sums
    # of 4 below them, which made no tree.
    sides = [_bq_testing.expr_sum_nodes(e) for e in kept[3]]
    if general:
        assert not any(side.startswith("tree") for side in sides)
    else:
        assert sides == ["tree 8 1 1"] * 2
    assert not any(_bq_testing.expr_sum_nodes(e).startswith("tree") for e in kept[2])
