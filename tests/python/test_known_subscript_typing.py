"""A subscript of a declared array by number literals (`x[i]` written in a Python loop) is typed
from the outcome of the last one whose array and literals have the same types (fast road
`known_subscripts`). Both roads must give the same compiled problem, or the same failure with the
same frames and spans, wherever in the sum a subscript of another shape or a bad one lies."""

import types

import pytest

import brevanquist as bq
from instance_bytes import added_and_compiled, kept_as  # noqa: F401 - both ways the squares are built

pytest.importorskip("_bq_testing")

TERMS = 200
HALF = TERMS // 2


def squares(v, i):
    d = v.x[i] - v.x[i + 1]
    return (2 if i < HALF else 2.5) * d * d


# What the term at HALF (or at 0) is in place of its neighbours' `c * (x[i] - x[i + 1]) ** 2`.
ODD_TERMS = {
    "none": None,
    "another variable": lambda v, i: 3 * v.y[i] * v.y[i + 1],
    # The typed name kept for the next subscript must not stand for another name.
    "another array of the same type": lambda v, i: v.u[i] - v.x[i + 1],
    "two axes": lambda v, i: v.z[i, 2] - v.z[i + 1, 0],
    "a placeholder's element": lambda v, i: v.w[3] * v.x[i],
    "a negative index": lambda v, i: v.x[-1] * v.x[i],
    "an index too many": lambda v, i: v.x[i, 0] + v.x[i],
    "an index of a scalar": lambda v, i: v.s[0] + v.x[i],
    "a bool index": lambda v, i: v.x[True] + v.x[i],
}


def outcome(odd, at, general):
    p = bq.Problem("known subscripts")
    n = p.Length("n")
    v = types.SimpleNamespace(
        x=p.BinaryVar("x", shape=(n + 1,)),
        u=p.BinaryVar("u", shape=(n + 1,)),
        y=p.ContinuousVar("y", shape=(n + 1,), lower_bound=-1, upper_bound=1),
        z=p.IntegerVar("z", shape=(n + 1, 3), lower_bound=0, upper_bound=5),
        w=p.Placeholder("w", ndim=1, dtype=float),
        s=p.ContinuousVar("s", lower_bound=0, upper_bound=1))
    e = 0
    for i in range(TERMS):
        term = ODD_TERMS[odd] if i == at and ODD_TERMS[odd] is not None else squares
        e = e + term(v, i)

    def add(p):
        p += e
        p += p.Constraint("row", e + v.z[0, 1] <= 4)

    return added_and_compiled(p, add, {"n": TERMS, "w": [1.0, 2.0, 3.0, 4.5]}, general,
                              "known_subscripts")


@pytest.mark.parametrize("odd", list(ODD_TERMS))
def test_subscripts_type_on_both_roads_alike(odd):
    for at in (0, HALF, TERMS - 1):
        fast, taken = outcome(odd, at, general=False)
        general, taken_generally = outcome(odd, at, general=True)
        assert fast == general, (odd, at)
        fails = odd in ("a negative index", "an index too many", "an index of a scalar")
        assert isinstance(fast, bytes) != fails, (odd, at, fast)
        # A sum types from its first term on: one that fails there leaves no outcome known.
        assert taken or (fails and at == 0), (odd, at)
        assert not taken_generally
